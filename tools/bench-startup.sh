#!/usr/bin/env bash
# Times the engine's start-up, `tarvex -iwad data/freedoom2.wad -norun`, from process start to
# exit with hyperfine, in a throw-away HOME so that no user configuration takes part, and prints
# the median. Usage: tools/bench-startup.sh [path/to/tarvex]; without a path the Release build is
# made (cmake --preset release) and timed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
command -v hyperfine >/dev/null || { echo "hyperfine is not installed: run tools/install-deps.sh" >&2; exit 1; }
# "-norun" ends with status 1337, which the system gives as 57 (1337 mod 256). hyperfine would
# count that as a failure, so -i lets every status through and the check below accepts only 57.
hyperfine -N -i --warmup 5 --runs 50 --export-json "$home/result.json" \
  "env HOME=$home $bin -iwad $wad -norun"
python3 - "$home/result.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"][0]
wrong = [code for code in r["exit_codes"] if code != 57]
if wrong:
    sys.exit("start-up did not end as -norun does (status 57) in %d of %d runs: %s" % (
        len(wrong), len(r["exit_codes"]), sorted(set(wrong))))
print("median start-up: %.1f ms (mean %.1f ms, min %.1f ms, %d runs)" % (
    r["median"] * 1000, r["mean"] * 1000, r["min"] * 1000, len(r["times"])))
PY
