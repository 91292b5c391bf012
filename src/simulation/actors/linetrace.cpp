/*
 * Follows a straight ray through the level, one intercept at a time, and describes what stops it.
 * Trace moves the origin through plane portals, fills an FTraceState and runs TraceTraverse, which
 * hands lines to CheckLine and actors to CheckActor and carries the ray through portals. These
 * steps share the sector the ray is in, its floor and ceiling narrowed to the gap between 3D
 * floors, and the distance at which it was entered. CheckLine moves both on, so lines must come in
 * order along the ray. Planes that no intercept revealed are tested after the loop, and the sky
 * rules come last.
 */
#include "simulation/actors/linetrace.h"

#include <cmath>

#include "simulation/records/compatflags.h"
#include "simulation/records/actor.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/actorangles.h"
#include "simulation/actors/linegeometry.h"
#include "simulation/actors/pathtraverse.h"
#include "simulation/actors/portalqueries.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/gamedata/terrain.h"

namespace
{
	// Serves as a height tolerance and as a fraction of the trace: after a line portal the start
	// moves on by MaxDist / 65536, or 0.03125 units for a trace of 2048.
	constexpr double TRACE_EPSILON = 1.0 / 65536;
	constexpr double FLOAT_LIMIT = 3.4028234663852886e38;
	constexpr uint32_t ACTIVATE_IMPACT = 8, ACTIVATE_PCROSS = 32;
	// Facing portals would carry a trace back and forth for ever; past this many it ends.
	constexpr int MAX_PORTAL_PASSES = 64;
	// Bounds the moves of the origin through plane portals before the trace starts; sectors whose
	// portals lead back to each other would otherwise loop for ever.
	constexpr int MAX_PLANE_HOPS = 64;

	double AngleOf(const DVector3 &v)
	{
		return VectorAngle(v.X, v.Y);
	}

	bool Has3DFloors(const Sector *sector)
	{
		return sector != nullptr && sector->e != nullptr && !sector->e->ffloors.IsEmpty();
	}

	// A plane portal of `sector` that a trace passes, with what lies behind it.
	bool PassablePlane(const Sector *sector, int plane, FPlanePassage &out)
	{
		return PlanePortalPassage(sector, plane, out);
	}

	// A swimmable 3D floor is liquid whatever its terrain; any other needs a model whose terrain
	// is liquid and has a splash. FF_INVERTPLANES decides which of the model's planes supplies
	// that terrain.
	bool Is3DFloorLiquid(const F3DFloor *rover)
	{
		if (rover->flags & FF_SWIMMABLE) return true;
		if (rover->model == nullptr) return false;
		const int pos = (rover->flags & FF_INVERTPLANES) ? SECTOR_FLOOR : SECTOR_CEILING;
		const int terrain = rover->model->GetTerrain(pos);
		// Guards the table access: a terrain below 0 or past the end of Terrains counts as not
		// liquid.
		if (terrain < 0 || unsigned(terrain) >= Terrains.Size()) return false;
		const FTerrainDef &def = Terrains[unsigned(terrain)];
		return def.IsLiquid && def.Splash >= 0;
	}

	// One trace in progress. Portals rewrite Start and Vec so that Start + Vec * t stays right for
	// the same t: distances keep counting from the first origin, and MaxDist holds for the whole
	// trace.
	class FTraceState
	{
	public:
		FLevelLocals *Level;
		DVector3 Start, Vec;
		uint32_t ActorMask, WallMask;
		AActor *IgnoreThis;
		FTraceResults *Results;
		// Points at a sector of the level or, where 3D floors narrow it, at a copy in DummySector.
		// Compare it by Index(), not by address, and put it through LevelSector before it goes
		// into the results.
		Sector *CurSector;
		// EnterDist is the distance at which CurSector was entered. HitPlane ignores planes met at
		// or before it, because a plane has no edges and would also be met outside the sector.
		double MaxDist, EnterDist = 0;
		FTraceCallback Callback;
		void *CallbackData;
		uint32_t TraceFlags;
		// False once the ray is found inside a solid 3D floor. CheckLine uses it to choose which
		// 3D floors can stop the ray: solid ones while it is true, shoot-through ones while it is
		// false.
		bool inshootthrough = true;
		double startfrac = 0;
		// Height of the last plane portal passed, at first the origin's. The next one must lie
		// strictly beyond it in the direction of travel, so the ray does not go back through the
		// portal it came by.
		double lastportalheight = 0;
		int ptflags = 0;
		int portalpasses = 0;
		// Keeps TraceTraverse from repeating the liquid test at every intercept within one sector.
		int lastcheckedsector = -1;
		Sector DummySector[2];
		int sectorsel = 0;

		bool TraceTraverse();

	private:
		FPathTraverse *It = nullptr;

