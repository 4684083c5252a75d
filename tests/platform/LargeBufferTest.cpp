#include <gtest/gtest.h>

#include <cstddef>

#include "platform/Platform.h"

namespace velkorin {
namespace {

// Every byte asked for can be written and read back, on both sides of the size where a host
// starts rounding up to its large pages (the sanitizers and memcheck see the edges).
TEST(LargeBufferTest, EveryByteAskedForHolds) {
  for (const size_t size : {size_t{1}, size_t{4097}, size_t{1} << 20, (size_t{2} << 20) + 1}) {
    platform::LargeBuffer buffer = platform::AllocateLargeBuffer(size);
    ASSERT_NE(buffer, nullptr) << size;
    for (size_t i = 0; i < size; ++i) buffer[i] = static_cast<char>(i % 251);
    size_t wrong = 0;
    for (size_t i = 0; i < size; ++i) wrong += buffer[i] != static_cast<char>(i % 251);
    EXPECT_EQ(wrong, 0u) << size;
  }
}

}  // namespace
}  // namespace velkorin
