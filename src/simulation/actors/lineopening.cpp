#include "simulation/actors/lineopening.h"

#include <cmath>

#include "simulation/records/actor.h"
#include "simulation/actors/ffloorqueries.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/linegeometry.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/gamedata/terrain.h"

namespace
{
	constexpr double FLT_MAX_D = 3.4028234663852886e38;

	// The terrain the tables give a texture, the default one when they give none.
	int32_t TextureTerrain(int32_t tex)
	{
		if (tex >= 0 && unsigned(tex) < FlatTerrainTable.Size() && FlatTerrainTable[unsigned(tex)] >= 0)
			return FlatTerrainTable[unsigned(tex)];
		return DefaultTerrain;
	}

	bool PlanePasses(const Sector *sector, int plane)
	{
		FPlanePassage passage;
		return PlanePortalPassage(sector, plane, passage);
	}

	// The first floor below the portal floor of `sector` at `at`: the next lowest floor (3D floors
	// included) of whatever sector lies under the point beyond the portal, started just below
	// the portal's plane. The portal's own destination sector is only where its anchor stands.
	double FloorBelowPortal(const Sector *sector, DVector2 at)
	{
		FPlanePassage passage;
		if (!PlanePortalPassage(sector, SECTOR_FLOOR, passage)) return sector->floorplane.ZatPoint(at);
		return const_cast<Sector *>(sector)->NextLowestFloorAt(at.X, at.Y, passage.planeZ - 1.0 / 65536);
	}

	// Whether the front side's floor, at height ff against the back's bf, is the opening's bottom:
	// the higher one; of two within 1/256 of each other the front's unless it alone is sloped, and
	// of two slopes the one on whose side the reference point lies.
	bool FrontFloorIsBottom(const Line *line, double ff, double bf, const DVector2 *ref)
	{
		if (ff == -FLT_MAX_D || bf == -FLT_MAX_D || ref == nullptr || std::fabs(ff - bf) > 1.0 / 256)
			return ff > bf;
		if (!line->frontsector->floorplane.isSlope()) return true;
		if (!line->backsector->floorplane.isSlope()) return false;
		return PointOnLineSide(ref->X, ref->Y, line) == 0;
	}

	void OpenWithFloor(FLineOpening &open, const Sector *floorSide, const Sector *otherSide, double floor,
	                   double other, const DVector2 &pos, int flags)
	{
		open.bottom = floor;
		open.bottomSector = const_cast<Sector *>(floorSide);
		open.floorPic = floorSide->GetTexture(SECTOR_FLOOR);
		open.floorTerrain = SectorPlaneTerrain(floorSide, SECTOR_FLOOR);
		if (other != -FLT_MAX_D)
			open.lowFloor = other;
		else if (!(flags & NoDropoff))
			open.lowFloor = FloorBelowPortal(otherSide, pos);
	}
} // namespace

int32_t SectorPlaneTerrain(const Sector *sector, int plane)
{
	// The world's sector properties will answer this; until then the tables are read here.
	if (sector->terrainnum[plane] >= 0) return sector->terrainnum[plane];
	return TextureTerrain(sector->GetTexture(plane).GetIndex());
}

bool GetMidTextureOpening(const AActor *actor, const Line *line, FLineOpening &open, bool restrict)
{
	if ((line->flags & ML_3DMIDTEX_IMPASS) &&
	    ((actor->flags & AF1_MISSILE) || (actor->BounceFlags & ABF_MBFBOUNCER)))
		return false;
	open.aboveMidTexture = false;
	double top, bottom;
	if (!line->GetMidTexturePosition(0, &top, &bottom)) return false;
	const FTexHandle texture = line->sidedef[0]->GetTexture(SIDE_MID);
	if ((top + bottom) / 2 > actor->pos.Z + actor->Height / 2)
	{
		// The texture is overhead: it lowers the opening's top.
		if (bottom < open.top)
		{
			open.top = bottom;
			open.ceilingPic = texture;
		}
		return false;
	}
	if (top > open.bottom && (!restrict || top <= actor->pos.Z))
	{
		open.aboveMidTexture = true;
		open.bottom = top;
		open.floorPic = texture;
		open.floorTerrain = TextureTerrain(texture.GetIndex());
		open.bottomSector = nullptr;
		open.bottom3DFloor = nullptr;
		open.frontFloorPlane.SetAtHeight(top, 0);
		open.backFloorPlane.SetAtHeight(top, 0);
	}
	return std::fabs(actor->pos.Z - top) <= actor->MaxStepHeight;
}

