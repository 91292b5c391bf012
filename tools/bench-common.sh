# Sourced by the timing scripts: the program to time, Freedoom 2, and a throw-away home folder so
# that no user configuration takes part. Sets `here` (the tree), `bin`, `wad` and `home` (the
# current folder from then on, removed at exit) and `pin`, the command that holds a run to one
# core (the fourth) when the machine has more than three. The script's first argument, when
# given, is the program; without it the Release build is made and timed.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ $# -ge 1 ]; then
  bin=$(realpath "$1")
else
  (cd "$here" && cmake --preset release >/dev/null && cmake --build --preset release --target tarvex >/dev/null)
  bin="$here/build/release/tarvex"
fi
wad="$here/data/freedoom2.wad"
[ -f "$wad" ] || { echo "missing $wad: run tools/install-deps.sh first" >&2; exit 1; }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config/tarvex"
cd "$home"
pin=()
if [ "$(nproc)" -gt 3 ] && command -v taskset >/dev/null; then pin=(taskset -c 3); fi

# The renderers' MAP12 game, recorded once without a window into the demo NAME (NAME.lmp in the
# current folder), with extra arguments passed on: 1,400 tics in which the player fires at the
# start, so that the noise wakes the monsters, then walks and turns about the start area (in god
# mode, so that the view stays at eye height rather than lying on the floor once killed), so
# that the frames see much of the map rather than one view.
record_map12_game() {
  local name=$1
  shift
  printf '%s\n' 'god' 'wait 2; +attack' 'wait 40; -attack; +forward; +right' 'wait 300; -right' \
    'wait 700; +left' 'wait 900; -left; -forward; +back' 'wait 1100; -back; +right' \
    'wait 1400; quit' >"$home/map12game.cfg"
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" "$bin" -iwad "$wad" -nosound -rngseed 1 +map MAP12 \
    +i_timescale 100000 "$@" -record "$name" -exec map12game.cfg >/dev/null 2>&1 ||
    { echo "recording the MAP12 game failed" >&2; exit 1; }
}
