#include "io/ProcessorFeatures.h"

namespace velkorin {

#if defined(__x86_64__) || defined(__i386__)

// The builtin takes only a literal: each question is asked where it is written.
bool HasSsse3() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return has;
}

bool HasAvx512Bw() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
  }();
  return has;
}

bool HasAvx512Vbmi() {
  static const bool has = [] {
    __builtin_cpu_init();
    return HasAvx512Bw() && __builtin_cpu_supports("avx512vbmi") != 0;
  }();
  return has;
}

#else

bool HasSsse3() { return false; }
bool HasAvx512Bw() { return false; }
bool HasAvx512Vbmi() { return false; }

#endif

}  // namespace velkorin
