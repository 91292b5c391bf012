// Stand-in for the player record: only what the game serializer reads of it, and the list of
// player classes that KEYCONF and the game's own classes fill. The play simulation completes
// player_t here, below the definitions that read it, and keeps these.
#pragma once

#include <cstdint>

#include "tarray.h"

class PClassInfo;

constexpr int MAXPLAYERS = 8;

// A player record; the serializer stores pointers to them as slot numbers.
struct player_t
{
	int32_t playernum;
};
extern player_t players[MAXPLAYERS];

// A class the player set-up can give a player.
enum EPlayerClassFlags : uint32_t
{
	PlayerClassFlag_NoMenu = 1, // not offered in the player set-up menu
};
struct FPlayerClass
{
	PClassInfo *Type = nullptr;
	uint32_t Flags = 0;
	TDynArray<int> ColorSets;
};
inline TDynArray<FPlayerClass> PlayerClasses;
