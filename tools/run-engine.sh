#!/usr/bin/env bash
# Installs the dependencies, builds the Release engine and runs it on Freedoom: Phase 2.
# Arguments are passed on to tarvex (default: -iwad data/freedoom2.wad).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target tarvex
if [ $# -eq 0 ]; then set -- -iwad "$here/data/freedoom2.wad"; fi
# Without a display there is no window to open: the game runs headless, as the tests run it.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-engine: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), running headless" >&2
fi
exec ./build/release/tarvex "$@"
