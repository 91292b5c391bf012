// What the property handler files share: the writing of a class's script variables by name,
// the damage-type names, the colour slots, the drop-item list and the class lists. Used by the
// *handlers.cpp files of this folder, and by the weapon slots, which read back what the
// weapon-slot property wrote.
#pragma once

#include <cstdint>

#include "simulation/gamedata/actors/actorproperties.h"
#include "framework/utility/dynarray.h"

class PType;
struct ActorInfo;

// Where a script variable of the class lives: the metadata block for a metadata variable, else
// the defaults object. Throws "'%s' has no variable '%s'" when the class has none of that name.
struct FScriptVariable
{
	uint8_t *Address;
	PType *Type;
};
FScriptVariable FindScriptVariable(AActor *defaults, PClassInfo *info, const char *name);
// Element `index` of a fixed-size array variable (index 0 of a plain one).
void SetScriptInt(AActor *defaults, PClassInfo *info, const char *name, int value, int index = 0);
void SetScriptFloat(AActor *defaults, PClassInfo *info, const char *name, double value, int index = 0);
// A name variable; null text stores none.
void SetScriptName(AActor *defaults, PClassInfo *info, const char *name, const char *value, int index = 0);
void SetScriptClass(AActor *defaults, PClassInfo *info, const char *name, PClassInfo *value);
// A dynamic array of classes.
TDynArray<PClassInfo *> &ScriptClassList(AActor *defaults, PClassInfo *info, const char *name);

// "Normal" (any case) is the untyped damage, None.
FName DamageTypeName(const char *text);

// The colour of a C slot pair at `slot`: a packed 0xRRGGBB (kind 0) or a colour text (kind 1).
uint32_t PropertyColor(const PropertyParams &params, int slot);
// A shared copy of the text (one copy per distinct text).
FString *SharedActorString(const char *text);
// Adds a drop item at the head of the bag's list; the first of a definition starts a new list so
// that inherited drop items are replaced.
void AddDropItem(FDefinitionBag &bag, const char *name, int probability, int amount);
// Empties the list, then adds FindClassTentative(name, Actor) for each non-empty name slot.
void FillClassList(TDynArray<PClassInfo *> &list, const PropertyParams &params);
// The bag of a definition that starts over from the base actor class (skip_super).
void ResetDefinitionBag(FDefinitionBag &bag, PClassInfo *actorclass);
// Whether the class or one of its ancestors has that name.
bool HasAncestorNamed(PClassInfo *info, const char *name);
