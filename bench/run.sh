#!/usr/bin/env bash
# End-to-end benchmark: builds the program in release mode, converts a generated CSV (once as
# Windows-1251, once the same rows as UTF-8) and sets each wall time next to the floor measured in
# the same run: writing a file as large as the DBF. Both outputs must hold a record for every row
# and be the same bytes.
# usage: bash bench/run.sh [ROWS=1000000] [RUNS=5]
# BENCH_DIR=folder keeps the generated input there between runs; BENCH_REFERENCE=file.dbf compares
# the output with an earlier one byte for byte (all but the header's date bytes);
# BENCH_READBACK=1 reads every record of the output back with dbfread.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rows=${1:-1000000}
runs=${2:-5}
work=${BENCH_DIR:-$(mktemp -d)}
trap '[ -z "${BENCH_DIR:-}" ] && rm -rf "$work"' EXIT

cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DVELKORIN_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" -j"$(nproc)" --target velkorin >/dev/null
exe="$root/build-bench/velkorin"

if [ ! -f "$work/bench-utf8.csv" ] || [ "$(cat "$work/rows" 2>/dev/null)" != "$rows" ]; then
  python3 "$root/bench/generate.py" "$rows" "$work"
  echo "$rows" >"$work/rows"
fi

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
# The record count in a DBF header (bytes 4-7, little-endian).
records() { od -An -tu4 -j4 -N4 "$1" | tr -d ' '; }

declare -A times peak
floor_times=()
for input in bench bench-utf8; do
  times[$input]=""
  peak[$input]=0
done
for ((i = 0; i < runs; i++)); do
  for input in bench bench-utf8; do
    rm -f "$work/$input.dbf"
    # Wall time as the floor's is taken (GNU time's own is in 10 ms steps); peak memory from it.
    start=$(date +%s.%N)
    /usr/bin/time -f "%M" -o "$work/time.txt" \
      "$exe" "$work/$input.csv" "$work/$input.dbf" "$work/bench_structure.csv" >"$work/$input.txt"
    end=$(date +%s.%N)
    read -r kb <"$work/time.txt"
    times[$input]+="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }') "
    ((kb > peak[$input])) && peak[$input]=$kb
  done
  dbf_bytes=$(stat -c %s "$work/bench.dbf")
  rm -f "$work/floor.bin"
  start=$(date +%s.%N)
  head -c "$dbf_bytes" /dev/zero >"$work/floor.bin"
  end=$(date +%s.%N)
  floor_times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")
done
rm -f "$work/floor.bin"

tail -n 2 "$work/bench.txt"
grep -q '^\*\*\*Warning: Line' "$work/bench.txt" && { echo "the conversion warned:" >&2; head "$work/bench.txt" >&2; exit 1; }
for input in bench bench-utf8; do
  [ "$(records "$work/$input.dbf")" = "$rows" ] || {
    echo "$input.dbf holds $(records "$work/$input.dbf") records, not $rows" >&2
    exit 1
  }
done
cmp -s <(tail -c +5 "$work/bench.dbf") <(tail -c +5 "$work/bench-utf8.dbf") || {
  echo "the UTF-8 input gave another DBF" >&2
  exit 1
}
echo "both inputs: $rows records, the same DBF bytes"
if [ -n "${BENCH_REFERENCE:-}" ]; then
  if cmp -s <(tail -c +5 "$BENCH_REFERENCE") <(tail -c +5 "$work/bench.dbf"); then
    echo "output identical to $BENCH_REFERENCE (date bytes aside)"
  else
    echo "output DIFFERS from $BENCH_REFERENCE" >&2
    exit 1
  fi
fi
if [ "${BENCH_READBACK:-0}" = 1 ]; then
  /usr/bin/python3 - "$work/bench.dbf" "$rows" <<'EOF'
import sys
from dbfread import DBF, FieldParser
class Raw(FieldParser):  # "19000000", the stored invalid date, is no date to dbfread
    def parseD(self, field, data):
        return data.decode("ascii")
table = DBF(sys.argv[1], encoding="cp866", char_decode_errors="strict", parserclass=Raw)
seen = sum(1 for _ in table)
assert seen == int(sys.argv[2]), seen
print("dbfread: %d records read back" % seen)
EOF
fi

csv_bytes=$(stat -c %s "$work/bench.csv")
utf8_bytes=$(stat -c %s "$work/bench-utf8.csv")
floor=$(printf '%s\n' "${floor_times[@]}" | median)
printf 'rows %d, DBF %.1f MB, median of %d runs; floor %.3f s (writing the DBF size)\n' \
  "$rows" "$(awk -v b="$dbf_bytes" 'BEGIN { print b / 1e6 }')" "$runs" "$floor"
for input in bench bench-utf8; do
  t=$(printf '%s\n' ${times[$input]} | median)
  bytes=$([ "$input" = bench ] && echo "$csv_bytes" || echo "$utf8_bytes")
  awk -v name="$input.csv" -v rows="$rows" -v csv="$bytes" -v t="$t" -v f="$floor" \
    -v kb="${peak[$input]}" 'BEGIN {
    printf "%-15s %.1f MB: %.3f s, %.0f rows/s, %.1f MB/s of input, ratio to the floor %.2f, peak %.1f MiB\n",
           name, csv / 1e6, t, rows / t, csv / 1e6 / t, t / f, kb / 1024
  }'
done
