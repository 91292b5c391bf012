// Sector and line portal records: creation, finishing, retargeting and the translations.
#include "simulation/world/portals.h"

#include <cmath>

#include "simulation/records/actor.h"
#include "framework/utility/detmath.h"
#include "framework/utility/printf.h"
#include "simulation/world/specialhandlers.h"

namespace
{
	constexpr double DegreesToRadians = 0.017453292519943295;
	constexpr double RadiansToDegrees = 57.29577951308232;

	bool SideOnPolyobject(const Side *side)
	{
		return side != nullptr && (side->Flags & WALLF_POLYOBJ) != 0;
	}

	FLevelLocals *LevelOf(const Line *line)
	{
		return line != nullptr && line->frontsector != nullptr ? line->frontsector->Level : nullptr;
	}

	double LineAngleDegrees(const Line *line)
	{
		return det_atan2(line->delta.Y, line->delta.X) * RadiansToDegrees;
	}
} // namespace

FLinePortal *GetLinePortal(const Line *line)
{
	FLevelLocals *level = LevelOf(line);
	if (level == nullptr) return nullptr;
	// Unsigned, a negative index turns into a huge one, so the single size test covers both ends.
	// The pointer reaches into linePortals and must not be kept while that array grows.
	const uint32_t index = uint32_t(line->portalindex);
	return index < level->linePortals.Size() ? &level->linePortals[index] : nullptr;
}

FSectorPortal *GetSectorPortal(const Sector *sector, int plane)
{
	if (sector == nullptr || sector->Level == nullptr || plane < 0 || plane > 1) return nullptr;
	const uint32_t index = uint32_t(sector->Portals[plane]);
	FLevelLocals *level = sector->Level;
	return index < level->sectorPortals.Size() ? &level->sectorPortals[index] : nullptr;
}

unsigned FLevelLocals::AddSectorPortal(int type, int plane, Sector *origin, Sector *destination,
                                       const DVector2 &displacement)
{
	FSectorPortal portal;
	portal.mType = type;
	portal.mPlane = plane;
	portal.mOrigin = origin;
	portal.mDestination = destination;
	portal.mDisplacement = displacement;
	// A linked portal remembers the height of its origin's plane at creation, which
	// CheckPortalPlane and CollectPortalGroups later compare with; other types get
	// PORTAL_NO_PLANE.
	portal.mPlaneZ = type == PORTS_LINKEDPORTAL && origin != nullptr && plane >= 0 && plane <= 1
	                     ? origin->GetPlaneTexZ(plane)
	                     : PORTAL_NO_PLANE;
	sectorPortals.Push(portal);
	return sectorPortals.Size() - 1;
}

unsigned FLevelLocals::AddStackedSectorPortal(AActor *point, int plane)
{
	FSectorPortal portal;
	portal.mType = PORTS_STACKEDSECTORTHING;
	portal.mPlane = plane;
	portal.mOrigin = point->target != nullptr ? point->target->CurSector : nullptr;
	portal.mDestination = point->CurSector;
	portal.mPlaneZ = PORTAL_NO_PLANE;
	portal.mSkybox = point;
	sectorPortals.Push(portal);
	return sectorPortals.Size() - 1;
}

unsigned FLevelLocals::GetPortal(int type, int plane, Sector *origin, Sector *destination,
                                 const DVector2 &displacement)
{
	// Portal lines that describe the same portal share its one record.
	for (unsigned i = 0; i < sectorPortals.Size(); i++)
	{
		const FSectorPortal &portal = sectorPortals[i];
		if (portal.mType == type && portal.mPlane == plane && portal.mOrigin == origin &&
		    portal.mDestination == destination && portal.mDisplacement == displacement)
			return i;
	}
	return AddSectorPortal(type, plane, origin, destination, displacement);
}

unsigned FLevelLocals::GetStackPortal(AActor *point, int plane)
{
	return AddStackedSectorPortal(point, plane);
}

Line *FLevelLocals::FindPortalDestination(const Line *line, int id, int special)
{
	return FindPortalDestinationLine(line, id, special == 0 ? -1 : special);
}

