// What the render-information preparation (renderinfo.cpp, portalareas.cpp) offers beside the
// map loader's own steps: the portal-area marking of sections, with the sector-portal lookup it
// reads through, so that it can run before the level holds portals of its own.
#pragma once

struct FLevelLocals;

// The type of the level's sector portal at an index (0 sky viewpoint, 1 stacked sectors, ...).
using SectorPortalTypeLookup = int (*)(const FLevelLocals *level, int portalIndex);

// The level keeps no sector portals yet: every index names the default sky-viewpoint portal.
int DefaultSectorPortalType(const FLevelLocals *level, int portalIndex);

// Marks the sections enclosed by look-alike sections around an invisible stacked-sector plane
// portal (section flags 1 ceiling, 2 floor). Uses the current `validcount` without advancing it.
void MarkPortalAreas(FLevelLocals *level, SectorPortalTypeLookup portalType = DefaultSectorPortalType);
