// What the processor offers beyond the x86-64 baseline, for the fast paths that choose their way
// at run time: each asked of the processor once per process; false on other processors.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velkorin {

// SSSE3: byte shuffles of sixteen.
bool HasSsse3();
// AVX-512 F and BW: compares, masked loads and masked stores of sixty-four bytes.
bool HasAvx512Bw();
// AVX-512 F, BW and VBMI: byte permutes across sixty-four as well.
bool HasAvx512Vbmi();

// The mask of a sixty-four-byte step's first count bytes (bit i for byte i): all of them when
// count is 64 or more. What a masked load or store takes of a step at a text's end.
constexpr uint64_t FirstBytesMask(size_t count) {
  return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

}  // namespace velkorin
