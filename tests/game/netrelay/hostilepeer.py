#!/usr/bin/env python3
"""One or more guests that join a tarvex host through the real handshake and set-up exchange,
then play along with empty tic commands until the host leaves, each doing what SCENARIO asks on
the way. Prints "joined" once the game has started and "sent N crafted packets" at the end.

usage: hostilepeer.py PORT SCENARIO [--guests N] [--server] [--music NAME]

SCENARIO:
  quiet           nothing hostile: the run to compare the others with
  battery         everything below in one guest (relay's large tic, not its relayed print) and
                  a table of malformed datagrams
  resend          a resend byte far ahead of the host's first tics in its first 60 packets,
                  which later names a tic older than the host keeps
  setup-info      a host's player record (0x21) naming the host's own player
  setup-mask      a host's player record naming a player not in the game
  setup-settings  the host's game settings (0x22) with another map
  setup-go        the host's go packet (0x23) before this guest's own record
  commands        the net commands only a setting controller may send, and cheats while
                  sv_cheats is off, in this guest's tics
  relay           every guest sends one tic of 7,000 bytes of print commands, and the first
                  guest a short print the host must relay to the others
  unknown         a tic whose print commands have a net command id no engine knows between them
  escapes         a print whose terminal controls would retitle the window and clear the screen
  slots           the host's weapon slot 3 emptied, as if the host had asked for it
  direct          tics to every other guest straight from this one, bypassing the packet server,
                  with a print command the host never gets
  stall           silence for two seconds from the host's tic 70 on, then play along again
--guests N: join as N guests on N sockets; --server: the host is a packet server (-netmode 1);
--music NAME: the commands include a music change to NAME."""
import select
import socket
import struct
import sys
import time
import zlib

port = int(sys.argv[1])
scenario = sys.argv[2]
options = sys.argv[3:]
guest_count = int(options[options.index('--guests') + 1]) if '--guests' in options else 1
server = '--server' in options
music = options[options.index('--music') + 1].encode() if '--music' in options else None
host = ('127.0.0.1', port)
PROTOCOL = b'\xff\x00\xeb'
# The whole run is bounded: a host that dies or hangs leaves the peer on its own.
deadline = time.monotonic() + 75


class Guest:
    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(('127.0.0.1', 0))
        self.sock.settimeout(0.002)
        self.stage = 'connect'
        self.player = None
        self.detected = 0
        self.gotsetup = 0
        self.started = False
        self.resend_from = None  # the tic the host last asked to have again
        self.relayed = False
        self.recorded = 0.0  # when this guest last sent its set-up record
        self.others = []  # the addresses of the other guests, from the host's "all here"

    def send(self, data):
        # The host may not be listening yet, or gone: the refusal comes back as an error.
        try:
            self.sock.sendto(data, host)
        except OSError:
            pass

    def receive(self):
        try:
            data, _ = self.sock.recvfrom(65536)
        except (socket.timeout, OSError):
            return None
        if data and data[0] != 0x30 and data[0] & 0x04:
            try:
                data = bytes([data[0] & ~0x04]) + zlib.decompress(data[1:])
            except zlib.error:
                return b''
        return data

    def received(self, limit=64):
        """The datagrams waiting now, at most `limit` of them."""
        for _ in range(limit):
            data = self.receive()
            if data is None:
                return
            if data:
                yield data


guests = [Guest() for _ in range(guest_count)]
hostile = scenario == 'battery'

# Handshake: connect until acknowledged, acknowledge "all here" (which names the player) until
# "go".
while any(g.stage != 'go' for g in guests) and time.monotonic() < deadline:
    for g in guests:
        if g.stage != 'go':
            g.send(bytes([0x30, 0 if g.stage == 'connect' else 1]))
        # The host repeats its messages every few milliseconds, faster than a quiet spell ends a
        # read, so each pass reads a bounded number before it speaks again.
        for data in g.received():
            if data[:2] == b'\x30\x04' and g.stage == 'connect':
                g.stage = 'wait'
            elif data[:2] == b'\x30\x03' and len(data) >= 4:
                g.player = data[3]
                entries = data[4:4 + 8 * data[2]]
                if entries and not g.others:
                    g.others = [(socket.inet_ntoa(entries[k:k + 4]), struct.unpack('>H', entries[k + 4:k + 6])[0])
                                for k in range(0, len(entries) - 7, 8)]
                g.send(b'\x30\x06')
            elif data[:2] == b'\x30\x07':
                g.stage = 'go'


def player_record(kind, player, mask, info):
    return bytes([kind, player]) + PROTOCOL + mask.to_bytes(4, 'big') + info


