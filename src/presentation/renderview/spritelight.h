// The light and the shadow of a thing's sprite, as both renderers draw them: the sector light a
// thing takes, its light colour, and whether it casts a sprite shadow.
#pragma once

#include <cstdint>

class AActor;
struct Sector;
struct SectorColormap;
struct FLevelLocals;

// The light level of a sector for its things: the ceiling's under a sky, else the floor's.
int SpriteSectorLight(const Sector *sector);
// The light colour (0xAARRGGBB) of a sector's colours with a sprite colour: grey under
// "nocoloredspritelighting", the two multiplied unless either is white.
uint32_t SpriteLightColorOf(const SectorColormap &colors, uint32_t spriteColor, const FLevelLocals *level);
// The same for a sector's own colours and sprite colour.
uint32_t SpriteLightColor(const Sector *sector);
// Whether a thing casts a sprite shadow (`r_actorspriteshadow`: 1 only things flagged
// CASTSPRITESHADOW, 2 monsters and players too unless NOSPRITESHADOW, and only in an opaque
// or stencil-like style).
bool ThingCastsSpriteShadow(const AActor *thing);
