#!/usr/bin/env python3
# Makes the rows of the base archive's DEHTEXTS lump: DeHackEd Text sections quote the original
# games' built-in texts, which are matched by length and digest so the texts themselves need not
# be shipped. Input lines are NAME<TAB>text (\n, \t and \\ escapes in the text); output rows are
# "NAME<TAB>LENGTH<TAB>DIGEST" with the length and 64-bit FNV-1a (hex) of the normalised text: carriage
# returns dropped, runs of spaces and tabs made one space, ASCII letters in lower case.
import sys


def normalise(text: bytes) -> bytes:
    out = bytearray()
    space = False
    for b in text:
        if b == 0x0D:
            continue
        if b == 0x20 or b == 0x09:
            b = 0x20
            if space:
                continue
            space = True
        else:
            space = False
        out.append(b + 32 if 0x41 <= b <= 0x5A else b)
    return bytes(out)


def fnv1a64(data: bytes) -> int:
    h = 0xCBF29CE484222325
    for b in data:
        h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def unescape(text: str) -> bytes:
    out = bytearray()
    i = 0
    raw = text.encode("latin-1")
    while i < len(raw):
        c = raw[i]
        if c == 0x5C and i + 1 < len(raw):
            n = raw[i + 1]
            out.append({0x6E: 0x0A, 0x74: 0x09, 0x72: 0x0D}.get(n, n))
            i += 2
            continue
        out.append(c)
        i += 1
    return bytes(out)


def main() -> int:
    for line in sys.stdin.read().splitlines():
        if not line or line.startswith("#") or "\t" not in line:
            continue
        name, text = line.split("\t", 1)
        norm = normalise(unescape(text))
        print(f"{name}\t{len(norm)}\t{fnv1a64(norm):016x}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
