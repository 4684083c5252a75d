#!/usr/bin/env python3
"""Seeds one corpus folder per fuzz target from the test fixtures and the examples.

Usage: seed-corpora.py OUT_DIR FILE...   (OUT_DIR/<target>/ is filled; file names are hashes)
The input layouts are those described at the top of each target's source.
"""
import hashlib
import itertools
import os
import sys

PARTING = b"\n%%\n"  # ConversionFuzz and FastPathsFuzz: structure description, parting line, CSV
# ConversionFuzz and AppendRecordFuzz start with a byte that chooses the code-page pair among
# this many (fuzz/FuzzSupport.h; any byte is valid, taken modulo their number); 0 is the default
# pair. AppendRecordFuzz has a casing byte next.
PAIRS = 8
# ConversionFuzz has an options byte next: bits for --mark-codepage, --blank-fill and
# --pad-short-lines, and two bits for --input-encoding (none, ansi, oem, utf-8).
OPTIONS = 32
CASINGS = (0, 1, 2, 3)  # none, UPCASE, LOWCASE, both


def put(out_dir, target, data):
    folder = os.path.join(out_dir, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, hashlib.sha1(data).hexdigest()), "wb") as f:
        f.write(data)


def delimiter_of(line):
    for d in (b",", b";", b"\t"):
        if d in line:
            return d
    return b";"


def main():
    out_dir, names = sys.argv[1], sys.argv[2:]
    files = []
    for name in names:
        with open(name, "rb") as f:
            files.append(f.read())

    for data in files:
        put(out_dir, "TableLoadFuzz", data)
        lines = [l.rstrip(b"\r") for l in data.split(b"\n") if l.strip()]
        delim = delimiter_of(lines[0]) if lines else b";"
        cells = [c.strip() for l in lines for c in l.split(delim)]
        for line in lines:
            # As the record loop cuts (apostrophes, clear), as the loader's cells (trim), with a
            # minimum count of 2.
            for options in (0x19, 0x1D, 0x7D):
                put(out_dir, "SplitDelimitedFuzz", bytes([options]) + delim + line)
            put(out_dir, "AppendRecordFuzz", bytes([0, 0]) + line)
        # Every cell under the default pair, and under one other pair and casing in turn.
        for n, cell in enumerate(cells):
            put(out_dir, "AppendRecordFuzz", bytes([0, 0]) + cell)
            put(out_dir, "AppendRecordFuzz",
                bytes([1 + n % (PAIRS - 1), CASINGS[n % len(CASINGS)]]) + cell)
        for text, pattern in itertools.product(cells[:12], repeat=2):
            if len(text) < 256:
                put(out_dir, "WildMatchFuzz", bytes([1, len(text)]) + text + pattern)

    # Every combination under the default pair, and under one other pair in turn.
    for n, (structure, csv) in enumerate(itertools.product(files, repeat=2)):
        run = structure.rstrip(b"\r\n") + PARTING + csv
        put(out_dir, "ConversionFuzz", bytes([0, 0]) + run)
        put(out_dir, "ConversionFuzz", bytes([1 + n % (PAIRS - 1), n % OPTIONS]) + run)
        # FastPathsFuzz takes the same layout: the same runs, with and without the fast paths.
        put(out_dir, "FastPathsFuzz", bytes([0, 0]) + run)
        put(out_dir, "FastPathsFuzz", bytes([1 + n % (PAIRS - 1), n % OPTIONS]) + run)


if __name__ == "__main__":
    main()
