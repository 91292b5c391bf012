// The portal records of a level: sector portals (sky viewpoints, stacked sectors, plane and
// linked portals), line portals, the portal groups' offset table, the portal cell grid over the
// blockmap, and what the renderers take from them (plane portal groups, subsector coverage,
// chains of joined portal lines). The world builds and finishes them (src/simulation/world/portals.h).
#pragma once

#include <cstdint>

#include "framework/utility/dynarray.h"
#include "framework/utility/vectors.h"

struct Sector;
struct Line;
struct Vertex;
class AActor;
struct FLinePortalChain;
struct FSecnode;

// The largest single-precision float: the plane height of every portal that is not linked.
constexpr double PORTAL_NO_PLANE = 3.4028234663852886e38;

enum ESectorPortalType : int32_t
{
	PORTS_SKYVIEWPOINT = 0,
	PORTS_STACKEDSECTORTHING = 1,
	PORTS_PORTAL = 2,
	PORTS_LINKEDPORTAL = 3,
	PORTS_PLANE = 4,
	PORTS_HORIZON = 5,
};

enum ESectorPortalFlags : int32_t
{
	PORTSF_SKYFLATONLY = 1, // the plane that receives it shows the sky flat
};

enum ELinePortalType : uint8_t
{
	PORTT_VISUAL = 0,
	PORTT_TELEPORT = 1,
	PORTT_INTERACTIVE = 2,
	PORTT_LINKED = 3,
};

enum ELinePortalFlags : uint8_t
{
	PORTF_VISIBLE = 1,
	PORTF_PASSABLE = 2,
	PORTF_SOUNDTRAVERSE = 4,
	PORTF_INTERACTIVE = 8,
	PORTF_POLYOBJ = 16,

	PORTF_TYPETELEPORT = PORTF_VISIBLE | PORTF_PASSABLE | PORTF_SOUNDTRAVERSE,
	PORTF_TYPEINTERACTIVE = PORTF_TYPETELEPORT | PORTF_INTERACTIVE,
};

// The index a line without a portal holds.
constexpr int32_t NO_LINE_PORTAL = -1;

struct FSectorPortal
{
	int32_t mType = PORTS_SKYVIEWPOINT;
	int32_t mFlags = 0;
	uint32_t mPartner = 0;
	int32_t mPlane = 0;
	Sector *mOrigin = nullptr;
	Sector *mDestination = nullptr;
	DVector2 mDisplacement;
	double mPlaneZ = PORTAL_NO_PLANE;
	AActor *mSkybox = nullptr; // marked by the level's collector roots: cleared once destroyed

	bool isLinked() const { return mType == PORTS_LINKEDPORTAL; }
	// Whether a map's own portal stands here (the default sky box does not count).
	bool isValid() const { return mType != PORTS_SKYVIEWPOINT || mSkybox != nullptr; }
};

struct FLinePortal
{
	Line *mOrigin = nullptr;
	Line *mDestination = nullptr;
	DVector2 mDisplacement;
	uint8_t mType = PORTT_VISUAL;
	uint8_t mFlags = 0;
	uint8_t mDefFlags = 0;
	uint8_t mAlign = 0;
	double mAngleDiff = 0;
	double mSinRot = 0;
	double mCosRot = 1;
	FLinePortalChain *mChain = nullptr;
	// The actors drawn through this portal (their line-portal node lists).
	FSecnode *lineportal_thinglist = nullptr;
};

// One entry of the group offset table: added to a position in group a, gives the same place in
// group b's coordinates.
struct FGroupOffset
{
	DVector2 offset;
	bool isSet = false;
	uint8_t hops = 0;
};

struct FGroupOffsetTable
{
	TDynArray<FGroupOffset> data;
	int32_t size = 1;

	void Create(int n)
	{
		if (n < 1) n = 1;
		data.Clear();
		data.Resize(unsigned(n) * unsigned(n));
		for (FGroupOffset &entry : data)
			entry = FGroupOffset{};
		size = n;
	}
	bool InRange(int a, int b) const { return a >= 0 && b >= 0 && a < size && b < size; }
	FGroupOffset &At(int a, int b) { return data[unsigned(a) + unsigned(size) * unsigned(b)]; }
	const FGroupOffset &At(int a, int b) const { return data[unsigned(a) + unsigned(size) * unsigned(b)]; }
	// The offset from group a to group b; none (zero) between unconnected or unknown groups.
	DVector2 getOffset(int a, int b) const
	{
		if (a == b || !InRange(a, b)) return DVector2(0, 0);
		return At(a, b).offset;
	}
};

struct FPortalBlockCell
{
	bool neighborContainsLines = false; // this cell or an edge neighbour lists a portal line
	bool containsLinkedPortals = false;
	TDynArray<Line *> portallines;
};

struct FPortalBlockGrid
{
	TDynArray<FPortalBlockCell> data;
	int32_t dx = 0, dy = 0;        // width and height
	bool hasLinkedPortals = false; // any cell lists a portal line
	bool hasLinkedSectorPortals = false;

	void Clear()
	{
		data.Clear();
		dx = dy = 0;
		hasLinkedPortals = hasLinkedSectorPortals = false;
	}
	FPortalBlockCell &operator()(int x, int y) { return data[unsigned(x) + unsigned(dx) * unsigned(y)]; }
	bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < dx && y < dy; }
};

// The planes whose portals share one offset, drawn as one.
struct FPlanePortalGroup
{
	DVector2 mDisplacement;
	int32_t plane = 0;
};

// The subsectors of the other side a subsector's shape covers, for one plane.
struct FSubsectorCoverage
{
	TDynArray<uint32_t> subsectors;
	int32_t sscount = 0;
};

// A run of joined linked portal lines that the renderers draw as one wall.
struct FLinePortalChain
{
	Vertex *v1 = nullptr, *v2 = nullptr;
	TDynArray<FLinePortal *> lines;
	int32_t validcount = 0;
};
