#!/usr/bin/env bash
# Checks every tracked C++ source and header under src, tests, bench and fuzz against the
# repository's .clang-format: prints each file that clang-format would change and fails if any.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

formatter=${CLANG_FORMAT:-clang-format}
if ! command -v "$formatter" >/dev/null 2>&1; then
	echo "check-format: $formatter is not installed (tools/install-deps.sh installs it)" >&2
	exit 2
fi

differ=0
while IFS= read -r -d '' file; do
	if ! "$formatter" --style=file "$file" | cmp -s - "$file"; then
		echo "$file"
		differ=$((differ + 1))
	fi
done < <(git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
	'fuzz/*.cpp' 'fuzz/*.h')

if [ "$differ" -gt 0 ]; then
	echo "check-format: $differ file(s) differ from .clang-format (clang-format -i fixes them)" >&2
	exit 1
fi
