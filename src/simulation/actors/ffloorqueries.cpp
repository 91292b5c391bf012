// The play side of 3D floors (ffloorqueries.h).
#include "simulation/actors/ffloorqueries.h"

#include <algorithm>
#include <cmath>

#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/lineopening.h"
#include "simulation/records/player.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/world/sectorspecials.h"
#include "simulation/records/activationflags.h"

namespace
{
	// Lies beyond ordinary plane heights, so the first portal in either plane search passes the
	// progress test, whichever way the search goes.
	constexpr double FLT_MAX_D = 3.4028234663852886e38;
	// Tolerance of the two hit checks. The comparison is strict, so a height exactly this far from
	// the plane is no hit.
	constexpr double PLANE_EPSILON = 1 / 65536.;

	// A copy of `plane` that faces up.
	Secplane FacingUp(const Secplane &plane)
	{
		Secplane out = plane;
		if (out.normal.Z < 0)
		{
			// Normal, D and negiC change sign together, which keeps the surface in place: normal
			// (0, 0, -1) with D 64 and normal (0, 0, 1) with D -64 both describe height 64.
			out.normal = -out.normal;
			out.D = -out.D;
			out.negiC = -out.negiC;
		}
		return out;
	}

	void SetOut(Sector **resultsec, Sector *sec, F3DFloor **resultffloor, F3DFloor *rover)
	{
		// Either pointer may be null. A null rover is written out too, which tells the caller that
		// the plane found is the sector's own.
		if (resultsec != nullptr) *resultsec = sec;
		if (resultffloor != nullptr) *resultffloor = rover;
	}

	// The model's sector actions, with a destroyed first action cleared away.
	bool HasSectorActions(Sector *model)
	{
		// Changes the model although it reads like a query: the pointer to a destroyed action is
		// dropped here, so callers may trigger the actions right after a true result.
		if (model->SecActTarget != nullptr && model->SecActTarget->IsDestroyed())
			model->SecActTarget = nullptr;
		return model->SecActTarget != nullptr;
	}
} // namespace

// Searches upward from this sector and on through ceiling portals. A solid 3D floor is a ceiling
// when its middle is nearer topz than bottomz. With a floor from 64 to 80 the middle is 72: a body
// from 0 to 56 is 72 and 16 away, so 64 is returned; a body from 80 to 136 is 8 and 64 away, so
// the floor is passed over as lying below.
double Sector::NextHighestCeilingAt(double x, double y, double bottomz, double topz, int flags,
                                    Sector **resultsec, F3DFloor **resultffloor)
{
	Sector *sec = this;
	DVector2 p(x, y);
	double planeheight = -FLT_MAX_D;
	for (;;)
	{
		const double ceiling = sec->ceilingplane.ZatPoint(p);
		if (SectorHas3DFloors(sec))
		{
			const TDynArray<F3DFloor *> &ffloors = sec->e->ffloors;
			// The list runs top to bottom, so walking it backwards meets the lowest floor first,
			// and the first match is the nearest ceiling. The test before the decrement lets the
			// unsigned index end at zero.
			for (unsigned i = ffloors.Size(); i-- > 0;)
			{
				F3DFloor *rover = ffloors[i];
				if (!IsSolid3DFloor(rover)) continue;
				const double b = rover->bottom.plane->ZatPoint(p), t = rover->top.plane->ZatPoint(p);
				const double mid = b + (t - b) / 2;
				if (b < ceiling && std::fabs(bottomz - mid) > std::fabs(topz - mid))
				{
					SetOut(resultsec, sec, resultffloor, rover);
					return b;
				}
			}
		}
		FPlanePassage passage;
		// Bit 0x10 keeps the search in this sector. The next portal plane must also be strictly
		// higher than the last one crossed; without that, portals leading back to each other could
		// loop forever.
		if ((flags & 0x10) || !PlanePortalPassage(sec, SECTOR_CEILING, passage) ||
		    planeheight >= passage.planeZ)
		{
			SetOut(resultsec, sec, resultffloor, nullptr);
			return ceiling;
		}
		// Only x and y move to the far side of the portal; bottomz and topz stay as passed in.
		p += passage.displacement;
		planeheight = passage.planeZ;
		sec = sec->Level->PointInSector(p.X, p.Y);
	}
}

