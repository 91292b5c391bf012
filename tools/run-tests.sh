#!/usr/bin/env bash
# Installs the dependencies, then builds the Release and Debug trees and a tree under the address
# and undefined-behaviour sanitizers, runs the whole test suite in the Release and sanitizer trees,
# and in the Debug tree the deterministic-math tests, whose pinned values all three builds must
# reproduce (the engine has no assertions that NDEBUG turns off: the Debug tree differs from the
# others only in its optimisation, which the state digests compare), runs the software renderer's
# tests under the thread sanitizer, runs every benchmark briefly in the Release build, compares the
# three builds' state digests, fuzzes briefly and checks the formatting. Each tree builds while the
# one before it runs its tests, and of each tree only its programs stay once it is built and only
# `tarvex` once its tests have run, so that two trees at a time fit on a small disk. Warnings fail
# the build. TARVEX_TEST_WHOLE_TREES names the trees that run the whole suite ("release asan"; add
# "debug" for it too: on 15 cores that adds about five minutes to a run that must stay under 35).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

bash tools/install-deps.sh

jobs=$(nproc)

# After a failed ctest run, the end of each failed test's own output: the summary alone names the
# test but not the check that failed, and a fault seen only on another machine's load must be
# readable from the run's last lines.
show_failures() {
  local log="$1/Testing/Temporary/LastTest.log" failed="$1/Testing/Temporary/LastTestsFailed.log"
  [ -f "$log" ] && [ -f "$failed" ] || return 0
  local name
  while IFS=: read -r _ name; do
    echo "==== output of the failed test $name (its last 60 lines) ===="
    awk -v name="$name" '
      $0 ~ "Testing: " name "$" { inside = 1; n = 0; next }
      inside && $0 ~ "^\"" name "\" end time:" { inside = 0 }
      inside { lines[n++ % 60] = $0 }
      END { start = n > 60 ? n - 60 : 0; for (i = start; i < n; i++) print lines[i % 60] }
    ' "$log"
  done <"$failed"
}
# Each step's heading carries the time of day, so that a log shows where a run's time goes.
step() {
  echo "==== $* ($(date -u +%H:%M:%S)) ===="
}

# A tree's tests need only its programs: its objects and precompiled headers go as soon as it is
# built, so that the next tree can build beside it, and its test and benchmark programs once they
# have run, keeping the `tarvex` program that the digest steps run (each tree is ten gigabytes or
# more while it builds, and a CI machine ran out of disk with three of them kept).
build_tree() {
  # Line tables are all a failure's back-trace needs here (the crash reporter's gdb prints
  # functions and lines), and a Debug unit builds in a seventh less time without the rest of its
  # debug information.
  local settings=()
  [ "$1" != debug ] || settings=(-DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1)
  cmake --preset "$1" -DTARVEX_WERROR=ON "${settings[@]}" >/dev/null
  # A tree that runs only the deterministic-math tests builds the program and their one test
  # program: its other test programs were more than half of its build, and nothing ran them.
  local targets=()
  whole_tree "$1" || targets=(--target tarvex test_utility)
  cmake --build --preset "$1" -j "$jobs" "${targets[@]}"
  find "build/$1" \( -name '*.o' -o -name '*.gch' \) -delete
}
# Whether the tree runs the whole suite (TARVEX_TEST_WHOLE_TREES) or only the deterministic-math
# tests, which are all in test_utility.
whole_tree() {
  [[ " ${TARVEX_TEST_WHOLE_TREES:-release asan} " == *" $1 "* ]]
}
drop_programs() {
  find "build/$1/tests" "build/$1/bench" -maxdepth 1 -type f -executable -delete 2>/dev/null || true
}
# What the steps after the last tree's tests build: the thread-sanitizer programs (their objects
# go once they are linked) and the fuzz harnesses' units (the fuzz run links them).
build_tail() {
  cmake --preset tsan -DTARVEX_WERROR=ON >/dev/null
  cmake --build --preset tsan -j "$jobs" --target test_rendering_software test_2d_movies
  find build/tsan -name '*.o' -delete
  bash tools/run-fuzz.sh --compile-only
}
export -f build_tree build_tail whole_tree
export jobs

