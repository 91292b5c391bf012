// The thing-spawning specials: a thing of a spawn number at every spot with a thing id (or at
// the activator for id 0), with or without the teleport fog, turned as asked or as the spot;
// and the unaimed projectiles launched from such spots. A thing that does not fit where its
// spot is goes away again without counting.

#include "actor.h"
#include "c_cvars.h"
#include "detmath.h"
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

	// One projectile from `spot` along `angle`; true when it was launched and stays.
	bool LaunchFromSpot(FLevelLocals *level, PClassInfo *type, AActor *spot, double angle, double speed,
	                    double vspeed, bool gravity)
	{
		const auto *defaults = reinterpret_cast<const AActor *>(type->Defaults);
		const uint32_t huggers =
		    defaults != nullptr ? defaults->flags3 & (AF3_FLOORHUGGER | AF3_CEILINGHUGGER) : 0;
		const double z = (huggers & AF3_FLOORHUGGER)     ? ONFLOORZ
		                 : (huggers & AF3_CEILINGHUGGER) ? ONCEILINGZ
		                                                 : spot->pos.Z - spot->Floorclip;
		AActor *mo = PlaySimService->SpawnActor(level, type, DVector3(spot->pos.X, spot->pos.Y, z), true);
		if (mo == nullptr) return false;
		mo->ChangeTid(0);
		if (!gravity)
			mo->flags |= AF1_NOGRAVITY;
		else
		{
			mo->flags &= ~AF1_NOGRAVITY;
			if (!(mo->flags3 & AF3_ISMONSTER)) mo->Gravity = 0.125;
		}
		mo->target = spot;
		mo->angle = angle;
		const uint32_t bam = det_BinaryAngle(angle * det_DegToBam);
		mo->Vel = DVector3(speed * FQuarterSineTable::Cos(bam), speed * FQuarterSineTable::Sin(bam), vspeed);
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

	bool ThingProjectile(FLevelLocals *level, int tid, AActor *activator, int spawnNumber, int32_t angle,
	                     int32_t speed, int32_t vspeed, bool gravity)
	{
		PClassInfo *type = SpawnType(level, spawnNumber);
		if (type == nullptr) return false;
		return AtSpots(level, tid, activator,
		               [&](AActor *spot) {
			               return LaunchFromSpot(level, type, spot, angle * 1.40625, speed / 8.0,
			                                     vspeed / 8.0, gravity);
		               });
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

LINE_SPECIAL_HANDLER(Thing_Projectile)
{
	return ThingProjectile(level, arg0, it, arg1, arg2, arg3, arg4, false);
}

LINE_SPECIAL_HANDLER(Thing_ProjectileGravity)
{
	return ThingProjectile(level, arg0, it, arg1, arg2, arg3, arg4, true);
}
