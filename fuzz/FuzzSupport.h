// Shared by the fuzz targets: a scratch folder for the targets that need files, and the check
// that turns a broken promise into a finding. Whole-file reads and writes are the tests' own.
#pragma once

#include <cstdio>
#include <cstdlib>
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

}  // namespace velkorin::fuzz
