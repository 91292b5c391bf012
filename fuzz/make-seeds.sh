#!/usr/bin/env bash
# Writes the small seed corpora of the fuzz harnesses into OUTDIR (default build/fuzz/seeds, which
# git ignores): hand-built WADs, zips from python3's zipfile (every method it writes, zip64, an
# encrypted member from `zip -e`), solid and non-solid 7z from 7zz, decompressor inputs and KScript
# lumps, large-page animations, MVE movies; the hand-written seeds of fuzz/seeds/<harness> are copied in too.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$here/build/fuzz/seeds}
mkdir -p "$out/wad" "$out/zip" "$out/7z" "$out/decompressors" "$out/serializer" "$out/kscript"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$out" "$work" <<'PY'
import bz2, io, lzma, os, struct, sys, zipfile, zlib

out, work = sys.argv[1], sys.argv[2]

def wad(magic, lumps):
    # lumps: (name bytes, data); the directory follows the data.
    body = bytearray()
    table = []
    for name, data in lumps:
        table.append((12 + len(body), len(data), name))
        body += data
    diroffset = 12 + len(body)
    head = magic + struct.pack('<ii', len(lumps), diroffset)
    directory = b''.join(struct.pack('<ii', pos, size) + name.ljust(8, b'\0')[:8] for pos, size, name in table)
    return head + bytes(body) + directory

def lzss_literals(data):
    # Every item a literal: one flag byte of zero bits, then up to eight bytes.
    res = bytearray()
    for i in range(0, len(data), 8):
        res.append(0)
        res += data[i:i + 8]
    return bytes(res)

text = b'The quick brown fox jumps over the lazy dog. ' * 20
flat = bytes(range(256)) * 16
maplumps = [(b'MAP01', b''), (b'THINGS', struct.pack('<hhhhh', 0, 0, 90, 1, 7)),
            (b'LINEDEFS', bytes(14)), (b'SIDEDEFS', bytes(30)), (b'VERTEXES', bytes(8))]
seeds = {
    'iwad_markers.wad': wad(b'IWAD', [(b'PLAYPAL', bytes(768))] + maplumps +
                             [(b'F_START', b''), (b'FLOOR0_1', flat), (b'F_END', b''),
                              (b'S_START', b''), (b'TROOA1', bytes(64)), (b'S_END', b''),
                              (b'DEHACKED', text)]),
    'pwad_skin.wad': wad(b'PWAD', [(b'S_SKIN', b'name = marine\nsprite = PLAY\n'), (b'PLAYA1', bytes(40)),
                                   (b'DSPLPAIN', bytes(100)), (b'FLAT1', flat), (b'FF_END', b'')]),
    'pwad_lzss.wad': wad(b'PWAD', [(bytes([ord('D') | 0x80]) + b'EHACKED', lzss_literals(text)),
                                   (b'MAPINFO', text[:60])]),
    'pwad_empty.wad': wad(b'PWAD', []),
}
for name, data in seeds.items():
    with open(os.path.join(out, 'wad', name), 'wb') as f:
        f.write(data)

def write_zip(name, members, **kw):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w', **kw) as z:
        for member, data, method in members:
            z.writestr(zipfile.ZipInfo(member) if method is None else member, data,
                       compress_type=method if method is not None else zipfile.ZIP_STORED)
    with open(os.path.join(out, 'zip', name), 'wb') as f:
        f.write(buf.getvalue())
    return buf.getvalue()

inner = write_zip('inner.pk3', [('mapinfo', text[:80], zipfile.ZIP_DEFLATED)])
write_zip('methods.pk3', [('stored.txt', text, zipfile.ZIP_STORED), ('deflate.txt', text, zipfile.ZIP_DEFLATED),
                          ('bzip2.txt', text, zipfile.ZIP_BZIP2), ('lzma.txt', text, zipfile.ZIP_LZMA),
                          ('empty', b'', zipfile.ZIP_STORED)])
write_zip('folders.pk3', [('flats/floor0_1.lmp', flat, zipfile.ZIP_DEFLATED),
                          ('sprites/trooa1.lmp', bytes(64), zipfile.ZIP_STORED),
                          ('filter/doom.id/mapinfo', text[:50], zipfile.ZIP_DEFLATED),
                          ('filter/heretic/mapinfo', text[:40], zipfile.ZIP_STORED),
                          ('maps/map01.wad', seeds['iwad_markers.wad'], zipfile.ZIP_DEFLATED),
                          ('game_support.pk3', inner, zipfile.ZIP_STORED),
                          ('backup.bak', b'x', zipfile.ZIP_STORED)])
write_zip('wrapper.pk3', [('mymod/mapinfo', text[:30], zipfile.ZIP_DEFLATED),
                          ('mymod/textures/wall.png', bytes(32), zipfile.ZIP_STORED)])
write_zip('zip64.pk3', [('big.txt', text, zipfile.ZIP_DEFLATED), ('small', b'abc', zipfile.ZIP_STORED)],
          allowZip64=True)
# Force the zip64 records even for small members.
buf = io.BytesIO()
with zipfile.ZipFile(buf, 'w') as z:
    with z.open('forced64.txt', 'w', force_zip64=True) as m:
        m.write(text)
with open(os.path.join(out, 'zip', 'forced64.pk3'), 'wb') as f:
    f.write(buf.getvalue())

# 7z inputs are written by 7zz from these files.
os.makedirs(os.path.join(work, 'tree', 'maps'), exist_ok=True)
for name, data in [('mapinfo', text[:70]), ('readme.txt', text), ('maps/map01.wad', seeds['pwad_skin.wad']),
                   ('flat.lmp', flat)]:
    with open(os.path.join(work, 'tree', name), 'wb') as f:
        f.write(data)

# Decompressor inputs: method index, read piece selector, 24-bit claimed size, stored bytes.
methods = [1, 8, 12, 14, 95, 1000, 1002, 1004, 1006, 1337, 1338, 1339, 0]
def dec(name, method, data, claimed):
    with open(os.path.join(out, 'decompressors', name), 'wb') as f:
        f.write(bytes([methods.index(method), 3]) + struct.pack('<I', claimed)[:3] + data)

raw = zlib.compressobj(9, zlib.DEFLATED, -15)
dec('deflate', 8, raw.compress(text) + raw.flush(), len(text))
dec('zlib', 1338, zlib.compress(text), len(text))
dec('bzip2', 12, bz2.compress(text), len(text))
props = lzma._encode_filter_properties({'id': lzma.FILTER_LZMA1, 'dict_size': 1 << 16})
body = lzma.compress(text, format=lzma.FORMAT_RAW, filters=[{'id': lzma.FILTER_LZMA1, 'dict_size': 1 << 16}])
dec('lzma', 14, bytes([9, 20]) + struct.pack('<H', len(props)) + props + body, len(text))
dec('xz', 95, lzma.compress(text), len(text))
dec('lzss', 1337, lzss_literals(text), len(text))
dec('rff', 1339, text[:300], 300)
dec('shrink', 1, bytes(40), 100)
dec('implode', 1002, bytes(40), 100)

# Savegame documents: an object table with a cycle, every value form, an unknown class, deep
# nesting, a root array, a byte-order mark, and a raw deflate stream behind a 'Z'.
graph = ('{"root":0,"refs":[1,1,null,-1],"objects":[{"classtype":"FuzzNode","value":1,"next":1,'
         '"text":"a\u00c3\u00a9"},{"classtype":"FuzzNode","value":2,"next":0},{"classtype":"Object"}]}')
docs = {
    'graph.json': graph,
    'values.json': '{"b":true,"i":-5,"u":4000000000,"d":3.5,"s":"text","n":null,"tex":["textures/wall.png",2],'
                   '"fp":{"Class":"Object","Function":"Destroy"},"style":[1,2,3,4],"num":18446744073709551615,'
                   '"func":"Object.Destroy","cls":"Object","blob":"AAH+/wc="}',
    'unknown.json': '{"objects":[{"classtype":"NoSuchClass"},{"classtype":"FuzzNode","next":5}],"p":0}',
    'nested.json': '{"a":{"b":{"c":[[1,2,{"d":[]}],{}]}},"arr":[{"x":1},{"y":[null,true]}]}',
    'rootarray.json': '[1,"two",{"three":3},[4]]',
    'bom.json': '\ufeff{"k":"v"}',
}
for name, doc in docs.items():
    with open(os.path.join(out, 'serializer', name), 'wb') as f:
        f.write(doc.encode('utf-8'))
packer = zlib.compressobj(8, zlib.DEFLATED, -15, 9)
with open(os.path.join(out, 'serializer', 'compressed.z'), 'wb') as f:
    f.write(b'Z' + packer.compress(graph.encode()) + packer.flush())
PY

if command -v 7zz >/dev/null; then
	( cd "$work/tree"
	  7zz a -bd -y -ms=on "$out/7z/solid.7z" . >/dev/null
	  7zz a -bd -y -ms=off "$out/7z/nonsolid.7z" . >/dev/null
	  7zz a -bd -y -m0=bzip2 "$out/7z/bzip2.7z" readme.txt mapinfo >/dev/null
	  7zz a -bd -y -m0=copy "$out/7z/copy.7z" readme.txt >/dev/null
	  : > empty && 7zz a -bd -y "$out/7z/emptymember.7z" empty >/dev/null )
else
	echo "make-seeds.sh: 7zz not found; the 7z corpus gets no seeds" >&2
fi
# An encrypted member, which the zip reader must refuse cleanly.
if command -v zip >/dev/null; then
	( cd "$work/tree" && zip -q -e -P secret "$out/zip/encrypted.pk3" readme.txt mapinfo )
