#!/usr/bin/env bash
# Times the hardware renderer's scene build (the BSP walk with wall and flat processing, into a
# recording render state: no device) over every frame of the renderers' MAP12 game of
# bench-common.sh, the game tools/bench-hwrender.sh draws. The game is recorded once and played
# back without drawing, with bench/viewtrack_fixture printing the console player's view each
# tic; bench_hwscene then builds the scene of each of those views in turn, with the walk on one
# thread and with its ordered worker (gl_multithread 0 and 1), and once more with the render
# timers on (the "rendertimes" figures, in microseconds a frame).
# Usage: tools/bench-hwscene.sh [path/to/tarvex [path/to/bench_hwscene]]; without paths the
# Release build's are made.
set -euo pipefail
# Made absolute before bench-common.sh moves into its own folder.
scenebench=${2:+$(realpath "$2")}
source "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
if [ -z "$scenebench" ]; then
  (cd "$here" && cmake --build --preset release --target bench_hwscene >/dev/null)
  scenebench="$here/build/release/bench/bench_hwscene"
fi
mod="$here/bench/viewtrack_fixture"
record_map12_game benchMAP12 -file "$mod"
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" "$bin" -iwad "$wad" -nosound -file "$mod" \
  -timedemo benchMAP12 -nodraw 2>&1 | grep '^view ' >"$home/views.txt" ||
  { echo "the playback printed no views" >&2; exit 1; }
echo "$(wc -l <"$home/views.txt") frames of the MAP12 game; load $(cut -d' ' -f1-3 /proc/loadavg)"
TARVEX_HWSCENE_VIEWS="$home/views.txt" "$scenebench" --benchmark_filter='^BuildScenes' \
  --benchmark_min_time=2 --benchmark_color=false
