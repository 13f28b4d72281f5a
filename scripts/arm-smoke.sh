#!/usr/bin/env bash
# Smoke test of the 32-bit ARM engine under user-mode emulation. The static
# executable is copied alone, with its two bitbase files, into an empty
# directory and run there without the ARM system libraries: it plays a short
# xboard game (two threads) and a short UCI game. A checker engine (the ARM
# engine itself unless another is given) then replays each game in xboard
# force mode and must accept every move.
#
#   scripts/arm-smoke.sh [ARM_BUILD_DIR [CHECKER_ENGINE]]
#
# QEMU_ARM names the emulator (default qemu-arm).
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/arm}
checker=${2:-}
qemu=${QEMU_ARM:-qemu-arm}
plies=6
wait_seconds=120   # for one reply, under emulation

fail() {
  echo "arm-smoke: $*" >&2
  [ -n "${transcript:-}" ] && [ -s "$transcript" ] && sed 's/^/  | /' "$transcript" >&2
  exit 1
}

engine=$build/derired
[ -x "$engine" ] || fail "no engine at $engine (build it with scripts/arm-build.sh)"
readelf=$(command -v arm-linux-gnueabihf-readelf || command -v readelf || true)
if [ -n "$readelf" ]; then
  "$readelf" -h "$engine" | grep -q 'Machine: *ARM$' || fail "$engine is not a 32-bit ARM program"
  if "$readelf" -l "$engine" | grep -q INTERP; then fail "$engine is not statically linked"; fi
fi

run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
trap '' PIPE   # a write to an engine that has died fails instead of ending the script
mkdir "$run/arm" "$run/checker"
cp "$engine" "$build/kpk-w.bit" "$build/kpk-b.bit" "$run/arm/"
transcript=""

# start NAME COMMAND...: runs an engine as a coprocess in its own directory,
# with an empty HOME so that no settings file is read.
start() {
  local name=$1; shift
  transcript=$run/$name.log
  : >"$transcript"
  coproc ENGINE { cd "$run/$name" && HOME=$run/$name exec "$@" 2>&1; }
}

send() {
  echo "> $1" >>"$transcript"
  echo "$1" 2>/dev/null >&"${ENGINE[1]}" || fail "the engine has gone"
}

# expect REGEX: reads replies up to the first that matches (left in $line).
# An "Illegal move" or "Error" reply on the way is a failure.
expect() {
  while :; do
    IFS= read -r -t "$wait_seconds" line <&"${ENGINE[0]}" || fail "no reply matching '$1'"
    echo "$line" >>"$transcript"
    case $line in
      "Illegal move"* | Error*) fail "engine replied: $line" ;;
    esac
    [[ $line =~ $1 ]] && return 0
  done
}

finish() {
  send quit
  local pid=$ENGINE_PID
  wait "$pid" || fail "engine exit code $?"
}

# An xboard game: the engine plays both sides, "go" after each of its moves.
start arm "$qemu" ./derired -c 2
send xboard
send "protover 2"
expect '^feature .*done=1'
send new
send easy
send "sd 4"
xboard_moves=()
for ((i = 0; i < plies; ++i)); do
  send go
  expect '^move [a-h][1-8][a-h][1-8][qrbn]?$'
  xboard_moves+=("${line#move }")
done
finish
echo "arm-smoke: xboard game: ${xboard_moves[*]}"

# A UCI game: the engine answers each position of the growing move list.
start arm "$qemu" ./derired
send uci
expect '^uciok$'
send "setoption name Threads value 2"
send isready
expect '^readyok$'
uci_moves=()
for ((i = 0; i < plies; ++i)); do
  if [ ${#uci_moves[@]} -eq 0 ]; then
    send "position startpos"
  else
    send "position startpos moves ${uci_moves[*]}"
  fi
  send "go depth 4"
  expect '^bestmove [a-h][1-8][a-h][1-8][qrbn]?( ponder .*)?$'
  read -r _ move _ <<<"$line"
  uci_moves+=("$move")
done
finish
echo "arm-smoke: UCI game: ${uci_moves[*]}"

# Every move must be legal where it was played.
if [ -n "$checker" ]; then
  checker_command=("$(cd "$(dirname "$checker")" && pwd)/$(basename "$checker")")
else
  cp "$run/arm/derired" "$run/arm/kpk-w.bit" "$run/arm/kpk-b.bit" "$run/checker/"
  checker_command=("$qemu" ./derired)
fi
for game in xboard uci; do
  if [ $game = xboard ]; then moves=("${xboard_moves[@]}"); else moves=("${uci_moves[@]}"); fi
  start checker "${checker_command[@]}"
  send xboard
  send "protover 2"
  expect '^feature .*done=1'
  send new
  send force
  for m in "${moves[@]}"; do send "usermove $m"; done
  send "ping 1"
  expect '^pong 1$'
  finish
done
echo "arm-smoke: all $((2 * plies)) moves legal"
