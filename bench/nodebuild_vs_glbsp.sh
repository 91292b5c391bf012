#!/usr/bin/env bash
# The node builder against Debian's glbsp, both as whole processes on one-map PWADs: times
# freedoom2 MAP12 with hyperfine (RUNS runs, default 10) and lists, for every map of the three
# Freedoom WADs, the segs, subsectors, nodes and tree depth of both builders.
# Usage: bench/nodebuild_vs_glbsp.sh BUILD_DIR [RUNS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?build directory}
runs=${2:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One PWAD per map: its marker and the ten lumps after it.
python3 - "$here/data" "$work" <<'PY'
import os, struct, sys
data, out = sys.argv[1], sys.argv[2]
for wad in ('freedoom1', 'freedoom2', 'freedm'):
    d = open(os.path.join(data, wad + '.wad'), 'rb').read()
    n, off = struct.unpack('<ii', d[4:12])
    ents = [struct.unpack('<ii8s', d[off + 16 * i:off + 16 * i + 16]) for i in range(n)]
    for i in range(n - 1):
        if ents[i + 1][2].rstrip(b'\0') != b'THINGS':
            continue
        lumps, body, pos = [], b'', 12
        for p, s, name in ents[i:i + 11]:
            lumps.append(struct.pack('<ii8s', pos, s, name))
            body += d[p:p + s]
            pos += s
        name = ents[i][2].rstrip(b'\0').decode()
        with open(os.path.join(out, '%s_%s.wad' % (wad, name)), 'wb') as f:
            f.write(b'PWAD' + struct.pack('<ii', len(lumps), pos) + body + b''.join(lumps))
PY

hyperfine -N -w 2 -r "$runs" \
	"glbsp -q -xp -xr $work/freedoom2_MAP12.wad -o $work/out.wad" \
	"$build/bench/nodebuild_process $work/freedoom2_MAP12.wad"

# glbsp's GL lumps give its counts; the depth is the longest root-to-leaf run of nodes.
printf '%-18s %28s   %28s\n' map "tarvex segs/subs/nodes/depth" "glbsp segs/subs/nodes/depth"
for wad in "$work"/free*.wad; do
	name=$(basename "$wad" .wad)
	ours=$("$build/bench/nodebuild_process" "$wad" | sed -E 's/.*: ([0-9]+) segs, ([0-9]+) subsectors, ([0-9]+) nodes, depth ([0-9]+).*/\1 \2 \3 \4/')
	glbsp -q -xp -xr "$wad" -o "$work/out.wad" >/dev/null 2>&1
	theirs=$(python3 - "$work/out.wad" <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read()
n, off = struct.unpack('<ii', d[4:12])
lumps = {}
for i in range(n):
    p, s, name = struct.unpack('<ii8s', d[off + 16 * i:off + 16 * i + 16])
    lumps[name.rstrip(b'\0').decode()] = (p, s)
v5 = d[lumps['GL_VERT'][0]:lumps['GL_VERT'][0] + 4] == b'gNd5'
segsz, sssz, ndsz, leaf = (16, 8, 32, 0x80000000) if v5 else (10, 4, 28, 0x8000)
p, s = lumps['GL_NODES']
kids = []
for i in range(s // ndsz):
    e = d[p + i * ndsz:p + (i + 1) * ndsz]
    kids.append(struct.unpack('<II' if v5 else '<HH', e[24:ndsz]))
depth = [0] * len(kids)
for i, (a, b) in enumerate(kids):  # children come before their parents
    depth[i] = 1 + max(0 if c & leaf else depth[c] for c in (a, b))
print(lumps['GL_SEGS'][1] // segsz, lumps['GL_SSECT'][1] // sssz, len(kids), depth[-1] if kids else 0)
PY
)
	printf '%-18s %28s   %28s\n' "$name" "$ours" "$theirs"
done
