// Player skins: the base skin of every player class and the add-ons' S_SKIN skins, each with its
// sprites, status-bar face, colour range, scale and player sounds, in the skin table
// (`PlayerSkins`, simulation/gamedata/actors/spritetable.h); and the colour translations of the players,
// built from the colour each chose and the colour range of the skin each wears.
#pragma once

#include "simulation/actors/playerskins.h"

class AActor;

// The sprite start-up's skin steps, once the player classes exist: the foreign-skin palette, the
// S_SKIN lumps, then the base skins.
void R_InitSkins();
void R_ReadSkinLumps();
// The player class of a name (display name or class name), -1 when none.
int D_FindPlayerClassNumber(const char *name);

// A player body showing its class's own spawn sprite shows the skin its player's user info
// names instead; a body of no class, one that takes no skin, or one in a state of another sprite
// is left as it is (the next state of the class's sprite dresses it).
void R_ShowWornSkin(AActor *body, int player);

// The player's three translations (tables 1, 2 and 9 at the player's index) from the colour
// and skin of the player's user info.
void R_BuildPlayerTranslation(int player);
