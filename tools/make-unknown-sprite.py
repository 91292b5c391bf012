#!/usr/bin/env python3
"""Writes resources/tarvex/sprites/unkna0.lmp, the picture of things whose class has no frames of
its own: a yellow question mark with a dark rim, as a palette-indexed patch. The picture is drawn
below as text, one character per pixel doubled in both directions; run this script after editing it.
"""
import os
import struct

# '#' rim, 'o' body, '.' transparent.
ART = """
....########....
...##oooooo##...
..##oooooooo##..
.##oooo##oooo##.
.#oooo####oooo#.
.#ooo##..##ooo#.
.######..##ooo#.
.........##ooo#.
........##oooo#.
.......##oooo##.
......##oooo##..
.....##oooo##...
.....#oooo##....
.....#ooo##.....
.....#ooo#......
.....#####......
................
.....#####......
.....#ooo#......
.....#ooo#......
.....#ooo#......
.....#####......
"""

RIM, BODY = 0, 161  # black and a warm yellow in the Doom-family palettes
SCALE = 2


def build_patch(rows):
    width, height = len(rows[0]) * SCALE, len(rows) * SCALE
    pixels = [[None] * width for _ in range(height)]
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            if ch == '.':
                continue
            for dy in range(SCALE):
                for dx in range(SCALE):
                    pixels[y * SCALE + dy][x * SCALE + dx] = RIM if ch == '#' else BODY
    columns = []
    for x in range(width):
        data = bytearray()
        y = 0
        while y < height:
            if pixels[y][x] is None:
                y += 1
                continue
            start = y
            while y < height and pixels[y][x] is not None:
                y += 1
            run = [pixels[r][x] for r in range(start, y)]
            data += bytes([start, len(run), 0]) + bytes(run) + b'\0'
        data += b'\xff'
        columns.append(bytes(data))
    # The picture hangs centred over the thing's origin and stands on it.
    header = struct.pack('<HHhh', width, height, width // 2, height)
    offset = len(header) + 4 * width
    table = bytearray()
    for column in columns:
        table += struct.pack('<I', offset)
        offset += len(column)
    return header + bytes(table) + b''.join(columns)


def main():
    rows = [line for line in ART.strip().splitlines()]
    assert all(len(r) == len(rows[0]) for r in rows)
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, '..', 'resources', 'tarvex', 'sprites', 'unkna0.lmp')
    with open(out, 'wb') as f:
        f.write(build_patch(rows))


if __name__ == '__main__':
    main()
