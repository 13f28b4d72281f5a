#!/usr/bin/env bash
# Runs the whole test suite: the format check, a Release build with warnings
# as errors, then a Debug build with AddressSanitizer and
# UndefinedBehaviorSanitizer, then the 32-bit ARM build under user-mode
# emulation, then the parallel-search tests alone under ThreadSanitizer. All
# must pass.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
jobs=$(nproc)

# run_suite DIR EXCLUDE CMAKE-ARGS...: builds DIR and runs its default tests,
# less those whose names match the regular expression EXCLUDE (if not empty).
run_suite() {
  dir=$1; exclude=$2; shift 2
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" -LE slow --timeout 600 ${exclude:+-E "$exclude"})
}

echo "== Format check"
scripts/format.sh --check || { echo "out of style (scripts/format.sh formats them)"; exit 1; }

# Warnings are errors in this stage: every target, tools and tests included,
# builds without one.
echo "== Release build, warnings as errors"
run_suite build/release "" -DCMAKE_BUILD_TYPE=Release -DMORVEK_WERROR=ON
echo "== Debug build with ASan and UBSan"
# The xboard GUI matches play on a real clock at 5 s a game. Under the
# sanitizers the engine is about twenty times slower, and on a loaded machine
# such a match measures the machine more than the engine's time keeping: they
# run in the Release stage only.
run_suite build/asan '^XboardGui\.' -DCMAKE_BUILD_TYPE=Debug -DMORVEK_SANITIZE=ON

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

# ThreadSanitizer: only the parallel-search program (a minute or two). Any
# report fails the stage; intended lock-free sharing is listed in the
# suppression file.
echo "== Parallel search tests with ThreadSanitizer"
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVEK_TSAN=ON >/dev/null
cmake --build build/tsan -j "$jobs" --target search_parallel_tests
tsan_options="suppressions=$PWD/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1"
(cd build/tsan && TSAN_OPTIONS="$tsan_options" \
  ctest --output-on-failure -j 2 -L search_parallel_tests --timeout 600)