fi
# KScript lumps: the forms the compiler tests parse, one lump per file.
mkdir -p "$out/kscript"
python3 - "$out/kscript" <<'PY'
import os, sys
seeds = {
    'constants.txt': 'version "4.13"\nconst X = 1; const S = "\\x09\\"\\xE9"; const U = 5u; const F = -1.5;\n'
                     'enum Kind : uint8 { A1, B1 = 5, C1, D1 = X1, F1, }\n',
    'class.txt': 'version "4.13"\nclass Alpha : Beta replaces Gamma abstract native version("4.5") {\n'
                 '  int xval, arr[3]; static const int tab[] = { 1, 2 };\n'
                 '  native static int, double Twice(int x = 1, out double y, ...) const;\n'
                 '  action(Actor, Overlay) void Fire() { }\n  mixin Mix;\n  property Prop: a, b;\n'
                 '  flagdef internal Fl: fieldname, 3;\n}\nmixin class Mix { enum En { A, B, C } }\n'
                 'extend struct Sigma { map<int, string> m; array<int[3]> a; function<play void(int, out double&)> f; }\n',
    'states.txt': 'version "4.13"\nclass T : Actor {\n  default { Health 100; +SOLID; -SHOOTABLE Speed 8; }\n'
                  '  states(Actor) {\n  Spawn:\n    POSS AB 10 A_Look;\n'
                  '    TNT1 A 0 bright fast light("L1", "L2") offset(1, 2) { A_Foo(); }\n    Loop;\n'
                  '  See:\n    goto Super::Spawn + 2;\n  }\n}\n',
    'statements.txt': 'version "4.13"\nclass C {\n  void F(int& a) {\n    for (int i = 0, j; i < 3; i++, j--) x();\n'
                      '    if (a) if (b) x(); else y();\n    switch (n) { case 1: a(); break; default: b(); }\n'
                      '    do x++; until (done);\n    foreach (Actor act : list) { }\n    foreach (k, v : map) { }\n'
                      '    [a, b] = f(a, , b); let [c, d] = g(); let e = (1, 2, 3);\n'
                      '    a = b ? c : d ? e : (class<Actor>)(x); return a .. "s", -a ** b;\n  }\n}\n',
    'errors.txt': 'class A { void F() { ) ; a; b; ) } int, double v; void w; }\nclass B {',
    'old.txt': 'class Old { void F() { version = null; foreach(a); } }\n',
}
for name, text in seeds.items():
    with open(os.path.join(sys.argv[1], name), 'w') as f:
        f.write(text)
