#!/usr/bin/env python3
"""Writes resources/tarvex/graphics/bootlogo.png: the engine's name in the console hex font,
each font pixel a 12 x 12 block, orange on a clear background, for the generic start screen."""
import os, struct, sys, zlib

here = os.path.dirname(os.path.abspath(__file__))
base = os.path.join(here, '..', 'resources', 'tarvex')
glyphs = {}
with open(os.path.join(base, 'newconsolefont.hex')) as f:
    for line in f:
        code, bits = line.strip().split(':')
        glyphs[int(code, 16)] = bytes.fromhex(bits)

text, block, colour = 'TARVEX', 12, (0xE8, 0x6A, 0x17, 0xFF)
width, height = len(text) * 8 * block, 16 * block
rows = []
for y in range(height):
    row = bytearray([0])
    for ch in text:
        bits = glyphs[ord(ch)][y // block]
        for x in range(8 * block):
            row += bytes(colour) if bits & (0x80 >> (x // block)) else bytes(4)
    rows.append(bytes(row))

def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)) +
       chunk(b'IDAT', zlib.compress(b''.join(rows), 9)) + chunk(b'IEND', b''))
out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(base, 'graphics', 'bootlogo.png')
with open(out, 'wb') as f:
    f.write(png)
