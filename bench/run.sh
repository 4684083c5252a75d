#!/usr/bin/env bash
# End-to-end benchmark: builds the program in release mode, converts a generated CSV and sets the
# wall time next to the floor measured in the same run: writing a file as large as the DBF.
# usage: bash bench/run.sh [ROWS=1000000] [RUNS=5]
# BENCH_DIR=folder keeps the generated input there between runs; BENCH_REFERENCE=file.dbf compares
# the output with an earlier one byte for byte (all but the header's date bytes).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rows=${1:-1000000}
runs=${2:-5}
work=${BENCH_DIR:-$(mktemp -d)}
trap '[ -z "${BENCH_DIR:-}" ] && rm -rf "$work"' EXIT

cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DVELKORIN_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" -j"$(nproc)" --target velkorin >/dev/null
exe="$root/build-bench/velkorin"

if [ ! -f "$work/bench.csv" ] || [ "$(cat "$work/rows" 2>/dev/null)" != "$rows" ]; then
  python3 "$root/bench/generate.py" "$rows" "$work"
  echo "$rows" >"$work/rows"
fi
csv_bytes=$(stat -c %s "$work/bench.csv")

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

convert_times=()
floor_times=()
peak=0
for ((i = 0; i < runs; i++)); do
  rm -f "$work/out.dbf"
  /usr/bin/time -f "%e %M" -o "$work/time.txt" \
    "$exe" "$work/bench.csv" "$work/out.dbf" "$work/bench_structure.csv" >"$work/console.txt"
  read -r seconds kb <"$work/time.txt"
  convert_times+=("$seconds")
  ((kb > peak)) && peak=$kb
  dbf_bytes=$(stat -c %s "$work/out.dbf")
  rm -f "$work/floor.bin"
  start=$(date +%s.%N)
  head -c "$dbf_bytes" /dev/zero >"$work/floor.bin"
  end=$(date +%s.%N)
  floor_times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")
done
rm -f "$work/floor.bin"
tail -n 2 "$work/console.txt"
if [ -n "${BENCH_REFERENCE:-}" ]; then
  if cmp -s <(tail -c +5 "$BENCH_REFERENCE") <(tail -c +5 "$work/out.dbf"); then
    echo "output identical to $BENCH_REFERENCE (date bytes aside)"
  else
    echo "output DIFFERS from $BENCH_REFERENCE" >&2
    exit 1
  fi
fi

convert=$(printf '%s\n' "${convert_times[@]}" | median)
floor=$(printf '%s\n' "${floor_times[@]}" | median)
awk -v rows="$rows" -v csv="$csv_bytes" -v dbf="$dbf_bytes" -v t="$convert" -v f="$floor" -v kb="$peak" \
  -v runs="$runs" 'BEGIN {
  printf "rows %d, CSV %.1f MB, DBF %.1f MB, median of %d runs\n", rows, csv / 1e6, dbf / 1e6, runs
  printf "conversion %.3f s: %.0f rows/s, %.1f MB/s of input\n", t, rows / t, csv / 1e6 / t
  printf "floor      %.3f s (writing %.1f MB)\n", f, dbf / 1e6
  printf "ratio to the floor %.2f, peak memory %.1f MiB\n", t / f, kb / 1024
}'
