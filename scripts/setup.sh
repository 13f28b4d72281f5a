#!/usr/bin/env bash
# Installs what is missing, builds a Release build and starts the engine.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
if [ -x build/release/derired ]; then
  exec build/release/derired "$@"
fi
cd build/release && ctest --output-on-failure -LE slow
