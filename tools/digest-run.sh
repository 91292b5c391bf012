#!/usr/bin/env bash
# Runs a fixed state-digest game with the tarvex program BINARY and prints its digest lines, from
# the test mod whose thinker prints "digest MAP MAPTIME ACTORS HASH" every 35 tics. Two builds
# that simulate alike print the same lines, so comparing this output across builds compares
# their simulations. The games:
#   the default: Freedoom 2's MAP01 for 1,050 tics of scripted input (walking, turning, firing,
#     using);
#   --fight: the same map on skill 4 for 2,100 tics, every monster set on the player (in god
#     mode) at the second tic, so that they shoot, hit each other and fight among themselves.
#   --fight12: the fight on Freedoom 2's MAP12, the busiest map, for 2,100 tics (its digest
#     starts from the first clip, since MAP12 has no tech pillar).
#   --acs: the walk with an ACS library on the map (tests/game/acs_digest_fixture): its scripts
#     draw random numbers, wait drawn times, pool texts and count things, and the digest takes in
#     what they hold.
#   --fraggle: the walk with a FraggleScript source for MAP01 (tests/game/fraggle_digest_fixture):
#     its scripts spawn, move and kill imps, move a floor, fade a light and wait drawn times, and
#     the digest takes in their waits and variables.
#   digest-run.sh BINARY [GAME]                  the game, played live (GAME: one of the above)
#   digest-run.sh BINARY [GAME] --record DEMO    the same, recorded into the demo file DEMO
#   digest-run.sh BINARY [GAME] --play DEMO [ARGS...]
#                                                DEMO played back (as a timed demo), with ARGS
#                                                added to the command line (cosmetic settings)
# A live run's key commands reach the game through the local command builder, whose lead over
# the game depends on the machine's pace; a played-back demo gives every build the very same tic
# commands, so the cross-build comparison plays one recording back in each build.
# The run is hermetic: its own home folder, no display, only the tree's data folder searched, and
# a fixed seed, since the things of the map draw their first tics at random. With
# TARVEX_DIGEST_DISPLAY=1 the run keeps the caller's display (a private one, from
# tests/support/run-with-display.sh) and sound, to show that a window, a renderer and sound
# leave the simulation as it is.
set -euo pipefail
usage() {
  echo "usage: $0 BINARY [--fight | --fight12 | --acs | --fraggle] [--record DEMO | --play DEMO [ARGS...]]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
binary=$(realpath "$1")
shift
game=walk
if [ "${1:-}" = --fight ]; then
  game=fight
  shift
elif [ "${1:-}" = --fight12 ]; then
  game=fight12
  shift
elif [ "${1:-}" = --acs ]; then
  game=acs
  shift
elif [ "${1:-}" = --fraggle ]; then
  game=fraggle
  shift
fi
mode=live
demo=""
extra=()
if [ $# -ge 2 ] && { [ "$1" = --record ] || [ "$1" = --play ]; }; then
  mode=${1#--}
  demo=$(realpath -m "$2")
  shift 2
  [ "$mode" = play ] || [ $# -eq 0 ] || usage
  extra=("$@")
elif [ $# -ne 0 ]; then
  usage
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config/tarvex"
printf '[IWADSearch.Directories]\nPath=$DOOMWADDIR\n[FileSearch.Directories]\nPath=$DOOMWADDIR\n' \
  >"$home/.config/tarvex/tarvex.ini"
# Each line's wait counts from the start of the run, so the input is laid out in game tics.
# The clock runs so far ahead of the simulation (a clock tic is under a third of a microsecond,
# shorter than any game tic) that the local command builder always stands at its limit of tics
# built ahead: the delay from a key command to the tic that carries it is then the same on every
# run, however loaded the machine is. At a slower clock a game tic could end within one clock
# tic, the builder fell one tic behind, and a key landed one tic later in about one run of
# twenty.
map=MAP01
[ "$game" = fight12 ] && map=MAP12
if [ "$game" != fight ] && [ "$game" != fight12 ]; then
  cat >"$home/run.cfg" <<'CFG'
wait 35; +forward
wait 140; -forward; +right
wait 210; -right; +attack
wait 245; -attack; +use
wait 280; -use; +strafe; +left
wait 420; -left; -strafe; +back
wait 525; -back
wait 1050; quit
CFG
  mods=(-file "$here/tests/game/digest_fixture")
  [ "$game" = acs ] && mods+=(-file "$here/tests/game/acs_digest_fixture")
  [ "$game" = fraggle ] && mods+=(-file "$here/tests/game/fraggle_digest_fixture")
  gameargs=()
else
  printf 'god\nwait 2100; quit\n' >"$home/run.cfg"
  mods=(-file "$here/tests/game/digest_fixture" -file "$here/tests/game/wake_fixture")
  gameargs=(-skill 4)
fi
status=0
case $mode in
  live) args=("${gameargs[@]}" -rngseed 1 +map "$map" +i_timescale 100000 -exec run.cfg) ;;
  record) args=("${gameargs[@]}" -rngseed 1 +map "$map" +i_timescale 100000 -record "${demo%.lmp}" -exec run.cfg) ;;
  play) args=(-timedemo "$demo" "${extra[@]}") ;;
esac
headless=(-u DISPLAY -u WAYLAND_DISPLAY)
[ "${TARVEX_DIGEST_DISPLAY:-0}" = 1 ] && headless=()
output=$(cd "$home" && env "${headless[@]}" HOME="$home" DOOMWADDIR="$here/data" \
  timeout 300 "$binary" -iwad freedoom2.wad "${mods[@]}" "${args[@]}" 2>&1) ||
  status=$?
if [ "$status" -ne 0 ]; then
  printf '%s\n' "$output" >&2
  echo "$0: tarvex exited with status $status" >&2
  exit 1
fi
printf '%s\n' "$output" | grep '^digest ' || {
  printf '%s\n' "$output" >&2
  echo "$0: the run printed no digest line" >&2
  exit 1
}
