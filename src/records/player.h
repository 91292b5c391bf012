// Stand-in for the player record: only what the game serializer reads of it, and the list of
// player classes that KEYCONF and the game's own classes fill. The play simulation completes
// player_t here, below the definitions that read it, and keeps these.
#pragma once

#include <cstdint>

#include "tarray.h"
#include "usercmd.h"

class AActor;
class PClassInfo;

constexpr int MAXPLAYERS = 8;

// A player record; the serializer stores pointers to them as slot numbers.
struct player_t
{
	int32_t playernum;
	// What the game ticker hands the player each tic and the network check beside it.
	TicCmd cmd;
	uint32_t oldbuttons = 0;
	int32_t inconsistent = 0; // the game tic whose consistency value first disagreed, 0 for none
	bool waiting = false;     // the game waits for this player's commands
	AActor *mo = nullptr;     // the body, null while the player has none
	int32_t health = 0;
	int32_t playerstate = 0; // 0 alive, 1 dead, 2 reborn, 3 entering, 4 gone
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
