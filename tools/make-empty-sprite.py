#!/usr/bin/env python3
"""Writes resources/tarvex/sprites/tnt1a0.lmp, the picture of the invisible sprite TNT1: a 1 x 1
patch whose only column has no posts, so nothing of it is ever drawn. Add-ons name "TNT1A0" as an
icon or a status-bar image when they want none shown; with the picture present that name is found
and draws nothing, where a missing one would warn and let the HUD fall back to another picture.
"""
import os
import struct


def build_patch():
    width, height = 1, 1
    header = struct.pack('<HHhh', width, height, 0, 0)
    column = b'\xff'  # no posts: every pixel transparent
    table = struct.pack('<I', len(header) + 4 * width)
    return header + table + column


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, '..', 'resources', 'tarvex', 'sprites', 'tnt1a0.lmp')
    with open(out, 'wb') as f:
        f.write(build_patch())


if __name__ == '__main__':
    main()
