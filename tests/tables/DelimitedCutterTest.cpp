#include "tables/DelimitedCutter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tables/TaggedList.h"

namespace velkorin {
namespace {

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

TEST(DelimitedCutterTest, SplitDelimited) {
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

TEST(DelimitedCutterTest, SplitDelimitedWithoutClearAppends) {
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
TEST(DelimitedCutterTest, SplitInPlaceAcrossEightByteSteps) {
  using Pieces = std::vector<std::pair<std::string, bool>>;
  auto cut = [](std::string text) {
    TPieceList pieces;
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

// ---- unquoting ----------------------------------------------------------------------------

TEST(DelimitedCutterTest, Unquote) {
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

TEST(DelimitedCutterTest, UnquoteBothEnds) {
  const std::pair<std::string_view, std::string_view> doubleQuoted[] = {
      {"\"abc\"", "abc"}, {"\"\"", ""},      {"\"", "\""},
      {"\"x", "\"x"},     {"\"a\" b", "\"a\" b"}, {"a\"", "a\""},
      {"", ""},         {"\"\"\"", "\""},
  };
  for (const auto& [text, expected] : doubleQuoted)
    EXPECT_EQ(Unquote(text, '"', QuoteRule::BothEnds), expected) << text;
  EXPECT_EQ(Unquote("'free-moving' ferry", '\'', QuoteRule::BothEnds), "'free-moving' ferry");
  EXPECT_EQ(Unquote("'a'", '\'', QuoteRule::BothEnds), "a");
  EXPECT_EQ(Unquote("'a'", '\0', QuoteRule::BothEnds), "'a'");
}


TEST(DelimitedCutterTest, DetectDelimitedFormat) {
  struct Case {
    std::string_view line;
    bool found;
    char delimiter;
    char quote;
  };
  const Case cases[] = {
      {"a;b,c", true, ',', '\0'},         // a comma anywhere wins
      {"a;b\tc", true, ';', '\0'},
      {"\ta\tb\t", true, '\t', '\0'},
      {"  \"a\";\"b\"", true, ';', '"'},  // the first non-blank character
      {"'a';'b'", true, ';', '\''},
      {"\t\t", true, '\t', '\0'},         // TABs alone: names all empty, no quote to look at
      {"abc", false, '\0', '\0'},
  };
  for (const Case& c : cases) {
    char delimiter = '\0';
    char quote = '\0';
    EXPECT_EQ(DetectDelimitedFormat(c.line, delimiter, quote), c.found) << c.line;
    EXPECT_EQ(delimiter, c.delimiter) << c.line;
    EXPECT_EQ(quote, c.quote) << c.line;
  }
}

}  // namespace
}  // namespace velkorin
