// The level mesh and polyobjects: a polyobject's walls stand in the mesh where the polyobject
// stands, not where the map drew it, follow it when it moves, and take a fresh lightmap tile
// every frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/textures/palette.h"
#include "common/textures/textureservices.h"
#include "lightmaps/doomlevelmesh.h"
#include "records/levellocals.h"
#include "polyroommap.h"
#include "records/polyobj.h"
#include "worldtest_helpers.h"

namespace
{
	struct PolyWall
	{
		int count = 0;
		FVector3 min, max;
		int tile = -1;
	};

	// The polyobject's wall surfaces: how many, their joint bounds, the tile of the first.
	PolyWall PolyobjectWalls(const DoomLevelMesh &mesh, const FLevelLocals &level)
	{
		PolyWall wall;
		for (unsigned s = 0; s < mesh.Mesh.Surfaces.Size(); s++)
		{
			const MeshSurface &surface = mesh.Mesh.Surfaces[s];
			const SurfaceOwner &owner = mesh.Owners[s];
			if (surface.VertexCount == 0 || owner.Type < 1 || owner.Type > 3) continue;
			if (!(level.sides[unsigned(owner.TypeIndex)].Flags & WALLF_POLYOBJ)) continue;
			if (wall.count++ == 0)
			{
				wall.min = surface.Bounds.min;
				wall.max = surface.Bounds.max;
				wall.tile = surface.Tile;
			}
			for (int axis = 0; axis < 3; axis++)
			{
				wall.min[axis] = std::min(wall.min[axis], surface.Bounds.min[axis]);
				wall.max[axis] = std::max(wall.max[axis], surface.Bounds.max[axis]);
			}
		}
		return wall;
	}
} // namespace

TEST(LevelMeshPolyobjects, WallsStandWhereThePolyobjectIsAndFollowItsMoves)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	if (!std::filesystem::exists(wad)) GTEST_SKIP() << wad << " is required for its wall textures";
	polyroom::PolyobjServices services;
	worldtest::MapFiles files;
	files.before = {TARVEX_SOURCE_DIR "/resources/tarvex", wad};
	files.mounted = []
	{
		V_InitPalette();
		R_InitTextureSystem();
	};
	worldtest::LoadedMap map(polyroom::PolyRoomMap(), files);
	ASSERT_EQ(map->Polyobjects.Size(), 1u);
	ASSERT_EQ(map->lightmapsEnabled, 1);
	DoomLevelMesh mesh(*map.get());

	PolyWall wall = PolyobjectWalls(mesh, *map.get());
	EXPECT_EQ(wall.count, 4) << "one wall for each of the outline's sides";
	EXPECT_NEAR(wall.min.X, 184.0f, 1e-3);
	EXPECT_NEAR(wall.max.X, 216.0f, 1e-3);
	EXPECT_NEAR(wall.max.Z, 128.0f, 1e-3);

	// A ray along the room at the polyobject's height meets its west wall.
	const MeshSurface *hit = mesh.Trace(FVector3(100.0f, 200.0f, 64.0f), FVector3(1.0f, 0.0f, 0.0f), 400.0f);
	ASSERT_NE(hit, nullptr);
	EXPECT_TRUE(map->sides[unsigned(mesh.Owners[unsigned(mesh.SurfaceIndex(hit))].TypeIndex)].Flags &
	            WALLF_POLYOBJ);

	// Each frame the walls are rebuilt with new tiles on the page after the static ones; moved,
	// they and the ray structure follow.
	mesh.BeginFrame(*map.get());
	wall = PolyobjectWalls(mesh, *map.get());
	ASSERT_GE(wall.tile, mesh.StaticTileCount);
	EXPECT_EQ(mesh.Tiles[unsigned(wall.tile)].AtlasPage, mesh.AtlasPageCount);
	EXPECT_EQ(mesh.Tiles[unsigned(wall.tile)].AlwaysUpdate, 2);
	EXPECT_EQ(int(mesh.Tiles.Size()), mesh.StaticTileCount + 4);

	ASSERT_TRUE(map->Polyobjects[0].Move(DVector2(0.0, 100.0)));
	mesh.BeginFrame(*map.get());
	wall = PolyobjectWalls(mesh, *map.get());
	EXPECT_EQ(wall.count, 4);
	EXPECT_NEAR(wall.min.Y, 284.0f, 1e-3);
	EXPECT_EQ(int(mesh.Tiles.Size()), mesh.StaticTileCount + 4) << "last frame's tiles dropped";
	EXPECT_GE(mesh.LastFrameStats.Sides, 4);
	EXPECT_EQ(mesh.Trace(FVector3(100.0f, 200.0f, 64.0f), FVector3(1.0f, 0.0f, 0.0f), 100.0f), nullptr);
	hit = mesh.Trace(FVector3(100.0f, 300.0f, 64.0f), FVector3(1.0f, 0.0f, 0.0f), 400.0f);
	ASSERT_NE(hit, nullptr);
	EXPECT_NEAR(hit->Bounds.min.X, 184.0f, 1e-3);
}
