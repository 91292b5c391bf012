// The class distance check of things, shared by the software and the hardware sprite walks.
#include "presentation/renderview/thingdistance.h"

#include <cstdint>

#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/records/actor.h"

bool R_BeyondDistanceCheck(int setting, double distanceSquared)
{
	if (setting < 0) return false;
	// Squared in 64 bits: a large setting must not wrap round and hide everything.
	const int64_t v = setting;
	return distanceSquared >= double(v * v);
}

bool R_ThingBeyondClassDistance(const AActor *thing, const DVector3 &eye)
{
	const PClassInfo *cls = thing != nullptr ? thing->GetClass() : nullptr;
	const ActorInfo *info = cls != nullptr ? cls->GetActorInfo() : nullptr;
	if (info == nullptr || info->DistanceCheck == nullptr) return false;
	return R_BeyondDistanceCheck(info->DistanceCheck->GetValue(), (thing->pos - eye).LengthSquared());
}