PY
# The compiler harness starts from the same lumps and from units that compile cleanly, so that its
# mutations reach the semantic pass and the build queue.
mkdir -p "$out/kscript_compile"
cp "$out/kscript"/*.txt "$out/kscript_compile/"
python3 - "$out/kscript_compile" <<'PY'
import os, sys
seeds = {
    'bodies.txt': 'version "4.13"\nclass SeedCalc {\n  static int Sum() { return 2 + 3 * 4; }\n'
                  '  static double Half() { return 1 / 2.0; }\n  static bool Pick() { return 3 > 2 ? true : false; }\n'
                  '  static int Trunc() { return 2.75; }\n  static String S() { return "a" .. "b"; }\n}\n',
    'types.txt': 'version "4.13"\nstruct SeedS { int a[2][3]; double d; }\nclass SeedBase abstract {\n'
                 '  const K1 = K2 + 1; const K2 = 3;\n  enum SeedE { E1, E2 = 4, E3 }\n'
                 '  abstract void F(int x, int y = 2);\n  virtual int V() { return E3; }\n}\n'
                 'class SeedChild : SeedBase { override void F(int x, int y) { } override int V() { return K1; } }\n',
    'mixins.txt': 'version "4.13"\nmixin class SeedMix { int m; static int Seven() { return 3 + 4; } }\n'
                  'class SeedA { mixin SeedMix; }\nclass SeedB { mixin SeedMix; }\n',
}
for name, text in seeds.items():
    with open(os.path.join(sys.argv[1], name), 'w') as f:
        f.write(text)
PY
# MAPINFO lumps in both syntaxes, with includes that cannot be found over the harness's empty
# lump directory, and the map definitions the base archive ships.
mkdir -p "$out/mapinfo"
cp "$here"/resources/tarvex/mapinfo/*.txt "$out/mapinfo/"
python3 - "$out/mapinfo" <<'PY'
import os, sys
seeds = {
    'old.txt': 'map 1 "Winnowing"\nwarptrans 1\nnext 2\ncluster 1\nsky1 SKY2 0\nlightning\nmusic WINNOWR\n'
               'clusterdef 1\nhub\nexittext "clus1msg"\nexittextislump\nskill easy\nMustConfirm "Sure?"\n',
    'new.txt': 'gamedefaults { compat_trace = 0 laxmonsteractivation }\n'
               'map MAP01 lookup "HUSTR_1" { next = "EndGameC" secretnext = "endpic", "CREDIT" sky1 = "SKY1", 1\n'
               '  exittext = "MAP02", "a", "b" textmusic = "MAP02", "D_READ:2" skyrotate = 1, 2, 3\n'
               '  lightblendmode = "Unclamped", "Reinhard" intro { function = "A.B" fps = 30 } }\n'
               'cluster 5 { entertext = lookup, "C1TEXT" flat = "FLAT1" }\n'
               'episode MAP01 teaser MAP02 { picname = "M_EPI1" key = "h" }\n'
               'damagetype Fire { factor = 0.5 }\nintermission X { image { pic = "A" } }\n'
               'include "NOSUCH"\n',
    'automap.txt': 'automap { base = "Raven" WallColor = "ff 00 00" ShowLocks = true }\n'
                   'automap_overlay { YourColor = "00ff00" NotSeenColor = "#808080" }\n'
                   'automap { WallColor = "ff0000" base = "Doom" }\n',
}
for name, text in seeds.items():
    with open(os.path.join(sys.argv[1], name), 'w') as f:
        f.write(text)
PY
# Line translator lumps: the base archive's Doom translator and a few with errors.
mkdir -p "$out/xlat"
cp "$here"/resources/tarvex/xlat/*.txt "$out/xlat/"
# Automap shape lumps: the base archive's and a few broken ones.
mkdir -p "$out/automapshapes"
cp "$here"/resources/tarvex/automap/*.txt "$out/automapshapes/"
printf '(1, 0), (nan, 0)\n(0, 0) (1, 1)\n' > "$out/automapshapes/broken.txt"
printf '(1e308, -1e308), (0x10, 3)\n' > "$out/automapshapes/huge.txt"
# Triangulation rings: a square with a square hole, as the harness reads them.
mkdir -p "$out/triangulation"
python3 - "$out/triangulation" <<'PY'
import struct, sys
def ring(points): return b''.join(struct.pack('<hh', x, y) for x, y in points)
end = struct.pack('<hh', -32768, -32768)
open(sys.argv[1] + '/holed', 'wb').write(ring([(0, 0), (100, 0), (100, 100), (0, 100)]) + end + ring([(30, 30), (30, 70), (70, 70), (70, 30)]))
open(sys.argv[1] + '/touching', 'wb').write(ring([(0, 0), (20, 0), (20, 20), (40, 20), (40, 40), (20, 40), (20, 20), (0, 20)]))
PY
printf 'define A (0x80000000)\n1 = 1, Door_Open (A / -1, tag %% 0, (((tag))))\n[Generic_Floor] (5, 9) { arg2 |= 3 [1:2, 4:5] }\nsector bitmask 0x60 <<= 40;\nlineflag 3 & 1;\nmaxlinespecial = -7;\n' > "$out/xlat/edge.txt"
# TEXTMAP lumps: a room in the Doom namespace, two rooms with a door in the Hexen namespace, and
# one in the engine's own namespace with slopes, custom keys and out-of-range values.
mkdir -p "$out/textmap"
cat > "$out/textmap/doomroom" <<'TM'
namespace = "doom";
thing { x = 64.0; y = 64.0; angle = 90; type = 1; skill1 = true; single = true; }
vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 128.0; } vertex { x = 128.0; y = 128.0; } vertex { x = 128.0; y = 0.0; }
linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }
linedef { v1 = 1; v2 = 2; sidefront = 0; special = 1; arg0 = 3; }
linedef { v1 = 2; v2 = 3; sidefront = 0; }
linedef { v1 = 3; v2 = 0; sidefront = 0; }
sidedef { sector = 0; texturemiddle = "STARTAN3"; offsetx = 4; }
sector { heightfloor = 0; heightceiling = 128; texturefloor = "FLOOR4_8"; textureceiling = "CEIL3_5"; lightlevel = 160; special = 9; id = 3; }
TM
cat > "$out/textmap/hexenrooms" <<'TM'
namespace = "Hexen";
thing { id = 5; x = 64.0; y = 64.0; height = 16.0; angle = 0; type = 1; class1 = true; dm = true; special = 80; arg0 = 1; }
vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 128.0; } vertex { x = 128.0; y = 128.0; } vertex { x = 128.0; y = 0.0; }
vertex { x = 256.0; y = 128.0; } vertex { x = 256.0; y = 0.0; }
linedef { v1 = 0; v2 = 1; sidefront = 0; } linedef { v1 = 1; v2 = 2; sidefront = 0; } linedef { v1 = 3; v2 = 0; sidefront = 0; }
linedef { v1 = 2; v2 = 3; sidefront = 1; sideback = 2; twosided = true; special = 12; playeruse = true; repeatspecial = true; arg0 = 1; arg1 = 16; }
linedef { v1 = 2; v2 = 4; sidefront = 3; } linedef { v1 = 4; v2 = 5; sidefront = 3; } linedef { v1 = 5; v2 = 3; sidefront = 3; impact = true; special = 226; }
sidedef { sector = 0; } sidedef { sector = 0; texturetop = "DOOR"; } sidedef { sector = 1; } sidedef { sector = 1; texturemiddle = "WALL"; }
sector { heightfloor = 0; heightceiling = 128; texturefloor = "F"; textureceiling = "C"; special = 26; }
sector { heightfloor = 8; heightceiling = 120; texturefloor = "F"; textureceiling = "C"; special = 198; }
TM
cat > "$out/textmap/extended" <<'TM'
namespace = "Korva";
vertex { x = 0.0; y = 0.0; zfloor = 16.0; } vertex { x = 0.0; y = 128.0; } vertex { x = 128.0; y = 0.0; zceiling = 99999999999.0; }
vertex { x = 1e999; y = -32768.5; }
linedef { v1 = 0; v2 = 1; sidefront = 0; user_note = "a"; moreids = "1 2 3 4 5 6"; alpha = 0.5; }
linedef { v1 = 1; v2 = 2; sidefront = 0; sideback = 7; } linedef { v1 = 2; v2 = 0; sidefront = 0; id = 2147483648; }
sidedef { sector = 9; user_count = 3; scalex_top = 2.0; }
sector { heightfloor = 0; heightceiling = 128; texturefloor = "F"; textureceiling = "C"; floorplane_a = 0.0; floorplane_b = 0.0; floorplane_c = 0.0; floorplane_d = 1.0; user_f = 1.5; gravity = -1.0; }
thing { x = 1.0; y = 2.0; type = 3004; user_hp = 10; scale = 0.0; alpha = 2.0; }
TM
# UMAPINFO lumps: every key the reader knows, boss actions, episodes and keys of other engines.
mkdir -p "$out/umapinfo"
python3 - "$out/umapinfo" <<'PY'
import os, sys
seeds = {
    'full.txt': 'map MAP01\n{\n levelname = "Entryway" author = "Me" label = "E" levelpic = "CWILV00"\n'
                ' next = "MAP02" nextsecret = "MAP31" skytexture = "SKY1" music = "D_RUNNIN"\n'
                ' exitpic = "INTERPIC" enterpic = "INTERPIC" exitanim = "A" enteranim = "B"\n'
                ' partime = 30 nointermission = false intertext = "one", "two" intertextsecret = clear\n'
                ' interbackdrop = "FLOOR4_8" intermusic = "D_READ_M"\n'
                ' episode = "M_EPI1", "Knee\\tDeep", "k"\n'
                ' bossaction = Fatso, 23, 666\n bossaction = Arachnotron, 11, 0\n}\n',
    'ends.txt': 'map E1M8 { endcast = true bossaction = clear }\nmap E2M8 { endbunny = true }\n'
                'map E3M8 { endpic = "CREDIT" endgame = false }\nmap E4M8 { endgame = true }\n'
                'map E1M1 { episode = clear unknown = 1, -2, 3.5, word, "text", true }\n',
}
for name, text in seeds.items():
    with open(os.path.join(sys.argv[1], name), 'w') as f:
        f.write(text)
PY

# DECORATE lumps: actors with state blocks (flow words, keywords, jumps, anonymous code), constants,
# enumerations, an old-style definition and an include that cannot be found.
mkdir -p "$out/decorate"
python3 - "$out/decorate" <<'PY'
import os, sys
seeds = {
    'states.txt': 'actor FuzzImp : Actor 3001\n{\n  Health 60\n  Radius 20\n  +SOLID\n  States\n  {\n'
                  '  Spawn:\n    TROO AB 10 NoDelay\n    Loop\n  See:\n    TROO CD random(3, 5) Bright Fast\n'
                  '    TROO E 4 Offset(2, -3) Light("IMPLIGHT")\n    Goto See + 1\n  Death.Fire:\n'
                  '    TROO F 8 { if (health > 10) { health = 5; } else { return; } }\n    TROO G -1 CanRaise\n'
                  '    Stop\n  Pain: Goto Super::Spawn\n  }\n}\n',
    'code.txt': 'const int Twice = 2 * (3 + 4) >> 1;\nenum { EA, EB = 5, EC }\n'
                'actor FuzzBall\n{\n  var int user_count;\n  States(Actor, Item)\n  {\n  Spawn:\n'
                '    BAL1 A 1 { for (user_count = 0; user_count < Twice; user_count++) { health += EB; } }\n'
                '    BAL1 B 1 { while (health > 0) { health--; if (health == 3) { break; } } }\n'
                '    BAL1 C 1 { do { health = Random[Fuzz](1, 6) + Clamp(health, 0, 9); } while (health < 0); }\n'
                '    BAL1 D 1 Door_Open(1, 2)\n    Wait\n  }\n}\n',
    'old.txt': 'pickup FuzzMed 2011\n{\n  Sprite MEDI\n  Frames "A"\n}\n#include "NOSUCH"\n',
}
for name, text in seeds.items():
    with open(os.path.join(sys.argv[1], name), 'w') as f:
        f.write(text)
PY

# Node-builder maps: a vertex count and vertices, then lines (two vertex numbers, front and back
# sector, 0x80 and above for none): a square room, two rooms with a shared wall, and a room with
# a pillar and a crossing line.
mkdir -p "$out/nodebuild"
python3 - "$out/nodebuild" <<'PY'
import os, struct, sys
def build(verts, lines):
    b = struct.pack('<H', len(verts) - 1)
    b += b''.join(struct.pack('<hh', x, y) for x, y in verts)
    b += b''.join(struct.pack('<HHBB', v1, v2, f, k) for v1, v2, f, k in lines)
    return b
N = 0xff
seeds = {
    'square': build([(0, 0), (0, 128), (128, 128), (128, 0)], [(0, 1, 0, N), (1, 2, 0, N), (2, 3, 0, N), (3, 0, 0, N)]),
    'tworooms': build([(0, 0), (0, 128), (128, 128), (128, 0), (256, 128), (256, 0)],
                      [(0, 1, 0, N), (1, 2, 0, N), (3, 0, 0, N), (2, 3, 1, 0), (2, 4, 1, N), (4, 5, 1, N), (5, 3, 1, N)]),
    'pillar': build([(0, 0), (0, 256), (256, 256), (256, 0), (96, 96), (160, 96), (160, 160), (96, 160), (13, 7), (250, 251)],
                    [(0, 1, 0, N), (1, 2, 0, N), (2, 3, 0, N), (3, 0, 0, N), (4, 5, 0, N), (5, 6, 0, N), (6, 7, 0, N),
                     (7, 4, 0, N), (8, 9, 0, 0)]),
}
for name, data in seeds.items():
    with open(os.path.join(sys.argv[1], name), 'wb') as f:
        f.write(data)
PY

# One-map WADs for map loading: a square room without nodes (built by the node builder), the same
# room with a damaged NODES lump, and the smallest maps of the Freedoom WADs when they are there.
mkdir -p "$out/mapload"
python3 - "$out/mapload" "$here/data" <<'PY'
import os, struct, sys

out, data = sys.argv[1], sys.argv[2]

def wad(lumps):
    body = bytearray()
    table = []
    for name, payload in lumps:
        table.append((12 + len(body), len(payload), name))
        body += payload
    head = b'PWAD' + struct.pack('<ii', len(lumps), 12 + len(body))
    return head + bytes(body) + b''.join(struct.pack('<ii', p, s) + n.ljust(8, b'\0')[:8] for p, s, n in table)

vertexes = b''.join(struct.pack('<hh', x, y) for x, y in [(0, 0), (0, 128), (128, 128), (128, 0)])
linedefs = b''.join(struct.pack('<hhhhhhh', a, b, 1, 0, 0, i, -1) for i, (a, b) in enumerate([(0, 1), (1, 2), (2, 3), (3, 0)]))
sidedefs = b''.join(struct.pack('<hh8s8s8sh', 0, 0, b'-', b'-', b'STARTAN3', 0) for _ in range(4))
sectors = struct.pack('<hh8s8shhh', 0, 128, b'FLOOR4_8', b'CEIL3_5', 160, 0, 0)
things = struct.pack('<hhhhh', 64, 64, 90, 1, 7)
room = [(b'MAP01', b''), (b'THINGS', things), (b'LINEDEFS', linedefs), (b'SIDEDEFS', sidedefs),
        (b'VERTEXES', vertexes), (b'SECTORS', sectors)]
with open(os.path.join(out, 'room.wad'), 'wb') as f:
    f.write(wad(room))
badnodes = room[:5] + [(b'SEGS', bytes(12)), (b'SSECTORS', struct.pack('<hh', 5, 0)),
                       (b'NODES', bytes(28)), room[5], (b'REJECT', b'\1'), (b'BLOCKMAP', struct.pack('<hhhh', 0, 0, 0, 0))]
with open(os.path.join(out, 'badnodes.wad'), 'wb') as f:
    f.write(wad(badnodes))

# A text map whose walls and planes share health groups: mixed starting healths, a death-only
# line, a sector part grouped with lines and a group number past the grouped range.
def textmap(body):
    return wad([(b'MAP01', b''), (b'TEXTMAP', body.encode()), (b'ENDMAP', b'')])

hg = ['namespace = "Korva";']
for x, y in [(0, 0), (0, 256), (256, 256), (256, 0), (64, 64), (64, 128), (128, 128), (128, 64)]:
    hg.append('vertex { x = %d.0; y = %d.0; }' % (x, y))
hg.append('sector { heightfloor = 0; heightceiling = 128; texturefloor = "F"; textureceiling = "F"; '
          'healthceiling = 60; healthceilinggroup = 3; }')
hg.append('sector { heightfloor = 16; heightceiling = 96; texturefloor = "F"; textureceiling = "F"; '
          'healthfloor = 100; healthfloorgroup = 1; health3d = 40; health3dgroup = 536870912; }')
walls = [(0, 1, 'health = 100; healthgroup = 1; damagespecial = true; special = 112; arg0 = 1; arg1 = 50;'),
         (1, 2, 'health = 150; healthgroup = 3;'),
         (2, 3, 'health = 50; deathspecial = true; special = 112; arg1 = 200;'),
         (3, 0, 'health = 80; healthgroup = 536870912;')]
for i, (a, b, keys) in enumerate(walls):
    hg.append('sidedef { sector = 0; texturemiddle = "W"; }')
    hg.append('linedef { v1 = %d; v2 = %d; sidefront = %d; blocking = true; %s }' % (a, b, i, keys))
for i, (a, b) in enumerate([(5, 4), (4, 7), (7, 6), (6, 5)]):
    hg.append('sidedef { sector = 0; } sidedef { sector = 1; }')
    hg.append('linedef { v1 = %d; v2 = %d; sidefront = %d; sideback = %d; twosided = true; health = 30; '
              'healthgroup = 1; }' % (a, b, 4 + 2 * i, 5 + 2 * i))
hg.append('thing { x = 32.0; y = 32.0; type = 1; }')
with open(os.path.join(out, 'healthgroups.wad'), 'wb') as f:
    f.write(textmap('\n'.join(hg) + '\n'))

def maps_of(path):
    raw = open(path, 'rb').read()
    count, diroffset = struct.unpack_from('<ii', raw, 4)
    lumps = []
    for i in range(count):
        pos, size, name = struct.unpack_from('<ii8s', raw, diroffset + 16 * i)
        lumps.append((name.rstrip(b'\0'), raw[pos:pos + size]))
    for i, (name, _) in enumerate(lumps[:-1]):
        if lumps[i + 1][0] == b'THINGS':
            end = i + 1
            while end < len(lumps) and lumps[end][0] in (b'THINGS', b'LINEDEFS', b'SIDEDEFS', b'VERTEXES', b'SEGS',
                                                          b'SSECTORS', b'NODES', b'SECTORS', b'REJECT', b'BLOCKMAP'):
                end += 1
            yield name, lumps[i:end]

for wadname in ('freedoom2.wad', 'freedm.wad'):
    path = os.path.join(data, wadname)
    if not os.path.exists(path):
        continue
    smallest = min(maps_of(path), key=lambda m: sum(len(d) for _, d in m[1]))
    with open(os.path.join(out, wadname.replace('.wad', '') + '-' + smallest[0].decode() + '.wad'), 'wb') as f:
        f.write(wad(smallest[1]))
PY

# The texture harness: a mode byte (0 picture, 1 PNAMES and TEXTURE1, 2 TEXTURES, 3 ANIMDEFS,
# 4 ANIMATED, 5 SWITCHES, 6 translation ranges, 7 TRNSLATE, 8 an ART file) and the lump; pictures
# and directories from freedoom2, definitions, TRNSLATE, an ART file and a QOI picture written here, the base
# archive's own lumps.
mkdir -p "$out/textures"
python3 - "$out/textures" "$here" <<'PY'
import os, struct, sys

out, here = sys.argv[1], sys.argv[2]

def put(name, mode, data):
    with open(os.path.join(out, name), 'wb') as f:
        f.write(bytes([mode]) + data)

path = os.path.join(here, 'data', 'freedoom2.wad')
if os.path.exists(path):
    raw = open(path, 'rb').read()
    count, diroffset = struct.unpack_from('<ii', raw, 4)
    lumps = {}
    for i in range(count):
        pos, size, name = struct.unpack_from('<ii8s', raw, diroffset + 16 * i)
        lumps.setdefault(name.rstrip(b'\0').decode(), raw[pos:pos + size])
    for name in ('WALL00_1', 'TROOA1', 'FLOOR0_1', 'STBAR', 'TITLEPIC'):
        if name in lumps:
            put('picture-' + name, 0, lumps[name])
    # PNAMES and the first three entries of TEXTURE1, re-pointed.
    pnames, tex1 = lumps.get('PNAMES', b''), lumps.get('TEXTURE1', b'')
    if pnames and tex1:
        n = min(3, struct.unpack_from('<i', tex1, 0)[0])
        offsets = struct.unpack_from('<%di' % n, tex1, 4)
        entries = b''
        table = []
        for o in offsets:
            patches = struct.unpack_from('<h', tex1, o + 20)[0]
            table.append(4 + 4 * n + len(entries))
            entries += tex1[o:o + 22 + 10 * patches]
        directory = struct.pack('<i', n) + b''.join(struct.pack('<i', t) for t in table) + entries
        put('texture1', 1, struct.pack('<H', len(pnames)) + pnames + directory)
put('textures', 2, b'walltexture FOO, 64, 64 { Patch WALL00_1, 0, 0 { rotate 90 flipx Translation "0:255=1:1" } }\n'
                   b'define graphics/x.png 32 32\nremap wall FOO WALL00_1\n#include TEXTURES\n')
put('animdefs', 3, b'flat optional NUKAGE1 range NUKAGE3 tics 8\ntexture optional X pic 1 tics 2 pic 2 rand 1 3 oscillate\n'
                   b'switch doom 1 SW1BRCOM on sound x pic SW2BRCOM tics 0 off pic SW1BRCOM tics 0\n'
                   b'animatedDoor BIGDOOR1 opensound a pic 1 pic 2 allowdecals\nwarp flat FWATER1 2.0\n'
                   b'cameratexture CAM 64 64 fit 32 32\nfiretexture FIRE tics 2 color 255 0 0 255 palette 4\n')
put('translation', 6, b'0:255=16:31\n128:143=[255,0,0]:[0,0,0]\n32:47=%[0,0,0]:[1,1.5,1]\n'
                      b'32:47=#[255,0,0]\n0:255=@50[255,255,255]\n143:128=31:16\n')
put('trnslate', 7, b'Reddish = "112:127=176:191"\nBlued : 0 = "0:255=%[0,0,0]:[0,0,1]"\n'
                   b'Again : Reddish = "0:15=#[255,0,0]", "16:31=@40[0,255,0]"\n')
# An ART file of three tiles from number 10: a 2 x 3 one, one of no size, and a 3 x 1 one that
# bounces over 2 frames and is drawn from eight sides.
widths, heights = (2, 0, 3), (3, 0, 1)
anims = (0, 0, 2 | (1 << 6) | (2 << 28))
art = struct.pack('<4i', 1, 3, 10, 12) + struct.pack('<3h', *widths) + struct.pack('<3h', *heights)
art += struct.pack('<3I', *anims) + bytes(range(1, 7)) + bytes((200, 201, 202))
put('art', 8, art)
# A QOI picture of 2 x 2: an RGBA pixel, a run, an index, a difference, then the end marker.
qoi = b'qoif' + struct.pack('>II', 2, 2) + bytes((4, 0))
qoi += bytes((0xFF, 10, 20, 30, 255, 0xC0, 53, 0x40 | 0x2A)) + bytes(7) + b'\x01'
put('picture.qoi', 0, qoi)
base = os.path.join(here, 'resources', 'tarvex')
for name, mode in (('animated.lmp', 4), ('switches.lmp', 5), ('textures/-noflat-.png', 0)):
    put(os.path.basename(name), mode, open(os.path.join(base, name), 'rb').read())
PY
# Pictures in the other formats as ImageMagick writes them, when it is installed: run-length PCX
# at 8 and 24 bits, run-length TGA, DXT1 and DXT5 DDS, BMP and GIF of one small gradient.
if command -v convert >/dev/null; then
	convert -size 24x12 gradient:red-blue -fill '#20F080' -draw 'rectangle 4,2 9,8' "$work/seed.png"
	for spec in pcx:picture.pcx24 "pcx:picture.pcx8:-type Palette" "tga:picture.tga:-compress RLE" \
		"dds:picture.dxt1:-define dds:compression=dxt1" "dds:picture.dxt5:-define dds:compression=dxt5" \
		bmp:picture.bmp gif:picture.gif; do
		IFS=: read -r format name options <<<"$spec"
		# shellcheck disable=SC2086 # the options are words
		convert "$work/seed.png" $options "$format:$work/$name"
		{ printf '\0'; cat "$work/$name"; } >"$out/textures/$name"
	done
fi

# The voxel harness: a mode byte (0 a KVX file, 1 a VOXELDEF lump, 2 voxel lumps named after
# sprite frames, each an 8-byte name and a 16-bit length before its bytes); the voxels are
# written here, a cube of 2 and one of 3 with a coarser level.
mkdir -p "$out/voxeldefs"
python3 - "$out/voxeldefs" <<'PY'
import os, struct, sys

out = sys.argv[1]

def level(side, colour):
    tables = 4 * (side + 1) + 2 * side * (side + 1)
    slab = bytes([0, side, 0x3F]) + bytes([colour]) * side
    columns = b''.join(struct.pack('<i', tables + x * side * len(slab)) for x in range(side + 1))
    cells = b''.join(struct.pack('<H', y * len(slab)) for x in range(side) for y in range(side + 1))
    body = struct.pack('<6i', side, side, side, side * 128, side * 128, side * 256) + columns + cells
    body += slab * (side * side)
    return struct.pack('<i', len(body)) + body

palette = bytes((i * 3 + k) % 64 for i in range(256) for k in range(3))
cube = level(2, 1) + palette
pair = level(3, 4) + level(2, 5) + palette

def put(name, mode, data):
    with open(os.path.join(out, name), 'wb') as f:
        f.write(bytes([mode]) + data)

def named(lumps):
    return b''.join(name.ljust(8, b'\0') + struct.pack('<H', len(data)) + data for name, data in lumps)

put('cube.kvx', 0, cube)
put('levels.kvx', 0, pair)
put('voxeldef', 1, b'PLAY POSSA PLAYB[ = "vox1" { scale = 2.0 spin = -3 placedspin = 4 angleoffset = 10.5\n'
                   b'  xoffset = 1 yoffset = -2 zoffset = 0.5 overridepalette pitchfrommomentum useactorpitch\n'
                   b'  useactorroll wobble = 3 }\nPOSS = "absent"\n= "vox1"\nPLAY = "vox1" { spin = 1\n')
put('named', 2, named([(b'PLAY', cube), (b'POSSA-4', pair), (b'PLAYB2', cube), (b'POSSB', b'x')]))
PY

# The skins' harness: two S_SKIN texts split at a NUL; their sprite is TSKN, their sound DSNOWAY.
mkdir -p "$out/skins"
printf 'name = Tester\nsprite = TSKN\ngender = female\nscale = 0.5\nface = STC\ndsoof = DSNOWAY\n*pain = DSNOWAY\n*grunt = DSNOWAY\ncrouchsprite = TSKN\n\0name = tester\nclass = DoomPlayer\ndsplpain = DSNOWAY\ndsslop = DSNOWAY\n' >"$out/skins/two"
printf 'name = Heretic\ngame = heretic\nsprite = TSKN\n\0name = Strife\ngame = strife\n\0' >"$out/skins/games"
printf 'name = NoClass\nclass = NoSuchPlayer\n\0name = Lonely\nsprite = LONE\nbroken\n' >"$out/skins/dropped"

# The movers' harness: thinker documents as a level snapshot holds them, one mover of each of
# the stair, elevator and waggle kinds (with a door and a pillar beside them) on the 3 × 3 grid,
# and the light effects, a scroller, lightning and a wind.
mkdir -p "$out/movers"
python3 - "$out/movers" <<'PY'
import json, os, sys

out = sys.argv[1]
floor = {"classtype": "Floor", "sector": 4, "type": 23, "crush": -1, "direction": 1, "newspecial": 0,
         "floordestdist": -8.0, "speed": 0.25, "resetcount": 35, "orgdist": -0.0, "delay": 10,
         "pausetime": 3, "steptime": 0, "persteptime": 32, "crushmode": False, "instant": False}
step = dict(floor, sector=5, type=24, floordestdist=-16.0, pausetime=0, steptime=12)
elevator = {"classtype": "Elevator", "sector": 1, "type": 3, "direction": 1, "floordestdist": -40.0,
            "ceilingdestdist": 168.0, "speed": 0.5}
fwaggle = {"classtype": "FloorWaggle", "sector": 2, "originaldist": -0.0, "accumulator": 3.0,
           "accdelta": 1.0, "targetscale": 1.0, "scale": 0.05, "scaledelta": 0.016393442622950820,
           "ticker": 70, "state": 1}
cwaggle = dict(fwaggle, classtype="CeilingWaggle", sector=3, originaldist=128.0, state=2, ticker=5)
door = {"classtype": "Door", "sector": 6, "type": 2, "topdist": 124.0, "botdist": 0.0, "oldfloordist": 0.0,
        "botspot": 8, "speed": 2.0, "direction": 1, "topwait": 150, "topcountdown": 0, "lighttag": 0}
pillar = {"classtype": "Pillar", "sector": 7, "type": 0, "floorspeed": 1.0, "ceilingspeed": 1.0,
          "floortarget": -64.0, "ceilingtarget": 64.0, "crush": -1, "hexencrush": False}

def document(objects, statnums=None):
    lists = [[] for _ in range(128)]
    for i in range(len(objects)):
        lists[statnums[i] if statnums else 101].append(i)
    return {"thinkers": lists, "objects": objects}

# The world's other thinkers, each in its own list: lights (38), a scroller (32), lightning (35)
# and a wind (100), with a lightning whose saved levels do not fit the grid.
flicker = {"classtype": "FireFlicker", "sector": 4, "count": 4, "maxlight": 160, "minlight": 96}
glow2 = {"classtype": "Glow2", "sector": 5, "end": 255, "maxtics": 35, "oneshot": False, "start": 0, "tics": 3}
strobe = {"classtype": "Strobe", "sector": 1, "count": 5, "maxlight": 200, "minlight": 100, "darktime": 35,
          "brighttime": 5}
phased = {"classtype": "Phased", "sector": 2, "baselevel": 128, "phase": 16}
scroller = {"classtype": "Scroller", "type": 3, "dx": 1.0, "dy": 0.5, "sector": 3, "lastheight": 0.0, "vdx": 0.0,
            "vdy": 0.0, "accel": 0, "affect": 1, "parts": 0}
lightning = {"classtype": "LightningThinker", "stopped": False, "next": 0, "count": 0, "levels": [160] * 9}
wind = {"classtype": "Pusher", "type": 2, "source": None, "pushvec": [0.5, -0.25], "magnitude": 50.0,
        "radius": 0.0, "affectee": 4}
world = [flicker, glow2, strobe, phased, scroller, lightning, wind]
world_lists = [38, 38, 38, 38, 32, 35, 100]

seeds = {
    'stairs.json': [floor, step],
    'elevator.json': [elevator],
    'waggles.json': [fwaggle, cwaggle],
    'every.json': [floor, step, elevator, fwaggle, cwaggle, door, pillar],
    'shared-sector.json': [dict(elevator, sector=2), fwaggle, dict(floor, sector=2)],
}
for name, objects in seeds.items():
    with open(os.path.join(out, name), 'w') as f:
        json.dump(document(objects), f, indent=1)
world_seeds = {
    'world.json': (world, world_lists),
    'lightning-short.json': ([dict(lightning, levels=[160] * 4)], [35]),
}
for name, (objects, statnums) in world_seeds.items():
    with open(os.path.join(out, name), 'w') as f:
        json.dump(document(objects, statnums), f, indent=1)
PY

# DeHackEd patches: a classic header with every numbered section, a BEX file of string sections
# and an extended-numbering patch; plus Freedoom's own lumps when the data folder has them.
mkdir -p "$out/dehacked"
python3 - "$out/dehacked" "$here/data" <<'PY'
import os, struct, sys
out, data = sys.argv[1], sys.argv[2]
head = "Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n\n"
seeds = {
    'classic.deh': head + "Thing 1\nHit points = 50\nBits = SOLID+SHOOTABLE\nInitial frame = 1\n\n"
                   "Frame 1\nDuration = 4\nNext frame = 2\nSprite number = 1\n\nPointer 0 (Frame 1)\nCodep Frame = 0\n\n"
                   "Weapon 0\nAmmo use = 2\n\nAmmo 0\nMax ammo = 9\n\nMisc\nInitial Health = 90\n\n"
                   "Text 4 4\nTNT1UNKN\nSprite 1\nOffset = 1\n\nCheat 0\nChange music = idmus\n",
    'strings.bex': "[STRINGS]\nGOTARMOR = a vest \\\n  for you\\n\n[PARS]\npar 1 1 30 # x\npar 5 90\n"
                   "[CODEPTR]\nFrame 1 = NULL\n[SPRITES]\n3 = ABCD\n[SOUNDS]\n1 = pistol\n[MUSIC]\nRUNNIN = x\n",
    'extended.deh': head.replace("= 19", "= 2021") + "Frame 1100\nArgs1 = 3\nMBF21 Bits = SKILL5FAST\n\n"
                    "Thing 151\nMBF21 Bits = LOGRAV+BOSS\nInitial frame = 1100\n",
    'include.deh': head + "include notext other.deh\nMisc\n",
}
for name, text in seeds.items():
    with open(os.path.join(out, name), 'w') as f:
        f.write(text)
# Freedoom's DEHACKED lumps, when the WADs are there.
for wad in ('freedoom1.wad', 'freedoom2.wad', 'freedm.wad'):
    path = os.path.join(data, wad)
    if not os.path.exists(path):
        continue
    with open(path, 'rb') as f:
        blob = f.read()
    count, diroffset = struct.unpack_from('<ii', blob, 4)
    for i in range(count):
        pos, size, name = struct.unpack_from('<ii8s', blob, diroffset + 16 * i)
        if name.rstrip(b'\0') == b'DEHACKED':
            with open(os.path.join(out, wad + '.deh'), 'wb') as f:
                f.write(blob[pos:pos + size])
PY

# The savegame reader's seed: the members of a MAP01 save without its level, each name and
# contents ended by a zero byte (tools/run-fuzz.sh adds the engine's own savegames of Freedoom 2
# maps). The demo reader's: a short MAP01 recording, plain and with a deflated body.
mkdir -p "$out/savegame" "$out/demo" "$out/netcommands"
python3 - "$out" <<'PY'
import json, os, struct, sys, zlib

out = sys.argv[1]
info = {"Software": "Tarvex 0.1.0", "Engine": "TARVEX", "Save Version": 4560, "Title": "s1",
        "Current Map": "MAP01", "Game WAD": "freedoom2.wad", "Map WAD": "freedoom2.wad",
        "Creation Time": "2026-12-28 08:00:00", "Comment": "MAP01 - Entryway\nTime: 00:00:03"}
globals_ = {"servercvars": {"skill": "2", "deathmatch": "0"}, "statistics": {},
            "rngseed": 7, "rngs": [{"crc": 12345, "index": 3, "u": list(range(20))}],
            "visited": ["map01"], "playerclasses": {"0": "DoomPlayer"}}
with open(os.path.join(out, 'savegame', 'nolevel.sav'), 'wb') as f:
    f.write(b'info.json\0' + json.dumps(info, indent=3).encode() + b'\0globals.json\0' +
            json.dumps(globals_).encode() + b'\0')

def chunk(cid, data):
    return cid + struct.pack('>I', len(data)) + data + (b'\0' if len(data) & 1 else b'')

def demo(body, compress):
    head = struct.pack('>hh', 545, 515) + b'MAP01\0' + struct.pack('>I', 7) + b'\0'
    parts = chunk(b'KDHD', head) + chunk(b'UINF', b'\0\\name\\Player\0')
    parts += chunk(b'VARS', b'\\skill\\2\\deathmatch\\0\0')
    packed = zlib.compress(body, 9) if compress else body
    parts += chunk(b'COMP', struct.pack('>I', len(body) if compress else 0)) + chunk(b'BODY', packed)
    return b'FORM' + struct.pack('>I', len(parts) + 4) + b'KDEM' + parts

# Forward for 60 tics, a turn, fire, then unchanged commands and the end.
body = b'\x01\x08\x19\x00' + b'\x02' * 59 + b'\x01\x14\x02\x80\x01\x01\x01' + b'\x02' * 100
body += b'\x05hello\n\0' + b'\x02' + b'\x0d\x09' + b'\x02\x07'
with open(os.path.join(out, 'demo', 'map01.lmp'), 'wb') as f:
    f.write(demo(body, False))
with open(os.path.join(out, 'demo', 'map01-deflated.lmp'), 'wb') as f:
    f.write(demo(body, True))
# A tic of net commands from player 0: a print, a chat line, a server setting, a pause, a save
# request and a user-info change.
cmds = b'\x00' + b'\x05hi\n\0' + b'\x0c\x00hello\0' + bytes([9, 0x40 | 5]) + b'skill' + struct.pack('>i', 3)
cmds += b'\x14' + b'\x15save1\0desc\0' + b'\x08\\name\\Fuzz\0'
with open(os.path.join(out, 'netcommands', 'tic.bin'), 'wb') as f:
    f.write(cmds)
# Datagrams: a tic packet of two tics (one with a chat line), one with a resend request, and the
# set-up packets of a guest and of the host.
os.makedirs(os.path.join(out, 'netpackets'), exist_ok=True)
packets = {
    'tics.bin': b'\x00' + bytes([0x02, 0x00, 0x00]) + b'\x00\x00\x02' + b'\x00\x01\x05hi\n\0\x02',
    'resend.bin': b'\x00' + bytes([0x41, 0x00, 0x00, 0x00]) + b'\x00\x00\x02',
    'guest.bin': b'\x01' + bytes([0x20, 1, 0xFF, 0x00, 0xEB, 0, 0, 0, 3, 0x80]) + b'\\\\Fuzz\0',
    'relay.bin': b'\x03' + bytes([0x21, 3, 0xFF, 0x00, 0xEB, 0, 0, 0, 15]) + b'\\\\Other\0',
    'settings.bin': b'\x03' + bytes([0x22, 2, 0]) + b'MAP01\0' + struct.pack('>I', 7) + b'\\skill\\3\0',
    # A resend request far ahead of tic 0, answered by the next send.
    'resendahead.bin': b'\x00' + bytes([0x41, 0x04, 0xFA, 0x00, 0x00, 0x00, 0x02]),
    # Into the whole exchange, on the host and on a guest.
    'exchangerecord.bin': b'\x09' + bytes([0x21, 0, 0xFF, 0x00, 0xEB, 0, 0, 0, 3]) + b'\\name\\Hijack\0',
    'exchangego.bin': b'\x09\x23',
    'exchangeguest.bin': b'\x0b' + bytes([0x20, 1, 0xFF, 0x00, 0xEB, 0, 0, 0, 3, 0x80]) + b'\\name\\Fuzz\0',
    'exchangesettings.bin': b'\x0b' + bytes([0x22, 1, 0]) + b'MAP01\0' + struct.pack('>I', 7) + b'\0',
}
for name, body in packets.items():
    with open(os.path.join(out, 'netpackets', name), 'wb') as f:
        f.write(body)
# Natives: every pick from the first 512, with ordinary values after (kind bytes below 64 pick
# the small special values).
os.makedirs(os.path.join(out, 'natives'), exist_ok=True)
for pick in range(0, 512, 7):
    with open(os.path.join(out, 'natives', 'pick%03d.bin' % pick), 'wb') as f:
        f.write(bytes([pick & 0xff, pick >> 8]) + bytes([1, 0, 1, 0, 2, 0, 1, 0] * 4))
# Obituaries: a gender byte, then the text, the victim and the killer.
os.makedirs(os.path.join(out, 'obituaries'), exist_ok=True)
for i, text in enumerate([b'%o was splattered by %k.', b'%k fragged %o with %p own rocket%', b'%g%h%p%s%r %x %%',
                          b'%o']):
    with open(os.path.join(out, 'obituaries', 'text%d.bin' % i), 'wb') as f:
        f.write(bytes([i]) + text + b'\0Player\0Other')
PY

# Songs for the music library's readers beyond MIDI: a four-channel module with one looped wave
# and one pattern, and a VGM that sounds a tone on the SN76489 and ends.
mkdir -p "$out/midisource"
python3 - "$out/midisource" <<'PY'
import math, struct, sys
m = bytearray(1084)
m[20:24] = b'wave'
m[42:44] = struct.pack('>H', 16); m[45] = 48; m[48:50] = struct.pack('>H', 16)
m[950] = 1; m[951] = 127; m[1080:1084] = b'M.K.'
for row in range(64):
    for ch in range(4):
        m += bytes([0x01, 0xAC, 0x10, 0]) if row % 8 == ch * 2 else bytes(4)
m += bytes((int(100 * math.sin(i * 2 * math.pi / 32)) & 0xff) for i in range(32))
open(sys.argv[1] + '/wave.mod', 'wb').write(m)
v = bytearray(0x40)
v[0:4] = b'Vgm '; v[8:12] = struct.pack('<I', 0x150); v[12:16] = struct.pack('<I', 3579545)
v[0x18:0x1C] = struct.pack('<I', 4410); v[0x28] = 9; v[0x2A] = 16; v[0x34:0x38] = struct.pack('<I', 0x0C)
v += bytes([0x50, 0x8E, 0x50, 0x0F, 0x50, 0x90, 0x61, 0x3A, 0x11, 0x66])
v[4:8] = struct.pack('<I', len(v) - 4)
open(sys.argv[1] + '/tone.vgm', 'wb').write(v)
PY

# Start screens: (screen, maximum) and records of (kind, 24-bit length, bytes) as the harness
# reads them: pictures in the column format and as PNG, a text page, Freedoom 2's ENDOOM.
mkdir -p "$out/startscreens"
python3 - "$out/startscreens" "$here" <<'PY'
import os, struct, sys, zlib
out, here = sys.argv[1], sys.argv[2]

def patch(w, h, index):
    column = bytearray()
    for top in range(0, h, 240):
        n = min(240, h - top)
        column += bytes([top if top < 255 else 254, n, index]) + bytes([index]) * n + bytes([index])
    column.append(0xFF)
    head = struct.pack('<hhhh', w, h, 0, 0)
    table = b''.join(struct.pack('<I', 8 + 4 * w + x * len(column)) for x in range(w))
    return head + table + bytes(column) * w

def png(w, h, rgba):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    rows = b''.join(b'\0' + bytes(rgba) * w for _ in range(h))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))

kinds = {'LOADING': 0, 'STARTUP': 1, 'NOTCH': 2, 'NETNOTCH': 3, 'STARTUP0': 4, 'STRTPA1': 5, 'STRTPB1': 6,
         'STRTPC1': 7, 'STRTPD1': 8, 'STRTLZ1': 9, 'STRTLZ2': 10, 'STRTBOT': 11, 'BOOTLOGO': 12, 'ENDOOM': 13}

def seed(name, screen, maximum, lumps):
    body = bytes([screen, maximum])
    for kind, data in lumps:
        body += bytes([kinds[kind]]) + struct.pack('<I', len(data))[:3] + data
    with open(os.path.join(out, name), 'wb') as f:
        f.write(body)

page = bytes([0xDB, 0x1F, 0x41, 0x8F]) * 1000
seed('generic.bin', 0, 20, [('BOOTLOGO', png(96, 32, (200, 100, 20, 255)))])
seed('generic-patch.bin', 0, 7, [('BOOTLOGO', patch(24, 12, 5))])
seed('heretic.bin', 1, 10, [('LOADING', page)])
seed('hexen.bin', 2, 64, [('STARTUP', png(640, 480, (10, 10, 60, 255))), ('NOTCH', patch(16, 23, 4)),
                          ('NETNOTCH', patch(4, 16, 6))])
seed('strife.bin', 3, 30, [('STARTUP0', png(320, 200, (0, 0, 0, 255))), ('STRTPA1', patch(20, 30, 1)),
                           ('STRTPB1', patch(20, 30, 2)), ('STRTLZ1', patch(16, 16, 3)), ('STRTBOT', patch(48, 48, 4))])
seed('endoom.bin', 4, 0, [('ENDOOM', page)])
try:
    data = open(os.path.join(here, 'data', 'freedoom2.wad'), 'rb').read()
    count, table = struct.unpack('<ii', data[4:12])
    for i in range(count):
        pos, length, lname = struct.unpack('<ii8s', data[table + 16 * i:table + 16 * i + 16])
        if lname.rstrip(b'\0') == b'ENDOOM':
            seed('freedoom2-endoom.bin', 4, 0, [('ENDOOM', data[pos:pos + length])])
except OSError:
    pass
PY

# The intermission readers: the base archive's sequences and episode maps behind their reader's
# byte (0 MAPINFO, 1 interlevel JSON, 2 classic script), end-game forms, and an interlevel lump
# with every key and frame kind.
mkdir -p "$out/intermission"
for f in "$here"/resources/tarvex/mapinfo/*intermission*.txt; do
  { printf '\0'; cat "$f"; } > "$out/intermission/$(basename "$f")"
done
for f in "$here"/resources/tarvex/in_epi*.txt; do
  { printf '\2'; cat "$f"; } > "$out/intermission/$(basename "$f")"
done
{ printf '\0'; cat <<'MI'; } > "$out/intermission/endgames.txt"
map MAP01 "a" { next = "EndGameC" secretnext = "endpic", "CREDIT" }
map MAP02 "b" { next = endgame { pic = "X" hscroll = "A", "B", 1 music = "M", 0 } }
map MAP03 "c" { next = endgame { vscroll = "A", "B" cast } }
intermission Loop { Link = Loop2 }
intermission Loop2 { Link = Loop }
intermission All { Fader { FadeType = FadeOut Time = 2.5 Background = "A", 1, "PAL" }
  TextScreen { Text = "A", "B" textspeed = 0 Position = 10, -5 TextColor = "Red" TextLump = "NOSUCH" }
  scroller { Background2 = "B" ScrollTime = 0 ScrollDirection = Down InitialDelay = -3 }
  cast { CastClass = "Nope" CastName = "$CC_ZOMBIE" AttackSound = "Missile", 300, "x" }
  Wiper { WipeType = Burn } image { DrawConditional = "Multiplayer", "P", 1, 2 Sound = "s" }
  GotoTitle { } Unknown { key = 1 } }
MI
{ printf '\1'; cat <<'JS'; } > "$out/intermission/interlevel.json"
{"type": "interlevel", "data": {"music": "D_INTER", "backgroundimage": "INTERPIC",
 "layers": [{"conditions": [{"condition": 3, "param": 1}], "anims": [{"x": 10, "y": 20,
  "conditions": [{"condition": 6}], "frames": [{"duration": 0.5, "type": 4098, "image": "A"},
  {"duration": 0.2, "maxduration": 1.0, "type": 4, "image": "B"}, {"duration": 0, "type": 1, "image": "C"}]}]},
  {"anims": []}]}}
JS
# Large-page animations as the movie tests write them: every operation form, extra data, and
# difference records over several pages.
mkdir -p "$out/anm"
python3 - "$out/anm" <<'PY'
import os, struct, sys

out = sys.argv[1]

def build(records, perpage=256, fps=10):
    pages = (len(records) + perpage - 1) // perpage
    data = bytearray(2816)
    data[0:4] = b'LPF '
    struct.pack_into('<HHH', data, 4, 256, pages, len(records))
    struct.pack_into('<HH', data, 12, 256, 1280)
    data[16:20] = b'ANIM'
    struct.pack_into('<HH', data, 20, 320, 200)
    data[29] = 1
    data[31] = 1
    struct.pack_into('<HH', data, 64, len(records), fps)
    for i in range(256):
        data[256 + 4 * i:256 + 4 * i + 3] = bytes([i, (7 * i) & 255, 255 - i])
    for p in range(pages):
        first = p * perpage
        recs = records[first:first + perpage]
        body = b''.join(b'\x42' + (b'\x01' if extra else b'\x00') + struct.pack('<H', len(extra)) + extra +
                        (b'\0' if len(extra) & 1 else b'') + ops for ops, extra in recs)
        struct.pack_into('<HHH', data, 1280 + 6 * p, first, len(recs), len(body))
        start = 2816 + 65536 * p
        if start > len(data):
            data += bytes(start - len(data))
        head = bytearray(8 + 2 * len(recs))
        struct.pack_into('<HHH', head, 0, first, len(recs), len(body))
        for i, (ops, extra) in enumerate(recs):
            struct.pack_into('<H', head, 8 + 2 * i, 4 + ((len(extra) + 1) & ~1) + len(ops))
        data += head + body
    return bytes(data)

end = b'\x80\x00\x00'
ops = (b'\x00\x03\x09' + b'\x02\x01\x02' + b'\x82' + b'\x80\x05\xc0\x07' + b'\x80\x03\x80\x04\x05\x06' +
       b'\x80\x00\x01' + b'\x00\x02\x08' + end)
with open(os.path.join(out, 'operations.anm'), 'wb') as f:
    f.write(build([(ops, b''), (b'\x00\x10\x05' + end, b'\x01\x02\x03'), (b'\x85\x03\x01\x02\x03' + end, b'')]))
recs = []
for n in range(5):
    recs.append((b'\x00\xff' + bytes([n]) + b'\x90' + b'\x10' + bytes(range(16)) + b'\x80\x00\x40' +
                 b'\x80\x10\xc1' + bytes([200 + n]) + end, b''))
with open(os.path.join(out, 'pages.anm'), 'wb') as f:
    f.write(build(recs, 2))
PY

# Interplay MVE movies as the decoder tests write them: the opening chunks with a timer, video
# and audio buffers, then frames with a palette, audio packets, maps of every block opcode and
# their data.
mkdir -p "$out/mve"
python3 - "$out/mve" <<'PY'
import os, random, struct, sys

out = sys.argv[1]

def op(kind, payload, version=0):
    return struct.pack('<HBB', len(payload), kind, version) + payload

def chunk(kind, ops):
    body = b''.join(ops)
    return struct.pack('<HH', len(body), kind) + body

def movie(flags, version, frames, rng):
    data = b'Interplay MVE File\x1a\x00' + bytes([0x1A, 0, 0, 1, 0x33, 0x11])
    data += chunk(2, [op(0x02, struct.pack('<IH', 16667, 2)), op(0x05, struct.pack('<HHH', 2, 2, 1)), op(0x01, b'')])
    length = struct.pack('<H', 4096) if version == 0 else struct.pack('<I', 4096)
    data += chunk(0, [op(0x03, struct.pack('<HHH', 0, flags, 22050) + length, version), op(0x01, b'')])
    sizes = {0: 0, 1: 0, 2: 1, 3: 1, 4: 1, 5: 2, 6: 0, 7: 10, 8: 16, 9: 20, 10: 32, 11: 64, 12: 16, 13: 4, 14: 1, 15: 2}
    for n in range(frames):
        ops = []
        if n == 0:
            ops.append(op(0x0C, struct.pack('<HH', 0, 256) + bytes(rng.randrange(64) for _ in range(768))))
        ops.append(op(0x08, struct.pack('<HHH', n, 1, 200) + bytes(rng.randrange(256) for _ in range(100))))
        codes = [11] * 4 if n == 0 else [rng.randrange(16) for _ in range(4)]
        blocks = b''
        for code in codes:
            payload = bytes(rng.randrange(256) for _ in range(sizes[code]))
            if code in (7, 8, 9, 10) and payload[0] > payload[1]:
                payload = bytes([payload[1], payload[0]]) + payload[2:]
            blocks += payload
        ops.append(op(0x0F, bytes([codes[0] | codes[1] << 4, codes[2] | codes[3] << 4])))
        ops.append(op(0x11, struct.pack('<7H', 0, 0, 0, 16, 16, 1, 0) + blocks))
        ops.append(op(0x07, struct.pack('<HH', 0, 0)))
        ops.append(op(0x01, b''))
        data += chunk(3, ops)
    data += chunk(4, [op(0x00, b'')])
    return data

rng = random.Random(114)
for name, flags, version in (('stereo-compressed.mve', 7, 1), ('mono-8bit.mve', 0, 0), ('stereo-16bit.mve', 3, 0)):
    with open(os.path.join(out, name), 'wb') as f:
        f.write(movie(flags, version, 6, rng))
PY

# Hand-written seeds kept in the tree, one folder per harness.
cp -r "$here/fuzz/seeds/." "$out/"

# Hostile shapes for the readers of add-ons' presentation lumps: each seed is one input at or past
# a limit a reader keeps (nesting, include totals, list numbers, array sizes, picture sizes), so
# that a run starts where the hostile inputs are and mutates from there.
mkdir -p "$out/acsmodule" "$out/sbarinfo" "$out/sndinfo" "$out/sndseq" "$out/models" "$out/fraggle" \
	"$out/gldefs" "$out/modeldef" "$out/menudef" "$out/textures" "$out/language" "$out/sounddata" \
	"$out/picturemipmaps"
python3 - "$out" "$here" <<'PY'
import os, struct, sys, zlib

out, here = sys.argv[1], sys.argv[2]

def put(harness, name, data):
    with open(os.path.join(out, harness, 'hostile-' + name), 'wb') as f:
        f.write(data)

# ACS: the library seed's two modules taken apart into chunks and put together again.
def chunks_of(module):
    offset = struct.unpack_from('<I', module, 4)[0]
    code, found = module[8:offset], []
    while offset + 8 <= len(module):
        cid, size = module[offset:offset + 4], struct.unpack_from('<I', module, offset + 4)[0]
        found.append((cid, module[offset + 8:offset + 8 + size]))
        offset += 8 + size
    return code, found

def acse(code, chunks):
    body = b''.join(cid + struct.pack('<I', len(data)) + data for cid, data in chunks)
    return b'ACSE' + struct.pack('<I', 8 + len(code)) + code + body

def framed(module, library):
    return struct.pack('<H', len(module)) + module + library

seed = open(os.path.join(here, 'fuzz', 'seeds', 'acsmodule', 'library.bin'), 'rb').read()
length = struct.unpack_from('<H', seed, 0)[0]
main_code, main_chunks = chunks_of(seed[2:2 + length])
lib_code, lib_chunks = chunks_of(seed[2 + length:])
# One library named 255 times.
loads = [(c, b'LIBA\0' * 255 if c == b'LOAD' else d) for c, d in main_chunks]
put('acsmodule', 'load-255', framed(acse(main_code, loads), seed[2 + length:]))
# Local-array chunks whose sizes' low 16 bits are below the owner's two bytes, and one past.
for size in (65536, 65537, 65542):
    arrays = lib_chunks + [(b'SARY', b'\x01\x00' + bytes(size - 2)), (b'FARY', bytes(size))]
    put('acsmodule', 'local-arrays-%d' % size, framed(acse(main_code, main_chunks), acse(lib_code, arrays)))
# A 4M-element string array that ASTR names 16,384 times, and a map variable MSTR names as often.
strings = [(c, struct.pack('<II', 1, 1 << 22) if c == b'ARAY' else d) for c, d in lib_chunks]
strings += [(b'ASTR', struct.pack('<I', 1) * 16384), (b'MSTR', struct.pack('<I', 0) * 16384)]
put('acsmodule', 'astr-repeated', framed(acse(main_code, main_chunks), acse(lib_code, strings)))

# Nesting far past any reader's depth limit.
deep = 100000
put('sbarinfo', 'nested-ifhealth', b'statusbar fullscreen\n{\n' + b'ifhealth 5 {\n' * deep + b'}\n' * deep + b'}\n')
put('sbarinfo', 'int-range', b'height 2147483647\nresolution -2147483648, 2147483647\n'
    b'statusbar normal, forcescaled, fullscreenoffsets\n{\n drawnumber 2147483647, BIGFONT, untranslated, health, '
    b'-2147483648, 2147483647\n drawbar "A", "B", health, horizontal, 2147483647, -2147483648\n}\n')
put('fraggle', 'nested-if', b'[scripts]\nscript 1\n{\n' + b'if(1){' * deep + b'}' * deep + b'\n}\nstartscript(1);\n')
put('fraggle', 'int-range', b'[scripts]\nint i = 2147483647;\nint j = -2147483648;\nscript 1 { i = i + 1; j = j - 1; '
    b'print(i * j, i / -1, j % -1); wait(2147483647); }\nstartscript(1);\n')
put('menudef', 'nested-ifgame', b'ifgame(doom) {\n' * deep + b'}\n' * deep)
put('menudef', 'includes', b'#include "menudef.txt"\n' * 8)
put('menudef', 'int-range', b'ListMenu "MainMenu"\n{\n Position 2147483647, -2147483648\n LineSpacing 2147483647\n'
    b' StaticPatch -2147483648, 2147483647, "M_DOOM"\n}\nOptionValue "X" { -2147483648, "a" 2147483647, "b" }\n')

# Includes that fan out: eight a level, to any depth.
put('gldefs', 'include-fanout', b'#include "inc.txt"\n\0' + b'#include "inc.txt"\n' * 8)
put('gldefs', 'int-range', b'pointlight L { color 1 0 0 size 2147483647 secondarysize -2147483648 offset -2147483648 '
    b'2147483647 0 }\nmaterial texture "A" { glossiness 2147483647 speclevel -2147483648 }\n')
put('textures', 'textures-fanout', b'\x02' + b'#include TEXTURES\n' * 8)
put('textures', 'animdefs-fanout', b'\x03' + b'#include ANIMDEFS\n' * 8)
put('textures', 'walltexture-32768', b'\x02walltexture HUGE, 32768, 32768 { Patch WALL00_1, 0, 0 }\n'
    b'walltexture WRAPS, 65536, 1 { }\nwalltexture EDGE, 2147483647, -2147483648 { }\n')
put('textures', 'canvastexture-32768', b'\x03canvastexture BIG 32768 32768\ncameratexture WIDE 2147483647 1 fit '
    b'-2147483648 2147483647\nwarp flat FWATER1 2147483647\n')

# MD3: surface headers in a row sharing one table of shader names (33 x 256 is one past the
# format's 32 surfaces of 256 shaders).
def shared_md3(surfaces, vertices, frames, shaders):
    ofs_surfaces = 108 + frames * 56
    data = ofs_surfaces + surfaces * 108
    table = data + vertices * 8 * (frames + 1)
    b = b'IDP3' + struct.pack('<i', 15) + b'shared'.ljust(64, b'\0')
    b += struct.pack('<9i', 0, frames, 0, surfaces, 0, 108, 0, ofs_surfaces, 0) + bytes(frames * 56)
    for k in range(surfaces):
        here_ = ofs_surfaces + k * 108
        b += b'IDP3' + b'surface'.ljust(64, b'\0')
        b += struct.pack('<10i', 0, frames, shaders, vertices, 0, 108, table - here_, data - here_,
                         data + vertices * 8 - here_, 108)
    b += bytes(vertices * 8 * (frames + 1))
    for k in range(shaders):
        b += b'skin.png'.ljust(64, b'\0') + struct.pack('<i', k)
    return b

put('models', 'md3-shared-shaders', b'\x00' + shared_md3(33, 3, 1, 256))
put('models', 'md3-shared-shaders-fits', b'\x00' + shared_md3(32, 3, 1, 256))
fan = 60000
obj = b'v 0 0 0\n' + b''.join(b'v %d 1 0\n' % i for i in range(fan + 1)) + b's 1\n'
obj += b''.join(b'f 1 %d %d\n' % (i + 2, i + 3) for i in range(fan))
put('models', 'obj-shared-vertex', b'\x03' + obj)
put('modeldef', 'shared-shaders', b'Model FuzzThing\n{\n Path "models"\n Model 0 "cube.md3"\n Scale 1 1 1\n'
    b' Frame CUBE A 0 0\n}\n\0' + shared_md3(32, 3, 1, 256))
put('modeldef', 'includes', b'#include "modeldef.txt"\n' * 8)
put('modeldef', 'int-range', b'Model FuzzThing\n{\n Path "models"\n Model 2147483647 "cube.md3"\n Skin -2147483648 "x"\n'
    b' Scale 2147483647 -2147483648 1\n FrameIndex CUBE A -2147483648 2147483647\n}\n')

# SNDINFO: more player-sound lists than their 16-bit numbers hold, and numbers at the int ends.
lists = b'$playersound player male *hostile dsone\n'
lists += b''.join(b'$playersound c%d male *hostile dstwo\n' % i for i in range(1, 65560))
put('sndinfo', 'playersound-lists', lists)
put('sndinfo', 'int-range', b'$limit dspistol 2147483647 -2147483648\n$pitchshift dspistol 2147483647\n'
    b'$pitchshiftrange -2147483648\n$volume dspistol -2147483648\n$rolloff dspistol 2147483647 -2147483648\n'
    b'$ambient 2147483647 dspistol point -2147483648 continuous 1\n$musicvolume d_e1m1 2147483647\n')
put('sndseq', 'int-range', b':Door -2147483648\n playuntildone dspistol\n delay 2147483647\n'
    b' delayrand -2147483648 2147483647\n volume 2147483647\n volumerel -2147483648\n attenuation 2147483647\nend\n'
    b'[Env 2147483647\n 2147483647 Door\n -2147483648 Door\n]\n')

# LMACROS: a macro of two uses of itself, and a chain that doubles at every step.
chain = b'h\n' + b''.join(b'm%d,x,@[m%d]@[m%d],b,c,d\n' % (i, i + 1, i + 1) for i in range(40)) + b'm40,x,a,b,c,d\n'
put('language', 'macro-self', b'h\nmm,x,@[mm]@[mm],b,c,d\n\0[enu default]\nX = "@[mm]";\n\0')
put('language', 'macro-doubling', chain + b'\0[enu default]\nX = "@[m0]";\nY = "@[m1] @[m2]";\n\0'
    b'default,enu,de\nZ,"@[m0]",z\n')
put('language', 'plain', b'h\nM,x,he,she,it,they\n\0[enu default]\nHELLO = "@[M] said \\"hi\\"\\n";\n'
    b'[de]\nHELLO = "Hallo";\n\0identifier,remark,filter,default,de\nBYE,,,"Bye @[M]","Tschuess"\n')

# VOC: one sound block, then silence blocks each claiming 65,536 samples.
voc = b'Creative Voice File\x1a' + struct.pack('<HHH', 26, 0x010A, 0x1129)
voc += bytes((1,)) + struct.pack('<I', 2 + 4)[:3] + bytes((256 - 1000000 // 11025, 0)) + b'\x80' * 4
voc += (bytes((3,)) + struct.pack('<I', 3)[:3] + struct.pack('<HB', 65535, 256 - 1000000 // 11025)) * 100000
voc += b'\0'
put('sounddata', 'voc-silences', voc)

# Pictures that pass every size check at the largest square: an 8192 x 8192 PNG of one colour
# and a GIF that declares the size in a few bytes, and a 1024 x 1024 PNG for the mipmap chain.
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)

def png(w, h):
    raw = zlib.compressobj(9)
    row = bytes(1 + 3 * w)
    body = b''.join(raw.compress(row) for _ in range(h)) + raw.flush()
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', body) + chunk(b'IEND', b''))

big = png(8192, 8192)
gif = (b'GIF89a' + struct.pack('<HHBBB', 8192, 8192, 0x80, 0, 0) + bytes(6) + b',' +
       struct.pack('<HHHHB', 0, 0, 8192, 8192, 0) + bytes((1, 2, 0x4C, 0x01, 0)) + b';')
put('textures', 'png-8192', b'\x00' + big)
put('textures', 'gif-8192', b'\x00' + gif)
put('picturemipmaps', 'png-8192', big)
put('picturemipmaps', 'gif-8192', gif)
put('picturemipmaps', 'png-1024', png(1024, 1024))
put('picturemipmaps', 'png-37x23', png(37, 23))
PY
# The mipmap harness also starts from the texture harness's pictures (their mode byte dropped).
for f in "$out"/textures/picture*; do
	[ -e "$f" ] && tail -c +2 "$f" >"$out/picturemipmaps/$(basename "$f")"
done

# The hardware scene's walk starts from the map-loading seeds.
mkdir -p "$out/scenebuild"
cp "$out/mapload/." "$out/scenebuild/" -r

# The software view starts from the small map-loading seeds (a whole Freedoom map takes seconds
# an input under the sanitizers, and every input is drawn sixteen times) and a text map of what
# its walls and planes draw: a sky, a raised room behind masked grates with a tilted floor, a
# translucent 3D floor and a player start looking into it, all in the harness's own texture names.
mkdir -p "$out/swscene"
find "$out/mapload" -maxdepth 1 -type f -size -8k -exec cp {} "$out/swscene/" \;
python3 - "$out/swscene" <<'PY'
import os, struct, sys

def wad(lumps):
    body = bytearray()
    table = []
    for name, payload in lumps:
        table.append((12 + len(body), len(payload), name))
        body += payload
    head = b'PWAD' + struct.pack('<ii', len(lumps), 12 + len(body))
    return head + bytes(body) + b''.join(struct.pack('<ii', p, s) + n.ljust(8, b'\0')[:8] for p, s, n in table)

m = ['namespace = "Korva";']
verts = [(0, 0), (0, 512), (512, 512), (512, 0), (192, 192), (192, 320), (320, 320), (320, 192),
         (1000, 1000), (1000, 1064), (1064, 1064), (1064, 1000)]
for x, y in verts:
    m.append('vertex { x = %d.0; y = %d.0; }' % (x, y))
m.append('sector { heightfloor = 0; heightceiling = 192; texturefloor = "FLOOR4_8"; textureceiling = "F_SKY1"; lightlevel = 176; tag = 1; }')
m.append('sector { heightfloor = 24; heightceiling = 160; texturefloor = "FLAT5"; textureceiling = "CEIL3_5"; lightlevel = 128; '
         'floorplane_a = 0.1; floorplane_b = 0.0; floorplane_c = 1.0; floorplane_d = -40.0; }')
m.append('sector { heightfloor = 64; heightceiling = 96; texturefloor = "FLAT5"; textureceiling = "CEIL3_5"; lightlevel = 96; }')
m.append('sidedef { sector = 0; texturemiddle = "STARTAN3"; }')
m.append('sidedef { sector = 0; texturemiddle = "MIDGRATE"; texturetop = "BROWN1"; texturebottom = "STARTAN2"; offsetx = 13; }')
m.append('sidedef { sector = 1; }')
m.append('sidedef { sector = 2; texturemiddle = "SUPPORT3"; }')
for a, b in [(0, 1), (1, 2), (2, 3), (3, 0)]:
    m.append('linedef { v1 = %d; v2 = %d; sidefront = 0; blocking = true; }' % (a, b))
for a, b in [(4, 5), (5, 6), (6, 7), (7, 4)]:
    m.append('linedef { v1 = %d; v2 = %d; sidefront = 1; sideback = 2; twosided = true; }' % (a, b))
for i, (a, b) in enumerate([(9, 8), (10, 9), (11, 10), (8, 11)]):
    extra = ' special = 160; arg0 = 1; arg1 = 1; arg2 = 0; arg3 = 128;' if i == 0 else ''
    m.append('linedef { v1 = %d; v2 = %d; sidefront = 3; blocking = true;%s }' % (a, b, extra))
m.append('thing { x = 64.0; y = 256.0; type = 1; angle = 0; skill1 = true; skill2 = true; skill3 = true; single = true; }')
with open(os.path.join(sys.argv[1], 'view.wad'), 'wb') as f:
    f.write(wad([(b'MAP01', b''), (b'TEXTMAP', '\n'.join(m).encode()), (b'ENDMAP', b'')]))
PY

# The widget toolkit's PNG decoder and TrueType reader: small pictures and a three-glyph font
# (a square, a composite of it, an empty glyph) written here.
mkdir -p "$out/widgetpng" "$out/widgetfonts"
python3 - "$out" <<'PY'
import os, struct, sys, zlib

out = sys.argv[1]

def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

def png(width, height, depth, colour, rows, extra=b'', interlace=0):
    head = struct.pack('>IIBBBBB', width, height, depth, colour, 0, 0, interlace)
    raw = b''.join(b'\x01' + row for row in rows)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', head) + extra + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')

with open(os.path.join(out, 'widgetpng', 'rgba.png'), 'wb') as f:
    f.write(png(3, 2, 8, 6, [bytes(range(12)), bytes(range(12, 24))]))
with open(os.path.join(out, 'widgetpng', 'palette.png'), 'wb') as f:
    f.write(png(5, 3, 2, 3, [b'\x1b\x40', b'\xe4\x00', b'\x55\xc0'],
                chunk(b'PLTE', bytes(range(12))) + chunk(b'tRNS', b'\x00\x80')))
with open(os.path.join(out, 'widgetpng', 'grey16-keyed.png'), 'wb') as f:
    f.write(png(9, 9, 16, 0, [bytes(range(i, i + 18)) for i in range(9)], chunk(b'tRNS', b'\x00\x05')))

def glyph_square():
    points = [(0, 0), (0, 700), (500, 700), (500, 0)]
    data = struct.pack('>hhhhhH', 1, 0, 0, 500, 700, 3) + struct.pack('>H', 0) + bytes([1] * 4)
    last = (0, 0)
    xs = b''.join(struct.pack('>h', p[0] - q[0]) for p, q in zip(points, [last] + points))
    ys = b''.join(struct.pack('>h', p[1] - q[1]) for p, q in zip(points, [last] + points))
    return data + xs + ys

def glyph_composite():
    return struct.pack('>hhhhh', -1, 0, 0, 0, 0) + struct.pack('>HHhh', 0x0003, 0, 100, -50)

glyphs = [glyph_square(), glyph_composite(), b'']
loca, glyf = b'', b''
for g in glyphs:
    loca += struct.pack('>I', len(glyf))
    glyf += g + b'\0' * (len(g) % 2)
loca += struct.pack('>I', len(glyf))
segments = [(0x41, 0x42, -0x41 + 0), (0xFFFF, 0xFFFF, 1)]
cmap4 = struct.pack('>HHHHHHH', 4, 16 + 8 * len(segments), 0, 2 * len(segments), 0, 0, 0)
cmap4 += b''.join(struct.pack('>H', s[1]) for s in segments) + b'\0\0'
cmap4 += b''.join(struct.pack('>H', s[0]) for s in segments)
cmap4 += b''.join(struct.pack('>h', s[2]) for s in segments) + b'\0\0' * len(segments)
tables = {
    b'head': struct.pack('>HHIIIHHqqhhhhHHhhh', 1, 0, 0, 0, 0x5F0F3CF5, 0, 1000, 0, 0, 0, 0, 500, 700, 0, 8, 2, 1, 0),
    b'hhea': struct.pack('>HH' + 'h' * 15 + 'H', 1, 0, 800, -200, 90, 600, 0, 0, 500, 1, 0, 0, 0, 0, 0, 0, 0, 3),
    b'maxp': struct.pack('>IH', 0x00005000, 3),
    b'hmtx': struct.pack('>HhHhHh', 600, 0, 600, 0, 300, 0),
    b'name': struct.pack('>HHH', 0, 1, 18) + struct.pack('>HHHHHH', 3, 1, 0x409, 1, 8, 0) + 'Seed'.encode('utf-16-be'),
    b'OS/2': struct.pack('>H', 0) + b'\0' * 66 + struct.pack('>hhhHH', 800, -200, 90, 1000, 200),
    b'cmap': struct.pack('>HHHHI', 0, 1, 3, 1, 12) + cmap4,
    b'loca': loca,
    b'glyf': glyf,
}
directory = struct.pack('>IHHHH', 0x00010000, len(tables), 0, 0, 0)
body = b''
offset = 12 + 16 * len(tables)
for tag, data in tables.items():
    directory += tag + struct.pack('>III', 0, offset + len(body), len(data))
    body += data + b'\0' * (-len(data) % 4)
with open(os.path.join(out, 'widgetfonts', 'three-glyphs.ttf'), 'wb') as f:
    f.write(directory + body)
PY

# The launcher's language list: a menu definition with two blocks and one of another keyword.
mkdir -p "$out/launcherlanguages"
cat > "$out/launcherlanguages/menudef.txt" <<'MENU'
OptionValue "Other" { "LanguageOptions", "x" }
OptionString "LanguageOptions"
{
	"auto", "Auto"
	"en", "English"
}
OPTIONSTRING "LanguageOptions" { "de", "Deutsch" "fr", "Fran\xc3\xa7ais" }
MENU
