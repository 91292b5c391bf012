#!/usr/bin/env python3
# The reference pictures of the screens at the end of an episode, made from the game's WAD without
# the engine, with the PLAYPAL's first palette. Each writes 320 * SCALE x 200 * SCALE pixels to
# OUT, four bytes each: RGB and 255, or four zeros where the picture does not say.
#
#   finalepicture.py picture WAD SCALE BACKGROUND OUT [PATCH X Y]...
#     BACKGROUND over the whole screen and each PATCH at X,Y at its offsets, scaled by SCALE.
#
#   finalepicture.py text WAD SCALE FLAT LABEL X ROWHEIGHT OUT
#     The text screen of the DEHACKED text LABEL typed out in full over FLAT tiled from the
#     screen's corner one texel to a pixel (the classic flat fill's tiling at the default
#     classic_scaling_factor of 2). The text keeps its design place 10 below the middle of the top
#     half, unless less room is left below it than above: then its rows (its lines and the line
#     break the screen adds at its end), ROWHEIGHT apart, stand in the middle of the screen. The
#     text's first letter is the WAD's STCFN patch of its capital at X and the first row's top;
#     the rest of the rows, right of X, are left out. The flat alone, every pixel known, goes to
#     OUT followed by "flat". Prints the first row's top and, for each of the text's lines, 1 when
#     it holds text and 0 when it is empty.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from menupicture import lumps, patch  # noqa: E402


def dehacked_text(data, label):
    # "LABEL = text" in a [STRINGS] section; a line ending in a backslash goes on in the next,
    # whose leading blanks are dropped, and "\n" is a line break.
    lines = data.decode('latin-1').splitlines()
    for i, line in enumerate(lines):
        name, sep, value = line.partition('=')
        if sep and name.strip() == label:
            text = value.strip()
            while text.endswith('\\') and i + 1 < len(lines):
                i += 1
                text = text[:-1] + lines[i].strip()
            return text.replace('\\n', '\n')
    raise SystemExit('no text %s' % label)


def main():
    mode = sys.argv[1]
    wadlumps = lumps(sys.argv[2])
    scale = int(sys.argv[3])
    palette = wadlumps['PLAYPAL'][:768]
    width, height = 320 * scale, 200 * scale
    picture = bytearray(width * height * 4)

    def put(X, Y, index):
        if 0 <= X < width and 0 <= Y < height:
            at = (Y * width + X) * 4
            picture[at:at + 4] = bytes(palette[index * 3:index * 3 + 3]) + b'\xff'

    def draw(name, x, y, offsets=True, factor=scale):
        _, _, left, top, pixels = patch(wadlumps[name])
        if not offsets:
            left = top = 0
        for (px, py), index in pixels.items():
            for sy in range(factor):
                for sx in range(factor):
                    put((x - left + px) * factor + sx, (y - top + py) * factor + sy, index)

    if mode == 'picture':
        background, out = sys.argv[4], sys.argv[5]
        draw(background.upper(), 0, 0, offsets=False)
        rest = sys.argv[6:]
        for i in range(0, len(rest) - 2, 3):
            draw(rest[i].upper(), int(rest[i + 1]), int(rest[i + 2]))
    elif mode == 'text':
        flat, label, x, rowheight, out = sys.argv[4:9]
        x, rowheight = int(x), int(rowheight)
        texels = wadlumps[flat.upper()]
        for Y in range(height):
            for X in range(width):
                put(X, Y, texels[(Y % 64) * 64 + X % 64])
        text = dehacked_text(wadlumps['DEHACKED'], label)
        lines = text.split('\n')
        rows = len(lines) + 1
        y = (10 - 100) + height // 2
        if height - y - rows * rowheight < y:
            y = max((height - rows * rowheight) // 2, 0)
        open(out + 'flat', 'wb').write(picture)
        for Y in range(y, min(y + rows * rowheight, height)):
            picture[(Y * width + x) * 4:(Y + 1) * width * 4] = bytes((width - x) * 4)
        draw('STCFN%03d' % ord(text[0].upper()), x, y, offsets=False, factor=1)
        print(y, ''.join('1' if line.strip() else '0' for line in lines))
    else:
        raise SystemExit('unknown mode ' + mode)
    open(out, 'wb').write(picture)


if __name__ == '__main__':
    main()
