// The level mesh and polyobjects: a polyobject's walls stand in the mesh where the polyobject
// stands, not where the map drew it, follow it when it moves, and take a fresh lightmap tile
// every frame; the level's line tree keeps the polyobject's lines apart and refits them.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "framework/textures/palette.h"
#include "framework/textures/textureservices.h"
#include "presentation/lightmaps/doomlevelmesh.h"
#include "simulation/records/levellocals.h"
#include "polyroommap.h"
#include "simulation/records/polyobj.h"
#include "presentation/hwrenderer/shadowlights.h"
#include "worldtest_helpers.h"

namespace
{
	// The bounds mean something only when count is above zero; with no wall found, tile stays -1,
	// which is no index into the mesh's tiles.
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
			// Owner types 1 to 3 carry a side index in TypeIndex, while other types index
			// something else, so this test has to come before the lookup in level.sides.
			if (surface.VertexCount == 0 || owner.Type < 1 || owner.Type > 3) continue;
			if (!(level.sides[unsigned(owner.TypeIndex)].Flags & WALLF_POLYOBJ)) continue;
			// The first wall seeds the bounds from its own box, so min and max need no starting
			// extremes; the loop over the axes then widens them with the later walls.
			if (wall.count++ == 0)
			{
				wall.min = surface.Bounds.BoxMin;
				wall.max = surface.Bounds.BoxMax;
				wall.tile = surface.Tile;
			}
			for (int axis = 0; axis < 3; axis++)
			{
				wall.min[axis] = std::min(wall.min[axis], surface.Bounds.BoxMin[axis]);
				wall.max[axis] = std::max(wall.max[axis], surface.Bounds.BoxMax[axis]);
			}
		}
		return wall;
	}
} // namespace

// The polyobject is a box from 184 to 216 on both axes. The test reads the walls after
// construction, after one frame, and after a move of 100 along Y, calling BeginFrame before each
// later reading so the mesh takes up the polyobject's state.
TEST(LevelMeshPolyobjects, WallsStandWhereThePolyobjectIsAndFollowItsMoves)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	if (!std::filesystem::exists(wad)) GTEST_SKIP() << wad << " is required for its wall textures";
	// Declared before the map, so the services outlive it when the test ends.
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
	// The west wall at x = 184 is 84 units from the ray's start, well within its 400.
	ASSERT_NE(hit, nullptr);
	EXPECT_TRUE(map->sides[unsigned(mesh.Owners[unsigned(mesh.SurfaceIndex(hit))].TypeIndex)].Flags &
	            WALLF_POLYOBJ);

	// Each frame the walls are rebuilt with new tiles on the page after the static ones; moved,
	// they and the ray structure follow.
	mesh.BeginFrame(*map.get());
	wall = PolyobjectWalls(mesh, *map.get());
	// Asserted, not expected, because the tile serves as an index on the next lines.
	ASSERT_GE(wall.tile, mesh.StaticTileCount);
	EXPECT_EQ(mesh.Tiles[unsigned(wall.tile)].AtlasPage, mesh.AtlasPageCount);
	EXPECT_EQ(mesh.Tiles[unsigned(wall.tile)].AlwaysUpdate, 2);
	EXPECT_EQ(int(mesh.Tiles.Size()), mesh.StaticTileCount + 4);

	ASSERT_TRUE(map->Polyobjects[0].Move(DVector2(0.0, 100.0)));
	mesh.BeginFrame(*map.get());
	wall = PolyobjectWalls(mesh, *map.get());
	EXPECT_EQ(wall.count, 4);
	EXPECT_NEAR(wall.min.Y, 284.0f, 1e-3);
	// Tiles piling up would give StaticTileCount + 8 after this second frame.
	EXPECT_EQ(int(mesh.Tiles.Size()), mesh.StaticTileCount + 4) << "last frame's tiles dropped";
	EXPECT_GE(mesh.LastFrameStats.Sides, 4);
	// This ray ends at x = 200, past the old west wall at 184 but short of the room's east wall at
	// 512, so a null result shows that the old place is empty.
	EXPECT_EQ(mesh.Trace(FVector3(100.0f, 200.0f, 64.0f), FVector3(1.0f, 0.0f, 0.0f), 100.0f), nullptr);
	hit = mesh.Trace(FVector3(100.0f, 300.0f, 64.0f), FVector3(1.0f, 0.0f, 0.0f), 400.0f);
	ASSERT_NE(hit, nullptr);
	// The move was along Y alone, so the west wall keeps its x.
	EXPECT_NEAR(hit->Bounds.BoxMin.X, 184.0f, 1e-3);
}

