#!/usr/bin/env bash
# Times the simulation and the start-up of tarvex against dsda-doom (installed as a program of
# its own, /usr/games/dsda-doom or the program DSDA_DOOM names), each pinned to a core of its own, and prints both figures and
# the ratio (tarvex's speed over dsda-doom's; above 1 tarvex is faster). Without dsda-doom only
# tarvex's own figures are printed. The benchmarks:
#   standing: Freedoom 2's MAP12 on skill 3 for 21,000 tics, the player standing and firing at
#     tics 0, 35 and 70 (the first press held until the pistol is up), timed playback without
#     drawing, best of five runs, the two engines alternating;
#   crowd: the map tools/make-demonmap.py writes (2,000 Demons around the player's square),
#     woken by a shot at the start, 2,100 tics, the same way;
#   start-up: a headless "tarvex -norun" with hyperfine (when installed), four runs a timing run;
#   first tic: the whole process of a one-tic timed playback of MAP01 without drawing, in both
#     engines (the start-up to the first tic and the exit after it), four runs a timing run, the
#     two engines alternating, the median of each;
#   memory: the peak resident memory of the standing run (GNU time's -v), both engines.
# Both engines play one input: tools/make-bench-demos.py writes it as a classic Doom II demo for
# dsda-doom and as a KDEM demo for tarvex. The crowd map is given nodes by glbsp when it is
# installed, so that both engines load the same map; without it only tarvex times the crowd.
# The cores are BENCH_CORE (3) for tarvex and BENCH_PEER_CORE (5) for dsda-doom; RUNS (5) sets
# how many runs each timing takes the best of.
# Usage: tools/bench-peers-sim.sh [path/to/tarvex]; without a path the Release build is made.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
peer=${DSDA_DOOM:-/usr/games/dsda-doom}
[ -x "$peer" ] || peer=""
runs=${RUNS:-5}
core=${BENCH_CORE:-3}
peercore=${BENCH_PEER_CORE:-5}
pin=()
peerpin=()
if command -v taskset >/dev/null && [ "$(nproc)" -gt "$((core > peercore ? core : peercore))" ]; then
  pin=(taskset -c "$core")
  peerpin=(taskset -c "$peercore")
fi

tarvex() {
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" "${pin[@]}" "$bin" -iwad "$wad" -nosound "$@" 2>&1
}
dsda() {
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    "${peerpin[@]}" "$peer" -iwad "$wad" -nosound -nomusic "$@" 2>&1
}

# The demos: a three-tic recording by tarvex gives the KDEM's header, the tool writes both.
# make_demos NAME MAP SKILL TICS FIRE [ARGS...]: NAME.lmp (classic) and NAME-kdem.lmp.
make_demos() {
  local name=$1 map=$2 skill=$3 tics=$4 fire=$5
  shift 5
  printf 'wait 3; quit\n' >template.cfg
  tarvex "$@" -skill "$skill" -rngseed 1 +map "$map" +i_timescale 100000 -record "$name-template" \
    -exec template.cfg >/dev/null || { echo "recording the $map template failed" >&2; exit 1; }
  python3 "$here/tools/make-bench-demos.py" "$name-template.lmp" "$map" "$skill" "$tics" "$fire" \
    "$name.lmp" "$name-kdem.lmp"
}

python3 "$here/tools/make-demonmap.py" demons-nonodes.wad
crowdpeer=0
if command -v glbsp >/dev/null && glbsp -q demons-nonodes.wad -o demons.wad >glbsp.log 2>&1; then
  crowdpeer=1
else
  cp demons-nonodes.wad demons.wad
fi
make_demos map12 MAP12 3 21000 0:25,35:10,70:10
make_demos crowd MAP01 3 2100 0:30 -file demons.wad
make_demos first MAP01 3 1 0:1

