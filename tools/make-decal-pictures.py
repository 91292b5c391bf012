#!/usr/bin/env python3
"""Writes resources/tarvex/graphics/decals/*.png, the pictures of the base archive's wall marks
(decaldef.txt): bullet chips, soot, the flashes of energy shots in three colours, blood splats and
a smear. Each is a few overlapping soft blobs drawn from a fixed seed, centred by its grAb
offsets, so that the same pictures come out on every run."""
import math, os, random, struct, zlib

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, '..', 'resources', 'tarvex', 'graphics', 'decals')
os.makedirs(out, exist_ok=True)

def png(path, w, h, px):
    raw = b''.join(b'\x00' + bytes(v for p in px[y*w:(y+1)*w] for v in p) for y in range(h))
    def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) + chunk(b'grAb', struct.pack('>ii', w // 2, h // 2)) + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    with open(os.path.join(out, path), 'wb') as f:
        f.write(data)
def blob(w, h, seed, rgb_of, lumps=6, rough=0.25, edge=0.35):
    r = random.Random(seed)
    centres = [(w/2 + r.uniform(-w/6, w/6), h/2 + r.uniform(-h/6, h/6), r.uniform(0.5, 1.0) * min(w, h) / 3) for _ in range(lumps)]
    px = []
    for y in range(h):
        for x in range(w):
            v = 0.0
            for cx, cy, rad in centres:
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy) / rad
                v = max(v, 1 - d)
            v = min(1.0, v + r.uniform(-rough, rough) * v)
            a = 0 if v <= 0 else min(1.0, v / edge)
            px.append(rgb_of(v, a) if a > 0 else (0, 0, 0, 0))
    return px
# bullet chips: small dark pits
for i in range(3):
    w = h = 8
    px = blob(w, h, 100 + i, lambda v, a: (int(8 + 16 * (1 - v)),) * 3 + (int(255 * min(1, a * 1.2)),), lumps=3, rough=0.3, edge=0.3)
    png(f'tvchip{i+1}.png', w, h, px)
# scorch: soot, darkest in the middle, soft edge
png('tvscorch.png', 32, 32, blob(32, 32, 7, lambda v, a: (int(30 * (1 - v)), int(26 * (1 - v)), int(22 * (1 - v)), int(230 * a)), lumps=7, rough=0.2, edge=0.6))
# glows: the hot flash of an energy shot, white at the heart, its colour towards the edge
for name, tint in (('tvglowb', (80, 120, 255)), ('tvglowg', (90, 255, 80)), ('tvglowr', (255, 110, 40))):
    def glow(v, a, tint=tint):
        w = min(1.0, v * 1.5)
        return tuple(int(c + (255 - c) * w * 0.6) for c in tint) + (int(255 * a),)
    png(name + '.png', 16, 16, blob(16, 16, 11, glow, lumps=4, rough=0.1, edge=0.5))
# blood splats and a smear: red drops
for i in range(3):
    png(f'tvblood{i+1}.png', 16, 16, blob(16, 16, 200 + i, lambda v, a: (int(90 + 60 * v), int(4 * v), int(4 * v), 255), lumps=5, rough=0.3, edge=0.15))
def smear(v, a): return (int(80 + 60 * v), int(4 * v), int(4 * v), 255)
r = random.Random(5)
w, h = 16, 32
px = []
cols = [r.uniform(0.3, 1.0) for _ in range(w)]
for y in range(h):
    for x in range(w):
        t = abs(x + 0.5 - w / 2) / (w / 2)
        length = cols[x] * h * (1 - t * t)
        v = 1 - y / max(length, 1)
        px.append(smear(v, 1) if v > 0 and t < 0.9 else (0, 0, 0, 0))
png('tvsmear.png', w, h, px)
