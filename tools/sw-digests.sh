#!/bin/sh
# The software renderer's start digests (tests/rendering/software/startdigests.txt): checks them,
# or with --update draws every Freedoom first start again and rewrites the list. Run from the
# repository with a release build in build/release.
set -e
cd "$(dirname "$0")/.."
program=build/release/tests/test_rendering_software
filter='ScenePicture.EveryFirstStartDrawsItsRecordedDigests'
export ALSOFT_DRIVERS=null
if [ "$1" = "--update" ]; then
	TARVEX_SW_DIGESTS_UPDATE="$PWD/tests/rendering/software/startdigests.txt" "$program" --gtest_filter="$filter"
else
	"$program" --gtest_filter="$filter"
fi
