// The portals a map makes when it starts: stacked sectors from their view point things, sector
// portals from Sector_SetPortal lines, sky boxes from their cameras and line portals from
// Line_SetPortal and Line_QuickPortal. The map-start pass runs them in its order.
#pragma once

#include "simulation/records/levellocals.h"

class FPortalSetup
{
public:
	explicit FPortalSetup(FLevelLocals *level) : Level(level) {}

	// Stacked-sector things first, then partners and displacements of every stacked portal.
	void SetupStackPortals();
	void LinkFloorStack(AActor *point);
	void LinkCeilingStack(AActor *point);
	// Plane 0 floor, 1 ceiling, 2 both; `alpha` is given only to planes whose alpha is 1.
	void AssignSectorPortal(Sector *sector, int plane, unsigned portal, double alpha);
	void CopySectorPortal(int tag, int plane, unsigned portal, bool toLines, double alpha);
	void SpawnSectorPortal(Line *anchor, int tag, int plane, int alpha, int kind);
	void SpawnSkyboxPortal(AActor *camera);
	// Every SkyCamCompat camera of the level.
	void SpawnSkyboxPortals();
	void SpawnLinePortal(Line *line);
	// What Sector_SetPortal (57) does at map start for its line.
	void SpawnPortalLine(Line *line);

private:
	void LinkStack(AActor *point, const char *partnerClass, int plane);

	FLevelLocals *Level;
};