bool PlainLineOpening(FLineOpening &open, const Line *line, const DVector2 &pos, int flags)
{
	const Sector *front = line->frontsector, *back = line->backsector;
	if ((flags & Only3DFloors) || back == nullptr || (line->flags & (ML_PORTALCONNECT | ML_3DMIDTEX)) ||
	    SectorHas3DFloors(front) || SectorHas3DFloors(back) ||
	    (front->floorplane.isSlope() && back->floorplane.isSlope()))
		return false;
	const double fc = front->ceilingplane.ZatPoint(pos), bc = back->ceilingplane.ZatPoint(pos);
	const double ff = front->floorplane.ZatPoint(pos), bf = back->floorplane.ZatPoint(pos);
	// A floor at the lowest height would send the drop-off through portals.
	if (ff == -FLT_MAX_D || bf == -FLT_MAX_D) return false;
	open.top = fc < bc ? fc : bc;
	open.topSector = const_cast<Sector *>(fc < bc ? front : back);
	// With one floor flat at most, no reference point is ever read: any point will do.
	const bool usefront = FrontFloorIsBottom(line, ff, bf, &pos);
	open.bottom = usefront ? ff : bf;
	open.lowFloor = usefront ? bf : ff;
	open.bottomSector = const_cast<Sector *>(usefront ? front : back);
	open.touchesMidTexture = open.aboveMidTexture = false;
	return true;
}

double P_LineOpening(FLineOpening &open, AActor *actor, const Line *line, const DVector2 &pos,
                     const DVector2 *ref, int flags)
{
	if (flags & Only3DFloors)
	{
		open.top = FLT_MAX_D;
		open.bottom = -FLT_MAX_D;
		open.lowFloor = FLT_MAX_D;
		open.bottomSector = open.topSector = nullptr;
		open.ceilingPic = open.floorPic = FTexHandle(-1);
		open.floorTerrain = -1;
		Secplane unbounded;
		unbounded.normal = DVector3(0, 0, 1);
		unbounded.D = FLT_MAX_D;
		unbounded.negiC = -1;
		open.frontFloorPlane = open.backFloorPlane = unbounded;
		open.top3DFloor = open.bottom3DFloor = nullptr;
		open.adjustFlags = 0; // no portal marks: the 3D-floor adjustment reads them
	}
	else
	{
		const Sector *front = line->frontsector, *back = line->backsector;
		if (back == nullptr)
		{
			open.range = 0;
			return 0;
		}
		const bool portals = !(flags & NoPortals) && (line->flags & ML_PORTALCONNECT);
		const double fc =
		    portals && PlanePasses(front, SECTOR_CEILING) ? FLT_MAX_D : front->ceilingplane.ZatPoint(pos);
		const double bc =
		    portals && PlanePasses(back, SECTOR_CEILING) ? FLT_MAX_D : back->ceilingplane.ZatPoint(pos);
		const double ff =
		    portals && PlanePasses(front, SECTOR_FLOOR) ? -FLT_MAX_D : front->floorplane.ZatPoint(pos);
		const double bf =
		    portals && PlanePasses(back, SECTOR_FLOOR) ? -FLT_MAX_D : back->floorplane.ZatPoint(pos);

		const Sector *topSide = fc < bc ? front : back;
		open.top = fc < bc ? fc : bc;
		open.topSector = const_cast<Sector *>(topSide);
		open.ceilingPic = topSide->GetTexture(SECTOR_CEILING);

		if (FrontFloorIsBottom(line, ff, bf, ref))
			OpenWithFloor(open, front, back, ff, bf, pos, flags);
		else
			OpenWithFloor(open, back, front, bf, ff, pos, flags);

		open.adjustFlags = 0;
		open.frontFloorPlane = front->floorplane;
		open.backFloorPlane = back->floorplane;
		open.top3DFloor = open.bottom3DFloor = nullptr;
	}

	Adjust3DFloorOpening(open, actor, line, (flags & Restrict3D) != 0, pos.X, pos.Y);
	if (actor != nullptr && line->frontsector != nullptr && line->backsector != nullptr &&
	    (line->flags & ML_3DMIDTEX))
	{
		open.touchesMidTexture = GetMidTextureOpening(actor, line, open, (flags & Restrict3D) != 0);
	}
	else
	{
		open.touchesMidTexture = false;
		open.aboveMidTexture = false;
	}

	const double range = open.top - open.bottom;
	open.range = range > FLT_MAX_D ? FLT_MAX_D : range < -FLT_MAX_D ? -FLT_MAX_D : range;
	return open.range;
}
