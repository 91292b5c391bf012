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
exec ./build/release/tarvex "$@"