# What a hostile guest sends while the host is in the exchange, in place of the host's packets.
setup_attacks = {
    'setup-info': [player_record(0x21, 0, 0x3, b'\\name\\Hijack\0')],
    'setup-mask': [player_record(0x21, 5, 0x21, b'\\name\\Ghost\0')],
    'setup-settings': [b'\x22\x01\x00MAP30\0' + struct.pack('>I', 4242) + b'\0'],
    'setup-go': [b'\x23'],
}
attacks = [p for name, packets in setup_attacks.items() if scenario in (name, 'battery') for p in packets]

# Set-up exchange. The attacks go out once the host has shown it is in the exchange (its first
# packet to the first guest), and the guest's own records only after the host's next packet, so
# a host that took an attack has acted on it before it hears of this guest. The user info goes
# in its full form: the compact one lists values in the order of names this peer does not know.
heard, attacked = 0, not attacks
while not all(g.started for g in guests) and time.monotonic() < deadline:
    for g in guests:
        if g.started:
            continue
        # A record every 50 milliseconds, not every pass: the host reads the exchange's packets
        # a few dozen at a time, and a flood of one guest's would crowd out another's.
        if (g is not guests[0] or (attacked and heard > 1)) and time.monotonic() - g.recorded > 0.05:
            g.recorded = time.monotonic()
            g.send(player_record(0x20, g.player, g.detected | 1 << g.player, bytes([g.gotsetup])) +
                   b'\\name\\Hostile\0')
        for data in g.received():
            if g is guests[0]:
                heard += 1
                if not attacked:
                    for packet in attacks:
                        g.send(packet)
                    attacked, heard = True, 1
            if data[0] == 0x21 and len(data) >= 9:
                g.detected |= 1 << data[1]
            elif data[0] == 0x22:
                g.gotsetup = 0x80
            elif data[0] == 0x23 or not data[0] & 0xA0:
                # The go packet, or the game's first tics from a host that left the exchange.
                g.started = True
print('joined', flush=True)

crafted = [
    b'\x01',                                   # flags only
    b'\x01\x05\x00',                           # a tic promised, none there
    b'\x03\x00\xff\x00',                       # 258 tics in four bytes
    b'\x09\x00\x02\x00\x09\x00\x00\x00\x02',   # the host's player and one past 7 leaving
    b'\x11\x00\x00\x02\x05\x00\x00\x02',       # player sections from a peer
    b'\x41\x00',                               # a resend request without its tic
    b'\x05' + b'\x78\x9c\xff\xff',             # broken deflate data
    b'\x05' + zlib.compress(bytes(60000)),     # inflates past the packet buffer
    b'\x30\x00',                               # a connect in the middle of the game
    b'\x20\x05\xff\x00\xeb\x00\x00\x00\x03\x80\\\\x\0',  # set-up for another player
    player_record(0x21, 0, 0x3, b'\\name\\Hijack\0'),    # the host's records, mid-game
    b'\x22\x01\x00MAP30\0\0\0\0\0\0',
    b'\x23',
    bytes(range(256)) * 4,                     # noise
] if hostile else []


def cvar_bool(name, value):
    return bytes([9, len(name)]) + name + bytes([value])


# The net commands of this guest's tics, by tic.
schedule = {}
if scenario in ('commands', 'battery'):
    schedule = {
        10: bytes([48, 1]) + cvar_bool(b'sv_cheats', 1),          # itself a controller, cheats on
        11: b'\x0eMAP02\0',                                       # change the map
        12: b'\x15hostile1\0x\0',                                 # savegames on every node
        13: b'\x15hostile2\0x\0',
        14: b'\x11',                                              # remove the bots
        15: b'\x1b' + struct.pack('>f', 30.0),                    # everyone's field of view
        16: b'\x10\x00\\name\\Robot\0\x32\x32\x32\x32',           # add a bot
        17: b'\x4b' + struct.pack('>i', 0),                       # the next game's skill
        18: b'\x2a',                                              # an autosave on every node
        20: b'\x1aDoomImp\0' + b'\x32Zombieman\0' + b'\x44Shotgun\0',  # cheats: summon, kill, remove
        21: b'\x23' + struct.pack('>hhh', 0, 0, -0x8000),          # cheat: warp
        22: b'\x45',                                              # end the game
    }
    if music is not None:
        schedule[19] = b'\x04' + music + b'\0'
if scenario in ('relay', 'battery'):
    schedule[40] = b'\x05' + b'A' * 7000 + b'\0'
if scenario == 'escapes':
    schedule[10] = b'\x05\x1b]2;retitled\x07\x1b[2J\x9b2J\xc2\x9b2Jplain text\n\0'
