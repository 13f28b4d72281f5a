#!/usr/bin/env bash
# Cross-compiles the engine, its tools and the tests for 32-bit ARM Linux
# (armhf, ARMv7) as static executables, with the KPK bitbase files beside
# the engine. The bitbase generator runs at build time under qemu-arm.
#
#   scripts/arm-build.sh [BUILD_DIR]     (default build/arm)
set -eu
cd "$(dirname "$0")/.."
dir=${1:-build/arm}
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/arm-linux-gnueabihf.cmake" \
  -DMORVEK_STATIC=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j "$(nproc)"
