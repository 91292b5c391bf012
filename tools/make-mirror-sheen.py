#!/usr/bin/env python3
"""Writes resources/tarvex/glstuff/mirror.png, the sheen the hardware renderer adds over mirrors
by the eye's direction: 128 x 128, opaque, mostly near black (so that the added light stays faint)
with two soft diagonal streaks of a cool white, as light catches on glass. It wraps at its edges,
since the renderer maps it by direction and repeats it."""
import math, os, struct, sys, zlib

here = os.path.dirname(os.path.abspath(__file__))
folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'resources', 'tarvex', 'glstuff')
size = 128

def streak(d, centre, width):
    # Distance along the wrapped diagonal to the streak's middle, as a bell of the given width.
    t = abs((d - centre + size / 2) % size - size / 2) / width
    return math.exp(-t * t)

rows = []
for y in range(size):
    row = bytearray([0])
    for x in range(size):
        d = (x + y) % size
        light = 0.06 + 0.30 * streak(d, 40, 9) + 0.16 * streak(d, 64, 4)
        row += bytes(max(0, min(255, int(round(light * 255 * tint)))) for tint in (0.90, 0.95, 1.0))
    rows.append(bytes(row))

def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 2, 0, 0, 0)) +
       chunk(b'IDAT', zlib.compress(b''.join(rows), 9)) + chunk(b'IEND', b''))
os.makedirs(folder, exist_ok=True)
with open(os.path.join(folder, 'mirror.png'), 'wb') as f:
    f.write(png)
