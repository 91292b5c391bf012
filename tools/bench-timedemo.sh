#!/usr/bin/env bash
# Compares the game-tic rate of a live game with the rate of its recording and of its timed
# playback, in the tarvex program on Freedoom 2's MAP10 (the run of tools/bench-gameplay.sh: the
# player fires at the start, so that the noise wakes the monsters). The test mod
# tests/game/ticclock_fixture reads the engine clock at the 35th tic and 4,700 tics later, so
# every run is timed over the very same tics, with the whole main loop in: the live run without
# a recording, the live run recorded with -record, and the recording played back with
# -timedemo and -nodraw, whose own "timed" line is printed too. Each run is made three times and
# its best time kept: the machine's other work only ever slows a run down. Both live runs go at the
# fastest clock (+i_timescale 100000), which stretches the clock's readings by that factor.
# Usage: tools/bench-timedemo.sh [path/to/tarvex]; without a path the Release build is made.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
mod="$here/tests/game/ticclock_fixture"
scale=100000
printf 'wait 2; +attack\nwait 40; -attack\nwait 4785; quit\n' >"$home/run.cfg"

# One run's output; the run's arguments follow the common ones.
tarvex() {
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" "${pin[@]}" "$bin" -iwad "$wad" -nosound -file "$mod" "$@" 2>&1
}
# The rate in tics per second from a run's "ticclock TICS ELAPSED" line, its clock stretched by
# the factor given.
rate() {
  local out=$1 factor=$2
  printf '%s\n' "$out" | awk -v f="$factor" '$1 == "ticclock" { printf "%.0f\n", $2 / ($3 / f / 1000) }'
}
best() {
  printf '%s\n' "$@" | sort -n | tail -n 1
}

live=() recorded=() played=()
timed=""
for attempt in 1 2 3; do
  out=$(tarvex -rngseed 1 +map MAP10 +i_timescale "$scale" -exec run.cfg) || { printf '%s\n' "$out" >&2; exit 1; }
  live+=("$(rate "$out" "$scale")")
  out=$(tarvex -rngseed 1 +map MAP10 +i_timescale "$scale" -record benchMAP10 -exec run.cfg) ||
    { printf '%s\n' "$out" >&2; exit 1; }
  recorded+=("$(rate "$out" "$scale")")
  out=$(tarvex -timedemo benchMAP10 -nodraw) || { printf '%s\n' "$out" >&2; exit 1; }
  played+=("$(rate "$out" 1)")
  line=$(printf '%s\n' "$out" | grep '^timed ' || true)
  [ -n "$line" ] && timed=$line
done
for value in "${live[@]}" "${recorded[@]}" "${played[@]}"; do
  [ -n "$value" ] || { echo "a MAP10 run printed no ticclock line" >&2; exit 1; }
done
[ -n "$timed" ] || { echo "the MAP10 playback printed no timing" >&2; exit 1; }
l=$(best "${live[@]}")
r=$(best "${recorded[@]}")
p=$(best "${played[@]}")
awk -v l="$l" -v r="$r" -v p="$p" 'BEGIN {
  printf "MAP10 live %d tics/s; recorded %d tics/s (recording costs %.1f%%); -timedemo %d tics/s (%+.1f%% of live)\n",
    l, r, 100 * (l - r) / l, p, 100 * (p - l) / l
}'
echo "MAP10 -timedemo's own figure: $timed"