if scenario == 'slots':
    schedule[10] = bytes([67, 0, 3, 0])
if scenario == 'unknown':
    schedule[10] = b'\x05before the unknown command\n\0' + b'\x16' + b'\x05after the unknown command\n\0'
# A print command of the first guest alone, which a packet server relays to the others.
RELAYED = b'relayed by the host\n'
first_guest_schedule = {50: b'\x05' + RELAYED + b'\0'} if scenario == 'relay' else {}

# The guests keep pace with the host: each sends the tics up to one past the host's newest, from
# where the host asks for a resend if it has missed some, so the host never waits for them long
# and never gets tics it has no room for. Tics go a few to a packet, a large one alone.
host_tic, sent, host_left = 0, 0, False


def expand(low):
    """The tic of a low byte near the host's newest."""
    d = (low - host_tic) & 0xFF
    return host_tic + d if d < 128 else host_tic + d - 256


def note_host_packet(g, data):
    global host_tic, host_left
    if data[0] & 0x80:
        host_left = True
        return
    if len(data) < 3 or data[0] & 0x20:
        return
    k, count = (3 if server else 2), data[0] & 3
    if data[0] & 0x40 and k < len(data):
        g.resend_from = expand(data[k])
        k += 1
    if count == 3 and k < len(data):
        count += data[k]
    host_tic = max(host_tic, expand(data[1]) + count)


# What this guest tells the other guests directly, never the host, by tic.
direct_schedule = {t: b'\x05forged for one guest\n\0' for t in range(30, 60)} if scenario == 'direct' else {}


def tic_bytes(g, tic, direct=False):
    own = first_guest_schedule.get(tic, b'') if g is guests[0] else b''
    commands = direct_schedule.get(tic, b'') if direct else schedule.get(tic, b'') + own
    return b'\x00\x00' + commands + b'\x02'


def send_tics(g, first, top, flags=0, extra=b'', to=None):
    while first < top:
        direct = to is not None
        last, size = first + 1, len(tic_bytes(g, first, direct))
        while last < top and last - first < 200 and size + len(tic_bytes(g, last, direct)) < 6000:
            size += len(tic_bytes(g, last, direct))
            last += 1
        count = last - first
        header = bytes([flags | min(count, 3), first & 0xFF]) + extra + (bytes([count - 3]) if count >= 3 else b'')
        packet = header + b'\x00' + b''.join(tic_bytes(g, t, direct) for t in range(first, last))
        if direct:
            try:
                g.sock.sendto(packet, to)
            except OSError:
                pass
        else:
            g.send(packet)
        first = last


resends = 0
stall_end = None
while not host_left and time.monotonic() < deadline:
    if scenario == 'stall' and stall_end is None and host_tic >= 70:
        stall_end = time.monotonic() + 2
    if stall_end is not None and time.monotonic() < stall_end:
        # Nothing is sent, and what the host sends meanwhile is only taken off the sockets.
        select.select([g.sock for g in guests], [], [], 0.05)
        for g in guests:
            while g.receive() is not None:
                pass
        continue
    top = host_tic + 1
    for g in guests:
        first = max(0, top - 4)
        if g.resend_from is not None and top - 30 <= g.resend_from < first:
            first = g.resend_from
        g.resend_from = None
        # The other guests hear of these tics before the host can pass them on.
        for other in g.others if direct_schedule else []:
            send_tics(g, first, top, to=other)
        if scenario in ('resend', 'battery') and resends < 60 and g is guests[0]:
            # A resend request far ahead of the host's first tics names a tic before the first.
            send_tics(g, first, top, 0x40, b'\xfa')
            resends += 1
        else:
            send_tics(g, first, top)
    if sent < len(crafted) * 20:
        guests[0].send(crafted[sent % len(crafted)])
        sent += 1
    # The next pass follows the host's next packet.
    select.select([g.sock for g in guests], [], [], 0.05)
    for g in guests:
        for _ in range(200):
            data = g.receive()
            if data is None:
                break
            if data:
                note_host_packet(g, data)
                if RELAYED in data and g is not guests[0]:
                    g.relayed = True
# The exit goes to the other guests too, as a packet server's guest sends it: one that took this
# guest for the new arbitrator would wait for its tics for ever.
for _ in range(4):
    for g in guests:
        g.send(b'\x80\x00')
        for other in g.others:
            try:
                g.sock.sendto(b'\x80\x00', other)
            except OSError:
                pass
if first_guest_schedule and all(g.relayed for g in guests[1:]):
    print('every other guest got the first guest\'s relayed commands', flush=True)
print('sent %d crafted packets' % sent, flush=True)
