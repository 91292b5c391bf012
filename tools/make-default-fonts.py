#!/usr/bin/env python3
"""Writes the base archive's default font glyphs as PNG files.

fonts/defsmallfont/ and fonts/defsmallfont2/: the lower-case letters and the accented Latin-1
letters that the games' small fonts lack, drawn here on a grid of 9 rows (2 for ascenders and
accents, 5 of x-height, 2 of descender) to sit beside 7-row capitals. A glyph's grey levels run
from its light top to its darker foot, so that the text colours shade it.
filter/game-Doom/fonts/defsmallfont/ holds the same glyphs in red, the colour of Doom's small
font, so that its capitals and these letters look alike untranslated and take one text colour alike.

fonts/bigfont/ and fonts/defbigfont/: a big font made from the base archive's console glyphs
(newconsolefont.hex, itself from unifont), cut to their 13 inked rows and shaded the same way,
for the printable ASCII and Latin-1 characters.

Usage: tools/make-default-fonts.py
"""
import os
import struct
import unicodedata
import zlib

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FONTS = os.path.join(TOP, "resources", "tarvex", "fonts")

# Lower case on 9 rows: rows 0-1 ascender, 2-6 x-height, 7-8 descender.
LOWER = {
    "a": ["    ", "    ", ".##.", "...#", ".###", "#..#", ".###", "    ", "    "],
    "b": ["#   ", "#   ", "###.", "#..#", "#..#", "#..#", "###.", "    ", "    "],
    "c": ["    ", "    ", ".###", "#...", "#...", "#...", ".###", "    ", "    "],
    "d": ["   #", "   #", ".###", "#..#", "#..#", "#..#", ".###", "    ", "    "],
    "e": ["    ", "    ", ".##.", "#..#", "####", "#...", ".###", "    ", "    "],
    "f": [".##", "#..", "##.", "#..", "#..", "#..", "#..", "   ", "   "],
    "g": ["    ", "    ", ".###", "#..#", "#..#", "#..#", ".###", "...#", "###."],
    "h": ["#   ", "#   ", "###.", "#..#", "#..#", "#..#", "#..#", "    ", "    "],
    "i": [" ", "#", " ", "#", "#", "#", "#", " ", " "],
    "j": ["  ", " #", "  ", " #", " #", " #", " #", " #", "#."],
    "k": ["#   ", "#   ", "#..#", "#.#.", "##..", "#.#.", "#..#", "    ", "    "],
    "l": ["#", "#", "#", "#", "#", "#", "#", " ", " "],
    "m": ["     ", "     ", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#", "     ", "     "],
    "n": ["    ", "    ", "###.", "#..#", "#..#", "#..#", "#..#", "    ", "    "],
    "o": ["    ", "    ", ".##.", "#..#", "#..#", "#..#", ".##.", "    ", "    "],
    "p": ["    ", "    ", "###.", "#..#", "#..#", "#..#", "###.", "#...", "#..."],
    "q": ["    ", "    ", ".###", "#..#", "#..#", "#..#", ".###", "...#", "...#"],
    "r": ["   ", "   ", "#.#", "##.", "#..", "#..", "#..", "   ", "   "],
    "s": ["    ", "    ", ".###", "#...", ".##.", "...#", "###.", "    ", "    "],
    "t": [" . ", "#..", "##.", "#..", "#..", "#..", ".##", "   ", "   "],
    "u": ["    ", "    ", "#..#", "#..#", "#..#", "#..#", ".###", "    ", "    "],
    "v": ["     ", "     ", "#...#", "#...#", ".#.#.", ".#.#.", "..#..", "     ", "     "],
    "w": ["     ", "     ", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#.", "     ", "     "],
    "x": ["    ", "    ", "#..#", "#..#", ".##.", "#..#", "#..#", "    ", "    "],
    "y": ["    ", "    ", "#..#", "#..#", "#..#", "#..#", ".###", "...#", "###."],
    "z": ["    ", "    ", "####", "..#.", ".#..", "#...", "####", "    ", "    "],
}

# Accents on two rows, centred over the letter.
ACCENTS = {
    "GRAVE": ["#.", ".#"],
    "ACUTE": [".#", "#."],
    "CIRCUMFLEX": [".#.", "#.#"],
    "TILDE": [".#.#", "#.#."],
    "DIAERESIS": ["#.#", "..."],
    "RING": [".#.", "#.#"],
}


def png(width, height, pixels):
    """An RGBA PNG of rows of (r, g, b, a) tuples."""
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def grey_ink(grey):
    return (grey, grey, grey, 255)


def red_ink(grey):
    """Doom's small font is pure red from about 239 in its light rows to 139 in its dark ones."""
    return (139 + (grey - 145) * 100 // 110, 0, 0, 255)


def shade(rows, inked, ink=grey_ink):
    """Pixels of a bitmap of strings: '#' inked, shaded from light at the top to dark at the foot."""
    height = len(rows)
    out = []
    for y, row in enumerate(rows):
        grey = 255 - (y * 110) // max(height - 1, 1)
        out.append([ink(grey) if c == "#" else (0, 0, 0, 0) for c in row])
    return out


def pad(rows, width):
    return [r.ljust(width) for r in rows]


def write(folder, code, rows, ink=grey_ink):
    os.makedirs(folder, exist_ok=True)
    width = max(len(r) for r in rows) + 1  # one column of spacing
    rows = pad(rows, width)
    with open(os.path.join(folder, "%04X.png" % code), "wb") as f:
        f.write(png(width, len(rows), shade(rows, "#", ink)))


def small_glyphs():
    glyphs = {ord(c): rows for c, rows in LOWER.items()}
    # The accented lower-case letters of Latin-1: the plain letter with its accent on top.
    for code in range(0xE0, 0x100):
        name = unicodedata.name(chr(code), "")
        parts = name.split(" WITH ")
        if not name.startswith("LATIN SMALL LETTER ") or len(parts) != 2:
            continue
        base = parts[0][-1].lower()
        accent = ACCENTS.get(parts[1].split()[0])
        if base not in LOWER or accent is None:
            continue
        letter = LOWER[base]
        width = max(len(r) for r in letter)
        rows = [r.center(width) for r in accent] + letter[2:]
        # Letters with an ascender (none in Latin-1's accented set) would clash; i loses its dot.
        glyphs[code] = rows
    return glyphs


def hex_glyphs():
    glyphs = {}
    with open(os.path.join(TOP, "resources", "tarvex", "newconsolefont.hex"), encoding="ascii") as f:
        for line in f:
            code, digits = line.strip().split(":")
            if len(digits) == 32:
                glyphs[int(code, 16)] = bytes.fromhex(digits)
    return glyphs


def big_glyphs():
    source = hex_glyphs()
    wanted = list(range(0x21, 0x7F)) + list(range(0xA1, 0x100))
    glyphs = {}
    for code in wanted:
        bits = source.get(code)
        if bits is None:
            continue
        rows = ["".join("#" if b & (0x80 >> x) else " " for x in range(8)) for b in bits[1:14]]
        used = [x for x in range(8) if any(r[x] == "#" for r in rows)]
        if not used:
            continue
        left, right = min(used), max(used)
        glyphs[code] = [r[left:right + 1] for r in rows]
    return glyphs


def main():
    small = small_glyphs()
    for folder in ("defsmallfont", "defsmallfont2"):
        for code, rows in small.items():
            write(os.path.join(FONTS, folder), code, rows)
    doom = os.path.join(TOP, "resources", "tarvex", "filter", "game-Doom", "fonts", "defsmallfont")
    for code, rows in small.items():
        write(doom, code, rows, red_ink)
    big = big_glyphs()
    for folder in ("bigfont", "defbigfont"):
        for code, rows in big.items():
            write(os.path.join(FONTS, folder), code, rows)
    print(f"{len(small)} small and {len(big)} big glyphs")


if __name__ == "__main__":
    main()
