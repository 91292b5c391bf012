// Reading the compatibility table, applying its entry at each map load, and the
// `hiddencompatflags` command.

#include "simulation/maploading/compatibility.h"

#include <cctype>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "simulation/records/compatflags.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/maploading/mapdata.h"
#include "simulation/maploading/maploader.h"
#include "framework/console/output.h"
#include "framework/utility/printf.h"
#include "framework/utility/scanner.h"
#include "framework/filesystem/textlumps.h"
#include "simulation/records/levelflags.h"

// Maps the MD5 checksum of a map's data to the engine behaviours and repairs that the map needs.
// The table is filled from a text lump when a map load first finds it empty, and
// ApplyMapCompatibility then looks up each map by its digest. An entry's three words go into the
// level's forced flags. The first two are then combined with the user's console variables and the
// map's own settings. The forced words must be complete before that merge, because it reads them.
FCompatibilityTable CompatibilityTable;

namespace
{
	// The word member indexes MapCompatFlags::CompatFlags, so it must stay within 0 to 2. Words 0,
	// 1 and 2 end up in ForcedCompatFlags, ForcedCompatFlags2 and ForcedMapFixFlags.
	struct CompatKeyword
	{
		const char *name;
		int word;
		uint32_t bit;
	};

	// A bit has meaning only together with its word: 0x1 is shorttex in word 0, badangles in word
	// 1 and setslopeoverflow in word 2. An entry listing "shorttex stairs" gets 0x3 in word 0.
	constexpr CompatKeyword CompatKeywords[] = {
	    {"shorttex", 0, 0x1},
	    {"stairs", 0, 0x2},
	    {"limitpain", 0, 0x4},
	    {"nopassover", 0, 0x10},
	    {"wallrun", 0, 0x40},
	    {"notossdrops", 0, 0x80},
	    {"useblocking", 0, 0x100},
	    {"nodoorlight", 0, 0x200},
	    {"ravenscroll", 0, 0x400},
	    {"soundtarget", 0, 0x800},
	    {"dehhealth", 0, 0x1000},
	    {"trace", 0, 0x2000},
	    {"dropoff", 0, 0x4000},
	    {"boomscroll", 0, 0x8000},
	    {"invisibility", 0, 0x10000},
	    {"silentinstantfloors", 0, 0x20000},
	    {"sectorsounds", 0, 0x40000},
	    {"missileclip", 0, 0x80000},
	    {"crossdropoff", 0, 0x100000},
	    {"anybossdeath", 0, 0x200000},
	    {"mushroom", 0, 0x800000},
	    {"mbfmonstermove", 0, 0x1000000},
	    {"vileghosts", 0, 0x2000000},
	    {"noblockfriends", 0, 0x4000000},
	    {"spritesort", 0, 0x8000000},
	    {"hitscan", 0, 0x10000000},
	    {"lightlevel", 0, 0x20000000},
	    {"polyobj", 0, 0x40000000},
	    {"maskedmidtex", 0, 0x80000000},
	    {"badangles", 1, 0x1},
	    {"floormove", 1, 0x2},
	    {"soundcutoff", 1, 0x4},
	    {"pointonline", 1, 0x8},
	    {"multiexit", 1, 0x10},
	    {"teleport", 1, 0x20},
	    {"disablepushwindowcheck", 1, 0x40},
	    {"checkswitchrange", 1, 0x80},
	    {"explode1", 1, 0x100},
	    {"explode2", 1, 0x200},
	    {"railing", 1, 0x400},
	    {"scriptwait", 1, 0x800},
	    {"nombf21", 1, 0x4000},
	    {"voodoozombies", 1, 0x8000},
	    {"fdteleport", 1, 0x10000},
	    {"noacsargcheck", 1, 0x20000},
	    {"setslopeoverflow", 2, 0x1},
	    {"resetplayerspeed", 2, 0x2},
	    {"ignoreteleporttags", 2, 0x8},
	    {"rebuildnodes", 2, 0x20},
	    {"linkfrozenprops", 2, 0x40},
	    {"floatbob", 2, 0x100},
	    {"noslopeid", 2, 0x200},
	    {"clipmidtex", 2, 0x400},
	    {"nosectionmerge", 2, 0x800},
	    {"nomirrors", 2, 0x1000},
	};

