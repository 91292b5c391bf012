#!/usr/bin/env bash
# Tries every add-on of a folder on Freedoom 2 and prints one line for each: "loads" (a clean
# -norun start), "plays" (MAP01 started and played headless with no crash, VM abort or script
# error: each weapon the add-on defines given, selected and fired for a second, a use, a walk and
# a turn, the automap opened and closed, each menu its MENUDEF defines opened and closed, then
# 350 tics more), or the first error it stopped on, with its lump and line; a "plays" line names
# the weapons and menus it tried. Add-ons that declare a script version newer
# than the engine's, or that say they need another add-on (a top-level REQUIRES or DEPENDENCIES
# file), are skipped, and the line says why.
#
#   tools/check-addons.sh [-b TARVEX] [-j JOBS] [DIR]
#
# DIR defaults to ../shared/addons beside the repository (or beside the main checkout of a
# worktree); TARVEX (or the environment's
# TARVEX_BINARY) to build/release/tarvex; the IWAD is data/freedoom2.wad. The add-ons run side
# by side, each in a home of its own, with nothing of the user's configuration. The exit status
# is 0 whatever the add-ons do; 2 for a bad command line or a missing program or IWAD.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

binary=${TARVEX_BINARY:-$here/build/release/tarvex}
jobs=$(nproc)
while getopts "b:j:h" opt; do
  case "$opt" in
  b) binary=$OPTARG ;;
  j) jobs=$OPTARG ;;
  *)
    sed -n '9p' "$0" >&2
    exit 2
    ;;
  esac
done
shift $((OPTIND - 1))
# Beside the repository, or beside the main checkout when this is one of its worktrees.
default_dir() {
  local common
  [ -d "$here/../shared/addons" ] && { echo "$here/../shared/addons"; return; }
  common=$(git -C "$here" rev-parse --path-format=absolute --git-common-dir 2>/dev/null) || common=""
  if [ -n "$common" ] && [ -d "$(dirname "$common")/../shared/addons" ]; then
    echo "$(dirname "$common")/../shared/addons"
  else
    echo "$here/../shared/addons"
  fi
}
dir=${1:-$(default_dir)}
iwad=$here/data/freedoom2.wad

[ -x "$binary" ] || { echo "check-addons: no tarvex program at $binary" >&2; exit 2; }
[ -f "$iwad" ] || { echo "check-addons: no IWAD at $iwad (run tools/install-deps.sh)" >&2; exit 2; }
[ -d "$dir" ] || { echo "check-addons: no folder $dir" >&2; exit 2; }
binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")
dir=$(cd "$dir" && pwd)

# The top-level names of an add-on, one a line.
top_names() {
  if [ -d "$1" ]; then
    ls -1 "$1"
  elif command -v zipinfo >/dev/null && [[ "$1" == *.pk3 || "$1" == *.zip ]]; then
    zipinfo -1 "$1" 2>/dev/null | sed -n '/^[^/]*$/p'
  fi
}

# The first error of a start-up's output: the lump and line with the message after them. The
# KScript compiler prints its errors and warnings alike, so its lines count only when no "Script
# error" block came, and its one warning of that form (a replaced class that is missing) never.
first_error() {
  awk '
    /^Script error, ".*" line [0-9]+:$/ {
      where = $0; sub(/^Script error, "/, "", where); sub(/" line /, " line ", where); sub(/:$/, "", where)
      if ((getline message) > 0) { print where ": " message; found = 1; exit }
    }
    /^[^ ]+, line [0-9]+: / && !/: Replaced type .* not found for / && compiled == "" { compiled = $0 }
    END { if (!found && compiled != "") print compiled }
  ' "$1"
}

