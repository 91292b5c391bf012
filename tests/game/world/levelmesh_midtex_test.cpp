// The level mesh and 3D middle textures: a texture attached to a floor that moves rises in the
// mesh with it, also on a wall of rooms the moving floor does not border.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "flatwalltextures.h"
#include "framework/textures/textureservices.h"
#include "presentation/lightmaps/doomlevelmesh.h"
#include "simulation/maploading/mapstartservice.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/levelmeshservice.h"
#include "simulation/world/mapstartspecials.h"
#include "simulation/actors/sectorcrush.h"
#include "simulation/world/playsimservice.h"
#include "worldtest_helpers.h"

namespace
{
	using namespace worldtest;

	constexpr int Sector_Attach3dMidtex = 48, Floor_RaiseByValue = 23;

	// Four rooms in a row. The wall between rooms 1 and 2 attaches line id 5 to room 1's floor
	// (tag 1); line id 5 is the wall between rooms 2 and 3, a 3D middle texture pegged to the
	// floor, so it stands on a wall of neither side of the moving floor.
	std::string AttachedMidtexMap()
	{
		std::string text = RowMap({{}, {.floor = 16, .ceiling = 96, .tag = 1}, {}, {}},
		                          {{.wall = 1, .special = Sector_Attach3dMidtex, .args = {5, 0, 0}}});
		const std::string shared = "twosided = true;";
		size_t at = 0;
		for (int wall = 0; wall < 3; wall++)
			at = text.find(shared, wall == 0 ? 0 : at + 1);
		text.replace(at, shared.size(), "twosided = true; midtex3d = true; id = 5; dontpegbottom = true;");
		return text;
	}

	// The highest point of the mesh's surfaces on either side of `line`.
	float WallTop(const DoomLevelMesh &mesh, const Line &line)
	{
		float top = -1e9f;
		for (unsigned s = 0; s < mesh.Mesh.Surfaces.Size(); s++)
		{
			const MeshSurface &surface = mesh.Mesh.Surfaces[s];
			const SurfaceOwner &owner = mesh.Owners[s];
			if (surface.VertexCount == 0 || owner.Type < 1 || owner.Type > 3) continue;
			const int side = owner.TypeIndex;
			if (side != line.sidedef[0]->Index() && side != line.sidedef[1]->Index()) continue;
			top = std::max(top, surface.Bounds.BoxMax.Z);
		}
		return top;
	}
} // namespace

TEST(LevelMeshMidtex, AnAttachedMiddleTextureRisesInTheMeshWithItsFloor)
{
	World_InstallMapStartService();
	Actors_InstallPlaySimService();
	{
		LoadedMap map(AttachedMidtexMap(), MapFiles{{}, FlatWallLumps(), StartFlatWallTextures});
		const Line &bridge = map->lines[2];
		ASSERT_TRUE(bridge.flags & ML_3DMIDTEX);
		ASSERT_NE(map.sector(1).e, nullptr);
		ASSERT_EQ(map.sector(1).e->midtex[0].attachedLines.Size(), 1u);
		auto mesh = std::make_unique<DoomLevelMesh>(*map.get());
		LevelMeshUpdates.Install(mesh.get());
		EXPECT_NEAR(WallTop(*mesh, bridge), 64.0f, 1e-3);

		ASSERT_EQ(Special(map, Floor_RaiseByValue, 1, 64, 16), 1);
		map.Tick(2);
		ASSERT_EQ(map.sector(1).floorplane.ZatPoint(0.0, 0.0), 32);
		mesh->BeginFrame(*map.get());
		EXPECT_NEAR(WallTop(*mesh, bridge), 80.0f, 1e-3) << "the texture rode the floor up by 16";
		LevelMeshUpdates.Install(nullptr);
	}
	PlaySimService.Install(nullptr);
	MapStartService.Install(nullptr);
	R_UninstallTextureServices();
	TexMan.DeleteAll();
}