# A tree's test run leaves cores idle (its last long tests run on a few of them, and the
# benchmarks after the Release tree's tests run one program at a time), so the next tree builds
# meanwhile, in a session of its own that can be paused and stopped as one, at NICE 10; its
# output goes to a log printed once it is done. Where the kernel groups the scheduling by session
# (autogroup), a session's niceness counts only against its own processes, and the build's
# session shares the machine with the tests' as another program would; the scheduler's idle
# class, used here before, then held it back no more than this does, and on a machine kept busy
# by other work it is the build's share that shortens the run. The tests hold beside other work
# on the machine, and this build is such work; it is paused while the tests labelled "realtime"
# or "alone" run (run_tests). TARVEX_TEST_OVERLAP=0 builds each tree in the foreground instead,
# after the tests before it. A job at the normal priority (the fuzz run) always goes beside the
# steps after it, which time nothing against the clock.
logs=$(mktemp -d)
background=""
stop_background() {
  # A build paused for the lone tests takes its signal only once it goes on.
  [ -z "$background" ] || { kill -- "-$background" 2>/dev/null; kill -CONT -- "-$background" 2>/dev/null; } || true
  rm -rf "$logs"
}
trap stop_background EXIT
# start_background NAME NICE COMMAND...
start_background() {
  local name=$1 niceness=$2
  shift 2
  background_name=$name
  background_status=""
  if [ "$niceness" -ne 0 ] && [ "${TARVEX_TEST_OVERLAP:-1}" = 0 ]; then
    background_status=0
    bash -c "set -euo pipefail; $*" >"$logs/$name.log" 2>&1 || background_status=$?
    return 0
  fi
  setsid nice -n "$niceness" bash -c "set -euo pipefail; $*" >"$logs/$name.log" 2>&1 &
  background=$!
}
wait_background() {
  local status=${background_status:-0} pid
  # Nothing runs in front of it now: back to the normal priority where the system allows it
  # (the programs it starts from now on inherit it).
  if [ -z "$background_status" ]; then
    for pid in $(pgrep -g "$background" 2>/dev/null || true); do
      renice -n 0 -p "$pid" >/dev/null 2>&1 || true
    done
    wait "$background" || status=$?
  fi
  background=""
  echo "---- $background_name, done beside the other steps ($(date -u +%H:%M:%S)) ----"
  cat "$logs/$background_name.log"
  if [ "$status" -ne 0 ]; then
    echo "$background_name failed (exit $status)"
    exit 1
  fi
}

