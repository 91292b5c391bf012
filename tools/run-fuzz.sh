#!/usr/bin/env bash
# Builds the clang fuzz configuration (build/fuzz), makes the seed corpora and runs every harness
# for SECONDS (default 20), side by side on half the cores (TARVEX_FUZZ_JOBS sets how many).
# TARVEX_FUZZ_SEED fixes libFuzzer's random seed, so a run walks the same inputs every time.
# Corpora grow in build/fuzz/corpus/<harness>; a crash, hang or huge allocation leaves its input
# in build/fuzz/findings/<harness>/ and makes the script fail. With --compile-only it compiles
# every unit the harnesses link and stops: tools/run-tests.sh compiles them beside other tests and
# links and runs them later, once the sanitizer tree's test programs are gone (the linked
# harnesses are some four gigabytes, and the two together filled a CI machine's disk).
set -uo pipefail

compile_only=0
if [ "${1:-}" = --compile-only ]; then
	compile_only=1
	shift
fi
seconds=${1:-20}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$here/build/fuzz"
harnesses=(fuzz_wad fuzz_zip fuzz_7z fuzz_decompressors fuzz_serializer fuzz_kscript fuzz_kscript_compile
	fuzz_mapinfo fuzz_umapinfo fuzz_decorate fuzz_nodebuild fuzz_mapload fuzz_xlat fuzz_textmap fuzz_textures fuzz_anm fuzz_mve fuzz_smacker fuzz_ivf
	fuzz_movers fuzz_dehacked fuzz_savegame fuzz_demo fuzz_netcommands fuzz_netpackets fuzz_natives fuzz_bindings fuzz_secrets
	fuzz_decaldef fuzz_dialogue fuzz_obituaries fuzz_botdefinitions fuzz_specials fuzz_vkallocator fuzz_sbarinfo fuzz_triangulation fuzz_automapshapes
	fuzz_sounddata fuzz_reverbs fuzz_fonts fuzz_acsmodule fuzz_acsinterp fuzz_fraggle fuzz_jit fuzz_vkshaders fuzz_colormaps fuzz_swtextures fuzz_voxels fuzz_swscene fuzz_voxeldefs fuzz_skins fuzz_sndseq fuzz_sndinfo fuzz_midisource fuzz_playlist fuzz_menudef fuzz_savelist fuzz_scenebuild fuzz_startscreens fuzz_gldefs fuzz_models fuzz_modeldef fuzz_intermission
	fuzz_widgetpng fuzz_widgetfonts fuzz_launcherlanguages fuzz_lightmapfile
	fuzz_language fuzz_picturemipmaps)

set -e
# Line tables are all a finding's stack needs, and they halve the objects the harnesses link.
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
	-DTARVEX_FUZZ=ON -DTARVEX_BUILD_TESTS=OFF -DTARVEX_BUILD_BENCH=OFF >/dev/null
if [ "$compile_only" -eq 1 ]; then
	mapfile -t objects < <(ninja -C "$build" -t inputs "${harnesses[@]}" | grep '\.o$')
	ninja -C "$build" "${objects[@]}"
	exit 0
fi
cmake --build "$build" --target "${harnesses[@]}"
"$here/fuzz/make-seeds.sh" "$build/seeds"
# The savegame harness writes its own seeds: savegames the engine makes of Freedoom 2 maps.
TARVEX_FUZZ_SAVEGAME_SEEDS="$build/seeds/savegame" ASAN_OPTIONS=detect_leaks=0 "$build/fuzz/fuzz_savegame" -runs=0
set +e

# How long an input may grow: the readers of add-ons' lumps keep limits (nesting, list numbers,
# array and picture sizes) that only inputs of a megabyte or more reach, far past what libFuzzer
# would otherwise let an input grow to; 0 leaves it to libFuzzer (the largest seed).
max_len_of() {
	case $1 in
	fuzz_sndinfo) echo 3000000 ;;
	fuzz_sbarinfo | fuzz_menudef | fuzz_models) echo 2000000 ;;
	fuzz_fraggle | fuzz_sounddata) echo 1000000 ;;
	fuzz_textures | fuzz_picturemipmaps) echo 400000 ;;
	fuzz_acsmodule) echo 300000 ;;
	fuzz_gldefs | fuzz_modeldef | fuzz_sndseq | fuzz_language) echo 100000 ;;
	*) echo 0 ;;
	esac
}

# Harnesses side by side, each with its own log, corpus and findings: they all run for the same
# SECONDS, so together they take a fraction of the time in a row. Half the cores by default: a
# harness fails an input that takes over a second, and a machine loaded past its cores slows a
# slow input (a burst of spawned actors) that far.
run_harness() {
	local h=$1
	local seeds="$build/seeds/${h#fuzz_}"
	local corpus="$build/corpus/$h"
	local findings="$build/findings/$h"
	# A harness without seeds of its own starts from the empty input.
	mkdir -p "$corpus" "$findings" "$seeds"
	# The DECORATE harness builds state code into the class registry it keeps across inputs, and
	# the type-name strings of those builds are reported as leaked at exit although the engine's
	# own shutdown frees them; until the harness tears the registry down, it runs without the
	# exit-time leak report (crashes, overflows and undefined behaviour still fail it).
	local leaks=1
	[ "$h" = fuzz_decorate ] && leaks=0
	# The DeHackEd harness keeps the classes and states its inputs create, as start-up does.
	[ "$h" = fuzz_dehacked ] && leaks=0
	# The natives harness keeps its level and fixture objects across inputs.
	[ "$h" = fuzz_natives ] && leaks=0
	# The savegame harness starts its game in the first input, and the base archive's function
	# bodies built then leave the same type-name strings as the DECORATE harness's.
	[ "$h" = fuzz_savegame ] && leaks=0
	# The JIT harness makes its two functions an input in the class-data arena, which lives as
	# long as the program, as the engine's own script functions do; their names stay with them.
	[ "$h" = fuzz_jit ] && leaks=0
	# The MENUDEF harness compiles the base archive's classes in its first input, which leaves the
	# same type-name strings as the savegame harness's.
	[ "$h" = fuzz_menudef ] && leaks=0
	# The skins harness compiles the base archive's classes once for its player class, as the
	# DeHackEd harness does.
	[ "$h" = fuzz_skins ] && leaks=0
	# The first corpus folder receives new inputs; the seeds are only read.
	ASAN_OPTIONS="detect_leaks=$leaks" \
	"$build/fuzz/$h" "$corpus" "$seeds" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -detect_leaks=$leaks -max_len="$(max_len_of "$h")" \
		${TARVEX_FUZZ_SEED:+-seed="$TARVEX_FUZZ_SEED"} \
		-artifact_prefix="$findings/" -print_final_stats=1 >"$build/$h.log" 2>&1
}

jobs=${TARVEX_FUZZ_JOBS:-$(($(nproc) / 2 > 0 ? $(nproc) / 2 : 1))}
for h in "${harnesses[@]}"; do
	while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
		wait -n || true
	done
	rm -f "$build/$h.rc"
	(
		run_harness "$h"
		echo $? >"$build/$h.rc"
	) &
done
wait

failed=0
for h in "${harnesses[@]}"; do
	rc=$(cat "$build/$h.rc" 2>/dev/null || echo 1)
	echo "== $h: ${seconds}s"
	grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$build/$h.log"
	if [ "$rc" -ne 0 ]; then
		echo "!! $h failed (exit $rc); see $build/$h.log and $build/findings/$h/"
		grep -E 'ERROR: |SUMMARY: |^artifact_prefix|Test unit written' "$build/$h.log" | head -5
		failed=1
	fi
done
exit $failed