		bool HitPlane(const Secplane &plane, FTraceResults &res);
		bool HitPlane(const Secplane &plane) { return HitPlane(plane, *Results); }
		void ClipToSectorFloors();
		// Puts a 3D floor's plane into a sector copy. The copy's portal on that side is cleared,
		// since it belongs to the sector's own plane and not to the one that now stands in for it.
		void SetPlane(Sector *copy, int pos, const F3DFloorPlane &from)
		{
			if (pos == SECTOR_FLOOR)
				copy->floorplane = *from.plane;
			else
				copy->ceilingplane = *from.plane;
			if (from.texture != nullptr) copy->SetTexture(pos, *from.texture);
			copy->Portals[pos] = 0;
		}
		// Maps a copy back to the real sector by its index. The copies live in the trace state and
		// die with it, so a result must not point at them.
		Sector *LevelSector(const Sector *s) const { return &Level->sectors[unsigned(s->Index())]; }
		void FillHit(const DVector3 &hit, double dist, double frac);
		void FillWallHit(const DVector3 &hit, double dist, double frac, Line *line, int side);
		void ReportPortal(const DVector3 &hitpos, const DVector3 &src);
		bool CheckLine(FIntercept in, double dist, const DVector3 &hit, bool recheck);
		bool CheckActor(FIntercept &in, double dist, const DVector3 &hit);
		void PassLinePortal(int index, const FIntercept &in);
		void PassPlanePortal(const FPlanePassage &passage, double frac);
	};

	// Solves normal · (Start + Vec * t) + D = 0 for t. A plane parallel to the ray is no hit, and
	// `res` is written only on success; hit type, texture and sector are left to the caller. Start
	// height 40, Vec.Z -0.5 and a flat floor at 0 give t = 80.
	bool FTraceState::HitPlane(const Secplane &plane, FTraceResults &res)
	{
		const double den = plane.normal.Dot(Vec);
		if (den == 0) return false;
		const double t = -(plane.normal.Dot(Start) + plane.D) / den;
		if (!(t > EnterDist && t < MaxDist)) return false;
		res.HitPos = Start + Vec * t;
		res.HitVector = Vec;
		res.SrcFromTarget = Start;
		res.SrcAngleFromTarget = AngleOf(Vec);
		res.Distance = t;
		res.Fraction = t / MaxDist;
		return true;
	}

	// Replaces CurSector by a copy bounded by the nearest solid 3D floors around the ray's current
	// point. With floor 0, ceiling 128 and a 3D floor from 64 to 80, a ray at 40 gets ceiling 64
	// and one at 100 gets floor 80. The point comes from Start, Vec and startfrac, so these must
	// be up to date before the call.
	void FTraceState::ClipToSectorFloors()
	{
		if (!Has3DFloors(CurSector)) return;
		DummySector[0] = *CurSector;
		Sector *copy = CurSector = &DummySector[0];
		// Slot 0 is taken by CurSector now, so the next sector with 3D floors is copied into slot
		// 1.
		sectorsel = 1;
		const DVector3 pos = Start + Vec * (MaxDist * startfrac);
		double bf = copy->floorplane.ZatPoint(pos.X, pos.Y);
		double bc = copy->ceilingplane.ZatPoint(pos.X, pos.Y);
		for (F3DFloor *rover : copy->e->ffloors)
		{
			if (!(rover->flags & FF_EXISTS)) continue;
			if (Results->Crossed3DWater == nullptr && HitPlane(*rover->top.plane) && Is3DFloorLiquid(rover) &&
			    bf < rover->TopAt(Results->HitPos.X, Results->HitPos.Y))
			{
				Results->Crossed3DWater = rover;
				// HitPlane left the distance to the water here. It goes back to 0 because the end
				// of TraceTraverse reads a nonzero distance as progress already made to HitPos.
				Results->Distance = 0;
				Results->Crossed3DWaterPos = Results->HitPos;
			}
			// Placed after the liquid test, since a floor that lets shots through can still be
			// water.
			if (rover->flags & FF_SHOOTTHROUGH) continue;
			const double t = rover->TopAt(pos.X, pos.Y), b = rover->BottomAt(pos.X, pos.Y);
			if (pos.Z > t)
			{
				if (bf < t)
				{
					SetPlane(copy, SECTOR_FLOOR, rover->top);
					bf = t;
				}
			}
			else if (pos.Z < b)
			{
				if (bc > b)
				{
					SetPlane(copy, SECTOR_CEILING, rover->bottom);
					bc = b;
				}
			}
			else
			{
				// The point is inside the solid, so its bottom and top bound the ray from within:
				// for a 3D floor from 64 to 80, a ray at 70 gets floor 64 and ceiling 80.
				if (bf < b) SetPlane(copy, SECTOR_FLOOR, rover->bottom);
				if (bc > t) SetPlane(copy, SECTOR_CEILING, rover->top);
				inshootthrough = false;
			}
		}
	}

