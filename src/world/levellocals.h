// The level record: its geometry arrays, its dialogue nodes and its thinker lists. The geometry
// records are still stand-ins holding only what the game serializer reads of them (their places
// in the level's arrays); the map loading work replaces them with the real records, which keep
// these fields.
#pragma once

#include <cstdint>

#include "dthinker.h"
#include "tarray.h"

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

struct FLevelLocals
{
	// A thinker of a class deriving from DThinker, linked into this level (visual thinkers
	// always at 105) and marked as not yet ticked.
	DThinker *NewThinker(PClassInfo *cls, int statnum = STAT_DEFAULT);
	// The same, with `init` filling the new thinker in. Should it throw, the thinker is unlinked
	// and marked destroyed, and the collector frees it once nothing refers to it: whatever init
	// did may already have stored it elsewhere, so deleting it here could leave others pointing
	// at freed memory.
	template <class Init> DThinker *NewThinker(PClassInfo *cls, int statnum, Init &&init)
	{
		DThinker *thinker = NewThinker(cls, statnum);
		try
		{
			init(thinker);
		}
		catch (...)
		{
			AbandonThinker(thinker);
			throw;
		}
		return thinker;
	}
	static void AbandonThinker(DThinker *thinker);

	TDynArray<vertex_t> vertexes;
	TDynArray<sector_t> sectors;
	TDynArray<line_t> lines;
	TDynArray<side_t> sides;
	TDynArray<FPolyObj> Polyobjects;
	TDynArray<FStrifeDialogueNode *> StrifeDialogues;
	FThinkerLists Thinkers;
	// The level's totals: counted monsters, items and secrets. Changing a counting flag at run
	// time keeps them in step.
	int32_t total_monsters = 0;
	int32_t total_items = 0;
	int32_t total_secrets = 0;
};

// The level scripts run in: level set-up sets it; null while no level is loaded.
extern FLevelLocals *CurrentLevel;
