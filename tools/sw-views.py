#!/usr/bin/env python3
"""The classic views of the software renderer: their inputs, their pictures and how alike two are.

  sw-views.py demo OUT.lmp EPISODE MAP [TICS]
                                          a version 1.9 demo without monsters that stands still
                                          for TICS tics (3 if not given), pauses and stays
                                          paused for a minute
  sw-views.py pwad OUT.wad                a PWAD whose one lump, M_PAUSE, is an empty picture,
                                          so the paused view shows nothing over it
  sw-views.py reference IWAD SHOT.png OUT.png
                                          the 320 x 200 picture under a screenshot that scaled
                                          it (640 x 480: columns by 2, rows by 2.4), each colour
                                          put back on the IWAD's palette, as a paletted PNG
  sw-views.py compare A.png B.png [TOLERANCE]
                                          the agreement of two 320 x 200 pictures above the
                                          weapon: the fraction of pixels of A equal to the pixel
                                          of B at the same place or at one within one pixel
                                          (with a tolerance, equal means no channel differs by
                                          more than it: true colour shades between the rows)
  sw-views.py classify IWAD REF.png OURS.png PLAIN.png MASK.ppm
                                          sorts the 8-bit pixels of OURS above the weapon that
                                          disagree with REF: (a) light rows off (a colour up to
                                          four colormap rows from REF's within one pixel: the
                                          classic light drops a level's low four bits), (b) a
                                          texel off (REF's colour, or one light rows off from
                                          it, within two pixels), (c) gone in
                                          PLAIN, the same view without dynamic lights and with
                                          the plain sky, (e) an edge a pixel apart (REF's colour,
                                          or one light rows off from it, is among PLAIN's
                                          within one pixel: both show the same two surfaces
                                          or texels meeting here, the edge between them falls
                                          on another pixel), (d) the rest (a, b, e and d are
                                          judged on PLAIN's pixel); prints the shares and
                                          writes the classes as a picture (a yellow, b green,
                                          c blue, e magenta, d red, agreeing pixels dimmed)
"""
import struct
import sys
import zlib

TICRATE = 35
WIDTH, HEIGHT = 320, 200
# The rows above the pistol at rest, where the two pictures are compared.
ABOVE_WEAPON_ROWS = 130


def demo(path, episode, level, tics=3):
	# version, skill (medium), episode, map, deathmatch, respawn, fast, no monsters, console
	# player, the four players in the game
	header = bytes([109, 2, episode, level, 0, 0, 0, 1, 0, 1, 0, 0, 0])
	still = bytes(4)
	# The special-button bit with the pause bit: the game pauses in that tic.
	pause = bytes([0, 0, 0, 0x81])
	with open(path, "wb") as out:
		out.write(header + still * tics + pause + still * (TICRATE * 60) + bytes([0x80]))


def pwad(path):
	# A 1 x 1 picture whose one column holds no posts.
	picture = struct.pack("<hhhhI", 1, 1, 0, 0, 12) + bytes([0xFF])
	directory = struct.pack("<ii8s", 12, len(picture), b"M_PAUSE")
	with open(path, "wb") as out:
		out.write(b"PWAD" + struct.pack("<ii", 1, 12 + len(picture)) + picture + directory)


