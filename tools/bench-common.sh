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