// Searches downward, taking the first solid top at or below z. With bit 0x08 clear, a floor that z
// is inside also counts if its top is less than stepheight above. For a floor from 8 to 24 and z
// 10, a stepheight of 24 gives 24 < 34 and returns 24, while 14 gives 24 < 24 and skips it.
double Sector::NextLowestFloorAt(double x, double y, double z, int flags, double stepheight,
                                 Sector **resultsec, F3DFloor **resultffloor)
{
	Sector *sec = this;
	DVector2 p(x, y);
	double planeheight = FLT_MAX_D;
	for (;;)
	{
		const double floor = sec->floorplane.ZatPoint(p);
		if (SectorHas3DFloors(sec))
		{
			for (F3DFloor *rover : sec->e->ffloors)
			{
				if (!IsSolid3DFloor(rover)) continue;
				const double t = rover->top.plane->ZatPoint(p), b = rover->bottom.plane->ZatPoint(p);
				// Tops level with or under the sector's own floor are buried and cannot be stood
				// on.
				if (!(floor < t)) continue;
				if (z >= t || (!(flags & 0x08) && z > b && t < z + stepheight))
				{
					SetOut(resultsec, sec, resultffloor, rover);
					return t;
				}
			}
		}
		FPlanePassage passage;
		// Mirrors the ceiling search: each portal plane crossed must be strictly lower than the
		// one before, so the walk ends.
		if ((flags & 0x10) || !PlanePortalPassage(sec, SECTOR_FLOOR, passage) ||
		    planeheight <= passage.planeZ)
		{
			SetOut(resultsec, sec, resultffloor, nullptr);
			return floor;
		}
		p += passage.displacement;
		planeheight = passage.planeZ;
		sec = sec->Level->PointInSector(p.X, p.Y);
	}
}

// Expects an opening already filled from the sector planes. The top only moves down and the bottom
// only up, so the tightest floor of either side wins. The low floor is tracked per side and merged
// at the end.
void Adjust3DFloorOpening(FLineOpening &open, AActor *actor, const Line *line, bool restrict, double x,
                          double y)
{
	if (actor == nullptr) return;
	Sector *sides[2] = {line->frontsector, line->backsector};
	if (!SectorHas3DFloors(sides[0]) && !SectorHas3DFloors(sides[1])) return;
	Secplane *floorPlanes[2] = {&open.frontFloorPlane, &open.backFloorPlane};
	double lowFloor[2] = {open.lowFloor, open.lowFloor};
	bool raised[2] = {false, false};
	const double feet = actor->pos.Z, head = actor->pos.Z + actor->Height;
	for (int j = 0; j < 2; j++)
	{
		Sector *sec = sides[j];
		if (sec == nullptr) continue;
		// An existing side starts from its own sector floor; a missing one keeps the opening's low
		// floor.
		lowFloor[j] = sec->floorplane.ZatPoint(x, y);
		if (!SectorHas3DFloors(sec)) continue;
		for (F3DFloor *rover : sec->e->ffloors)
		{
			if (!IsSolid3DFloor(rover)) continue;
			const double b = rover->bottom.plane->ZatPoint(x, y), t = rover->top.plane->ZatPoint(x, y);
			const double mid = (b + t) / 2;
			// With feet at 0 and head at 56, a floor from 40 to 56 has its middle 8 from the head
			// and 48 from the feet, so it lowers the top to 40. Equal distances fall to the floor
			// case below.
			if (b < open.top && std::fabs(head - mid) < std::fabs(feet - mid))
			{
				open.top = b;
				open.ceilingPic = *rover->bottom.texture;
				open.topSector = sec;
				open.top3DFloor = rover;
			}
			if (std::fabs(feet - mid) <= std::fabs(head - mid) && (!restrict || t <= feet))
			{
				if (t > open.bottom)
				{
					open.bottom = t;
					open.floorPic = *rover->top.texture;
					open.floorTerrain = rover->top.model->GetTerrain(rover->top.isceiling);
					open.bottomSector = sec;
					open.bottom3DFloor = rover;
				}
				// Compared with this side's own plane, not open.bottom, because the other side may
				// already have raised the bottom higher.
				if (t > floorPlanes[j]->ZatPoint(x, y)) *floorPlanes[j] = FacingUp(*rover->top.plane);
			}
			// Independent of the nearness test and of `restrict`: the highest top within step
			// reach counts. With feet at 0 and a step height of 24, tops at 16 and 40 give 16.
			if (t > lowFloor[j] && t <= feet + actor->MaxStepHeight)
			{
				lowFloor[j] = t;
				raised[j] = true;
			}
		}
	}
	// A side whose low floor lies behind a portal keeps the opening's, unless a 3D floor
	// raised it.
	for (int j = 0; j < 2; j++)
	{
		// Bit 1 marks the front side and bit 2 the back. open.lowFloor must still hold its
		// incoming value in this loop, so it is overwritten only afterwards.
		const uint8_t mark = uint8_t(1 << j);
		if (raised[j])
			open.adjustFlags &= uint8_t(~mark);
		else if (open.adjustFlags & mark)
			lowFloor[j] = open.lowFloor;
	}
	open.lowFloor = std::min(lowFloor[0], lowFloor[1]);
}

