// Shared by the fuzz targets: a scratch folder for the targets that need files, and the check
// that turns a broken promise into a finding. Whole-file reads and writes are the tests' own.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "platform/Platform.h"
#include "tests/TestSupport.h"

namespace velkorin::fuzz {

// Reports a broken property and aborts, so that libFuzzer saves the input.
[[noreturn]] inline void Fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "FUZZ CHECK FAILED: %s %.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

inline void Check(bool condition, const char* what, std::string_view detail = {}) {
  if (!condition) Fail(what, detail);
}

// A folder of this process's own for the targets that need files, removed at exit. fuzz/run.sh
// points TMPDIR at memory when it can, so the file round trips stay cheap.
inline const test::TempDir& ScratchDir() {
  static const test::TempDir dir;
  return dir;
}

// "Today" for the targets, so that a run does not depend on the day it runs.
inline platform::Date FixedToday() { return platform::Date{2011, 3, 5}; }

// The code-page pairs (ANSI, OEM) a target's input chooses among, each one iconv converts. The
// first is the program's default; in 1251/1251 the mapping is the identity; in 1256/864 "%" has
// no OEM byte, so not even ASCII maps to itself; 1254 has the dotted and dotless i.
inline constexpr const char* kCodePagePairs[] = {"1251,866", "1252,850", "1250,852", "1253,737",
                                                 "1251,1251", "1252,437", "1256,864", "1254,857"};
inline constexpr unsigned kCodePagePairCount = std::size(kCodePagePairs);

// Makes the pair that choice names (modulo the number of pairs) the current one.
inline void SelectCodePagePair(unsigned choice) {
  platform::SelectCodePages(kCodePagePairs[choice % kCodePagePairCount]);
}

}  // namespace velkorin::fuzz