def read_png(path):
	"""The rows of an 8-bit PNG without interlacing, as lists of (r, g, b)."""
	data = open(path, "rb").read()
	if data[:8] != b"\x89PNG\r\n\x1a\n":
		raise ValueError(path + ": not a PNG")
	at, idat, palette = 8, b"", None
	while at + 12 <= len(data):
		(length,) = struct.unpack(">I", data[at:at + 4])
		kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
		if kind == b"IHDR":
			width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
			if depth != 8 or colour not in (2, 3, 6) or interlace:
				raise ValueError(path + ": not an 8-bit RGB, RGBA or paletted PNG")
		elif kind == b"PLTE":
			palette = [tuple(body[i:i + 3]) for i in range(0, len(body) - 2, 3)]
		elif kind == b"IDAT":
			idat += body
		at += 12 + length
	channels = {2: 3, 3: 1, 6: 4}[colour]
	raw = zlib.decompress(idat)
	stride = width * channels
	rows, previous, p = [], bytearray(stride), 0
	for _ in range(height):
		kind, line = raw[p], bytearray(raw[p + 1:p + 1 + stride])
		p += 1 + stride
		for i in range(stride):
			a = line[i - channels] if i >= channels else 0
			b = previous[i]
			c = previous[i - channels] if i >= channels else 0
			if kind == 1:
				line[i] = (line[i] + a) & 255
			elif kind == 2:
				line[i] = (line[i] + b) & 255
			elif kind == 3:
				line[i] = (line[i] + (a + b) // 2) & 255
			elif kind == 4:
				guess = a + b - c
				pa, pb, pc = abs(guess - a), abs(guess - b), abs(guess - c)
				line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
		if colour == 3:
			rows.append([palette[v] for v in line])
		else:
			rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
		previous = line
	return width, height, rows


def chunk(kind, body):
	return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def write_paletted_png(path, rows):
	colours = sorted({c for row in rows for c in row})
	if len(colours) > 256:
		raise ValueError("more than 256 colours")
	index = {c: i for i, c in enumerate(colours)}
	raw = b"".join(b"\0" + bytes(index[c] for c in row) for row in rows)
	header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 3, 0, 0, 0)
	with open(path, "wb") as out:
		out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
		          chunk(b"PLTE", b"".join(bytes(c) for c in colours)) +
		          chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def wad_palette(path):
	data = open(path, "rb").read()
	count, directory = struct.unpack("<ii", data[4:12])
	for i in range(count):
		at, size, name = struct.unpack("<ii8s", data[directory + 16 * i:directory + 16 * i + 16])
		if name.rstrip(b"\0") == b"PLAYPAL" and size >= 768:
			return [tuple(data[at + 3 * j:at + 3 * j + 3]) for j in range(256)]
	raise ValueError(path + ": no PLAYPAL")


