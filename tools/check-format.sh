#!/usr/bin/env bash
# Checks every tracked C++ source and header under src, tests, bench and fuzz against the
# repository's .clang-format, every include of an engine header for its path from src/, every
# include of a header in an internal/ folder for coming from that header's own library, every
# engine include for going down the library graph (tools/check-includes.py), every
# library folder for its README.md, every service slot for its row in docs/architecture.md and its
# entry in the null-slot report, every seam for its line in the report of defaults, every CVar for
# a reader, and that no file names a record's flag bit again; prints each fault and fails if any.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

formatter=${CLANG_FORMAT:-clang-format}
if ! command -v "$formatter" >/dev/null 2>&1; then
	echo "check-format: $formatter is not installed (tools/install-deps.sh installs it)" >&2
	exit 2
fi

# Some 2,500 files, one formatter run each: side by side on every core, since one after another
# they were two minutes at the end of every test run.
differing=$(git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
	'fuzz/*.cpp' 'fuzz/*.h' |
	FORMATTER=$formatter xargs -0 -P "$(nproc)" -n 16 sh -c \
		'for file; do "$FORMATTER" --style=file "$file" | cmp -s - "$file" || echo "$file"; done' sh |
	sort)
differ=0
if [ -n "$differing" ]; then
	echo "$differing"
	differ=$(echo "$differing" | wc -l)
fi

failed=0
if [ "$differ" -gt 0 ]; then
	echo "check-format: $differ file(s) differ from .clang-format (clang-format -i fixes them)" >&2
	failed=1
fi

