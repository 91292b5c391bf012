#!/usr/bin/env bash
# Runs one command with an X server and a Vulkan driver of its own, so picture and window tests
# are hermetic: a private Xvfb on a display number the server picks itself (-displayfd, so two
# runs side by side never race for one), lavapipe as the only Vulkan driver, and a private 0700
# runtime folder. The server is ended by its process id whatever the command does.
#
#   run-with-display.sh [--screen WxHxD] command [args...]
#
# Exits with the command's status; a missing Xvfb or lavapipe is a failure that names the script
# installing them, never a skip.
set -euo pipefail

screen=1920x1080x24
if [ "${1:-}" = --screen ]; then
  screen=$2
  shift 2
fi
[ $# -gt 0 ] || { echo "usage: $0 [--screen WxHxD] command [args...]" >&2; exit 2; }

if ! command -v Xvfb >/dev/null; then
  echo "Xvfb is not installed: run tools/install-deps.sh" >&2
  exit 1
fi
if [ -z "${VK_ICD_FILENAMES:-}" ]; then
  for icd in /usr/share/vulkan/icd.d/lvp_icd.x86_64.json /usr/share/vulkan/icd.d/lvp_icd.json; do
    if [ -f "$icd" ]; then
      export VK_ICD_FILENAMES=$icd
      break
    fi
  done
  if [ -z "${VK_ICD_FILENAMES:-}" ]; then
    echo "Mesa's lavapipe Vulkan driver is not installed: run tools/install-deps.sh" >&2
    exit 1
  fi
fi

runtime=$(mktemp -d)
chmod 700 "$runtime"
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT

mkfifo "$runtime/displayfd"
# -noreset: by default the server starts over when its last client leaves, and a test program
# that opens its next window during that reset finds no display.
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$runtime/displayfd" \
  >"$runtime/xvfb.log" 2>&1 &
server=$!
display=""
if ! read -r -t 20 display <"$runtime/displayfd" || [ -z "$display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$runtime/xvfb.log" >&2
  exit 1
fi

export DISPLAY=":$display"
export SDL_VIDEODRIVER=x11
export XDG_RUNTIME_DIR=$runtime
# The sanitizer build's leak check passes over what the display libraries keep (see the file).
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan-display.supp"
# The sanitizer runtime's record of the dynamic TLS blocks is kept by catching __tls_get_addr,
# and with the Vulkan driver's modules loaded it sometimes holds a range that is no memory at all:
# the exit's leak check then dies reading it ("Tracer caught signal 11") after a run that passed.
# The blocks are found without that record, through the thread's own table of them, which the
# check reads as it reads any heap memory.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0"
unset WAYLAND_DISPLAY
status=0
"$@" || status=$?
exit "$status"
