#include "tables/ByteShuffle.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>

#include "platform/Platform.h"

namespace velkorin {
namespace {

// A table that keeps ASCII and sends every upper byte somewhere of its own; and the ANSI to
// OEM table the program uses.
std::array<unsigned char, 256> Scrambled() {
  std::array<unsigned char, 256> table{};
  for (size_t b = 0; b < table.size(); ++b)
    table[b] = static_cast<unsigned char>(b < 128 ? b : (b * 37 + 11) % 256);
  return table;
}

constexpr unsigned char kMark = '?';  // the code-page tables' mark for a lacking byte

// What ShuffleMap makes of text through table, checked against the table byte by byte: the
// blocks of sixteen before the first one with a zero byte are translated, and without a zero
// byte a shorter rest too; what follows is left as it was; whether a byte it wrote is the mark
// is told. In place, where the rest is left to the caller.
void ExpectAsTheTableGives(const std::basic_string<unsigned char>& text,
                           const unsigned char* table) {
  size_t zeroAt = text.find(static_cast<unsigned char>(0));
  if (zeroAt == std::basic_string<unsigned char>::npos) zeroAt = text.size();
  const size_t wholeBlocks = zeroAt / 16 * 16;
  std::basic_string<unsigned char> out(text.size(), '#');
  bool sawMark = false;
  const size_t done = ShuffleMap(text.data(), out.data(), text.size(), table, kMark, sawMark);
  ASSERT_EQ(done, zeroAt == text.size() && zeroAt >= 16 ? zeroAt : wholeBlocks);
  for (size_t i = 0; i < text.size(); ++i)
    ASSERT_EQ(out[i], i < done ? table[text[i]] : '#') << "byte " << i << " of " << text.size();
  ASSERT_EQ(sawMark, out.substr(0, done).find(kMark) != std::basic_string<unsigned char>::npos);
  std::basic_string<unsigned char> inPlace = text;
  bool sawMarkInPlace = true;  // set, never cleared
  ASSERT_EQ(ShuffleMap(inPlace.data(), inPlace.data(), inPlace.size(), table, kMark,
                       sawMarkInPlace),
            wholeBlocks);
  ASSERT_EQ(inPlace.substr(0, wholeBlocks), out.substr(0, wholeBlocks));
  ASSERT_EQ(inPlace.substr(wholeBlocks), text.substr(wholeBlocks));
  ASSERT_TRUE(sawMarkInPlace);
}

TEST(ByteShuffleTest, GivesWhatTheTableGivesUpToTheBlockWithAZero) {
  if (!CanShuffleMap()) GTEST_SKIP() << "no byte shuffle on this processor";
  const std::array<unsigned char, 256> scrambled = Scrambled();
  for (const unsigned char* table : {scrambled.data(), platform::CodePages().AnsiToOem}) {
    // Each byte at each place of a block, among ASCII and among upper bytes.
    for (const int around : {int{'a'}, 0xE0}) {
      for (unsigned b = 1; b < 256; ++b) {
        for (size_t at = 0; at < 16; ++at) {
          std::basic_string<unsigned char> text(16, static_cast<unsigned char>(around));
          text[at] = static_cast<unsigned char>(b);
          ExpectAsTheTableGives(text, table);
        }
      }
    }
    // A zero byte at each place of three blocks and a bit, and none; lengths short of a block.
    for (size_t zeroAt = 0; zeroAt <= 50; ++zeroAt) {
      std::basic_string<unsigned char> text(50, 0);
      for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<unsigned char>(1 + (i * 77 + zeroAt) % 255);
      if (zeroAt < text.size()) text[zeroAt] = 0;
      ExpectAsTheTableGives(text, table);
      ExpectAsTheTableGives(text.substr(0, zeroAt % 16), table);
    }
  }
}

}  // namespace
}  // namespace velkorin
