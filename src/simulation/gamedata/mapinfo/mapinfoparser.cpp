// The MAPINFO syntax operations, the top level of a lump with its includes and map headers, and
// the start-up step that reads every map-information lump in order.
#include "simulation/gamedata/mapinfo/mapinfoparser.h"

#include <cstdlib>
#include <cstring>

#include "simulation/gamedata/actors/damagetypes.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "framework/utility/services/menuservice.h"
#include "framework/utility/services/statusbarservice.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "framework/utility/stringtable.h"
#include "framework/filesystem/textlumps.h"
#include "simulation/gamedata/mapinfo/umapinfo.h"
#include "simulation/gamedata/thingnumbers.h"

namespace
{
	// Level number to the LevelInfos index of the map that holds it, so that a new map takes a
	// number from its earlier holder without a walk over every map. Entries are checked on use.
	TMap<int32_t, unsigned> LevelNumHolder;

	// Goes by the name of the file that holds the lump, ignoring case. A negative lump, as for
	// text without a lump, gives false.
	bool IsHexenResourceFile(int lump)
	{
		if (lump < 0) return false;
		const char *file = fileSystem.GetResourceFileName(fileSystem.GetLumpFileIndex(lump));
		return file != nullptr && (strcasecmp(file, "HEXEN.WAD") == 0 || strcasecmp(file, "HEXDD.WAD") == 0);
	}

	// Undoes a push onto the include chain however the lump's reading ends.
	struct ChainEntry
	{
		// A reference to the chain that nested includes share; the destructor pops it even when an
		// error unwinds the parser.
		TDynArray<int32_t> &Chain;
		ChainEntry(TDynArray<int32_t> &chain, int32_t lump) : Chain(chain) { Chain.Push(lump); }
		~ChainEntry() { Chain.Pop(); }
	};
} // namespace

FName CreateEndPicIntermission(const char *picture)
{
	return MenuService->CreateEndPicIntermission(picture);
}

// ---- syntax operations ----

bool FMapInfoParser::ParseLookupName(FString &dest)
{
	sc.MustGetString();
	// "lookup" and a leading dollar sign both name a string table key and return true. Literal
	// text returns false.
	if (sc.CurrentEquals("lookup"))
	{
		if (format_type == FMT_New) sc.MustGetStringName(",");
		sc.MustGetString();
		dest = sc.TokenText;
		return true;
	}
	if (sc.TokenText[0] == '$')
	{
		dest = sc.TokenText + 1;
		return true;
	}
	if (format_type != FMT_New)
	{
		dest = sc.TokenText;
		return false;
	}
	// The first string goes back so that the loop can read all lines alike. "a", "b" becomes a,
	// newline, b, newline, and the final newline is then cut off. At least one string is read, so
	// the length is never zero there.
	sc.UnGet();
	dest = "";
	do
	{
		sc.MustGetString();
		dest += sc.TokenText;
		dest += '\n';
	} while (sc.CheckString(","));
	dest.Truncate(dest.Length() - 1);
	return false;
}

void FMapInfoParser::ParseMusic(FString &name, int32_t &order)
{
	sc.MustGetString();
	// Reset first, so that an order from the defaults doesn't stick to a new song. "song:3" gives
	// "song" with order 3, as does a separate number after the name.
	order = 0;
	if (const char *colon = strchr(sc.TokenText, ':'))
	{
		order = atoi(colon + 1);
		name = FString(sc.TokenText, size_t(colon - sc.TokenText));
	}
	else
	{
		name = sc.TokenText;
		if (CheckNumber()) order = sc.Number;
	}
}