	void FTraceState::FillHit(const DVector3 &hit, double dist, double frac)
	{
		Results->HitPos = hit;
		Results->HitVector = Vec;
		Results->SrcFromTarget = Start;
		Results->SrcAngleFromTarget = AngleOf(Vec);
		Results->Distance = dist;
		Results->Fraction = frac;
	}

	void FTraceState::FillWallHit(const DVector3 &hit, double dist, double frac, Line *line, int side)
	{
		FillHit(hit, dist, frac);
		Results->HitLine = line;
		Results->Side = uint8_t(side);
	}

	// Reports a crossing with HitPos on the near side and SrcFromTarget as the same point on the
	// far side. The callback's answer is ignored, so it cannot stop the trace here.
	void FTraceState::ReportPortal(const DVector3 &hitpos, const DVector3 &src)
	{
		if (!(TraceFlags & TRACE_ReportPortals) || Callback == nullptr) return;
		Results->HitType = TRACE_CrossingPortal;
		Results->HitPos = hitpos;
		Results->SrcFromTarget = src;
		Results->HitVector = Vec;
		Callback(*Results, CallbackData);
	}

	// True lets the trace go on. The height of `hit` against the planes on both sides decides what
	// the ray met. `recheck` marks the second look after a skipped hit, in which WallMask is
	// ignored so that the 3D floors behind the line can be tested.
	bool FTraceState::CheckLine(FIntercept in, double dist, const DVector3 &hit, bool recheck)
	{
		Line *line = in.d.line;
		int side;
		// A line with the ray's sector on both sides gives side 0, wherever the ray comes from.
		if (line->frontsector != nullptr && line->frontsector->Index() == CurSector->Index())
			side = 0;
		else if (line->backsector != nullptr && line->backsector->Index() == CurSector->Index())
			side = 1;
		else if (line->backsector == nullptr)
		{
			// Unclosed sectors: the trace was never in either; take the side it comes from.
			side = 0;
			CurSector = line->frontsector;
		}
		else
		{
			side = PointOnLineSide(Start.X, Start.Y, line);
			CurSector = side == 0 ? line->frontsector : line->backsector;
		}

		Sector *entersector = nullptr;
		// Without ML_TWOSIDED the line is solid even if it has a back sector, because entersector
		// stays null.
		if (line->flags & ML_TWOSIDED) entersector = side == 0 ? line->backsector : line->frontsector;
		// With this compatibility flag, a two-sided line within one sector is passed at once: its
		// specials are activated, but heights, WallMask and callback are not consulted.
		if ((Level->compatflags & COMPATF_TRACE) && entersector != nullptr &&
		    line->frontsector == line->backsector && !recheck)
		{
			if (TraceFlags & TRACE_PCross) line->Activate(IgnoreThis, side, ACTIVATE_PCROSS);
			if (TraceFlags & TRACE_Impact) line->Activate(IgnoreThis, side, ACTIVATE_IMPACT);
			return true;
		}

		const double ff = CurSector->floorplane.ZatPoint(hit.X, hit.Y);
		const double fc = CurSector->ceilingplane.ZatPoint(hit.X, hit.Y);
		double bf = 0, bc = 0;
		if (entersector != nullptr)
		{
			bf = entersector->floorplane.ZatPoint(hit.X, hit.Y);
			bc = entersector->ceilingplane.ZatPoint(hit.X, hit.Y);
		}

		const Sector *hs = CurSector->heightsec;
		if (hs != nullptr && !(CurSector->MoreFlags & SECMF_IGNOREHEIGHTSEC) &&
		    Results->CrossedWater == nullptr && Start.Z > hs->floorplane.ZatPoint(Start.X, Start.Y) &&
		    hit.Z <= hs->floorplane.ZatPoint(hit.X, hit.Y) && HitPlane(hs->floorplane))
		{
			Results->CrossedWater = LevelSector(CurSector);
			Results->Distance = 0;
			Results->CrossedWaterPos = Results->HitPos;
		}

		const Secplane *plane = nullptr;
		bool wall = false;
		if (hit.Z <= ff)
		{
			Results->HitType = TRACE_HitFloor;
			Results->HitTexture = CurSector->GetTexture(SECTOR_FLOOR);
			plane = &CurSector->floorplane;
		}
		else if (hit.Z >= fc)
		{
			Results->HitType = TRACE_HitCeiling;
			Results->HitTexture = CurSector->GetTexture(SECTOR_CEILING);
			plane = &CurSector->ceilingplane;
		}
		else if (entersector == nullptr)
		{
			wall = true;
			Results->Tier = TIER_Middle;
		}
		else if (hit.Z < bf)
		{
			wall = true;
			Results->Tier = TIER_Lower;
		}
		else if (hit.Z > bc || ((line->flags & WallMask) && !recheck))
		{
			// Either the ray is above the opening, or it is within it and a flag in WallMask
			// blocks the line. With an opening from 24 to 96, a blocked ray at 50 is TIER_Middle
			// and a ray at 100 is TIER_Upper.
			wall = true;
			Results->Tier = hit.Z <= bf ? TIER_Lower : hit.Z >= bc ? TIER_Upper : TIER_Middle;
		}
		else
		{
			bool ffloorhit = false;
			if (Has3DFloors(entersector))
			{
				// The level's sector must stay as it is, so the gap the ray enters is worked out
				// on a copy, as in ClipToSectorFloors.
				Sector *copy = &DummySector[sectorsel];
				*copy = *entersector;
				sectorsel ^= 1;
				entersector = copy;
				for (F3DFloor *rover : copy->e->ffloors)
				{
					if (!(rover->flags & FF_EXISTS)) continue;
					if (((rover->flags & FF_SHOOTTHROUGH) != 0) == inshootthrough) continue;
					const double t = rover->TopAt(hit.X, hit.Y), b = rover->BottomAt(hit.X, hit.Y);
					if (hit.Z > t)
					{
						// A 3D floor may meet a sloped sector floor exactly at this line and stand
						// above it further in. Lowering bf a little makes the next test choose the
						// 3D floor: with both at 32, bf becomes 32 - 1/65536. The height at the
						// sector's centre tells this from two planes that coincide throughout. The
						// ceiling case below mirrors it.
						if (std::fabs(bf - t) < TRACE_EPSILON &&
						    t > copy->floorplane.ZatPoint(copy->centerspot.X, copy->centerspot.Y))
							bf = t - TRACE_EPSILON;
						if (t > bf)
						{
							SetPlane(copy, SECTOR_FLOOR, rover->top);
							bf = t;
						}
					}
					else if (hit.Z < b)
					{
						if (std::fabs(bc - b) < TRACE_EPSILON &&
						    copy->ceilingplane.ZatPoint(copy->centerspot.X, copy->centerspot.Y) > b)
							bc = b + TRACE_EPSILON;
						if (bc > b)
						{
							SetPlane(copy, SECTOR_CEILING, rover->bottom);
							bc = b;
						}
					}
					else
					{
						// Neither above nor below it, the ray runs into this 3D floor's side.
						Results->HitType = TRACE_HitWall;
						Results->Tier = TIER_FFloor;
						Results->ffloor = rover;
						if ((TraceFlags & TRACE_Impact) && line->special != 0)
							line->Activate(IgnoreThis, side, ACTIVATE_IMPACT);
						ffloorhit = true;
						break;
					}
				}
			}
			if (ffloorhit)
			{
				// This is the sector the ray comes from, although the 3D floor belongs to the one
				// behind the line.
				Results->HitSector = LevelSector(CurSector);
				FillWallHit(hit, dist, in.frac, line, side);
			}
			else
			{
				Results->HitType = TRACE_HitNone;
				// A recheck enters the next sector right here, without activating the line or
				// asking the callback again.
				if (recheck)
				{
					CurSector = entersector;
					EnterDist = dist;
					return true;
				}
				if (TraceFlags & TRACE_PCross) line->Activate(IgnoreThis, side, ACTIVATE_PCROSS);
				if (TraceFlags & TRACE_Impact) line->Activate(IgnoreThis, side, ACTIVATE_IMPACT);
			}
		}

		if (wall)
		{
			Results->HitType = TRACE_HitWall;
			if ((TraceFlags & TRACE_Impact) && !recheck) line->Activate(IgnoreThis, side, ACTIVATE_IMPACT);
		}

		// A 3D floor's side is already filled in. For a floor or ceiling, HitPlane moves the hit
		// from the line to the plane itself.
		if (Results->HitType != TRACE_HitNone &&
		    !(Results->HitType == TRACE_HitWall && Results->Tier == TIER_FFloor))
		{
			Results->HitSector = LevelSector(CurSector);
			if (plane != nullptr && !HitPlane(*plane))
			{
				// The plane lies beyond the trace or along it: the line stops the trace instead,
				// unless the opening behind lets it through.
				if (entersector == nullptr || hit.Z <= bf || hit.Z >= bc)
				{
					Results->HitType = TRACE_HitWall;
					Results->Tier = entersector == nullptr ? TIER_Middle
					                : hit.Z <= bf          ? TIER_Lower
					                                       : TIER_Upper;
					if (TraceFlags & TRACE_Impact) line->Activate(IgnoreThis, side, ACTIVATE_IMPACT);
				}
				else
				{
					Results->HitType = TRACE_HitNone;
				}
			}
			if (Results->HitType == TRACE_HitWall) FillWallHit(hit, dist, in.frac, line, side);
		}

		if (Results->HitType != TRACE_HitNone && Callback != nullptr)
		{
			// After a line or plane, TRACE_Continue keeps the hit and so ends the trace.
			// TRACE_ContinueOutOfBounds goes on but leaves CurSector and EnterDist alone, so the
			// ray still counts as being in the sector it left.
			switch (Callback(*Results, CallbackData))
			{
			case TRACE_Stop:
				return false;
			case TRACE_Abort:
				Results->HitType = TRACE_HitNone;
				return false;
			case TRACE_ContinueOutOfBounds:
				return true;
			case TRACE_Skip:
				Results->HitType = TRACE_HitNone;
				if (!recheck && (TraceFlags & TRACE_3DCallback))
				{
					if (entersector == nullptr) return false;
					if (Has3DFloors(entersector)) return CheckLine(in, dist, hit, true);
				}
				break;
			default:
				break;
			}
		}

		// A passed line or a skipped hit moves the ray into the next sector, whose planes count
		// from this distance on. A skipped hit on a line with nothing behind it ends the trace.
		if (Results->HitType == TRACE_HitNone && entersector != nullptr)
		{
			CurSector = entersector;
			EnterDist = dist;
			return true;
		}
		return false;
	}

