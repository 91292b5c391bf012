// What the hardware scene asks of the level mesh when gl_levelmesh draws a view from it instead of
// walking the BSP. The level-mesh library owns the mesh and answers for it; without an answer
// (no mesh built, or a program without that library) every view walks the BSP.
#pragma once

#include <vector>

class FRenderState;
class HWDrawInfo;
struct FLevelLocals;
struct HWWallPiece;

class HWMeshSceneSource
{
public:
	virtual ~HWMeshSceneSource() = default;
	// Whether `level` has a mesh the render device holds and can draw.
	virtual bool HasMesh(FLevelLocals *level) = 0;
	// The mesh's portal surfaces (skies, horizons, mirrors, line portals) in their draw order; the
	// pieces stay the mesh's and live until its next frame update.
	virtual void CollectPortalWalls(FLevelLocals *level, std::vector<const HWWallPiece *> &out) = 0;
	// The decals of the mesh's sides, drawn over its colour pass.
	virtual void DrawDecals(FLevelLocals *level, HWDrawInfo *di, FRenderState &state) = 0;
	// A nested view walked the BSP although the mesh was on.
	virtual void CountFallbackView(FLevelLocals *level) = 0;
};

// Null until the level-mesh library installs its own.
extern HWMeshSceneSource *MeshSceneSource;
void HW_InstallMeshSceneSource(HWMeshSceneSource *source);
