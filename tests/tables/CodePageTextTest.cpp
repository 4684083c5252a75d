#include "tables/CodePageText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "platform/Platform.h"

namespace velkorin {
namespace {

using namespace std::string_literals;

// The casing and code-page cases below are written for the default pair 1251/866.
#ifndef _WIN32  // Windows has the system's pair, 1251/866 under a Russian setting
[[maybe_unused]] const int kDefaultCodePages = unsetenv("VELKORIN_CODEPAGES");
#endif

// ---- casing -------------------------------------------------------------------------------

TEST(CodePageTextTest, LocaleCasing) {
  // 1251: а..я (E0..FF) and ё (B8), ў (A2), љ (9A) against their capitals; № (B9) has none.
  EXPECT_EQ(LocaleUpper("abc\xE0\xFF\xB8\xA2\x9A\xB9 1!"), "ABC\xC0\xDF\xA8\xA1\x8A\xB9 1!");
  EXPECT_EQ(LocaleLower("ABC\xC0\xDF\xA8\xA1\x8A\xB9 1!"), "abc\xE0\xFF\xB8\xA2\x9A\xB9 1!");
  std::string text = "\xEF\xF0\xE8\xE2\xE5\xF2";
  LocaleUpperInPlace(text);
  EXPECT_EQ(text, "\xCF\xD0\xC8\xC2\xC5\xD2");
  LocaleLowerInPlace(text);
  EXPECT_EQ(text, "\xEF\xF0\xE8\xE2\xE5\xF2");
}


// ---- code pages ----------------------------------------------------------------------------

TEST(CodePageTextTest, AnsiOemConversion) {
  const std::pair<std::string, std::string> toOem[] = {
      {"", ""},
      {"Hello, 123", "Hello, 123"},
      {"\xC0\xE0\xFF\xA8\xB8", "\x80\xA0\xEF\xF0\xF1"},  // А а я Ё ё
      {"ab\0\xC0"s, "ab"},                                 // a zero character ends the text
      {"\0abc"s, ""},
  };
  for (const auto& [ansi, oem] : toOem) {
    EXPECT_EQ(AnsiToOem(ansi), oem);
    std::string text = ansi;
    AnsiToOemInPlace(text);
    EXPECT_EQ(text, oem);
  }
  const std::pair<std::string, std::string> toAnsi[] = {
      {"", ""},
      {"\x80\xA0\xEF\xF0\xF1", "\xC0\xE0\xFF\xA8\xB8"},
      {"x\0y"s, "x"},
  };
  for (const auto& [oem, ansi] : toAnsi) {
    EXPECT_EQ(OemToAnsi(oem), ansi);
    std::string text = oem;
    OemToAnsiInPlace(text);
    EXPECT_EQ(text, ansi);
  }
}

#ifndef _WIN32  // there the pair is the system's
TEST(CodePageTextTest, ConversionFollowsASelectedPair) {
  // The default pair keeps ASCII, so whole blocks of eight ASCII bytes are copied as they are.
  EXPECT_EQ(AnsiToOem("50% off, 20% more"), "50% off, 20% more");
  // 864 has the Arabic percent sign at 25 and no "%" at all: those blocks must be translated.
  platform::SelectCodePages("1256,864");
  EXPECT_EQ(AnsiToOem("50% off, 20% more"), "50? off, 20? more");
  EXPECT_EQ(OemToAnsi("50% off, 20% more"), "50? off, 20? more");
  platform::SelectCodePages("1251,866");
  EXPECT_EQ(AnsiToOem("50% off, \xC0"), "50% off, \x80");
}
#endif

}  // namespace
}  // namespace velkorin
