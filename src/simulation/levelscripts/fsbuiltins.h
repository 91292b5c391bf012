// The calling convention's helpers the built-in files share, and their registration.
#pragma once

#include "simulation/levelscripts/fsscript.h"

class PClassInfo;
struct player_t;

// "Insufficient parameters for '%s'\n" below `minimum` arguments.
void FS_CheckArgs(FFsInterpreter &fs, int minimum);
// The value of an integer CVar, 0 when there is none.
int FS_IntCVar(const char *name);

// The mobj type table: 139 classes by index, null where a name is no actor class.
constexpr int FS_NUMMOBJTYPES = 139;
extern PClassInfo *FsMobjTypes[FS_NUMMOBJTYPES];
void FS_ResolveMobjTypes();
// The actor, player and world functions (fsgamefunctions.cpp).
void FS_RegisterGameFunctions(DFsScript *global);

struct Sector;
// The light fade: the sector's light moves toward `dest` by `speed` a tic (fslightfade.cpp).
void FS_StartLightFade(FLevelLocals *level, Sector *sector, int dest, int speed);

// The sound of a name: a defined sound, else the one of its DS-prefixed lump name; 0 for none.
int FS_SoundIndexFromName(const char *name);
// Plays the music lump of that name, or of it with the O_ or D_ prefix; false when none exists.
bool FS_ChangeMusicByName(const char *name);
