#!/usr/bin/env python3
"""Writes one walk about a map as two demos with the very same tic commands: a vanilla v1.9 .lmp
(for other engines) and a KDEM (for tarvex), so that two engines' timed playbacks draw the same
game. The KDEM's header chunks (user info, settings, weapon table) come from a template that
tarvex itself recorded on the map with an uncompressed body (+demo_compress 0); only its body is
replaced.

The walk is the same on every map: a shot at the start, so that the noise wakes the monsters,
then runs about the start area with quarter and half turns between them, sliding along walls, so
that the frames see much of the map rather than one view.

With --nomonsters the vanilla demo asks for no monsters, as the KDEM does when its template was
recorded with -nomonsters (the template's settings chunk carries the switch; give both or
neither): on Freedoom 2's busy maps the monsters kill the walking player within a few hundred
tics, after which each engine draws the view from the floor, and two engines whose simulations
differ would not even die at the same tic.

Usage: make-walk-demos.py [--nomonsters] TEMPLATE.lmp SKILL MAP OUT-VANILLA.lmp OUT-KDEM.lmp [TICS]
SKILL is 1 to 5 as on the command line; MAP is MAPxx; TICS defaults to 2,000.
"""
import struct
import sys

# The button bits both formats share.
ATTACK = 0x01
# Tarvex's user command fields and markers.
FLAG_BUTTONS, FLAG_YAW, FLAG_FORWARD, FLAG_SIDE = 0x01, 0x04, 0x08, 0x10
MARKER_PACKED, MARKER_SAME, DEMO_END = 1, 2, 7
# The net commands a template's first tic may carry, with the size of their arguments.
TEMPLATE_COMMANDS = {63: 2}  # the pitch limits


def walk(tics):
    """The walk's tic commands: (forward, side, turn, buttons) with vanilla's units (forward and
    side moves as signed bytes, the turn as the high byte of the angle's change)."""
    cmds = [(0, 0, 0, ATTACK)] * 2 + [(0, 0, 0, 0)] * 30
    # Each stretch: a run forward with a sidestep to slide along walls, then a turn.
    pattern = [(70, 4), (50, -4), (90, 8), (60, 4), (40, -8), (80, 4), (60, -4), (50, 8)]
    n = 0
    while len(cmds) < tics:
        run, turn = pattern[n % len(pattern)]
        side = 20 if n % 3 == 0 else -20 if n % 3 == 1 else 0
        for t in range(run):
            cmds.append((50, side, 0, 0))
        # 16 tics at a byte of 4 make a quarter turn, at 8 a half turn.
        for _ in range(16):
            cmds.append((0, 0, turn, 0))
        n += 1
    return cmds[:tics]


def vanilla(cmds, skill, mapnum, nomonsters):
    # version, skill, episode, map, deathmatch, respawn, fast, no monsters, console player, the
    # four players present
    out = bytearray([109, skill - 1, 1, mapnum, 0, 0, 0, int(nomonsters), 0, 1, 0, 0, 0])
    for forward, side, turn, buttons in cmds:
        out += struct.pack("<bbBB", forward, side, turn & 0xFF, buttons)
    out.append(0x80)
    return bytes(out)


def chunks(data, start, end):
    pos = start
    while pos + 8 <= end:
        cid, length = struct.unpack(">4sI", data[pos : pos + 8])
        yield cid, pos, length
        pos += 8 + length + (length & 1)


def pack_buttons(b, base):
    d = b ^ base
    out = bytearray()
    if d < 0x80:
        return bytes([b & 0x7F])
    out.append((b & 0x7F) | 0x80)
    if d < 0x4000:
        return bytes(out + bytes([(b >> 7) & 0x7F]))
    out.append(((b >> 7) & 0x7F) | 0x80)
    if d <= 0x1FFFFF:
        return bytes(out + bytes([(b >> 14) & 0x7F]))
    return bytes(out + bytes([((b >> 14) & 0x7F) | 0x80, (b >> 21) & 0xFF]))


def kdem_body(cmds, prefix, held):
    """The body: the template's first net commands, then each tic's command packed against the
    one before it. `held` are the buttons the template's player held throughout (the run)."""
    body = bytearray(prefix)
    last = (0, 0, 0, 0)
    for forward, side, turn, buttons in cmds:
        cmd = (held | buttons, int16(turn << 8), int16(forward << 8), int16(side << 8))
        if cmd == last:
            body.append(MARKER_SAME)
            continue
        flags, fields = 0, b""
        if cmd[0] != last[0]:
            flags |= FLAG_BUTTONS
            fields += pack_buttons(cmd[0], last[0])
        for value, before, flag in zip(cmd[1:], last[1:], (FLAG_YAW, FLAG_FORWARD, FLAG_SIDE)):
            if value != before:
                flags |= flag
                fields += struct.pack(">h", value)
        body += bytes([MARKER_PACKED, flags]) + fields
        last = cmd
    body.append(DEMO_END)
    return bytes(body)


def int16(v):
    return ((v + 0x8000) & 0xFFFF) - 0x8000


def unpack_buttons(body, pos):
    b, shift = 0, 0
    for i in range(4):
        byte = body[pos]
        pos += 1
        if i == 3:
            b |= byte << shift
            break
        b |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            break
    return b, pos


def kdem(template, cmds):
    if template[:4] != b"FORM" or template[8:12] != b"KDEM":
        sys.exit("the template is not a tarvex demo")
    head = None
    for cid, pos, length in chunks(template, 12, len(template)):
        if cid == b"COMP" and struct.unpack(">I", template[pos + 8 : pos + 12])[0] != 0:
            sys.exit("the template's body is compressed: record it with +demo_compress 0")
        if cid == b"BODY":
            head, body = template[:pos], template[pos + 8 : pos + 8 + length]
            break
    if head is None:
        sys.exit("the template has no body")
    # The first tic: net commands, then the command that holds the template's buttons.
    pos = 0
    while pos < len(body) and body[pos] not in (MARKER_PACKED, MARKER_SAME):
        size = TEMPLATE_COMMANDS.get(body[pos])
        if size is None:
            sys.exit("the template's first tic has net command %d, which this tool does not know" % body[pos])
        pos += 1 + size
    if pos >= len(body):
        sys.exit("the template's body has no tic command")
    prefix, held = body[:pos], 0
    if body[pos] == MARKER_PACKED and body[pos + 1] & FLAG_BUTTONS:
        held, _ = unpack_buttons(body, pos + 2)
    new_body = kdem_body(cmds, prefix, held)
    out = bytearray(head) + b"BODY" + struct.pack(">I", len(new_body)) + new_body
    if len(new_body) & 1:
        out.append(0)
    out[4:8] = struct.pack(">I", len(out) - 8)
    return bytes(out)


def main():
    args = sys.argv[1:]
    nomonsters = "--nomonsters" in args
    args = [a for a in args if a != "--nomonsters"]
    if len(args) not in (5, 6):
        sys.exit(__doc__)
    template_path, skill, mapname, vanilla_path, kdem_path = args[0:5]
    tics = int(args[5]) if len(args) == 6 else 2000
    skill = int(skill)
    if not 1 <= skill <= 5 or not mapname.upper().startswith("MAP") or tics < 1:
        sys.exit(__doc__)
    mapnum = int(mapname[3:])
    with open(template_path, "rb") as f:
        template = f.read()
    cmds = walk(tics)
    with open(vanilla_path, "wb") as f:
        f.write(vanilla(cmds, skill, mapnum, nomonsters))
    with open(kdem_path, "wb") as f:
        f.write(kdem(template, cmds))


if __name__ == "__main__":
    main()
