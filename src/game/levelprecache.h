// The texture half of a level's precache at level set-up: the byte map of the textures the level
// uses (1 wall, 2 flat, 4 sky, with their animation, switch and door frames) and the actor classes
// present, handed to the renderer that draws the level.
#pragma once

#include <cstdint>

#include "framework/utility/dynarray.h"

struct FLevelLocals;

enum EPrecacheUse : uint8_t
{
	PRECACHE_Wall = 1,
	PRECACHE_Flat = 2,
	PRECACHE_Sky = 4,
};

// Adds `bits` to texture `id` and to every picture that may show in its place; nothing when the
// id already has one of them.
void MarkPrecacheTextures(TDynArray<uint8_t> &hits, int id, uint8_t bits);
// The byte map of every texture id the level's sectors, sides and sky use, with the game's and the
// map's own precache lists.
void BuildLevelPrecacheMap(FLevelLocals *level, TDynArray<uint8_t> &hits);
// Runs the texture precache of the level just set up (none while a demo plays back).
void PrecacheLevelTextures(FLevelLocals *level);
