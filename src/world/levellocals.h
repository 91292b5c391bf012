// Stand-ins for the level records: only what the game serializer reads of them (their places in
// the level's arrays). The map loading and world work replace them with the real records, which
// keep these fields.
#pragma once

#include <cstdint>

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
