#!/usr/bin/env python3
"""Checks that every engine include goes down the library graph.

Each library is the folder whose CMakeLists.txt calls `tarvex_library(NAME ... DEPS ...)`; a file
belongs to the deepest such folder holding it, and the program's entry (`add_executable` with
`tarvex_link` in the top CMakeLists.txt) is a library of its own over what it links. A file may
include a header of its own library or of one its library links, directly or through the
libraries those link. An include of any other library's header is a call up (or across) the
layers, even where the linker never sees it: a header used only for its types or inline code
links fine, which is why linking each library alone does not find these.

The folder tree shows the same order: every library lives in one of the layer folders of
LAYERS, lowest first, and links nothing of a higher layer; no library's folder lies inside
another library's folder.

Usage: check-includes.py [--root DIR]    prints each upward include and each library out of its
                                         layer; fails if there is one
       check-includes.py --self-test     runs the checker on a small tree it makes and fails
                                         unless it finds exactly the upward includes planted there
"""

import argparse
import os
import re
import sys
import tempfile

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
KEYWORDS = {"SOURCES", "DEPS", "EXTRA_DIRS"}
SOURCE_SUFFIXES = (".cpp", ".h", ".y", ".c", ".hpp")
# Lowest first: the framework (which knows no game) with the toolkits of libraries/ (the Vulkan
# wrapper reports through the framework's errors), the simulation, what presents it, and the game
# flow over all of them.
LAYERS = (("src/framework", "libraries"), ("src/simulation",), ("src/presentation",), ("src/game",))


def strip_cmake_comments(text):
    return "\n".join(line.split("#", 1)[0] for line in text.splitlines())


def call_arguments(text, command):
    """The argument lists of every call of `command` in a CMake text, as lists of words."""
    calls = []
    for match in re.finditer(r"\b" + command + r"\s*\(", text):
        depth, start = 1, match.end()
        end = start
        while end < len(text) and depth:
            if text[end] == "(":
                depth += 1
            elif text[end] == ")":
                depth -= 1
            end += 1
        calls.append(text[start : end - 1].split())
    return calls


def keyword_values(words, keyword):
    values, inside = [], False
    for word in words[1:]:
        if word in KEYWORDS:
            inside = word == keyword
        elif inside:
            values.append(word)
    return values


