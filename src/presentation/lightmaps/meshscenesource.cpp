// The hardware scene's view of the current level mesh (gl_levelmesh): installed at start-up, it
// answers for whatever mesh CreateLevelMesh last built, so that a stale or missing mesh sends
// every view back to the BSP walk.
#include "framework/platform/framebuffer.h"
#include "presentation/lightmaps/doomlevelmesh.h"
#include "simulation/records/levellocals.h"
#include "presentation/hwrenderer/meshscene.h"

namespace
{
	void CollectPortals(const DoomLevelMesh &mesh, std::vector<HWMeshPortalSurface> &out)
	{
		for (const MeshPortalWall *wall : mesh.PortalWalls)
			if (wall != nullptr)
				out.push_back(
				    {wall->Piece, int(wall->PortalKind), wall->Plane, wall->SourceLine, wall->SourceSector});
		for (const DoomLevelMesh::MeshPortalPlane &plane : mesh.PortalPlanes)
		{
			HWMeshPortalSurface surface;
			surface.Kind = plane.PortalKind;
			surface.Plane = plane.Plane;
			surface.SourceSector = plane.SourceSector;
			surface.IsPlane = true;
			out.push_back(surface);
		}
	}

	class DoomMeshSceneSource : public HWMeshSceneSource
	{
	public:
		DoomMeshSceneSource() { HW_InstallMeshSceneSource(this); }

		bool HasMesh(FLevelLocals *level) override
		{
			// Only a device that keeps its own copy of the mesh can draw it; a mesh whose mirror
			// lines were built the other way than mirrors are shown now is left to the walk.
			const DoomLevelMesh *mesh = CurrentLevelMesh(level);
			return mesh != nullptr && mesh->MirrorsShown == HWWallPiece::MirrorsShown(level) &&
			       RenderDevice != nullptr && RenderDevice->MirrorsLevelMesh();
		}
		void CollectPortalWalls(FLevelLocals *level, std::vector<HWMeshPortalSurface> &out) override
		{
			if (DoomLevelMesh *mesh = CurrentLevelMesh(level)) CollectPortals(*mesh, out);
		}
		void DrawDecals(FLevelLocals *level, HWDrawInfo *di, FRenderState &state) override
		{
			if (DoomLevelMesh *mesh = CurrentLevelMesh(level)) mesh->DrawDecals(di, state);
		}
		void CountFallbackView(FLevelLocals *level) override
		{
			if (DoomLevelMesh *mesh = CurrentLevelMesh(level)) mesh->FallbackViews++;
		}
		void CountPortalsDrawn(FLevelLocals *level, int count) override
		{
			if (DoomLevelMesh *mesh = CurrentLevelMesh(level)) mesh->LastFrameStats.Portals += count;
		}
	};

	DoomMeshSceneSource MeshScene;
} // namespace
