// Spawning actors (actorspawn.cpp): AActor::Spawn and its set-up, the map-thing flag bits the
// actor keeps in SpawnFlags, and the class look-up of name-based spawning.
#pragma once

#include <cstdint>

#include "simulation/records/mapgeometry.h"
#include "framework/utility/name.h"

class PClassInfo;
struct FState;

// The map-thing flags beside those of mapgeometry.h that only the spawned actor reads.
constexpr uint32_t MTF_COUNTSECRET = 0x80000;  // UDMF "Countsecret"
constexpr uint32_t MTF_NOKILLCOUNT = 0x200000; // UDMF "NoCount"

// A game-rule CVar (deathmatch, the dmflags words) by name, 0 while the game declares none.
int GameRuleInt(const char *name);
int GameRuleInt(FName name);

// The tics a spawned actor starts its state with: the state's tics plus a draw from
// "StateTics" across its tic range.
int StateSpawnTics(const FState *state);

// The class of that name for spawning; a name of no class, or of a class that is no actor, is a
// recoverable error.
PClassInfo *P_FindSpawnableClass(FName name);