	// True lets the trace go on. The actor is a box of its radius, Height tall from pos.Z. A ray
	// above or below it at the intercept may still come down on its top or rise into its bottom,
	// so `meet` moves the hit there.
	bool FTraceState::CheckActor(FIntercept &in, double dist, const DVector3 &hitIn)
	{
		AActor *actor = in.d.thing;
		DVector3 hit = hitIn;
		double hitdist = dist;
		const double top = actor->pos.Z + actor->Height, bottom = actor->pos.Z;
		auto meet = [&](double z)
		{
			const double t = (z - Start.Z) / Vec.Z;
			if (t > MaxDist) return false;
			// Kept in step with hitdist, since FillHit takes the fraction from it.
			in.frac = t / MaxDist;
			hit = Start + Vec * t;
			hitdist = t;
			return std::fabs(hit.X - actor->pos.X) <= actor->radius &&
			       std::fabs(hit.Y - actor->pos.Y) <= actor->radius;
		};
		// From height 60 with Vec.Z -0.1, an intercept at distance 30 lies at 57, above a top of
		// 56. `meet` gives t = 40, a hit if that point is within the radius on both axes. Testing
		// the sign of Vec.Z first also keeps `meet` from dividing by 0.
		if (hit.Z > top)
		{
			if (Vec.Z >= 0 || !meet(top)) return true;
		}
		else if (hit.Z < bottom)
		{
			if (Vec.Z <= 0 || !meet(bottom)) return true;
		}

		// The actor may be in another gap of the same sector. CurSector is narrowed to the ray's
		// gap, so a hit beyond its floor or ceiling means that plane comes first, unless it is a
		// portal the ray can pass.
		if (Has3DFloors(CurSector))
		{
			FPlanePassage passage;
			const Secplane *plane = nullptr;
			if (hit.Z > CurSector->ceilingplane.ZatPoint(hit.X, hit.Y) &&
			    !PassablePlane(CurSector, SECTOR_CEILING, passage))
			{
				Results->HitType = TRACE_HitCeiling;
				Results->HitTexture = CurSector->GetTexture(SECTOR_CEILING);
				plane = &CurSector->ceilingplane;
			}
			else if (hit.Z < CurSector->floorplane.ZatPoint(hit.X, hit.Y) &&
			         !PassablePlane(CurSector, SECTOR_FLOOR, passage))
			{
				Results->HitType = TRACE_HitFloor;
				Results->HitTexture = CurSector->GetTexture(SECTOR_FLOOR);
				plane = &CurSector->floorplane;
			}
			if (plane != nullptr)
			{
				Results->HitSector = LevelSector(CurSector);
				// A plane out of the ray's reach stops nothing, and the actor is hit after all.
				if (!HitPlane(*plane))
				{
					Results->HitType = TRACE_HitNone;
				}
				else
				{
					if (Callback == nullptr) return false;
					switch (Callback(*Results, CallbackData))
					{
					case TRACE_Stop:
						return false;
					// Going on past the plane leaves out the actor behind it.
					case TRACE_Continue:
					case TRACE_ContinueOutOfBounds:
						return true;
					case TRACE_Skip:
						Results->HitType = TRACE_HitNone;
						return true;
					case TRACE_Abort:
						Results->HitType = TRACE_HitNone;
						return false;
					default:
						break;
					}
				}
			}
		}

		Results->HitType = TRACE_HitActor;
		FillHit(hit, hitdist, in.frac);
		Results->HitActor = actor;
		if (Callback == nullptr) return false;
		switch (Callback(*Results, CallbackData))
		{
		case TRACE_Skip:
			Results->HitType = TRACE_HitNone;
			return true;
		case TRACE_Abort:
			Results->HitType = TRACE_HitNone;
			return false;
		case TRACE_Stop:
			return false;
		// The trace goes on with HitType still at TRACE_HitActor; CheckLine sets it anew when a
		// later line is tested.
		default:
			return true;
		}
	}

