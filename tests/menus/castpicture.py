#!/usr/bin/env python3
# The reference pictures of a cast call member over its background, made from the game's WAD
# without the engine: the PLAYPAL's first palette, BACKGROUND over the whole screen and the front
# view (rotation 1) of one frame of SPRITE standing at 160,170 at its offsets, scaled by SCALE;
# one picture per letter of FRAMES. The rows from 180 down, where the member's name is written in
# the engine's font, are left out. Writes 320 * SCALE x 200 * SCALE pixels to OUT followed by the
# frame's letter, four bytes each: RGB and 255, or four zeros where the picture does not say.
#
#   castpicture.py WAD SCALE BACKGROUND SPRITE FRAMES OUT
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from menupicture import lumps, patch  # noqa: E402


def main():
    wad, scale, background, sprite, frames, out = sys.argv[1:7]
    scale = int(scale)
    wadlumps = lumps(wad)
    palette = wadlumps['PLAYPAL'][:768]
    width, height = 320 * scale, 200 * scale

    def draw(picture, name, x, y, offsets=True):
        _, _, left, top, pixels = patch(wadlumps[name])
        if not offsets:
            left = top = 0
        for (px, py), index in pixels.items():
            for sy in range(scale):
                for sx in range(scale):
                    X = (x - left + px) * scale + sx
                    Y = (y - top + py) * scale + sy
                    if 0 <= X < width and 0 <= Y < height:
                        at = (Y * width + X) * 4
                        picture[at:at + 4] = bytes(palette[index * 3:index * 3 + 3]) + b'\xff'

    for frame in frames:
        picture = bytearray(width * height * 4)
        draw(picture, background.upper(), 0, 0, offsets=False)
        draw(picture, (sprite + frame + '1').upper(), 160, 170)
        start = 180 * scale * width * 4
        picture[start:] = bytes(len(picture) - start)
        open(out + frame, 'wb').write(picture)


if __name__ == '__main__':
    main()
