// Bytes through a 256-entry table many at a time, where the processor has a byte shuffle
// (SSSE3 on x86: the upper half of the table as eight rows of sixteen, one per high nibble) or a
// byte permute (AVX-512: the upper half in two registers). A fast path of the code-page
// translation: it gives the bytes the table gives one at a time.
#pragma once

#include <cstddef>

namespace velkorin {

// Whether ShuffleMap runs on this processor (found out once).
bool CanShuffleMap();

// Translates src into dst through table, up to the first block of sixteen that holds a zero
// byte or runs past n; when dst is not src and no zero byte came, a rest shorter than sixteen
// too. Returns how many bytes it translated, the rest left to the caller. Sets sawMark when a
// byte it wrote is mark (and leaves it as it was otherwise). Sixty-four bytes at a time where
// the processor can (CanShuffleMap64()), else sixteen. Precondition: CanShuffleMap(); the table
// keeps every ASCII byte as it is; dst is src or does not overlap it.
size_t ShuffleMap(const unsigned char* src, unsigned char* dst, size_t n,
                  const unsigned char* table, unsigned char mark, bool& sawMark);

// The two ways ShuffleMap takes, for the tests to hold each to the table: sixteen bytes at a
// time (SSSE3), and sixty-four (AVX-512 with its byte permutes, found out once).
// Preconditions as ShuffleMap's, and CanShuffleMap64() for ShuffleMap64.
bool CanShuffleMap64();
size_t ShuffleMap16(const unsigned char* src, unsigned char* dst, size_t n,
                    const unsigned char* table, unsigned char mark, bool& sawMark);
size_t ShuffleMap64(const unsigned char* src, unsigned char* dst, size_t n,
                    const unsigned char* table, unsigned char mark, bool& sawMark);

}  // namespace velkorin
