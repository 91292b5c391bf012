#!/usr/bin/env python3
# The reference picture of Doom's statistics screen when its counts have ended, made from the
# game's WAD without the engine: the PLAYPAL's first palette, BACKGROUND (INTERPIC unless given)
# over the whole screen and the classic layout's patches on it (the level's name patch centred at
# y 2 with WIF below it, WIOSTK, WIOSTI and WISCRT2 at x 50 from y 50 one and a half digit heights
# apart with their percentages ending at 270 against WIPCNT, WITIME at 16,168 and WIPAR at 176,168
# with the times ending at 144 and 304 in WINUM digits and WICOLON), each at its offsets, scaled
# by SCALE.
# With --total SECONDS the whole game's time takes the time row's place (its digits ending at 144)
# and WITIME and WIPAR with their times go up one digit height and 4; the total's label, in the
# engine's own font, is not drawn.
# Writes 320 * SCALE x 200 * SCALE pixels of RGB to OUT.
#
#   statspicture.py [--total SECONDS] WAD SCALE NAMEPATCH KILLS ITEMS SECRETS TIME PAR OUT [BACKGROUND]
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from menupicture import lumps, patch  # noqa: E402


def main():
    args = sys.argv[1:]
    total = None
    if args[:1] == ['--total']:
        total = int(args[1])
        args = args[2:]
    wad, scale, namepatch, kills, items, secrets, time, par, out = args[:9]
    background = args[9] if len(args) > 9 else 'INTERPIC'
    scale = int(scale)
    wadlumps = lumps(wad)
    palette = wadlumps['PLAYPAL'][:768]
    width, height = 320 * scale, 200 * scale
    picture = bytearray(width * height * 3)
    cache = {}

    def get(name):
        if name not in cache:
            cache[name] = patch(wadlumps[name])
        return cache[name]

    def draw(name, x, y, offsets=True):
        _, _, left, top, pixels = get(name)
        if not offsets:
            left = top = 0
        for (px, py), index in pixels.items():
            for sy in range(scale):
                for sx in range(scale):
                    X = (x - left + px) * scale + sx
                    Y = (y - top + py) * scale + sy
                    if 0 <= X < width and 0 <= Y < height:
                        at = (Y * width + X) * 3
                        picture[at:at + 3] = palette[index * 3:index * 3 + 3]

    def w(name):
        return get(name)[0]

    def h(name):
        return get(name)[1]

    def number(x, y, n, digits):
        # The digits of n ending at x, at least `digits` of them; the left edge they reach.
        if digits < 0:
            digits = len(str(n))
        for _ in range(digits):
            x -= w('WINUM0')
            draw('WINUM%d' % (n % 10), x, y)
            n //= 10
        return x

    def percent(x, y, p):
        draw('WIPCNT', x, y)
        number(x, y, p, -1)

    def clock(x, y, t):
        x = number(x, y, t % 60, 2) - w('WICOLON')
        draw('WICOLON', x, y)
        number(x, y, t // 60, -1)

    draw(background, 0, 0, offsets=False)
    draw(namepatch, (320 - w(namepatch)) // 2, 2)
    draw('WIF', (320 - w('WIF')) // 2, 2 + h(namepatch) * 5 // 4)
    lh = 3 * h('WINUM0') // 2
    for row, (label, value) in enumerate([('WIOSTK', kills), ('WIOSTI', items), ('WISCRT2', secrets)]):
        draw(label, 50, 50 + row * lh)
        percent(270, 50 + row * lh, int(value))
    timey = 168 if total is None else 168 - h('WINUM0') - 4
    draw('WITIME', 16, timey)
    clock(144, timey, int(time))
    draw('WIPAR', 176, timey)
    clock(304, timey, int(par))
    if total is not None:
        clock(144, 168, total)
    open(out, 'wb').write(picture)


if __name__ == '__main__':
    main()
