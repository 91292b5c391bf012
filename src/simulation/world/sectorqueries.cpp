// The sector queries the movers and the specials ask: neighbours across two-sided lines, the
// lowest, highest and next floor or ceiling around a sector, model sectors, plane points and
// whether a plane is busy. Heights are compared per line vertex, so sloped planes count where
// they are, not at their centre.

#include "simulation/records/compatflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/playsimservice.h"
#include "simulation/world/sectorproperties.h"
#include "simulation/world/sectorqueries.h"
#include "framework/utility/services/textureservice.h"

#include <cmath>
#include <limits>

namespace
{
	// The sector across a line, or null when the line is one-sided or leads back into `sec`.
	const Sector *Neighbour(const Sector *sec, const Line *line)
	{
		if (!(line->flags & ML_TWOSIDED)) return nullptr;
		const Sector *other = line->frontsector == sec ? line->backsector : line->frontsector;
		return other == sec ? nullptr : other;
	}

	// Calls visit(neighbour, vertex) for each vertex of each neighbour line, in line order and
	// v1 before v2: the order that decides ties.
	template <class Visit> void ForEachNeighbourVertex(const Sector *sec, Visit &&visit)
	{
		for (int i = 0; i < sec->linecount; i++)
		{
			const Line *line = sec->Lines[i];
			const Sector *other = Neighbour(sec, line);
			if (other == nullptr) continue;
			visit(other, line->v1);
			visit(other, line->v2);
		}
	}

	void SetVertex(Vertex **out, Vertex *v)
	{
		if (out != nullptr) *out = v;
	}

	// The nearest neighbouring plane beyond this one: `plane` picks floor or ceiling, `up` the
	// direction. The start value is this plane at the first vertex.
	double FindNextPlane(const Sector *sec, bool ceiling, bool up, Vertex **vout)
	{
		const Secplane Sector::*plane = ceiling ? &Sector::ceilingplane : &Sector::floorplane;
		if (sec->linecount == 0) return sec->GetPlaneTexZ(ceiling ? SECTOR_CEILING : SECTOR_FLOOR);
		Vertex *spot = sec->Lines[0]->v1;
		double result = (sec->*plane).ZatPoint(spot);
		double bestGap = FLT_MAX_HEIGHT;
		ForEachNeighbourVertex(sec,
		                       [&](const Sector *other, Vertex *v)
		                       {
			                       double h = (other->*plane).ZatPoint(v);
			                       double o = (sec->*plane).ZatPoint(v);
			                       double gap = up ? h - o : o - h;
			                       if ((up ? h > o : h < o) && gap < bestGap &&
			                           !sec->IsLinked(other, ceiling))
			                       {
				                       result = h;
				                       spot = v;
				                       bestGap = gap;
			                       }
		                       });
		SetVertex(vout, spot);
		return result;
	}

	// The lowest or highest neighbouring plane from a start value, strict comparisons.
	double FindExtremePlane(const Sector *sec, bool ceiling, bool lowest, Vertex **vout)
	{
		const Secplane Sector::*plane = ceiling ? &Sector::ceilingplane : &Sector::floorplane;
		if (sec->linecount == 0) return sec->GetPlaneTexZ(ceiling ? SECTOR_CEILING : SECTOR_FLOOR);
		Vertex *spot = sec->Lines[0]->v1;
		double result = lowest ? FLT_MAX_HEIGHT : -FLT_MAX_HEIGHT;
		ForEachNeighbourVertex(sec,
		                       [&](const Sector *other, Vertex *v)
		                       {
			                       double h = (other->*plane).ZatPoint(v);
			                       if (lowest ? h < result : h > result)
			                       {
				                       result = h;
				                       spot = v;
			                       }
		                       });
		SetVertex(vout, spot);
		return result;
	}

	Sector *FindModelSector(const Sector *sec, bool ceiling, double height)
	{
		const Secplane Sector::*plane = ceiling ? &Sector::ceilingplane : &Sector::floorplane;
		for (int i = 0; i < sec->linecount; i++)
		{
			const Line *line = sec->Lines[i];
			const Sector *other = Neighbour(sec, line);
			if (other == nullptr) continue;
			if ((other->*plane).ZatPoint(line->v1) == height || (other->*plane).ZatPoint(line->v2) == height)
				return const_cast<Sector *>(other);
		}
		return nullptr;
	}