def reference(iwad, shot, out):
	palette = wad_palette(iwad)
	width, height, rows = read_png(shot)
	if width < WIDTH or height < HEIGHT or width % WIDTH:
		raise ValueError("%s: %d x %d is no whole scale of %d x %d" % (shot, width, height, WIDTH, HEIGHT))
	# Columns are scaled by a whole factor, rows by height / 200 (2.4 on a 4:3 picture): the
	# centre of every scaled row lies inside it.
	sx = width // WIDTH
	picture = [[rows[(2 * y + 1) * height // (2 * HEIGHT)][x * sx] for x in range(WIDTH)] for y in range(HEIGHT)]
	# The classic program's screenshot lifts some channels by one; every colour it writes lies
	# within one step of exactly one palette colour.
	back = {}
	for row in picture:
		for i, c in enumerate(row):
			if c not in back:
				near = {q for q in palette if all(0 <= a - b <= 1 for a, b in zip(c, q))}
				if len(near) != 1:
					raise ValueError("%s: colour %s is not one palette colour" % (shot, c))
				back[c] = near.pop()
			row[i] = back[c]
	write_paletted_png(out, picture)


def wad_lump(path, wanted):
	data = open(path, "rb").read()
	count, directory = struct.unpack("<ii", data[4:12])
	for i in range(count):
		at, size, name = struct.unpack("<ii8s", data[directory + 16 * i:directory + 16 * i + 16])
		if name.rstrip(b"\0") == wanted:
			return data[at:at + size]
	raise ValueError("%s: no %s" % (path, wanted.decode()))


# How many colormap rows apart two colours of one source colour may be to count as light rows off.
LIGHT_ROWS_APART = 4


def light_row_neighbours(iwad):
	"""For every colour, the colours of the same source colour up to LIGHT_ROWS_APART colormap rows
	brighter or darker."""
	palette = wad_palette(iwad)
	colormap = wad_lump(iwad, b"COLORMAP")
	if len(colormap) < 32 * 256:
		raise ValueError(iwad + ": COLORMAP is short")
	near = {}
	for row in range(32):
		for other in range(row + 1, min(row + LIGHT_ROWS_APART + 1, 32)):
			for source in range(256):
				a = palette[colormap[row * 256 + source]]
				b = palette[colormap[other * 256 + source]]
				if a != b:
					near.setdefault(a, set()).add(b)
					near.setdefault(b, set()).add(a)
	return near


def read_view(path):
	"""A 320 x 200 picture; a larger screen's is taken one pixel in every scale x scale block."""
	width, height, rows = read_png(path)
	scale = width // WIDTH
	if scale < 1 or (width, height) != (WIDTH * scale, HEIGHT * scale):
		raise ValueError("%s: %d x %d, not a whole scale of %d x %d" % (path, width, height, WIDTH, HEIGHT))
	return [[rows[y * scale][x * scale] for x in range(WIDTH)] for y in range(HEIGHT)]


def near_colours(picture, x, y, reach):
	return {picture[yy][xx] for yy in range(max(y - reach, 0), min(y + reach + 1, HEIGHT))
	        for xx in range(max(x - reach, 0), min(x + reach + 1, WIDTH))}


def classify(iwad, ref_path, ours_path, plain_path, mask_path):
	near = light_row_neighbours(iwad)
	ref, ours, plain = read_view(ref_path), read_view(ours_path), read_view(plain_path)
	counts = {"a": 0, "b": 0, "c": 0, "d": 0, "e": 0}
	marks = {"a": (255, 255, 0), "b": (0, 200, 0), "c": (60, 60, 255), "d": (255, 0, 0), "e": (255, 0, 255)}
	mask = []
	for y in range(HEIGHT):
		line = []
		for x in range(WIDTH):
			c = ours[y][x]
			around = near_colours(ref, x, y, 1)
			if y >= ABOVE_WEAPON_ROWS or c in around:
				line.append(tuple(v // 3 for v in c))
				continue
			# Where the lights or the sky changed the pixel and it still disagrees without them,
			# the plain pixel says why.
			p = plain[y][x]
			if p in around:
				kind = "c"
			elif near.get(p, set()) & around:
				kind = "a"
			elif ({p} | near.get(p, set())) & near_colours(ref, x, y, 2):
				kind = "b"
			elif ({ref[y][x]} | near.get(ref[y][x], set())) & near_colours(plain, x, y, 1):
				# Both show the same two surfaces, or two texels of one, meeting here: the edge
				# between them rounds to the other side of this pixel's sample point.
				kind = "e"
			else:
				kind = "d"
			counts[kind] += 1
			line.append(marks[kind])
		mask.append(line)
	with open(mask_path, "wb") as out:
		out.write(b"P6 %d %d 255\n" % (WIDTH, HEIGHT) + bytes(v for line in mask for c in line for v in c))
	total = sum(counts.values())
	print("agreement %.4f mismatching %d a %.3f b %.3f c %.3f e %.3f d %.3f (pixels a %d b %d c %d e %d d %d)" % (
	    1 - total / (WIDTH * ABOVE_WEAPON_ROWS), total,
	    *(counts[k] / max(total, 1) for k in "abced"), *(counts[k] for k in "abced")))


def agreement(a, b, tolerance=0, rows=ABOVE_WEAPON_ROWS):
	"""The fraction of a's pixels in the rows above the weapon that equal b's pixel at the same
	place or at a neighbour within one pixel."""
	def same(c, d):
		return c == d if tolerance == 0 else all(abs(p - q) <= tolerance for p, q in zip(c, d))
	agreeing = 0
	for y in range(rows):
		for x in range(WIDTH):
			c = a[y][x]
			if any(same(b[yy][xx], c) for yy in range(max(y - 1, 0), min(y + 2, HEIGHT))
			       for xx in range(max(x - 1, 0), min(x + 2, WIDTH))):
				agreeing += 1
	return agreeing / (rows * WIDTH)


def compare(path_a, path_b, tolerance=0):
	pictures = [read_view(path) for path in (path_a, path_b)]
	print("%.4f" % agreement(pictures[0], pictures[1], tolerance))


def main(argv):
	try:
		if len(argv) in (5, 6) and argv[1] == "demo":
			tics = int(argv[5]) if len(argv) == 6 else 3
			if not 0 <= tics <= TICRATE * 60:
				raise ValueError("%d tics: a demo stands still for 0 to %d" % (tics, TICRATE * 60))
			demo(argv[2], int(argv[3]), int(argv[4]), tics)
		elif len(argv) == 3 and argv[1] == "pwad":
			pwad(argv[2])
		elif len(argv) == 5 and argv[1] == "reference":
			reference(argv[2], argv[3], argv[4])
		elif len(argv) == 7 and argv[1] == "classify":
			classify(*argv[2:])
		elif len(argv) in (4, 5) and argv[1] == "compare":
			compare(argv[2], argv[3], int(argv[4]) if len(argv) == 5 else 0)
		else:
			sys.stderr.write(__doc__)
			return 2
	except (OSError, ValueError, zlib.error) as error:
		sys.stderr.write("sw-views.py: %s\n" % error)
		return 1
	return 0


if __name__ == "__main__":
	sys.exit(main(sys.argv))
