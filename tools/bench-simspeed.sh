#!/usr/bin/env bash
# Times the simulation alone (timed demo playback with -nodraw, no sound) on two loads, one core,
# best of three:
#   MAP12: Freedoom 2's MAP12 for 21,000 tics on skill 3, the player standing, shots at the start
#     and a second and two seconds in that wake part of the map; most of its ~530 actors stand
#     still most of the time, so this is the cost a standing actor pays each tic;
#   demons: the map tools/make-demonmap.py writes, 2,000 Demons around the player's square,
#     woken by a shot at the start, for 2,100 tics: a crowd that presses and blocks.
# Each demo is recorded by this build first, so the two runs of a comparison must use demos from
# one build. The reference figures are a fast port's, measured on this machine when the work was
# set (MAP12 in 25-26 clock tics, the crowd at about 1,000 tics a second); the ratio printed is
# ours over that.
# Usage: tools/bench-simspeed.sh [path/to/tarvex]; without a path the Release build is made.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
python3 "$here/tools/make-demonmap.py" "$home/demons.wad"

tarvex() {
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" "${pin[@]}" "$bin" -iwad "$wad" -nosound "$@" 2>&1
}

# A shot is a press held for a few tics: the first tics' commands are built before the level
# has started, and the first press is held until the pistol is up (it is raised over the first
# tics), or the noise that wakes the monsters might never come.
printf 'wait 1; +attack\nwait 30; -attack\nwait 35; +attack\nwait 45; -attack\nwait 70; +attack\nwait 80; -attack\nwait 21000; quit\n' >map12.cfg
printf 'wait 1; +attack\nwait 30; -attack\nwait 2100; quit\n' >demons.cfg
tarvex -skill 3 -rngseed 1 +map MAP12 +i_timescale 100000 -record map12 -exec map12.cfg >/dev/null
tarvex -file demons.wad -skill 3 -rngseed 1 +map MAP01 +i_timescale 100000 -record demons -exec demons.cfg >/dev/null

# The best rate in tics a second of three timed playbacks of a demo, its file list given.
best_rate() {
  local best=0 out rate
  for attempt in 1 2 3; do
    out=$(tarvex "$@" -nodraw) || { printf '%s\n' "$out" >&2; exit 1; }
    rate=$(printf '%s\n' "$out" | awk '$1 == "timed" { printf "%.0f\n", $2 / ($5 / 35) }')
    [ -n "$rate" ] || { printf '%s\n' "$out" >&2; exit 1; }
    [ "$rate" -gt "$best" ] && best=$rate
  done
  echo "$best"
}
map12=$(best_rate -timedemo map12.lmp)
demons=$(best_rate -file demons.wad -timedemo demons.lmp)
awk -v m="$map12" -v d="$demons" 'BEGIN {
  ref12 = 21000 / (25.5 / 35); refd = 1000
  printf "MAP12 standing, 21,000 tics: %d tics/s (reference %d): %.2f x\n", m, ref12, m / ref12
  printf "2,000 demons, 2,100 tics:    %d tics/s (reference %d): %.2f x\n", d, refd, d / refd
}'
