// Decals thrown onto the first wall a trace meets: the decal map thing, scripts and the spray
// command. The traces use the deterministic angle table but change nothing in the game.
#include "simulation/actors/decalspray.h"

#include "simulation/records/actor.h"
#include "simulation/actors/actorangles.h"
#include "simulation/world/decallibrary.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/linetrace.h"
#include "simulation/world/walldecals.h"

namespace
{
	// Maps the trace's side to a sidedef slot, with any non-zero side taken as 1. The result is
	// null when the trace kept no line or the line has no sidedef there, so both callers test it
	// before they create a decal.
	Side *HitSide(const FTraceResults &res)
	{
		if (res.HitLine == nullptr) return nullptr;
		return res.HitLine->sidedef[res.Side != 0 ? 1 : 0];
	}
} // namespace

DBaseDecal *PlaceDecalAlongTrace(FLevelLocals *level, const FDecalBase *definition, Sector *sector, double x,
                                 double y, double z, double angle, double distance, bool permanent)
{
	if (level == nullptr || definition == nullptr || sector == nullptr) return nullptr;
	const FDecalTemplate *tpl = definition->GetDecal();
	if (tpl == nullptr) return nullptr;
	const DVector3 dir(AngleCos(angle), AngleSin(angle), 0);
	FTraceResults res;
	// A trace that ends on something other than a wall is dropped too, since only a wall has a
	// side to hold the decal.
	if (!Trace(DVector3(x, y, z), sector, dir, distance, 0, 0, nullptr, res, TRACE_NoSky) ||
	    res.HitType != TRACE_HitWall)
		return nullptr;
	Side *wall = HitSide(res);
	if (wall == nullptr) return nullptr;
	return DImpactDecal::Create(level, tpl, res.HitPos, wall, res.ffloor, 0, 0, permanent);
}

void SprayDecal(AActor *actor, const char *name, bool useBloodColor, uint32_t color, double distance,
                const DVector3 &offset, const DVector3 &direction)
{
	if (actor == nullptr || actor->Level == nullptr || actor->CurSector == nullptr) return;
	DVector3 start = actor->pos;
	// Half the height is used only for an all-zero offset: an actor at Z 0 and 56 high starts at
	// 28. Any other offset counts from the actor's own position and is not turned by its angle.
	if (offset.X == 0 && offset.Y == 0 && offset.Z == 0)
		start.Z += actor->Height / 2;
	else
		start += offset;
	DVector3 dir = direction;
	if (dir.X == 0 && dir.Y == 0 && dir.Z == 0)
	{
		// Positive pitch looks down, hence the minus: angle 0 and pitch 30 give about (0.87, 0,
		// -0.5).
		const double pc = AngleCos(actor->pitch);
		dir = DVector3(AngleCos(actor->angle) * pc, AngleSin(actor->angle) * pc, -AngleSin(actor->pitch));
	}
	uint32_t bloodTranslation = 0;
	if (useBloodColor)
	{
		// The actor's blood colour replaces the colour the caller passed.
		color = actor->BloodColor;
		bloodTranslation = uint32_t(actor->BloodTranslation.index());
	}
	FTraceResults res;
	if (!Trace(start, actor->CurSector, dir, distance, 0, ML_BLOCKEVERYTHING, actor, res, TRACE_NoSky) ||
	    res.HitType != TRACE_HitWall)
		return;
	if (Side *wall = HitSide(res))
		DImpactDecal::CreateByName(actor->Level, name, res.HitPos, wall, nullptr, color, bloodTranslation);
}
