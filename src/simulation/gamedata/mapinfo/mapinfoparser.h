// FMapInfoParser: the reader of MAPINFO and KMAPINFO lumps in the old brace-less syntax and the
// new one with braces, "=" and ",", the syntax operations every block reader uses, and
// G_ParseMapInfo, the start-up step that reads all map information. The block bodies live in
// mapblock.cpp (maps), clusters.cpp (clusters and episodes) and skillparser.cpp (skills).
#pragma once

#include <cfloat>
#include <cstdint>

#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "framework/utility/narrowing.h"
#include "framework/utility/readerlimits.h"
#include "framework/utility/scanner.h"

class FMapInfoParser
{
public:
	enum EFormatType
	{
		FMT_Unknown,
		FMT_Old,
		FMT_New,
	};

	// Includes deeper than this are refused: a lump that includes itself, directly or through
	// others, would otherwise recurse until the stack ran out.
	static constexpr int MaxIncludeDepth = 16;

	FScriptScanner sc;
	int32_t format_type = FMT_Unknown;
	bool HexenHack = false;

	explicit FMapInfoParser(int format = FMT_Unknown) : format_type(format) {}

	// ---- syntax operations ----
	bool ParseLookupName(FString &dest);
	void ParseMusic(FString &name, int32_t &order);
	void ParseCutscene(FCutsceneDef &cdef);
	void ParseNextMap(FString &mapname);
	void ParseOpenBrace();
	bool ParseCloseBrace();
	bool CheckAssign();
	void ParseAssign();
	void MustParseAssign();
	void ParseComma();
	bool CheckNumber();
	bool CheckFloat();
	void SkipToNext();
	void CheckEndOfFile(const char *block);
	void ParseLumpOrTextureName(FString &name);
	// Skips a block from its "{" to the matching "}".
	void SkipBracedBlock();

	// ---- lumps and blocks ----
	// Reads one lump. `gamedefaults` outlives all lumps; `defaultinfo` is the current default
	// for new maps and starts as a copy of `gamedefaults`.
	void ParseMapInfo(int lump, LevelInfo &gamedefaults, LevelInfo &defaultinfo);
	// The same over a text that is no lump (tests, the fuzzer); includes are looked up in the
	// lump directory.
	void ParseMapInfoText(const char *name, const char *text, size_t length, LevelInfo &gamedefaults,
	                      LevelInfo &defaultinfo);
	LevelInfo *ParseMapHeader(LevelInfo &defaultinfo);
	void ParseMapDefinition(LevelInfo &leveldef);
	void ParseCluster();
	void ParseEpisodeInfo();
	void ParseSkill();
	void ParseGameInfo();

private:
	// The lumps being read, outermost first, and the includes read so far, shared by a parser
	// and the parsers of its includes.
	struct FIncludeState
	{
		TDynArray<int32_t> Chain;
		FIncludeBudget Includes;
	};
	FIncludeState *IncludeState = nullptr;
	FIncludeState OwnIncludeState;

	void ParseTopLevel(LevelInfo &gamedefaults, LevelInfo &defaultinfo);
	void ParseInclude(LevelInfo &gamedefaults, LevelInfo &defaultinfo);
	void EndMapBlock(LevelInfo &level);
	// Checks that a block another reader reads stands in the new syntax, and switches to it.
	void BeginForeignBlock(const char *what);
	void SkipBlock();
};

// Reads all map definitions: the base MAPINFO `basemapinfo` of the game (in the engine's base
// archive), COMPLVL, then every MAPINFO and KMAPINFO lump in lump order. Errors are the
// recoverable script errors of the lumps and the fatal errors of missing episodes and skills.
void G_ParseMapInfo(const char *basemapinfo);

// The intermission showing one end picture, made by the intermission reader (the menu service);
// `endpic` in MAPINFO and UMAPINFO end pictures both name it.
FName CreateEndPicIntermission(const char *picture);

// Sets `flags3` bit LEVEL3_SECRET on every map some other map names as its secret exit.
void MarkSecretLevels();
