// Stand-in for the game information record (GAMEINFO): only the settings the actor properties
// read. The game-definitions work replaces it with the full record, which keeps these fields.
#pragma once

#include <cstdint>

struct GameInfoStruct
{
	int32_t defKickback = 0;
	int32_t definventorymaxamount = 0;
};
extern GameInfoStruct gameinfo;