void FMapInfoParser::ParseCutscene(FCutsceneDef &cdef)
{
	sc.MustGetStringName("{");
	while (!sc.CheckString("}"))
	{
		// A word that matches none of the cases is passed over without a message, and fields not
		// mentioned keep their earlier values.
		sc.MustGetString();
		if (sc.CurrentEquals("video"))
		{
			ParseAssign();
			sc.MustGetString();
			cdef.video = sc.TokenText;
			// A cutscene has either a video or a function, so setting one empties the other and
			// the last one given wins.
			cdef.function = "";
		}
		else if (sc.CurrentEquals("function"))
		{
			ParseAssign();
			// A class name, full stop and function name stay one string.
			const bool cmode = sc.CMode;
			sc.SetCMode(false);
			sc.MustGetString();
			sc.SetCMode(cmode);
			cdef.function = sc.TokenText;
			cdef.video = "";
		}
		else if (sc.CurrentEquals("sound"))
		{
			ParseAssign();
			sc.MustGetString();
			cdef.sound = sc.TokenText;
		}
		else if (sc.CurrentEquals("soundid"))
		{
			ParseAssign();
			sc.MustGetNumber();
			cdef.soundid = sc.Number;
		}
		else if (sc.CurrentEquals("fps"))
		{
			ParseAssign();
			sc.MustGetNumber();
			cdef.fps = sc.Number;
		}
		else if (sc.CurrentEquals("delete"))
		{
			// "none" as the function differs from the empty strings that "clear" leaves: one asks
			// for no cutscene, the other for no setting.
			cdef.function = "none";
			cdef.video = "";
		}
		else if (sc.CurrentEquals("clear"))
		{
			cdef.function = "";
			cdef.video = "";
			cdef.sound = "";
			cdef.soundid = -1;
			cdef.fps = 0;
		}
	}
}

void FMapInfoParser::ParseNextMap(FString &mapname)
{
	if (sc.CheckNumber())
	{
		// Number 5 becomes "&wt@05" under HexenHack and "MAP05" otherwise.
		mapname.Format(HexenHack ? "&wt@%02d" : "MAP%02d", sc.Number);
		return;
	}
	sc.MustGetString();
	mapname = sc.TokenText;
	FName sequence;
	// The end-game words are the intermission reader's; without one a `next` is only a map name.
	if (MenuService->ParseEndGame(*this, sequence) && sequence != NAME_None)
		mapname.Format("enDSeQ%04x", unsigned(sequence.GetIndex()));
}

// Settles the syntax. In an unknown format, the first block with a brace makes the lump new syntax
// and one without makes it old, and later blocks are held to that choice. C mode is turned on for
// the new syntax so that equals signs and commas are separate tokens.
void FMapInfoParser::ParseOpenBrace()
{
	switch (format_type)
	{
	case FMT_Old:
		return;
	case FMT_New:
		sc.MustGetStringName("{");
		break;
	default:
		if (!sc.CheckString("{"))
		{
			format_type = FMT_Old;
			return;
		}
		format_type = FMT_New;
		break;
	}
	sc.SetCMode(true);
}

bool FMapInfoParser::ParseCloseBrace()
{
	if (format_type == FMT_New) return sc.CurrentEquals("}");
	// An old-syntax block ends when the caller has read one word too many, so that word is put
	// back.
	sc.UnGet();
	return true;
}

bool FMapInfoParser::CheckAssign()
{
	return format_type == FMT_New && sc.CheckString("=");
}

void FMapInfoParser::ParseAssign()
{
	if (format_type == FMT_New) sc.MustGetStringName("=");
}

void FMapInfoParser::MustParseAssign()
{
	if (format_type == FMT_New)
		sc.MustGetStringName("=");
	else
		sc.ScriptError(nullptr);
}

void FMapInfoParser::ParseComma()
{
	if (format_type == FMT_New) sc.MustGetStringName(",");
}

// An optional number follows a comma in the new syntax, and after the comma it is required. In the
// old syntax it simply follows.
bool FMapInfoParser::CheckNumber()
{
	if (format_type == FMT_New)
	{
		if (!sc.CheckString(",")) return false;
		sc.MustGetNumber();
		return true;
	}
	return sc.CheckNumber();
}

bool FMapInfoParser::CheckFloat()
{
	if (format_type == FMT_New)
	{
		if (!sc.CheckString(",")) return false;
		sc.MustGetFloat();
		return true;
	}
	return sc.CheckFloat();
}

void FMapInfoParser::SkipToNext()
{
	if (!sc.CheckString("=")) return;
	do
	{
		sc.MustGetString();
	} while (sc.CheckString(","));
}

void FMapInfoParser::CheckEndOfFile(const char *block)
{
	if (format_type == FMT_New && !sc.CurrentEquals("}"))
		sc.ScriptError("Unexpected end of file in %s definition", block);
}

void FMapInfoParser::ParseLumpOrTextureName(FString &name)
{
	sc.MustGetString();
	name = sc.TokenText;
}

// ---- lumps ----

void FMapInfoParser::ParseMapInfo(int lump, LevelInfo &gamedefaults, LevelInfo &defaultinfo)
{
	OpenScannerLumpNum(sc, lump);
	ParseTopLevel(gamedefaults, defaultinfo);
}

