#!/usr/bin/env bash
# Runs bench on the ARM build under qemu-arm and on a native build, checks
# that both searched the same tree (equal node signatures: the search does
# not depend on the word size), and prints the ARM speed as a share of the
# native one. The ratio is a sanity check of the emulated build only.
#
#   scripts/arm-bench.sh [ARM_BUILD_DIR [NATIVE_BUILD_DIR [DEPTH]]]
#                        (defaults build/arm, build/release, 8)
set -eu
cd "$(dirname "$0")/.."
arm=${1:-build/arm}
native=${2:-build/release}
depth=${3:-8}
qemu=${QEMU_ARM:-qemu-arm}

for d in "$arm" "$native"; do
  [ -x "$d/bench" ] || { echo "arm-bench: no bench in $d" >&2; exit 1; }
done
arm_out=$(cd "$arm" && "$qemu" ./bench "$depth")
native_out=$(cd "$native" && ./bench "$depth")
field() { awk -v k="$1" '$1 == k { print $2 }' <<<"$2" | tail -n 1; }
arm_nodes=$(field nodes "$arm_out")
native_nodes=$(field nodes "$native_out")
arm_nps=$(field nps "$arm_out")
native_nps=$(field nps "$native_out")
if [ -z "$arm_nodes" ] || [ "$arm_nodes" != "$native_nodes" ]; then
  echo "arm-bench: node signatures differ: ARM ${arm_nodes:-none}, native ${native_nodes:-none}" >&2
  exit 1
fi
awk -v d="$depth" -v n="$arm_nodes" -v a="$arm_nps" -v h="$native_nps" 'BEGIN {
  printf "arm-bench: depth %d, nodes %d (same on both); nps ARM under qemu %d, native %d, ratio %.3f\n",
         d, n, a, h, (h > 0 ? a / h : 0) }'
