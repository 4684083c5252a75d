#include "tables/ByteShuffle.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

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

using Shuffle = size_t (*)(const unsigned char*, unsigned char*, size_t, const unsigned char*,
                           unsigned char, bool&);

// What shuffle makes of text through table, checked against the table byte by byte: the
// blocks of sixteen before the first one with a zero byte are translated, and without a zero
// byte a shorter rest too; what follows is left as it was; whether a byte it wrote is the mark
// is told. In place, where the rest is left to the caller.
void ExpectAsTheTableGives(Shuffle shuffle, const std::basic_string<unsigned char>& text,
                           const unsigned char* table) {
  size_t zeroAt = text.find(static_cast<unsigned char>(0));
  if (zeroAt == std::basic_string<unsigned char>::npos) zeroAt = text.size();
  const size_t wholeBlocks = zeroAt / 16 * 16;
  std::basic_string<unsigned char> out(text.size(), '#');
  bool sawMark = false;
  const size_t done = shuffle(text.data(), out.data(), text.size(), table, kMark, sawMark);
  ASSERT_EQ(done, zeroAt == text.size() && zeroAt >= 16 ? zeroAt : wholeBlocks);
  for (size_t i = 0; i < text.size(); ++i)
    ASSERT_EQ(out[i], i < done ? table[text[i]] : '#') << "byte " << i << " of " << text.size();
  ASSERT_EQ(sawMark, out.substr(0, done).find(kMark) != std::basic_string<unsigned char>::npos);
  std::basic_string<unsigned char> inPlace = text;
  bool sawMarkInPlace = true;  // set, never cleared
  ASSERT_EQ(shuffle(inPlace.data(), inPlace.data(), inPlace.size(), table, kMark, sawMarkInPlace),
            wholeBlocks);
  ASSERT_EQ(inPlace.substr(0, wholeBlocks), out.substr(0, wholeBlocks));
  ASSERT_EQ(inPlace.substr(wholeBlocks), text.substr(wholeBlocks));
  ASSERT_TRUE(sawMarkInPlace);
}

// Both ways, each where the processor has it, and the one ShuffleMap takes.
std::vector<std::pair<const char*, Shuffle>> Shuffles() {
  std::vector<std::pair<const char*, Shuffle>> shuffles;
  if (CanShuffleMap()) shuffles.emplace_back("sixteen", ShuffleMap16);
  if (CanShuffleMap64()) shuffles.emplace_back("sixty-four", ShuffleMap64);
  if (CanShuffleMap()) shuffles.emplace_back("ShuffleMap", ShuffleMap);
  return shuffles;
}

TEST(ByteShuffleTest, GivesWhatTheTableGivesUpToTheBlockWithAZero) {
  if (!CanShuffleMap()) GTEST_SKIP() << "no byte shuffle on this processor";
  const std::array<unsigned char, 256> scrambled = Scrambled();
  for (const auto& [name, shuffle] : Shuffles()) {
    SCOPED_TRACE(name);
    for (const unsigned char* table : {scrambled.data(), platform::CodePages().AnsiToOem}) {
      // Each byte at each place of a step of sixty-four, among ASCII and among upper bytes.
      for (const int around : {int{'a'}, 0xE0}) {
        for (unsigned b = 1; b < 256; ++b) {
          for (size_t at = 0; at < 64; ++at) {
            std::basic_string<unsigned char> text(64, static_cast<unsigned char>(around));
            text[at] = static_cast<unsigned char>(b);
            ExpectAsTheTableGives(shuffle, text, table);
          }
        }
      }
      // A zero byte at each place of two steps and a bit, and none; each length up to there.
      for (size_t zeroAt = 0; zeroAt <= 150; ++zeroAt) {
        std::basic_string<unsigned char> text(150, 0);
        for (size_t i = 0; i < text.size(); ++i)
          text[i] = static_cast<unsigned char>(1 + (i * 77 + zeroAt) % 255);
        if (zeroAt < text.size()) text[zeroAt] = 0;
        ExpectAsTheTableGives(shuffle, text, table);
        ExpectAsTheTableGives(shuffle, text.substr(0, zeroAt), table);
      }
    }
  }
}

}  // namespace
}  // namespace velkorin