void FMapInfoParser::ParseMapInfoText(const char *name, const char *text, size_t length,
                                      LevelInfo &gamedefaults, LevelInfo &defaultinfo)
{
	sc.OpenMem(name, text, length);
	ParseTopLevel(gamedefaults, defaultinfo);
}

// Reads items until the input ends. gamedefaults carries over between lumps, while defaultinfo
// starts from it again in each one. The scanner must already be open.
void FMapInfoParser::ParseTopLevel(LevelInfo &gamedefaults, LevelInfo &defaultinfo)
{
	// The outermost parser uses its own state; an included one was handed its parent's, so the
	// chain covers the whole nest.
	if (IncludeState == nullptr) IncludeState = &OwnIncludeState;
	ChainEntry entry(IncludeState->Chain, sc.LumpIndex);

	HexenHack = false;
	if (format_type == FMT_New) sc.SetCMode(true);
	// An include receives the same two objects, so this also drops a defaultmap that the including
	// lump set before it, and defaults set inside the include hold after it.
	defaultinfo = gamedefaults;

	if (sc.LumpIndex >= 0)
	{
		bool seen = false;
		for (int32_t done : ProcessedMapInfoLumps)
		{
			if (done == sc.LumpIndex) seen = true;
		}
		if (seen)
			sc.ScriptMessage("MAPINFO file is processed more than once\n");
		else
			ProcessedMapInfoLumps.Push(sc.LumpIndex);
	}

	while (sc.GetString())
	{
		// Maps come first: a lump is mostly maps.
		if (sc.CurrentEquals("map"))
		{
			// The header copies the defaults and derives values from the name, the body overrides
			// them, and EndMapBlock settles what depends on the finished values.
			LevelInfo *level = ParseMapHeader(defaultinfo);
			ParseMapDefinition(*level);
			EndMapBlock(*level);
		}
		else if (sc.CurrentEquals("include"))
		{
			ParseInclude(gamedefaults, defaultinfo);
		}
		else if (sc.CurrentEquals("gamedefaults"))
		{
			gamedefaults.Reset();
			ParseMapDefinition(gamedefaults);
			// The map defaults build on the game defaults, so they start again from the new ones.
			defaultinfo = gamedefaults;
		}
		else if (sc.CurrentEquals("defaultmap"))
		{
			defaultinfo = gamedefaults;
			ParseMapDefinition(defaultinfo);
		}
		else if (sc.CurrentEquals("adddefaultmap"))
		{
			ParseMapDefinition(defaultinfo);
		}

		else if (sc.CurrentEquals("clusterdef") || (format_type != FMT_Old && sc.CurrentEquals("cluster")))
		{
			ParseCluster();
		}
		else if (sc.CurrentEquals("episode"))
		{
			ParseEpisodeInfo();
		}
		else if (sc.CurrentEquals("clearepisodes"))
		{
			EpisodeInfos.Clear();
		}
		else if (sc.CurrentEquals("skill"))
		{
			ParseSkill();
		}
		else if (sc.CurrentEquals("clearskills"))
		{
			SkillInfos.Clear();
			DefaultSkillIndex = -1;
		}
		else if (sc.CurrentEquals("gameinfo"))
		{
			if (format_type == FMT_Old)
				sc.ScriptError("gameinfo definitions not supported with old MAPINFO syntax");
			format_type = FMT_New;
			sc.SetCMode(true);
			ParseGameInfo();
		}
		else if (sc.CurrentEquals("intermission"))
		{
			BeginForeignBlock("intermission");
			if (!MenuService->ParseIntermission(*this)) SkipBlock();
		}
		else if (sc.CurrentEquals("doomednums"))
		{
			BeginForeignBlock("doomednums");
			ParseDoomEdNums(*this);
		}
		else if (sc.CurrentEquals("damagetype"))
		{
			BeginForeignBlock("damagetype");
			ParseDamageTypeDefinition(*this);
		}
		else if (sc.CurrentEquals("spawnnums"))
		{
			BeginForeignBlock("spawnnums");
			ParseSpawnNums(*this);
		}
		else if (sc.CurrentEquals("conversationids"))
		{
			BeginForeignBlock("conversationids");
			ParseConversationIDs(*this);
		}
		else if (sc.CurrentEquals("automap") || sc.CurrentEquals("automap_overlay"))
		{
			// Noted now, because parsing replaces the current token.
			const bool overlay = sc.CurrentEquals("automap_overlay");
			if (format_type == FMT_Old)
				sc.ScriptError("automap colorset definitions not supported with old MAPINFO syntax");
			format_type = FMT_New;
			sc.SetCMode(true);
			if (!StatusBarService->ParseAutomapColors(*this, overlay)) SkipBlock();
		}
		else
		{
			sc.ScriptError("%s: Unknown top level keyword", sc.TokenText);
		}
	}
}

