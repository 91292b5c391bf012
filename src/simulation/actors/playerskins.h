// What the play simulation and scripts ask of the skin table: which skin of a name a class may
// wear, what the colour builder reads of a skin, and the translations scripts make and write.
// The game's start-up fills the table (game/skins.h).
#pragma once

#include "framework/textures/playercolors.h"

struct FSkinRecord;
struct FPlayerColorSet;

// The skin of that name the class may wear: "base", an unknown name and a skin the class may
// not wear give the class's own base skin, whose number is the class number.
int R_FindSkin(const char *name, int playerclass);
// The skin player `player` wears (its user info's, if its class may wear it, else the class's
// base skin).
int P_PlayerSkin(int player);
// What the colour builder reads of skin `skin`; a number outside the table reads as a fresh
// entry.
FPlayerRampSkin R_RampSkin(int skin);
// A skin entry as the table starts every one: the first class's colour range and scale.
FSkinRecord P_FreshSkinRecord();
// What the colour builder reads of a class's colour set.
FPlayerRampColorSet P_RampColorSet(const FPlayerColorSet &set);