unsigned FLevelLocals::GetSkyboxPortal(AActor *actor)
{
	if (actor == nullptr) return 1;
	for (unsigned i = 0; i < sectorPortals.Size(); i++)
	{
		AActor *&camera = sectorPortals[i].mSkybox;
		if (camera != nullptr && camera->IsDestroyed()) camera = nullptr;
		if (camera == actor) return i;
	}
	FSectorPortal portal;
	portal.mType = PORTS_SKYVIEWPOINT;
	portal.mFlags = actor->GetClass()->IsDescendantOf(FName("SkyCamCompat")) ? 0 : PORTSF_SKYFLATONLY;
	portal.mSkybox = actor;
	portal.mDestination = actor->CurSector;
	sectorPortals.Push(portal);
	return sectorPortals.Size() - 1;
}

// Returns the first other line with the id, in the order of the iterator; a special of -1 accepts
// any line. An id of 0 finds nothing, and the source is skipped so that a line cannot lead to
// itself.
Line *FindPortalDestinationLine(const Line *source, int id, int special)
{
	if (id == 0 || source == nullptr || source->frontsector == nullptr) return nullptr;
	FLevelLocals *level = source->frontsector->Level;
	FLineIdIterator it(level->tags, id);
	int index;
	while ((index = it.Next()) >= 0)
	{
		Line *line = &level->lines[index];
		if (line == source) continue;
		if (special == -1 || line->special == special) return line;
	}
	return nullptr;
}

void UpdatePortalRotation(FLinePortal *portal)
{
	if (portal == nullptr || portal->mDestination == nullptr) return;
	if (portal->mType == PORTT_LINKED)
	{
		portal->mAngleDiff = 0;
		portal->mSinRot = 0;
		portal->mCosRot = 1;
		return;
	}
	// Two lines face each other when they run in opposite directions, hence the half turn: an
	// origin at 0 degrees and a destination at 180 give 360, which is no rotation, while two lines
	// at 0 give 180.
	const double angle = LineAngleDegrees(portal->mDestination) - LineAngleDegrees(portal->mOrigin) + 180;
	portal->mAngleDiff = angle;
	portal->mSinRot = det_sin(angle * DegreesToRadians);
	portal->mCosRot = det_cos(angle * DegreesToRadians);
	if (SideOnPolyobject(portal->mOrigin->sidedef[0]) || SideOnPolyobject(portal->mDestination->sidedef[0]))
		portal->mFlags |= PORTF_POLYOBJ;
	else
		portal->mFlags &= ~PORTF_POLYOBJ;
}

void FLevelLocals::ValidateLinePortal(FLinePortal *portal)
{
	Line *origin = portal->mOrigin;
	if (origin == nullptr)
	{
		// Only a damaged saved game leaves a portal without its line.
		portal->mFlags = 0;
		return;
	}
	if (portal->mType != PORTT_VISUAL && origin->backsector == nullptr &&
	    !SideOnPolyobject(origin->sidedef[0]))
	{
		Printf(
		    "\034GWarning: Traversable portals must have a back-sector and empty space behind them (or be on "
		    "a polyobject)! Changing line %d to visual-portal!\n",
		    origin->Index());
		portal->mType = PORTT_VISUAL;
		portal->mDefFlags &= ~(PORTF_PASSABLE | PORTF_SOUNDTRAVERSE | PORTF_INTERACTIVE);
	}

	Line *destination = portal->mDestination;
	if (destination == nullptr)
	{
		portal->mFlags = 0;
	}
	else
	{
		const uint32_t back = uint32_t(destination->portalindex);
		const bool linksBack = back < linePortals.Size() && linePortals[back].mDestination == origin;
		if (linksBack)
		{
			portal->mFlags = portal->mDefFlags;
			if (portal->mType == PORTT_LINKED)
			{
				if (linePortals[back].mType == PORTT_LINKED)
					portal->mDisplacement = destination->v2->p - origin->v1->p;
				else
					portal->mType = PORTT_INTERACTIVE;
			}
		}
		else
		{
			portal->mFlags = portal->mDefFlags & ~PORTF_INTERACTIVE;
			if (portal->mType == PORTT_LINKED)
			{
				portal->mType = PORTT_TELEPORT;
				// Cleared in the defaults as well, since RetargetLinePortal copies mFlags from
				// them later.
				portal->mDefFlags &= ~PORTF_INTERACTIVE;
				Printf(
				    "\034GWarning: linked portal did not have matching reverse portal. Changing line %d to "
				    "teleport-portal!\n",
				    origin->Index());
			}
		}
	}
	// Must follow the assignments to mFlags above, which would wipe the PORTF_POLYOBJ bit it sets.
	UpdatePortalRotation(portal);
}

