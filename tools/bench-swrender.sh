#!/usr/bin/env bash
# Times the software renderer on Freedoom 2's MAP12, the busiest map, without a window: -timedemo
# draws every tic into the placeholder device's host-memory canvas. The demo is a game of 2,100
# tics at skill 3 recorded once at the fastest clock: the player fires at tics 0, 35 and 70, so
# that the noise wakes the monsters, and turns about once round with the keyboard at the start of
# each of the first four 140-tic stretches, so that every side of the start is drawn. It is played
# back at 640 x 400 in 8-bit (vid_rendermode 0) and at 1920 x 1080 in true colour (vid_rendermode
# 1), each on one core with the drawer threads off (r_multithreaded 0, r_scene_multithreaded 0,
# pinned like the other timing scripts) and on all cores (the defaults); every playback is made
# three times (TARVEX_BENCH_RUNS sets how many) and its best -timedemo frame rate kept, since the
# machine's other work only ever slows a run down. The figures are the four rates and the
# all-cores speed-up of each size.
# Usage: tools/bench-swrender.sh [path/to/tarvex]; without a path the Release build is made.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
runs=${TARVEX_BENCH_RUNS:-3}

# 56 tics of +right: six slow tics, then the fast rate, come to a little over one turn.
{
  printf 'wait 1; +attack; wait 1; -attack\n'
  printf 'wait 33; +attack; wait 1; -attack\n'
  printf 'wait 34; +attack; wait 1; -attack\n'
  printf 'wait 69; +right; wait 56; -right\n'
  for stretch in 2 3 4; do printf 'wait 84; +right; wait 56; -right\n'; done
  printf 'wait 1547; quit\n'
} >"$home/run.cfg"

env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" "$bin" -iwad "$wad" -nosound -rngseed 1 -skill 3 +map MAP12 \
  +i_timescale 100000 -record benchMAP12 -exec run.cfg >/dev/null 2>&1 ||
  { echo "recording the MAP12 game failed" >&2; exit 1; }

# The best -timedemo frame rate of the playbacks with the settings given; "one" first pins the
# run to one core.
play() {
  local best=0 out fps cmd=()
  if [ "$1" = one ]; then cmd=("${pin[@]}"); fi
  shift
  for ((attempt = 0; attempt < runs; attempt++)); do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" ${cmd[@]+"${cmd[@]}"} "$bin" -iwad "$wad" -nosound \
      +screenblocks 11 "$@" -timedemo benchMAP12 2>&1) || { printf '%s\n' "$out" >&2; exit 1; }
    fps=$(printf '%s\n' "$out" | sed -n 's/^timed .*(\([0-9.]*\) fps)$/\1/p' | tail -n 1)
    [ -n "$fps" ] || { printf '%s\n' "$out" >&2; echo "the playback printed no timing" >&2; exit 1; }
    best=$(awk -v a="$best" -v b="$fps" 'BEGIN { print (b > a ? b : a) }')
  done
  echo "$best"
}
small=(-width 640 -height 400 +vid_rendermode 0)
large=(-width 1920 -height 1080 +vid_rendermode 1)
single=(+r_multithreaded 0 +r_scene_multithreaded 0)
small1=$(play one "${small[@]}" "${single[@]}")
smallN=$(play all "${small[@]}")
large1=$(play one "${large[@]}" "${single[@]}")
largeN=$(play all "${large[@]}")
awk -v s1="$small1" -v sn="$smallN" -v l1="$large1" -v ln="$largeN" -v cores="$(nproc)" -v runs="$runs" 'BEGIN {
  printf "MAP12 -timedemo, 2,100 tics, best of %d, headless\n", runs
  printf "640 x 400 8-bit:        %7.1f fps on one core, %7.1f fps on %d cores (%.2f x)\n", s1, sn, cores, sn / s1
  printf "1920 x 1080 true colour: %7.1f fps on one core, %7.1f fps on %d cores (%.2f x)\n", l1, ln, cores, ln / l1
}'
