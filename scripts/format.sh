#!/usr/bin/env bash
# Formats the C++ sources with clang-format (.clang-format at the top). The
# generated tables are left as their generators write them: the tests compare
# them with a fresh run of the generator.
#
#   scripts/format.sh [--check]    (--check: list files that would change, exit 1 if any)
set -eu
cd "$(dirname "$0")/.."
files=$(git ls-files '*.cpp' '*.h' | grep -v -x -e core/hashcodes.cpp -e frontend/eco_table.cpp)
if [ "${1:-}" = --check ]; then
  status=0
  for f in $files; do
    if ! clang-format "$f" | cmp -s - "$f"; then echo "$f"; status=1; fi
  done
  exit $status
fi
clang-format -i $files
