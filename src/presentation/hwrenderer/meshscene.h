// What the hardware scene asks of the level mesh when gl_levelmesh draws a view from it instead of
// walking the BSP. The level-mesh library owns the mesh and answers for it; without an answer
// (no mesh built, or a program without that library) every view walks the BSP.
#pragma once

#include <vector>

#include "presentation/hwrenderer/walls.h"

class FRenderState;
class HWDrawInfo;
struct FLevelLocals;
struct Line;
struct Sector;

// What a level-mesh portal surface opens.
enum HWWallPortalKind : int
{
	SkyWall = 0,
	HorizonWall = 1,
	SkyViewpointWall = 2,
	SectorStackWall = 3,
	PlaneMirrorWall = 4,
	MirrorWall = 5,
	LinePortalWall = 6,
	TransferredSkyWall = 7,
};

// A portal surface of the mesh: the piece whose corners its occlusion query draws, what it opens,
// and what it was made for: the line of a mirror, line portal or horizon; the sector whose sky,
// sector portal or horizon it shows, with the plane (0 floor, 1 ceiling). A sector plane's entry
// (IsPlane) has no piece: its query draws the sector's triangles at the plane's own height.
struct HWMeshPortalSurface
{
	HWWallPiece Piece;
	int Kind = SkyWall;
	int Plane = 1;
	Line *SourceLine = nullptr;
	Sector *SourceSector = nullptr;
	bool IsPlane = false;
};

class HWMeshSceneSource
{
public:
	virtual ~HWMeshSceneSource() = default;
	// Whether `level` has a mesh the render device holds and can draw.
	virtual bool HasMesh(FLevelLocals *level) = 0;
	// The mesh's portal surfaces (skies, horizons, mirrors, line portals), then its sector planes
	// that open onto the sky, a sector portal or a reflection.
	virtual void CollectPortalWalls(FLevelLocals *level, std::vector<HWMeshPortalSurface> &out) = 0;
	// The decals of the mesh's sides, drawn over its colour pass.
	virtual void DrawDecals(FLevelLocals *level, HWDrawInfo *di, FRenderState &state) = 0;
	// A nested view walked the BSP although the mesh was on.
	virtual void CountFallbackView(FLevelLocals *level) = 0;
	// The mesh's portal surfaces a view found visible and opened.
	virtual void CountPortalsDrawn(FLevelLocals *, int) {}
};

// Null until the level-mesh library installs its own.
extern HWMeshSceneSource *MeshSceneSource;
void HW_InstallMeshSceneSource(HWMeshSceneSource *source);
