#include "tables/ByteShuffle.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELKORIN_BYTE_SHUFFLE 1
#endif

namespace velkorin {

#if VELKORIN_BYTE_SHUFFLE

namespace {
constexpr size_t kBlock = 16;
constexpr int kRows = 8;  // the high nibbles 8 to F
}  // namespace

bool CanShuffleMap() {
  static const bool can = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return can;
}

namespace {

// The sixteen bytes at src + at translated into dst + at through rows (the table's upper half),
// the flags of those that are mark ored into marked; false, and nothing stored, when they hold
// a zero byte. Each byte from 0x80 up is looked up in the row of its high nibble by its low
// nibble; the ASCII bytes stay. Eight shuffles a block: about half the work of sixteen lookups.
[[gnu::target("ssse3"), gnu::always_inline]] inline bool MapBlock(
    const unsigned char* src, unsigned char* dst, size_t at, const __m128i (&rows)[kRows],
    __m128i marks, __m128i& marked) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)) != 0) return false;  // the text ends
  __m128i out = bytes;
  if (_mm_movemask_epi8(bytes) != 0) {
    out = _mm_andnot_si128(_mm_cmplt_epi8(bytes, zero), bytes);  // the ASCII bytes
    for (int r = 0; r < kRows; ++r) {
      // The bytes of row r become their low nibble, every other byte 0x80 or more (which the
      // shuffle turns into zero): the high nibble xored away, the rest pushed up.
      const __m128i index = _mm_adds_epu8(
          _mm_xor_si128(bytes, _mm_set1_epi8(static_cast<char>(0x80 + kBlock * r))),
          _mm_set1_epi8(0x70));
      out = _mm_or_si128(out, _mm_shuffle_epi8(rows[r], index));
    }
  }
  marked = _mm_or_si128(marked, _mm_cmpeq_epi8(out, marks));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), out);
  return true;
}

}  // namespace

[[gnu::target("ssse3")]] size_t ShuffleMap(const unsigned char* src, unsigned char* dst,
                                           size_t n, const unsigned char* table,
                                           unsigned char mark, bool& sawMark) {
  __m128i rows[kRows];
  for (int r = 0; r < kRows; ++r)
    rows[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 128 + kBlock * r));
  const __m128i marks = _mm_set1_epi8(static_cast<char>(mark));
  __m128i marked = _mm_setzero_si128();
  size_t i = 0;
  while (i + kBlock <= n && MapBlock(src, dst, i, rows, marks, marked)) i += kBlock;
  // A short rest: the last sixteen bytes once more, those before it translated again from src
  // to the same bytes. Not in place, where they were translated already.
  if (i < n && i >= kBlock && i + kBlock > n && src != dst &&
      MapBlock(src, dst, n - kBlock, rows, marks, marked))
    i = n;
  if (_mm_movemask_epi8(marked) != 0) sawMark = true;
  return i;
}

#else

bool CanShuffleMap() { return false; }

size_t ShuffleMap(const unsigned char*, unsigned char*, size_t, const unsigned char*,
                  unsigned char, bool&) {
  return 0;
}

#endif

}  // namespace velkorin
