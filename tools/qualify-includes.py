#!/usr/bin/env python3
"""Rewrites every quoted include of an engine header to its path from src/ (or libraries/).

A one-time move of the tree to library-qualified includes: run it, then take the CMake change
that stops exposing library folders by bare names and the check that refuses bare includes
(branch work of the include layering); it goes once the tree is moved.

Usage (from the root of a Tarvex checkout, configured with the CMake it has *now*):

    cmake --preset release            # refreshes build/release/compile_commands.json
    python3 tools/qualify-includes.py [--compile-commands PATH]... [--dry-run]

How a quoted include is resolved: exactly as the compiler found it under the include-path
order the build gives today. For every unit of compile_commands.json the script walks the
include graph, resolving `#include "x"` in each file by the folder of that file first, then
the unit's -iquote, -I, -isystem folders in command-line order. Headers are thus resolved
through the -I order of the units that reach them; when two units reach a header and resolve
one of its includes to different files, that is reported as a conflict and the first unit (in
sorted order) wins.

Files that no unit reaches (fuzz harnesses when the fuzz build is not configured, headers no
one includes) fall back to: the file's own folder, then the path from src/, then a unique
header under src/ or libraries/ whose path ends with the include's text; an ambiguous one is
reported and left alone.

Rule applied: every include of a header under src/ is written as its path from src/ (a header
under libraries/ as its path from libraries/), even from the header's own folder. Includes
that reach the tests' and benchmarks' own helpers, generated headers in the build tree and
anything not under src/ or libraries/ keep their form.

Idempotent: an include already written from src/ resolves to the same file again (src/ and
libraries/ are searched after the unit's own folders, which the old layout lacks), so it is
left as it stands. Deterministic: files, units and includes are visited in sorted order.
"""
import argparse
import json
import os
import re
import shlex
import subprocess
import sys