# Whether every test of the tree's last failed run failed only because the leak checker itself
# crashed as the program ended ("Tracer caught signal", then LeakSanitizer's "fatal error"): its
# tracer thread, which stops the program's threads to scan them, faulted on a loaded machine. That
# says nothing of the program, which had ended with all its checks passed; a leak the checker found reads "detected memory leaks" and is never retried.
only_leak_checker_crashed() {
  local log="$1/Testing/Temporary/LastTest.log" failed="$1/Testing/Temporary/LastTestsFailed.log"
  [ -f "$log" ] && [ -s "$failed" ] || return 1
  local name output
  while IFS=: read -r _ name; do
    output=$(awk -v name="$name" '
      $0 ~ "Testing: " name "$" { inside = 1; next }
      inside && $0 ~ "^\"" name "\" end time:" { inside = 0 }
      inside { print }
    ' "$log")
    grep -q "LeakSanitizer has encountered a fatal error" <<<"$output" || return 1
    ! grep -q "detected memory leaks" <<<"$output" || return 1
  done <"$failed"
}
# One ctest run of a tree; the tests whose only fault was the leak checker's crash run once more.
ctest_tree() {
  local tree=$1
  shift
  ctest --preset "$tree" "$@" && return 0
  only_leak_checker_crashed "build/$tree" || return 1
  echo "---- the leak checker itself crashed in the tests above; they run once more ----"
  ctest --preset "$tree" -j "$jobs" --rerun-failed
}

# The tests labelled "realtime" time the program against the clock: they run after the others,
# with the build paused. Those labelled "alone" go by themselves, with the
# build paused too.
run_tests() {
  if ! whole_tree "$1"; then
    if ! ctest_tree "$1" -j "$jobs" -R '^(DetMath|QuarterSineTable|RandomTest|SFMTGenerator|NamedRNG)\.'; then
      show_failures "build/$1"
      exit 1
    fi
    return 0
  fi
  # ctest starts the longest tests first when it has their times from an earlier run, and a fresh
  # tree has none: a long test started late ends the parallel run alone. The tree tested before
  # ran the same tests, and their times there order this tree's nearly as well as its own would;
  # the first tree starts from the times of the longest tests that have no COST of their own
  # (tests/long-tests.txt, in ctest's "name runs seconds" lines).
  local costs="build/$1/Testing/Temporary/CTestCostData.txt"
  if [ ! -f "$costs" ]; then
    mkdir -p "$(dirname "$costs")"
    if [ -n "${2:-}" ] && [ -f "build/$2/Testing/Temporary/CTestCostData.txt" ]; then
      # Only the times: the list of tests that failed there (after "---") is not this tree's.
      sed '/^---$/,$d' "build/$2/Testing/Temporary/CTestCostData.txt" >"$costs"
    else
      cp tests/long-tests.txt "$costs"
    fi
  fi
  if ! ctest_tree "$1" -j "$jobs" -LE '^(alone|realtime)$'; then
    show_failures "build/$1"
    exit 1
  fi
  # The tests timed against the clock and those that go by themselves run with the build paused.
  [ -z "$background" ] || kill -STOP -- "-$background" 2>/dev/null || true
  if ! ctest_tree "$1" -j "$jobs" -L '^realtime$' --no-tests=ignore; then
    show_failures "build/$1"
    exit 1
  fi
  if ! ctest_tree "$1" -j "$jobs" -L '^alone$' --no-tests=ignore; then
    show_failures "build/$1"
    exit 1
  fi
  [ -z "$background" ] || kill -CONT -- "-$background" 2>/dev/null || true
}

# The sanitizer tree builds beside the Release tree's tests, the Debug tree (only the program and
# test_utility), the thread-sanitizer programs and the fuzz harnesses' units beside the sanitizer
# tree's.
read -r -a presets <<<"${TARVEX_TEST_PRESETS:-release asan debug}"
step "${presets[0]}: build"
build_tree "${presets[0]}"
for i in "${!presets[@]}"; do
  preset=${presets[$i]}
  next=${presets[$((i + 1))]:-}
  # The programs of the steps after the trees' tests build with the last tree, beside the tests
  # of the one before it (the Debug tree's few tests leave no time to build beside them).
  if [ -n "$next" ] && [ -z "${presets[$((i + 2))]:-}" ]; then
    start_background "the build of the $next tree, the thread-sanitizer and the fuzz units" 10 \
      "build_tree $next; build_tail"
  elif [ -n "$next" ]; then
    start_background "the build of the $next tree" 10 "build_tree $next"
  elif [ "$i" -eq 0 ]; then
    start_background "the build of the thread-sanitizer and fuzz units" 10 build_tail
  fi
  step "$preset: tests"
  previous=""
  [ "$i" -eq 0 ] || previous=${presets[$((i - 1))]}
  run_tests "$preset" "$previous"
  if [ "$preset" = release ]; then
    # Every benchmark program once, each benchmark for a few iterations, side by side: so short a
    # run says nothing about speed, but a benchmark that fails or aborts fails the suite.
    step "benchmarks (one short run each)"
    pids=()
    for bench in build/release/bench/bench_*; do
      [ -x "$bench" ] || continue
      # The presented-triangle and render-device benchmarks are window programs of their own,
      # which ctest runs under its own X server; they take no Google Benchmark flags.
      case "$(basename "$bench")" in bench_vktriangle | bench_vkdevice) continue ;; esac
      "$bench" --benchmark_min_time=0.001 >"$bench.log" 2>&1 &
      pids+=("$!:$bench")
    done
    failed=0
    for entry in "${pids[@]}"; do
      if ! wait "${entry%%:*}"; then
        echo "${entry#*:} failed:"
        tail -n 20 "${entry#*:}.log"
        failed=1
      fi
    done
    [ "$failed" -eq 0 ]
    step "game tics on MAP10 and MAP12"
    bash tools/bench-gameplay.sh build/release/tarvex
    step "MAP10 live, recorded and timed playback"
    bash tools/bench-timedemo.sh build/release/tarvex
    step "the simulation, start-up and memory beside dsda-doom (one run each)"
    RUNS=1 bash tools/bench-peers-sim.sh build/release/tarvex
    # The released add-ons beside the repository, where they are: the table of what loads and
    # plays with the release program. It only prints, since add-ons that other work is still
    # mending must not fail the suite.
    if [ -d ../shared/addons ]; then
      step "add-ons in ../shared/addons"
      bash tools/check-addons.sh -b build/release/tarvex ../shared/addons || true
    fi
    step "frames beside dsda-doom (one short run)"
    TARVEX_BENCH_RUNS=1 TARVEX_BENCH_TICS=35 TARVEX_BENCH_SIZES=640x400 TARVEX_BENCH_STARTUP_RUNS=2 \
      bash tools/bench-peers-frame.sh build/release/tarvex
  fi
  drop_programs "$preset"
  [ -z "$next" ] || wait_background
