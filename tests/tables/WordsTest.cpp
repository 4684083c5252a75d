#include "tables/Words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace velkorin::words {
namespace {

using namespace std::string_literals;

// Eight bytes in the order LoadLittle gives them: the first byte lowest.
uint64_t Little(const std::string& eight) { return LoadLittle(eight.data(), eight.size()); }

TEST(WordsTest, LoadLittlePutsTheFirstByteLowest) {
  EXPECT_EQ(LoadLittle("\x01\x02\x03\x04\x05\x06\x07\x08", 8), 0x0807060504030201ULL);
  EXPECT_EQ(LoadLittle("\xFF\x80\x7F", 3), 0x7F80FFULL);  // zeros above a short load
  EXPECT_EQ(LoadLittle("x", 0), 0ULL);
}

// Each flagged byte is its high bit; every byte is exact, even right above a flagged one
// (where a borrow would disturb a plain subtraction).
TEST(WordsTest, FlagsAreExactForEveryByte) {
  struct Case {
    std::string eight;
    uint64_t zeros;
    uint64_t quotes;
    uint64_t digits;
    uint64_t highs;
  } cases[] = {
      {"abcdefgh", 0, 0, 0, 0},
      {"\0\x01\0\x01\"\"0\x80"s, 0x0000000000800080ULL, 0x0000808000000000ULL,
       0x0080000000000000ULL, 0x8000000000000000ULL},
      {"0123456789"s.substr(0, 8), 0, 0, 0x8080808080808080ULL, 0},
      {"/:9\xB0\xB9 \"\x22"s, 0, 0x8080000000000000ULL, 0x0000000000800000ULL,
       0x0000008080000000ULL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eight);
    const uint64_t word = Little(c.eight);
    EXPECT_EQ(ZeroFlags(word), c.zeros);
    EXPECT_EQ(EqualFlags(word, '"'), c.quotes);
    EXPECT_EQ(DigitFlags(word), c.digits);
    EXPECT_EQ(HighFlags(word), c.highs);
  }
}

// The cheaper tests only promise the lowest flag, and whether there is one.
TEST(WordsTest, FirstFlagsFindTheFirstByte) {
  const uint64_t word = Little("ab\x01\0\x01;c;"s);
  EXPECT_EQ(FirstFlagged(FirstZeroFlags(word)), 3u);
  EXPECT_EQ(FirstFlagged(FirstEqualFlags(word, ';')), 5u);
  EXPECT_EQ(FirstFlagged(EqualFlags(word, 'c')), 6u);
  EXPECT_EQ(FirstZeroFlags(Little("12345678")), 0u);
  EXPECT_EQ(FirstEqualFlags(Little("12345678"), ';'), 0u);
}

}  // namespace
}  // namespace velkorin::words
