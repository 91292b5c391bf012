// Scrollers: the tick of wall, floor and ceiling scrollers, their saved form and the setters the
// scroll specials use.

#include "simulation/world/scrollers.h"

#include <algorithm>
#include <vector>

#include "simulation/records/actor.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/utility/detmath.h"
#include "simulation/world/interpolations.h"
#include "simulation/world/levelpointers.h"
#include "simulation/records/levelmeshservice.h"
#include "simulation/records/secnode.h"
#include "framework/scriptruntime/objects/serializer.h"

// Shifts wall and plane textures, and carries things on floors or ceilings, by an amount worked
// out afresh each tick. The amount starts from the scroller's speed, may be scaled by how far a
// control sector moved, and may add up over time. InitScroller sets the state and takes the
// interpolations that OnDestroy gives back; Tick works out the amount and passes it to the side,
// the plane or the carry code. Floor carrying collects its sums in the level's Scrolls array. The
// two setters look through STAT_SCROLLER for scrollers to change before they create new ones.
IMPLEMENT_CLASS(DScroller, false, false)

namespace
{
	// The height a displacement scroller follows: floor plus ceiling at the sector's centre.
	double ControlHeight(const Sector *control)
	{
		// Being a sum, it changes when either plane moves: a floor rising by 8 adds 8, while a
		// floor rising by 8 under a ceiling falling by 8 cancels out.
		return control->ceilingplane.ZatPoint(control->centerspot) +
		       control->floorplane.ZatPoint(control->centerspot);
	}

	// A 3D middle texture on a two-sided line moves with its sector, never with a scroller.
	bool MidTextureScrolls(const Side *side)
	{
		const Line *line = side->linedef;
		// Both flags must be set to hold the texture still; either one alone lets it scroll.
		return line == nullptr || (line->flags & (ML_TWOSIDED | ML_3DMIDTEX)) != (ML_TWOSIDED | ML_3DMIDTEX);
	}

	void ScrollPart(Side *side, int part, double sx, double sy)
	{
		side->textures[part].xOffset += sx;
		side->textures[part].yOffset += sy;
		// The level mesh keeps the wall's texture coordinates.
		LevelMeshUpdates->NotifySideTextureChanged(side, part);
	}

	template <class Visit> void ForEachScroller(FLevelLocals *level, Visit &&visit)
	{
		// Visits only the STAT_SCROLLER list, so scrollers have to be created there, as both
		// Create functions do, for the setters to find them.
		TThinkerIterator<DScroller> it(level, STAT_SCROLLER);
		while (DScroller *scroller = it.Next())
			visit(scroller);
	}
} // namespace

// Reads m_Parts, so InitScroller must have stored the parts first. Slots 0, 1 and 2 stand for top,
// middle and bottom, and a part that does not scroll leaves its slot as it was.
void DScroller::InitSide(Side *side)
{
	m_Side = side;
	if (side == nullptr) return;
	side->Flags |= WALLF_NOAUTODECALS;
	if (m_Parts & scw_top) m_Interpolations[0] = side->SetInterpolation(SIDE_TOP);
	if ((m_Parts & scw_mid) && MidTextureScrolls(side))
		m_Interpolations[1] = side->SetInterpolation(SIDE_MID);
	if (m_Parts & scw_bottom) m_Interpolations[2] = side->SetInterpolation(SIDE_BOTTOM);
}

void DScroller::InitScroller(int type, Sector *control, Sector *sector, Side *side, int accel, double dx,
                             double dy, int parts, int affect)
{
	m_Type = type;
	m_dx = dx;
	m_dy = dy;
	m_Sector = sector;
	m_Controller = control;
	m_Accel = accel;
	m_Parts = parts;
	m_Affect = affect;
	m_vdx = m_vdy = 0;
	// Starting from the present height makes the first tick see only movement since creation;
	// starting from 0 would scroll by the whole height at once.
	m_LastHeight = control != nullptr ? ControlHeight(control) : 0;
	if (type == sc_side) InitSide(side);
	if (type == sc_floor && sector != nullptr) m_Interpolations[0] = sector->SetInterpolation(3, false);
	if (type == sc_ceiling && sector != nullptr) m_Interpolations[0] = sector->SetInterpolation(2, false);
	if (type == sc_carry) Level->PrepareCarryVelocities(sector != nullptr ? sector->Index() : -1);
}