done
[ "${#presets[@]}" -ne 1 ] || wait_background

# A short fuzzing run of the archive openers and decompressors (clang, libFuzzer), on half the
# cores, beside the steps below, which run one or a few programs at a time and whose results
# (digests, pictures, the thread sanitizer's reports) do not depend on the machine's pace. The
# harnesses link first, now that the sanitizer tree's test programs are gone: each holds most of
# the engine, and the two sets side by side were more than a CI machine's free disk.
step "fuzz"
# With a fixed seed the short run walks the same inputs each time, so it fails on a change that
# brings a fault, not on a fault a lucky draw reaches in old code; the long runs that hunt for
# new faults are random.
export TARVEX_FUZZ_SEED="${TARVEX_FUZZ_SEED:-1}"
start_background "the fuzz run" 0 bash tools/run-fuzz.sh "${TARVEX_FUZZ_SECONDS:-10}"

# The software renderer's scene threads under the thread sanitizer: the tests that draw or walk
# one view on several thread counts, which is where threads meet (the others run in the builds
# above; the sanitizer makes them ten times slower for nothing more).
step "thread sanitizer: the software renderer's threaded tests"
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/test_rendering_software --gtest_filter='*Thread*'
# The movie decoders and players with their sound pulled on a second thread, as the sound back
# end's stream thread pulls it.
step "thread sanitizer: movies with their sound on a second thread"
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/test_2d_movies --gtest_filter='*SecondThread*'
rm -rf build/tsan