// Points the portal of one line at a new destination. Linked portals are refused, because the
// group offsets were built from them. A destination that is not found switches the portal off and
// still returns true; false means there was no portal that may change.
bool FLevelLocals::RetargetLinePortal(Line *line, int destinationId)
{
	const uint32_t index = uint32_t(line->portalindex);
	if (index >= linePortals.Size()) return false;
	FLinePortal *portal = &linePortals[index];
	if (portal->mType == PORTT_LINKED) return false;

	Line *destination = destinationId == 0 ? nullptr : FindPortalDestinationLine(line, destinationId, -1);
	portal->mDestination = destination;
	if (destination == nullptr)
	{
		portal->mFlags = 0;
	}
	else if (portal->mType == PORTT_INTERACTIVE)
	{
		FLinePortal *other = nullptr;
		const uint32_t otherIndex = uint32_t(destination->portalindex);
		if (otherIndex < linePortals.Size())
		{
			other = &linePortals[otherIndex];
			UpdatePortalRotation(other);
		}
		// The flag is added on both ends together, once the two portals point at each other.
		if (other != nullptr && other->mType == PORTT_INTERACTIVE && other->mDestination == line)
		{
			portal->mFlags = portal->mDefFlags | PORTF_INTERACTIVE;
			other->mFlags = other->mDefFlags | PORTF_INTERACTIVE;
		}
		else
		{
			portal->mFlags = portal->mDefFlags;
		}
	}
	else
	{
		portal->mFlags = portal->mDefFlags;
	}
	UpdatePortalRotation(portal);
	return true;
}

bool FLevelLocals::SetLinePortalTarget(Line *line, int thisId, int destinationId)
{
	if (thisId == 0) return line != nullptr && RetargetLinePortal(line, destinationId);
	bool changed = false;
	FLineIdIterator it(tags, thisId);
	int index;
	// The |= does not short-circuit, so the remaining lines are retargeted even after one has
	// succeeded.
	while ((index = it.Next()) >= 0)
		changed |= RetargetLinePortal(&lines[index], destinationId);
	return changed;
}

void FLevelLocals::CollectLinkedLinePortals()
{
	// The list holds pointers into linePortals, so it has to be rebuilt after that array grows or
	// a portal changes its type.
	linkedPortals.Clear();
	for (FLinePortal &portal : linePortals)
		if (portal.mType == PORTT_LINKED) linkedPortals.Push(&portal);
}

namespace
{
	// The portal of `line` with its rotation brought up to date when it rides a polyobject.
	FLinePortal *PortalForTranslation(const Line *line)
	{
		FLinePortal *portal = GetLinePortal(line);
		// A polyobject can turn after the rotation was stored, so sine and cosine are computed
		// again for it on each use.
		if (portal != nullptr && (portal->mFlags & PORTF_POLYOBJ)) UpdatePortalRotation(portal);
		return portal;
	}
} // namespace

void TranslatePortalXY(const Line *line, double &x, double &y)
{
	const FLinePortal *portal = PortalForTranslation(line);
	if (portal == nullptr || portal->mDestination == nullptr) return;
	const DVector2 &o = line->v1->p;
	const DVector2 &d = portal->mDestination->v2->p;
	const double c = portal->mCosRot, s = portal->mSinRot;
	// The point is taken relative to v1 of the origin, turned, and placed relative to v2 of the
	// destination. With sine 1, cosine 0, origin (0,0) and destination (512,0), the point (10,5)
	// goes to (507,10).
	const double px = x - o.X, py = y - o.Y;
	x = c * px - s * py + d.X;
	y = c * py + s * px + d.Y;
}

void TranslatePortalVector(const Line *line, double &vx, double &vy)
{
	const FLinePortal *portal = PortalForTranslation(line);
	if (portal == nullptr || portal->mDestination == nullptr) return;
	const double c = portal->mCosRot, s = portal->mSinRot;
	const double x = vx, y = vy;
	vx = c * x - s * y;
	vy = c * y + s * x;
}