	// The highest floor point or lowest ceiling point over every line vertex of the sector.
	double FindPlanePoint(const Sector *sec, bool ceiling, Vertex **vout)
	{
		const Secplane &plane = ceiling ? sec->ceilingplane : sec->floorplane;
		if (!plane.isSlope())
		{
			if (sec->linecount > 0)
				SetVertex(vout, sec->Lines[0]->v1);
			else if (sec->Level != nullptr && sec->Level->vertexes.Size() > 0)
				SetVertex(vout, &sec->Level->vertexes[0]);
			return ceiling ? plane.D : -plane.D;
		}
		double result = ceiling ? FLT_MAX_HEIGHT : -FLT_MAX_HEIGHT;
		Vertex *spot = nullptr;
		for (int i = 0; i < sec->linecount; i++)
		{
			for (Vertex *v : {sec->Lines[i]->v1, sec->Lines[i]->v2})
			{
				double h = plane.ZatPoint(v);
				if (ceiling ? h < result : h > result)
				{
					result = h;
					spot = v;
				}
			}
		}
		if (spot != nullptr) SetVertex(vout, spot);
		return result;
	}

	DThinker *LiveSlot(DThinker *&slot)
	{
		if (slot != nullptr && slot->IsDestroyed()) slot = nullptr;
		return slot;
	}
} // namespace

double Sector::FindLowestFloorSurrounding(Vertex **vout) const
{
	if (linecount == 0) return GetPlaneTexZ(SECTOR_FLOOR);
	Vertex *spot = Lines[0]->v1;
	double result = floorplane.ZatPoint(spot);
	ForEachNeighbourVertex(this,
	                       [&](const Sector *other, Vertex *v)
	                       {
		                       double h = other->floorplane.ZatPoint(v);
		                       if (h < result && h < floorplane.ZatPoint(v))
		                       {
			                       result = h;
			                       spot = v;
		                       }
	                       });
	SetVertex(vout, spot);
	return result;
}

double Sector::FindHighestFloorSurrounding(Vertex **v) const
{
	return FindExtremePlane(this, false, false, v);
}

double Sector::FindNextHighestFloor(Vertex **v) const
{
	return FindNextPlane(this, false, true, v);
}

double Sector::FindNextLowestFloor(Vertex **v) const
{
	return FindNextPlane(this, false, false, v);
}

double Sector::FindNextLowestCeiling(Vertex **v) const
{
	return FindNextPlane(this, true, false, v);
}

double Sector::FindNextHighestCeiling(Vertex **v) const
{
	return FindNextPlane(this, true, true, v);
}

double Sector::FindLowestCeilingSurrounding(Vertex **v) const
{
	return FindExtremePlane(this, true, true, v);
}

double Sector::FindHighestCeilingSurrounding(Vertex **v) const
{
	return FindExtremePlane(this, true, false, v);
}

Sector *Sector::FindModelFloorSector(double floordestheight) const
{
	return FindModelSector(this, false, floordestheight);
}

Sector *Sector::FindModelCeilingSector(double floordestheight) const
{
	return FindModelSector(this, true, floordestheight);
}

int Sector::FindMinSurroundingLight(int min) const
{
	for (int i = 0; i < linecount; i++)
	{
		const Sector *other = Neighbour(this, Lines[i]);
		if (other != nullptr && other->lightlevel < min) min = other->lightlevel;
	}
	return min;
}

double Sector::FindHighestFloorPoint(Vertex **v) const
{
	return FindPlanePoint(this, false, v);
}

double Sector::FindLowestCeilingPoint(Vertex **v) const
{
	return FindPlanePoint(this, true, v);
}

namespace
{
	// Texture 0 is the null texture; vanilla Doom counted it as a real, short texture, which
	// compat_shortTex restores.
	double ShortestAround(const Sector *sec, int part)
	{
		const bool countnull = sec->Level != nullptr && (sec->Level->compatflags & COMPATF_SHORTTEX);
		const int count = TextureService->Count();
		auto heightOf = [](int texnum)
		{
			FNativeTextureInfo info;
			return TextureService->GetInfo(texnum, &info) ? double(float(info.DisplayHeight)) : 0.0;
		};
		double shortest = std::numeric_limits<float>::max();
		bool found = false;
		for (int i = 0; i < sec->linecount; i++)
		{
			const Line *line = sec->Lines[i];
			if (!(line->flags & ML_TWOSIDED)) continue;
			for (const Side *side : line->sidedef)
			{
				if (side == nullptr) continue;
				const int texnum = side->GetTexture(part).GetIndex();
				if (texnum < (countnull ? 0 : 1) || texnum >= count) continue;
				const double h = heightOf(texnum);
				if (!found || h < shortest) shortest = h;
				found = true;
			}
		}
		return found ? shortest : heightOf(0);
	}
} // namespace

double Sector::FindShortestTextureAround() const
{
	return ShortestAround(this, SIDE_BOTTOM);
}

double Sector::FindShortestUpperAround() const
{
	return ShortestAround(this, SIDE_TOP);
}

