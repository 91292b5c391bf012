// GameInfoStruct, the settings of the running game: its identity, which the start-up fills
// from the IWAD description before the map definitions are read, and what the `gameinfo`
// blocks of MAPINFO and KMAPINFO set.
#pragma once

#include <cstdint>

#include "fstring.h"

// Game types of GameInfoStruct::gametype.
constexpr int32_t GAMETYPE_DOOM = 1;
constexpr int32_t GAMETYPE_HERETIC = 2;
constexpr int32_t GAMETYPE_HEXEN = 4;
constexpr int32_t GAMETYPE_STRIFE = 8;
constexpr int32_t GAMETYPE_CHEX = 16;

// IWAD compatibility bits of GameInfoStruct::flags that the map definitions test.
constexpr uint32_t GAMEFLAG_SHAREWARE = 0x2;
constexpr uint32_t GAMEFLAG_EXTENDED = 0x4;

struct GameInfoStruct
{
	uint32_t flags = 0;
	int32_t gametype = 0;
	FString ConfigName;
	bool nokeyboardcheats = false;
	int32_t defaultrespawntime = 12;
	int32_t defKickback = 0;           // Weapon.defaultkickback
	int32_t definventorymaxamount = 0; // Inventory.defmaxamount
};

extern GameInfoStruct gameinfo;
