#!/usr/bin/env bash
# End-to-end benchmark: builds the program in release mode, converts a generated CSV (once as
# Windows-1251, once the same rows as UTF-8, then with a column whose values span lines in one row
# of fifty, and with an M column of long texts) and sets each wall time next to two floors measured
# in the same run: the honest one (reading the input and writing the DBF's bytes, both in 1 MiB
# blocks) and the old one kept for history (writing the DBF's size with head -c, 8 KiB pieces).
# Both outputs must hold a record for every row and be the same bytes.
# usage: bash bench/run.sh [ROWS=1000000] [RUNS=5]
# BENCH_INPUTS="bench bench-utf8 bench-lines bench-memo" chooses the inputs (the default: all);
# BENCH_DIR=folder keeps the generated input there between runs; BENCH_REFERENCE=file.dbf compares
# the output with an earlier one byte for byte (all but the header's date bytes);
# BENCH_READBACK=1 reads every record of the output back with dbfread;
# BENCH_BASELINE=REV builds that git revision too and runs it paired with this one on bench and
# bench-utf8, run by run (A B A B ...): the median of the pairs' time ratios, and its DBF and console lines (progress
# lines aside) compared byte for byte with this build's;
# BENCH_INSTRUCTIONS=N counts the instructions per input line on the first N rows with
# callgrind (and the baseline's, when there is one).
# Each input is also converted with --threads=1 (the one-thread loop), paired run by run with the
# default (one worker per processor): the median of the pairs' time ratios, its DBF and console
# lines compared with the default's; the baseline, when there is one, is paired with both. With
# two processors or more, the input's halves are also converted side by side, each by one
# --threads=1 run: what the machine's processors give at best, paired with --threads=1 too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rows=${1:-1000000}
runs=${2:-5}
work=${BENCH_DIR:-$(mktemp -d)}
base_src=""
cleanup() {
  [ -z "${BENCH_DIR:-}" ] && rm -rf "$work"
  [ -z "$base_src" ] || rm -rf "$base_src"
}
trap cleanup EXIT
read -r -a inputs <<<"${BENCH_INPUTS:-bench bench-utf8 bench-lines bench-memo}"
# Each input's structure: the first two share one; the others add their column to it.
structure_of() {
  case $1 in
    bench | bench-utf8) echo "$work/bench_structure.csv" ;;
    *) echo "$work/$1_structure.csv" ;;
  esac
}
# The baseline is run on the inputs every earlier build reads the same way.
paired() { [ -n "$base_exe" ] && { [ "$1" = bench ] || [ "$1" = bench-utf8 ]; }; }
# The bytes a conversion of the input wrote: the DBF, and the memo file beside it if any.
output_bytes() {
  local total
  total=$(stat -c %s "$work/$1.dbf")
  [ ! -f "$work/$1.dbt" ] || total=$((total + $(stat -c %s "$work/$1.dbt")))
  echo "$total"
}

build() {  # source folder, build folder
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DVELKORIN_TESTS=OFF >/dev/null
  cmake --build "$2" -j"$(nproc)" --target velkorin >/dev/null
}
build "$root" "$root/build-bench"
exe="$root/build-bench/velkorin"
base_exe=""
if [ -n "${BENCH_BASELINE:-}" ]; then
  base_src=$(mktemp -d)
  git -C "$root" archive "$BENCH_BASELINE" | tar -x -C "$base_src"
  rm -rf "$root/build-bench-baseline"  # made from another source folder each time
  build "$base_src" "$root/build-bench-baseline"
  base_exe="$root/build-bench-baseline/velkorin"
fi

if [ ! -f "$work/bench-memo.csv" ] || [ "$(cat "$work/rows" 2>/dev/null)" != "$rows" ]; then
  python3 "$root/bench/generate.py" "$rows" "$work"
  echo "$rows" >"$work/rows"
