// Floor terrains: the splashes actors make when they land in a liquid, the terrain types with
// their damage, foot clipping, step sounds and friction, and the terrain of each floor texture,
// all read from the TERRAIN lumps once per start-up. The play simulation reads the tables.
#pragma once

#include <cstdint>

#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"

class PClassInfo;

struct FSplashRecord
{
	FName Name = NAME_None;
	int32_t SmallSplashSound = 0; // sound ids, 0 none
	int32_t NormalSplashSound = 0;
	PClassInfo *SmallSplash = nullptr;
	PClassInfo *SplashBase = nullptr;
	PClassInfo *SplashChunk = nullptr;
	uint8_t ChunkXVelShift = 8;
	uint8_t ChunkYVelShift = 8;
	uint8_t ChunkZVelShift = 8;
	bool NoAlert = false; // splashing does not alert monsters
	double ChunkBaseZVel = 1.0;
	double SmallSplashClip = 12.0;
};

struct FTerrainDef
{
	FName TerrainName = NAME_None;
	int32_t Splash = -1; // index into Splashes
	int32_t DamageAmount = 0;
	FName DamageMOD = NAME_None;
	int32_t DamageTimeMask = 31;
	double FootClip = 0;
	float StepVolume = 0;
	int32_t WalkStepTics = 0;
	int32_t RunStepTics = 0;
	int32_t LeftStepSound = 0; // sound ids
	int32_t RightStepSound = 0;
	bool IsLiquid = false;
	bool AllowProtection = false;
	bool DamageOnLand = false;
	// 0: no friction of its own.
	double Friction = 0;
	double MoveFactor = 0;
};

// In order of first definition.
extern TDynArray<FSplashRecord> Splashes;
// Entry 0 is always "Solid" with the defaults.
extern TDynArray<FTerrainDef> Terrains;
// The terrain index of each texture id, -1 for none.
extern TDynArray<int16_t> FlatTerrainTable;
// The terrain of floors without one of their own.
extern int16_t DefaultTerrain;

// Reads every TERRAIN lump in lump order into fresh tables. Unknown names are printed and leave
// none in place; syntax errors are script errors with the lump and line.
void ParseTerrain();

// The index of the named terrain; -1 for none, "Null" and unknown names.
int FindTerrain(FName name);
// The name of a terrain; "Null" for an index outside the list.
FName GetTerrainName(int index);
