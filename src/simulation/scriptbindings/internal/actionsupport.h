// What the action-function natives of actor scripts share: label resolution against the running
// state's owner, pointer selection from an actor, and the arithmetic guards that keep script
// values (huge, negative, not a number) from overflowing or looping.
#pragma once

#include <cmath>
#include <cstdint>

#include "simulation/records/actor.h"
#include "simulation/actors/actorangles.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/player.h"
#include "simulation/actors/portalqueries.h"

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

// How far a FLOATBOB actor's bob lifts it now; spawn heights add it.
inline double FloatBobOffset(const AActor *actor)
{
	if (!(actor->flags2 & AF2_FLOATBOB) || actor->Level == nullptr) return 0;
	const double phase = actor->Level->maptime * actor->FloatBobFactor + actor->FloatBobPhase;
	return 8 * AngleSin(phase * 5.625) * actor->FloatBobStrength;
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

// From `from` to `to`, with the displacement between their portal groups.
inline DVector3 OffsetBetween(const AActor *from, const AActor *to)
{
	const int fromGroup = from->CurSector != nullptr ? from->CurSector->PortalGroup : 0;
	const int toGroup = to->CurSector != nullptr ? to->CurSector->PortalGroup : 0;
	const DVector2 d = PortalDisplacement(from->Level, toGroup, fromGroup);
	return DVector3(to->pos.X + d.X - from->pos.X, to->pos.Y + d.Y - from->pos.Y, to->pos.Z - from->pos.Z);
}

// The class and species filter of the actions on several actors: each test passes when it has
// nothing to test; the inverse bits negate a test that has, and the either bit makes one
// passing test enough. Each family keeps the three bits at its own place in its flag word.
struct FActorFilterBits
{
	int InverseClass, InverseSpecies, Either;
};

inline bool PassesActorFilter(AActor *actor, PClassInfo *filter, FName species, int flags,
                              const FActorFilterBits &bits)
{
	bool classOk = filter == nullptr || actor->GetClass() == filter;
	if (filter != nullptr && (flags & bits.InverseClass)) classOk = !classOk;
	bool speciesOk = species == NAME_None || actor->GetSpecies() == species;
	if (species != NAME_None && (flags & bits.InverseSpecies)) speciesOk = !speciesOk;
	return (flags & bits.Either) ? (classOk || speciesOk) : (classOk && speciesOk);
}
