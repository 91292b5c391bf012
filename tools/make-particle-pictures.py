#!/usr/bin/env python3
"""Writes the hardware renderer's particle pictures into resources/tarvex/glstuff/: glpart.png, a
round particle (a white disc, its rim a pixel soft), and glpart2.png, a smooth one (white, its
opacity falling from the middle to the edge as a cosine bell). Both 32 x 32; the particle's own
colour tints them."""
import math, os, struct, sys, zlib

here = os.path.dirname(os.path.abspath(__file__))
folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'resources', 'tarvex', 'glstuff')
size = 32

def write(name, alpha):
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            r = math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2) / (size / 2)
            row += bytes((255, 255, 255, max(0, min(255, int(round(alpha(r) * 255))))))
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
           chunk(b'IDAT', zlib.compress(b''.join(rows), 9)) + chunk(b'IEND', b''))
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(png)

os.makedirs(folder, exist_ok=True)
edge = 1 / (size / 2)
write('glpart.png', lambda r: max(0.0, min(1.0, (1 - r) / edge)))
write('glpart2.png', lambda r: 0.5 + 0.5 * math.cos(math.pi * r) if r < 1 else 0.0)