// These blocks exist only in the new syntax, so meeting one settles a still unknown format as new.
void FMapInfoParser::BeginForeignBlock(const char *what)
{
	if (format_type == FMT_Old) sc.ScriptError("%s definitions not supported with old MAPINFO syntax", what);
	format_type = FMT_New;
	sc.SetCMode(true);
}

void FMapInfoParser::SkipBlock()
{
	// The block's name (a damage type's, an intermission's) comes before the brace.
	while (!sc.CheckToken('{'))
	{
		sc.MustGetNextToken();
	}
	// SkipBracedBlock expects to read the opening brace itself.
	sc.UnGet();
	SkipBracedBlock();
}

void FMapInfoParser::SkipBracedBlock()
{
	// Tokens, not strings: a quoted brace inside the block is text.
	sc.MustGetToken('{');
	for (int depth = 1; depth > 0;)
	{
		sc.MustGetNextToken();
		if (sc.TokenKind == '{') depth++;
		if (sc.TokenKind == '}') depth--;
	}
}

void FMapInfoParser::ParseInclude(LevelInfo &gamedefaults, LevelInfo &defaultinfo)
{
	sc.MustGetString();
	FString name = sc.TokenText;
	int inclump = fileSystem.CheckNumForFullName(name.GetText(), true);
	if (inclump < 0) sc.ScriptError("include file '%s' not found", name.GetText());

	// File 0 holds the core lumps. A core script whose include resolves to a later file is stopped
	// with a fatal error.
	if (sc.LumpIndex >= 0 && fileSystem.GetLumpFileIndex(sc.LumpIndex) == 0 &&
	    fileSystem.GetLumpFileIndex(inclump) > 0)
	{
		I_FatalError("File %s is overriding core lump %s.",
		             fileSystem.GetResourceFileFullName(fileSystem.GetLumpFileIndex(inclump)),
		             name.GetText());
	}
	// The chain holds only lumps still being read, so including a finished lump again is allowed
	// while a cycle is not.
	for (int32_t open : IncludeState->Chain)
	{
		if (open == inclump) sc.ScriptError("include file '%s' includes itself", name.GetText());
	}
	// With only the outermost lump open the size is 1, so MaxIncludeDepth nested includes are
	// accepted and one more is refused.
	if (int(IncludeState->Chain.Size()) > MaxIncludeDepth)
		sc.ScriptError("include file '%s' nested more than %d levels deep", name.GetText(), MaxIncludeDepth);
	IncludeState->Includes.Take(sc, name.GetText());

	// Starts in this lump's format but settles its own from there, without changing the one here.
	FMapInfoParser included(format_type);
	included.IncludeState = IncludeState;
	included.ParseMapInfo(inclump, gamedefaults, defaultinfo);
}

