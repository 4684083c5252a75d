// Eight bytes at a time: loading a word of text and flagging the bytes that matter in it. Each
// flag is the byte's high bit (0x80); in a word loaded by LoadLittle the first byte's flag is
// the lowest, so FirstFlagged tells where the first flagged byte lies.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velkorin::words {

inline constexpr size_t kWordBytes = 8;
inline constexpr uint64_t kEachByte = 0x0101010101010101ULL;  // times a byte: it in every byte
inline constexpr uint64_t kHighBits = 0x8080808080808080ULL;
inline constexpr uint64_t kLowSeven = 0x7F7F7F7F7F7F7F7FULL;

// The eight bytes at p in the host's order.
inline uint64_t LoadWord(const void* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The count bytes at p (at most eight), the first in the lowest bits, zeros above them.
inline uint64_t LoadLittle(const char* p, size_t count) {
  assert(count <= kWordBytes);
  if (count == kWordBytes && std::endian::native == std::endian::little) return LoadWord(p);
  uint64_t word = 0;
  for (size_t k = 0; k < count; ++k) word |= uint64_t{static_cast<unsigned char>(p[k])} << (8 * k);
  return word;
}

// The flags of the zero bytes, exact for every byte: no borrow runs from one byte to the next.
inline uint64_t ZeroFlags(uint64_t word) {
  return ~(((word & kLowSeven) + kLowSeven) | word | kLowSeven);
}

// The flags of the zero bytes where only the lowest is exact (a borrow may flag a byte above a
// zero one): enough to tell whether there is one, and where the first lies. A step cheaper.
inline uint64_t FirstZeroFlags(uint64_t word) { return (word - kEachByte) & ~word & kHighBits; }

// The flags of the bytes equal to c, exact for every byte.
inline uint64_t EqualFlags(uint64_t word, char c) {
  return ZeroFlags(word ^ (kEachByte * static_cast<unsigned char>(c)));
}

// The flags of the bytes equal to c, only the lowest exact (as FirstZeroFlags).
inline uint64_t FirstEqualFlags(uint64_t word, char c) {
  return FirstZeroFlags(word ^ (kEachByte * static_cast<unsigned char>(c)));
}

// The flags of the bytes from 0x80 up (not ASCII).
inline uint64_t HighFlags(uint64_t word) { return word & kHighBits; }

// The flags of the ASCII digits '0' to '9', exact for every byte: a byte is a digit when it
// differs from '0' by less than 10 in its low bits alone.
inline uint64_t DigitFlags(uint64_t word) {
  constexpr uint8_t kDigits = 10;
  const uint64_t x = word ^ (kEachByte * '0');
  return ~(((x & kLowSeven) + kEachByte * (0x80 - kDigits)) | x) & kHighBits;
}

// Where the first flagged byte lies (0 to 7) in flags taken from a word loaded by LoadLittle.
// Precondition: a byte is flagged.
inline size_t FirstFlagged(uint64_t flags) {
  assert(flags != 0);
  return static_cast<size_t>(std::countr_zero(flags)) / 8;
}

}  // namespace velkorin::words
