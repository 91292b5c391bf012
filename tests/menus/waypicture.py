#!/usr/bin/env python3
# The reference picture of Doom's entering screen over an episode map, made from the game's WAD
# and the engine's classic intermission script without the engine: the PLAYPAL's first palette,
# the script's background over the whole screen, the script's splat on the spot of every level
# named VISITED, the first of the script's pointer pictures that fits (inside 320 x 200 at its
# offsets) on the spot of NEXT, WIENTER centred at y 2 and the next level's name patch centred
# below it, each at its offsets, scaled by SCALE. The script's animations start at random tics, so
# the pixels their frames may cover (and nothing drawn later covers) are left out.
# Writes 320 * SCALE x 200 * SCALE pixels to OUT, four bytes each: RGB and 255, or four zeros
# where the picture does not say.
#
#   waypicture.py WAD SCRIPT SCALE VISITED(comma-separated) NEXT NAMEPATCH OUT
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from menupicture import lumps, patch  # noqa: E402


def script_words(path):
    # The words with the number of the line each stands on.
    words = []
    for number, line in enumerate(open(path)):
        words.extend((word, number) for word in line.split('//')[0].split())
    return words


def main():
    wad, script, scale, visited, nextlevel, namepatch, out = sys.argv[1:8]
    scale = int(scale)
    visited = [v.upper() for v in visited.split(',') if v]
    wadlumps = lumps(wad)
    palette = wadlumps['PLAYPAL'][:768]
    width, height = 320 * scale, 200 * scale
    picture = bytearray(width * height * 4)

    background = splat = None
    pointers, spots, animations = [], {}, []
    numbered = script_words(script)
    words = [word for word, _ in numbered]
    i = 0
    while i < len(words):
        w = words[i].upper()
        if w == 'BACKGROUND':
            background = words[i + 1].upper(); i += 2
        elif w == 'SPLAT':
            splat = words[i + 1].upper(); i += 2
        elif w == 'POINTER':
            line = numbered[i][1]
            i += 1
            while i < len(words) and numbered[i][1] == line:
                pointers.append(words[i].upper()); i += 1
        elif w == 'SPOTS':
            i += 2
            while words[i] != '}':
                spots[words[i].upper()] = (int(words[i + 1]), int(words[i + 2])); i += 3
            i += 1
        elif w == 'ANIMATION':
            x, y = int(words[i + 1]), int(words[i + 2]); i += 4
            if words[i].upper() == 'ONCE':
                i += 1
            frames = []
            if words[i] == '{':
                i += 1
                while words[i] != '}':
                    frames.append(words[i].upper()); i += 1
                i += 1
            else:
                frames.append(words[i].upper()); i += 1
            animations.append((x, y, frames))
        else:
            raise SystemExit('unexpected word %s in %s' % (words[i], script))

    def get(name):
        return patch(wadlumps[name])

    def draw(name, x, y, offsets=True, unknown=False):
        _, _, left, top, pixels = get(name)
        if not offsets:
            left = top = 0
        for (px, py), index in pixels.items():
            for sy in range(scale):
                for sx in range(scale):
                    X = (x - left + px) * scale + sx
                    Y = (y - top + py) * scale + sy
                    if 0 <= X < width and 0 <= Y < height:
                        at = (Y * width + X) * 4
                        picture[at:at + 4] = bytes(4) if unknown else bytes(palette[index * 3:index * 3 + 3]) + b'\xff'

    def fits(name, x, y):
        w, h, left, top, _ = get(name)
        return x - left >= 0 and x - left + w < 320 and y - top >= 0 and y - top + h < 200

    draw(background, 0, 0, offsets=False)
    for x, y, frames in animations:
        for frame in frames:
            if frame in wadlumps:
                draw(frame, x, y, unknown=True)
    for level in visited:
        if level in spots and fits(splat, *spots[level]):
            draw(splat, *spots[level])
    if nextlevel.upper() in spots:
        for name in pointers:
            if name in wadlumps and fits(name, *spots[nextlevel.upper()]):
                draw(name, *spots[nextlevel.upper()])
                break
    enter_w, enter_h = get('WIENTER')[0], get('WIENTER')[1]
    draw('WIENTER', (320 - enter_w) // 2, 2)
    draw(namepatch, (320 - get(namepatch)[0]) // 2, 2 + enter_h * 5 // 4)
    open(out, 'wb').write(picture)


if __name__ == '__main__':
    main()
