// The thing-spawning specials: a thing of a spawn number at every spot with a thing id (or at
// the activator for id 0), with or without the teleport fog, turned as asked or as the spot;
// and the projectiles launched from such spots, along an angle or aimed at things. A thing that does not fit
// where its spot is goes away again without counting.

#include "simulation/records/actor.h"
#include "framework/console/cvars.h"
#include "framework/utility/detmath.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/playsimservice.h"
#include "simulation/world/specialhandlers.h"
#include "simulation/world/thingiterator.h"
#include "simulation/gamedata/thingnumbers.h"
#include "simulation/world/thingworkers.h"
#include "simulation/records/dmflags.h"

namespace
{
	// The angle argument that means: face the way the spot faces.
	constexpr double SpotAngle = 1000000;

	// Monsters are not made while the game or the level bans them.
	bool MonstersBanned(const FLevelLocals *level)
	{
		if (level->flags2 & LEVEL2_NOMONSTERS) return true;
		FBaseCVar *dmflags = FindConsoleVariable("dmflags");
		return dmflags != nullptr && (uint32_t(dmflags->GetValueAs(CVAR_Int).Int) & DF_NOMONSTERS);
	}

	constexpr double ONFLOORZ = -2147483648.0, ONCEILINGZ = 2147483647.0;

	// The spawn number's class after replacement, or null; a monster while monsters are banned
	// is none.
	PClassInfo *SpawnType(FLevelLocals *level, int spawnNumber)
	{
		PClassInfo *type = GetSpawnableType(spawnNumber);
		if (type == nullptr) return nullptr;
		type = type->GetReplacement(level);
		if (type == nullptr) return nullptr;
		const auto *defaults = reinterpret_cast<const AActor *>(type->Defaults);
		if (defaults != nullptr && (defaults->flags3 & AF3_ISMONSTER) && MonstersBanned(level))
			return nullptr;
		return type;
	}

	// Calls `at` for each spot (the activator for tid 0); true when any call was.
	template <class At> bool AtSpots(FLevelLocals *level, int tid, AActor *activator, At &&at)
	{
		if (tid == 0) return activator != nullptr && at(activator);
		bool any = false;
		FActorTidIterator spots(level, tid);
		while (AActor *spot = spots.Next())
			any = at(spot) || any;
		return any;
	}

	// A call launches at most this many projectiles: spots times targets grows as the square of
	// what a map gives the same thing id.
	constexpr int MaxProjectilesPerCall = 65536;

