#!/usr/bin/env bash
# Installs what Tarvex builds against (Debian packages) and fetches the Freedoom WADs the tests
# read. Works as root or through sudo; safe to run again.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libstb-dev zlib1g-dev libbz2-dev liblzma-dev libutf8proc-dev
  python3 zip unzip libarchive-dev 7zip clang libclang-rt-14-dev
  rapidjson-dev hyperfine lua5.4 liblua5.4-dev lemon
  clang-format gdb
  # the GL node builder whose .gwa files the node tests and the node-builder comparison use
  glbsp
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Freedoom's IWADs are real data nobody here wrote: the best test input there is. The packages
# are only downloaded and unpacked, never installed, since they depend on another engine.
data="$here/data"
mkdir -p "$data"
if [ ! -f "$data/freedoom2.wad" ] || [ ! -f "$data/freedoom1.wad" ] || [ ! -f "$data/freedm.wad" ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  ( cd "$tmp"
    if ! apt-get download freedoom freedm >/dev/null 2>&1; then
      $SUDO apt-get update -qq
      apt-get download freedoom freedm >/dev/null
    fi
    for deb in ./*.deb; do dpkg-deb -x "$deb" x; done )
  find "$tmp/x" -name 'freedoom1.wad' -exec cp {} "$data/" \;
  find "$tmp/x" -name 'freedoom2.wad' -exec cp {} "$data/" \;
  find "$tmp/x" -name 'freedm.wad' -exec cp {} "$data/" \;
fi
