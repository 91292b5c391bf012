// The playable classes: the list the game definition names, rebuilt at start-up, and the
// per-class questions of colour sets and pain flashes.
#pragma once

#include <cstdint>

#include "name.h"
#include "tarray.h"
#include "fstring.h"

class PClassInfo;
struct FPlayerColorSet;

// Empties PlayerClasses and fills it from the game definition's player-class names, leaving out
// (with the validator's message) every name that is no usable player class.
void SetupPlayerClasses();
// The class's display name, "" when it has none.
FString GetPrintableDisplayName(PClassInfo *cls);
// The colour-set numbers the class offers, ascending; a later definition of a number (usually a
// subclass's) decides whether it is offered.
void EnumPlayerColorSets(PClassInfo *cls, TDynArray<int> &out);
// The colour set `number` of the class or its ancestors; null when none or withdrawn.
const FPlayerColorSet *P_GetPlayerColorSet(PClassInfo *cls, int number);
// The screen colour the damage type flashes for the class, 0 for none.
uint32_t GetPainFlash(PClassInfo *cls, FName type);
