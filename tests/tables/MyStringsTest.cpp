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
    EXPECT_EQ(TrimView(text), expected) << text;
  }
}

TEST(MyStringsTest, AsciiCasing) {
  EXPECT_EQ(AsciiUpper("abz{`@AZ\xE0\xFF"), "ABZ{`@AZ\xE0\xFF");

  struct Case {
    std::string a, b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},       {"abc", "ABC", true}, {"aBc", "AbC", true},  {"abc", "abd", false},
      {"abc", "ab", false}, {"[", "{", false},    {"@", "`", false},     {"\xE0", "\xC0", false},
      {"a\0"s, "A\0"s, true}, {"a\0"s, "a\x01", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AsciiEqualIgnoreCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(AsciiEqualIgnoreCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

TEST(MyStringsTest, LocaleCasing) {
  // 1251: а..я (E0..FF) and ё (B8), ў (A2), љ (9A) against their capitals; № (B9) has none.
  EXPECT_EQ(LocaleUpper("abc\xE0\xFF\xB8\xA2\x9A\xB9 1!"), "ABC\xC0\xDF\xA8\xA1\x8A\xB9 1!");
  EXPECT_EQ(LocaleLower("ABC\xC0\xDF\xA8\xA1\x8A\xB9 1!"), "abc\xE0\xFF\xB8\xA2\x9A\xB9 1!");
  std::string text = "\xEF\xF0\xE8\xE2\xE5\xF2";
  LocaleUpperInPlace(text);
  EXPECT_EQ(text, "\xCF\xD0\xC8\xC2\xC5\xD2");
  LocaleLowerInPlace(text);
  EXPECT_EQ(text, "\xEF\xF0\xE8\xE2\xE5\xF2");
}

TEST(MyStringsTest, Pos) {
  struct Case {
    std::string sub, text;
    int pos;
  };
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
    EXPECT_EQ(StrToIntDef(text, 7777), expected.value_or(7777)) << '"' << text << '"';
    int32_t value = 0;
    EXPECT_EQ(TryStrToInt(text, value), expected.has_value()) << '"' << text << '"';
    if (expected) {
      EXPECT_EQ(value, *expected) << '"' << text << '"';
    }
  }
}

TEST(MyStringsTest, IntToStr) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-1), "-1");
  EXPECT_EQ(IntToStr(2147483647), "2147483647");
  EXPECT_EQ(IntToStr(-2147483648LL), "-2147483648");
}

// ---- SplitDelimited ------------------------------------------------------------------------

struct SplitCase {
  std::string text;
  std::string delim;
  int minCount;
  bool trim;
  bool apostrophe;
  std::vector<std::string> pieces;
  std::vector<bool> quoted;
};

