// Sixteen bytes at a time: the bytes that matter in a block of text as a mask, one bit per byte,
// the first byte's the lowest, so that std::countr_zero tells where the first lies. SSE2 (every
// x86-64 processor has it) gives a whole block in three steps; a short block at the text's end,
// and hosts without SSE2, go through the eight-bytes-at-a-time flags.
#pragma once

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tables/Words.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velkorin::blocks {

inline constexpr size_t kBlockBytes = 16;

// The mask of the count bytes at p (at most sixteen) that are c, exact for every byte.
inline uint32_t EqualMask(const char* p, size_t count, char c) {
  assert(count <= kBlockBytes);
#if defined(__SSE2__)
  if (count == kBlockBytes) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
  }
#endif
  // Each word's flags (a byte's high bit) gathered into one byte: the multiplication moves the
  // flag of byte k to bit 56 + k, with no carries between them.
  constexpr uint64_t kGather = 0x0102040810204080ULL;
  uint32_t mask = 0;
  for (size_t from = 0; from < count; from += words::kWordBytes) {
    const size_t n = std::min(words::kWordBytes, count - from);
    const uint64_t flags = words::EqualFlags(words::LoadLittle(p + from, n), c);
    mask |= static_cast<uint32_t>(((flags >> 7) * kGather) >> 56) << from;
  }
  return mask;
}

// The mask of the block of text at from (shorter at its end). Precondition: from < text.size().
inline uint32_t EqualMask(std::string_view text, size_t from, char c) {
  assert(from < text.size());
  return EqualMask(text.data() + from, std::min(kBlockBytes, text.size() - from), c);
}

// Where the first masked byte lies (0 to 15). Precondition: a byte is masked.
inline size_t FirstMasked(uint32_t mask) {
  assert(mask != 0);
  return static_cast<size_t>(std::countr_zero(mask));
}

}  // namespace velkorin::blocks
