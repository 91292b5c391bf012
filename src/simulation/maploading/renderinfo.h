// What the render-information preparation (renderinfo.cpp, portalareas.cpp) offers beside the
// map loader's own steps: the portal-area marking of sections, with the sector-portal lookup it
// reads through (tests hand in their own).
#pragma once

struct FLevelLocals;

// The type of the level's sector portal at an index (0 sky viewpoint, 1 stacked sectors, ...).
using SectorPortalTypeLookup = int (*)(const FLevelLocals *level, int portalIndex);

// The type in the level's sectorPortals; an index out of range names the default sky box.
int DefaultSectorPortalType(const FLevelLocals *level, int portalIndex);

// Marks the sections enclosed by look-alike sections around an invisible stacked-sector plane
// portal (section flags 1 ceiling, 2 floor). Uses the current `validcount` without advancing it.
void MarkPortalAreas(FLevelLocals *level, SectorPortalTypeLookup portalType = DefaultSectorPortalType);
