// The search for a line's end: its first CR or LF, found in one pass rather than one search for
// LF and another for a stray CR.
#pragma once

#include <cstddef>

namespace velkorin {

// Where the first CR or LF among the n bytes at p lies, or n when there is none.
size_t FindCrOrLf(const char* p, size_t n);

}  // namespace velkorin
