#!/usr/bin/env python3
"""Writes one game's tic commands twice: as a Doom II v1.9 demo (the classic .lmp any Doom port
plays) and as a KDEM demo for tarvex, so that a timing of the two engines plays the very same
input. The player stands still; the only input is the attack button, held over the given spans
of tics (a span longer than the weapon's raise makes sure the shot is fired).

The KDEM's header (player, settings, weapon table) is taken from a short recording that tarvex
made of the same map and skill (TEMPLATE), with the net commands of its first tic; its body is
replaced by the new tic commands.

Usage: tools/make-bench-demos.py TEMPLATE.lmp MAP SKILL TICS FIRE OUT-CLASSIC.lmp OUT-KDEM.lmp
  MAP    MAPxx (Doom II numbering)
  SKILL  tarvex's -skill number, 1 to 5
  TICS   how many tics the demo holds
  FIRE   the attack spans, FIRST:LENGTH,... in tics from the start (e.g. 0:25,35:10,70:10)
"""
import re
import struct
import sys
import zlib

BT_ATTACK = 0x1
MARK_PACKED = 1
MARK_SAME = 2
DEMO_END = 7
UCMDF_BUTTONS = 0x01


def fail(message):
    raise SystemExit("make-bench-demos: " + message)


def parse_fire(text, tics):
    spans = []
    for part in text.split(","):
        match = re.fullmatch(r"(\d+):(\d+)", part.strip())
        if not match:
            fail("bad attack span %r (want FIRST:LENGTH)" % part)
        first, length = int(match.group(1)), int(match.group(2))
        if length == 0 or first + length > tics:
            fail("attack span %r lies outside the demo's %d tics" % (part, tics))
        spans.append((first, length))
    return spans


def attack_tics(spans, tics):
    held = [False] * tics
    for first, length in spans:
        for tic in range(first, first + length):
            held[tic] = True
    return held


def classic_demo(mapnum, skill, held):
    # version, skill (0-based), episode, map, deathmatch, respawn, fast, nomonsters, console
    # player, then the four players present.
    out = bytearray(struct.pack("<13B", 109, skill - 1, 1, mapnum, 0, 0, 0, 0, 0, 1, 0, 0, 0))
    for attack in held:
        # forward move, side move, turn, buttons
        out += struct.pack("<bbBB", 0, 0, 0, BT_ATTACK if attack else 0)
    out.append(0x80)
    return bytes(out)


def read_chunks(data):
    if len(data) < 12 or data[0:4] != b"FORM" or data[8:12] != b"KDEM":
        fail("the template is not a KDEM demo")
    chunks = []
    at = 12
    while at + 8 <= len(data):
        cid = data[at:at + 4]
        length = struct.unpack(">I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + length]
        if len(body) != length:
            fail("the template's %s chunk is cut short" % cid.decode("latin-1"))
        chunks.append((cid, body))
        at += 8 + length + (length & 1)
    return chunks


def first_tic_commands(body):
    """The net commands that come before the first tic's user command (the settings a recording
    sends on its first tic); they are kept so that the new demo starts the game as tarvex would."""
    end = body.find(bytes([MARK_PACKED]))
    same = body.find(bytes([MARK_SAME]))
    if end < 0 or (0 <= same < end):
        end = same
    if end < 0:
        fail("the template's body holds no tic")
    return body[:end]


def kdem_demo(template, held):
    chunks = read_chunks(template)
    compressed = 0
    body = None
    for cid, data in chunks:
        if cid == b"COMP":
            compressed = struct.unpack(">I", data)[0]
        elif cid == b"BODY":
            body = zlib.decompress(data) if compressed else data
    if body is None:
        fail("the template has no body")
    new_body = bytearray(first_tic_commands(body))
    buttons = 0
    for attack in held:
        wanted = BT_ATTACK if attack else 0
        if wanted == buttons:
            new_body.append(MARK_SAME)
        else:
            new_body += bytes([MARK_PACKED, UCMDF_BUTTONS, wanted])
            buttons = wanted
    new_body.append(DEMO_END)

    out = bytearray(b"KDEM")
    for cid, data in chunks:
        if cid == b"BODY":
            continue
        if cid == b"COMP":
            data = struct.pack(">I", 0)
        out += cid + struct.pack(">I", len(data)) + data + (b"\0" if len(data) & 1 else b"")
    out += b"BODY" + struct.pack(">I", len(new_body)) + new_body + (b"\0" if len(new_body) & 1 else b"")
    return b"FORM" + struct.pack(">I", len(out)) + bytes(out)


def main(argv):
    if len(argv) != 8:
        raise SystemExit(__doc__)
    template_path, mapname, skill, tics, fire, classic_path, kdem_path = argv[1:]
    match = re.fullmatch(r"MAP(\d\d)", mapname.upper())
    if not match or not 1 <= int(match.group(1)) <= 99:
        fail("the map must be MAP01 to MAP99, not %r" % mapname)
    if not skill.isdigit() or not 1 <= int(skill) <= 5:
        fail("the skill must be 1 to 5, not %r" % skill)
    if not tics.isdigit() or int(tics) < 1:
        fail("the tic count must be a positive number, not %r" % tics)
    held = attack_tics(parse_fire(fire, int(tics)), int(tics))
    try:
        with open(template_path, "rb") as f:
            template = f.read()
    except OSError as error:
        fail("cannot read the template: %s" % error)
    kdem = kdem_demo(template, held)
    with open(classic_path, "wb") as f:
        f.write(classic_demo(int(match.group(1)), int(skill), held))
    with open(kdem_path, "wb") as f:
        f.write(kdem)


if __name__ == "__main__":
    main(sys.argv)
