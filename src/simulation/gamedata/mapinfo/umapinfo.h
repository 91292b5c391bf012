// The reader of UMAPINFO, the map-information format shared with other engines. Map blocks are
// collected as pending entries and committed into LevelInfos by G_ParseMapInfo (before each
// MAPINFO or KMAPINFO lump and once at the end); episodes take effect while the lump is read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simulation/gamedata/mapinfo/levelinfo.h"

class FScriptScanner;

// One pending map. The lump names are up to 8 characters, upper case and zero-padded; an empty
// name means the key was not given.
struct UMapInfoEntry
{
	FString MapName;
	FString LevelName;
	FString InterText;
	FString InterTextSecret;
	FString Author;
	FString Label;
	TDynArray<SpecialAction> BossActions;
	bool BossActionsCleared = false;
	char LevelPic[9] = {};
	char NextMap[9] = {};
	char NextSecret[9] = {};
	char Music[9] = {};
	char SkyTexture[9] = {};
	char EndPic[9] = {};
	char ExitPic[9] = {};
	char EnterPic[9] = {};
	char ExitAnim[9] = {};
	char EnterAnim[9] = {};
	char InterBackdrop[9] = "FLOOR4_8";
	char InterMusic[9] = {};
	int32_t ParTime = 0;
	int32_t NoIntermission = 0;
	// The map's number within its episode, which becomes the level's interlevelnum.
	int32_t MapIndex = 0;
};

// The entries read since the last commit, in reading order.
extern TDynArray<UMapInfoEntry> UMapInfoEntries;

// Reads one UMAPINFO lump into UMapInfoEntries and EpisodeInfos. Errors are the scanner's
// recoverable script errors and abort the lump; entries completed before the error stay pending.
void ParseUMapInfo(int lump);
// The same over a text that is no lump (tests, the fuzzer).
void ParseUMapInfoText(const char *name, const char *text, size_t length);
// Applies the pending entries to LevelInfos, new maps starting as copies of `gamedefaults`, and
// empties the list.
void CommitUMapInfo(const LevelInfo &gamedefaults);

// A quoted string of at most 8 characters, upper-cased into `dest`; a longer one raises
// "String too long. Maximum size is 8 characters.".
void ParseUMapInfoLumpName(FScriptScanner &sc, char (&dest)[9]);
// `clear` (giving "-") or one or more quoted strings separated by ",", joined with line feeds.
FString ParseUMapInfoMultiString(FScriptScanner &sc);
