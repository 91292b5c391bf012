// The playable classes: the list the game definition names, rebuilt at start-up, and the
// per-class questions of colour sets and pain flashes.
#pragma once

#include <cstdint>

#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/fstring.h"

class AActor;
class PClassInfo;
struct FPlayerColorSet;

// Empties PlayerClasses and fills it from the game definition's player-class names, leaving out
// (with the validator's message) every name that is no usable player class.
void SetupPlayerClasses();
// The class's display name, "" when it has none.
FString GetPrintableDisplayName(PClassInfo *cls);
// The class default of an int script field, `fallback` when the class has none.
int P_ClassDefaultInt(PClassInfo *cls, FName field, int fallback);
// The colour set `number` of the class or its ancestors; null when none or withdrawn.
const FPlayerColorSet *P_GetPlayerColorSet(PClassInfo *cls, int number);
// The screen colour the damage type flashes for the class, 0 for none.
uint32_t GetPainFlash(PClassInfo *cls, FName type);
// Whether the pawn may be drawn with the crouch sprite: true for none (0 or less); false when
// either sprite's first frame is missing, or when the pawn's own sprite comes from an add-on and
// the crouch sprite from the game's own files.
bool SetupCrouchSprite(AActor *pawn, int crouchsprite);
