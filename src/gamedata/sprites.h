// Stand-in for the sprite list: only what the game serializer reads of it. The actor definitions
// replace it with the real one, which keeps these fields.
#pragma once

#include <cstdint>

#include "tarray.h"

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
