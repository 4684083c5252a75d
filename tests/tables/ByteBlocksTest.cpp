#include "tables/ByteBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace velkorin::blocks {
namespace {

// The mask is one bit per byte, the first byte's lowest, exact for every byte: whole blocks
// (the processor's way) and shorter ones (gathered from word flags), with the byte at each place,
// among bytes that differ from it by one bit and by the high bit.
TEST(ByteBlocksTest, EqualMaskHasTheMatchingBytesBits) {
  for (const char other : {static_cast<char>('"' ^ 1), static_cast<char>('"' ^ 0x80), '\0'}) {
    for (size_t count = 0; count <= kBlockBytes; ++count) {
      const std::string block(count, other);
      EXPECT_EQ(EqualMask(block.data(), count, '"'), 0u) << count;
      for (size_t at = 0; at < count; ++at) {
        std::string text = block;
        text[at] = '"';
        EXPECT_EQ(EqualMask(text.data(), count, '"'), uint32_t{1} << at) << count << " " << at;
        text.assign(count, '"');
        text[at] = other;
        const uint32_t all = (uint32_t{1} << count) - 1;
        EXPECT_EQ(EqualMask(text.data(), count, '"'), all & ~(uint32_t{1} << at))
            << count << " " << at;
      }
    }
  }
  // A text's last block is as long as what is left of it.
  const std::string text = std::string(20, 'x') + ";";
  EXPECT_EQ(EqualMask(text, 16, ';'), uint32_t{1} << 4);
  EXPECT_EQ(FirstMasked(EqualMask(text, 16, ';')), 4u);
}

}  // namespace
}  // namespace velkorin::blocks
