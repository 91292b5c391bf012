// The thing-spawning specials: a thing of a spawn number at every spot with a thing id (or at
// the activator for id 0), with or without the teleport fog, turned as asked or as the spot.
// A thing that does not fit where its spot is goes away again without counting.

#include "actor.h"
#include "c_cvars.h"
#include "dobjtype.h"
#include "levellocals.h"
#include "playsimservice.h"
#include "specialhandlers.h"
#include "thingiterator.h"
#include "thingnumbers.h"

namespace
{
	constexpr uint32_t DF_NO_MONSTERS = 0x1000;
	// The angle argument that means: face the way the spot faces.
	constexpr double SpotAngle = 1000000;

	// Monsters are not made while the game or the level bans them.
	bool MonstersBanned(const FLevelLocals *level)
	{
		if (level->nomonsters) return true;
		FBaseCVar *dmflags = FindConsoleVariable("dmflags");
		return dmflags != nullptr && (uint32_t(dmflags->GetValueAs(CVAR_Int).Int) & DF_NO_MONSTERS);
	}

	// Spawns at one spot; true when the thing fits there and stays.
	bool SpawnAtSpot(FLevelLocals *level, PClassInfo *type, AActor *spot, bool fog, int newtid, double angle)
	{
		AActor *mo = PlaySimService->SpawnActor(level, type, spot->pos, true);
		if (mo == nullptr) return false;
		const uint32_t oldFlags2 = mo->flags2;
		mo->flags2 |= AF2_CANPASS;
		if (!PlaySimService->TestMobjLocation(mo))
		{
			mo->ClearCounters();
			mo->Destroy();
			return false;
		}
		mo->angle = angle == SpotAngle ? spot->angle : angle;
		if (fog) mo->SpawnTeleportFog(spot->pos, false, true);
		if (mo->flags & AF1_SPECIAL) mo->flags |= AF1_DROPPED;
		mo->ChangeTid(newtid);
		mo->flags2 = oldFlags2;
		return true;
	}
} // namespace

bool P_ThingSpawn(FLevelLocals *level, int tid, AActor *activator, int spawnNumber, bool fog, int newtid,
                  double angle)
{
	PClassInfo *type = GetSpawnableType(spawnNumber);
	if (type == nullptr) return false;
	type = type->GetReplacement(level);
	if (type == nullptr) return false;
	const auto *defaults = reinterpret_cast<const AActor *>(type->Defaults);
	if (defaults != nullptr && (defaults->flags3 & AF3_ISMONSTER) && MonstersBanned(level)) return false;

	if (tid == 0) return activator != nullptr && SpawnAtSpot(level, type, activator, fog, newtid, angle);
	bool any = false;
	FActorTidIterator spots(level, tid);
	while (AActor *spot = spots.Next())
		any = SpawnAtSpot(level, type, spot, fog, newtid, angle) || any;
	return any;
}

LINE_SPECIAL_HANDLER(Thing_Spawn)
{
	return P_ThingSpawn(level, arg0, it, arg1, true, arg3, arg2 * 1.40625);
}

LINE_SPECIAL_HANDLER(Thing_SpawnNoFog)
{
	return P_ThingSpawn(level, arg0, it, arg1, false, arg3, arg2 * 1.40625);
}

LINE_SPECIAL_HANDLER(Thing_SpawnFacing)
{
	return P_ThingSpawn(level, arg0, it, arg1, arg2 == 0, arg3, SpotAngle);
}
