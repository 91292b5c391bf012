#include "portalqueries.h"

#include "levellocals.h"

DVector2 PortalDisplacement(const FLevelLocals *, int, int)
{
	return DVector2(0, 0);
}

void CollectPortalGroups(FLevelLocals *, FPortalGroupArray &groups, int, const DVector3 &, double, double)
{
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