def read_libraries(root):
    """Maps each library's name to (folder relative to root, its listed DEPS)."""
    libraries = {}
    for top in ("src", "libraries"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            if "CMakeLists.txt" not in files:
                continue
            with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as cmake:
                text = strip_cmake_comments(cmake.read())
            for words in call_arguments(text, "tarvex_library"):
                if words:
                    libraries[words[0]] = (os.path.relpath(folder, root), keyword_values(words, "DEPS"))
    return libraries


def read_programs(root, libraries):
    """The programs of the top CMakeLists.txt that link libraries: name -> (sources, links)."""
    path = os.path.join(root, "CMakeLists.txt")
    if not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as cmake:
        text = strip_cmake_comments(cmake.read())
    links = {}
    for words in call_arguments(text, "tarvex_link"):
        if words:
            links.setdefault(words[0], []).extend(w for w in words[1:] if w in libraries)
    programs = {}
    for words in call_arguments(text, "add_executable"):
        if words and words[0] in links:
            sources = [os.path.normpath(w) for w in words[1:] if w.endswith(SOURCE_SUFFIXES)]
            programs[words[0]] = (sources, links[words[0]])
    return programs


def closure(name, deps):
    seen, stack = set(), [name]
    while stack:
        lib = stack.pop()
        if lib in seen:
            continue
        seen.add(lib)
        stack.extend(d for d in deps.get(lib, ()) if d in deps)
    return seen


def find_problems(root):
    libraries = read_libraries(root)
    programs = read_programs(root, libraries)
    deps = {name: [d for d in listed if d in libraries] for name, (_, listed) in libraries.items()}
    program_of = {}
    for name, (sources, links) in programs.items():
        deps[name] = links
        for source in sources:
            program_of[source] = name
    folders = sorted(((folder, name) for name, (folder, _) in libraries.items()), key=lambda f: -len(f[0]))
    reach = {name: closure(name, deps) for name in deps}

    def owner(path):
        if path in program_of:
            return program_of[path]
        for folder, name in folders:
            if path.startswith(folder + os.sep):
                return name
        return None

    problems = []
    for top in ("src", "libraries"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for file in sorted(files):
                if not file.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(folder, file), root)
                own = owner(path)
                if own is None:
                    continue
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
                    lines = source.read().splitlines()
                for number, line in enumerate(lines, 1):
                    match = INCLUDE_RE.match(line)
                    if not match:
                        continue
                    target = resolve(root, path, match.group(1))
                    if target is None:
                        continue
                    reached = owner(target)
                    if reached is None or reached in reach[own]:
                        continue
                    problems.append((path, number, match.group(1), own, reached))
    return sorted(problems)


def layer_of(folder):
    for index, layer in enumerate(LAYERS):
        if any(folder == top or folder.startswith(top + "/") for top in layer):
            return index
    return None


def find_layer_problems(root):
    """Each library outside a layer folder, inside another library's folder, or linking a
    library of a higher layer, as a line of text."""
    libraries = read_libraries(root)
    problems = []
    for name, (folder, listed) in sorted(libraries.items()):
        folder = folder.replace(os.sep, "/")
        layer = layer_of(folder)
        if layer is None:
            problems.append(f"{name} ({folder}) is in no layer folder ({', '.join(t for l in LAYERS for t in l)})")
            continue
        for other, (outer, _) in sorted(libraries.items()):
            if other != name and folder.startswith(outer.replace(os.sep, "/") + "/"):
                problems.append(f"{name} ({folder}) sits inside the folder of {other}")
        for dep in listed:
            if dep in libraries:
                dep_layer = layer_of(libraries[dep][0].replace(os.sep, "/"))
                if dep_layer is not None and dep_layer > layer:
                    problems.append(f"{name} in {LAYERS[layer][0]} links {dep} of the higher {LAYERS[dep_layer][0]}")
    return problems


def resolve(root, including, name):
    """The header an include opens, relative to root, as the compiler searches: the including
    file's folder, then src/ and libraries/; None for a header outside the tree."""
    for base in (os.path.dirname(including), "src", "libraries"):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def report(problems):
    for path, number, name, own, reached in problems:
        print(
            f'check-includes: {path}:{number}: #include "{name}" reaches {reached}, which {own} does '
            f"not link (include only headers of the libraries a library links, or move the code up)",
            file=sys.stderr,
        )
    if problems:
        print(f"check-includes: {len(problems)} include(s) go up the library graph", file=sys.stderr)


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as out:
        out.write(text)


def self_test():
    """A tree of four libraries, base < middle < top and a side library beside middle, and a
    program over top: an include of an inline-only header of a higher library and one across to
    the side library are upward; an include reached only through a library's own links, one from
    the includer's folder, one of the program over the libraries it links and one of a header
    outside the tree are not."""
    with tempfile.TemporaryDirectory() as root:
        write(root, "CMakeLists.txt", "add_executable(prog src/main/main.cpp)\ntarvex_link(prog top)\n")
        write(root, "src/base/CMakeLists.txt", "tarvex_library(base DEPS Threads::Threads)\n")
        write(root, "src/middle/CMakeLists.txt", "# links base\ntarvex_library(middle\n  DEPS base EXTRA_DIRS sub)\n")
        write(root, "src/side/CMakeLists.txt", "tarvex_library(side DEPS base)\n")
        write(root, "src/top/CMakeLists.txt", "tarvex_library(top DEPS middle side ZLIB::ZLIB)\n")
        write(root, "src/base/base.h", "#pragma once\n#include <vector>\n")
        write(root, "src/middle/middle.h", '#pragma once\n#include "base/base.h"\nstruct Middle {};\n')
        write(root, "src/middle/sub/helper.h", "#pragma once\n")
        write(root, "src/side/side.h", "#pragma once\n")
        write(root, "src/top/top.h", '#pragma once\ninline int TopValue() { return 1; }\n')
        write(root, "src/top/top.cpp", '#include "top/top.h"\n#include "middle/middle.h"\n#include "base/base.h"\n')
        write(root, "src/base/base.cpp", '#include "base/base.h"\n#include "top/top.h"\n#include "missing.h"\n')
        write(root, "src/middle/sub/helper.cpp", '#include "helper.h"\n#include "../middle.h"\n#include "side/side.h"\n')
        write(root, "src/main/main.cpp", '#include "top/top.h"\n#include "base/base.h"\n')
        write(root, "src/main/prog.h", "#pragma once\n")
        write(root, "src/top/usesprog.cpp", '#include "main/prog.h"\n')
        found = [(path, number, reached) for path, number, _, _, reached in find_problems(root)]
    expected = [("src/base/base.cpp", 2, "top"), ("src/middle/sub/helper.cpp", 3, "side")]
    # src/main/prog.h belongs to no library (only main.cpp is the program's), so it is not judged.
    if found != expected:
        print(f"check-includes: self-test found {found}, expected {expected}", file=sys.stderr)
        return 1
    with tempfile.TemporaryDirectory() as root:
        write(root, "src/framework/base/CMakeLists.txt", "tarvex_library(base DEPS play)\n")
        write(root, "src/framework/base/inner/CMakeLists.txt", "tarvex_library(inner DEPS base)\n")
        write(root, "src/simulation/play/CMakeLists.txt", "tarvex_library(play DEPS base)\n")
        write(root, "src/loose/CMakeLists.txt", "tarvex_library(loose DEPS base)\n")
        layer_found = find_layer_problems(root)
    layer_expected = [
        "base in src/framework links play of the higher src/simulation",
        "inner (src/framework/base/inner) sits inside the folder of base",
        f"loose (src/loose) is in no layer folder ({', '.join(t for l in LAYERS for t in l)})",
    ]
    if layer_found != layer_expected:
        print(f"check-includes: self-test found {layer_found}, expected {layer_expected}", file=sys.stderr)
        return 1
    print("check-includes: self-test passed")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--self-test", action="store_true")
    arguments = parser.parse_args()
    if arguments.self_test:
        return self_test()
    root = os.path.abspath(arguments.root)
    if not os.path.isfile(os.path.join(root, "CMakeLists.txt")):
        print(f"check-includes: {root} holds no CMakeLists.txt", file=sys.stderr)
        return 2
    problems = find_problems(root)
    report(problems)
    layer_problems = find_layer_problems(root)
    for problem in layer_problems:
        print(f"check-includes: {problem}", file=sys.stderr)
    return 1 if problems or layer_problems else 0


if __name__ == "__main__":
    sys.exit(main())
