#!/usr/bin/env bash
# The whole game loop with drawing, tarvex beside dsda-doom (when /usr/games/dsda-doom or
# TARVEX_PEER names one): -timedemo of one walk about Freedoom 2's MAP12 and MAP01 (2,000 tics,
# TARVEX_BENCH_TICS, at skill 3 without monsters, so that the player lives to the end, written by
# tools/make-walk-demos.py as a vanilla demo for the peer and a KDEM for tarvex with the same tic
# commands), in a window on a private X server at
# 640 x 400, 1280 x 720 and 1920 x 1080 (TARVEX_BENCH_SIZES):
#   software: the peer's software renderer against tarvex's, 8-bit (vid_rendermode 0) and true
#     colour (1), tarvex's drawer threads off;
#   hardware: tarvex's Vulkan renderer (4) on lavapipe against the peer's OpenGL on llvmpipe,
#     twice: at tarvex's default of 4 samples a pixel and at 1 (+gl_multisample 1), the peer's
#     own default (its gl_render_multisampling is 0), which is the like-for-like figure; both
#     magnify textures to the nearest texel;
# both on the same screen, TARVEX_BENCH_SCREENBLOCKS (10 by default, each engine's default screen
# with its status bar; 11 draws the whole window as the view), with the screen wipe off (its
# fixed second and more would otherwise count inside every -timedemo time) and with no frame-rate
# cap in either (tarvex's vid_maxfps is 500 by default, dsda-doom's dsda_fps_limit 0, none: with
# the cap a small window's walk is held near 500 fps, below the peer's own rate);
# each engine pinned to a core of its own (TARVEX_BENCH_CORES, "4 6" by default), the two run by
# turns, best of TARVEX_BENCH_RUNS (5) runs. Then tarvex's software renderer at 1920 x 1080 on
# all cores against one thread (target at least 2 x), and start-up to the first title frame with
# hyperfine over TARVEX_BENCH_STARTUP_RUNS (10) runs (target no slower than the peer and at most
# 0.5 s); the peer, which has no way to quit at its title, is timed to its first frame of a
# one-tic demo, and so is tarvex, both with the wipe off. Frame rates are -timedemo's own; ratios are tarvex's over the
# peer's; without the peer only tarvex's own figures are printed. TARVEX_BENCH_RENDERERS=hardware
# runs the Vulkan and OpenGL rows alone and stops after them; TARVEX_BENCH_RENDERERS=software runs
# the software rows alone and the all-cores row after them. Before the start-up, the peak resident
# memory of the MAP12 walk at 1920 x 1080 in each renderer of both engines (GNU time's -v; target
# at most 1.5 x the peer's).
# Usage: tools/bench-peers-frame.sh [path/to/tarvex]; without a path the Release build is made.
set -euo pipefail
if [ -z "${TARVEX_BENCH_DISPLAY:-}" ]; then
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  export TARVEX_BENCH_DISPLAY=1
  exec bash "$here/tests/support/run-with-display.sh" --screen 1920x1080x24 bash "${BASH_SOURCE[0]}" "$@"
fi
source "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
runs=${TARVEX_BENCH_RUNS:-5}
tics=${TARVEX_BENCH_TICS:-2000}
read -r peer_core own_core <<<"${TARVEX_BENCH_CORES:-4 6}"
peer=${TARVEX_PEER:-/usr/games/dsda-doom}
[ -x "$peer" ] || peer=""
peer_wad=$wad
export ALSOFT_DRIVERS=null XDG_RUNTIME_DIR="$home"
read -r -a sizes <<<"${TARVEX_BENCH_SIZES:-640x400 1280x720 1920x1080}"
startup_runs=${TARVEX_BENCH_STARTUP_RUNS:-10}
screenblocks=${TARVEX_BENCH_SCREENBLOCKS:-10}
renderers=${TARVEX_BENCH_RENDERERS:-all}
maps=(MAP12 MAP01)

# Without monsters: with them the walking player is killed within a few hundred tics of MAP12
# (tic 336 in tarvex's playback) and MAP01, and each engine then draws the view from the floor,
# from whatever tic its own simulation kills it at.
for map in "${maps[@]}"; do
  printf 'wait 5; quit\n' >"$home/template.cfg"
  env -u DISPLAY HOME="$home" "$bin" -iwad "$wad" -nosound -rngseed 1 -skill 3 -nomonsters +map "$map" \
    +i_timescale 100000 +demo_compress 0 -record "template$map" -exec template.cfg >/dev/null 2>&1 ||
    { echo "recording the $map template failed" >&2; exit 1; }
  python3 "$here/tools/make-walk-demos.py" --nomonsters "$home/template$map.lmp" 3 "$map" \
    "$home/vanilla$map.lmp" "$home/walk$map.lmp" "$tics"