LevelInfo *FMapInfoParser::ParseMapHeader(LevelInfo &defaultinfo)
{
	FString mapname;
	if (sc.CheckNumber())
	{
		if (format_type == FMT_New)
		{
			mapname = sc.TokenText;
		}
		else
		{
			// In the old syntax a numbered map marks the lump as Hexen style until its end: 7
			// becomes "MAP07". In the new syntax the number is used as written.
			mapname.Format("MAP%02d", sc.Number);
			mapname.Truncate(7);
			HexenHack = true;
			format_type = FMT_Old;
		}
	}
	else
	{
		sc.MustGetString();
		mapname = sc.TokenText;
	}
	mapname.ToUpper();

	LevelInfo *levelinfo = FindLevelIndexed(mapname.GetText());
	// Redefining a map overwrites it in place, so its index in LevelInfos stays the same for
	// LevelNumHolder.
	if (levelinfo != nullptr)
		*levelinfo = defaultinfo;
	else
		levelinfo = &AddLevelInfo(mapname.GetText(), &defaultinfo);
	if (HexenHack)
	{
		// Added after the defaults are copied, which would overwrite them. By MapFlagTable,
		// 0x00081801 is nointermission, activateowndeathspecials, noautosequences and
		// fallingdamage together.
		levelinfo->flags |= 0x00081801;
		levelinfo->flags2 |= 0x00810110;
		levelinfo->vertwallshade = levelinfo->horizwallshade = 0;
	}
	levelinfo->MapName = mapname;

	sc.MustGetString();
	if (sc.TokenText[0] == '$')
	{
		levelinfo->flags |= LEVEL_LOOKUPLEVELNAME;
		levelinfo->LevelName = sc.TokenText + 1;
	}
	else if (sc.CurrentEquals("lookup"))
	{
		sc.MustGetString();
		levelinfo->flags |= LEVEL_LOOKUPLEVELNAME;
		levelinfo->LevelName = sc.TokenText;
	}
	else if (GStringTable.MatchDefaultString(mapname.GetText(), sc.TokenText))
	{
		// A title equal to the default text under the map's name is turned into a lookup, so that
		// it follows the string table.
		levelinfo->flags |= LEVEL_LOOKUPLEVELNAME;
		levelinfo->LevelName = mapname;
	}
	else
	{
		levelinfo->LevelName = sc.TokenText;
		if (HexenHack && IsHexenResourceFile(sc.LumpIndex))
		{
			FString key;
			// Five characters of the file name are used: MAP01 in HEXEN.WAD gives
			// "TXT_HEXEN_MAP01". The plain title stays if there is no such key.
			key.Format("TXT_%.5s_%s",
			           fileSystem.GetResourceFileName(fileSystem.GetLumpFileIndex(sc.LumpIndex)),
			           mapname.GetText());
			if (GStringTable.Exists(key.GetText()))
			{
				levelinfo->flags |= LEVEL_LOOKUPLEVELNAME;
				levelinfo->LevelName = key;
			}
		}
	}

	const char *name = mapname.GetText();
	// Cleared because the copied defaults may hold a number. MAP07 then gives 7, and E2M3 gives 1
	// * 10 + 3 = 13; other names stay at 0 unless the block sets levelnum.
	levelinfo->levelnum = 0;
	if (mapname.Length() <= 5 && strncasecmp(name, "MAP", 3) == 0)
	{
		int num = atoi(name + 3);
		if (num >= 1 && num <= 99) levelinfo->levelnum = num;
	}
	else if (mapname.Length() == 4 && name[0] == 'E' && name[1] >= '0' && name[1] <= '9' && name[2] == 'M' &&
	         name[3] >= '0' && name[3] <= '9')
	{
		levelinfo->levelnum = (name[1] - '1') * 10 + (name[3] - '0');
	}
	if (const FString *music = HexenMusic.CheckKey(levelinfo->levelnum)) levelinfo->Music = *music;
	return levelinfo;
}

// Must run after the body, which may still change the first sky and the level number. The level
// has to be an element of LevelInfos, since its index is worked out from its address.
void FMapInfoParser::EndMapBlock(LevelInfo &level)
{
	if (level.SkyPic2.CompareNoCase("-NOFLAT-") == 0) level.SkyPic2 = level.SkyPic1;

	const int32_t num = level.levelnum;
	const unsigned self = unsigned(&level - LevelInfos.Data());
	if (num != 0)
	{
		if (const unsigned *holder = LevelNumHolder.CheckKey(num))
		{
			// The recorded holder may be out of date, so it counts only if it is in range, is
			// another map and still has this number. The earlier map then loses the number to this
			// one.
			if (*holder < LevelInfos.Size() && *holder != self && LevelInfos[*holder].levelnum == num)
			{
				LevelInfos[*holder].levelnum = 0;
				LevelInfos[*holder].interlevelnum = 0;
			}
		}
		LevelNumHolder[num] = self;
	}
	level.levelnum = level.interlevelnum = num;
}

// ---- the start-up step ----

namespace
{
	struct CompatLevel
	{
		const char *Name;
		uint32_t Flags;
		uint32_t Flags2;
	};
	constexpr CompatLevel CompatLevels[] = {
	    {"vanilla", 0xAA193B07, 0x410A},
	    {"boom", 0x8009A800, 0x4108},
	    {"mbf", 0x8589A800, 0x7108},
	    {"mbf21", 0x8089A800, 0x3108},
	};
} // namespace

