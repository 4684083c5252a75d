// The little-endian stores and loads of the file family's multi-byte integers.
#include <gtest/gtest.h>

#include <cstdint>

#include "dbf/DbfFormat.h"

namespace velkorin {
namespace {

TEST(DbfFormatTest, LittleEndianStoresAndLoads) {
  uint8_t bytes[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  StoreLE16(bytes + 1, 0x12345678);  // the high half is not stored
  EXPECT_EQ(0xEE, bytes[0]);
  EXPECT_EQ(0x78, bytes[1]);
  EXPECT_EQ(0x56, bytes[2]);
  EXPECT_EQ(0xEE, bytes[3]);
  EXPECT_EQ(0x5678u, LoadLE16(bytes + 1));

  StoreLE32(bytes + 1, 0xA1B2C3D4);
  const uint8_t stored[6] = {0xEE, 0xD4, 0xC3, 0xB2, 0xA1, 0xEE};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(stored[i], bytes[i]) << i;
  EXPECT_EQ(0xA1B2C3D4u, LoadLE32(bytes + 1));
  EXPECT_EQ(0xC3D4u, LoadLE16(bytes + 1));
}

}  // namespace
}  // namespace velkorin
