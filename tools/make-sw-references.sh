#!/usr/bin/env bash
# The classic pictures the software renderer's views are compared with, and the comparison.
#
#   tools/make-sw-references.sh [--compare] [VIEW...]
#
# With views named (MAP01, E1M2, ...) only those; without any, all 13.
#   tools/make-sw-references.sh             remakes tests/rendering/software/classicviews/*.png
#                                           with dsda-doom at 320 x 200
#   tools/make-sw-references.sh --compare   takes Tarvex's picture of every view with
#                                           build/release/tarvex (or $TARVEX) and prints its
#                                           agreement with the reference, in 8-bit and true
#                                           colour, and of true colour with 8-bit
#   tools/make-sw-references.sh --classify MASKS
#                                           takes Tarvex's 8-bit picture of every view, and
#                                           again with +r_dynlights 0 +r_skymode 0, prints the
#                                           shares of the kinds of disagreeing pixels
#                                           (sw-views.py classify) and writes each view's
#                                           classes as MASKS/IWAD-VIEW.png beside the two
#                                           pictures
#
# A view is the player-1 start of a map without monsters. dsda-doom plays a demo that stands
# still for 3 tics and pauses, with a PWAD that blanks the pause picture, and its screenshot key
# takes the picture under an X server of this script's own; Tarvex takes its screenshot 35 tics
# into the level; TARVEX_ARGS adds to its command line (e.g. "+r_dynlights 0"). REFERENCE_TICS
# makes dsda-doom stand still that many tics in place of 3 (a flickering light's phase at
# another level time), REFERENCE_OUT puts and reads the references in another folder. Run from
# anywhere; needs Xvfb, xdotool, to remake /usr/games/dsda-doom, to classify ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
views="freedoom2:1:1:MAP01 freedoom2:1:2:MAP02 freedoom2:1:3:MAP03 freedoom2:1:4:MAP04
freedoom2:1:5:MAP05 freedoom2:1:6:MAP06 freedoom2:1:7:MAP07 freedoom2:1:8:MAP08
freedoom2:1:9:MAP09 freedoom2:1:10:MAP10 freedoom1:1:1:E1M1 freedoom1:1:2:E1M2 freedoom1:1:3:E1M3"
out=${REFERENCE_OUT:-tests/rendering/software/classicviews}
work=$(mktemp -d)
[ -n "${KEEP_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
mode=make
if [ "${1:-}" = --compare ]; then
	mode=compare
	shift
elif [ "${1:-}" = --classify ]; then
	[ $# -ge 2 ] || { echo "--classify needs the folder of the masks" >&2; exit 2; }
	mode=classify
	masks=$2
	mkdir -p "$masks"
	shift 2
fi
if [ $# -gt 0 ]; then
	wanted=" $* "
	chosen=""
	for view in $views; do
		case "$wanted" in *" ${view##*:} "*) chosen="$chosen $view" ;; esac
	done
	views=$chosen
fi

# Runs inside the private X server: one view (work folder, IWAD, episode, map, name).
cat > "$work/classic.sh" <<'INNER'
set -eu
work=$1 iwad=$2 episode=$3 map=$4 name=$5
python3 "$ROOT/tools/sw-views.py" demo "$work/$name.lmp" "$episode" "$map" "$REFERENCE_TICS"
mkdir -p "$work/shots-$name"
HOME="$work/home-$name" /usr/games/dsda-doom -iwad "$ROOT/data/$iwad.wad" -nosound -window \
	-config "$work/classic.cfg" -shotdir "$work/shots-$name" -file "$work/blankpause.wad" \
	-playdemo "$work/$name.lmp" > "$work/$name.log" 2>&1 &
pid=$!
for _ in $(seq 100); do
	window=$(xdotool search --name dsda 2>/dev/null | head -1 || true)
	[ -n "$window" ] && break
	sleep 0.1
done
# The demo pauses in the tic after its still ones; the second and a half after that leaves it
# shown.
sleep "$(python3 -c "print($REFERENCE_TICS / 35 + 2.5)")"
xdotool windowfocus "$window" key --window "$window" F12
# The picture is whole once its last chunk is written. Then ended without its exit handler,
# which can stop to show a message box.
shot=""
for _ in $(seq 100); do
	shot=$(ls "$work/shots-$name"/*.png 2>/dev/null | head -1 || true)
	[ -n "$shot" ] && tail -c 8 "$shot" | grep -q IEND && break
	sleep 0.1
done
sleep 0.5
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
python3 "$ROOT/tools/sw-views.py" reference "$ROOT/data/$iwad.wad" "$shot" "$OUT/$iwad-$name.png"
INNER

# Tarvex's picture of one view (the same arguments, then the render mode, and optionally a name
# for the picture's variant with the arguments it adds).
cat > "$work/tarvex.sh" <<'INNER'
set -eu
work=$1 iwad=$2 name=$5 rendermode=$6 variant=${7:-} extra=${8:-}
dir="$work/tarvex-$name-$rendermode$variant"
mkdir -p "$dir/home/.config/tarvex"
printf '[GlobalSettings]\nvid_fullscreen=false\nwin_w=640\nwin_h=400\n' > "$dir/home/.config/tarvex/tarvex.ini"
echo "crosshair 0; wait 35; screenshot view; wait 2; quit" > "$dir/shot.cfg"
(cd "$dir" && HOME="$dir/home" ALSOFT_DRIVERS=null timeout 60 "$TARVEX" \
	-iwad "$ROOT/data/$iwad.wad" -nosound -nomonsters -rngseed 1 +vid_rendermode "$rendermode" \
	+vid_scalemode 6 +wipetype 0 +screenblocks 11 ${TARVEX_ARGS:-} $extra +map "$name" -exec "$dir/shot.cfg" > out.txt 2>&1)
shot=$(find "$dir" -name view.png | head -1)
[ -n "$shot" ] || { echo "$name: no screenshot" >&2; exit 1; }
cp "$shot" "$work/$name-$rendermode$variant.png"
INNER

export ROOT=$root OUT=$(realpath -m "$out") TARVEX=${TARVEX:-$root/build/release/tarvex}
export REFERENCE_TICS=${REFERENCE_TICS:-3}
tolerance=${TRUE_COLOUR_TOLERANCE:-16}
if [ $mode = make ]; then
	python3 tools/sw-views.py pwad "$work/blankpause.wad"
	cat > "$work/classic.cfg" <<'CFG'
screen_resolution "320x200"
use_fullscreen 0
videomode "Software"
screenblocks 11
usegamma 0
render_wipescreen 0
hudadd_demoprogressbar 0
hud_displayed 0
show_messages 0
hudadd_crosshair 0
dsda_exhud 0
input_spy 0 -1 -1 | 0 -1 -1 | 0 -1 -1
input_screenshot 216 -1 -1 | 216 -1 -1 | 216 -1 -1
CFG
	mkdir -p "$out"
	for view in $views; do
		IFS=: read -r iwad episode map name <<< "$view"
		# On a loaded machine the screenshot can come too late or torn: three tries.
		for try in 1 2 3; do
			rm -rf "$work/shots-$name"
			if XDG_RUNTIME_DIR=$work tests/support/run-with-display.sh --screen 320x200x24 \
				bash "$work/classic.sh" "$work" "$iwad" "$episode" "$map" "$name"; then
				echo "$out/$iwad-$name.png"
				break
			fi
			[ $try = 3 ] && { echo "$name: no reference picture" >&2; exit 1; }
		done
	done
elif [ $mode = classify ]; then
	for view in $views; do
		IFS=: read -r iwad episode map name <<< "$view"
		tests/support/run-with-display.sh --screen 640x400x24 \
			bash "$work/tarvex.sh" "$work" "$iwad" "$episode" "$map" "$name" 0
		tests/support/run-with-display.sh --screen 640x400x24 \
			bash "$work/tarvex.sh" "$work" "$iwad" "$episode" "$map" "$name" 0 -plain "+r_dynlights 0 +r_skymode 0"
		printf '%s %s ' "$iwad" "$name"
		python3 tools/sw-views.py classify "data/$iwad.wad" "$out/$iwad-$name.png" "$work/$name-0.png" \
			"$work/$name-0-plain.png" "$work/$name.ppm"
		montage "$out/$iwad-$name.png" "$work/$name-0.png" "$work/$name.ppm" -tile 3x1 -filter point \
			-geometry 640x400+2+2 "$masks/$iwad-$name.png"
	done
else
	for view in $views; do
		IFS=: read -r iwad episode map name <<< "$view"
		for rendermode in 0 1; do
			tests/support/run-with-display.sh --screen 640x400x24 \
				bash "$work/tarvex.sh" "$work" "$iwad" "$episode" "$map" "$name" "$rendermode"
		done
		# True colour shades between the 8-bit light rows: its colours count as equal within
		# TRUE_COLOUR_TOLERANCE of a channel.
		printf '%s %s 8-bit %s true-colour %s 8-bit/true-colour %s\n' "$iwad" "$name" \
			"$(python3 tools/sw-views.py compare "$work/$name-0.png" "$out/$iwad-$name.png")" \
			"$(python3 tools/sw-views.py compare "$work/$name-1.png" "$out/$iwad-$name.png" $tolerance)" \
			"$(python3 tools/sw-views.py compare "$work/$name-1.png" "$work/$name-0.png" $tolerance)"
	done
fi
