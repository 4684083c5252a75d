/*
 * Pins down the behaviour of the byte-string helpers: trimming, casing, searching, replacing,
 * integer parsing, splitting and wildcard matching. Most tests keep their rows in a local array
 * and walk it in one loop, streaming the input into the failure message so that a broken row can
 * be found. The tests share no data; the one outside setting is the code-page variable, which is
 * removed during static initialisation, before a test runs, except on Windows. Texts holding a
 * zero byte carry the s suffix, because a plain literal would end at that byte when turned into a
 * std::string.
 */
#include "tables/MyStrings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "io/Errors.h"
#include "platform/Platform.h"

namespace velkorin {
namespace {

using namespace std::string_literals;

// The casing and code-page cases below are written for the default pair 1251/866.
#ifndef _WIN32  // Windows has the system's pair, 1251/866 under a Russian setting
[[maybe_unused]] const int kDefaultCodePages = unsetenv("VELKORIN_CODEPAGES");
#endif

// ---- primitives ----------------------------------------------------------------------------

TEST(MyStringsTest, Trim) {
  // Bytes 0 to 32 go from both ends, while blanks inside the text stay. The literals with \xA0 or
  // \x7F before an "a" are split in two, since "a" is a hex digit and would otherwise be read as
  // part of the escape.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"   ", ""},
      {"  a b  ", "a b"},
      {"\0\x01\x1f a \x20"s, "a"},
      {"\t\r\na\n", "a"},
      {"\xA0" "a\xA0", "\xA0" "a\xA0"},  // 128 and up is never trimmed
      {"\x7F" "a", "\x7F" "a"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(Trim(text), expected) << text;
    // The view variant has to agree with Trim on each row, so one expected column serves both.
    EXPECT_EQ(TrimView(text), expected) << text;
  }
}

TEST(MyStringsTest, AsciiCasing) {
  // The bytes just outside the letter ranges, such as "`", "{" and "@", must stay as they are, and
  // so must the bytes from 128 up.
  EXPECT_EQ(AsciiUpper("abz{`@AZ\xE0\xFF"), "ABZ{`@AZ\xE0\xFF");

  struct Case {
    std::string a, b;
    bool equal;
  };
  // "[" and "{", "@" and "`", and \xC0 and \xE0 each differ by 32, as "A" and "a" do. A comparison
  // that merely ignored that bit would call them equal. The zero-byte rows show that the full
  // length is compared, not just the part before the zero.
  const Case cases[] = {
      {"", "", true},       {"abc", "ABC", true}, {"aBc", "AbC", true},  {"abc", "abd", false},
      {"abc", "ab", false}, {"[", "{", false},    {"@", "`", false},     {"\xE0", "\xC0", false},
      {"a\0"s, "A\0"s, true}, {"a\0"s, "a\x01", false},
  };
  for (const auto& c : cases) {
    // Each pair is tried in both orders, so folding just one of the two sides would show up.
    EXPECT_EQ(AsciiEqualIgnoreCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(AsciiEqualIgnoreCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

TEST(MyStringsTest, Pos) {
  struct Case {
    std::string sub, text;
    int pos;
  };
  // Positions count from 1, which leaves 0 free for "not found". An empty sub is never found, not
  // even in an empty text, and of several hits the first one counts: "bc" in "abcbc" gives 2.
  const Case cases[] = {
      {"b", "abc", 2},   {"abc", "abc", 1},  {"bc", "abcbc", 2}, {"x", "abc", 0},
      {"abcd", "abc", 0}, {"", "abc", 0},    {"a", "", 0},       {"", "", 0},
      {"\0"s, "a\0"s, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(Pos(c.sub, c.text), c.pos) << c.sub << " in " << c.text;
}

TEST(MyStringsTest, ReplaceAll) {
  struct Case {
    std::string text, from, to, expected;
  };
  // Matches are taken from the left and do not overlap: in "aaa" the first two characters become
  // "b" and the single "a" left over stays, giving "ba". An empty search text changes nothing.
  const Case cases[] = {
      {"aaa", "a", "aa", "aaaaaa"},  // inserted text is not searched again
      {"abab", "ab", "b", "bb"},
      {"aaaa", "aa", "a", "aa"},
      {"aaa", "aa", "b", "ba"},
      {"abc", "b", "", "ac"},
      {"abc", "x", "y", "abc"},
      {"", "a", "b", ""},
      {"abc", "", "x", "abc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.expected) << c.text << " " << c.from;
}

TEST(MyStringsTest, IntegerParsing) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  // Leading spaces and one sign are accepted; a tab, a trailing space or a space after the sign is
  // not. Hex takes at most eight digits, leading zeros included, so "0x000000001" fails although
  // its value is 1. Eight digits fill the 32 bits as they are: $80000000 is the lowest value and
  // $FFFFFFFF is -1.
  const std::pair<std::string, std::optional<int32_t>> cases[] = {
      {"0", 0},
      {"123", 123},
      {"00012", 12},
      {"  42", 42},
      {"+5", 5},
      {"-5", -5},
      {"-0", 0},
      {"2147483647", kMax},
      {"-2147483648", kMin},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"$FF", 255},
      {"$ff", 255},
      {"x10", 16},
      {"X10", 16},
      {"0x10", 16},
      {"0X1a", 26},
      {"$0000000A", 10},
      {"$7FFFFFFF", kMax},
      {"$80000000", kMin},
      {"$FFFFFFFF", -1},
      {"-$10", -16},
      {"+0x10", 16},
      {" -x1", -1},
      {"$100000000", std::nullopt},
      {"0x000000001", std::nullopt},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"x", std::nullopt},
      {"0xx1", std::nullopt},
      {"0x1G", std::nullopt},
      {"$ 1", std::nullopt},
      {"$-1", std::nullopt},
      {"0$1", std::nullopt},
      {"12 ", std::nullopt},
      {"1 2", std::nullopt},
      {"\t5", std::nullopt},
      {"5\0"s, std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {"--5", std::nullopt},
      {"+-5", std::nullopt},
      {"- 5", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    // No row expects 7777, so getting it back can only mean that the default was used.
    EXPECT_EQ(StrToIntDef(text, 7777), expected.value_or(7777)) << '"' << text << '"';
    int32_t value = 0;
    EXPECT_EQ(TryStrToInt(text, value), expected.has_value()) << '"' << text << '"';
    // After a failed parse the content of value is left unchecked, so callers should not rely on
    // it.
    if (expected) {
      EXPECT_EQ(value, *expected) << '"' << text << '"';
    }
  }
}

TEST(MyStringsTest, IntToStr) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-1), "-1");
  EXPECT_EQ(IntToStr(2147483647), "2147483647");
  // The lowest 32-bit value has no positive counterpart in 32 bits, so a conversion that negated
  // it as int32_t would overflow here.
  EXPECT_EQ(IntToStr(-2147483648LL), "-2147483648");
}

// ---- characters ----------------------------------------------------------------------------

TEST(MyStringsTest, LastChar) {
  EXPECT_EQ(LastChar(""), '\0');
  EXPECT_EQ(LastChar("a,"), ',');
  EXPECT_EQ(LastChar("a\xFF"), '\xFF');
}

TEST(MyStringsTest, CharPosFrom) {
  struct Case {
    char c;
    std::string text;
    int start, pos;
  };
  // Start and result both count from 1 and the start position itself is searched: from 2, "a,b"
  // still gives 2. Not found is -1 here, unlike the 0 of Pos, and a start beyond the end is
  // allowed.
  const Case cases[] = {
      {',', "a,b", 1, 2},  {',', "a,b", 2, 2},     {',', "a,b", 3, -1}, {',', "a,b", 10, -1},
      {',', "", 1, -1},    {'a', "a,b", 1, 1},     {',', "a,b,", 3, 4}, {',', "ab", 1, -1},
      {'\xE0', "x\xE0", 1, 2}, {'\0', "a\0"s, 1, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CharPosFrom(c.c, c.text, c.start), c.pos) << c.text << " from " << c.start;
}

TEST(MyStringsTest, CharCount) {
  EXPECT_EQ(CharCount("", ','), 0);
  EXPECT_EQ(CharCount("abc", ','), 0);
  EXPECT_EQ(CharCount("a,b,", ','), 2);
  EXPECT_EQ(CharCount("\xE0x\xE0", '\xE0'), 2);
  EXPECT_EQ(CharCount("\0a\0"s, '\0'), 2);
}

TEST(MyStringsTest, SplitTrimmed) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
  };
  // Each delimiter closes one piece, so there are as many pieces as delimiters and "abc" gives
  // none. Quotes have no meaning here: "x,y" in double quotes is still cut at its comma.
  const Case cases[] = {
      {" a , b ,c", {"a", "b"}},  // what follows the last delimiter is not stored
      {"abc", {}},
      {"", {}},
      {",,", {"", ""}},
      {"a,b,", {"a", "b"}},
      {"\"x,y\",", {"\"x", "y\""}},
      {"\t a\x01,\xA0" "b\xA0,", {"a", "\xA0" "b\xA0"}},
  };
  for (const auto& c : cases) {
    // Sizing the target by CharCount gives exactly the room needed; the comparison of whole
    // vectors below would fail on an entry too many.
    std::vector<std::string> target(static_cast<size_t>(CharCount(c.text, ',')));
    EXPECT_EQ(SplitTrimmed(c.text, target, ','), static_cast<int>(c.pieces.size())) << c.text;
    EXPECT_EQ(target, c.pieces) << c.text;
  }

  // Entries past the pieces are left alone; a short target grows.
  std::vector<std::string> target{"x", "x", "x"};
  // Only the first entry is written, so a reused target can hold old entries beyond the returned
  // count; callers must go by the count, not by the size.
  EXPECT_EQ(SplitTrimmed("a;", target, ';'), 1);
  EXPECT_EQ(target, (std::vector<std::string>{"a", "x", "x"}));
  target.clear();
  EXPECT_EQ(SplitTrimmed("a;b;", target, ';'), 2);
  EXPECT_EQ(target, (std::vector<std::string>{"a", "b"}));
}

// ---- WildMatch -----------------------------------------------------------------------------

TEST(MyStringsTest, WildMatch) {
  struct Case {
    std::string text, pattern;
    bool fold, match;
  };
  // Segments may not share characters: "aXbc" has one "bc" and cannot serve both in "a*bc*bc", and
  // "ab" is too short for "a*ab". The last segment has to sit at the end of the text, so "*abc"
  // must pass over the first "abc" in "abcabc". In "abXcd" against "ab*?d" the star takes "X" and
  // the "?" takes "c".
  const Case cases[] = {
      {"abc", "ABC", true, true},
      {"abc", "ABC", false, false},
      {"Name", "N?ME", true, true},
      {"Name", "*ME", true, true},
      {"Name", "*ME", false, false},
      {"Name", "N?me", false, true},
      // Cyrillic folds in the ANSI code page: Имя / ИМЯ, ёлка / Ё*.
      {"\xC8\xEC\xFF", "\xC8\xCC\xDF", true, true},
      {"\xC8\xEC\xFF", "\xC8\xCC\xDF", false, false},
      {"\xB8\xEB\xEA\xE0", "\xA8*", true, true},
      // Empty text and empty pattern.
      {"", "", false, true},
      {"", "*", false, true},
      {"", "**", true, true},
      {"", "?", false, false},
      {"", "a*", false, false},
      {"", "*?", false, false},
      {"a", "", false, false},
      {"a", "", true, false},
      // Left-over text or pattern.
      {"ab", "abc*", false, false},
      {"ab", "ab?*", false, false},
      {"ab", "a*ab", false, false},
      {"abc", "abc*", false, true},
      {"abc", "abc**", false, true},
      {"abcd", "abc", false, false},
      {"abc", "abcd", false, false},
      // Segments.
      {"aXbYc", "a*b*c", false, true},
      {"aXbc", "a*bc*bc", false, false},
      {"aXbYbZ", "a*b*Z", false, true},
      {"abcabc", "*abc", false, true},
      {"abcab", "*abc", false, false},
      {"abXcd", "ab*?d", false, true},
      {"ab", "a**b", false, true},
      {"abc", "***", false, true},
      {"x", "*?", false, true},
      {"axbyc", "*x?y*", false, true},
      {"axbyc", "*x?z*", false, false},
      // "?" is any one character; a wildcard in the pattern also matches itself.
      {"abc", "a?c", false, true},
      {"ac", "a?c", false, false},
      {"x", "?", false, true},
      {"xy", "?", false, false},
      {"a?c", "a?c", false, true},
      {"a*xb", "a*b", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WildMatch(c.text, c.pattern, c.fold), c.match)
        << '"' << c.text << "\" ~ \"" << c.pattern << "\" fold " << c.fold;
  }
}

}  // namespace
}  // namespace velkorin