INCLUDE_RE = re.compile(r'^(\s*#\s*include\s*)"([^"]+)"(.*)$')
REWRITE_DIRS = ("src", "tests", "bench", "fuzz", "libraries")
SOURCE_EXT = (".cpp", ".h", ".hpp", ".c", ".cc", ".inl", ".inc", ".ipp", ".y")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=".")
    ap.add_argument("--compile-commands", action="append", default=None,
                    help="compile_commands.json to read (repeatable); default build/release/...")
    ap.add_argument("--dry-run", action="store_true")
    args = ap.parse_args()

    root = os.path.realpath(args.root)
    srcroot = os.path.join(root, "src")
    libroot = os.path.join(root, "libraries")
    dbs = args.compile_commands or [os.path.join(root, "build/release/compile_commands.json")]
    for db in dbs:
        if not os.path.isfile(db):
            sys.exit(f"qualify-includes: {db} is missing: configure first (cmake --preset release)")

    tracked = subprocess.run(["git", "-C", root, "ls-files", "-z", "--", *REWRITE_DIRS],
                             check=True, capture_output=True, text=True).stdout.split("\0")
    tracked = sorted(os.path.join(root, f) for f in tracked if f.endswith(SOURCE_EXT))
    tracked_set = set(tracked)
    headers = sorted(f for f in tracked
                     if (f.startswith(srcroot + "/") or f.startswith(libroot + "/"))
                     and not f.endswith(".cpp"))

    parsed = {}

    def includes_of(path):
        if path not in parsed:
            found = []
            try:
                with open(path, encoding="utf-8", errors="surrogateescape") as fh:
                    for no, line in enumerate(fh):
                        m = INCLUDE_RE.match(line)
                        if m:
                            found.append(m.group(2))
            except OSError:
                pass
            parsed[path] = found
        return parsed[path]

    exists_cache = {}

    def isfile(p):
        if p not in exists_cache:
            exists_cache[p] = os.path.isfile(p)
        return exists_cache[p]

    def search(includer, name, dirs):
        for d in [os.path.dirname(includer)] + dirs:
            cand = os.path.normpath(os.path.join(d, name))
            if isfile(cand):
                return cand
        return None

    # (includer, name) -> {resolved path: first unit that resolved it so}
    resolved = {}

    units = []
    for db in dbs:
        with open(db) as fh:
            for e in json.load(fh):
                units.append(e)
    units.sort(key=lambda e: (e["file"], e.get("output", "")))

    for e in units:
        argv = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        cwd = e["directory"]
        quote, incs, system = [], [], []
        i = 0
        while i < len(argv):
            a = argv[i]
            for flag, bucket in (("-iquote", quote), ("-isystem", system), ("-I", incs)):
                if a.startswith(flag):
                    val = a[len(flag):]
                    if not val:
                        i += 1
                        val = argv[i]
                    bucket.append(os.path.normpath(os.path.join(cwd, val)))
                    break
            i += 1
        # The paths from src/ and libraries/ come last, so that includes already rewritten
        # still resolve under an old layout without changing how a bare name resolves.
        dirs = quote + incs + system + [srcroot, libroot]
        tu = os.path.normpath(os.path.join(cwd, e["file"]))
        seen = {tu}
        stack = [tu]
        while stack:
            f = stack.pop()
            for name in includes_of(f):
                target = search(f, name, dirs)
                if target is None:
                    continue
                resolved.setdefault((f, name), {}).setdefault(target, tu)
                if target not in seen and target.startswith(root + "/"):
                    seen.add(target)
                    stack.append(target)

    def fallback(includer, name):
        cand = search(includer, name, [srcroot, libroot])
        if cand:
            return [cand]
        tail = "/" + os.path.normpath(name).lstrip("./")
        return [h for h in headers if h.endswith(tail)]

    def spelled(target):
        for base in (srcroot, libroot):
            if target.startswith(base + "/") and target in tracked_set:
                return os.path.relpath(target, base)
        return None

    conflicts, unresolved, changed_files, rewrites = [], [], 0, 0
    for f in tracked:
        with open(f, encoding="utf-8", errors="surrogateescape", newline="") as fh:
            lines = fh.readlines()
        out, dirty = [], False
        for line in lines:
            m = INCLUDE_RE.match(line.rstrip("\r\n"))
            if not m:
                out.append(line)
                continue
            name = m.group(2)
            hits = resolved.get((f, name))
            if hits:
                targets = list(hits)
                if len(set(targets)) > 1:
                    conflicts.append((f, name, hits))
                target = targets[0]
            else:
                cands = fallback(f, name)
                if len(cands) == 1:
                    target = cands[0]
                else:
                    if cands:
                        unresolved.append((f, name, cands))
                    target = None
            new = spelled(target) if target else None
            if new is None or new == name:
                out.append(line)
                continue
            ending = line[len(line.rstrip("\r\n")):]
            out.append(f'{m.group(1)}"{new}"{m.group(3)}{ending}')
            dirty = True
            rewrites += 1
        if dirty:
            changed_files += 1
            if not args.dry_run:
                with open(f, "w", encoding="utf-8", errors="surrogateescape", newline="") as fh:
                    fh.writelines(out)

    rel = lambda p: os.path.relpath(p, root)
    for f, name, hits in conflicts:
        print(f"conflict: {rel(f)}: \"{name}\" resolves differently by unit:", file=sys.stderr)
        for target, tu in hits.items():
            print(f"    {rel(target)} (from {rel(tu)})", file=sys.stderr)
    for f, name, cands in unresolved:
        print(f"ambiguous, left alone: {rel(f)}: \"{name}\" could be "
              + ", ".join(rel(c) for c in cands), file=sys.stderr)
    print(f"qualify-includes: {rewrites} include(s) rewritten in {changed_files} file(s); "
          f"{len(conflicts)} conflict(s), {len(unresolved)} ambiguous"
          + (" (dry run)" if args.dry_run else ""))
    return 1 if unresolved else 0


if __name__ == "__main__":
    sys.exit(main())