# Seconds a timed playback took, from each engine's "timed N gametics in ..." line: tarvex gives
# the rate, dsda-doom the frames per second; both over the demo's tics.
tarvex_seconds() {
  printf '%s\n' "$1" | awk '$1 == "timed" { r = $7; sub(/^\(/, "", r); printf "%.4f\n", $2 / r }'
}
dsda_seconds() {
  printf '%s\n' "$1" | awk '$1 == "Timed" { printf "%.4f\n", $2 / $(NF - 3) }'
}
# bench LABEL TICS TARVEX-ARGS -- PEER-ARGS: best of $runs, alternating, then the line.
bench() {
  local label=$1 tics=$2
  shift 2
  local targs=() pargs=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do targs+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  pargs=("$@")
  local best="" pbest="" out s
  for attempt in $(seq "$runs"); do
    out=$(tarvex "${targs[@]}" -nodraw) || { printf '%s\n' "$out" >&2; exit 1; }
    s=$(tarvex_seconds "$out")
    [ -n "$s" ] || { printf '%s\n' "$out" >&2; echo "tarvex printed no timing" >&2; exit 1; }
    best=$(awk -v a="$s" -v b="$best" 'BEGIN { print (b == "" || a < b) ? a : b }')
    if [ ${#pargs[@]} -gt 0 ]; then
      out=$(dsda "${pargs[@]}" -nodraw) || { printf '%s\n' "$out" >&2; exit 1; }
      s=$(dsda_seconds "$out")
      [ -n "$s" ] || { printf '%s\n' "$out" >&2; echo "dsda-doom printed no timing" >&2; exit 1; }
      pbest=$(awk -v a="$s" -v b="$pbest" 'BEGIN { print (b == "" || a < b) ? a : b }')
    fi
  done
  awk -v l="$label" -v n="$tics" -v t="$best" -v p="$pbest" 'BEGIN {
    if (p == "") { printf "%-22s tarvex %7.0f tics/s (%.3f s)\n", l, n / t, t; exit }
    printf "%-22s tarvex %7.0f tics/s (%.3f s), dsda-doom %7.0f tics/s (%.3f s): %.2f x\n",
      l, n / t, t, n / p, p, p / t
  }'
}

peerargs=()
[ -n "$peer" ] && peerargs=(-- -timedemo map12.lmp)
bench "standing, MAP12" 21000 -timedemo map12-kdem.lmp "${peerargs[@]}"
peerargs=()
[ -n "$peer" ] && [ "$crowdpeer" = 1 ] && peerargs=(-- -file demons.wad -timedemo crowd.lmp)
bench "crowd, 2,000 Demons" 2100 -file demons.wad -timedemo crowd-kdem.lmp "${peerargs[@]}"

if command -v hyperfine >/dev/null; then
  # "-norun" ends with status 1337 (57 to the shell), which hyperfine would count as a failure.
  hyperfine -N -i --warmup 2 --runs "$((runs * 4))" --export-json startup.json \
    "env -u DISPLAY -u WAYLAND_DISPLAY HOME=$home ${pin[*]} $bin -iwad $wad -nosound -norun" >/dev/null 2>&1
  python3 - startup.json <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"][0]
wrong = [code for code in r["exit_codes"] if code != 57]
if wrong:
    sys.exit("start-up did not end as -norun does (status 57): %s" % sorted(set(wrong)))
print("%-22s tarvex %.3f s (median of %d, min %.3f s)" % ("start-up, -norun", r["median"], len(r["times"]), r["min"]))
PY
else
  echo "start-up: hyperfine is not installed"
fi

# Milliseconds of one run of a command, its output dropped.
run_ms() {
  local start
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  echo $((($(date +%s%N) - start) / 1000000))
}
median() {
  sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
firstms=() peerfirstms=()
for attempt in $(seq "$((runs * 4))"); do
  firstms+=("$(run_ms tarvex -timedemo first-kdem.lmp -nodraw)")
  [ -n "$peer" ] && peerfirstms+=("$(run_ms dsda -timedemo first.lmp -nodraw)")
done
t=$(printf '%s\n' "${firstms[@]}" | median)
if [ -n "$peer" ]; then
  p=$(printf '%s\n' "${peerfirstms[@]}" | median)
  awk -v l="start-up, first tic" -v t="$t" -v p="$p" -v n="${#firstms[@]}" 'BEGIN {
    printf "%-22s tarvex %.0f ms, dsda-doom %.0f ms (medians of %d): %.2f x\n", l, t, p, n, p / t
  }'
else
  printf '%-22s tarvex %s ms (median of %d)\n' "start-up, first tic" "$t" "${#firstms[@]}"
fi

# Peak resident memory in KiB of a command, from GNU time.
peak_kib() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}
if [ -x /usr/bin/time ]; then
  mem=$(peak_kib env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" "$bin" -iwad "$wad" -nosound \
    -timedemo map12-kdem.lmp -nodraw)
  if [ -n "$peer" ]; then
    pmem=$(peak_kib env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" SDL_VIDEODRIVER=dummy \
      SDL_AUDIODRIVER=dummy "$peer" -iwad "$wad" -nosound -nomusic -timedemo map12.lmp -nodraw)
    awk -v t="$mem" -v p="$pmem" 'BEGIN {
      printf "%-22s tarvex %.1f MiB, dsda-doom %.1f MiB: %.2f x\n", "peak memory, MAP12", t / 1024, p / 1024, t / p
    }'
  else
    awk -v t="$mem" 'BEGIN { printf "%-22s tarvex %.1f MiB\n", "peak memory, MAP12", t / 1024 }'
  fi
else
  echo "peak memory: /usr/bin/time is not installed"
fi
