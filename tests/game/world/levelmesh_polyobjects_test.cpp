// The level mesh and polyobjects: a polyobject's walls stand in the mesh where the polyobject
// stands, not where the map drew it, follow it when it moves, and take a fresh lightmap tile
// every frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "actors/polyobjactors.h"
#include "actors/sectorcrush.h"
#include "common/textures/palette.h"
#include "common/textures/textureservices.h"
#include "gamedata/thingnumbers.h"
#include "lightmaps/doomlevelmesh.h"
#include "records/levellocals.h"
#include "records/polyobj.h"
#include "world/playsimservice.h"
#include "world/polyobjects.h"
#include "worldtest_helpers.h"

namespace
{
	// Installed before the level loads: the spots that place polyobjects spawn them.
	struct PolyobjServices
	{
		PolyobjServices()
		{
			Actors_InstallPlaySimService();
			Actors_InstallPolyobjService();
			for (int i = 0; i < 4; i++)
			{
				MapThingTypeEntry entry;
				entry.Special = int16_t(11 + i); // anchor and start spots
				EditorNumberTable[9300 + i] = entry;
			}
		}
		~PolyobjServices()
		{
			PlaySimService.Install(nullptr);
			PolyobjActorService.Install(nullptr);
			for (int i = 0; i < 4; i++)
				EditorNumberTable.Remove(9300 + i);
		}
	};

	// A 512-square room, lightmapped, and a 32-square polyobject drawn far east of it around
	// (1000, 100), placed by its start spot at (200, 200).
	std::string PolyRoom()
	{
		std::string m = "namespace = \"Korva\";\n";
		const int verts[][2] = {{0, 0},    {0, 512},   {512, 512},  {512, 0},
		                        {984, 84}, {1016, 84}, {1016, 116}, {984, 116}};
		for (const auto &v : verts)
			m += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
		m += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; textureceiling = "
		     "\"CEIL1_1\"; }\n";
		for (int i = 0; i < 8; i++)
			m += "sidedef { sector = 0; texturemiddle = \"STARTAN2\"; }\n";
		for (int i = 0; i < 4; i++)
			m += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 4) +
			     "; sidefront = " + std::to_string(i) + "; blocking = true; }\n";
		for (int k = 0; k < 4; k++)
			m += "linedef { v1 = " + std::to_string(4 + k) + "; v2 = " + std::to_string(4 + (k + 1) % 4) +
			     "; sidefront = " + std::to_string(4 + k) + "; blocking = true;" +
			     (k == 0 ? " special = 1; arg0 = 1;" : "") + " }\n";
		m += "thing { x = 1000.0; y = 100.0; type = 9300; angle = 1; }\n"
		     "thing { x = 200.0; y = 200.0; type = 9301; angle = 1; }\n"
		     "thing { x = 400.0; y = 400.0; type = 9890; }\n";
		return m;
	}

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
	PolyobjServices services;
	worldtest::MapFiles files;
	files.before = {TARVEX_SOURCE_DIR "/resources/tarvex", wad};
	files.mounted = []
	{
		V_InitPalette();
		R_InitTextureSystem();
	};
	worldtest::LoadedMap map(PolyRoom(), files);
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
