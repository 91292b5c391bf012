// Health groups: lines and sector parts joined under one number share one health, so damaging
// one member damages them all. The level owns the groups by number, built at map load.
#pragma once

#include <cstdint>

#include "framework/utility/dynarray.h"

struct Sector;
struct Line;
class FSerializer;
struct FLevelLocals;

struct FHealthGroup
{
	TDynArray<Sector *> sectors;
	TDynArray<Line *> lines;
	int32_t health = 0;
	int32_t id = 0;
};

// Group numbers from this one up collide with the keys an explosion gives ungrouped sector
// parts; such numbers are warned about at load and treated as no group.
constexpr int32_t HEALTHGROUP_LIMIT = 0x20000000;

// The group and every member's matching health take `health`.
void HealthGroup_SetHealth(FHealthGroup *group, int health);
void SerializeHealthGroups(FSerializer &arc, FLevelLocals *level);