void MarkSecretLevels()
{
	TDynArray<FString> secrets;
	for (const LevelInfo &info : LevelInfos)
	{
		// A secret exit that leads to the same map as the normal one doesn't mark it as secret.
		if (!info.NextSecretMap.IsEmpty() &&
		    strcmp(info.NextSecretMap.GetText(), info.NextMap.GetText()) != 0)
			secrets.Push(info.NextSecretMap);
	}
	for (const FString &name : secrets)
	{
		if (LevelInfo *info = FindLevelIndexed(name.GetText())) info->flags3 |= LEVEL3_SECRET;
	}
}

void G_ParseMapInfo(const char *basemapinfo)
{
	LevelInfo gamedefaults;
	uint32_t compat = 0, compat2 = 0;
	LevelNumHolder.Clear();

	if (gameinfo.gametype == GAMETYPE_DOOM)
	{
		int lump = fileSystem.CheckNumForName("COMPLVL");
		if (lump >= 0)
		{
			FileData data = fileSystem.ReadFile(lump);
			for (const CompatLevel &level : CompatLevels)
			{
				// The whole lump is the word: a trailing line break matches nothing.
				if (data.size() == strlen(level.Name) &&
				    strncasecmp(static_cast<const char *>(data.data()), level.Name, data.size()) == 0)
				{
					compat = level.Flags;
					compat2 = level.Flags2;
				}
			}
		}
	}

	if (basemapinfo != nullptr && *basemapinfo != 0)
	{
		int lump = fileSystem.GetNumForFullName(basemapinfo);
		int file = fileSystem.GetLumpFileIndex(lump);
		if (file > 0)
			I_FatalError("File %s is overriding core lump %s.", fileSystem.GetResourceFileName(file),
			             basemapinfo);
		FMapInfoParser parser;
		LevelInfo defaultinfo;
		parser.ParseMapInfo(lump, gamedefaults, defaultinfo);
	}

	// Added after the base lump, whose gamedefaults block would reset them. Maps in the lumps that
	// follow inherit them unless such a block appears there too.
	gamedefaults.compatflags |= compat;
	gamedefaults.compatmask |= compat;
	gamedefaults.compatflags2 |= compat2;
	gamedefaults.compatmask2 |= compat2;

	static const char *const names[] = {"MAPINFO", "KMAPINFO", "UMAPINFO", nullptr};
	int lastlump = 0;
	int lump;
	int which = 0;
	while ((lump = fileSystem.FindLumpAnyOf(names, &lastlump, false, &which)) != -1)
	{
		const int file = fileSystem.GetLumpFileIndex(lump);
		const bool haskmapinfo =
		    fileSystem.CheckNumForNameInFile("KMAPINFO", FileSys::Global, file, true) >= 0;
		if (which == 2)
		{
			// A file's own MAPINFO or KMAPINFO says more than its UMAPINFO can.
			if (haskmapinfo || fileSystem.CheckNumForNameInFile("MAPINFO", FileSys::Global, file, true) >= 0)
				continue;
			// The maps read here are put in place by CommitUMapInfo, before the next MAPINFO or
			// KMAPINFO or at the end.
			ParseUMapInfo(lump);
			continue;
		}
		// A file with both kinds is read through its KMAPINFO alone.
		if (which == 0 && haskmapinfo) continue;
		// Maps of an earlier UMAPINFO are in place before a later MAPINFO can refer to them.
		CommitUMapInfo(gamedefaults);
		// KMAPINFO is new syntax from the start, while MAPINFO settles its format while being
		// read. A fresh parser keeps one lump's format from reaching the next.
		FMapInfoParser parser(which == 1 ? FMapInfoParser::FMT_New : FMapInfoParser::FMT_Unknown);
		LevelInfo defaultinfo;
		parser.ParseMapInfo(lump, gamedefaults, defaultinfo);
	}
	CommitUMapInfo(gamedefaults);

	if (EpisodeInfos.Size() == 0)
		I_FatalError(
		    "You cannot use clearepisodes in a MAPINFO if you do not define any new episodes after it.");
	if (SkillInfos.Size() == 0)
		I_FatalError("You cannot use clearskills in a MAPINFO if you do not define any new skills after it.");
	// Runs last, when every map that a secret exit can name has been added.
	MarkSecretLevels();
}
