// The portal questions the play simulation asks of the level: the offset between two portal
// groups, the groups a box reaches, and whether a sector plane leads through a linked portal.
// The world mechanics own the portal tables (src/simulation/world/portals.h); these read them.
#pragma once

#include <cstdint>

#include "simulation/records/portalgroups.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/vectors.h"

class AActor;
struct FLevelLocals;
struct Sector;
struct Line;

// Added to a point of group `from`, gives the same point in the coordinates of group `to`.
DVector2 PortalDisplacement(const FLevelLocals *level, int from, int to);
// The point `offset` away from `pos`, carried through the linked line portals the way crosses.
DVector2 OffsetPositionThroughPortals(const FLevelLocals *level, const DVector2 &pos, const DVector2 &offset);
// The same from an actor's own position in its level.
DVector2 OffsetPositionThroughPortals(const AActor *actor, const DVector2 &offset);

// Fills `groups` (once: a filled array is left alone) with the groups other than `startGroup`
// that the box of `radius` around `pos`, up to the height `top`, reaches through portals.
void CollectPortalGroups(FLevelLocals *level, FPortalGroupArray &groups, int startGroup, const DVector3 &pos,
                         double top, double radius);

// What lies behind a sector plane that lets movement through a linked portal.
struct FPlanePassage
{
	Sector *destination = nullptr; // the sector on the other side
	DVector2 displacement;         // from the plane's group to the destination's
	double planeZ = 0;             // the portal plane's height
};
// Whether the plane (SECTOR_FLOOR or SECTOR_CEILING) of `sector` lets movement through; `out`
// is filled only then.
bool PlanePortalPassage(const Sector *sector, int plane, FPlanePassage &out);

// How a line portal carries points: p' = to + R(p - from), R the rotation by (cosine, sine),
// heights moved by zOffset. A linked portal is a pure displacement.
struct FLinePortalPassage
{
	uint8_t type = 0;  // LINEPORTAL_LINKED for a linked portal
	uint8_t flags = 0; // LINEPORTALF_TRACES: traces pass it
	DVector2 from, to;
	double cosine = 1, sine = 0;
	double zOffset = 0;

	DVector2 TranslateXY(const DVector2 &p) const
	{
		const DVector2 d = p - from;
		return to + DVector2(d.X * cosine - d.Y * sine, d.X * sine + d.Y * cosine);
	}
	double TranslateZ(double z) const { return z + zOffset; }
};
constexpr uint8_t LINEPORTAL_LINKED = 3;
constexpr uint8_t LINEPORTALF_TRACES = 2;
// Whether `line` has a portal; `out` is filled only then.
bool LinePortalPassage(const Line *line, FLinePortalPassage &out);

// What the sight check asks of portals. A plane without a portal blocks sight; the group behind
// a plane is its sector's own without a portal; a line without a portal leads nowhere (-1).
bool PlanePortalBlocksSight(const Sector *sector, int plane);
int PlanePortalTargetGroup(const Sector *sector, int plane);
// Whether the block (bx, by) of the portal cell grid holds a linked portal.
bool BlockHasLinkedPortal(const FLevelLocals *level, int bx, int by);
bool LineHasLinkedPortal(const Line *line);
int LinePortalTargetGroup(const Line *line);

// The portal groups one walk through plane portals has entered. A walk stops at a group it has
// seen: portals may form a cycle (a ceiling leading to a group whose floor or ceiling leads
// back), which would otherwise be walked for ever. Walks are short, so a small list.
struct FVisitedPortalGroups
{
	explicit FVisitedPortalGroups(int start) { Reset(start); }
	void Reset(int start)
	{
		count = 0;
		more.Clear();
		groups[count++] = start;
	}
	// False when the group was entered before; else it is noted.
	bool Enter(int group)
	{
		for (int i = 0; i < count; i++)
			if (groups[i] == group) return false;
		for (int g : more)
			if (g == group) return false;
		if (count < INLINE_GROUPS)
			groups[count++] = group;
		else
			more.Push(group);
		return true;
	}

private:
	static constexpr int INLINE_GROUPS = 16;
	int groups[INLINE_GROUPS];
	int count = 0;
	TDynArray<int> more;
};
