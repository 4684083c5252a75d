#!/usr/bin/env bash
# Large output: conversions whose DBF passes 2 GiB and 4 GiB (64-bit file offsets), each read
# back by an independent reader (python3-dbfread) and by a check of the header, the size and
# records at the start, the end and across the 2 GiB and 4 GiB marks. The input is generated as
# it is read (standard input), so only the DBF takes disk space; it is removed after each size.
# usage: bash bench/large-output.sh [MIB...]   (default: 2100 4200, the DBF sizes in MiB)
#   BENCH_DIR=folder for the DBF (default: a new folder under TMPDIR or /tmp)
#   BENCH_BUILD_DIR=build folder (default: build-bench, as bench/run.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(2100 4200)
work=${BENCH_DIR:-$(mktemp -d)}
trap '[ -z "${BENCH_DIR:-}" ] && rm -rf "$work"; rm -f "$work/large.dbf"' EXIT
build=${BENCH_BUILD_DIR:-$root/build-bench}
python=/usr/bin/python3  # Debian's, where python3-dbfread is installed
"$python" -c 'import dbfread' || { echo "python3-dbfread is needed" >&2; exit 1; }

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELKORIN_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target velkorin >/dev/null
exe="$build/velkorin"

# ID C10 takes the line number, DAY D a date, and 248 fields of 255 bytes a short text each:
# records of 1 + 10 + 8 + 248 x 255 = 63,259 bytes.
record=63259
{
  echo "NameCSV;NameDBF;Type;Size"
  echo "Id;ID;C;10"
  echo "Day;DAY;D;8"
  for ((k = 3; k <= 250; k++)); do echo "T$k;F$k;C;255"; done
} >"$work/large_structure.csv"

for mib in "${sizes[@]}"; do
  lines=$(((mib * 1048576 + record - 1) / record))
  need=$((mib * 1048576 + 1048576))
  free=$(df --output=avail -B1 "$work" | tail -n 1)
  if ((free < need + 1073741824)); then
    echo "not enough room in $work for $mib MiB (free: $((free / 1048576)) MiB)" >&2
    exit 1
  fi
  rm -f "$work/large.dbf"
  start=$(date +%s.%N)
  awk -v lines="$lines" 'BEGIN {
    header = "Id;Day"; tail = ""
    for (k = 3; k <= 250; k++) { header = header ";T" k; tail = tail ";t" k }
    print header
    for (i = 1; i <= lines; i++) print i ";2011-02-01" tail
  }' | "$exe" "" "$work/large.dbf" "$work/large_structure.csv" | grep -v '^\.\.\.processing line '
  end=$(date +%s.%N)
  size=$(stat -c %s "$work/large.dbf")
  awk -v mib="$mib" -v lines="$lines" -v size="$size" -v s="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" \
    'BEGIN { printf "%d MiB target: %d records, DBF %.0f bytes (%.2f GiB) in %.1f s, %.0f MB/s\n",
             mib, lines, size, size / 1073741824, s, size / 1e6 / s }'

  start=$(date +%s.%N)
  "$python" - "$work/large.dbf" "$lines" "$record" <<'EOF'
import os
import struct
import sys

from dbfread import DBF

path, lines, record = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
size = os.path.getsize(path)
fields = 250
header_length = 32 * fields + 33

with open(path, "rb") as f:
    head = f.read(32)
    assert head[0] == 0x03, head[0]
    count, hl, rl = struct.unpack("<IHH", head[4:12])
    assert (count, hl, rl) == (lines, header_length, record), (count, hl, rl)
    assert size == hl + count * rl + 1, (size, hl + count * rl + 1)
    f.seek(hl - 1)
    assert f.read(1) == b"\x0d"
    f.seek(size - 1)
    assert f.read(1) == b"\x1a"

    def expected(n):  # record n, from 1
        text = b"".join(b"t%d" % k + bytes(255 - len(b"t%d" % k)) for k in range(3, 251))
        return b" " + b"%d" % n + bytes(10 - len(b"%d" % n)) + b"20110201" + text

    # The first and last records, and those holding the 2 GiB and 4 GiB marks.
    spots = {1, count}
    for mark in (1 << 31, 1 << 32):
        if mark < size - 1:
            spots.add((mark - hl) // rl + 1)
    for n in sorted(spots):
        f.seek(hl + (n - 1) * rl)
        assert f.read(rl) == expected(n), n
    print("header, size and records", sorted(spots), "as expected")

# The independent reader: its header, its fields, and every record in order.
table = DBF(path, encoding="cp866", char_decode_errors="strict")
assert table.header.numrecords == lines and len(table.fields) == fields
assert [(f.name, f.type, f.length) for f in table.fields[:3]] == [
    ("ID", "C", 10), ("DAY", "D", 8), ("F3", "C", 255)]
seen = 0
for row in table:
    seen += 1
    if row["ID"] != str(seen) or row["F250"] != "t250" or str(row["DAY"]) != "2011-02-01":
        raise SystemExit("record %d reads back as %r" % (seen, dict(list(row.items())[:3])))
assert seen == lines, seen
print("dbfread: %d records of %d fields read back" % (seen, fields))
EOF
  end=$(date +%s.%N)
  awk -v s="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" 'BEGIN { printf "read back in %.1f s\n", s }'
  rm -f "$work/large.dbf"
done
