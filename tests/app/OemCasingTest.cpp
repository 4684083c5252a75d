// UPCASE and LOWCASE on OEM text, through two code-page pairs: what the ANSI page lacks (box
// drawing, signs) stays as it is, and letters are cased through their characters.
#include <gtest/gtest.h>

#include <string>

#include "app/OemCasing.h"
#include "platform/Platform.h"

namespace velkorin {
namespace {

std::string Cased(const OemCasing& casing, bool upper, bool lower, std::string text) {
  const unsigned char* table = casing.Table(upper, lower);
  for (char& c : text) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
  return text;
}

TEST(OemCasingTest, CharactersTheAnsiPageLacksStay) {
  struct Case {
    const char* pair;
    const char* what;
    std::string text;
    std::string upper;
    std::string lower;
    std::string both;  // UPCASE and LOWCASE: up, then down
  } cases[] = {
      // 866: ─ █ √ ■ ∙ (none of them in 1251), а ё, А Ё.
      {"1251,866", "box drawing and signs", "\xc4\xdb\xfb\xfe\xf9", "\xc4\xdb\xfb\xfe\xf9",
       "\xc4\xdb\xfb\xfe\xf9", "\xc4\xdb\xfb\xfe\xf9"},
      {"1251,866", "letters", "\xa0\xf1\x80\xf0" "aZ", "\x80\xf0\x80\xf0" "AZ",
       "\xa0\xf1\xa0\xf1" "az", "\xa0\xf1\xa0\xf1" "az"},
      // 850: ─ ░ ■ (not in 1252); ı becomes I, and I stays I going down.
      {"1252,850", "box drawing and signs", "\xc4\xb0\xfe", "\xc4\xb0\xfe", "\xc4\xb0\xfe",
       "\xc4\xb0\xfe"},
      {"1252,850", "dotless i", "\xd5I", "II", "\xd5i", "ii"},
      // ÿ's capital Ÿ is in 1252 but not in 850: ÿ stays; é and É pair up.
      {"1252,850", "a capital the OEM page lacks", "\x98\x82\x90", "\x98\x90\x90",
       "\x98\x82\x82", "\x98\x82\x82"},
  };
  for (const Case& c : cases) {
    platform::SelectCodePages(c.pair);
    const OemCasing casing;
    EXPECT_EQ(Cased(casing, true, false, c.text), c.upper) << c.pair << " " << c.what;
    EXPECT_EQ(Cased(casing, false, true, c.text), c.lower) << c.pair << " " << c.what;
    EXPECT_EQ(Cased(casing, true, true, c.text), c.both) << c.pair << " " << c.what;
  }
  EXPECT_EQ(OemCasing().Table(false, false), nullptr);
}

}  // namespace
}  // namespace velkorin
