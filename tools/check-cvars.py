#!/usr/bin/env python3
"""Checks that every console variable the engine declares is read by something.

A CVar counts as read when the engine's code names its variable anywhere but in a declaration
(CVAR, CUSTOM_CVAR, FLAG_CVAR, MASK_CVAR, EXTERN_CVAR), when its own change callback hands its
value on (`self` passed to a call or assigned elsewhere), when it is one bit of a flag word
(FLAG_CVAR) whose named bit is tested in the code (a word without named bits: when the word is
read), or when it is a mask of a flag word (MASK_CVAR) that is read. The others are
read by name only (the base archive's scripts and menus, or a look-up by the name's text): each of
those has its line in ALLOWED with the reader, and a declared CVar read by nothing at all is a
setting that changes nothing. ALLOWED also keeps, under "[open]", the CVars known to be unread
until their behaviour is built, each with the behaviour it lacks.

Usage: check-cvars.py [--root DIR]    prints each unread CVar and each stale allowed line; fails
                                      if there is one
       check-cvars.py --unread        prints every CVar not read by the code, allowed or not
       check-cvars.py --self-test     runs the checker on a small tree it makes and fails unless
                                      it finds exactly the unread CVars planted there
"""

import argparse
import os
import re
import sys
import tempfile

ALLOWED = "tools/cvar-readers.txt"
DECLARATION_RE = re.compile(
    r"^[ \t]*(CVAR|CUSTOM_CVAR)\(\s*\w+\s*,\s*(\w+)\s*,|^[ \t]*(FLAG_CVAR|MASK_CVAR|TX_PRINTCOLOR_CVAR)\(\s*(\w+)\s*,\s*(\w+)\s*,\s*([^,]+),",
    re.M,
)
DECLARING_LINE_RE = re.compile(r"^[ \t]*(EXTERN_CVAR|CVAR|CUSTOM_CVAR|FLAG_CVAR|MASK_CVAR|TX_PRINTCOLOR_CVAR)\(", re.M)
# The flag words whose FLAG_CVARs give the bit as a number, and the prefix of their enumerators.
FLAG_WORD_ENUMS = {"compatflags": "COMPATF_", "compatflags2": "COMPATF2_"}
ENUMERATOR_RE = re.compile(r"^[ \t]+([A-Z][A-Z0-9]*_\w+)\s*=\s*(0x[0-9a-fA-F]+|\d+)u?\s*,", re.M)
IDENTIFIER_RE = re.compile(r"(?<![\w.>:])([A-Za-z_]\w*)")


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def block_after(text, at):
    """The text of the braces block that starts at or after `at`, or ''."""
    start = text.find("{", at)
    if start < 0:
        return ""
    depth, end = 1, start + 1
    while depth and end < len(text):
        depth += {"{": 1, "}": -1}.get(text[end], 0)
        end += 1
    return text[start + 1 : end - 1]


