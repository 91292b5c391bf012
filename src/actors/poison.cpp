// Poison received by actors: what a poisonous hit stores on its victim. The actor tic deals it
// at the stored period; a player's own poison steps belong to the player code.
#include <algorithm>
#include <cstdint>

#include "actor.h"
#include "nativebinder.h"

namespace
{
	// Additive poison piles up without overflowing.
	int32_t Added(int32_t a, int32_t b)
	{
		return int32_t(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX));
	}
} // namespace

void AActor::PoisonMobj(AActor *inflictor, AActor *source, int damage, int duration, int period, FName type)
{
	if ((flags2 & AF2_INVULNERABLE) && !(inflictor->flags6 & AF6_POISONALWAYS) &&
	    !(player == nullptr && (inflictor->flags3 & AF3_FOILINVUL)))
		return;
	Poisoner = source;
	PoisonPeriodReceived = period;
	PoisonDamageTypeReceived = type;
	PoisonDamageReceived =
	    (inflictor->flags6 & AF6_ADDITIVEPOISONDAMAGE) ? Added(PoisonDamageReceived, damage) : damage;
	PoisonDurationReceived =
	    (inflictor->flags6 & AF6_ADDITIVEPOISONDURATION) ? Added(PoisonDurationReceived, duration) : duration;
}

static void Actor_PoisonMobj(AActor *self, TNotNull<AActor, "inflictor"> inflictor, AActor *source,
                             int damage, int duration, int period, FName type)
{
	self->PoisonMobj(inflictor, source, damage, duration, period, type);
}

DEFINE_NATIVE_METHOD(AActor, PoisonMobj, Actor_PoisonMobj);