void DScroller::InitLineScroller(double dx, double dy, const Line *line, Sector *control, int accel,
                                 int parts)
{
	const double lx = line->delta.X, ly = line->delta.Y;
	// These steps find the line's length. The smaller extent over the larger gives an angle of at
	// most 45 degrees, and the quarter turn added makes the sine act as its cosine. For 30 by 40,
	// m is 40, the sine 0.8 and k 50.
	const double m = std::max(std::fabs(lx), std::fabs(ly)), n = std::min(std::fabs(lx), std::fabs(ly));
	const uint32_t angle = det_BinaryAngle(det_atan2(n, m) * det_RadToBam) + 0x40000000u;
	const double k = m / FQuarterSineTable::Sin(angle);
	// A line without length has no direction to scroll along.
	double sx = 0, sy = 0;
	if (k != 0)
	{
		// Splits the movement into parts along and across the line. For a line of (0, 64), a
		// movement of (0, 2) becomes sx = -2 and sy = 0, purely sideways on the wall.
		sx = -(dy * ly + dx * lx) / k;
		sy = -(dx * ly - dy * lx) / k;
	}
	InitScroller(sc_side, control, nullptr, line->sidedef[0], accel, sx, sy, parts, 15);
}

void DScroller::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("type", m_Type)("dx", m_dx)("dy", m_dy);
	SerializePointer(arc, "sector", ELevelPointerKind::Sector, m_Sector);
	SerializePointer(arc, "side", ELevelPointerKind::Side, m_Side);
	SerializePointer(arc, "control", ELevelPointerKind::Sector, m_Controller);
	arc("lastheight", m_LastHeight)("vdx", m_vdx)("vdy", m_vdy)("accel", m_Accel)("affect", m_Affect);
	arc("parts", m_Parts);
	if (arc.BeginArray("interpolations"))
	{
		// A shorter saved array fills what it has; anything past three is not read.
		const unsigned count = arc.isReading() ? std::min(arc.ArraySize(), 3u) : 3u;
		for (unsigned i = 0; i < count; i++)
			arc(nullptr, m_Interpolations[i]);
		arc.EndArray();
	}
	// A mask of 0 would carry nothing, so a loaded scroller without one gets every bit, the value
	// InitLineScroller also passes.
	if (arc.isReading() && m_Affect == 0) m_Affect = 15;
}

void DScroller::OnDestroy()
{
	// The interpolations are released while the scroller still holds them, before the base class
	// finishes the destruction.
	for (DInterpolation *&interpolation : m_Interpolations)
		ReleaseInterpolationSlot(interpolation);
	Super::OnDestroy();
}

size_t DScroller::PropagateMark()
{
	for (DInterpolation *&interpolation : m_Interpolations)
		GC::Mark(interpolation);
	return Super::PropagateMark();
}

