#!/usr/bin/env python3
"""Writes a one-map PWAD for timing the simulation under load: a 5,120-unit square room, the
player in the middle inside a 512-unit square of two-sided lines that block monsters, and 2,000
Demons on a 96-unit grid outside it, present on every skill. The map has no nodes, so the
engine builds them at load.

Usage: tools/make-demonmap.py OUT.wad [MAPNAME]
"""
import struct
import sys

ROOM = 2560  # half the room's side
PEN = 256  # half the player's square
GRID = 96
DEMONS = 2000
DEMON = 3002
PLAYER1 = 1
SKILLS = 7
BLOCK_MONSTERS = 2
TWO_SIDED = 4
IMPASSABLE = 1


def name8(text):
    return text.encode("ascii").ljust(8, b"\0")


def demon_spots():
    spots = []
    first = -ROOM + GRID // 2
    steps = (2 * ROOM) // GRID
    for row in range(steps):
        for col in range(steps):
            x, y = first + col * GRID, first + row * GRID
            # Clear of the square's lines by more than a Demon's radius.
            if abs(x) < PEN + 48 and abs(y) < PEN + 48:
                continue
            spots.append((x, y))
    if len(spots) < DEMONS:
        raise SystemExit("the room holds only %d spots" % len(spots))
    return spots[:DEMONS]


def build(mapname):
    vertices = [(-ROOM, -ROOM), (ROOM, -ROOM), (ROOM, ROOM), (-ROOM, ROOM),
                (-PEN, -PEN), (PEN, -PEN), (PEN, PEN), (-PEN, PEN)]
    sectors = [(0, 128, "FLOOR4_8", "CEIL3_5", 192), (0, 128, "FLOOR4_8", "CEIL3_5", 192)]
    sides = []
    lines = []

    def side(sector, middle):
        sides.append((0, 0, "-", "-", middle, sector))
        return len(sides) - 1

    # The outer walls face inwards (clockwise seen from above, right side towards the room).
    for a, b in ((0, 3), (3, 2), (2, 1), (1, 0)):
        lines.append((a, b, IMPASSABLE, side(0, "STARTAN3"), 0xFFFF))
    # The square: front towards the player's sector 1, back towards the room.
    for a, b in ((4, 7), (7, 6), (6, 5), (5, 4)):
        lines.append((a, b, TWO_SIDED | BLOCK_MONSTERS, side(1, "-"), side(0, "-")))

    things = [(0, 0, 90, PLAYER1, SKILLS)]
    things += [(x, y, 0, DEMON, SKILLS) for x, y in demon_spots()]

    lumps = [(mapname, b"")]
    lumps.append(("THINGS", b"".join(struct.pack("<hhhhh", *t) for t in things)))
    lumps.append(("LINEDEFS", b"".join(struct.pack("<HHhhhHH", a, b, f, 0, 0, fr, bk)
                                       for a, b, f, fr, bk in lines)))
    lumps.append(("SIDEDEFS", b"".join(struct.pack("<hh", x, y) + name8(u) + name8(l) + name8(m) +
                                       struct.pack("<H", s) for x, y, u, l, m, s in sides)))
    lumps.append(("VERTEXES", b"".join(struct.pack("<hh", x, y) for x, y in vertices)))
    for empty in ("SEGS", "SSECTORS", "NODES"):
        lumps.append((empty, b""))
    lumps.append(("SECTORS", b"".join(struct.pack("<hh", f, c) + name8(ft) + name8(ct) +
                                      struct.pack("<hhh", light, 0, 0) for f, c, ft, ct, light in sectors)))
    for empty in ("REJECT", "BLOCKMAP"):
        lumps.append((empty, b""))
    return lumps


def write_wad(path, lumps):
    data = b""
    directory = b""
    offset = 12
    for name, body in lumps:
        directory += struct.pack("<ii", offset, len(body)) + name8(name)
        data += body
        offset += len(body)
    with open(path, "wb") as out:
        out.write(b"PWAD" + struct.pack("<ii", len(lumps), offset))
        out.write(data)
        out.write(directory)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    write_wad(sys.argv[1], build(sys.argv[2] if len(sys.argv) > 2 else "MAP01"))