TEST(MyStringsTest, SplitDelimited) {
  const bool T = true;
  const bool F = false;
  const SplitCase cases[] = {
      // A delimiter at the end ends the last piece; two in a row give an empty piece.
      {"a,b,", ",", -1, F, F, {"a", "b"}, {F, F}},
      {"a,,b,", ",", -1, F, F, {"a", "", "b"}, {F, F, F}},
      {"a,b", ",", -1, F, F, {"a", "b"}, {F, F}},
      {",a,", ",", -1, F, F, {"", "a"}, {F, F}},
      {",", ",", -1, F, F, {""}, {F}},
      {",,", ",", -1, F, F, {"", ""}, {F, F}},
      {"a\tb\t", "\t", -1, F, F, {"a", "b"}, {F, F}},
      {"a,b;c;", ";", -1, F, F, {"a,b", "c"}, {F, F}},
      // Quoted pieces.
      {"\"x\",y,", ",", -1, F, F, {"x", "y"}, {T, F}},
      {"\"1,5\",z,", ",", -1, F, F, {"1,5", "z"}, {T, F}},
      {"\"\",x,", ",", -1, F, F, {"", "x"}, {T, F}},
      {"x,\"\"", ",", -1, F, F, {"x", ""}, {F, T}},
      {"a,\"b\"", ",", -1, F, F, {"a", "b"}, {F, T}},
      // As many characters as the delimiter is long are skipped after a closing quote.
      {"\"ab\"c,d,", ",", -1, F, F, {"ab", "", "d"}, {T, F, F}},
      {"\"q\"XYb;;", ";;", -1, F, F, {"q", "b"}, {T, F}},
      // An unclosed quote runs to the end, quote and delimiters included.
      {"a,\"b,c,", ",", -1, F, F, {"a", "\"b,c,"}, {F, F}},
      // A quote as the last character opens nothing; a quote inside a piece is ordinary.
      {"a,\"", ",", -1, F, F, {"a", "\""}, {F, F}},
      {"\"", ",", -1, F, F, {"\""}, {F}},
      {"a\"b,c,", ",", -1, F, F, {"a\"b", "c"}, {F, F}},
      // Two double quotes in a row inside a quoted piece stand for one.
      {"\"\"\"Horns\"\" Ltd\",x,", ",", -1, F, F, {"\"Horns\" Ltd", "x"}, {T, F}},
      {"\"a\"\"\",b,", ",", -1, F, F, {"a\"", "b"}, {T, F}},
      {"\"a\"\"b\"c,d,", ",", -1, F, F, {"a\"b", "", "d"}, {T, F, F}},
      {"x,\"a\"\"\"", ",", -1, F, F, {"x", "a\""}, {F, T}},
      {"\"a\"\",b,", ",", -1, F, F, {"\"a\"\",b,"}, {F}},
      // Apostrophes become double quotes in every kind of piece and never act as quotes.
      {"\"O'Neil\",O'Neil,O'Neil", ",", -1, F, T, {"O\"Neil", "O\"Neil", "O\"Neil"}, {T, F, F}},
      {"'a',b,", ",", -1, F, T, {"\"a\"", "b"}, {F, F}},
      {"O'Neil,", ",", -1, F, F, {"O'Neil"}, {F}},
      // Trimming: blanks after a delimiter are skipped before the quote test, not at the start,
      // not tabs; quoted pieces are never trimmed.
      {"a, \"x\",y,", ",", -1, T, F, {"a", "x", "y"}, {F, T, F}},
      {" \"x\",y,", ",", -1, T, F, {"\"x\"", "y"}, {F, F}},
      {"a,\t\"x\",", ",", -1, T, F, {"a", "\"x\""}, {F, F}},
      {"a, \"x\",y,", ",", -1, F, F, {"a", " \"x\"", "y"}, {F, F, F}},
      {"  a  ,\tb\x01,  c  ", ",", -1, T, F, {"a", "b", "c"}, {F, F, F}},
      {"\" x \",y,", ",", -1, T, F, {" x ", "y"}, {T, F}},
      {"a,   ,b,", ",", -1, T, F, {"a", "", "b"}, {F, F, F}},
      // The minimum count fills up with empty texts.
      {"a,", ",", 3, F, F, {"a", "", ""}, {F, F, F}},
      {"a,", ",", 0, F, F, {"a"}, {F}},
      {"a,b,c,", ",", 2, F, F, {"a", "b", "c"}, {F, F, F}},
      // Nothing to cut: nothing added, not even up to the minimum count.
      {"", ",", 3, F, F, {}, {}},
      {"a,b", "", 3, F, F, {}, {}},
  };
  TTaggedList list;
  for (int i = 0; i < 4; ++i) list.Add("old", 100 + i);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<bool> quoted{true, true};
    int count = SplitDelimited(c.text, c.delim, list, c.minCount, true, c.trim, c.apostrophe,
                               &quoted);
    EXPECT_EQ(count, static_cast<int>(c.pieces.size()));
    std::vector<std::string> pieces;
    for (int i = 0; i < list.Count(); ++i) {
      pieces.push_back(list.Text(i));
      EXPECT_EQ(list.Tag(i), 0);
    }
    EXPECT_EQ(pieces, c.pieces);
    EXPECT_EQ(quoted, c.quoted);
    // The same without the flags vector.
    EXPECT_EQ(SplitDelimited(c.text, c.delim, list, c.minCount, true, c.trim, c.apostrophe),
              count);
  }
}

