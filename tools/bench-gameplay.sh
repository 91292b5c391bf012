#!/usr/bin/env bash
# Times whole game tics in the tarvex program on Freedoom 2's busy maps, with no window and no
# sound: each run is first recorded as a demo and then played back with -timedemo, which prints
# the tics per second of the simulation alone. MAP10 runs 4,785 tics with the player firing at
# the start, so that the noise wakes the monsters; MAP12 runs 3,500 tics with the test mod
# tests/game/wake_fixture, which sets every monster on the player at the second tic. Both run
# on one core.
# Usage: tools/bench-gameplay.sh [path/to/tarvex]; without a path the Release build is made.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
# One map: record the run at the fastest clock, then time its playback.
run() {
  local map=$1 tics=$2 script=$3 extra=$4
  printf '%s\n' "$script" >"$home/run.cfg"
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" "${pin[@]}" "$bin" -iwad "$wad" -nosound -rngseed 1 \
    $extra +map "$map" +i_timescale 100000 -record "bench$map" -exec run.cfg >"$home/record$map.txt" 2>&1 || {
    cat "$home/record$map.txt" >&2
    echo "recording $map failed" >&2
    exit 1
  }
  local out
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" "${pin[@]}" "$bin" -iwad "$wad" -nosound $extra \
    -timedemo "bench$map" 2>&1) || { printf '%s\n' "$out" >&2; echo "playing $map back failed" >&2; exit 1; }
  local line
  line=$(printf '%s\n' "$out" | grep '^timed ' || true)
  [ -n "$line" ] || { printf '%s\n' "$out" >&2; echo "the playback of $map printed no timing" >&2; exit 1; }
  local woken
  woken=$(grep -h '^woken ' "$home/record$map.txt" || true)
  echo "$map ($tics tics${woken:+, $woken}): $line"
}
# Each line of an exec file waits from the start of the run.
run MAP10 4785 $'wait 2; +attack\nwait 40; -attack\nwait 4785; quit' ""
run MAP12 3500 'wait 3500; quit' "-file $here/tests/game/wake_fixture"