def read_allowed(root):
    allowed, open_gaps = {}, {}
    section = allowed
    with open(os.path.join(root, ALLOWED), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            if line.strip() == "[open]":
                section = open_gaps
                continue
            name, _, why = line.partition(" ")
            if not why.strip():
                sys.exit(f"check-cvars: {ALLOWED}:{number}: {name} says nothing of its reader")
            section[name] = why.strip()
    return allowed, open_gaps


def unread_cvars(root):
    code = {}
    for folder, _, files in os.walk(os.path.join(root, "src")):
        for name in files:
            if name.endswith((".cpp", ".h", ".y")):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    code[path] = strip_comments(f.read())
    declared, uses = {}, {}
    for path, text in code.items():
        for m in DECLARATION_RE.finditer(text):
            line_start = text.rfind("\n", 0, m.start()) + 1
            if text[line_start : m.start()].strip():
                continue
            kind = m.group(1) or m.group(3)
            name = m.group(2) or m.group(4)
            declared[name] = (kind, path, m)
        for line in text.split("\n"):
            if DECLARING_LINE_RE.match(line):
                continue
            for ident in IDENTIFIER_RE.findall(line):
                uses[ident] = uses.get(ident, 0) + 1
    enumerators = {}
    for path, text in code.items():
        if "/simulation/records/" in path and path.endswith(".h"):
            for e in ENUMERATOR_RE.finditer(text):
                enumerators[e.group(1)] = int(e.group(2), 0)
    unread = []
    for name, (kind, path, m) in sorted(declared.items()):
        if uses.get(name, 0) > 0:
            continue
        if kind in ("CUSTOM_CVAR", "TX_PRINTCOLOR_CVAR"):
            callback = block_after(code[path], m.end())
            if kind == "TX_PRINTCOLOR_CVAR" or re.search(r"\b(?!if\b|while\b|switch\b|for\b|return\b)\w+\s*\([^;)]*\bself\b|\b(?!self\b)\w+\s*=[^=][^;]*\bself\b", callback):
                continue
        if kind == "FLAG_CVAR":
            bit = m.group(6).strip()
            if not re.fullmatch(r"[A-Za-z_]\w*", bit):
                # A bit given by its number is the enumerator of that value in its word's enum.
                value = int(bit.rstrip("uU"), 0)
                prefix = FLAG_WORD_ENUMS.get(m.group(5))
                if prefix is None:
                    # A word with no named bits is read whole, each bit with it.
                    if uses.get(m.group(5), 0) > 0:
                        continue
                    bit = ""
                else:
                    bit = next((e for e, v in enumerators.items() if v == value and e.startswith(prefix)), "")
            if uses.get(bit, 0) > 1:
                continue
        if kind == "MASK_CVAR" and uses.get(m.group(5), 0) > 0:
            continue
        unread.append(name)
    return set(declared), unread


def self_test():
    files = {
        "src/rules.cpp": "CVAR(Bool, planted_read, false, 0, nullptr)\n"
        "CVAR(Bool, planted_unread, false, 0, nullptr)\n"
        "CUSTOM_CVAR(Int, planted_forwarded, 0, 0, nullptr)\n{\n\tApply(self);\n}\n"
        "CUSTOM_CVAR(Int, planted_clamped, 0, 0, nullptr)\n{\n\tif (self < 0) self = 0;\n}\n"
        "CVAR(Int, planted_word, 0, 0, nullptr)\n"
        "FLAG_CVAR(planted_bit_tested, planted_word, PF_TESTED, nullptr);\n"
        "FLAG_CVAR(planted_bit_untested, planted_word, PF_UNTESTED, nullptr);\n",
        "src/simulation/records/plantedflags.h": "enum EPlanted\n{\n\tPF_TESTED = 0x1u,\n\tPF_UNTESTED = 0x2u,\n};\n",
        "src/use.cpp": "// planted_unread in a comment is no read\nEXTERN_CVAR(Bool, planted_unread);\n"
        "bool Use() { return *planted_read && (*planted_word & PF_TESTED); }\n",
    }
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w", encoding="utf-8") as f:
                f.write(text)
        _, found = unread_cvars(root)
    expected = ["planted_bit_untested", "planted_clamped", "planted_unread"]
    if found != expected:
        print(f"check-cvars: self-test found {found}, expected {expected}", file=sys.stderr)
        return 1
    print("check-cvars: self-test passed")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--unread", action="store_true")
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    declared, unread = unread_cvars(args.root)
    if args.unread:
        print("\n".join(unread))
        return 0
    allowed, open_gaps = read_allowed(args.root)
    failed = False
    for name in unread:
        if name not in allowed and name not in open_gaps:
            print(f"check-cvars: the CVar {name} is declared and read by nothing", file=sys.stderr)
            failed = True
    for name in sorted(set(allowed) | set(open_gaps)):
        if name not in declared:
            print(f"check-cvars: {ALLOWED} names {name}, which is no declared CVar", file=sys.stderr)
            failed = True
        elif name not in unread:
            print(f"check-cvars: {ALLOWED} names {name}, which the code reads now: drop its line", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
