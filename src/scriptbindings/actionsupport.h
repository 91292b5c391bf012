// What the action-function natives of actor scripts share: label resolution against the running
// state's owner, pointer selection from an actor, and the arithmetic guards that keep script
// values (huge, negative, not a number) from overflowing or looping.
#pragma once

#include <cmath>
#include <cstdint>

#include "actor.h"
#include "dobjtype.h"
#include "player.h"

// A state label of an action: looked up in the class of the state's owner (the weapon or item
// for their layers and chains), or of `self` when nothing owns the call.
inline FState *ResolveActionLabel(AActor *self, AActor *stateowner, int label)
{
	const AActor *owner = stateowner != nullptr ? stateowner : self;
	return PClassInfo::FindStateByLabelIndex(label, owner->GetClass(), false);
}

// The actor a selector names from `origin`; null origin gives null.
inline AActor *SelectFrom(AActor *origin, int selector)
{
	return origin != nullptr ? origin->GetPointer(selector) : nullptr;
}

// A 64-bit value brought into the int range.
inline int32_t SaturateInt(int64_t value)
{
	if (value > INT32_MAX) return INT32_MAX;
	if (value < INT32_MIN) return INT32_MIN;
	return int32_t(value);
}

// A double brought into the int range, dropping the fraction; not-a-number gives 0.
inline int32_t SaturateDouble(double value)
{
	if (std::isnan(value)) return 0;
	if (value >= 2147483647.0) return INT32_MAX;
	if (value <= -2147483648.0) return INT32_MIN;
	return int32_t(value);
}

// Loops whose count comes from script data stop here per call.
constexpr int MaxActionIterations = 65536;

inline bool AllFinite(double a)
{
	return std::isfinite(a);
}
template <class... T> bool AllFinite(double a, T... rest)
{
	return std::isfinite(a) && AllFinite(rest...);
}

// What an action that removes an actor does: a player's own body and an item its live owner
// holds stay; anything else leaves the level's kill, item and secret totals and goes.
inline void RemoveActorSafely(AActor *actor)
{
	if (actor->IsDestroyed()) return;
	if (actor->player != nullptr && actor->player->mo == actor) return;
	if (!actor->IsNotOwnedInventory()) return;
	actor->ClearCounters();
	actor->Destroy();
}
