// The level's two sky textures: named by MAPINFO when the level is entered, changed by scripts
// and the console, saved with the level. They are level state even when nothing draws a sky.
#pragma once

#include "framework/scriptruntime/objects/serializer.h"

struct FLevelLocals;

// A sky texture by name (a wall texture, overrides first); an unknown name gives the texture
// manager's default texture, with its message.
FTexHandle LookupSkyTexture(const char *name);

// R_InitSkyMap: sets the level's sky up again after its textures changed. The renderer hangs its
// set-up on SkyMapHook; without one there is nothing more to do.
using SkyMapFunc = void (*)(FLevelLocals *level);
extern SkyMapFunc SkyMapHook;
void R_InitSkyMap(FLevelLocals *level);

// Stores both sky textures and sets the sky up again.
void ChangeSky(FLevelLocals *level, FTexHandle sky1, FTexHandle sky2);
