#!/usr/bin/env python3
# The reference picture of the Doom main menu, made from the game's WAD without the engine: the
# PLAYPAL's first palette and the menu patches (M_DOOM, the six entries and a skull frame) at the
# classic places of the 320 x 200 screen (title at 94,2, entries from 97,64 every 16, the skull
# 32 left and 5 up of the chosen entry), scaled by SCALE and centred on a WIDTH x HEIGHT screen.
# Writes WIDTH * HEIGHT * 4 bytes to OUT: the RGB of each pixel a patch covers and 255, or four
# zero bytes where no patch is.
#
#   menupicture.py WAD WIDTH HEIGHT SCALE SKULL(1|2) SELECTED OUT
import struct
import sys


def lumps(path):
    data = open(path, 'rb').read()
    count, offset = struct.unpack_from('<ii', data, 4)
    found = {}
    for i in range(count):
        pos, size, name = struct.unpack_from('<ii8s', data, offset + 16 * i)
        found.setdefault(name.rstrip(b'\0').decode('ascii', 'replace').upper(), data[pos:pos + size])
    return found


def patch(data):
    width, height, left, top = struct.unpack_from('<hhhh', data, 0)
    pixels = {}
    for x in range(width):
        (at,) = struct.unpack_from('<I', data, 8 + 4 * x)
        last = -1
        while data[at] != 0xFF:
            delta, length = data[at], data[at + 1]
            # A post starting no lower than the last one continues it (tall patches).
            row = delta + last if delta <= last else delta
            for i in range(length):
                pixels[(x, row + i)] = data[at + 3 + i]
            last = row
            at += length + 4
    return width, height, left, top, pixels


def main():
    wad, width, height, scale, skull, selected, out = sys.argv[1:8]
    width, height, scale, selected = int(width), int(height), int(scale), int(selected)
    wadlumps = lumps(wad)
    palette = wadlumps['PLAYPAL'][:768]
    picture = bytearray(width * height * 4)
    xoff = (width - 320 * scale) // 2
    yoff = (height - 200 * scale) // 2

    def draw(name, x, y):
        _, _, left, top, pixels = patch(wadlumps[name])
        for (px, py), index in pixels.items():
            for sy in range(scale):
                for sx in range(scale):
                    X = xoff + (x - left + px) * scale + sx
                    Y = yoff + (y - top + py) * scale + sy
                    if 0 <= X < width and 0 <= Y < height:
                        at = (Y * width + X) * 4
                        picture[at:at + 4] = bytes(palette[index * 3:index * 3 + 3]) + b'\xff'

    draw('M_DOOM', 94, 2)
    entries = ['M_NGAME', 'M_OPTION', 'M_LOADG', 'M_SAVEG']
    if 'M_RDTHIS' in wadlumps:
        entries.append('M_RDTHIS')
    entries.append('M_QUITG')
    for i, name in enumerate(entries):
        draw(name, 97, 64 + 16 * i)
    draw('M_SKULL' + skull, 97 - 32, 64 + 16 * selected - 5)
    open(out, 'wb').write(picture)


if __name__ == '__main__':
    main()