void DScroller::Tick()
{
	double sx = m_dx, sy = m_dy;
	// With a control sector the speed is per unit of height moved. A dx of 0.5 and a floor that
	// rose by 8 give 4 this tick, and a control sector at rest gives 0.
	if (m_Controller != nullptr)
	{
		const double height = ControlHeight(m_Controller);
		const double change = height - m_LastHeight;
		// Stored before the early return below, so that each movement of the control sector is
		// counted once.
		m_LastHeight = height;
		sx *= change;
		sy *= change;
	}
	// An accelerating scroller keeps its sum, so it goes on at the speed reached after the control
	// sector stops. Movement the other way slows it again.
	if (m_Accel != 0)
	{
		m_vdx += sx;
		m_vdy += sy;
		sx = m_vdx;
		sy = m_vdy;
	}
	if (sx == 0 && sy == 0) return;

	switch (m_Type)
	{
	case sc_side:
		if (m_Side == nullptr) break;
		if (m_Parts & scw_top) ScrollPart(m_Side, SIDE_TOP, sx, sy);
		// Tested here as well as in InitSide, so a later change of the line's flags takes effect
		// on the next tick.
		if ((m_Parts & scw_mid) && MidTextureScrolls(m_Side)) ScrollPart(m_Side, SIDE_MID, sx, sy);
		if (m_Parts & scw_bottom) ScrollPart(m_Side, SIDE_BOTTOM, sx, sy);
		break;
	case sc_floor:
	case sc_ceiling:
	{
		if (m_Sector == nullptr) break;
		SectorPlanePart &plane = m_Sector->planes[m_Type == sc_floor ? SECTOR_FLOOR : SECTOR_CEILING];
		const double rotation = plane.angle + plane.baseangle;
		if (rotation != 0)
		{
			const uint32_t angle = det_BinaryAngle(rotation * det_DegToBam);
			const double c = FQuarterSineTable::Cos(angle), s = FQuarterSineTable::Sin(angle);
			// Copies are needed because sx is overwritten before sy is worked out from both.
			const double x = sx, y = sy;
			sx = -x * c + y * s;
			sy = -y * c - x * s;
		}
		plane.xoffs += sx;
		plane.yoffs += sy;
		LevelMeshUpdates->NotifyPlaneLookChanged(m_Sector,
		                                         m_Type == sc_floor ? SECTOR_FLOOR : SECTOR_CEILING);
		break;
	}
	case sc_carry:
		CarryThings(sx, sy);
		break;
	case sc_carry_ceiling:
		CarryCeilingThings();
		break;
	default:
		break;
	}
}

bool DScroller::Affects(const AActor *thing) const
{
	// A thing has one kind, player before monster before the rest. A mask of 6 thus carries
	// players and other things but no monsters.
	const int kind = thing->player != nullptr ? 4 : (thing->flags3 & AF3_ISMONSTER) ? 8 : 2;
	return (m_Affect & kind) != 0;
}

void DScroller::CarryThings(double sx, double sy)
{
	if (m_Sector == nullptr) return;
	// A save holds no accumulator, and a scroller may have come from one.
	Level->PrepareCarryVelocities(m_Sector->Index());
	const unsigned index = unsigned(m_Sector->Index());
	// Scrollers on the same sector add up here, and the bounds check also stops an index of -1,
	// which turns into a huge unsigned number. The mask does not limit this sum, only which things
	// are flagged below; velocities are not touched.
	if (index < Level->Scrolls.Size()) Level->Scrolls[index] += DVector2(sx, sy);
	for (FSecnode *node = m_Sector->touching_thinglist; node != nullptr; node = node->sectorNext)
		if (node->thing != nullptr && Affects(node->thing)) node->thing->flags8 |= AF8_CHECKCARRY;
}

void DScroller::CarryCeilingThings()
{
	if (m_Sector == nullptr) return;
	for (FSecnode *node = m_Sector->touching_thinglist; node != nullptr; node = node->sectorNext)
	{
		AActor *thing = node->thing;
		// Both ceiling flags are required, so a flying thing that merely touches the ceiling is
		// not moved.
		if (thing == nullptr || (thing->flags & AF1_NOCLIP) ||
		    (thing->flags & (AF1_SPAWNCEILING | AF1_NOGRAVITY)) != (AF1_SPAWNCEILING | AF1_NOGRAVITY))
			continue;
		// An exact comparison: a thing whose top is even slightly off the ceiling plane is left
		// alone.
		if (thing->pos.Z + thing->Height != m_Sector->ceilingplane.ZatPoint(thing->pos.X, thing->pos.Y))
			continue;
		if (!Affects(thing)) continue;
		// The fields' own speed: a hanging thing moves with the ceiling, not by its accumulated push.
		thing->Vel.X = m_dx;
		// Velocity is set, not added, so of two such scrollers on one sector the later to run
		// decides.
		thing->Vel.Y = m_dy;
	}
}

