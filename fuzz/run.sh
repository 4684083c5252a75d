#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each one for a bounded time on a corpus seeded from the test fixtures and examples,
# after replaying the saved findings in fuzz/regressions/<target>/.
# Usage: bash fuzz/run.sh [seconds per target, default 25] [target...]
#   FUZZ_BUILD_DIR  build folder (default build-fuzz); its corpus/ keeps what a run learnt
#   FUZZ_JOBS       build jobs (default: the number of processors)
set -euo pipefail
trap 'echo "fuzz/run.sh: line $LINENO failed with exit status $?: $BASH_COMMAND" >&2' ERR
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-25}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(SplitDelimitedFuzz WildMatchFuzz AppendRecordFuzz TableLoadFuzz ConversionFuzz
                                    FastPathsFuzz)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}

# clang with its libFuzzer runtime; on a fresh Debian machine they are installed first.
runtime_present() {
  command -v clang++ >/dev/null && [ -f "$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a)" ]
}
if ! runtime_present && command -v apt-get >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq clang >/dev/null
  runtime_present || apt-get install -y -qq "libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev" >/dev/null
fi

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELKORIN_FUZZ=ON -DVELKORIN_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target "${targets[@]}" >"$build/build.log" 2>&1 || {
  cat "$build/build.log"
  exit 1
}

seeds="$build/seeds"
rm -rf "$seeds"
mapfile -t fixtures < <(find "$root/tests/fixtures" "$root/examples" -type f -name '*.csv' | sort)
python3 "$root/fuzz/seed-corpora.py" "$seeds" "${fixtures[@]}"

# The targets that make files keep them in a scratch folder; in memory when possible.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

declare -A dictionary=([ConversionFuzz]=tables.dict [FastPathsFuzz]=tables.dict [TableLoadFuzz]=tables.dict
                       [AppendRecordFuzz]=dates.dict)
declare -A max_len=([ConversionFuzz]=16384 [FastPathsFuzz]=16384 [TableLoadFuzz]=16384)

for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  mkdir -p "$corpus" "$artifacts" "$seeds/$target"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -print_final_stats=1
           -max_len="${max_len[$target]:-4096}" -artifact_prefix="$artifacts/")
  [ -z "${dictionary[$target]:-}" ] || options+=(-dict="$root/fuzz/${dictionary[$target]}")
  read_only=("$seeds/$target")
  [ ! -d "$root/fuzz/regressions/$target" ] || read_only+=("$root/fuzz/regressions/$target")
  echo "== $target: ${seconds}s"
  # New inputs go to the first folder only; the seeds and the regressions stay as they are.
  "$build/fuzz/$target" "${options[@]}" "$corpus" "${read_only[@]}" 2>"$build/$target.log" || {
    tail -n 60 "$build/$target.log"
    echo "$target FAILED; the input is in $artifacts" >&2
    exit 1
  }
  grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$build/$target.log" || true
done
echo "All fuzz targets ran clean."
