#!/usr/bin/env bash
# Tries every add-on of a folder on Freedoom 2 and prints one line for each: "loads" (a clean
# -norun start), "plays" (MAP01 started and 350 tics run headless with no script error), or the
# first error it stopped on, with its lump and line. Add-ons that declare a script version newer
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
  run -norun || status=$?
  if grep -q "requires a newer version of Tarvex" "$log"; then
    echo "$name: skipped, declares $(grep -o 'KScript version [0-9.]*' "$log" | head -1), newer than this engine's" >"$out"
  elif [ "$status" -ne 57 ]; then
    local error
    error=$(first_error "$log")
    [ -n "$error" ] || error="exit status $status: $(grep -v '^\s*$' "$log" | tail -n 1)"
    echo "$name: $error" >"$out"
  else
    echo "wait 350; quit" >"$home/play.cfg"
    status=0
    run +map MAP01 -exec play.cfg || status=$?
    local error
    error=$(first_error "$log")
    if [ -z "$error" ] && grep -qE 'VM execution aborted|Script error' "$log"; then
      error=$(grep -m 1 -E 'VM execution aborted|Script error' "$log")
    fi
    if [ -n "$error" ]; then
      echo "$name: loads; in play: $error" >"$out"
    elif [ "$status" -ne 0 ]; then
      echo "$name: loads; in play: exit status $status: $(grep -v '^\s*$' "$log" | tail -n 1)" >"$out"
    else
      echo "$name: plays" >"$out"
    fi
  fi
  rm -rf "$home"
}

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
