#!/usr/bin/env bash
# Strength gauntlet (not part of CI): the engine plays Debian's fairymax,
# phalanx, glaurung and toga2 at 10 s + 0.1 s, one thread each, every opening
# of the opening file in both colours, with match.mjs as the referee. Each
# game pair runs in its own sandbox directory holding links to the engine and
# its data files, so parallel games never share a log, PGN, book or learn file.
#
# Usage: scripts/gauntlet.sh [--engine PATH] [--tools DIR] [--openings N]
#                            [--concurrency K] [--tc BASE+INC] [--out DIR]
#                            [--opponents 'fairymax phalanx glaurung toga2']
#   --engine       the derired to measure (default build/release/derired); the
#                  bitbase files and TB entry beside it are linked as well
#   --tools        a copy of the measurement tools with chess.js installed
#                  (npm ci), default $MATCH_TOOLS
#   --openings N   the first N openings of the tools' openings.txt (default 40)
#   --concurrency  game pairs played at once (default 4; the machine is shared)
# Prints, per opponent and in total, W-L-D, the score and the Elo difference.
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
engine=$repo/build/release/derired
tools=${MATCH_TOOLS:-}
nopen=40
conc=4
tc=10000+100
out=
opponents="fairymax phalanx glaurung toga2"
while [ $# -gt 0 ]; do
  case $1 in
    --engine) engine=$2; shift 2 ;;
    --tools) tools=$2; shift 2 ;;
    --openings) nopen=$2; shift 2 ;;
    --concurrency) conc=$2; shift 2 ;;
    --tc) tc=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --opponents) opponents=$2; shift 2 ;;
    *) echo "gauntlet.sh: unknown argument: $1" >&2; exit 2 ;;
  esac
done
[ -n "$tools" ] || { echo "gauntlet.sh: give --tools DIR (or MATCH_TOOLS): the match tools with 'npm ci' done" >&2; exit 2; }
[ -f "$tools/match.mjs" ] && [ -d "$tools/node_modules" ] ||
  { echo "gauntlet.sh: $tools lacks match.mjs or node_modules (run npm ci there)" >&2; exit 2; }
[ -x "$engine" ] || { echo "gauntlet.sh: $engine is not an executable" >&2; exit 2; }
engine=$(cd "$(dirname "$engine")" && pwd)/$(basename "$engine")
enginedir=$(dirname "$engine")
out=${out:-$(mktemp -d /tmp/gauntlet.XXXXXX)}
mkdir -p "$out"
export PATH="/usr/games:$PATH"

# The opening lines, one file each.
grep -v '^[[:space:]]*#' "$tools/openings.txt" | sed 's/#.*//' | grep -v '^[[:space:]]*$' |
  head -n "$nopen" >"$out/openings.txt"
nopen=$(wc -l <"$out/openings.txt")

opponent_args() {
  case $1 in
    fairymax) echo "--e2 fairymax --proto2 xboard" ;;
    phalanx) echo "--e2 phalanx_-l- --proto2 xboard" ;;
    glaurung) echo "--e2 glaurung --proto2 uci --uci-options2 Threads=1" ;;
    toga2) echo "--e2 toga2 --proto2 uci" ;;
    *) echo "gauntlet.sh: unknown opponent $1" >&2; return 1 ;;
  esac
}

# One game pair: opponent, opening number.
play_pair() {
  opp=$1 k=$2
  box=$out/sandbox/$opp-$k
  mkdir -p "$box"
  for f in "$engine" "$enginedir"/kpk-*.bit "$enginedir/TB"; do
    [ -e "$f" ] && ln -sfn "$f" "$box/$(basename "$f")"
  done
  sed -n "${k}p" "$out/openings.txt" >"$box/opening.txt"
  # shellcheck disable=SC2046
  set -- $(opponent_args "$opp")
  args=()
  for a in "$@"; do args+=("${a//_/ }"); done
  (cd "$box" && node "$tools/match.mjs" --e1 "$box/$(basename "$engine")" --proto1 uci \
     "${args[@]}" --tc "$tc" --games 2 --openings "$box/opening.txt" \
     --pgn "$box/games.pgn" >"$box/match.txt" 2>"$box/match.err") || true
  grep -h '^\[' "$box/match.txt" | sed "s/^/$opp $k /"
}

jobs_list=$out/jobs.txt
: >"$jobs_list"
for opp in $opponents; do
  opponent_args "$opp" >/dev/null
  for k in $(seq 1 "$nopen"); do echo "$opp $k" >>"$jobs_list"; done
done
echo "gauntlet: $engine vs $opponents, $nopen openings x 2 colours, tc $tc, $conc at once, in $out"
uptime
export -f play_pair opponent_args
export out engine enginedir tools tc
xargs -P "$conc" -L 1 bash -c 'play_pair "$@"' _ <"$jobs_list" | tee "$out/games.txt"
uptime

# Scores from the engine's side: match.mjs names it first in each match.txt.
summarize() {
  for opp in $opponents "total"; do
    files=$out/sandbox/$opp-*/match.txt
    [ "$opp" = total ] && files=$out/sandbox/*/match.txt
    # shellcheck disable=SC2086
    cat $files 2>/dev/null | awk -v opp="$opp" '
      /^Score of .* W-L-D/ { split($0, a, "W-L-D "); split(a[2], b, "[- ]"); w += b[1]; l += b[2]; d += b[3] }
      END {
        n = w + l + d
        if (n == 0) { printf "%-9s no games\n", opp; exit }
        p = (w + d / 2) / n
        if (p <= 0) elo = "-inf"; else if (p >= 1) elo = "+inf"; else elo = sprintf("%+.0f", -400 * log(1 / p - 1) / log(10))
        se = sqrt((w * (1 - p) ^ 2 + l * p ^ 2 + d * (0.5 - p) ^ 2) / n / n)
        lo = p - 1.96 * se; hi = p + 1.96 * se
        if (lo <= 0 || hi >= 1) m = "inf"
        else m = sprintf("%.0f", (-400 * log(1 / hi - 1) / log(10) + 400 * log(1 / lo - 1) / log(10)) / 2)
        printf "%-9s %3d games  W-L-D %3d-%3d-%3d  score %5.1f%%  Elo %5s +/- %s\n", opp, n, w, l, d, 100 * p, elo, m
      }'
  done
}
echo "== gauntlet result ($(basename "$engine"), tc $tc)"
summarize | tee "$out/summary.txt"
# Losses the referee charged to a program fault rather than to play: the
# first per-engine line after the Elo line is the engine's own.
awk '/^Elo difference/ { getline; for (i = 1; i <= NF; i++) if ($i ~ /^(crashes|timeouts|illegal)=/) { split($i, a, "="); s[a[1]] += a[2] } }
     END { printf "engine faults: crashes=%d timeouts=%d illegal=%d\n", s["crashes"], s["timeouts"], s["illegal"] }' \
  "$out"/sandbox/*/match.txt
