#!/usr/bin/env python3
"""Writes the base archive's DeHackEd support data (resources/tarvex/dehsupp.txt) from the
numbered Doom II tables in tests/gamedata/data/doomfacts.txt, which the mapping test also reads,
so the lump and the test cannot drift apart.

Usage: tools/make-dehsupp.py [facts] [output]
"""
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

# Bit, flag word and name of each Bits mnemonic a patch may use. The loader handles the translation
# bits, TOUCHY, BOUNCES, FRIEND and TRANSLUCENT itself; the rest name engine flags.
THING_BITS = [
    (0, "SPECIAL"), (1, "SOLID"), (2, "SHOOTABLE"), (3, "NOSECTOR"), (4, "NOBLOCKMAP"),
    (5, "AMBUSH"), (6, "JUSTHIT"), (7, "JUSTATTACKED"), (8, "SPAWNCEILING"), (9, "NOGRAVITY"),
    (10, "DROPOFF"), (11, "PICKUP"), (12, "NOCLIP"), (13, "SLIDE"), (14, "FLOAT"),
    (15, "TELEPORT"), (16, "MISSILE"), (17, "DROPPED"), (18, "SHADOW"), (19, "NOBLOOD"),
    (20, "CORPSE"), (21, "INFLOAT"), (22, "COUNTKILL"), (23, "COUNTITEM"), (24, "SKULLFLY"),
    (25, "NOTDMATCH"), (26, "TRANSLATION"), (26, "TRANSLATION1"), (27, "TRANSLATION2"),
    (28, "TOUCHY"), (29, "BOUNCES"), (30, "FRIEND"), (31, "TRANSLUCENT"),
]

RENDER_STYLES = [
    (0, "STYLE_None"), (1, "STYLE_Normal"), (2, "STYLE_Fuzzy"), (3, "STYLE_SoulTrans"),
    (4, "STYLE_OptFuzzy"), (5, "STYLE_Stencil"), (6, "STYLE_Translucent"), (7, "STYLE_Add"),
]

AMMO_NAMES = ["Clip", "Shell", "Cell", "RocketAmmo"]
WEAPON_NAMES = ["Fist", "Pistol", "Shotgun", "Chaingun", "RocketLauncher", "PlasmaRifle",
                "BFG9000", "Chainsaw", "SuperShotgun"]

# The position is the wrapper slot: it decides which state values become which arguments. The
# MBF21 pointers keep their names as engine functions, except the ammunition one, whose name the
# weapons already use for their own.
MBF21_POINTERS = [
    "A_SpawnObject", "A_MonsterProjectile", "A_MonsterBulletAttack", "A_MonsterMeleeAttack",
    "A_RadiusDamage", "A_HealChase", "A_SeekTracer", "A_FindTracer", "A_JumpIfHealthBelow",
    "A_JumpIfTargetInSight", "A_JumpIfTargetCloser", "A_JumpIfTracerInSight",
    "A_JumpIfTracerCloser", "A_WeaponProjectile", "A_WeaponBulletAttack", "A_WeaponMeleeAttack",
    "A_WeaponSound", "A_WeaponJump", "A_ConsumeAmmo", "A_CheckAmmo", "A_RefireTo",
    "A_GunFlashTo", "A_JumpIfFlagsSet", "A_AddFlags", "A_RemoveFlags",
]
ALIASES = [
    ("A_Mushroom", "A_Mushroom"), ("A_Spawn", "A_SpawnItem"), ("A_Turn", "A_Turn"),
    ("A_Face", "A_SetAngle"), ("A_Scratch", "A_CustomMeleeAttack"),
    ("A_PlaySound", "A_PlaySound"), ("A_RandomJump", "A_Jump"),
    ("A_LineEffect", "A_LineEffect"),
] + [(name, "MBF21_ConsumeAmmo" if name == "A_ConsumeAmmo" else name) for name in MBF21_POINTERS
]


def read_facts(path):
    sprites, sounds, things, states = {}, {}, {}, {}
    for line in path.read_text().splitlines():
        if not line or line.startswith("#"):
            continue
        f = line.split("\t")
        n = int(f[1])
        if f[0] == "sprite":
            sprites[n] = f[2]
        elif f[0] == "sound":
            sounds[n] = f[3]
        elif f[0] == "thing":
            things[n] = (f[2], int(f[6]))
        elif f[0] == "state":
            states[n] = (f[6], f[8:10] if len(f) >= 10 else None)
        else:
            sys.exit(f"unknown row {f[0]}")
    for table, first in ((sprites, 0), (sounds, 1), (things, 1), (states, 1)):
        if sorted(table) != list(range(first, first + len(table))):
            sys.exit("facts: numbers must run without gaps")
    return sprites, sounds, things, states


def items(values, per_line):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("\t" + ", ".join(values[i:i + per_line]))
    return ",\n".join(lines)


def section(name, values, per_line=8):
    if not values:
        return f"{name} {{ }};\n"
    return f"{name}\n{{\n{items(values, per_line)}\n}};\n"


def main():
    facts = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "tests/gamedata/data/doomfacts.txt"
    out = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else ROOT / "resources/tarvex/dehsupp.txt"
    sprites, sounds, things, states = read_facts(facts)

    def pointer(name):
        if name == "NULL":
            return "NULL"
        return name[2:] if name.startswith("A_") else name

    # Frame 0 is the null state, which has no pointer; "Codep Frame" indexes this by frame.
    actions = ["NULL"] + [pointer(states[n][0]) for n in sorted(states)]
    codepconv = [str(n) for n in sorted(states) if states[n][0] != "NULL"]

    runs = []
    for n in sorted(states):
        start = states[n][1]
        if start is not None:
            runs.append([start[0], start[1], 0])
        if not runs:
            sys.exit("facts: the first state must start a run")
        runs[-1][2] += 1

    text = ["// DeHackEd support data: the numbers of Doom II's tables mapped to the base archive's",
            "// classes, states, sprites and sounds. Written by tools/make-dehsupp.py; edit the facts",
            "// table it reads, not this file.", ""]
    text.append(section("ActionList", actions))
    text.append(section("OrgHeights", [str(things[n][1]) for n in sorted(things)], 16))
    text.append(section("CodePConv", codepconv, 16))
    text.append(section("OrgSprNames", [sprites[n] for n in sorted(sprites)], 12))
    text.append(section("StateMap", [f"{c}, {label}, {count}" for c, label, count in runs], 4))
    text.append(section("SoundMap", [f'"{sounds[n]}"' for n in sorted(sounds)], 6))
    text.append(section("InfoNames", [things[n][0] for n in sorted(things)], 6))
    text.append(section("ThingBits", [f"{bit}, 0, {name}" for bit, name in THING_BITS], 4))
    text.append(section("RenderStyles", [f"{i}, {name}" for i, name in RENDER_STYLES], 4))
    text.append(section("AmmoNames", AMMO_NAMES))
    text.append(section("WeaponNames", WEAPON_NAMES, 5))
    text.append(section("Aliases", [f"{deh}, {engine}" for deh, engine in ALIASES], 2))
    out.write_text("\n".join(text))


if __name__ == "__main__":
    main()
