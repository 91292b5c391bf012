#!/usr/bin/env python3
"""A guest that joins a tarvex host through the real handshake and set-up exchange, then plays
along with empty tic commands while it sends a table of crafted packets between them. It leaves
with an exit packet after SECONDS. Prints "joined" once the game has started."""
import socket
import sys
import time
import zlib

host = ('127.0.0.1', int(sys.argv[1]))
seconds = float(sys.argv[2])
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind(('127.0.0.1', 0))
sock.settimeout(0.01)


def send(data):
    # The host may not be listening yet, or gone: the refusal comes back as an error.
    try:
        sock.sendto(data, host)
    except OSError:
        pass


def receive():
    try:
        data, _ = sock.recvfrom(65536)
    except (socket.timeout, OSError):
        return None
    if data and data[0] != 0x30 and data[0] & 0x04:
        try:
            data = bytes([data[0] & ~0x04]) + zlib.decompress(data[1:])
        except zlib.error:
            return None
    return data


def received(limit=64):
    """The datagrams waiting now, at most `limit` of them."""
    for _ in range(limit):
        data = receive()
        if data is None:
            return
        yield data


# Handshake: connect until acknowledged, acknowledge "all here" until "go".
stage = 'connect'
deadline = time.monotonic() + 20
while stage != 'go' and time.monotonic() < deadline:
    send(bytes([0x30, 0 if stage == 'connect' else 1]))
    # The host repeats its messages every few milliseconds, faster than a quiet spell ends a
    # read, so each pass reads a bounded number before it speaks again.
    for data in received():
        if data[:2] == b'\x30\x04':
            stage = 'wait' if stage == 'connect' else stage
        elif data[:2] == b'\x30\x03':
            send(b'\x30\x06')
        elif data[:2] == b'\x30\x07':
            stage = 'go'

# Set-up exchange: player 1 on node 1, until the host's start packet. The user info goes in its
# full form: the compact one lists values in the order of names this peer does not know.
detected, gotsetup, started = 0, 0, False
while not started and time.monotonic() < deadline:
    send(bytes([0x20, 1, 0xFF, 0x00, 0xEB]) + detected.to_bytes(4, 'big') + bytes([gotsetup]) + b'\\name\\Hostile\0')
    for data in received():
        if data[0] == 0x21 and len(data) >= 9:
            detected |= 1 << data[1]
            detected |= 2
        elif data[0] == 0x22:
            gotsetup = 0x80
        elif data[0] == 0x23:
            started = True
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
    bytes(range(256)) * 4,                     # noise
]
# The peer keeps pace with the host: it sends the tics up to one past the host's newest, so the
# host never waits for it and never gets tics it has no room for.
host_tic, sent, end = 0, 0, time.monotonic() + seconds


def note_host_packet(data):
    global host_tic
    if len(data) < 3 or data[0] & 0xA0:
        return
    k, count = 2, data[0] & 3
    if data[0] & 0x40:
        k += 1
    if count == 3 and k < len(data):
        count += data[k]
    first = host_tic - ((host_tic - data[1]) & 0xFF) if ((data[1] - host_tic) & 0xFF) > 128 \
        else host_tic + ((data[1] - host_tic) & 0xFF)
    host_tic = max(host_tic, first + count)


while time.monotonic() < end:
    top = host_tic + 1
    first = max(0, top - 4)
    count = top - first
    packet = bytes([min(count, 3), first & 0xFF]) + (bytes([count - 3]) if count >= 3 else b'') + b'\x00'
    packet += b'\x00\x00\x02' * count
    send(packet)
    if sent < len(crafted) * 20:
        send(crafted[sent % len(crafted)])
        sent += 1
    for _ in range(200):
        data = receive()
        if data is None:
            break
        note_host_packet(data)
    time.sleep(0.01)
for _ in range(4):
    send(b'\x80\x00')
print('sent %d crafted packets' % sent, flush=True)