TEST(LevelLineTree, AMapWithoutOneSidedLinesHasAnEmptyTree)
{
	// Every line two-sided, the room on both sides.
	std::string m = "namespace = \"Korva\";\n"
	                "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 256.0; }\n"
	                "vertex { x = 256.0; y = 256.0; } vertex { x = 256.0; y = 0.0; }\n"
	                "sector { heightfloor = 0; heightceiling = 128; }\n";
	for (int i = 0; i < 4; i++)
		m += "sidedef { sector = 0; } sidedef { sector = 0; }\nlinedef { v1 = " + std::to_string(i) +
		     "; v2 = " + std::to_string((i + 1) % 4) + "; sidefront = " + std::to_string(2 * i) +
		     "; sideback = " + std::to_string(2 * i + 1) + "; twosided = true; }\n";
	worldtest::LoadedMap map(m);
	ASSERT_EQ(map->lines.Size(), 4u);
	DoomLevelAABBTree tree(map.get());
	EXPECT_TRUE(tree.Nodes.Size() == 0);
	EXPECT_EQ(tree.RootIndex(), -1);
	// The segment crosses the two-sided line at x = 256, but that line is not in the tree; 1.0 is
	// the fraction for a segment that meets nothing.
	EXPECT_EQ(tree.TraceSegment(10, 10, 500, 10), 1.0);
	EXPECT_FALSE(tree.Update());
}

TEST(LevelLineTree, PolyobjectLinesHaveTheirOwnSubtreeRefittedAlongTheirPathsAsTheyMove)
{
	polyroom::PolyobjServices services;
	worldtest::LoadedMap map(polyroom::PolyRoomMap());
	ASSERT_EQ(map->Polyobjects.Size(), 1u);
	DoomLevelAABBTree tree(map.get());

	// The room's four walls, then the polyobject's four: seven nodes each and the root over both.
	ASSERT_EQ(tree.Lines.Size(), 8u);
	EXPECT_EQ(tree.DynamicStartLine, 4);
	EXPECT_EQ(tree.DynamicStartNode, 7);
	ASSERT_EQ(tree.Nodes.Size(), 15u);
	const hwrenderer::AABBTreeNode &root = tree.Nodes[unsigned(tree.RootIndex())];
	EXPECT_EQ(root.LeftIndex, tree.DynamicStartNode - 1);
	EXPECT_EQ(root.RightIndex, 13);
	EXPECT_EQ(root.LineIndex, -1);
	const hwrenderer::AABBTreeNode &polyRoot = tree.Nodes[13];
	EXPECT_EQ(polyRoot.MinX, 184.0f) << "the polyobject where its spot put it";
	EXPECT_EQ(polyRoot.MaxY, 216.0f);

	// The fraction is the distance to the hit over the segment's length: (184 - 100) / 200 = 0.42
	// and (512 - 100) / 500 = 0.824. The last segment is 0.7 long and reports no hit although it
	// crosses x = 512.
	const struct
	{
		double x1, y1, x2, y2, fraction;
		const char *what;
	} traces[] = {{100, 200, 300, 200, 0.42, "into the polyobject's west wall"},
	              {100, 100, 600, 100, 0.824, "out through the room's east wall"},
	              {100, 100, 400, 100, 1.0, "across the open room"},
	              {511.5, 100, 512.2, 100, 1.0, "shorter than a unit"}};
	for (const auto &t : traces)
		EXPECT_NEAR(tree.TraceSegment(t.x1, t.y1, t.x2, t.y2), t.fraction, 1e-9) << t.what;

	EXPECT_FALSE(tree.Update()) << "nothing moved yet";
	// Copied before the move, so that each node can be compared with its state after the refit.
	const TDynArray<hwrenderer::AABBTreeNode> before = tree.Nodes;
	ASSERT_TRUE(map->Polyobjects[0].Move(DVector2(0.0, 100.0)));
	EXPECT_TRUE(tree.Update());
	// Gathers the nodes on the paths between the root and each polyobject line, the only ones a
	// refit may change. A node on a path may also stay as it was, so only changes elsewhere fail.
	std::set<int32_t> onPaths;
	for (int32_t element = tree.DynamicStartLine; element < int32_t(tree.Lines.Size()); element++)
	{
		const std::vector<int32_t> path = tree.PathToLine(element, tree.RootIndex());
		ASSERT_FALSE(path.empty());
		onPaths.insert(path.begin(), path.end());
	}
	for (unsigned i = 0; i < tree.Nodes.Size(); i++)
	{
		const bool same = memcmp(&before[i], &tree.Nodes[i], sizeof(hwrenderer::AABBTreeNode)) == 0;
		if (!same)
		{
			EXPECT_TRUE(onPaths.count(int32_t(i))) << "node " << i << " changed off the moved lines' paths";
		}
		// Checked apart from the paths: a static node must keep its bytes even if a path were to
		// run through it.
		if (int32_t(i) < tree.DynamicStartNode)
		{
			EXPECT_TRUE(same) << "static node " << i;
		}
	}
	EXPECT_EQ(tree.Nodes[13].MinY, 284.0f);
	// The wall's x is unchanged and y = 300 lies within its new span of 284 to 316, so the
	// fraction is again 0.42.
	EXPECT_NEAR(tree.TraceSegment(100, 300, 300, 300), 0.42, 1e-9) << "the moved wall blocks";
	EXPECT_EQ(tree.TraceSegment(100, 200, 300, 200), 1.0) << "where it stood is open";
	// The earlier Update already took in the move, so a second one without further movement has
	// nothing to report.
	EXPECT_FALSE(tree.Update());
}
