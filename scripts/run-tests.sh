#!/usr/bin/env bash
# Builds and runs every test:
#   1. the test suite as a plain build, as a build with every fast path off, under
#      AddressSanitizer + UndefinedBehaviorSanitizer, the threaded app tests under
#      ThreadSanitizer, and the plain build once more under Valgrind's memcheck (the programs
#      the tests start too);
#   2. each fuzz target for a short bounded time (clang, libFuzzer, the same sanitizers);
#   3. the Windows build (MinGW-w64) and its tests under Wine with a Russian Windows setting.
# Steps 2 and 3 install their own tools with apt-get when the machine lacks them; .ci/run
# installs Valgrind. Every step is announced and timed, and a failing one names itself.
# Usage: bash scripts/run-tests.sh    (VELKORIN_SKIP_WINDOWS=1 leaves step 3 out)
set -eEuo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

# A test that runs longer than this has hung (the slowest takes seconds, under memcheck about
# a minute); ctest then says which one it was and shows its output.
readonly kTestTimeout=300
readonly kMemcheckTestTimeout=900
# Left out of the memcheck pass, which the plain and the sanitized passes still run: a 100 MB
# line and a 2,047-field header (a minute and three under memcheck, byte by byte), the
# progress lines, which need the program reading within a second of its start, the
# 1,000,000-line run killed part-way, stopped and looked at dozens of times (memcheck's pace
# would only make it longer; what it checks is the file), the run with standard output
# closed, whose place Valgrind's own log file takes, the memo table failing at each write in
# turn with one and with two workers (at memcheck's pace progress lines come, and their header
# writes fall between other writes in each run, so the Nth write is another), and a table
# appended to a hundred times over two full 1 MiB buffers (more than the timeout under memcheck).
kMemcheckSkipped='^dbf_MyDBFAppendTest\.MyDBFAppend\.AFailureAnywhereLeavesTheFileAsFound$'
kMemcheckSkipped+='|^app_(FaultTest\.Fault\.(OneLineOf100MB|TooManyFields'
kMemcheckSkipped+='|EachWriteOfAMemoTableFailsInTurnAsWithOneThread)'
kMemcheckSkipped+='|KilledRunTest\.KilledRun\.HeaderCountsWhatReachedTheFile'
kMemcheckSkipped+='|ReaderTest\.Readers\.ClosedStandardStreamsLeaveTheTableWhole'
kMemcheckSkipped+='|EndToEndTest\.EndToEnd\.ProgressLinesWhileTheInputTakesTime'
# The app tests' threaded copy: the same programs once more; ThreadSanitizer's step runs it.
readonly kMemcheckSkipped+='|[A-Za-z]+Test\.threads2\..*)$'

source "$root/scripts/steps.sh"

build_suite() {
  local dir=$1
  shift
  cmake -S "$root" -B "$root/$dir" "$@" >/dev/null
  cmake --build "$root/$dir" -j"$jobs"
}

run_suite() {
  local dir=$1
  shift
  ctest --test-dir "$root/$dir" --output-on-failure -j"$jobs" "$@"
}

# The plain build runs its tests through scripts/memcheck.sh, which runs them as they are unless
# VELKORIN_MEMCHECK_LOGS is set.
begin "plain build"
build_suite build-test -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/memcheck.sh"
begin "plain test suite"
run_suite build-test --timeout "$kTestTimeout"

# Every fast path off: the general path alone must give what the suite expects.
begin "build without the fast paths"
build_suite build-nofast -DCMAKE_BUILD_TYPE=Debug -DVELKORIN_FAST_PATHS=OFF
begin "test suite without the fast paths"
run_suite build-nofast --timeout "$kTestTimeout"

begin "sanitized build (ASan + UBSan)"
build_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DVELKORIN_SANITIZE=ON
begin "sanitized test suite"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan --timeout "$kTestTimeout"

# The record loop's workers: the app tests' threaded copy (two workers, a block boundary after
# every line) with every thread under ThreadSanitizer; a report fails the program's run.
begin "ThreadSanitizer build"
build_suite build-tsan -DCMAKE_BUILD_TYPE=Debug -DVELKORIN_TSAN=ON
begin "threaded app tests under ThreadSanitizer"
TSAN_OPTIONS=halt_on_error=1:exitcode=66 \
  run_suite build-tsan --timeout "$kTestTimeout" -R '^app_[A-Za-z]+Test\.threads2\.'

begin "test suite under Valgrind memcheck"
command -v valgrind >/dev/null || fail "valgrind is not installed (.ci/run installs it)"
logs="$root/build-test/memcheck"
rm -rf "$logs"
suite_status=0
VELKORIN_MEMCHECK_LOGS="$logs" run_suite build-test --timeout "$kMemcheckTestTimeout" \
  -E "$kMemcheckSkipped" || suite_status=$?
# Every process has a log of its own, empty unless memcheck found something. A finding in a
# program whose exit status no test looks at shows only there; the logs also say what a test
# that failed with status 99 (a finding) did wrong.
mapfile -t findings < <(find "$logs" -name '*.log' -size +0 2>/dev/null | sort)
for log in "${findings[@]}"; do
  echo "-- $log"
  cat "$log"
done
[ "$suite_status" -eq 0 ] || fail "ctest ended with exit status $suite_status (failed tests above)"
[ ${#findings[@]} -eq 0 ] || fail "memcheck reported errors in ${#findings[@]} process(es), shown above"
[ -n "$(find "$logs" -name '*.log' -print -quit 2>/dev/null)" ] ||
  fail "no memcheck logs in $logs: the tests did not run under Valgrind"
echo "Test suite passed (plain, sanitized and under memcheck)."

begin "fuzz targets"
bash "$root/fuzz/run.sh" 25
echo "Fuzz targets ran clean."

if [ "${VELKORIN_SKIP_WINDOWS:-0}" != 1 ]; then
  begin "Windows build and tests under Wine"
  bash "$root/scripts/windows-ci.sh"
  echo "Windows build passed its tests under Wine."
fi
show_times
echo "All tests passed."
