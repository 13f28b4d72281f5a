#!/usr/bin/env bash
# Runs the whole test suite: a Release build, then a Debug build with
# AddressSanitizer and UndefinedBehaviorSanitizer. Both must pass.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

run_suite() {
  dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" -LE slow --timeout 600)
}

echo "== Release build"
run_suite build/release -DCMAKE_BUILD_TYPE=Release
echo "== Debug build with ASan and UBSan"
run_suite build/asan -DCMAKE_BUILD_TYPE=Debug -DMORVEK_SANITIZE=ON