	// Moves origin and direction into the coordinates beyond a line portal, turning the direction
	// about the vertical axis; its Z part stays.
	void FTraceState::PassLinePortal(int index, const FIntercept &in)
	{
		FLinePortalPassage passage;
		LinePortalPassage(in.d.line, passage);
		// Taken before Start and Vec change, and translated below for the report.
		const DVector3 hit = Start + Vec * (in.frac * MaxDist);
		// A little past the line, so that the sector look-up lands beyond it. For MaxDist 2048 and
		// frac 0.25, EnterDist is 512.03125.
		const double e = in.frac + TRACE_EPSILON;
		EnterDist = MaxDist * e;
		const DVector2 s = passage.TranslateXY(DVector2(Start.X, Start.Y));
		Start = DVector3(s.X, s.Y, passage.TranslateZ(Start.Z));
		Vec = DVector3(Vec.X * passage.cosine - Vec.Y * passage.sine,
		               Vec.X * passage.sine + Vec.Y * passage.cosine, Vec.Z);
		// Translated as well, to stay comparable with plane heights on the far side.
		lastportalheight = passage.TranslateZ(lastportalheight);
		const DVector3 at = Start + Vec * EnterDist;
		CurSector = Level->PointInSector(at.X, at.Y);
		inshootthrough = true;
		startfrac = e;
		if (passage.type != LINEPORTAL_LINKED) Results->unlinked = true;
		It->PortalRelocate(index, ptflags);
		const DVector2 src = passage.TranslateXY(DVector2(hit.X, hit.Y));
		ReportPortal(hit, DVector3(src.X, src.Y, passage.TranslateZ(hit.Z)));
	}

