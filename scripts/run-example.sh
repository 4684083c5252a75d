#!/usr/bin/env bash
# Builds the program and converts the bundled example. Usage: bash scripts/run-example.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DVELKORIN_TESTS=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc 2>/dev/null || echo 2)" --target velkorin
mkdir -p "$root/out"
# Relative names resolve against the program's own folder, so the example passes full paths.
"$root/build/velkorin" "$root/examples/clients.csv" "$root/out/clients.dbf" \
  "$root/examples/clients_structure.csv"
echo "DBF written to: $root/out/clients.dbf ($(wc -c <"$root/out/clients.dbf") bytes)"
