#!/usr/bin/env python3
# The reference picture of Doom's status bar, made from the game's WAD without the engine: the
# PLAYPAL's first palette, STBAR at (0, 168) and on it Doom's layout, each patch at its own
# offsets: the ready weapon's ammunition, the health and the armour in STTNUM digits ending at
# x 44, 90 and 221 on row 171 (each digit STTNUM0's width left of the one after it, as Doom puts
# them) with STTPRCNT at 90 and 221; STARMS at (104, 168) with the slot digits 2 to 7 from
# (111, 172), 12 by 10 apart, STYSNUM when the slot is owned and STGNUM when not; the face at
# (143, 168); STKEYS at x 239 on rows 171, 181 and 191, a skull drawn over its card; the carried
# and maximum bullets, shells, rockets and cells in STYSNUM digits ending at 288 and 314 on rows
# 173, 179, 185 and 191. Each picture is the bar's 32 rows, 320 x 32 pixels of RGB.
#
#   barpicture.py WAD SPECS OUTDIR
# Each line of SPECS names a picture and its state; the picture goes to OUTDIR/NAME.rgb:
#   NAME AMMO HEALTH ARMOR SLOTS KEYS FACE CARRIED MAXIMA
# AMMO is '-' for a weapon without ammunition; SLOTS the owned slots ("2,3"), KEYS the key
# icons' numbers in drawing order ("0,3", or '-'), CARRIED and MAXIMA four numbers each
# ("50,0,0,0").
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'menus'))
from menupicture import lumps, patch  # noqa: E402


def main():
    wad, specs, outdir = sys.argv[1:4]
    wadlumps = lumps(wad)
    palette = wadlumps['PLAYPAL'][:768]
    cache = {}

    def get(name):
        if name not in cache:
            cache[name] = patch(wadlumps[name])
        return cache[name]

    for line in open(specs):
        if not line.split():
            continue
        name, ammo, health, armor, slots, keys, face, carried, maxima = line.split()
        picture = bytearray(320 * 32 * 3)

        def draw(lump, x, y):
            _, _, left, up, pixels = get(lump)
            for (px, py), index in pixels.items():
                X, Y = x - left + px, y - up + py - 168
                if 0 <= X < 320 and 0 <= Y < 32:
                    at = (Y * 320 + X) * 3
                    picture[at:at + 3] = palette[index * 3:index * 3 + 3]

        def number(prefix, x, y, text):
            for digit in reversed(text):
                x -= get(prefix + '0')[0]
                draw('STTMINUS' if digit == '-' else prefix + digit, x, y)

        def numbers(text):
            return [] if text == '-' else text.split(',')

        draw('STBAR', 0, 168)
        draw('STTPRCNT', 90, 171)
        draw('STTPRCNT', 221, 171)
        if ammo != '-':
            number('STTNUM', 44, 171, ammo)
        number('STTNUM', 90, 171, health)
        number('STTNUM', 221, 171, armor)
        for i in numbers(keys):
            i = int(i)
            draw('STKEYS%d' % i, 239, 171 + 10 * (i % 3))
        for i, (have, most) in enumerate(zip(carried.split(','), maxima.split(','))):
            number('STYSNUM', 288, 173 + 6 * i, have)
            number('STYSNUM', 314, 173 + 6 * i, most)
        draw('STARMS', 104, 168)
        owned = set(int(s) for s in numbers(slots))
        for slot in range(2, 8):
            col, row = (slot - 2) % 3, (slot - 2) // 3
            draw(('STYSNUM%d' if slot in owned else 'STGNUM%d') % slot, 111 + 12 * col, 172 + 10 * row)
        draw(face, 143, 168)
        with open(os.path.join(outdir, name + '.rgb'), 'wb') as f:
            f.write(picture)


if __name__ == '__main__':
    main()