	// A plane portal shifts X and Y alone; direction and height stay. `frac` is where the ray
	// reaches the plane, not the intercept that revealed it.
	void FTraceState::PassPlanePortal(const FPlanePassage &passage, double frac)
	{
		const double dist = frac * MaxDist;
		const DVector2 o = passage.displacement;
		const DVector3 hit = Start + Vec * dist;
		Start.X += o.X;
		Start.Y += o.Y;
		CurSector = Level->PointInSector(hit.X + o.X, hit.Y + o.Y);
		inshootthrough = true;
		EnterDist = dist;
		startfrac = frac;
		It->PortalRelocate(o, ptflags, frac);
		ReportPortal(hit, DVector3(hit.X + o.X, hit.Y + o.Y, hit.Z));
		// Comes last: it needs the moved Start, the new startfrac and the new sector, and it may
		// clear the inshootthrough set above.
		ClipToSectorFloors();
	}

	// Runs the ray to its end and completes the results; false when nothing was hit. CurSector is
	// narrowed first, because the first line is already judged by its planes.
	bool FTraceState::TraceTraverse()
	{
		ClipToSectorFloors();
		FPathTraverse it(Level, Start.X, Start.Y, Vec.X * MaxDist, Vec.Y * MaxDist, ptflags | PT_DELTA,
		                 startfrac);
		It = &it;
		int index;
		while ((index = it.Next()) >= 0)
		{
			// A copy, since CheckActor changes its fraction when it moves a hit.
			FIntercept in = FPathTraverse::Intercept(index);
			if (Results->Crossed3DWater == nullptr && Has3DFloors(CurSector) &&
			    CurSector->Index() != lastcheckedsector)
			{
				lastcheckedsector = CurSector->Index();
				for (F3DFloor *rover : CurSector->e->ffloors)
				{
					if (!(rover->flags & FF_EXISTS) || !Is3DFloorLiquid(rover)) continue;
					if (!HitPlane(*rover->top.plane)) continue;
					const DVector3 &p = Results->HitPos;
					// A surface at or below the sector's floor is out of reach and is no crossing.
					if (rover->TopAt(p.X, p.Y) > CurSector->floorplane.ZatPoint(p.X, p.Y))
					{
						Results->Crossed3DWater = rover;
						Results->Distance = 0;
						Results->Crossed3DWaterPos = p;
					}
				}
			}

			const double dist = in.frac * MaxDist;
			const double hitz = Start.Z + Vec.Z * dist;

			FPlanePassage passage;
			if (portalpasses < MAX_PORTAL_PASSES)
			{
				// An intercept past a portal plane belongs to space the ray never enters, so the
				// portal is taken and the intercept dropped. With Start.Z 0, Vec.Z -0.5, MaxDist
				// 1024 and a floor portal at -64, the fraction is -64 / -512 = 0.125, or distance
				// 128.
				if (Vec.Z < 0 && PassablePlane(CurSector, SECTOR_FLOOR, passage) && hitz < passage.planeZ &&
				    passage.planeZ < lastportalheight)
				{
					lastportalheight = passage.planeZ;
					portalpasses++;
					PassPlanePortal(passage, (passage.planeZ - Start.Z) / (Vec.Z * MaxDist));
					continue;
				}
				if (Vec.Z > 0 && PassablePlane(CurSector, SECTOR_CEILING, passage) && hitz > passage.planeZ &&
				    passage.planeZ > lastportalheight)
				{
					lastportalheight = passage.planeZ;
					portalpasses++;
					PassPlanePortal(passage, (passage.planeZ - Start.Z) / (Vec.Z * MaxDist));
					continue;
				}
			}

			const DVector3 hit(Start.X + Vec.X * dist, Start.Y + Vec.Y * dist, hitz);
			bool keepGoing;
			if (in.isLine)
			{
				Line *line = in.d.line;
				FLinePortalPassage lp;
				const bool portal = line->portalindex != -1 && LinePortalPassage(line, lp) &&
				                    (lp.flags & LINEPORTALF_TRACES) && portalpasses < MAX_PORTAL_PASSES;
				// A portal is entered from its front and, if the line has a back sector, between
				// that sector's floor and ceiling. Otherwise CheckLine treats it as an ordinary
				// line, so a ray too high or too low can hit the wall.
				if (portal && PointOnLineSidePrecise(Start.X, Start.Y, line) == 0 &&
				    (line->backsector == nullptr ||
				     (hitz >= line->backsector->floorplane.ZatPoint(hit.X, hit.Y) &&
				      hitz <= line->backsector->ceilingplane.ZatPoint(hit.X, hit.Y))) &&
				    (lp.type == LINEPORTAL_LINKED || !(TraceFlags & TRACE_PortalRestrict)))
				{
					portalpasses++;
					PassLinePortal(index, in);
					continue;
				}
				keepGoing = CheckLine(in, dist, hit, false);
			}
			else
			{
				AActor *actor = in.d.thing;
				// A mask with all bits set takes even actors that have no flags set.
				if (actor == IgnoreThis || (ActorMask != 0xffffffffu && !(ActorMask & actor->flags)))
					continue;
				keepGoing = CheckActor(in, dist, hit);
			}
			if (!keepGoing) break;
		}
		It = nullptr;

		// The ray may end on a plane before any line reveals it: one going straight down crosses
		// no line and is stopped here.
		if (Results->HitType == TRACE_HitNone)
		{
			FPlanePassage passage;
			if (!PassablePlane(CurSector, SECTOR_FLOOR, passage) && HitPlane(CurSector->floorplane))
			{
				Results->HitType = TRACE_HitFloor;
				Results->HitTexture = CurSector->GetTexture(SECTOR_FLOOR);
			}
			else if (!PassablePlane(CurSector, SECTOR_CEILING, passage) && HitPlane(CurSector->ceilingplane))
			{
				Results->HitType = TRACE_HitCeiling;
				Results->HitTexture = CurSector->GetTexture(SECTOR_CEILING);
			}
		}
		// Actor hits get their sector here; CheckActor does not set one for them.
		Results->HitSector = LevelSector(CurSector);

		const Sector *hs = CurSector->heightsec;
		if (Results->CrossedWater == nullptr && hs != nullptr &&
		    Start.Z > hs->floorplane.ZatPoint(Start.X, Start.Y) &&
		    Results->HitPos.Z <= hs->floorplane.ZatPoint(Results->HitPos.X, Results->HitPos.Y))
		{
			// HitPlane overwrites the hit it is given, so the water point is worked out on a copy
			// and the real hit survives.
			FTraceResults scratch = *Results;
			if (HitPlane(hs->floorplane, scratch))
			{
				Results->CrossedWater = Results->HitSector;
				Results->CrossedWaterPos = scratch.HitPos;
			}
		}

		if (Results->HitType == TRACE_HitNone)
		{
			if (Results->Distance != 0)
				Results->HitPos = Results->HitPos + Vec * (MaxDist - Results->Distance);
			else
				Results->HitPos = Start + Vec * MaxDist;
			Results->SrcFromTarget = Start;
			Results->HitVector = Vec;
			Results->SrcAngleFromTarget = AngleOf(Vec);
			Results->Fraction = 1;
			Results->Distance = MaxDist;
		}

		if (Results->HitType == TRACE_HitFloor || Results->HitType == TRACE_HitCeiling)
		{
			// A narrowed plane may have come from a 3D floor. The real sector shows it: with its
			// floor at 0 and a 3D floor's top at 64, a floor hit at 64 matches the 3D floor and
			// not the sector.
			Sector *hsec = Results->HitSector;
			const bool floor = Results->HitType == TRACE_HitFloor;
			const DVector3 &p = Results->HitPos;
			if (Has3DFloors(hsec))
			{
				const double own =
				    floor ? hsec->floorplane.ZatPoint(p.X, p.Y) : hsec->ceilingplane.ZatPoint(p.X, p.Y);
				for (F3DFloor *rover : hsec->e->ffloors)
				{
					if (!(rover->flags & FF_EXISTS)) continue;
					const double z = floor ? rover->TopAt(p.X, p.Y) : rover->BottomAt(p.X, p.Y);
					if (std::fabs(z - p.Z) <= TRACE_EPSILON && std::fabs(z - own) > TRACE_EPSILON)
					{
						Results->ffloor = rover;
						break;
					}
				}
			}
		}
		return Results->HitType != TRACE_HitNone;
	}

