/*
 * Answers portal questions by reading the level's portal tables, so callers get plain offsets,
 * groups and passages instead of portal records. Point movement follows the portals a path
 * crosses, hop by hop; the passage queries copy a portal's data into a small struct that the
 * caller can apply itself. A query that finds no fitting portal gives a neutral answer: a zero
 * offset, the unmoved target, false, the sector's own group or -1. The output structs are written
 * only on success.
 */
#include "simulation/actors/portalqueries.h"

#include <cmath>

#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/pathtraverse.h"
#include "simulation/world/portals.h"

DVector2 PortalDisplacement(const FLevelLocals *level, int from, int to)
{
	return level != nullptr ? level->GroupDisplacementTable(from, to) : DVector2(0, 0);
}

DVector2 OffsetPositionThroughPortals(const AActor *actor, const DVector2 &offset)
{
	return OffsetPositionThroughPortals(actor->Level, DVector2(actor->pos.X, actor->pos.Y), offset);
}

namespace
{
	// Portals that face each other could hand a point back and forth for ever.
	constexpr int MAX_PORTAL_HOPS = 32;
} // namespace

// Walks from pos to pos + offset, restarting at the far side of each portal crossed. Each crossing
// moves both the hit point and the target, so the rest of the way keeps its length. After the last
// permitted hop the target is returned as carried so far.
DVector2 OffsetPositionThroughPortals(const FLevelLocals *clevel, const DVector2 &pos, const DVector2 &offset)
{
	DVector2 dest(pos.X + offset.X, pos.Y + offset.Y);
	if (clevel == nullptr || !clevel->PortalBlockmap.hasLinkedPortals) return dest;
	auto *level = const_cast<FLevelLocals *>(clevel);
	// A move under 128 units on both axes ends at most one cell away, so a single flag of the
	// starting cell can rule out the costly traverse.
	if (std::fabs(offset.X) < 128 && std::fabs(offset.Y) < 128)
	{
		const double cx = (pos.X - level->blockmapOrigin.X) / 128,
		             cy = (pos.Y - level->blockmapOrigin.Y) / 128;
		// Must precede the conversion to int, which would turn -0.5 into cell 0. Written as a
		// negation so that NaN leaves here too.
		if (!(cx >= 0 && cy >= 0)) return dest;
		// Converting a double beyond the int range is undefined, hence the cap before the cast.
		const int bx = int(cx < 2147483647.0 ? cx : 2147483647.0),
		          by = int(cy < 2147483647.0 ? cy : 2147483647.0);
		if (!level->PortalBlockmap.Contains(bx, by) || !level->PortalBlockmap(bx, by).neighborContainsLines)
			return dest;
	}

	DVector2 start = pos;
	for (int hop = 0; hop < MAX_PORTAL_HOPS; hop++)
	{
		const DVector2 delta = dest - start;
		FLinePortalTraverse it(level, start.X, start.Y, delta.X, delta.Y, PT_ADDLINES | PT_DELTA);
		const int index = it.Next();
		if (index < 0) return dest;
		const FIntercept &in = FPathTraverse::Intercept(index);
		const FLinePortal *portal = GetLinePortal(in.d.line);
		if (portal == nullptr || !(portal->mFlags & PORTF_INTERACTIVE)) return dest;
		DVector2 hit = start + delta * in.frac;
		if (portal->mType == PORTT_LINKED)
		{
			// With start 0, target 100 and a hit at 0.25, a displacement of 1000 gives a new start
			// of 1025 and target of 1100: 75 units remain.
			hit += portal->mDisplacement;
			dest += portal->mDisplacement;
		}
		else
		{
			TranslatePortalXY(in.d.line, hit.X, hit.Y);
			TranslatePortalXY(in.d.line, dest.X, dest.Y);
		}
		start = hit;
	}
	return dest;
}

void CollectPortalGroups(FLevelLocals *level, FPortalGroupArray &groups, int startGroup, const DVector3 &pos,
                         double top, double radius)
{
	if (groups.filled) return;
	if (level == nullptr)
	{
		// Marked as filled though empty, so that later calls return at once.
		groups.filled = true;
		return;
	}
	level->CollectPortalGroups(startGroup, pos, top, radius, groups);
}

bool PlanePortalPassage(const Sector *sector, int plane, FPlanePassage &out)
{
	const FSectorPortal *portal = GetSectorPortal(sector, plane);
	if (portal == nullptr || portal->mType != PORTS_LINKEDPORTAL || !PlanePortalPassable(sector, plane))
		return false;
	out.destination = portal->mDestination;
	out.displacement = portal->mDisplacement;
	out.planeZ = portal->mPlaneZ;
	return true;
}

bool LinePortalPassage(const Line *line, FLinePortalPassage &out)
{
	FLinePortal *portal = GetLinePortal(line);
	if (portal == nullptr || portal->mDestination == nullptr) return false;
	// Has to run before the cosine and sine are copied below, as a polyobject's line can turn.
	if (portal->mFlags & PORTF_POLYOBJ) UpdatePortalRotation(portal);
	out.type = portal->mType;
	out.flags = portal->mFlags;
	out.from = line->v1->p;
	out.to = portal->mDestination->v2->p;
	out.cosine = portal->mCosRot;
	out.sine = portal->mSinRot;
	// Translating height 0 leaves just the portal's height offset.
	double z = 0;
	TranslatePortalZ(line, z);
	out.zOffset = z;
	if (portal->mType == PORTT_LINKED)
	{
		// A pure displacement, exact: no rotation sums.
		out.from = DVector2(0, 0);
		// With from at zero and no turn, TranslateXY reduces to p + displacement: (10, 20) moved
		// by (512, 0) gives (522, 20).
		out.to = portal->mDisplacement;
		out.cosine = 1;
		out.sine = 0;
	}
	return true;
}

bool PlanePortalBlocksSight(const Sector *sector, int plane)
{
	// A plane whose portal was cleared keeps its linked mark: sight must not follow it.
	return !sector->PortalIsLinked(plane) || sector->PortalBlocksSight(plane);
}

int PlanePortalTargetGroup(const Sector *sector, int plane)
{
	const FSectorPortal *portal = GetSectorPortal(sector, plane);
	if (portal == nullptr || portal->mType != PORTS_LINKEDPORTAL || portal->mDestination == nullptr)
		return sector->PortalGroup;
	return portal->mDestination->PortalGroup;
}

bool BlockHasLinkedPortal(const FLevelLocals *level, int bx, int by)
{
	if (level == nullptr || !level->PortalBlockmap.Contains(bx, by)) return false;
	return const_cast<FLevelLocals *>(level)->PortalBlockmap(bx, by).containsLinkedPortals;
}

bool LineHasLinkedPortal(const Line *line)
{
	const FLinePortal *portal = GetLinePortal(line);
	return portal != nullptr && portal->mType == PORTT_LINKED;
}

int LinePortalTargetGroup(const Line *line)
{
	const FLinePortal *portal = GetLinePortal(line);
	if (portal == nullptr || portal->mType != PORTT_LINKED || portal->mDestination == nullptr ||
	    portal->mDestination->frontsector == nullptr)
		return -1;
	return portal->mDestination->frontsector->PortalGroup;
}
