#!/usr/bin/env bash
# Runs the fixed state-digest game with the tarvex program BINARY and prints its digest lines:
# Freedoom 2's MAP01 for 1,050 tics of scripted input, with the test mod whose thinker prints
# "digest MAP MAPTIME ACTORS HASH" every 35 tics. Two builds that simulate alike print the same
# lines, so comparing this output across builds compares their simulations.
#   digest-run.sh BINARY               the scripted game, played live
#   digest-run.sh BINARY --record DEMO the same, recorded into the demo file DEMO
#   digest-run.sh BINARY --play DEMO   DEMO played back (as a timed demo)
# A live run's key commands reach the game through the local command builder, whose lead over
# the game depends on the machine's pace; a played-back demo gives every build the very same tic
# commands, so the cross-build comparison plays one recording back in each build.
# The run is hermetic: its own home folder, no display, only the tree's data folder searched, and
# a fixed seed, since the things of the map draw their first tics at random.
set -euo pipefail
mode=live
demo=""
if [ $# -eq 3 ] && { [ "$2" = --record ] || [ "$2" = --play ]; }; then
  mode=${2#--}
  demo=$(realpath -m "$3")
elif [ $# -ne 1 ]; then
  echo "usage: $0 BINARY [--record DEMO | --play DEMO]" >&2
  exit 2
fi
binary=$(realpath "$1")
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
status=0
case $mode in
  live) args=(-rngseed 1 +map MAP01 +i_timescale 100000 -exec run.cfg) ;;
  record) args=(-rngseed 1 +map MAP01 +i_timescale 100000 -record "${demo%.lmp}" -exec run.cfg) ;;
  play) args=(-timedemo "$demo") ;;
esac
output=$(cd "$home" && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" DOOMWADDIR="$here/data" \
  timeout 300 "$binary" -iwad freedoom2.wad -file "$here/tests/game/digest_fixture" "${args[@]}" 2>&1) ||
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
