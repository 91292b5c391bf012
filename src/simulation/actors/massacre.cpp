// The massacre that kills every monster of a level (the `kill monsters` cheat, boss deaths and
// level scripts): protection is lifted for the killing hits, and the list of victims is fixed
// before the first dies, so deaths that destroy or spawn actors do not upset the walk.
#include <vector>

#include "simulation/actors/damage.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/dthinker.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/monsterai.h"

namespace
{
	const FName NAME_MassacreType("Massacre");

	// Kills `actor` whatever protects it; true when it died. A hit that changes nothing ends the
	// attempt with the actor's flags as they were.
	bool KillRegardless(AActor *actor)
	{
		if (actor->health <= 0) return false;
		const uint32_t savedFlags = actor->flags, savedFlags2 = actor->flags2;
		actor->flags |= AF1_SHOOTABLE;
		actor->flags2 &= ~(AF2_INVULNERABLE | AF2_DORMANT);
		for (;;)
		{
			const int before = actor->health;
			actor->CallDamageMobj(nullptr, nullptr, TELEFRAG_DAMAGE, NAME_MassacreType);
			if (actor->IsDestroyed() || actor->health <= 0) return true;
			if (actor->health == before)
			{
				actor->flags = savedFlags;
				actor->flags2 = savedFlags2;
				return false;
			}
		}
	}
} // namespace

int P_Massacre(FLevelLocals *level, bool nofriends, FName className)
{
	if (level == nullptr) return 0;
	PClassInfo *type = RUNTIME_CLASS(AActor);
	if (className != NAME_None)
	{
		type = PClassInfo::FindClass(className);
		if (type == nullptr || !type->IsDescendantOf(RUNTIME_CLASS(AActor))) return 0;
	}
	std::vector<AActor *> victims;
	FThinkerIterator it(level, type);
	while (DThinker *t = it.Next())
	{
		AActor *actor = static_cast<AActor *>(t);
		if ((actor->flags2 & AF2_DORMANT) || !(actor->flags3 & AF3_ISMONSTER)) continue;
		if (nofriends && (actor->flags & AF1_FRIENDLY)) continue;
		victims.push_back(actor);
	}
	int killed = 0;
	for (AActor *actor : victims)
		if (!actor->IsDestroyed() && KillRegardless(actor)) killed++;
	return killed;
}