done
python3 "$here/tools/make-walk-demos.py" --nomonsters "$home/templateMAP01.lmp" 3 MAP01 \
  "$home/vanillaone.lmp" "$home/walkone.lmp" 1

# A window of the given size (WxH) in a fresh configuration.
window() {
  printf '[GlobalSettings]\nvid_fullscreen=false\nwin_w=%s\nwin_h=%s\nvid_vsync=false\n' "${1%x*}" "${1#*x}" \
    >"$home/.config/tarvex/tarvex.ini"
}
# The frame rate of one timed playback: the engine (own or peer), the core list for taskset or
# "all", the map, the size, then the engine's own arguments.
fps() {
  local who=$1 cores=$2 map=$3 size=$4 out cmd=()
  shift 4
  [ "$cores" = all ] || cmd=(taskset -c "$cores")
  if [ "$who" = own ]; then
    window "$size"
    out=$(HOME="$home" "${cmd[@]}" "$bin" -iwad "$wad" -nosound +screenblocks "$screenblocks" +wipetype 0 +vid_maxfps 0 "$@" \
      -timedemo "$home/walk$map.lmp" 2>&1) || { printf '%s\n' "$out" | tail -20 >&2; exit 1; }
    printf '%s\n' "$out" | sed -n 's/^timed .*(\([0-9.]*\) fps)$/\1/p' | tail -n 1
  else
    out=$(HOME="$home" "${cmd[@]}" "$peer" -iwad "$peer_wad" -nosound -window -geom "$size" \
      -assign "screenblocks=$screenblocks" "render_wipescreen=0" "dsda_fps_limit=0" "$@" \
      -timedemo "$home/vanilla$map.lmp" 2>&1) || { printf '%s\n' "$out" | tail -20 >&2; exit 1; }
    printf '%s\n' "$out" | sed -n 's/^Timed .* = \([0-9.]*\) frames per second$/\1/p' | tail -n 1
  fi
}
# The best of `runs` rates for each of the runs given as "who|cores|map|size|args...", which are
# made by turns.
best=()
best_of() {
  local i spec who cores map size fields rate
  best=()
  for spec in "$@"; do best+=(0); done
  for ((attempt = 0; attempt < runs; attempt++)); do
    i=0
    for spec in "$@"; do
      IFS='|' read -r -a fields <<<"$spec"
      # The fifth field is the engine's switches, split into words.
      rate=$(fps "${fields[@]:0:4}" ${fields[4]})
      [ -n "$rate" ] || { echo "a playback printed no timing: $spec" >&2; exit 1; }
      best[$i]=$(awk -v a="${best[$i]}" -v b="$rate" 'BEGIN { print (b > a ? b : a) }')
      i=$((i + 1))
    done
  done
}
single="+r_multithreaded 0 +r_scene_multithreaded 0"
echo "-timedemo, $tics-tic walks, screenblocks $screenblocks, wipe off, best of $runs by turns, tarvex on core $own_core${peer:+, $(basename "$peer") on core $peer_core}; load $(cut -d' ' -f1-3 /proc/loadavg)"
for map in "${maps[@]}"; do
  for size in "${sizes[@]}"; do
    # One best_of over both renderers' runs, so that all of them take turns.
    specs=()
    if [ "$renderers" != hardware ]; then
      specs+=("own|$own_core|$map|$size|+vid_rendermode 0 $single" "own|$own_core|$map|$size|+vid_rendermode 1 $single")
      [ -z "$peer" ] || specs+=("peer|$peer_core|$map|$size|-vidmode software")
    fi
    if [ "$renderers" != software ]; then
      specs+=("own|$own_core|$map|$size|+vid_rendermode 4 +gl_multithread 0"
        "own|$own_core|$map|$size|+vid_rendermode 4 +gl_multithread 0 +gl_multisample 1")
      [ -z "$peer" ] || specs+=("peer|$peer_core|$map|$size|-vidmode gl")
    fi
    best_of "${specs[@]}"
    i=0
    for kind in software Vulkan; do
      [ "$kind" = software ] && [ "$renderers" = hardware ] && continue
      [ "$kind" = Vulkan ] && [ "$renderers" = software ] && continue
      first=${best[$i]} second=${best[$((i + 1))]} theirs=""
      i=$((i + 2))
      [ -z "$peer" ] || { theirs=${best[$i]}; i=$((i + 1)); }
      awk -v map="$map" -v size="$size" -v kind="$kind" -v a="$first" -v b="$second" -v p="$theirs" 'BEGIN {
        an = kind == "software" ? "software 8-bit" : "Vulkan"
        bn = kind == "software" ? "true colour" : "1 sample"
        pn = kind == "software" ? "" : "OpenGL "
        if (p == "") printf "%s %-9s %s %7.1f fps, %s %7.1f fps\n", map, size, an, a, bn, b
        else printf "%s %-9s %s %7.1f fps (%.2f x), %s %7.1f fps (%.2f x) against %s%7.1f\n",
          map, size, an, a, a / p, bn, b, b / p, pn, p
      }'
    done
  done
