// Telling UTF-8 from a code page, and the UTF-8 decoder held against iconv.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <iconv.h>
#endif

#include <string>

#include "TestSupport.h"
#include "io/TextInput.h"
#include "tables/TextEncoding.h"

namespace velkorin {
namespace {

TEST(TextEncodingTest, LooksLikeUtf8) {
  struct Case {
    const char* name;
    std::string text;
    bool complete;
    bool expected;
  } cases[] = {
      {"ASCII only", "Name;Born\n", true, false},
      {"Cyrillic", "\xd0\x98\xd0\xbc\xd1\x8f", true, true},
      {"cp1251 Cyrillic", "\xc8\xec\xff", true, false},
      {"four bytes", "a\xf0\x9f\x98\x80", true, true},
      {"cut at the end of the whole text", "\xd0\x98\xd0", true, false},
      {"cut at the end of a sample", "\xd0\x98\xe2\x82", false, true},
      {"cut at the end, nothing whole before", "ab\xe2\x82", false, false},
      {"overlong", "\xc0\x80\xd0\x98", true, false},
      {"overlong three bytes", "\xe0\x80\x80", true, false},
      {"surrogate", "\xed\xa0\x80", true, false},
      {"above U+10FFFF", "\xf4\x90\x80\x80", true, false},
      {"stray continuation", "\xd0\x98\x80", true, false},
      {"the mark alone", "\xef\xbb\xbf", true, true},
      {"two-byte range ends", "\xc2\x80\xdf\xbf", true, true},
      {"two-byte cut at the end of a sample", "\xd0\x98\xd0", false, true},
      {"C1 first byte", "\xd0\x98\xc1\xbf", true, false},
      {"no continuation after a first byte", "\xd0\x98\xd0\x41", true, false},
  };
  for (const Case& c : cases) EXPECT_EQ(LooksLikeUtf8(c.text, c.complete), c.expected) << c.name;
}

TEST(TextEncodingTest, DetectionWindowIsCutOnlyWhenTheInputGoesOn) {
  // "\xd0\x98" (a Cyrillic letter) first, ASCII up to the end; "\xe2\x82" starts a three-byte
  // sequence that "\xac" completes.
  auto input = [](size_t asciiUpTo, std::string_view tail) {
    std::string text = "\xd0\x98";
    text.append(asciiUpTo - text.size(), 'a');
    return text.append(tail);
  };
  struct Case {
    const char* name;
    std::string text;
    TextEncoding expected;
  } cases[] = {
      {"exactly the window, a cut sequence at its end", input(1048574, "\xe2\x82"),
       TextEncoding::Ansi},
      {"the window cut by the input going on", input(1048574, "\xe2\x82\xac"), TextEncoding::Utf8},
      {"exactly the window, whole", input(1048573, "\xe2\x82\xac"), TextEncoding::Utf8},
      {"one byte short of the window, cut", input(1048573, "\xe2\x82"), TextEncoding::Ansi},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    test::WriteFile(dir.File("in.csv"), c.text);
    TextInput in;
    in.Open(dir.File("in.csv"));
    EXPECT_EQ(DetectEncoding(in, kEncodingSampleSize, TextEncoding::Ansi), c.expected) << c.name;
  }
}

TEST(TextEncodingTest, EveryByteNotInValidUtf8BecomesOneQuestionMark) {
  const Utf8Decoder& toOem = Utf8Decoder::For(Utf8Decoder::Target::Oem);
  std::string out;
  // A stray continuation, a cut sequence before ASCII, an overlong pair, then a cut one at the end.
  EXPECT_EQ(toOem.DecodeInto("\x80" "a\xd0" "b\xc0\x80\xe2\x82", out), 6u);
  EXPECT_EQ(out, "?a?b????");
  // ASCII and letters mixed inside the eight-byte blocks the decoder copies at a time.
  EXPECT_EQ(toOem.DecodeInto("ab\xd0\x98" "cd\xd0\x81" "efghijk\xd1\x8f", out), 0u);
  EXPECT_EQ(out, "ab\x88" "cd\xf0" "efghijk\xef");
  // A zero character ends the text; long ASCII runs pass whole.
  EXPECT_EQ(toOem.DecodeInto(std::string("0123456789abcdef\xd0\x81\0tail", 22), out), 0u);
  EXPECT_EQ(out, "0123456789abcdef\xf0");
  // ... also inside a block of ASCII, and right after the first byte of a sequence.
  EXPECT_EQ(toOem.DecodeInto(std::string("abc\0defghijklmn", 15), out), 0u);
  EXPECT_EQ(out, "abc");
  EXPECT_EQ(toOem.DecodeInto(std::string("\xd0\x98\xd0\0\xd0\x98", 6), out), 1u);
  EXPECT_EQ(out, "\x88?");
  // An overlong pair at every place among letters, which are taken four at a time.
  for (size_t k = 0; k <= 5; ++k) {
    std::string letters;
    for (size_t i = 0; i < k; ++i) letters += "\xd0\x96";
    EXPECT_EQ(toOem.DecodeInto("\xd0\x98" + letters + "\xc1\xbf\xd0\x96\xd0\x96\xd0\x96", out), 2u);
    EXPECT_EQ(out, "\x88" + std::string(k, '\x86') + "??\x86\x86\x86") << k;
  }
  // Letters, a cut sequence and a zero after ASCII runs of every length within and across blocks.
  for (size_t k = 0; k <= 17; ++k) {
    const std::string run(k, 'x');
    EXPECT_EQ(toOem.DecodeInto(run + "\xd0\x98\xd1\x91z", out), 0u);
    EXPECT_EQ(out, run + "\x88\xf1z") << k;
    EXPECT_EQ(toOem.DecodeInto(run + "\xd0z\xd0", out), 2u);
    EXPECT_EQ(out, run + "?z?") << k;
    EXPECT_EQ(toOem.DecodeInto(run + std::string("\0\xd0\x98", 3), out), 0u);
    EXPECT_EQ(out, run) << k;
  }
}

#ifndef _WIN32
// What iconv makes of one UTF-8 character in a code page: its byte, or "?" when it has none.
std::string IconvByte(iconv_t cd, const std::string& utf8) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char out[8];
  char* to = out;
  size_t outLeft = sizeof out;
  if (iconv(cd, &in, &inLeft, &to, &outLeft) == static_cast<size_t>(-1) || to - out != 1) return "?";
  return std::string(out, 1);
}

// UTF-8 bytes of a code point, as iconv writes them.
std::string Utf8Of(iconv_t cd, char32_t c) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = reinterpret_cast<char*>(&c);
  size_t inLeft = sizeof c;
  char out[8];
  char* to = out;
  size_t outLeft = sizeof out;
  if (iconv(cd, &in, &inLeft, &to, &outLeft) == static_cast<size_t>(-1)) return {};
  return std::string(out, static_cast<size_t>(to - out));
}

