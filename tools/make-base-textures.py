#!/usr/bin/env python3
"""Writes the texture data of the base archive: the ANIMATED and SWITCHES lumps with the animated
flats, walls and switch pairs of the Doom games (the names as the games publish them), and the
"-NOFLAT-" picture that stands in for unknown flats. Run it from the repository root after
changing a list; the outputs are committed."""
import struct
import zlib

# (last frame, first frame, tics per frame); flats first.
FLATS = [
    ("NUKAGE3", "NUKAGE1", 8), ("FWATER4", "FWATER1", 8), ("SWATER4", "SWATER1", 8),
    ("LAVA4", "LAVA1", 8), ("BLOOD3", "BLOOD1", 8), ("RROCK08", "RROCK05", 8),
    ("SLIME04", "SLIME01", 8), ("SLIME08", "SLIME05", 8), ("SLIME12", "SLIME09", 8),
]
# Walls, with whether decals may stick to them: running liquids and fire shed them.
WALLS = [
    ("BLODGR4", "BLODGR1", 8, False), ("SLADRIP3", "SLADRIP1", 8, False),
    ("BLODRIP4", "BLODRIP1", 8, False), ("FIREWALL", "FIREWALA", 8, False),
    ("GSTFONT3", "GSTFONT1", 8, True), ("FIRELAV3", "FIRELAVA", 8, False),
    ("FIREMAG3", "FIREMAG1", 8, False), ("FIREBLU2", "FIREBLU1", 8, False),
    ("ROCKRED3", "ROCKRED1", 8, True), ("BFALL4", "BFALL1", 8, False),
    ("SFALL4", "SFALL1", 8, False), ("WFALL4", "WFALL1", 8, False),
    ("DBRAIN4", "DBRAIN1", 8, True),
]
# Switch pairs by the episode (game) that introduced them; SW1 is off, SW2 on.
SWITCHES = {
    1: ["BRCOM", "BRN1", "BRN2", "BRNGN", "BROWN", "COMM", "COMP", "DIRT", "EXIT", "GRAY",
        "GRAY1", "METAL", "PIPE", "SLAD", "STARG", "STON1", "STON2", "STONE", "STRTN"],
    2: ["BLUE", "CMT", "GARG", "GSTON", "HOT", "LION", "SATYR", "SKIN", "VINE", "WOOD"],
    3: ["PANEL", "ROCK", "MET2", "WDMET", "BRIK", "MOD1", "ZIM", "STON6", "TEK", "MARB", "SKULL"],
}


def name9(text):
    return text.encode("ascii").ljust(9, b"\0")


def animated():
    out = b""
    for last, first, tics in FLATS:
        out += bytes([0]) + name9(last) + name9(first) + struct.pack("<i", tics)
    for last, first, tics, decals in WALLS:
        out += bytes([3 if decals else 1]) + name9(last) + name9(first) + struct.pack("<i", tics)
    return out + bytes([255])


def switches():
    out = b""
    for episode, names in SWITCHES.items():
        for name in names:
            out += name9("SW1" + name) + name9("SW2" + name) + struct.pack("<h", episode)
    return out + bytes(20)


def noflat():
    # 64 x 64: a grey and magenta checkerboard of 8-pixel squares, plainly not a real flat.
    rows = b""
    for y in range(64):
        rows += b"\0"
        for x in range(64):
            rows += bytes((255, 0, 255) if ((x // 8) + (y // 8)) % 2 else (96, 96, 96))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 64, 64, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    open("resources/tarvex/animated.lmp", "wb").write(animated())
    open("resources/tarvex/switches.lmp", "wb").write(switches())
    open("resources/tarvex/textures/-noflat-.png", "wb").write(noflat())