# Every include of an engine header names the library it reaches: it is written as the header's
# path from src/ ("simulation/world/portals.h"), or from libraries/ for the toolkits there, also from the
# header's own folder. A bare name opens whichever folder comes first on the include path and
# hides the layer it crosses. The tests' and benchmarks' own helpers and generated headers keep
# their form.
declare -A header_at=() header_named=()
while IFS= read -r header; do
	from=${header#*/}
	header_at[$from]=1
	base=${header##*/}
	header_named[$base]+="${header_named[$base]:+ or }\"$from\""
done < <(git ls-files -- 'src/*.h' 'libraries/*.h')
include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)"'
while IFS= read -r hit; do
	file=${hit%%:*}
	rest=${hit#*:}
	line=${rest%%:*}
	[[ ${rest#*:} =~ $include_re ]] || continue
	name=${BASH_REMATCH[1]}
	dir=${file%/*}
	if [ -f "$dir/$name" ]; then
		# The includer's own folder is searched first: a path that reaches an engine header from
		# there is not written from src/.
		target="$dir/$name"
		if [[ $name == *..* ]]; then
			target=$(realpath -m --relative-to=. "$target")
		fi
		case "$target" in
		src/* | libraries/*) write="\"${target#*/}\"" ;;
		*) continue ;;
		esac
	elif [ -n "${header_at[$name]:-}" ] || [ -z "${header_named[${name##*/}]:-}" ]; then
		continue
	else
		write=${header_named[${name##*/}]}
	fi
	echo "check-format: $file:$line: #include \"$name\" is not written from src/: write $write" \
		"(every engine header is included by its path from src/, or from libraries/, also from its" \
		"own folder)" >&2
	failed=1
done < <(git grep -n -E "$include_re" -- 'src/*.cpp' 'src/*.h' 'src/*.y' 'tests/*.cpp' 'tests/*.h' \
	'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' 'libraries/*.cpp' 'libraries/*.h')

# Every engine include names a header of the includer's own library or of one it links: a header
# of a library above, used only for its types or inline code, links fine and so escapes the
# LibraryLinksAlone tests.
python3 tools/check-includes.py || failed=1

# The start-up's report of seams left at their defaults checks every virtual of every service
# slot and every hook table entry (tools/check-seams.py), and every declared CVar is read by
# something or has its reader named in tools/cvar-readers.txt (tools/check-cvars.py); each
# checker first shows it finds the holes it plants in a tree of its own.
python3 tools/check-seams.py --self-test >/dev/null || failed=1
python3 tools/check-seams.py || failed=1
python3 tools/check-cvars.py --self-test >/dev/null || failed=1
python3 tools/check-cvars.py || failed=1

# Every library folder (one whose CMakeLists.txt calls tarvex_library) says in its README.md what
# its files hold and which services it declares and provides.
library_folders=()
while IFS= read -r cmake; do
	folder=$(dirname "$cmake")
	library_folders+=("$folder")
	if [ ! -f "$folder/README.md" ]; then
		echo "check-format: $folder is a library folder without a README.md" >&2
		failed=1
	fi
done < <(grep -rl --include=CMakeLists.txt 'tarvex_library(' src libraries)

# A header in an internal/ folder is its library's own: only the units and headers of that library
# (the deepest library folder holding it) include it, never another library, a test, a benchmark
# or a fuzzer. A helper another library needs belongs among its library's exported headers.
library_of() {
	local path=$1 best="" folder
	for folder in "${library_folders[@]}"; do
		if [[ $path == "$folder"/* ]] && [ ${#folder} -gt ${#best} ]; then
			best=$folder
		fi
	done
	printf '%s' "$best"
}
internal_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*"(([^"]*/)?internal/[^"]+)"'
while IFS= read -r hit; do
	file=${hit%%:*}
	rest=${hit#*:}
	line=${rest%%:*}
	[[ ${rest#*:} =~ $internal_re ]] || continue
	name=${BASH_REMATCH[1]}
	if [ -f "src/$name" ]; then
		target="src/$name"
	elif [ -f "libraries/$name" ]; then
		target="libraries/$name"
	else
		continue
	fi
	owner=$(library_of "$target")
	[ -n "$owner" ] || continue
	if [ "$(library_of "$file")" != "$owner" ]; then
		echo "check-format: $file:$line: #include \"$name\" reaches an internal header of $owner from" \
			"outside that library (use the library's exported headers, or move the header out of" \
			"internal/)" >&2
		failed=1
	fi
done < <(git grep -n -E "$internal_re" -- 'src/*.cpp' 'src/*.h' 'src/*.y' 'tests/*.cpp' 'tests/*.h' \
	'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' 'libraries/*.cpp' 'libraries/*.h' || true)

# Every service slot (declared as `TServiceSlot<Interface> Name{Null}`) has its row in the seams
# table of docs/architecture.md and its entry in the start-up's report of null slots.
while IFS= read -r slot; do
	if ! grep -q "^| \`$slot\` |" docs/architecture.md; then
		echo "check-format: service slot $slot is missing from the seams table of docs/architecture.md" >&2
		failed=1
	fi
	if ! grep -q "{\"$slot\", $slot.IsNull()}" src/game/serviceslots.cpp; then
		echo "check-format: service slot $slot is missing from src/game/serviceslots.cpp" >&2
		failed=1
	fi
done < <(grep -rhoE 'TServiceSlot<[A-Za-z0-9_]+> +[A-Za-z0-9_]+\{' src | sed -E 's/.*> +([A-Za-z0-9_]+)\{/\1/' | sort -u)

# Every bit of a record's flag word has one name, the enumerator in the enum beside its record;
# a constant or macro of the same name anywhere else (or an enumerator of that name in a source
# file) is a second name for the bit and may drift from the first.
flag_headers=(src/simulation/records/mapgeometry.h src/simulation/records/actorflags.h src/simulation/records/player.h src/simulation/records/compatflags.h
	src/simulation/records/levellocals.h src/simulation/records/ffloor.h src/simulation/records/particle.h src/simulation/records/psprite.h src/simulation/records/portals.h
	src/simulation/records/levelflags.h src/simulation/records/activationflags.h src/simulation/records/dmflags.h)
flag_names=$(awk '
	/^enum E[A-Za-z0-9]*(Flags|Cheats|Bits)[A-Za-z0-9]* *:/ { inside = 1; next }
	inside && /^}/ { inside = 0 }
	inside && match($0, /^[ \t]+[A-Z][A-Z0-9]*_[A-Za-z0-9_]+ *=/) {
		name = substr($0, 1, RLENGTH); sub(/^[ \t]+/, "", name); sub(/ *=$/, "", name); print name
	}' "${flag_headers[@]}" | sort -u | paste -sd'|' -)
if [ -n "$flag_names" ]; then
	copies=$(git grep -nE "(constexpr[^;(]*[[:space:],*&]($flag_names)[[:space:]]*(=[^=]|\{)|#define[[:space:]]+($flag_names)([[:space:](]|\$))" \
		-- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'fuzz/*.cpp' || true)
	enumerators=$(git grep -nE "^[[:space:]]+($flag_names)[[:space:]]*=[^=]" -- 'src/*.cpp' 'tests/*.cpp' 'bench/*.cpp' \
		'fuzz/*.cpp' || true)
	copies=$(printf '%s\n%s' "$copies" "$enumerators" | sed '/^$/d')
	if [ -n "$copies" ]; then
		printf '%s\n' "$copies" >&2
		echo "check-format: the line(s) above name a record's flag bit again; use the enumerator of the record's header (${flag_headers[*]})" >&2
		failed=1
	fi
fi

exit "$failed"