	// One projectile from `spot`, aimed at `aim` (or along `angle` without one); true when it was
	// launched and stays.
	bool LaunchFromSpot(FLevelLocals *level, PClassInfo *type, AActor *spot, AActor *aim, double angle,
	                    double speed, double vspeed, int gravity, int newtid, bool lead)
	{
		const auto *defaults = reinterpret_cast<const AActor *>(type->Defaults);
		const uint32_t huggers =
		    defaults != nullptr ? defaults->flags3 & (AF3_FLOORHUGGER | AF3_CEILINGHUGGER) : 0;
		const double z = (huggers & AF3_FLOORHUGGER)     ? ONFLOORZ
		                 : (huggers & AF3_CEILINGHUGGER) ? ONCEILINGZ
		                                                 : spot->pos.Z - spot->Floorclip;
		AActor *mo = PlaySimService->SpawnActor(level, type, DVector3(spot->pos.X, spot->pos.Y, z), true);
		if (mo == nullptr) return false;
		mo->ChangeTid(newtid);
		PlaySimService->PlaySpawnSound(mo, spot);
		if (gravity == 0)
			mo->flags |= AF1_NOGRAVITY;
		else
		{
			mo->flags &= ~AF1_NOGRAVITY;
			if (gravity == 1 && !(mo->flags3 & AF3_ISMONSTER)) mo->Gravity = 0.125;
		}
		mo->target = spot;
		if (aim != nullptr)
		{
			VelInterceptCore(aim, mo, false, false, false, lead, speed);
			if (mo->flags2 & AF2_SEEKERMISSILE) mo->tracer = aim;
		}
		else
		{
			mo->angle = angle;
			const uint32_t bam = det_BinaryAngle(angle * det_DegToBam);
			mo->Vel =
			    DVector3(speed * FQuarterSineTable::Cos(bam), speed * FQuarterSineTable::Sin(bam), vspeed);
		}
		if (mo->flags & AF1_MISSILE)
			mo->Speed = det_sqrt(mo->Vel.X * mo->Vel.X + mo->Vel.Y * mo->Vel.Y + mo->Vel.Z * mo->Vel.Z);
		if (mo->flags3 & (AF3_FLOORHUGGER | AF3_CEILINGHUGGER)) mo->Vel.Z = 0;
		if (mo->flags & AF1_SPECIAL) mo->flags |= AF1_DROPPED;
		if (mo->flags & AF1_MISSILE) return PlaySimService->CheckMissileSpawn(mo, spot->radius);
		if (PlaySimService->TestMobjLocation(mo)) return true;
		mo->ClearCounters();
		mo->Destroy();
		return false;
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
	PClassInfo *type = SpawnType(level, spawnNumber);
	if (type == nullptr) return false;
	return AtSpots(level, tid, activator,
	               [&](AActor *spot) { return SpawnAtSpot(level, type, spot, fog, newtid, angle); });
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

bool P_ThingProjectile(FLevelLocals *level, int tid, AActor *activator, int spawnNumber,
                       const char *className, int targetTid, double angle, double speed, double vspeed,
                       AActor *forcedTarget, int gravity, int newtid, bool lead)
{
	PClassInfo *type = nullptr;
	if (className != nullptr)
	{
		type = PClassInfo::FindClass(FName(className, true));
		if (type == nullptr || !type->IsDescendantOf(RUNTIME_CLASS(AActor))) return false;
		type = type->GetReplacement(level);
		const auto *defaults = type != nullptr ? reinterpret_cast<const AActor *>(type->Defaults) : nullptr;
		if (defaults != nullptr && (defaults->flags3 & AF3_ISMONSTER) && MonstersBanned(level)) return false;
	}
	else
		type = SpawnType(level, spawnNumber);
	if (type == nullptr) return false;
	int launched = 0;
	return AtSpots(level, tid, activator,
	               [&](AActor *spot)
	               {
		               bool any = false;
		               auto launch = [&](AActor *aim)
		               {
			               if (launched >= MaxProjectilesPerCall) return;
			               launched++;
			               any = LaunchFromSpot(level, type, spot, aim, angle, speed, vspeed, gravity, newtid,
			                                    lead) ||
			                     any;
		               };
		               if (targetTid == 0)
			               launch(forcedTarget);
		               else
		               {
			               FActorTidIterator targets(level, targetTid);
			               while (AActor *aim = targets.Next())
				               launch(aim);
		               }
		               return any;
	               });
}

LINE_SPECIAL_HANDLER(Thing_Projectile)
{
	return P_ThingProjectile(level, arg0, it, arg1, nullptr, 0, arg2 * 1.40625, arg3 / 8.0, arg4 / 8.0,
	                         nullptr, 0, 0, false);
}

LINE_SPECIAL_HANDLER(Thing_ProjectileGravity)
{
	return P_ThingProjectile(level, arg0, it, arg1, nullptr, 0, arg2 * 1.40625, arg3 / 8.0, arg4 / 8.0,
	                         nullptr, 1, 0, false);
}

LINE_SPECIAL_HANDLER(Thing_ProjectileAimed)
{
	return P_ThingProjectile(level, arg0, it, arg1, nullptr, arg3, 0, arg2 / 8.0, 0, it, 0, arg4, false);
}

LINE_SPECIAL_HANDLER(Thing_ProjectileIntercept)
{
	return P_ThingProjectile(level, arg0, it, arg1, nullptr, arg3, 0, arg2 / 8.0, 0, it, 0, arg4, true);
}
