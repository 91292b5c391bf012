#!/usr/bin/env python3
"""Writes the launcher's banner, resources/tarvex/widgets/banner.png: 615 x 100, a dark slate
fading downwards, a rust-red wedge along the left, and the word TARVEX in square block letters
(a 5 x 7 grid of our own, each cell 7 pixels) with a soft shadow. The launcher's version line
sits over its bottom right corner, so that corner stays plain."""
import os, struct, sys, zlib

here = os.path.dirname(os.path.abspath(__file__))
out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'resources', 'tarvex', 'widgets', 'banner.png')
width, height = 615, 100

letters = {
    'T': ['#####', '..#..', '..#..', '..#..', '..#..', '..#..', '..#..'],
    'A': ['.###.', '#...#', '#...#', '#####', '#...#', '#...#', '#...#'],
    'R': ['####.', '#...#', '#...#', '####.', '#.#..', '#..#.', '#...#'],
    'V': ['#...#', '#...#', '#...#', '#...#', '.#.#.', '.#.#.', '..#..'],
    'E': ['#####', '#....', '#....', '####.', '#....', '#....', '#####'],
    'X': ['#...#', '#...#', '.#.#.', '..#..', '.#.#.', '#...#', '#...#'],
}
cell = 7
word = 'TARVEX'
word_x, word_y = 150, 22

def letter_cell(px, py):
    """True where a block of the word covers the pixel."""
    x, y = px - word_x, py - word_y
    if x < 0 or y < 0 or y >= 7 * cell:
        return False
    index, rest = divmod(x, 6 * cell)
    if index >= len(word) or rest >= 5 * cell:
        return False
    return letters[word[index]][y // cell][rest // cell] == '#'

def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))

rows = []
for y in range(height):
    row = bytearray([0])
    for x in range(width):
        colour = mix((58, 58, 62), (33, 33, 33), y / (height - 1))
        # The wedge: a band slanting from the top left, its edge softened over two pixels.
        edge = 120 - x - y * 0.6
        if edge > 0:
            colour = mix(colour, (150, 52, 34), min(1.0, edge / 2.0) * 0.85)
        if letter_cell(x, y):
            colour = (226, 223, 219)
        elif letter_cell(x - 3, y - 3):
            colour = mix(colour, (0, 0, 0), 0.45)
        row += bytes(colour)
    rows.append(bytes(row))

def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
       chunk(b'IDAT', zlib.compress(b''.join(rows), 9)) + chunk(b'IEND', b''))
os.makedirs(os.path.dirname(out), exist_ok=True)
with open(out, 'wb') as f:
    f.write(png)