void TranslatePortalAngle(const Line *line, double &angle)
{
	const FLinePortal *portal = PortalForTranslation(line);
	if (portal == nullptr || portal->mDestination == nullptr) return;
	angle = det_BinaryAngle((angle + portal->mAngleDiff) * det_DegToBam) * 8.381903171539307e-8;
}

void TranslatePortalZ(const Line *line, double &z)
{
	const FLinePortal *portal = GetLinePortal(line);
	if (portal == nullptr || portal->mDestination == nullptr) return;
	const Sector *from = line->frontsector;
	const Sector *to = portal->mDestination->frontsector;
	if (from == nullptr || to == nullptr) return;
	const DVector2 &o = line->v1->p;
	const DVector2 &d = portal->mDestination->v2->p;
	// Case 1 keeps the height above the floor: z 40 over a floor of 32 becomes 108 over one of
	// 100. Case 2 does the same with the ceilings, and other values leave z alone.
	switch (portal->mAlign)
	{
	case 1:
		z = z - from->floorplane.ZatPoint(o) + to->floorplane.ZatPoint(d);
		break;
	case 2:
		z = z - from->ceilingplane.ZatPoint(o) + to->ceilingplane.ZatPoint(d);
		break;
	default:
		break;
	}
}

int PortalLineSide(const DVector2 &p, const Line *line)
{
	const DVector2 &v = line->v1->p;
	// This cross product is the distance from the line scaled by the line's length, so the
	// tolerance is scaled too. For a line along (64,0) from the origin, the point (10,10) gives
	// 640 and thus 1; 0 means on the line.
	const double value = (p.Y - v.Y) * line->delta.X + (v.X - p.X) * line->delta.Y;
	if (value < -1.0 / 65536) return -1;
	if (value > 1.0 / 65536) return 1;
	return 0;
}

bool ClipLineToPortal(const Line *line, const Line *portal, const DVector2 &view, bool portalFromBack)
{
	// Seen from its back, what lies behind the portal is what lies before its line.
	const int facing = portalFromBack ? -1 : 1;
	int b1 = facing * PortalLineSide(line->v1->p, portal);
	int b2 = facing * PortalLineSide(line->v2->p, portal);
	// A line that lies along the portal is kept. Otherwise an end on the portal line takes the
	// side of the other end, so that touching does not count as crossing.
	if (b1 == 0 && b2 == 0) return true;
	if (b1 == 0) b1 = b2;
	if (b2 == 0) b2 = b1;
	if (b1 == 1 && b2 == 1) return true;
	if (b1 == -1 && b2 == -1) return false;
	const int v = PortalLineSide(view, line);
	int p1 = PortalLineSide(portal->v1->p, line);
	int p2 = PortalLineSide(portal->v2->p, line);
	if (p1 == 0) p1 = p2;
	if (p2 == 0) p2 = p1;
	// The line crosses the portal's line here. It is kept if both ends of the portal are on one
	// side of it and the viewer is not on that side.
	return p1 == p2 && v != p1;
}

void Sector::CheckPortalPlane(int plane)
{
	const FSectorPortal *portal = GetSectorPortal(this, plane);
	if (portal == nullptr || portal->mType != PORTS_LINKEDPORTAL) return;
	const double texz = GetPlaneTexZ(plane);
	// Obstructed means the sector's own plane hides the portal's, as with a ceiling at 96 below a
	// portal at 128. Equal heights do not count, and the flag is cleared otherwise, so the check
	// can be repeated after a plane has moved.
	const bool obstructed = plane == SECTOR_CEILING ? portal->mPlaneZ > texz : portal->mPlaneZ < texz;
	if (obstructed)
		planes[plane].Flags |= PLANEF_OBSTRUCTED;
	else
		planes[plane].Flags &= ~uint32_t(PLANEF_OBSTRUCTED);
}

// An arg0 of 0 retargets the line ln itself, another value the lines with that id; arg1 is the id
// of the new destination, 0 for none.
LINE_SPECIAL_HANDLER(Line_SetPortalTarget)
{
	return level->SetLinePortalTarget(ln, arg0, arg1);
}
