// The overlap mark of a sector, kept with the record: the map loader's repairs set it as well
// as the world's plane movers.
#include "simulation/records/mapgeometry.h"

void Sector::CheckOverlap()
{
	if (GetPlaneTexZ(SECTOR_FLOOR) > GetPlaneTexZ(SECTOR_CEILING) && !floorplane.isSlope() &&
	    !ceilingplane.isSlope())
		MoreFlags |= SECMF_OVERLAPPING;
	else
		MoreFlags &= uint16_t(~SECMF_OVERLAPPING);
}