# The weapon classes a start-up's `dumpclasses Weapon` lists, one a line.
weapon_classes() {
  awk '/^ +[A-Za-z_][A-Za-z0-9_]*$/ { print $1 }' "$1" | sort -u
}
base_weapons=""
# The weapons the add-on of the last run defines: those the base game's list does not have. At
# most 24, so that a weapon pack still plays in its time.
addon_weapons() {
  { weapon_classes "$log" | comm -23 - <(printf '%s\n' "$base_weapons") | grep -vx 'Weapon' | head -n 24; } || true
}
# The menus the add-on's MENUDEF lumps define (LISTMENU and OPTIONMENU names), at most 12.
addon_menus() {
  local text
  if [ -d "$1" ]; then
    text=$(find "$1" -iname 'menudef*' -type f -exec cat {} + 2>/dev/null)
  else
    text=$(unzip -Cp "$1" 'menudef*' '*/menudef*' 2>/dev/null || true)
  fi
  { printf '%s\n' "$text" | tr -d '\r' |
    grep -oiE '^[[:space:]]*(listmenu|optionmenu)[[:space:]]+"?[A-Za-z0-9_]+' |
    awk '{ gsub(/"/, "", $2); print $2 }' | sort -u | head -n 12; } || true
}
# The console script of the play: god mode, then each weapon given, selected and fired for a
# second, a use, a walk and a turn, the automap, each menu, and 350 tics more. Cheats are allowed
# first: an add-on whose skills disable them would refuse the god mode and every give. One line:
# each line of an exec file runs on its own, and a wait holds only the rest of its line.
play_script() {
  local line="wait 5; sv_cheats 1; god"
  for weapon in $1; do
    line+="; give $weapon; wait 2; use $weapon; wait 25; +attack; wait 35; -attack; wait 10"
  done
  line+="; +use; wait 2; -use; wait 5; +forward; wait 35; -forward; +right; wait 10; -right"
  line+="; togglemap; wait 10; togglemap; wait 5"
  for menu in $2; do
    line+="; openmenu $menu; wait 10; closemenu; wait 5"
  done
  echo "$line; wait 350; quit"
}

# One add-on: its line goes to the file $2.
check_one() {
  local addon=$1 out=$2 name home status
  name=$(basename "$addon")
  home=$(mktemp -d "${TMPDIR:-/tmp}/tarvex_addon_XXXXXX")
  local log=$home/log.txt
  if top_names "$addon" | grep -qiE '^(requires|dependencies)(\.txt|\.md)?$'; then
    echo "$name: skipped, needs another add-on" >"$out"
    rm -rf "$home"
    return
  fi
  run() {
    (cd "$home" && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" timeout 90 "$binary" -iwad "$iwad" \
      -file "$addon" -nosound "$@") >"$log" 2>&1
  }
  status=0
  run -norun +dumpclasses Weapon || status=$?
  if grep -q "requires a newer version of Tarvex" "$log"; then
    echo "$name: skipped, declares $(grep -o 'KScript version [0-9.]*' "$log" | head -1), newer than this engine's" >"$out"
  elif [ "$status" -ne 57 ]; then
    local error
    error=$(first_error "$log")
    [ -n "$error" ] || error="exit status $status: $(grep -v '^\s*$' "$log" | tail -n 1)"
    echo "$name: $error" >"$out"
  else
    local weapons menus
    weapons=$(addon_weapons)
    menus=$(addon_menus "$addon")
    play_script "$weapons" "$menus" >"$home/play.cfg"
    status=0
    run +map MAP01 -exec play.cfg || status=$?
    local error
    error=$(first_error "$log")
    if [ -z "$error" ] && grep -qE 'VM execution aborted|Script error' "$log"; then
      error=$(grep -m 1 -E 'VM execution aborted|Script error' "$log")
    fi
    if [ -n "$error" ]; then
      echo "$name: loads; in play: $error" >"$out"
    elif grep -qE '\(signal [0-9]+\)$' "$log"; then
      echo "$name: loads; in play: crashed: $(grep -m 1 -E '\(signal [0-9]+\)$' "$log")" >"$out"
    elif [ "$status" -ne 0 ]; then
      echo "$name: loads; in play: exit status $status: $(grep -v '^\s*$' "$log" | tail -n 1)" >"$out"
    else
      echo "$name: plays (weapons: $(echo $weapons | tr ' ' ',' | sed 's/^$/none/'); menus: $(echo $menus | tr ' ' ',' | sed 's/^$/none/'))" >"$out"
    fi
  fi
  rm -rf "$home"
}

# The base game's weapons, from a start-up with no add-on.
base_home=$(mktemp -d "${TMPDIR:-/tmp}/tarvex_addon_XXXXXX")
(cd "$base_home" && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$base_home" timeout 90 "$binary" -iwad "$iwad" \
  -nosound -norun +dumpclasses Weapon) >"$base_home/log.txt" 2>&1 || true
base_weapons=$(weapon_classes "$base_home/log.txt")
rm -rf "$base_home"

results=$(mktemp -d "${TMPDIR:-/tmp}/tarvex_addons_XXXXXX")
trap 'rm -rf "$results"' EXIT
addons=()
for addon in "$dir"/*; do
  case "$addon" in
  *.pk3 | *.PK3 | *.wad | *.WAD | *.zip | *.ZIP) addons+=("$addon") ;;
  *) [ -d "$addon" ] && addons+=("$addon") ;;
  esac
done
running=0
for i in "${!addons[@]}"; do
  check_one "${addons[$i]}" "$results/$(printf '%04d' "$i")" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true
cat "$results"/* 2>/dev/null || true