	// Sky is a floor or ceiling with the sky texture, or the upper part of a wall between two sky
	// ceilings, where the sky is seen instead of a wall.
	bool IsSkyHit(const FTraceResults &res)
	{
		const int sky = TextureService->SkyFlat();
		if (res.HitType == TRACE_HitFloor || res.HitType == TRACE_HitCeiling)
			return res.HitTexture.GetIndex() == sky;
		if (res.HitType == TRACE_HitWall && res.Tier == TIER_Upper && res.HitLine != nullptr)
		{
			const Line *l = res.HitLine;
			return l->frontsector != nullptr && l->backsector != nullptr &&
			       l->frontsector->GetTexture(SECTOR_CEILING).GetIndex() == sky &&
			       l->backsector->GetTexture(SECTOR_CEILING).GetIndex() == sky;
		}
		return false;
	}
} // namespace

bool Trace(const DVector3 &start, Sector *sector, const DVector3 &direction, double maxDist,
           uint32_t actorMask, uint32_t wallMask, AActor *ignore, FTraceResults &res, int traceFlags,
           FTraceCallback callback, void *callbackData)
{
	res = FTraceResults();
	// Nothing to follow: no distance is no hit, not a division by zero.
	if (sector == nullptr || !(maxDist > 0)) return false;
	// Carries the reports at the start and end, so that they leave the real results alone.
	FTraceResults temp;
	temp.Distance = temp.Fraction = FLOAT_LIMIT;

	FLevelLocals *level = sector->Level;
	DVector3 origin = start;
	// Through the linked ceiling portals the origin lies above, else the floor portals it lies
	// at or below.
	FPlanePassage passage;
	// An origin exactly on the plane goes through a floor portal but not through a ceiling portal.
	auto hop = [&](int plane)
	{
		bool moved = false;
		for (int hops = 0; hops < MAX_PLANE_HOPS && PassablePlane(sector, plane, passage) &&
		                   (plane == SECTOR_CEILING ? origin.Z > passage.planeZ : passage.planeZ >= origin.Z);
		     hops++)
		{
			origin.X += passage.displacement.X;
			origin.Y += passage.displacement.Y;
			sector = level->PointInSector(origin.X, origin.Y);
			moved = true;
		}
		return moved;
	};
	// Floor portals are tried only if no ceiling portal moved the origin, so it is not sent
	// straight back.
	if (!hop(SECTOR_CEILING)) hop(SECTOR_FLOOR);

	FTraceState state;
	state.Level = level;
	state.Start = origin;
	state.Vec = direction;
	state.ActorMask = actorMask;
	state.WallMask = wallMask;
	state.IgnoreThis = ignore;
	state.Results = &res;
	state.CurSector = sector;
	state.MaxDist = maxDist;
	state.Callback = callback;
	state.CallbackData = callbackData;
	state.TraceFlags = uint32_t(traceFlags);
	// With an actor mask of 0 the path collects lines only.
	state.ptflags = actorMask != 0 ? PT_ADDLINES | PT_ADDTHINGS | PT_COMPATIBLE : PT_ADDLINES;
	state.lastportalheight = origin.Z;

	bool hit;
	if ((traceFlags & TRACE_ReportPortals) && callback != nullptr)
	{
		temp.HitType = TRACE_CrossingPortal;
		temp.HitPos = temp.SrcFromTarget = origin;
		temp.HitVector = direction;
		callback(temp, callbackData);
		hit = state.TraceTraverse();
		temp.HitType = TRACE_CrossingPortal;
		// A miss has an end point too, so this report has a position either way. It comes before
		// the sky rules and may describe a hit they turn into a miss.
		temp.HitPos = temp.SrcFromTarget = res.HitPos;
		temp.HitVector = state.Vec;
		callback(temp, callbackData);
	}
	else
	{
		hit = state.TraceTraverse();
	}
	if (!hit) return false;
	// Without flags a sky hit stays an ordinary hit.
	if (traceFlags == 0) return true;

	if (IsSkyHit(res))
	{
		// Tested first, so TRACE_HitSky wins when TRACE_NoSky is set as well.
		if (traceFlags & TRACE_HitSky)
		{
			res.HitType = TRACE_HasHitSky;
			return true;
		}
		if (traceFlags & TRACE_NoSky)
		{
			res.HitType = TRACE_HitNone;
			return false;
		}
	}
	return true;
}