	// IWAD description flags that force old texture and light behaviour on the game's own maps.
	constexpr uint32_t IWAD_SHORTTEX = 0x10;
	constexpr uint32_t IWAD_STAIRS = 0x20;

	int HexDigit(char c)
	{
		// The cast matters because tolower is undefined for negative values, which a plain char
		// above 127 can be.
		c = char(tolower((unsigned char)c));
		if (c >= '0' && c <= '9') return c - '0';
		if (c >= 'a' && c <= 'f') return c - 'a' + 10;
		return -1;
	}

	FMD5Holder ParseChecksum(FScriptScanner &sc)
	{
		// The length is checked first because the loop below reads exactly 32 characters.
		if (strlen(sc.TokenText) != 32) sc.ScriptError("MD5 signature must be exactly 32 characters long");
		uint8_t bytes[16];
		for (int i = 0; i < 32; i++)
		{
			const int digit = HexDigit(sc.TokenText[i]);
			if (digit < 0) sc.ScriptError("MD5 signature must be a hexadecimal value");
			// The even character comes first and is stored alone, then the odd one shifts it up:
			// "A7" gives 0x0A, then 0xA7.
			if (i & 1)
				bytes[i / 2] = uint8_t(bytes[i / 2] << 4 | digit);
			else
				bytes[i / 2] = uint8_t(digit);
		}
		FMD5Holder key;
		// The bytes are copied in digest order, just as ApplyMapCompatibility builds its key, so
		// the two compare equal whatever the byte order of the machine.
		memcpy(key.Words, bytes, sizeof(bytes));
		return key;
	}

	uint32_t CVarInt(const char *name)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		// A console variable that does not exist counts as 0, meaning no flags set.
		return var != nullptr ? uint32_t(var->GetValueAs(CVAR_Int).Int) : 0;
	}
} // namespace

void LoadCompatibilityTable()
{
	CompatibilityTable.Clear();
	const int lump = fileSystem.GetNumForFullName("compatibility.txt");
	FScriptScanner sc;
	OpenScannerLumpNum(sc, lump);

	TDynArray<FMD5Holder> checksums;
	while (sc.GetString())
	{
		checksums.Clear();
		// One or more checksums may stand before the "{", and all of them receive the same flags.
		for (;;)
		{
			checksums.Push(ParseChecksum(sc));
			sc.MustGetString();
			if (strcmp(sc.TokenText, "{") == 0) break;
		}
		MapCompatFlags flags;
		while (sc.GetString())
		{
			const CompatKeyword *found = nullptr;
			for (const CompatKeyword &keyword : CompatKeywords)
				if (strcasecmp(sc.TokenText, keyword.name) == 0) found = &keyword;
			if (found == nullptr)
			{
				// The closing "}" also ends up here, since it is no keyword. It is put back for
				// the check below, where a misspelt keyword fails instead.
				sc.UnGet();
				break;
			}
			flags.CompatFlags[found->word] |= found->bit;
		}
		sc.MustGetStringName("}");
		// A checksum that occurs again in a later entry has its flags replaced, not merged.
		for (const FMD5Holder &checksum : checksums)
			CompatibilityTable[checksum] = flags;
	}
}

namespace
{
	constexpr uint32_t Line_PointOnLineCompat = 0x800;
} // namespace

int FLevelLocals::MergeCompatFlags(int value)
{
	const LevelInfo *own = FindLevelInfo(MapName.GetText(), false);
	if (own == nullptr) return value;
	// Bits in the map's mask come from the map, the others from the value passed in: value 0x5
	// with mask 0x3 and flags 0x2 gives 0x4 | 0x2 = 0x6.
	return int((uint32_t(value) & ~own->compatmask) | (own->compatflags & own->compatmask));
}

int FLevelLocals::MergeCompatFlags2(int value)
{
	const LevelInfo *own = FindLevelInfo(MapName.GetText(), false);
	if (own == nullptr) return value;
	return int((uint32_t(value) & ~own->compatmask2) | (own->compatflags2 & own->compatmask2));
}

