// Line and sector portals and the portal groups: creating sector portals, finishing line
// portals after a load, retargeting them at run time, carrying points, vectors, angles and
// heights through a line portal, the renderers' clipping test, the portal groups with their
// offset table and the portal cell grid, and the plane portal groups with their coverage.
// The records are src/simulation/records/portals.h; the FLevelLocals members are declared in
// levellocals.h and defined here (portals.cpp, portalgroups.cpp, portalcoverage.cpp).
#pragma once

#include "simulation/records/levellocals.h"

// The first line other than `source` that carries `id` and, unless `special` is -1, has that
// special; null for ID 0 or no match.
Line *FindPortalDestinationLine(const Line *source, int id, int special);

// Recomputes the portal's rotation and its polyobject flag; null does nothing.
void UpdatePortalRotation(FLinePortal *portal);

// What the four translations do to points entering `line`'s portal. None of them does anything
// for a null line or a line without portal.
void TranslatePortalXY(const Line *line, double &x, double &y);
void TranslatePortalVector(const Line *line, double &vx, double &vy);
void TranslatePortalAngle(const Line *line, double &angle);
void TranslatePortalZ(const Line *line, double &z);

// The side of `line` the point `p` lies on: 1 behind it (left of its direction), -1 in front, 0
// on it (within 1/65536).
int PortalLineSide(const DVector2 &p, const Line *line);
// True when `line` cannot be seen through the portal of `portal` from `view`.
bool ClipLineToPortal(const Line *line, const Line *portal, const DVector2 &view,
                      bool portalFromBack = false);

// The line's portal, or null when its index is out of range.
FLinePortal *GetLinePortal(const Line *line);
// The sector plane's portal, or null when its index is out of range.
FSectorPortal *GetSectorPortal(const Sector *sector, int plane);
// Whether the plane carries a linked portal that actors may pass (flags masked with 0x1D0 are
// 0x100), and one that does not block sight (masked with 0x1D8).
inline bool PlanePortalPassable(const Sector *sector, int plane)
{
	return !sector->PortalBlocksMovement(plane);
}
inline bool PlanePortalSeeThrough(const Sector *sector, int plane)
{
	return !sector->PortalBlocksSight(plane);
}

// The flood fill of the portal groups: gives `sector` and everything joined to it by
// two-sided lines the group; true when the sector had none and received it.
bool AssignPortalGroup(int group, Sector *sector);

// Linked portals stop linking past this many groups: the offset table holds the square of the
// count and its chaining takes the cube.
constexpr int MAX_PORTAL_GROUPS = 512;

// Fills `coverage` with the subsectors the shape of `sub`, shifted by `offset`, covers.
void BuildSubsectorCoverage(FLevelLocals *level, FSubsectorCoverage &coverage, Subsector *sub,
                            const DVector2 &offset);

// The console dumps of the portal groups and the offset table.
void PrintPortalGroups(FLevelLocals *level);
void PrintLinkTable(FLevelLocals *level);
