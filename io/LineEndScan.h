// The search for a line's end: its first CR or LF, found in one pass rather than one search for
// LF and another for a stray CR.
#pragma once

#include <cstddef>

namespace velkorin {

// Where the first CR or LF among the n bytes at p lies, or n when there is none. Reads none of
// the bytes past n.
size_t FindCrOrLf(const char* p, size_t n);

// The two ways FindCrOrLf takes, for the tests to hold each to the byte-by-byte answer:
// thirty-two bytes a step (SSE2; byte by byte without it), and sixty-four (AVX-512, where the
// processor has it: CanFindCrOrLf64(), found out once; else the other way).
bool CanFindCrOrLf64();
size_t FindCrOrLf32(const char* p, size_t n);
size_t FindCrOrLf64(const char* p, size_t n);

}  // namespace velkorin
