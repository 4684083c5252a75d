#!/usr/bin/env bash
# Cross-builds the program and its tests for 64-bit Windows with MinGW-w64, runs the tests under
# Wine with a Russian Windows setting (ANSI 1251, OEM 866), and checks that velkorin.exe turns
# the bundled example into the same DBF as the POSIX build. Installs what it lacks with apt-get.
# Usage: bash scripts/windows-ci.sh   (everything goes to build-win/)
set -euo pipefail
trap 'echo "windows-ci.sh: line $LINENO failed: $BASH_COMMAND" >&2' ERR
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-win"
started=$SECONDS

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
mkdir -p "$build/locale"
[ -d "$build/locale/ru_RU.UTF-8" ] || localedef -i ru_RU -f UTF-8 "$build/locale/ru_RU.UTF-8"
unset DISPLAY WAYLAND_DISPLAY
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Set per command: this shell itself cannot load a locale from LOCPATH.
russian=(env LOCPATH="$build/locale" LC_ALL=ru_RU.UTF-8)

# Wine's server and its helper processes must not inherit ctest's pipes, or every test waits
# for them: start them first with all three standard streams elsewhere, and stop them at the end.
mkdir -p "$WINEPREFIX"
wineserver -k >/dev/null 2>&1 || true  # one left from an earlier run of this prefix
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
start_log="$build/wine-start.log"
if ! { "${russian[@]}" wineserver -p && "${russian[@]}" wineboot --init; } </dev/null >"$start_log" 2>&1; then
  echo "Wine did not start:"
  cat "$start_log"
  exit 1
fi

echo "== Windows cross build (MinGW-w64 x86-64)"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j2

echo "== The example: velkorin.exe against the POSIX build"
cmake -S "$root" -B "$build/posix" -DCMAKE_BUILD_TYPE=Debug -DVELKORIN_TESTS=OFF >/dev/null
cmake --build "$build/posix" -j2 --target velkorin >/dev/null
check="$build/example"
rm -rf "$check"
mkdir -p "$check"
csv="$root/examples/clients.csv"
structure="$root/examples/clients_structure.csv"
env -u VELKORIN_CODEPAGES "$build/posix/velkorin" "$csv" "$check/posix.dbf" "$structure" \
  >"$check/posix.txt"
win() { "${russian[@]}" winepath -w "$1" 2>/dev/null; }
"${russian[@]}" wine "$build/velkorin.exe" "$(win "$csv")" "$(win "$check/windows.dbf")" \
  "$(win "$structure")" </dev/null >"$check/windows.txt"
cat "$check/windows.txt"
grep -q $'^Finished\r$' "$check/windows.txt" || { echo "velkorin.exe did not finish"; exit 1; }
# Byte 0 and everything from byte 4 on; bytes 1-3 are the date of the run.
same() { cmp -s <(head -c 1 "$1") <(head -c 1 "$2") && cmp -s <(tail -c +5 "$1") <(tail -c +5 "$2"); }
if ! same "$check/posix.dbf" "$check/windows.dbf"; then
  echo "The DBF files differ:"
  cmp -l "$check/posix.dbf" "$check/windows.dbf" | head -20 || true
  exit 1
fi
echo "Identical DBF files, $(wc -c <"$check/windows.dbf") bytes (the header's date aside)."

echo "== Tests under Wine"
# One test program at a time: two Wine processes started side by side sometimes die without a
# word, and one after the other is faster anyway.
(cd "$build" && "${russian[@]}" ctest --output-on-failure -j1)
echo "Windows part done in $((SECONDS - started)) s."