done

[ "$renderers" = hardware ] && exit 0
best_of "own|$own_core|MAP12|1920x1080|+vid_rendermode 1 $single" "own|all|MAP12|1920x1080|+vid_rendermode 1"
awk -v one="${best[0]}" -v all="${best[1]}" -v cores="$(nproc)" 'BEGIN {
  printf "MAP12 1920x1080 software true colour: %.1f fps on one thread, %.1f fps on %d cores (%.2f x, target 2 x)\n",
    one, all, cores, all / one
}'

# The peak resident memory of one MAP12 walk at 1920 x 1080, in kilobytes.
peak() {
  local who=$1 out
  shift
  if [ "$who" = own ]; then
    window 1920x1080
    out=$(HOME="$home" taskset -c "$own_core" /usr/bin/time -v "$bin" -iwad "$wad" -nosound \
      +screenblocks "$screenblocks" +wipetype 0 +vid_maxfps 0 "$@" -timedemo "$home/walkMAP12.lmp" 2>&1 >/dev/null)
  else
    out=$(HOME="$home" taskset -c "$peer_core" /usr/bin/time -v "$peer" -iwad "$peer_wad" -nosound -window \
      -geom 1920x1080 -assign "screenblocks=$screenblocks" "render_wipescreen=0" "dsda_fps_limit=0" "$@" \
      -timedemo "$home/vanillaMAP12.lmp" 2>&1 >/dev/null)
  fi
  printf '%s\n' "$out" | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}
if [ -x /usr/bin/time ]; then
  sw=$(peak own +vid_rendermode 1 $single)
  hw=$(peak own +vid_rendermode 4 +gl_multithread 0)
  if [ -n "$peer" ]; then
    psw=$(peak peer -vidmode software)
    pgl=$(peak peer -vidmode gl)
    awk -v sw="$sw" -v hw="$hw" -v psw="$psw" -v pgl="$pgl" 'BEGIN {
      printf "peak memory, MAP12 1920x1080: software %.1f MiB against %.1f MiB (%.2f x), Vulkan %.1f MiB against OpenGL %.1f MiB (%.2f x)\n",
        sw / 1024, psw / 1024, sw / psw, hw / 1024, pgl / 1024, hw / pgl
    }'
  else
    awk -v sw="$sw" -v hw="$hw" 'BEGIN { printf "peak memory, MAP12 1920x1080: software %.1f MiB, Vulkan %.1f MiB\n", sw / 1024, hw / 1024 }'
  fi
fi

command -v hyperfine >/dev/null || { echo "hyperfine is not installed: run tools/install-deps.sh" >&2; exit 1; }
window 1280x720
printf 'wait 1; quit\n' >"$home/title.cfg"
# The one-tic demos with the wipe off in both, as in the walks: a wipe's fixed second would
# otherwise be most of either time.
commands=("env HOME=$home taskset -c $own_core $bin -iwad $wad -exec $home/title.cfg"
  "env HOME=$home taskset -c $own_core $bin -iwad $wad -nosound +wipetype 0 -timedemo $home/walkone.lmp")
[ -z "$peer" ] || commands+=("env HOME=$home taskset -c $peer_core $peer -iwad $peer_wad -nosound -window -geom 1280x720 -assign render_wipescreen=0 -timedemo $home/vanillaone.lmp")
hyperfine -N --warmup 1 --runs "$startup_runs" --export-json "$home/startup.json" "${commands[@]}" >/dev/null
python3 - "$home/startup.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
names = ["tarvex to its first title frame", "tarvex to its first frame of a one-tic demo",
         "the peer to its first frame of a one-tic demo"]
for name, result in zip(names, r):
    print("start-up, %s: median %.3f s (min %.3f s, %d runs)" % (name, result["median"], result["min"],
                                                                 len(result["times"])))
if len(r) == 3:
    print("start-up ratio, peer over tarvex, one-tic demo: %.2f x" % (r[2]["median"] / r[1]["median"]))
PY
