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

// What ShuffleMap makes of text through table, checked against the table byte by byte: the
// blocks of sixteen before the first one with a zero byte are translated, the rest left as it
// was. Also in place, as the program calls it.
void ExpectAsTheTableGives(const std::basic_string<unsigned char>& text,
                           const unsigned char* table) {
  size_t zeroAt = text.find(static_cast<unsigned char>(0));
  if (zeroAt == std::basic_string<unsigned char>::npos) zeroAt = text.size();
  std::basic_string<unsigned char> out(text.size(), '#');
  const size_t done = ShuffleMap(text.data(), out.data(), text.size(), table);
  ASSERT_EQ(done, zeroAt / 16 * 16);
  for (size_t i = 0; i < text.size(); ++i)
    ASSERT_EQ(out[i], i < done ? table[text[i]] : '#') << "byte " << i << " of " << text.size();
  std::basic_string<unsigned char> inPlace = text;
  ASSERT_EQ(ShuffleMap(inPlace.data(), inPlace.data(), inPlace.size(), table), done);
  ASSERT_EQ(inPlace.substr(0, done), out.substr(0, done));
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
