#include "tables/ByteShuffle.h"

#include "io/ProcessorFeatures.h"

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

bool CanShuffleMap() { return HasSsse3(); }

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

bool CanShuffleMap64() { return HasAvx512Vbmi(); }

// Sixty-four bytes at a step: one two-table permute looks up every upper byte in the table's
// upper half (its index is the byte's low seven bits), and masked loads and stores take a short
// rest. Gives what ShuffleMap16 gives, up to the same block of sixteen.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] size_t ShuffleMap64(
    const unsigned char* src, unsigned char* dst, size_t n, const unsigned char* table,
    unsigned char mark, bool& sawMark) {
  constexpr size_t kStep = 64;
  const __m512i lower = _mm512_loadu_si512(table + 128);  // 0x80 to 0xBF
  const __m512i upper = _mm512_loadu_si512(table + 192);  // 0xC0 to 0xFF
  const __m512i marks = _mm512_set1_epi8(static_cast<char>(mark));
  __mmask64 marked = 0;
  size_t i = 0;
  while (i < n) {
    const size_t left = n - i;
    const __mmask64 valid = FirstBytesMask(left);
    const __m512i bytes = _mm512_maskz_loadu_epi8(valid, src + i);
    const __mmask64 zeros = valid & ~_mm512_test_epi8_mask(bytes, bytes);
    size_t count = kStep;
    if (zeros != 0) {
      count = static_cast<size_t>(__builtin_ctzll(zeros)) / kBlock * kBlock;  // the text ends
    } else if (left < kStep) {
      // The whole blocks of the rest; not in place, a shorter rest too.
      count = src != dst && n >= kBlock ? left : left / kBlock * kBlock;
    }
    const __mmask64 take = FirstBytesMask(count);
    const __m512i mapped = _mm512_permutex2var_epi8(lower, bytes, upper);
    const __m512i out = _mm512_mask_blend_epi8(_mm512_movepi8_mask(bytes), bytes, mapped);
    marked |= _mm512_mask_cmpeq_epi8_mask(take, out, marks);
    _mm512_mask_storeu_epi8(dst + i, take, out);
    i += count;
    if (count != kStep) break;
  }
  if (marked != 0) sawMark = true;
  return i;
}

size_t ShuffleMap(const unsigned char* src, unsigned char* dst, size_t n,
                  const unsigned char* table, unsigned char mark, bool& sawMark) {
  if (CanShuffleMap64()) return ShuffleMap64(src, dst, n, table, mark, sawMark);
  return ShuffleMap16(src, dst, n, table, mark, sawMark);
}

[[gnu::target("ssse3")]] size_t ShuffleMap16(const unsigned char* src, unsigned char* dst,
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
bool CanShuffleMap64() { return false; }

size_t ShuffleMap(const unsigned char*, unsigned char*, size_t, const unsigned char*,
                  unsigned char, bool&) {
  return 0;
}
size_t ShuffleMap16(const unsigned char*, unsigned char*, size_t, const unsigned char*,
                    unsigned char, bool&) {
  return 0;
}
size_t ShuffleMap64(const unsigned char*, unsigned char*, size_t, const unsigned char*,
                    unsigned char, bool&) {
  return 0;
}

#endif

}  // namespace velkorin
