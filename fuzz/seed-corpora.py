#!/usr/bin/env python3
"""Seeds one corpus folder per fuzz target from the test fixtures and the examples.

Usage: seed-corpora.py OUT_DIR FILE...   (OUT_DIR/<target>/ is filled; file names are hashes)
The input layouts are those described at the top of each target's source.
"""
import hashlib
import itertools
import os
import sys

PARTING = b"\n%%\n"  # ConversionFuzz: structure description, parting line, CSV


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
            put(out_dir, "AppendRecordFuzz", line)
        for cell in cells:
            put(out_dir, "AppendRecordFuzz", cell)
        for text, pattern in itertools.product(cells[:12], repeat=2):
            if len(text) < 256:
                put(out_dir, "WildMatchFuzz", bytes([1, len(text)]) + text + pattern)

    for structure, csv in itertools.product(files, repeat=2):
        put(out_dir, "ConversionFuzz", structure.rstrip(b"\r\n") + PARTING + csv)


if __name__ == "__main__":
    main()
