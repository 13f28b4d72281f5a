#!/usr/bin/env bash
# Runs the whole test suite: a Release build, then a Debug build with
# AddressSanitizer and UndefinedBehaviorSanitizer, then the 32-bit ARM build
# under user-mode emulation. All must pass.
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

# The static armhf build: the tests labelled arm (core, bitbase, hash table,
# evaluation, threaded search) run under qemu-arm, then short xboard and UCI
# games whose moves are checked with the native engine, then bench on both
# (equal node signatures, speed ratio). qemu-user accepts address-space limits
# without enforcing them, so the test that relies on one is left out here.
echo "== 32-bit ARM build (armhf, static) under qemu-arm"
scripts/arm-build.sh build/arm
(cd build/arm && ctest --output-on-failure -j "$jobs" -L arm -LE slow --timeout 600 \
  -E '^EvalTest\.CacheAllocationFailureIsReportedNotFatal$')
scripts/arm-smoke.sh build/arm build/release/derired
scripts/arm-bench.sh build/arm build/release