// Every character of the basic plane, through our decoder and through iconv, into both pages of
// the default setting (1251 and 866).
TEST(TextEncodingTest, DecoderAgreesWithIconvOnEveryCharacter) {
  iconv_t encode = iconv_open("UTF-8", "UCS-4LE");
  ASSERT_NE(encode, reinterpret_cast<iconv_t>(-1));
  struct Page {
    const char* name;
    Utf8Decoder::Target target;
  } pages[] = {{"CP1251", Utf8Decoder::Target::Ansi}, {"CP866", Utf8Decoder::Target::Oem}};
  for (const Page& page : pages) {
    iconv_t toPage = iconv_open(page.name, "UTF-8");
    ASSERT_NE(toPage, reinterpret_cast<iconv_t>(-1));
    const Utf8Decoder& decoder = Utf8Decoder::For(page.target);
    int mismatches = 0;
    std::string out;
    for (char32_t c = 1; c < 0x10000 && mismatches < 10; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;  // surrogates are no characters
      const std::string utf8 = Utf8Of(encode, c);
      ASSERT_FALSE(utf8.empty()) << static_cast<unsigned>(c);
      EXPECT_EQ(decoder.DecodeInto(utf8, out), 0u);
      if (out != IconvByte(toPage, utf8)) {
        ++mismatches;
        ADD_FAILURE() << page.name << " U+" << std::hex << static_cast<unsigned>(c);
      }
    }
    iconv_close(toPage);
  }
  iconv_close(encode);
}
#endif

}  // namespace
}  // namespace velkorin
