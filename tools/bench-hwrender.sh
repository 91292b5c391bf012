#!/usr/bin/env bash
# Times the hardware renderer (vid_rendermode 4) on Freedoom 2's MAP12, the busiest map: the
# renderers' MAP12 game of bench-common.sh (1,400 tics: a shot that wakes the monsters, then a
# walk about the start) is recorded once without a window; it is then played back with
# -timedemo in a 1280 x 720 window under a private X server (Mesa's lavapipe draws), every tic
# drawn, with the scene's walk on one thread and with its worker (gl_multithread 0 and 1),
# post-processing off, and once more with bloom, tone map and FXAA on. Each playback is made three times and its best kept; the
# figures are -timedemo's own frames per second and the cost of the post-processing passes as a
# share of the frame time. LP_NUM_THREADS, when set, is passed on to lavapipe.
# Usage: tools/bench-hwrender.sh [path/to/tarvex]; without a path the Release build is made.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
printf '[GlobalSettings]\nvid_fullscreen=false\nwin_w=1280\nwin_h=720\n' \
  >"$home/.config/tarvex/tarvex.ini"

record_map12_game benchMAP12

# The best -timedemo frame rate of three playbacks with the settings given.
play() {
  local best=0 out fps
  for attempt in 1 2 3; do
    out=$(HOME="$home" "$here/tests/support/run-with-display.sh" --screen 1280x720x24 \
      env ALSOFT_DRIVERS=null "$bin" -iwad "$wad" -nosound +vid_rendermode 4 +screenblocks 11 "$@" \
      -timedemo benchMAP12 2>&1) || { printf '%s\n' "$out" >&2; exit 1; }
    fps=$(printf '%s\n' "$out" | sed -n 's/^timed .*(\([0-9.]*\) fps)$/\1/p' | tail -n 1)
    [ -n "$fps" ] || { printf '%s\n' "$out" >&2; echo "the playback printed no timing" >&2; exit 1; }
    best=$(awk -v a="$best" -v b="$fps" 'BEGIN { print (b > a ? b : a) }')
  done
  echo "$best"
}
off="+gl_bloom 0 +gl_tonemap 0 +gl_fxaa 0 +gl_lens 0 +gl_ssao 0"
one=$(play +gl_multithread 0 $off)
worker=$(play +gl_multithread 1 $off)
post=$(play +gl_multithread 1 +gl_bloom 1 +gl_tonemap 1 +gl_fxaa 1 +gl_lens 0 +gl_ssao 0)
awk -v one="$one" -v worker="$worker" -v post="$post" 'BEGIN {
  printf "MAP12 -timedemo at 1280 x 720, post-processing off: %.1f fps on one thread, %.1f fps with the worker\n",
    one, worker
  printf "bloom, tone map and FXAA on: %.1f fps, %+.1f%% frame time (target at most +20%%)\n",
    post, 100 * (worker / post - 1)
}'