DScroller *CreateScroller(FLevelLocals *level, int type, Sector *control, Sector *sector, Side *side,
                          int accel, double dx, double dy, int parts, int affect)
{
	return static_cast<DScroller *>(level->NewThinker(RUNTIME_CLASS(DScroller), STAT_SCROLLER,
	                                                  [&](DThinker *thinker)
	                                                  {
		                                                  static_cast<DScroller *>(thinker)->InitScroller(
		                                                      type, control, sector, side, accel, dx, dy,
		                                                      parts, affect);
	                                                  }));
}

DScroller *CreateLineScroller(FLevelLocals *level, double dx, double dy, const Line *line, Sector *control,
                              int accel, int parts)
{
	return static_cast<DScroller *>(level->NewThinker(
	    RUNTIME_CLASS(DScroller), STAT_SCROLLER,
	    [&](DThinker *thinker)
	    { static_cast<DScroller *>(thinker)->InitLineScroller(dx, dy, line, control, accel, parts); }));
}

void SetSectorScroller(FLevelLocals *level, int tag, int type, double dx, double dy)
{
	bool found = false;
	ForEachScroller(level,
	                [&](DScroller *scroller)
	                {
		                // Scrollers are matched on type as well as tag, so changing the floor
		                // scroll leaves a carrying scroller on the same sector as it is.
		                if (scroller->m_Type != type || scroller->m_Sector == nullptr ||
		                    !level->tags.SectorHasTag(scroller->m_Sector, tag))
			                return;
		                scroller->m_dx = dx;
		                scroller->m_dy = dy;
		                found = true;
	                });
	// One match is enough to stop here: new scrollers are made only if no tagged sector had one of
	// this type. A speed of zero keeps existing scrollers, with nothing new to add each tick, and
	// creates none.
	if (found || (dx == 0 && dy == 0)) return;
	FSectorTagIterator it(level->tags, tag);
	for (int secnum; (secnum = it.Next()) >= 0;)
		CreateScroller(level, type, nullptr, &level->sectors[secnum], nullptr, 0, dx, dy);
}

void SetSideScroller(FLevelLocals *level, int id, int sidechoice, int parts, double dx, double dy)
{
	parts &= DScroller::scw_all;
	if (parts == 0 || sidechoice < 0 || sidechoice > 1) return;
	// The parts must be equal, not merely overlap. A scroller for top and middle is not matched by
	// a request for the top alone, which gets a scroller of its own, and the two then add up on
	// the top.
	auto matches = [&](const DScroller *scroller)
	{
		const Side *side = scroller->m_Side;
		return scroller->m_Type == DScroller::sc_side && side != nullptr && side->linedef != nullptr &&
		       side->linedef->sidedef[sidechoice] == side && level->tags.LineHasID(side->linedef, id) &&
		       scroller->m_Parts == parts;
	};
	std::vector<DScroller *> found;
	ForEachScroller(level,
	                [&](DScroller *scroller)
	                {
		                if (matches(scroller)) found.push_back(scroller);
	                });
	if (dx == 0 && dy == 0)
	{
		// Collected first: destroying unlinks the thinker the iterator stands on.
		for (DScroller *scroller : found)
			scroller->Destroy();
		return;
	}
	// Only the speed changes; a control sector, acceleration or running sum that the scroller has
	// stays in force.
	for (DScroller *scroller : found)
	{
		scroller->m_dx = dx;
		scroller->m_dy = dy;
	}
	FLineIdIterator it(level->tags, id);
	for (int linenum; (linenum = it.Next()) >= 0;)
	{
		Side *side = level->lines[linenum].sidedef[sidechoice];
		// A one-sided line has no second side to scroll.
		if (side == nullptr) continue;
		bool has = false;
		// Sides whose scroller was changed above are passed over, since a second scroller would
		// double their speed.
		for (const DScroller *scroller : found)
			has |= scroller->m_Side == side;
		if (!has) CreateScroller(level, DScroller::sc_side, nullptr, nullptr, side, 0, dx, dy, parts);
	}
}