fi

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
# Whether the conversions tagged $1 and $2 printed the same console lines, progress lines aside
# (their counts depend on the timing).
same_console() {
  cmp -s <(grep -v '^\.\.\.processing line' "$work/$1.txt") \
    <(grep -v '^\.\.\.processing line' "$work/$2.txt")
}
# The program's default number of workers: one per processor online, at most 8.
workers() { local n; n=$(getconf _NPROCESSORS_ONLN); echo $((n < 8 ? n : 8)); }
# The median of the run-by-run ratios of two lists of times (taken in the same runs).
pair_ratio() {
  local -a a b
  read -r -a a <<<"$1"
  read -r -a b <<<"$2"
  for ((k = 0; k < ${#a[@]}; k++)); do awk -v x="${a[k]}" -v y="${b[k]}" 'BEGIN { print x / y }'; done | median
}
# The record count in a DBF header (bytes 4-7, little-endian).
records() { od -An -tu4 -j4 -N4 "$1" | tr -d ' '; }
now() { date +%s.%N; }
# Before each timed command: the earlier commands' written and removed files reach the disk
# first, so that no command is timed while the system writes back another's output.
settle() { sync; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { print b - a }'; }

# One conversion by program $1 of input $2 into $work/$2$3.dbf; its wall time is appended to the
# variable named $4 (taken as the floor's is: GNU time's own is in 10 ms steps), the peak memory
# kept in peak[$2$3].
declare -A times peak
convert() {
  local program=$1 input=$2 tag=$3 start kb
  local -a options=()
  [ "$tag" != -t1 ] || options=(--threads=1)
  rm -f "$work/$input$tag.dbf" "$work/$input$tag.dbt"
  settle
  start=$(now)
  /usr/bin/time -f "%M" -o "$work/time.txt" \
    "$program" "${options[@]}" "$work/$input.csv" "$work/$input$tag.dbf" "$(structure_of "$input")" \
    >"$work/$input$tag.txt"
  times[$input$tag]+="$(since "$start") "
  read -r kb <"$work/time.txt"
  ((kb > ${peak[$input$tag]:-0})) && peak[$input$tag]=$kb
  return 0
}

# What two processors give on this machine: the input's two halves (each with the header)
# converted by two --threads=1 runs side by side; their wall time appended to halves[$1]. The
# default's time against this shows what is left to the record loop's sharing of the work, and
# what the machine's second processor holds back (on a virtual machine, at times half of it).
declare -A halves
side_by_side() {
  local input=$1 start lines
  if [ ! -f "$work/$input-half2.csv" ]; then
    lines=$(($(wc -l <"$work/$input.csv") - 1))
    head -n $((lines / 2 + 1)) "$work/$input.csv" >"$work/$input-half1.csv"
    { head -n 1 "$work/$input.csv"; tail -n +$((lines / 2 + 2)) "$work/$input.csv"; } \
      >"$work/$input-half2.csv"
  fi
  rm -f "$work/$input-half"[12].db[ft]
  settle
  start=$(now)
  for half in 1 2; do
    "$exe" --threads=1 "$work/$input-half$half.csv" "$work/$input-half$half.dbf" \
      "$(structure_of "$input")" >/dev/null &
  done
  wait
  halves[$input]+="$(since "$start") "
  rm -f "$work/$input-half"[12].db[ft]
}

# The describe pass over input $1, its wall time appended to describe_times.
describe_times=""
describe() {
  local start
  rm -f "$work/draft.csv"
  settle
  start=$(now)
  "$exe" --describe "$work/$1.csv" "$work/draft.csv" >"$work/describe.txt"
  describe_times+="$(since "$start") "
}

# Appending input $1 to a copy of the table its conversion made in this run (the copy is not
# timed), its wall time appended to append_times.
append_times=""
append_to_table() {
  local start
  cp "$work/$1.dbf" "$work/$1-append.dbf"
  settle
  start=$(now)
  "$exe" --append "$work/$1.csv" "$work/$1-append.dbf" "$(structure_of "$1")" >"$work/append.txt"
  append_times+="$(since "$start") "
}

# The honest floor: the input read and the bytes of the DBF (and memo file) written, both in
# 1 MiB blocks; the fastest of three tries in each run, as a floor should be (on a virtual
# machine, a write to pages the host took back is at times ten times slower).
declare -A floors
honest_floor() {
  local input=$1 bytes start best="" t
  bytes=$(output_bytes "$input")
  for try in 1 2 3; do
    rm -f "$work/floor.bin"
    settle
    start=$(now)
    dd if="$work/$input.csv" of=/dev/null bs=1M status=none
    dd if=/dev/zero of="$work/floor.bin" bs=1M count="$bytes" iflag=count_bytes status=none
    t=$(since "$start")
    best=$(printf '%s\n' $best "$t" | sort -g | head -n 1)
  done
  floors[$input]+="$best "
}

old_floor_times=()
for ((i = 0; i < runs; i++)); do
  for input in "${inputs[@]}"; do
    convert "$exe" "$input" ""
    convert "$exe" "$input" "-t1"
    [ "$(workers)" -lt 2 ] || side_by_side "$input"
    ! paired "$input" || convert "$base_exe" "$input" "-base"
    [ "$input" != bench ] || describe "$input"
    [ "$input" != bench ] || append_to_table "$input"
    honest_floor "$input"
  done
  rm -f "$work/floor.bin"
  settle
  start=$(now)
  head -c "$(stat -c %s "$work/bench.dbf")" /dev/zero >"$work/floor.bin"
  old_floor_times+=("$(since "$start")")
done
rm -f "$work/floor.bin"

for input in "${inputs[@]}"; do
  grep -q '^\*\*\*Warning: Line' "$work/$input.txt" && {
    echo "the conversion of $input warned:" >&2
    head "$work/$input.txt" >&2
    exit 1
  }
  [ "$(tail -n 1 "$work/$input.txt")" = Finished ] || { tail -n 3 "$work/$input.txt" >&2; exit 1; }
  [ "$(records "$work/$input.dbf")" = "$rows" ] || {
    echo "$input.dbf holds $(records "$work/$input.dbf") records, not $rows" >&2
    exit 1
  }
done
echo "every input: $rows records"
for input in "${inputs[@]}"; do
  for ext in dbf dbt; do
    [ -f "$work/$input.$ext" ] || continue
    cmp -s "$work/$input.$ext" "$work/$input-t1.$ext" || {
      echo "$input: --threads=1 gave another $ext" >&2
      exit 1
    }
  done
  same_console "$input" "$input-t1" || {
    echo "$input: --threads=1 printed other console lines" >&2
    exit 1
  }
done
echo "--threads=1: the same files and console lines as the default"
if [ -f "$work/bench.dbf" ] && [ -f "$work/bench-utf8.dbf" ]; then
  cmp -s <(tail -c +5 "$work/bench.dbf") <(tail -c +5 "$work/bench-utf8.dbf") || {
    echo "the UTF-8 input gave another DBF" >&2
    exit 1
  }
  echo "bench and bench-utf8: the same DBF bytes"
fi
if [ -n "${BENCH_REFERENCE:-}" ]; then
  if cmp -s <(tail -c +5 "$BENCH_REFERENCE") <(tail -c +5 "$work/bench.dbf"); then
    echo "output identical to $BENCH_REFERENCE (date bytes aside)"
  else
    echo "output DIFFERS from $BENCH_REFERENCE" >&2
    exit 1
  fi
fi
if [ -n "$base_exe" ]; then
  for input in "${inputs[@]}"; do
    paired "$input" || continue
    cmp -s "$work/$input.dbf" "$work/$input-base.dbf" || {
      echo "$input: the DBF DIFFERS from the baseline's" >&2
      exit 1
    }
    same_console "$input" "$input-base" || {
      echo "$input: the console lines DIFFER from the baseline's" >&2
      exit 1
    }
  done
  echo "baseline $BENCH_BASELINE: the same DBF bytes and console lines"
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

dbf_bytes=$(stat -c %s "$work/bench.dbf")
old_floor=$(printf '%s\n' "${old_floor_times[@]}" | median)
printf 'rows %d, bench.dbf %.1f MB, median of %d runs; old floor %.3f s (head -c of that size)\n' \
  "$rows" "$(awk -v b="$dbf_bytes" 'BEGIN { print b / 1e6 }')" "$runs" "$old_floor"
for input in "${inputs[@]}"; do
  t=$(printf '%s\n' ${times[$input]} | median)
  f=$(printf '%s\n' ${floors[$input]} | median)
  bytes=$(stat -c %s "$work/$input.csv")
  awk -v name="$input.csv" -v rows="$rows" -v csv="$bytes" -v out="$(output_bytes "$input")" \
    -v t="$t" -v f="$f" -v kb="${peak[$input]}" 'BEGIN {
    printf "%-15s %.1f MB in, %.1f MB out: %.3f s, %.0f rows/s, %.1f MB/s of input, honest floor %.3f s, ratio %.2f, peak %.1f MiB\n",
           name, csv / 1e6, out / 1e6, t, rows / t, csv / 1e6 / t, f, t / f, kb / 1024
  }'
  [ "$input" != bench ] || awk -v t="$t" -v old="$old_floor" \
    'BEGIN { printf "%-15s ratio to the old floor %.2f\n", "", t / old }'
  [ "$input" != bench ] || [ -z "$describe_times" ] ||
    awk -v d="$(printf '%s\n' $describe_times | median)" -v t="$t" \
      'BEGIN { printf "%-15s --describe %.3f s, %.2f of the conversion'"'"'s time\n", "", d, d / t }'
  if [ "$input" = bench ] && [ -n "$append_times" ]; then
    [ "$(records "$work/bench-append.dbf")" = $((2 * rows)) ] || {
      echo "the appended table holds $(records "$work/bench-append.dbf") records" >&2
      exit 1
    }
    printf '%-15s --append to its own table: %.3f s; append / conversion, median of the pairs: %.3f\n' \
      "" "$(printf '%s\n' $append_times | median)" "$(pair_ratio "$append_times" "${times[bench]}")"
  fi
  t1=$(printf '%s\n' ${times[$input-t1]} | median)
  printf '%-15s --threads=1 %.3f s, ratio to the honest floor %.2f, peak %.1f MiB; default (%d workers) / --threads=1, median of the pairs: %.3f\n' \
    "" "$t1" "$(awk -v t="$t1" -v f="$f" 'BEGIN { print t / f }')" \
    "$(awk -v kb="${peak[$input-t1]}" 'BEGIN { print kb / 1024 }')" "$(workers)" \
    "$(pair_ratio "${times[$input]}" "${times[$input-t1]}")"
  [ -z "${halves[$input]:-}" ] ||
    printf '%-15s its halves side by side, each --threads=1: %.3f s; / --threads=1, median of the pairs: %.3f (what two processors give here)\n' \
      "" "$(printf '%s\n' ${halves[$input]} | median)" \
      "$(pair_ratio "${halves[$input]}" "${times[$input-t1]}")"
  if paired "$input"; then
    bt=$(printf '%s\n' ${times[$input-base]} | median)
    printf '%-15s baseline %.3f s, peak %.1f MiB; this build / the baseline'"'"'s default, median of the pairs: %.3f (default), %.3f (--threads=1)\n' \
      "" "$bt" "$(awk -v kb="${peak[$input-base]}" 'BEGIN { print kb / 1024 }')" \
      "$(pair_ratio "${times[$input]}" "${times[$input-base]}")" \
      "$(pair_ratio "${times[$input-t1]}" "${times[$input-base]}")"
  fi
done

if [ -n "${BENCH_INSTRUCTIONS:-}" ]; then
  n=$BENCH_INSTRUCTIONS
  for input in "${inputs[@]}"; do
    head -n $((n + 1)) "$work/$input.csv" >"$work/$input-head.csv"
    programs=("$exe")
    ! paired "$input" || programs+=("$base_exe")
    for program in "${programs[@]}"; do
      # This build on one thread: the record loop's own cost, without the hand-over to workers.
      local_options=()
      [ "$program" != "$exe" ] || local_options=(--threads=1)
      valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
        "$program" "${local_options[@]}" "$work/$input-head.csv" "$work/head.dbf" \
        "$(structure_of "$input")" >/dev/null 2>"$work/callgrind.txt"
      total=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/callgrind.txt")
      label=$([ "$program" = "$exe" ] && echo "this build, --threads=1" || echo "baseline")
      printf '%-15s %s: %d instructions per line (%d rows)\n' "$input.csv" "$label" \
        $((total / n)) "$n"
    done
  done
fi