void FLevelLocals::ApplyCompatibility()
{
	// Forced bits are added last, so neither the console variable nor the map's settings can
	// switch them off.
	compatflags = uint32_t(MergeCompatFlags(CVarInt("compatflags"))) | ForcedCompatFlags;
}

void FLevelLocals::ApplyCompatibility2()
{
	compatflags2 = uint32_t(MergeCompatFlags2(CVarInt("compatflags2"))) | ForcedCompatFlags2;
}

void FLevelLocals::ApplyPointOnLineCompat(bool on)
{
	// This reads the merged word, so ApplyCompatibility2 has to run first. The bit is cleared when
	// not wanted, which lets a repeated call turn the behaviour off again.
	const bool set = on && (compatflags2 & COMPATF2_POINTONLINE);
	// Bit 11 of a line held its Hexen activation until the load moved it out; now it is free.
	for (Line &line : lines)
	{
		if (set)
			line.flags |= Line_PointOnLineCompat;
		else
			line.flags &= ~Line_PointOnLineCompat;
	}
}

FName MapLoader::ApplyMapCompatibility(FOpenedMap &map)
{
	// Without the table's lump (a test's lump directory) no map has an entry.
	if (CompatibilityTable.CountUsed() == 0 && fileSystem.CheckNumForFullName("compatibility.txt") >= 0)
		LoadCompatibilityTable();

	// The words are reset first because the table entry is ORed in below, and bits from an earlier
	// call would otherwise remain.
	Level->ForcedCompatFlags = Level->ForcedCompatFlags2 = Level->ForcedMapFixFlags = 0;
	if (map.lumpnum >= 0 && fileSystem.GetLumpFileIndex(map.lumpnum) == fileSystem.IwadFirstFile &&
	    (gameinfo.flags & IWAD_SHORTTEX) && Level->maptype == MAPTYPE_DOOM)
	{
		// In terms of the keyword table, 0x20000001 is lightlevel with shorttex, and 0x20000003
		// adds stairs.
		Level->ForcedCompatFlags = (gameinfo.flags & IWAD_STAIRS) ? 0x20000003 : 0x20000001;
	}

	uint8_t digest[16];
	map.GetChecksum(digest);
	FMD5Holder key;
	memcpy(key.Words, digest, sizeof(digest));
	const MapCompatFlags *flags = CompatibilityTable.CheckKey(key);

	// Holds 32 digits and a terminator. Each snprintf writes two digits and a NUL, which the next
	// pair overwrites.
	char hash[33];
	for (int i = 0; i < 16; i++)
		snprintf(hash + 2 * i, 3, "%02X", digest[i]);
	if (DeveloperLevel > 2)
	{
		Printf("MD5 = %s", hash);
		if (flags != nullptr)
			Printf(", cflags = %08x, cflags2 = %08x, bflags = %08x\n", flags->CompatFlags[0],
			       flags->CompatFlags[1], flags->CompatFlags[2]);
		else
			Printf("\n");
	}
	if (flags != nullptr)
	{
		Level->ForcedCompatFlags |= flags->CompatFlags[0];
		Level->ForcedCompatFlags2 |= flags->CompatFlags[1];
		Level->ForcedMapFixFlags |= flags->CompatFlags[2];
	}
	Level->ApplyCompatibility();
	Level->ApplyCompatibility2();

	const LevelInfo *info = FindLevelInfo(Level->MapName.GetText(), false);
	// This may follow the merge because the two Apply calls do not read the map fix word.
	if (info != nullptr && (info->flags2 & LEVEL2_HEXENHACK)) Level->ForcedMapFixFlags |= MAPFIX_FLOATBOB;

	return FName(hash, true);
}

CCMD(hiddencompatflags)
{
	if (CurrentLevel == nullptr)
	{
		Printf("No level loaded\n");
		return;
	}
	// These are the forced words alone, without what the console variables or the map's settings
	// contribute.
	Printf("%s: %08x %08x %08x\n", CurrentLevel->MapName.GetText(), CurrentLevel->ForcedCompatFlags,
	       CurrentLevel->ForcedCompatFlags2, CurrentLevel->ForcedMapFixFlags);
}
