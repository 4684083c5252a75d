// The record path's fast paths against the general path: the same texts through both settings
// of the switch must give the same pieces and the same bytes.
#include "io/FastPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "tables/DelimitedCutter.h"
#include "tables/TextEncoding.h"

namespace velkorin {
namespace {

using namespace std::string_literals;

#ifndef _WIN32  // the decoders below are built for the default pair 1251/866
[[maybe_unused]] const int kDefaultCodePages = unsetenv("VELKORIN_CODEPAGES");
#endif

// Runs what with the switch set to fast, restoring the switch afterwards.
template <typename What>
auto WithFastPaths(bool fast, What what) {
  const bool before = gFastPaths;
  gFastPaths = fast;
  auto result = what();
  gFastPaths = before;
  return result;
}

// ---- cutting ----------------------------------------------------------------------------------

// The lines whose cutting must not depend on the path: quotes, doubled quotes, an unclosed quote,
// apostrophes and delimiters at every place around the eight-byte step.
std::vector<std::string> TrickyLines() {
  std::vector<std::string> lines = {
      "", ";", ";;", "\"", "\";", "\"\"", "\"\";", "'", "';'", "a;\"", "a;\";",
      "\"a\"\"b\";c;", "\"a\"b;c;", "\"\"\"\";\"\"\"\"\"\";", " \"a\" ; b ;", "x'y;'z';",
      "\"unclosed;still;", "a;;;\"q\";\"", "\"a;b\"\";c\";d",
  };
  const std::string parts[] = {"\"", "\"\"", ";", "'", "\";", ";\"", "\"\";"};
  for (size_t k = 0; k <= 17; ++k) {
    const std::string x(k, 'x');
    for (const std::string& part : parts) {
      lines.push_back(x + part);
      lines.push_back(x + part + "y;");
      lines.push_back(part + x + ";");
      lines.push_back("\"" + x + part + x + "\";z;");
      lines.push_back(x + ";" + part + x + ";" + x + part);
    }
  }
  return lines;
}

// The pieces as (text, quoted), then whether a quote was left unclosed.
using Cut = std::tuple<std::vector<std::pair<std::string, bool>>, bool>;

Cut CutLine(std::string line, std::string_view delim, bool trim, bool apostrophe) {
  TPieceList pieces;
  const TCutEnd end = SplitDelimitedInPlace(line, delim, trim, apostrophe, pieces);
  std::vector<std::pair<std::string, bool>> out;
  for (const TPiece& piece : pieces) out.emplace_back(std::string(piece.View()), piece.quoted);
  return {out, end.unclosedQuote};
}

TEST(FastPathsTest, CuttingGivesTheSamePiecesOnBothPaths) {
  for (const std::string& line : TrickyLines()) {
    for (const std::string_view delim : {";", ";;"}) {
      for (const bool trim : {false, true}) {
        for (const bool apostrophe : {false, true}) {
          SCOPED_TRACE(line + " | " + std::string(delim) + " trim " + std::to_string(trim) +
                       " apostrophe " + std::to_string(apostrophe));
          auto cut = [&] { return CutLine(line, delim, trim, apostrophe); };
          EXPECT_EQ(WithFastPaths(true, cut), WithFastPaths(false, cut));
        }
      }
    }
  }
}

// What both paths give, written out: a doubled quote across the eight-byte step, and an
// unclosed quote that takes the rest.
TEST(FastPathsTest, CuttingExpectedOnBothPaths) {
  for (const bool fast : {true, false}) {
    SCOPED_TRACE(fast);
    auto acrossTheStep = [] { return CutLine("1234567;\"ab\"\"cd\";x;", ";", false, true); };
    EXPECT_EQ(WithFastPaths(fast, acrossTheStep),
              (Cut{{{"1234567", false}, {"ab\"cd", true}, {"x", false}}, false}));
    EXPECT_EQ(WithFastPaths(fast, [] { return CutLine("a;'b';\"c;d;", ";", false, true); }),
              (Cut{{{"a", false}, {"\"b\"", false}, {"\"c;d;", false}}, true}));
  }
}

// ---- UTF-8 ------------------------------------------------------------------------------------

std::vector<std::string> TrickyUtf8() {
  std::vector<std::string> texts = {
      "", "\xD0\x96", "\xD0", "\xC0\xAF", "\xC1\xBF", "\xE0\x80\xAF", "\xED\xA0\x80",
      "\xF4\x90\x80\x80", "\xE2\x82", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xD0\x96\0\xD0\x96"s,
      "\xD0\x96\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\xD1\x8C", "\xD0\x96\xD0\xB8\xD0\xC0\xB5\xD1\x82",
      "\xC2\xA0\xC2\xA4\xC2\xA6\xC2\xA7\xDF\xBF", "\x80\xBF", "\xFF\xFE",
  };
  const std::string tails[] = {"", "\xD0\x96", "\xD0", "\xC0\xAF", "\xE2\x82", "\xE2\x82\xAC",
                               "\xD0\x96\xD0\xB8\xD0\xB2\xD0\xB5", "\0x"s, "\x7F"};
  for (size_t k = 0; k <= 20; ++k) {
    const std::string ascii(k, 'a');
    for (const std::string& tail : tails) {
      texts.push_back(ascii + tail);
      texts.push_back(tail + ascii);
      texts.push_back(ascii + tail + ascii + tail);
    }
  }
  return texts;
}

TEST(FastPathsTest, Utf8GivesTheSameBytesOnBothPaths) {
  for (const auto target : {Utf8Decoder::Target::Oem, Utf8Decoder::Target::Ansi}) {
    const Utf8Decoder& decoder = Utf8Decoder::For(target);
    for (const std::string& text : TrickyUtf8()) {
      SCOPED_TRACE(text);
      auto decode = [&] {
        std::string out = "stale";
        const size_t invalid = decoder.DecodeInto(text, out);
        return std::pair{out, invalid};
      };
      EXPECT_EQ(WithFastPaths(true, decode), WithFastPaths(false, decode));
      for (const bool complete : {false, true}) {
        auto looks = [&] { return LooksLikeUtf8(text, complete); };
        EXPECT_EQ(WithFastPaths(true, looks), WithFastPaths(false, looks));
      }
    }
  }
}

// What both paths give, written out (866): Ж, an overlong pair and a cut sequence become "?".
TEST(FastPathsTest, Utf8ExpectedOnBothPaths) {
  const Utf8Decoder& decoder = Utf8Decoder::For(Utf8Decoder::Target::Oem);
  for (const bool fast : {true, false}) {
    SCOPED_TRACE(fast);
    auto decode = [&] {
      std::string out;
      const size_t invalid = decoder.DecodeInto("abcdefgh\xD0\x96\xC0\xAFxy\xE2\x82", out);
      return std::pair{out, invalid};
    };
    EXPECT_EQ(WithFastPaths(fast, decode), (std::pair{"abcdefgh\x86??xy??"s, size_t{4}}));
  }
}

}  // namespace
}  // namespace velkorin
