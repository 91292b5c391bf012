#!/usr/bin/env python3
"""Writes the base archive's newconsolefont.hex from Debian's unifont package.

The console and the hex small font draw from these glyphs: the Latin, Greek and Cyrillic blocks,
punctuation, currency, letter-like symbols, arrows, mathematical operators, box drawing, block
elements and geometric shapes of unifont's plane 0. The whole plane would make tens of thousands
of glyph textures at every start-up for scripts the game's texts do not use.

Four control codes get glyphs of the engine's own, which the console draws: 0x1C the input line's
prompt, 0x0B its cursor, 0x0A and 0x0C the scroll-back marker (scrolled back, and at the oldest
line). Unifont has only boxed code numbers there.

Usage: tools/make-consolefont.py [unifont.hex] [output]
"""
import os
import sys

RANGES = [
    (0x0020, 0x052F),  # Latin, IPA, spacing modifiers, combining marks, Greek, Cyrillic
    (0x1E00, 0x1EFF),  # Latin extended additional
    (0x2000, 0x22FF),  # punctuation, super/subscripts, currency, letter-like, arrows, maths
    (0x2500, 0x25FF),  # box drawing, block elements, geometric shapes
    (0xFFFD, 0xFFFD),  # the replacement character
]


# The console's own glyphs, 8 x 16, one byte a row.
CONSOLE_GLYPHS = {
    0x000A: "00000000FE7C7C383810100000000000",  # scrolled back: newer lines below
    0x000B: "000000000000000000000000FFFF0000",  # the input line's cursor
    0x000C: "000000FE00101038387C7CFE00000000",  # scrolled back to the oldest line
    0x001C: "000000406070787C7870604000000000",  # the input line's prompt
}


def wanted(code):
    return any(lo <= code <= hi for lo, hi in RANGES)


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unifont/unifont.hex"
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(top, "resources", "tarvex", "newconsolefont.hex")
    lines = [f"{code:04X}:{digits}" for code, digits in sorted(CONSOLE_GLYPHS.items())]
    with open(source, encoding="ascii") as f:
        for line in f:
            line = line.strip()
            if not line or ":" not in line:
                continue
            code, digits = line.split(":", 1)
            if wanted(int(code, 16)) and len(digits) in (32, 64):
                lines.append(f"{code.upper()}:{digits.upper()}")
    with open(output, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    print(f"{output}: {len(lines)} glyphs")


if __name__ == "__main__":
    main()
