#!/usr/bin/env bash
# Runs one test command: as it is, or, when VELKORIN_MEMCHECK_LOGS names a folder, under
# Valgrind's memcheck together with every program it starts (the built velkorin above all),
# each process writing its own log there. scripts/run-tests.sh makes it the test emulator
# of the Debug build, so the same build serves the plain pass and the memcheck pass.
# Usage: memcheck.sh PROGRAM [ARG...]
set -euo pipefail
logs=${VELKORIN_MEMCHECK_LOGS:-}
[ -n "$logs" ] || exec "$@"

# The exit status a memcheck finding gives the process it is in; the test then fails, and
# run-tests.sh finds the log of a child whose status no test looked at.
readonly kFindingStatus=99
# Python and GDAL (the independent DBF readers) and sleep (a pacing helper) are not ours to check.
readonly kNotTraced='*/python3*,*/ogr2ogr,*/sleep'

# Some tests run the program as an ordinary user, who may not reach the logs folder (a checkout
# in a folder only its owner may enter). Every process writes its log into a folder of this run
# that anyone may write, as the tests' own files lie in the temporary folder; the logs move to
# the logs folder when the command ends.
mkdir -p "$logs"
stage=$(mktemp -d "${TMPDIR:-/tmp}/velkorin-memcheck-XXXXXX")
chmod 1777 "$stage"
collect() {
  find "$stage" -maxdepth 1 -name '*.log' -exec mv -f -t "$logs" {} + 2>/dev/null || true
  rm -rf "$stage"
}
trap collect EXIT
status=0
valgrind --tool=memcheck --quiet --error-exitcode="$kFindingStatus" \
  --track-origins=yes --leak-check=full --show-leak-kinds=definite \
  --errors-for-leak-kinds=definite --trace-children=yes --trace-children-skip="$kNotTraced" \
  --vgdb=no --log-file="$stage/%p.log" "$@" || status=$?
exit "$status"
