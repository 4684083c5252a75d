#include "io/LineEndScan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velkorin {

namespace {
constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
}  // namespace

// Thirty-two bytes at a time where the processor has SSE2 (every x86-64 one): lines are a
// hundred bytes or so, and the line's end is rarely in the first sixteen. Then byte by byte.
size_t FindCrOrLf(const char* p, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  constexpr size_t kHalf = 16;
  const __m128i lineFeeds = _mm_set1_epi8(kLineFeed);
  const __m128i returns = _mm_set1_epi8(kCarriageReturn);
  auto flags = [&](size_t at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, lineFeeds), _mm_cmpeq_epi8(bytes, returns))));
  };
  for (; i + 2 * kHalf <= n; i += 2 * kHalf) {
    const unsigned found = flags(i) | flags(i + kHalf) << kHalf;
    if (found != 0) return i + static_cast<size_t>(__builtin_ctz(found));
  }
  if (i + kHalf <= n) {
    const unsigned found = flags(i);
    if (found != 0) return i + static_cast<size_t>(__builtin_ctz(found));
    i += kHalf;
  }
#endif
  for (; i < n; ++i) {
    if (p[i] == kLineFeed || p[i] == kCarriageReturn) return i;
  }
  return n;
}

}  // namespace velkorin
