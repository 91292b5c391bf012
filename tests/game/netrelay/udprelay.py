#!/usr/bin/env python3
"""A lossy UDP relay for network game tests: guests talk to LISTEN_PORT, the relay passes
datagrams on to the host at HOST_PORT and back, through one host-side socket per guest so the host
tells the guests apart, dropping a share of them and holding each for a delay, both drawn from a
seeded generator so a run is reproducible. Guests reach each other at the addresses the host
lists for them, those host-side sockets, and a datagram from one guest to another comes from the
sender's own. Prints the port it listens on first, then runs until SECONDS have passed and prints
the bytes of the datagrams it passed each way."""
import heapq
import random
import select
import socket
import sys
import time

host_port, drop, delay, seconds, seed = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), \
    float(sys.argv[4]), int(sys.argv[5])
rng = random.Random(seed)
guest_side = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
guest_side.bind(('127.0.0.1', 0))
print(guest_side.getsockname()[1], flush=True)
host = ('127.0.0.1', host_port)
host_sides = {}  # guest address -> its socket towards the host
guests = {}      # host-side socket -> guest address
queue = []  # (due, order, socket, data, address)
passed = {'to host': 0, 'to guests': 0}
order = 0
end = time.monotonic() + seconds
while time.monotonic() < end:
    now = time.monotonic()
    while queue and queue[0][0] <= now:
        _, _, sock, data, address = heapq.heappop(queue)
        sock.sendto(data, address)
    wait = max(0.0, min(0.005, queue[0][0] - now)) if queue else 0.005
    ready, _, _ = select.select([guest_side] + list(guests), [], [], wait)
    for sock in ready:
        try:
            data, sender = sock.recvfrom(65536)
        except OSError:
            continue
        if sock is guest_side:
            if sender not in host_sides:
                side = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                side.bind(('127.0.0.1', 0))
                host_sides[sender] = side
                guests[side] = sender
            out, address = host_sides[sender], host
        elif sender in host_sides:
            # One guest to another: the receiver knows the sender by the address the host
            # listed for it, its socket here.
            out, address = host_sides[sender], guests[sock]
        else:
            out, address = guest_side, guests[sock]
        # The handshake passes untouched; game packets meet loss and delay.
        if data[:1] != b'\x30' and rng.random() < drop:
            continue
        passed['to host' if sock is guest_side else 'to guests'] += len(data)
        order += 1
        heapq.heappush(queue, (time.monotonic() + delay, order, out, data, address))
print('bytes to host %d, to guests %d' % (passed['to host'], passed['to guests']), flush=True)