# Scripted games' state digests, compared across the builds: they must simulate alike. Each game
# is recorded live by the first build, then played back by every build: the recording gives all
# of them the same tic commands, however the machine's pace placed the keys. The fight (every
# monster awake, 2,100 tics) is played back with wall blood on and off, which must not matter;
# the same fight on MAP12 with the script JIT on and off, which must not matter either.
# The ACS game is the walk with a script library whose state the digest takes in; the FraggleScript
# game the walk with a map script whose running scripts it takes in.
step "state digests across builds"
demos=$(mktemp -d)
for game in walk fight fight12 acs fraggle; do
  reference=""
  recording=""
  flag=()
  [ "$game" = fight ] && flag=(--fight)
  [ "$game" = fight12 ] && flag=(--fight12)
  [ "$game" = acs ] && flag=(--acs)
  [ "$game" = fraggle ] && flag=(--fraggle)
  for preset in ${TARVEX_TEST_PRESETS:-release asan debug}; do
    if [ -z "$recording" ]; then
      recording=$(bash tools/digest-run.sh "build/$preset/tarvex" "${flag[@]}" --record "$demos/$game.lmp")
    fi
    for variant in 1 0; do
      [ "$game" != fight ] && [ "$game" != fight12 ] && [ "$variant" = 0 ] && continue
      setting=(+cl_bloodsplats "$variant")
      [ "$game" = fight12 ] && setting=(+vm_jit "$variant")
      lines=$(bash tools/digest-run.sh "build/$preset/tarvex" "${flag[@]}" --play "$demos/$game.lmp" \
        "${setting[@]}")
      # The playback prints the recording's lines and one more, at the tic the recording stopped.
      if [ "$(echo "$lines" | head -n "$(echo "$recording" | wc -l)")" != "$recording" ]; then
        echo "the $preset build's playback of the recorded $game game differs from the recording:"
        diff <(echo "$recording") <(echo "$lines") || true
        exit 1
      fi
      if [ -z "$reference" ]; then
        reference=$lines
        reference_preset=$preset
      elif [ "$lines" != "$reference" ]; then
        echo "the $preset build's $game digests (${setting[*]}) differ from the $reference_preset build's:"
        diff <(echo "$reference") <(echo "$lines") || true
        exit 1
      fi
    done
  done
  echo "$game: $(echo "$reference" | wc -l) digest lines agree"
  [ "$game" = walk ] && walk_reference=$reference
done

# Presentation reads the simulation and never steers it: the recorded walk played in a window,
# with sound through OpenAL's wave back end and each renderer, gives the headless digests in
# every build. The runs go side by side, each under its own X server. The sanitizer build's
# exit-time leak scan is left out of these runs: once, in CI, the runtime's own stop-the-world
# tracer crashed while scanning the threads of a closing windowed game (a fault of the runtime,
# not a leak), and a windowed game's leaks are what the suite's window tests check.
step "windowed digests"
pids=()
runs=()
for preset in ${TARVEX_TEST_PRESETS:-release asan debug}; do
  for mode in 0 4; do
    out="$demos/windowed-$preset-$mode"
    printf '[wave]\nfile=%s.wav\n' "$out" >"$out.conf"
    tests/support/run-with-display.sh --screen 640x400x24 env TARVEX_DIGEST_DISPLAY=1 \
      ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" ALSOFT_DRIVERS=wave \
      ALSOFT_CONF="$out.conf" bash tools/digest-run.sh "build/$preset/tarvex" \
      --play "$demos/walk.lmp" +vid_rendermode "$mode" >"$out.txt" 2>"$out.err" &
    pids+=($!)
    runs+=("$preset build, vid_rendermode $mode")
  done
done
for i in "${!pids[@]}"; do
  out="$demos/windowed-$(echo "${runs[$i]}" | sed -E 's/ build, vid_rendermode /-/')"
  if ! wait "${pids[$i]}"; then
    cat "$out.err"
    echo "the windowed walk (${runs[$i]}) failed"
    exit 1
  fi
  if [ "$(cat "$out.txt")" != "$walk_reference" ]; then
    echo "the windowed walk (${runs[$i]}) differs from the headless playback:"
    diff <(echo "$walk_reference") "$out.txt" || true
    exit 1
  fi
done
echo "walk: the ${#pids[@]} windowed playbacks give the headless digests"
rm -rf "$demos"

wait_background

# Formatting last, so that a badly formatted file still lets every test run first.
step "format"
bash tools/check-format.sh