TEST(MyStringsTest, SplitDelimitedWithoutClearAppends) {
  TTaggedList list;
  list.Add("old", 7);
  std::vector<bool> quoted{true};
  EXPECT_EQ(SplitDelimited("\"a\",b,", ",", list, 4, false, false, false, &quoted), 4);
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Text(0), "old");
  EXPECT_EQ(list.Tag(0), 7);
  EXPECT_EQ(list.Text(1), "a");
  EXPECT_EQ(list.Text(2), "b");
  EXPECT_EQ(list.Text(3), "");
  EXPECT_EQ(quoted, (std::vector<bool>{true, true, false, false}));

  // The minimum count counts the entries that were there before.
  EXPECT_EQ(SplitDelimited("c,", ",", list, 2, false, false, false), 5);
  EXPECT_EQ(list.Text(4), "c");

  // Nothing to cut answers 0 and leaves the list alone.
  EXPECT_EQ(SplitDelimited("", ",", list, 9, false, false, false), 0);
  EXPECT_EQ(list.Count(), 5);
}

// The delimiters and quotes are found eight bytes at a time: pieces of every length around that
// step, doubled quotes at every place, and more pieces than the list first has room for.
TEST(MyStringsTest, SplitInPlaceAcrossEightByteSteps) {
  using Pieces = std::vector<std::pair<std::string, bool>>;
  auto cut = [](std::string text) {
    std::vector<TPiece> pieces;
    SplitDelimitedInPlace(text, ";", false, true, pieces);
    Pieces out;
    for (const TPiece& piece : pieces) out.emplace_back(std::string(piece.View()), piece.quoted);
    return out;
  };
  for (size_t k = 0; k <= 20; ++k) {
    SCOPED_TRACE(k);
    const std::string x(k, 'x');
    const std::string y(20 - k, 'y');
    EXPECT_EQ(cut(x + ";a;;b;"), (Pieces{{x, false}, {"a", false}, {"", false}, {"b", false}}));
    Pieces four{{x, false}, {x, false}, {y, false}, {x, false}};
    if (k == 0) four.pop_back();  // the text ends with its delimiter
    EXPECT_EQ(cut(x + ";" + x + ";" + y + ";" + x), four);
    EXPECT_EQ(cut("\"" + x + "\"\"" + y + "\";z;"), (Pieces{{x + "\"" + y, true}, {"z", false}}));
    EXPECT_EQ(cut(y + ";\"" + x + "\"\"\"\"\";" + x + "'" + y + ";"),
              (Pieces{{y, false}, {x + "\"\"", true}, {x + "\"" + y, false}}));
    EXPECT_EQ(cut(x + ";\"" + y + ";" + x), (Pieces{{x, false}, {"\"" + y + ";" + x, false}}));
  }
  std::string many;
  Pieces expected;
  for (int i = 0; i < 40; ++i) {
    many += std::to_string(i) + (i % 7 == 3 ? ";\"q;\";" : ";");
    expected.emplace_back(std::to_string(i), false);
    if (i % 7 == 3) expected.emplace_back("q;", true);
  }
  EXPECT_EQ(cut(many), expected);
}

// ---- characters ----------------------------------------------------------------------------

TEST(MyStringsTest, Unquote) {
  struct Case {
    std::string text;
    char quote;
    std::string stripEnds;
    std::string keepShort;
  } cases[] = {
      {"\"abc\"", '"', "abc", "abc"},
      {"\"abc", '"', "ab", "ab"},  // the last character is not looked at
      {"\"\"", '"', "", ""},
      {"\"", '"', "", "\""},
      {"\"x", '"', "", "\"x"},
      {"abc\"", '"', "abc\"", "abc\""},
      {"'ab'", '\'', "ab", "ab"},
      {"'ab'", '"', "'ab'", "'ab'"},
      {"\"ab\"", '\0', "\"ab\"", "\"ab\""},
      {"", '"', "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Unquote(c.text, c.quote, QuoteRule::StripEnds), c.stripEnds) << c.text;
    EXPECT_EQ(Unquote(c.text, c.quote, QuoteRule::StripEndsKeepShort), c.keepShort) << c.text;
  }
}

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
    std::vector<std::string> target(static_cast<size_t>(CharCount(c.text, ',')));
    EXPECT_EQ(SplitTrimmed(c.text, target, ','), static_cast<int>(c.pieces.size())) << c.text;
    EXPECT_EQ(target, c.pieces) << c.text;
  }

  // Entries past the pieces are left alone; a short target grows.
  std::vector<std::string> target{"x", "x", "x"};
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

// ---- code pages ----------------------------------------------------------------------------

TEST(MyStringsTest, AnsiOemConversion) {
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
TEST(MyStringsTest, ConversionFollowsASelectedPair) {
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
