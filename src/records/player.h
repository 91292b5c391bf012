// Stand-in for the player record: only what the game serializer reads of it, and the list of
// player classes that KEYCONF and the game's own classes fill. The play simulation completes
// player_t here, below the definitions that read it, and keeps these.
#pragma once

#include <cstdint>

#include "fstring.h"
#include "name.h"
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
	uint32_t oldbuttons = 0, original_oldbuttons = 0;
	int32_t inconsistent = 0; // the game tic whose consistency value first disagreed, 0 for none
	bool waiting = false;     // the game waits for this player's commands

	// ---- what the game flow reads and writes: starts, rebirth, travel, the level's end ----
	AActor *mo = nullptr;     // the body; null without one
	AActor *camera = nullptr; // what the player looks through
	int32_t playerstate = 0;  // EPlayerState
	int32_t health = 0;
	int32_t frags[MAXPLAYERS] = {};
	int32_t fragcount = 0;
	int32_t killcount = 0, itemcount = 0, secretcount = 0;
	PClassInfo *cls = nullptr;
	int32_t CurrentPlayerClass = 0;
	uint32_t cheats = 0;
	// Damage a hazard sector stored up for the player, with its type and interval.
	int32_t hazardcount = 0;
	FName hazardtype = NAME_None;
	int32_t hazardinterval = 0;
	bool attackdown = false, usedown = false;
	int32_t timefreezer = 0;
	double viewz = 3.4028234663852886e38; // the never-set marker until a view is computed
	double viewheight = 0;
	double crouchfactor = 1.0;
	double crouchoffset = 0, crouchviewdelta = 0;
	int8_t crouching = 0, crouchdir = 0;
	bool settings_controller = false;
	FString LogText;
	FString UserName = "Player";  // the user-info "name" entry until user info exists
	int32_t UserPlayerClass = -1; // the user-info "PlayerClass" entry; negative for random
	// ---- what damage and death write ----
	int32_t damagecount = 0; // 0..100, the red tint of the view
	AActor *attacker = nullptr;
	FName LastDamageType = NAME_None;
	int32_t lastkilltime = 0; // level time of the last kill
	uint8_t multicount = 0, spreecount = 0;
	int32_t respawn_time = 0;
	int32_t extralight = 0;
};
extern player_t players[MAXPLAYERS];

enum EPlayerState : uint8_t
{
	PST_LIVE = 0,
	PST_DEAD = 1,
	PST_REBORN = 2,
	PST_ENTER = 3,
	PST_GONE = 4,
};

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
