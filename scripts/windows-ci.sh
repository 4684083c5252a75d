#!/usr/bin/env bash
# Cross-builds the program and its tests for 64-bit Windows with MinGW-w64, runs the tests under
# Wine with a Russian Windows setting (ANSI 1251, OEM 866), and checks that velkorin.exe turns
# the bundled example into the same DBF as the POSIX build. Installs what it lacks with apt-get.
# Every step is announced; a failing one names itself, its exit status and what it printed.
# Usage: bash scripts/windows-ci.sh   (everything goes to build-win/)
set -eEuo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-win"
started=$SECONDS

# Wine's start-up: how long each part may take before it counts as hung, and how often the
# first program is asked to answer, a second apart, before Wine counts as not started.
readonly kStartTimeout=300
readonly kAnswerTries=60

source "$root/scripts/steps.sh"

begin "tools"
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
command -v wine >/dev/null || need+=(wine)
[ -x /usr/lib/wine/wine64 ] || need+=(wine64)
[ -d /usr/share/i18n/locales ] || need+=(locales)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

# The Russian setting: a private locale, a private Wine prefix, no display, no Wine chatter.
begin "Russian locale"
mkdir -p "$build/locale"
[ -d "$build/locale/ru_RU.UTF-8" ] || localedef -i ru_RU -f UTF-8 "$build/locale/ru_RU.UTF-8"
unset DISPLAY WAYLAND_DISPLAY
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Set per command: this shell itself cannot load a locale from LOCPATH.
russian=(env LOCPATH="$build/locale" LC_ALL=ru_RU.UTF-8)

# Wine's server and its helper processes must not inherit ctest's pipes, or every test waits
# for them: they are started first, with all three standard streams elsewhere, and stopped at
# the end. A server left from an earlier run of this prefix is stopped, and waited for: while
# it still holds the prefix's lock, a new one quietly gives up.
stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  timeout 60 wineserver -w >/dev/null 2>&1 || true
}
trap stop_wine EXIT
start_log="$build/wine-start.log"

# One part of the start-up, its output going to the start log; false, with the reason logged,
# when it fails or hangs.
start_part() {
  local name=$1 status=0
  shift
  echo "-- $name" >>"$start_log"
  timeout "$kStartTimeout" "${russian[@]}" "$@" </dev/null >>"$start_log" 2>&1 || status=$?
  [ "$status" -eq 0 ] && return 0
  if [ "$status" -eq 124 ]; then
    echo "-- $name did not end within $kStartTimeout s" >>"$start_log"
  else
    echo "-- $name failed with exit status $status" >>"$start_log"
  fi
  return 1
}

# Starts Wine: a persistent server, the prefix made or brought up to date, then a first program
# that must answer. False when any part fails; the start log says which and why.
start_wine() {
  stop_wine
  mkdir -p "$WINEPREFIX"
  start_part "wineserver -p" wineserver -p || return 1
  start_part "wineboot --init" wineboot --init || return 1
  local try answer
  for ((try = 1; try <= kAnswerTries; ++try)); do
    answer=$(timeout 60 "${russian[@]}" wine cmd.exe /c echo ready </dev/null 2>>"$start_log") || true
    [[ $answer == ready* ]] && return 0
    sleep 1
  done
  echo "-- no answer from wine cmd.exe after $kAnswerTries tries (last: \"$answer\")" >>"$start_log"
  return 1
}

begin "Wine start-up"
: >"$start_log"
if ! start_wine; then
  echo "Wine did not start; what it printed:"
  cat "$start_log"
  echo "Trying once more with a new prefix."
  stop_wine
  rm -rf "$WINEPREFIX"
  : >"$start_log"
  if ! start_wine; then
    cat "$start_log"
    fail "Wine did not start twice in a row (its output is above and in $start_log)"
  fi
  echo "Wine started on the second try."
fi

begin "Windows cross build (MinGW-w64 x86-64)"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j2

begin "the example: velkorin.exe against the POSIX build"
cmake -S "$root" -B "$build/posix" -DCMAKE_BUILD_TYPE=Debug -DVELKORIN_TESTS=OFF >/dev/null
cmake --build "$build/posix" -j2 --target velkorin >/dev/null
# In a folder of ASCII letters: an ANSI program cannot name a file whose path holds characters
# its code page lacks, as a clone's folder may.
check=$(mktemp -d)
trap 'rm -rf "$check"; stop_wine' EXIT
cp "$root/examples/clients.csv" "$root/examples/clients_structure.csv" "$check/"
csv="$check/clients.csv"
structure="$check/clients_structure.csv"
# Runs a conversion with its console going to a file; shows that file when the run fails.
convert() {
  local console=$1 status=0
  shift
  "$@" </dev/null >"$console" || status=$?
  [ "$status" -eq 0 ] && return 0
  cat "$console"
  fail "$(basename "$console" .txt) conversion ended with exit status $status"
}
convert "$check/posix.txt" env -u VELKORIN_CODEPAGES "$build/posix/velkorin" "$csv" \
  "$check/posix.dbf" "$structure"
win() { "${russian[@]}" winepath -w "$1" 2>/dev/null; }
win_csv=$(win "$csv")
win_dbf=$(win "$check/windows.dbf")
win_structure=$(win "$structure")
convert "$check/windows.txt" "${russian[@]}" wine "$build/velkorin.exe" "$win_csv" "$win_dbf" \
  "$win_structure"
cat "$check/windows.txt"
grep -q $'^Finished\r$' "$check/windows.txt" || fail "velkorin.exe did not finish"
# Byte 0 and everything from byte 4 on; bytes 1-3 are the date of the run.
same() { cmp -s <(head -c 1 "$1") <(head -c 1 "$2") && cmp -s <(tail -c +5 "$1") <(tail -c +5 "$2"); }
if ! same "$check/posix.dbf" "$check/windows.dbf"; then
  cmp -l "$check/posix.dbf" "$check/windows.dbf" | head -20 || true
  fail "the DBF files differ (the first differing bytes are above)"
fi
echo "Identical DBF files, $(wc -c <"$check/windows.dbf") bytes (the header's date aside)."

begin "tests under Wine"
# One test program at a time: two Wine processes started side by side sometimes die without a
# word, and one after the other is faster anyway. Each has a time limit of its own (tests/).
if ! "${russian[@]}" ctest --test-dir "$build" --output-on-failure -j1; then
  # A test program under Wine has been seen to die without a word after a run that Wine held up
  # for twenty seconds. The failed programs run once more, with Wine's own error messages and
  # the Wine processes of the moment shown; a fault of ours fails again.
  echo "Some test programs failed under Wine (above). The Wine processes now running:"
  ps -eo pid,etimes,args | grep -i '[.]exe' || echo "(none)"
  echo "Running the failed programs once more, with Wine's error messages:"
  WINEDEBUG=err+all,fixme-all "${russian[@]}" ctest --test-dir "$build" --rerun-failed \
    --output-on-failure -j1 || fail "test programs failed twice under Wine (both runs are above)"
  echo "They passed the second time; the first failure is kept above for diagnosis."
fi
show_times
echo "Windows part done in $((SECONDS - started)) s."