// Only solid floors whose model has sector actions are considered, so false does not mean that no
// floor is at z. Without `trigger` the blocking fields are still set. A predicting player records
// and triggers nothing.
bool AActor::CheckFor3DFloorHit(double z, bool trigger)
{
	if (player != nullptr && (player->cheats & CF_PREDICTING)) return false;
	if (!SectorHas3DFloors(CurSector)) return false;
	for (F3DFloor *rover : CurSector->e->ffloors)
	{
		if (!IsSolid3DFloor(rover) || !HasSectorActions(rover->model)) continue;
		if (std::fabs(z - rover->top.plane->ZatPoint(pos.X, pos.Y)) < PLANE_EPSILON)
		{
			// Set before the actions run, so an action that reads these fields finds this floor.
			BlockingFloor = rover->model;
			Blocking3DFloor = rover->model;
			if (trigger) rover->model->TriggerSectorActions(this, SECSPAC_HitFloor);
			return true;
		}
	}
	return false;
}

bool AActor::CheckFor3DCeilingHit(double z, bool trigger)
{
	if (player != nullptr && (player->cheats & CF_PREDICTING)) return false;
	if (!SectorHas3DFloors(CurSector)) return false;
	for (F3DFloor *rover : CurSector->e->ffloors)
	{
		if (!IsSolid3DFloor(rover) || !HasSectorActions(rover->model)) continue;
		// A ceiling hit is measured against the underside of the 3D floor, where the floor check
		// uses its top.
		if (std::fabs(z - rover->bottom.plane->ZatPoint(pos.X, pos.Y)) < PLANE_EPSILON)
		{
			Blocking3DFloor = rover->model;
			BlockingCeiling = rover->model;
			if (trigger) rover->model->TriggerSectorActions(this, SECSPAC_HitCeiling);
			return true;
		}
	}
	return false;
}

void FindStandingFloorPlane(Secplane &out, const Sector *sector, const DVector3 &pos)
{
	// Filled first, so `out` is valid on every return path. The sector must not be null.
	out = sector->floorplane;
	if (!SectorHas3DFloors(sector)) return;
	for (const F3DFloor *rover : sector->e->ffloors)
	{
		if (!IsSolid3DFloor(rover)) continue;
		// Exact equality, with no tolerance: a position slightly off the top gets the sector's
		// floor.
		if (rover->top.plane->ZatPoint(pos.X, pos.Y) == pos.Z)
		{
			out = FacingUp(*rover->top.plane);
			return;
		}
	}
}

int Find3DFloorIndex(const Sector *sector, const DVector3 &pos, bool above, bool floor, double &height)
{
	if (sector == nullptr) return -1;
	// A point on or beyond the sector's own planes has no neighbour, and `height` is left
	// unwritten.
	if (pos.Z >= sector->ceilingplane.ZatPoint(pos.X, pos.Y) ||
	    pos.Z <= sector->floorplane.ZatPoint(pos.X, pos.Y))
		return -1;
	if (!SectorHas3DFloors(sector)) return -1;
	const TDynArray<F3DFloor *> &ffloors = sector->e->ffloors;
	int lastAbove = -1;
	for (unsigned i = 0; i < ffloors.Size(); i++)
	{
		const F3DFloor *rover = ffloors[i];
		if (!IsSolid3DFloor(rover)) continue;
		// The list runs top to bottom: the floors above the point come first.
		height = (floor ? rover->top : rover->bottom).plane->ZatPoint(pos.X, pos.Y);
		// With heights 128, 96 and 32 and a point at 64, `above` yields index 1 and otherwise
		// index 2. In both cases `height` ends as 32, the value that stopped the scan.
		if (above)
		{
			if (height <= pos.Z) return lastAbove;
			lastAbove = int(i);
		}
		else if (height <= pos.Z)
			return int(i);
	}
	return above ? lastAbove : -1;
}

void PlayerOnSpecial3DFloor(player_t *player)
{
	AActor *body = player != nullptr ? player->mo : nullptr;
	if (body == nullptr || !SectorHas3DFloors(body->CurSector)) return;
	for (F3DFloor *rover : body->CurSector->e->ffloors)
	{
		if (!(rover->flags & FF_EXISTS) || (rover->flags & FF_FIX)) continue;
		const double top = rover->top.plane->ZatPoint(body->pos.X, body->pos.Y);
		if (rover->flags & FF_SOLID)
		{
			// A solid floor affects the player only when the feet are exactly on its top; a
			// non-solid one does so when the body's vertical span touches it.
			if (body->pos.Z != top) continue;
		}
		else
		{
			if (rover->flags & FF_NOPLAYERFX) continue;
			const double bottom = rover->bottom.plane->ZatPoint(body->pos.X, body->pos.Y);
			if (body->pos.Z > top || body->pos.Z + body->Height < bottom) continue;
		}
		// Special and terrain come from the model sector, not the one the body is in. Returning
		// afterwards limits the effects to the first matching floor.
		PlayerInSpecialSector(player, rover->model);
		PlayerOnSpecialFlat(player, rover->model->GetTerrain(rover->top.isceiling));
		return;
	}
}
