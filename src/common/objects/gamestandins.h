// Stand-ins for the game records that the game serializer (serializer_doom.h) stores by index or
// by name: level geometry, players, states, sprites, dialogue nodes, terrain and the actor and
// thinker classes. They belong to the map loader, world mechanics, play simulation and actor
// definitions; until those subsystems exist, these hold only what the serializer reads, and the
// look-ups that only those subsystems can answer are hooks they fill in at start-up.
#pragma once

#include <cstdint>

#include "name.h"
#include "tarray.h"
#include "tmap.h"

class DObject;
class PClassInfo;

// Geometry elements: the serializer only needs their addresses within the level's arrays.
struct vertex_t
{
	double x, y;
};
struct sector_t
{
	int32_t sectornum;
};
struct line_t
{
	int32_t linenum;
};
struct side_t
{
	int32_t sidenum;
};
struct FPolyObj
{
	int32_t tag;
};

// A conversation node; its own number is its index in the level's list of dialogue nodes.
struct FStrifeDialogueNode
{
	int32_t ThisNodeNum;
};

// An actor state. DehIndex is the DeHackEd index, negative when the state has none.
struct FState
{
	int32_t DehIndex = -1;
};

// The level being saved or loaded: its geometry arrays and its dialogue nodes.
struct FLevelLocals
{
	TDynArray<vertex_t> vertexes;
	TDynArray<sector_t> sectors;
	TDynArray<line_t> lines;
	TDynArray<side_t> sides;
	TDynArray<FPolyObj> Polyobjects;
	TDynArray<FStrifeDialogueNode *> StrifeDialogues;
};

constexpr int MAXPLAYERS = 8;

// A player record; the serializer stores pointers to them as slot numbers.
struct player_t
{
	int32_t playernum;
};
extern player_t players[MAXPLAYERS];

// One sprite: its four-character name and a terminator.
struct spritedef_t
{
	union
	{
		char name[5];
		uint32_t dwName;
	};
};
extern TDynArray<spritedef_t> SpriteList;

// States that DeHackEd patches added outside any actor class, by DeHackEd index.
extern TMap<int32_t, FState *> DehExtraStateMap;
