#!/usr/bin/env bash
# Builds and runs every test:
#   1. the test suite as a plain build and under AddressSanitizer + UndefinedBehaviorSanitizer;
#   2. each fuzz target for a short bounded time (clang, libFuzzer, the same sanitizers);
#   3. the Windows build (MinGW-w64) and its tests under Wine with a Russian Windows setting.
# Steps 2 and 3 install their own tools with apt-get when the machine lacks them.
# Usage: bash scripts/run-tests.sh    (VELKORIN_SKIP_WINDOWS=1 leaves step 3 out)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

run_suite() {
  local dir=$1
  shift
  cmake -S "$root" -B "$root/$dir" "$@" >/dev/null
  cmake --build "$root/$dir" -j"$jobs"
  (cd "$root/$dir" && ctest --output-on-failure -j"$jobs")
}

run_suite build-test -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DVELKORIN_SANITIZE=ON
echo "Test suite passed (plain and sanitized)."

bash "$root/fuzz/run.sh" 25
echo "Fuzz targets ran clean."

if [ "${VELKORIN_SKIP_WINDOWS:-0}" != 1 ]; then
  bash "$root/scripts/windows-ci.sh"
  echo "Windows build passed its tests under Wine."
fi
echo "All tests passed."