Sector *Sector::NextSpecialSector(int type, const Sector *prev) const
{
	for (int i = 0; i < linecount; i++)
	{
		const Sector *other = Neighbour(this, Lines[i]);
		if (other != nullptr && other->special == type && other != prev) return const_cast<Sector *>(other);
	}
	return nullptr;
}

Sector *Sector::NextUnvisitedSpecialSector(int type) const
{
	for (int i = 0; i < linecount; i++)
	{
		const Sector *other = Neighbour(this, Lines[i]);
		// The level-wide visit counter, not this sector's own mark.
		if (other != nullptr && other->special == type && other->validcount != ::validcount)
			return const_cast<Sector *>(other);
	}
	return nullptr;
}

bool Sector::PlaneMoving(int pos)
{
	DThinker *&slot = pos == SECTOR_FLOOR ? floordata : ceilingdata;
	if (LiveSlot(slot) != nullptr) return true;
	return (planes[pos].Flags & PLANEF_BUSY) != 0;
}

DThinker *Sector::GetFloorData()
{
	return LiveSlot(floordata);
}

DThinker *Sector::GetCeilingData()
{
	return LiveSlot(ceilingdata);
}

DThinker *Sector::GetLightingData()
{
	return LiveSlot(lightingdata);
}

DVector2 Sector::ClosestPoint(const DVector2 &in) const
{
	DVector2 best{0, 0};
	double bestDist = HUGE_VAL;
	for (int i = 0; i < linecount; i++)
	{
		const DVector2 a = Lines[i]->v1->p, b = Lines[i]->v2->p;
		const DVector2 d = b - a;
		const double length = d.X * d.X + d.Y * d.Y;
		DVector2 candidate = a;
		if (length != 0)
		{
			const double u = ((in.X - a.X) * d.X + (in.Y - a.Y) * d.Y) / length;
			candidate = u <= 0 ? a : u >= 1 ? b : DVector2{a.X + u * d.X, a.Y + u * d.Y};
		}
		const double dx = in.X - candidate.X, dy = in.Y - candidate.Y;
		const double dist = dx * dx + dy * dy;
		if (dist < bestDist)
		{
			bestDist = dist;
			best = candidate;
		}
	}
	return best;
}

namespace
{
	// Follows the linked portals of one plane an actor could pass from the point, moving the
	// point along. Each step must reach a portal strictly beyond the last one (higher for
	// ceilings, lower for floors), so portals that lead into each other end the walk.
	Sector *FollowLinkedPortals(Sector *sec, int plane, DVector2 &pos)
	{
		const double beyondSign = plane == SECTOR_CEILING ? 1 : -1;
		double planeheight = -FLT_MAX_HEIGHT;
		while (sec->Level != nullptr && sec->PortalIsLinked(plane) && !sec->PortalBlocksMovement(plane) &&
		       beyondSign * sec->GetPortalPlaneZ(plane) > planeheight)
		{
			const DVector2 moved = pos + sec->GetPortalDisplacement(plane);
			Sector *beyond = PlaySimService->SectorAt(sec->Level, moved);
			if (beyond == nullptr) break;
			pos = moved;
			planeheight = beyondSign * sec->GetPortalPlaneZ(plane);
			sec = beyond;
		}
		return sec;
	}
} // namespace

// The planes above and below a point, followed through the linked portals an actor could pass.
double Sector::HighestCeilingAt(const DVector2 &p, Sector **resultsec)
{
	DVector2 pos = p;
	Sector *sec = FollowLinkedPortals(this, SECTOR_CEILING, pos);
	if (resultsec != nullptr) *resultsec = sec;
	return sec->ceilingplane.ZatPoint(pos);
}

double Sector::LowestFloorAt(const DVector2 &p, Sector **resultsec)
{
	DVector2 pos = p;
	Sector *sec = FollowLinkedPortals(this, SECTOR_FLOOR, pos);
	if (resultsec != nullptr) *resultsec = sec;
	return sec->floorplane.ZatPoint(pos);
}

bool IsMoverHeight(double height)
{
	return std::isfinite(height) && height > -FLT_MAX_HEIGHT && height < FLT_MAX_HEIGHT;
}

double PlaneDistThrough(const Secplane &plane, const Vertex *spot, double height)
{
	return PlaneDistAt(plane, spot->p, height);
}

double PlaneDistAt(const Secplane &plane, const DVector2 &point, double height)
{
	return -(plane.normal.X * point.X + plane.normal.Y * point.Y + plane.normal.Z * height);
}

void ClearSectorSpecial(Sector *sec)
{
	const SecSpecial none;
	sec->SetSpecial(&none);
}
