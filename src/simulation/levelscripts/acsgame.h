// The game operations the p-codes and the built-in functions share: picking actors by thing id,
// classes by name, counting and spawning, inventory checks and uses on a script's behalf, and
// configuration variables as ACS values. Each answers a plain int32 as ACS values require.
#pragma once

#include <cstdint>

#include "framework/utility/name.h"
#include "framework/utility/vectors.h"

class AActor;
class DLevelScript;
class FBaseCVar;
class PClassInfo;
struct FLevelLocals;

// The first actor of the level's thing-id chain with that id; null for id 0 or none.
AActor *FindFirstActorByTid(FLevelLocals *level, int tid);
// The actor a tid selects for a script: the activator for 0, else the first with the tid.
AActor *ACS_SelectActor(DLevelScript *script, int tid);
// The actor class named by the text (the name entered when `addName`); null when the name is no
// class or the class does not derive from Actor.
PClassInfo *ACS_ActorClassByName(const char *text, bool addName = true);
// The text of an ACS string number in the script's module set; null when it resolves to nothing.
const char *ACS_StringText(DLevelScript *script, int32_t number);

// A double as 16.16 fixed point: rounded to nearest, taken modulo 2^32.
int32_t ACS_DoubleToFixed(double value);

// DLevelScript::SpawnActorAt with a 16.16 fixed-point position and a byte angle (256 a turn).
int32_t SpawnActorAtFixed(DLevelScript *script, int namestr, int32_t x, int32_t y, int32_t z, int newtid,
                          int32_t byteangle, bool forced);

bool UseInventoryForScript(AActor *actor, PClassInfo *type);
int32_t UseInventoryByName(FLevelLocals *level, AActor *actor, const char *name);
int32_t CheckInventoryForScript(AActor *actor, const char *name, bool maximum);
// Makes `master` (null: none) the actor's master as a script does, taking over its friendliness
// and keeping the level's monster total in step; false, changing nothing, for a master that is
// neither a monster nor a player.
bool ScriptAssignMaster(DLevelScript *script, AActor *actor, AActor *master);
int32_t CVarValueForScript(FBaseCVar *cvar, bool asString);
// A script field (user variable or array element) of the actor as an ACS value; 0 when the actor
// has no such field of a type ACS can read.
int32_t ReadUserFieldForScript(AActor *actor, FName name, int32_t index);

// Built-in 210: calls the static KScript function named by the first two values (class and
// function strings) with the rest; recoverable errors name what did not fit.
int32_t ScriptCallFromACS(DLevelScript *script, AActor *activator, int argCount, const int32_t *args);
