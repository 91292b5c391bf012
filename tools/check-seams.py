#!/usr/bin/env python3
"""Checks that the start-up's report of seams left at their defaults sees every seam.

The report (src/game/serviceslots.cpp) asks, for each virtual of each service slot's interface,
whether the installed provider overrides the null implementation's answer, and, for each entry of
the hook tables the game fills, whether it is set. It can only ask about the virtuals and entries
its table lists: a virtual added to an interface, or an entry added to a hook table, without its
line there would go unchecked. This script reads the interfaces (every `TServiceSlot<I> Name{Null}`
under src/), the hook tables of HOOK_TABLES and the hooks that are single global function pointers
(an `extern` or `inline` declaration of one in a header under src/), and fails for each one the
table misses or names in vain.

Usage: check-seams.py [--root DIR]   prints each missing or stale line; fails if there is one
       check-seams.py --table        prints the table's lines as the sources give them
       check-seams.py --self-test    runs the checker on a small tree it makes and fails unless
                                     it finds exactly the holes planted there
"""

import argparse
import os
import re
import sys
import tempfile

REPORT = "src/game/serviceslots.cpp"
SLOT_RE = re.compile(r"TServiceSlot<(\w+)> +(\w+)\{(\w+)\}")
GLOBAL_HOOK_RE = re.compile(r"^(?:extern|inline)\b[^;]*\(\s*\*\s*(\w+)\s*\)\s*\(", re.M)
# The game's hook tables of function pointers: (the table's variable, its type, its header).
HOOK_TABLES = [
    ("EngineHooks", "FEngineHooks", "src/framework/console/enginehooks.h"),
    ("ConsoleGameHooks", "FConsoleGameHooks", "src/framework/console/console.h"),
    ("MovieSoundHooks", "FMovieSoundHooks", "src/framework/drawing2d/movies/movieplayer.h"),
    ("GameMenuFlow", "FGameMenuFlow", "src/presentation/menus/gamemenuflow.h"),
    ("IntermissionHooks", "FIntermissionHooks", "src/presentation/menus/intermissioncontroller.h"),
    ("UpscalerHooks", "FUpscalerHooks", "src/framework/textures/upscaling.h"),
]


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def class_body(text, name):
    """The text between the braces of the class or struct `name`, or None."""
    match = re.search(r"^(?:class|struct) " + name + r"\b[^;{]*\{", text, re.M)
    if match is None:
        return None
    depth, at = 1, match.end()
    while depth and at < len(text):
        depth += {"{": 1, "}": -1}.get(text[at], 0)
        at += 1
    return text[match.end() : at - 1]


def source_files(root):
    for folder, _, files in os.walk(os.path.join(root, "src")):
        for name in files:
            if name.endswith((".h", ".cpp")):
                yield os.path.join(folder, name)


def expected_lines(root):
    texts = {}
    for path in source_files(root):
        with open(path, encoding="utf-8", errors="replace") as f:
            texts[path] = strip_comments(f.read())
    lines = []
    slots = sorted({m.groups() for text in texts.values() for m in SLOT_RE.finditer(text)}, key=lambda s: s[1])
    for interface, slot, null in slots:
        bodies = [b for b in (class_body(t, interface) for t in texts.values()) if b is not None]
        if len(bodies) != 1:
            sys.exit(f"check-seams: the interface {interface} of {slot} is defined {len(bodies)} times")
        for m in re.finditer(r"\bvirtual\b[^;{(]*?(~?\w+)\s*\(", bodies[0]):
            if not m.group(1).startswith("~"):
                lines.append(f"SEAM_VIRTUAL({slot}, {null}, {m.group(1)});")
    for table, struct, header in HOOK_TABLES:
        with open(os.path.join(root, header), encoding="utf-8") as f:
            body = class_body(strip_comments(f.read()), struct)
        if body is None:
            sys.exit(f"check-seams: {struct} is not in {header}")
        for m in re.finditer(r"\(\s*\*\s*(\w+)\s*\)\s*\(", body):
            lines.append(f"SEAM_HOOK({table}, {m.group(1)});")
    hooks = {m.group(1) for path, text in texts.items() if path.endswith(".h") for m in GLOBAL_HOOK_RE.finditer(text)}
    lines += [f"SEAM_GLOBAL({hook});" for hook in sorted(hooks, key=str.lower)]
    return lines


def check(root):
    """The lines the report misses and the lines it has in vain."""
    expected = expected_lines(root)
    with open(os.path.join(root, REPORT), encoding="utf-8") as f:
        listed = set(re.findall(r"SEAM_(?:VIRTUAL|HOOK|GLOBAL)\([^)]*\);", f.read()))
    return [line for line in expected if line not in listed], sorted(listed - set(expected))


def self_test():
    files = {
        "src/planted.h": "class FPlantedService\n{\npublic:\n\tvirtual ~FPlantedService() = default;\n"
        "\tvirtual int Listed() = 0;\n\t// virtual int InAComment() = 0;\n\tvirtual bool Unlisted(int a,\n"
        "\t                      int b) const = 0;\n};\n"
        "inline constinit TServiceSlot<FPlantedService> PlantedService{NullPlantedService};\n"
        "extern void (*PlantedHook)(int a);\nextern bool (*ListedHook)();\n",
        REPORT: "SEAM_VIRTUAL(PlantedService, NullPlantedService, Listed);\n"
        "SEAM_VIRTUAL(PlantedService, NullPlantedService, Gone);\nSEAM_HOOK(EngineHooks, Responder);\n"
        "SEAM_GLOBAL(ListedHook);\n",
    }
    for table, struct, header in HOOK_TABLES:
        files[header] = f"struct {struct}\n{{\n" + (
            "\tbool (*Responder)(int event) = nullptr;\n\tvoid (*Unset)() = nullptr;\n" if table == "EngineHooks" else ""
        ) + "};\n"
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w", encoding="utf-8") as f:
                f.write(text)
        missing, stale = check(root)
    expected = (
        [
            "SEAM_VIRTUAL(PlantedService, NullPlantedService, Unlisted);",
            "SEAM_HOOK(EngineHooks, Unset);",
            "SEAM_GLOBAL(PlantedHook);",
        ],
        ["SEAM_VIRTUAL(PlantedService, NullPlantedService, Gone);"],
    )
    if (missing, stale) != expected:
        print(f"check-seams: self-test found {(missing, stale)}, expected {expected}", file=sys.stderr)
        return 1
    print("check-seams: self-test passed")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--table", action="store_true")
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    if args.table:
        print("\n".join(expected_lines(args.root)))
        return 0
    missing, stale = check(args.root)
    for line in missing:
        print(f"check-seams: {REPORT} does not check {line}", file=sys.stderr)
    for line in stale:
        print(f"check-seams: {REPORT} checks {line}, which no interface, hook table or hook has", file=sys.stderr)
    return 1 if missing or stale else 0


if __name__ == "__main__":
    sys.exit(main())
