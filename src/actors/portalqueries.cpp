/*
 * Answers portal questions as for a world where no portal leads anywhere: displacement is zero, an
 * offset is a plain sum, and planes and lines give no passage.
 */
#include "portalqueries.h"

#include "levellocals.h"

DVector2 PortalDisplacement(const FLevelLocals *, int, int)
{
	return DVector2(0, 0);
}

DVector2 OffsetPositionThroughPortals(const FLevelLocals *, const DVector2 &pos, const DVector2 &offset)
{
	return DVector2(pos.X + offset.X, pos.Y + offset.Y);
}

void CollectPortalGroups(FLevelLocals *, FPortalGroupArray &groups, int, const DVector3 &, double, double)
{
	// No group is added; the flag alone records that the collection has run.
	groups.filled = true;
}

bool PlanePortalPassage(const Sector *, int, FPlanePassage &)
{
	return false;
}

bool LinePortalPassage(const Line *, FLinePortalPassage &)
{
	return false;
}

bool PlanePortalBlocksSight(const Sector *, int)
{
	// Matches PlanePortalPassage: what gives no passage also stops sight.
	return true;
}

int PlanePortalTargetGroup(const Sector *sector, int)
{
	return sector->PortalGroup;
}

bool BlockHasLinkedPortal(const FLevelLocals *, int, int)
{
	return false;
}

bool LineHasLinkedPortal(const Line *)
{
	return false;
}

int LinePortalTargetGroup(const Line *)
{
	return -1;
}
