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
  python3 zip unzip libarchive-dev 7zip clang libclang-rt-14-dev lld
  rapidjson-dev hyperfine lua5.4 liblua5.4-dev lemon
  clang-format gdb
  # the GL node builder whose .gwa files the node tests and the node-builder comparison use
  glbsp
  # Embree's single-ray intersection, the level-mesh ray benchmark's anchor
  libembree-dev
  # Vulkan: the loader and its entry-point loader, the run-time GLSL compiler, the validation
  # layer the tests run under, and vulkaninfo/vkcube as the tests' and benchmarks' peers
  libvulkan-dev libvulkan-volk-dev glslang-dev glslang-tools spirv-tools vulkan-validationlayers
  vulkan-tools
  # the window, input and the X server the picture tests start
  libsdl2-dev libx11-dev libxtst-dev xvfb xdotool openbox x11-utils imagemagick tmux
  # GTK 3, which the fatal-error window loads at run time (its headers only for the test that
  # reads the window back), and GTK 2, which it falls back to
  libgtk-3-dev libgtk2.0-0
  # sound through OpenAL Soft (its wave back end serves the tests) and the decoders
  libopenal-dev libsndfile1-dev libmpg123-dev sox
  # each encoded format's own encoder and decoder, the sound decoding tests' peers
  flac vorbis-tools opus-tools lame mpg123
  # music: FluidSynth with Debian's General MIDI fonts, and its command line as the tests' peer
  libfluidsynth-dev timgm6mb-soundfont fluid-soundfont-gm fluidsynth
  # an independent ReplayGain 1.0 analysis, the replay-gain tests' peer
  libreplaygain-dev
  libwildmidi-dev freepats wildmidi
  # tracker modules and game-music files; xmp's command line is the module tests' peer
  libxmp-dev libdumb1-dev libgme-dev xmp
  # the OPL emulators (MAME, DOSBox and Nuked cores) the OPL MIDI device drives
  libadplug-dev
  # WebP pictures; the tests' independent image encoders and decoders
  libwebp-dev libqoi-dev ffmpeg xbrzscale
  # VP8 and VP9 movies: libvpx decodes them (and its encoder writes the tests'); vpxdec is the
  # tests' and benchmark's peer
  libvpx-dev vpx-tools
  # the glyphs tools/make-consolefont.py turns into the base archive's console font
  unifont
  # TrueType fonts through FreeType; DejaVu is the face the font tests render
  libfreetype-dev fonts-dejavu-core
  # the widget toolkit's text faces, copied into the base archive at build time; libpng is the
  # widget PNG decoder's reference in its tests
  fonts-noto-core libpng-dev
  # the widget toolkit's SVG pictures, drawn by librsvg
  librsvg2-dev
  # the launcher and crash-report checks: the clipboard read back, and librsvg's command line as
  # the SVG pictures' peer
  xclip librsvg2-bin
  # an independent reader of the model formats, for the model tests and benchmark only
  libassimp-dev assimp-utils
  # the script JIT's code generator (linked statically), and LuaJIT for the VM benchmark
  libasmjit-dev luajit
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Bookworm's lavapipe (22.3) reports no descriptor indexing, which the render device needs; the
# backports suite's Mesa has it. The suite is added from the machine's own Debian source entry, so
# a mirror or snapshot the machine uses is kept.
if ! dpkg-query -W -f='${Version}' mesa-vulkan-drivers 2>/dev/null | grep -q '^2[5-9]'; then
  if ! apt-cache policy 2>/dev/null | grep -q 'bookworm-backports'; then
    uri=$(cat /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null |
      sed -nE 's/^URIs: *([^ ]+).*/\1/p; s/^deb +(\[[^]]*\] +)?([^ ]+).*/\2/p' |
      grep -v security | head -n1 || true)
    echo "deb ${uri:-http://deb.debian.org/debian} bookworm-backports main" |
      $SUDO tee /etc/apt/sources.list.d/bookworm-backports.list >/dev/null
  fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
    -t bookworm-backports mesa-vulkan-drivers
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
