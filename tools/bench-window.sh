#!/usr/bin/env bash
# The program as a player runs it, timed on a private X server with lavapipe (run through
# tests/support/run-with-display.sh, which this script calls itself): start-up to the first title
# frame, with hyperfine over 10 runs (the run quits at its first tic, so its exit is in the time
# too); frame times of MAP01's start view at 1280 x 720 and 1920 x 1080 in the software (mode 0)
# and hardware (mode 4) renderer, the median and 99th percentile of 1,000 frames of a timed demo
# of the player standing there (tests/game/frameclock_fixture reads the engine clock at each
# frame); the time from the engine's receipt of a key press to the game tic whose command first
# carries it; and the frame rate of -timedemo on a MAP12 demo (the fight of tools/digest-run.sh)
# drawn with sound and the HUD at 1280 x 720 in both renderers.
# Usage: tools/bench-window.sh [path/to/tarvex]; without a path the Release build is made.
set -euo pipefail
if [ -z "${TARVEX_BENCH_DISPLAY:-}" ]; then
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  export TARVEX_BENCH_DISPLAY=1
  exec bash "$here/tests/support/run-with-display.sh" --screen 1920x1080x24 bash "${BASH_SOURCE[0]}" "$@"
fi
source "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
command -v hyperfine >/dev/null || { echo "hyperfine is not installed: run tools/install-deps.sh" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "xdotool is not installed: run tools/install-deps.sh" >&2; exit 1; }
export ALSOFT_DRIVERS=null
clock="$here/tests/game/frameclock_fixture"

# A window of the given size in a fresh configuration.
window() {
  printf '[GlobalSettings]\nvid_fullscreen=false\nwin_w=%s\nwin_h=%s\nvid_vsync=false\n' "$1" "$2" \
    >"$home/.config/tarvex/tarvex.ini"
}

window 1280 720
printf 'wait 1; quit\n' >"$home/title.cfg"
hyperfine -N --warmup 2 --runs 10 --export-json "$home/title.json" \
  "env HOME=$home $bin -iwad $wad -exec $home/title.cfg"
python3 - "$home/title.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"][0]
print("start-up to the first title frame (and exit): median %.3f s, mean %.3f s, min %.3f s over %d runs" % (
    r["median"], r["mean"], r["min"], len(r["times"])))
PY

# The standing demo: 1,100 tics at MAP01's start, recorded without a window.
printf 'wait 1100; quit\n' >"$home/stand.cfg"
env -u DISPLAY HOME="$home" "$bin" -iwad "$wad" -nosound -nomonsters -rngseed 1 +map MAP01 \
  +i_timescale 100000 -record stand -exec stand.cfg >/dev/null 2>&1
[ -f "$home/stand.lmp" ] || { echo "the standing demo was not recorded" >&2; exit 1; }
for size in 1280x720 1920x1080; do
  for mode in 0 4; do
    window "${size%x*}" "${size#*x}"
    out=$(HOME="$home" "$bin" -iwad "$wad" -nosound -file "$clock" +vid_rendermode "$mode" -timedemo stand 2>&1)
    line=$(printf '%s\n' "$out" | grep '^frametimes ' || true)
    [ -n "$line" ] || { printf '%s\n' "$out" | tail -20 >&2; echo "no frame times at $size mode $mode" >&2; exit 1; }
    echo "MAP01 start $size mode $mode: $line ms"
  done
done

# A key press on the live game's window: the fire key, held for a moment.
window 1280 720
HOME="$home" "$bin" -iwad "$wad" -nosound -nomonsters -file "$clock" +map MAP01 >"$home/live.txt" 2>&1 &
game=$!
for _ in $(seq 1 600); do grep -q 'MAP01 - ' "$home/live.txt" 2>/dev/null && break; sleep 0.1; done
sleep 2
# A loaded machine may take several seconds from the level's banner to its first read key.
for _ in $(seq 1 10); do
  xdotool keydown Control_L
  sleep 0.3
  xdotool keyup Control_L
  sleep 0.5
  grep -q '^inputlatency ' "$home/live.txt" && break
done
kill "$game" 2>/dev/null || true
wait "$game" 2>/dev/null || true
line=$(grep '^inputlatency ' "$home/live.txt" || true)
[ -n "$line" ] || { tail -20 "$home/live.txt" >&2; echo "no input latency line" >&2; exit 1; }
set -- $line
echo "input: the key event to the first tic command carrying it: $2 ms, $3 tics"

# MAP12's fight played back in a window with sound (through OpenAL's null device) and the HUD.
bash "$here/tools/digest-run.sh" "$bin" --fight12 --record "$home/fight12.lmp" >/dev/null
for mode in 0 4; do
  window 1280 720
  out=$(HOME="$home" DOOMWADDIR="$here/data" "$bin" -iwad freedoom2.wad -file "$here/tests/game/digest_fixture" \
    -file "$here/tests/game/wake_fixture" +vid_rendermode "$mode" -timedemo "$home/fight12.lmp" 2>&1)
  line=$(printf '%s\n' "$out" | grep '^timed ' || true)
  [ -n "$line" ] || { printf '%s\n' "$out" | tail -20 >&2; echo "no timing for MAP12 mode $mode" >&2; exit 1; }
  echo "MAP12 -timedemo 1280x720 mode $mode: $line"
done
