// The level mesh's bookkeeping without a GPU: range sets, the first-fit allocator, the placeholder
// mesh, the atlas packer, tile transforms and the atlas packing of tiles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/rendering/atlaspacker.h"
#include "framework/rendering/cpuaccelstruct.h"
#include "framework/rendering/levelmesh.h"
#include "framework/utility/engineerrors.h"

namespace
{
	// Flattens a set into start and end pairs so that whole sets compare with == in one
	// expectation. The end is exclusive: four items added at 0 come out as {0, 4}.
	std::vector<std::pair<int, int>> RangesOf(const MeshRangeSet &set)
	{
		std::vector<std::pair<int, int>> out;
		for (const MeshRange &r : set)
			out.emplace_back(r.Start, r.End);
		return out;
	}

	// Returns the text of the fatal error that Alloc throws, or an empty string when the
	// allocation succeeds. A success is not undone, so the allocator then keeps the extra range.
	std::string FatalMessageOf(MeshRangeAllocator &allocator, int count)
	{
		try
		{
			allocator.Alloc(count);
		}
		catch (const CFatalError &error)
		{
			// These flags are globals that outlive the caught exception; cleared here, they cannot
			// carry a fatal state into whatever runs next in the process.
			HasFatalError = InFatalError = false;
			return error.what();
		}
		return "";
	}
} // namespace

TEST(MeshRangeSet, AddMergesTouchingAndRemoveSplits)
{
	using Ranges = std::vector<std::pair<int, int>>;
	struct Step
	{
		bool Add;
		// The input is a start and a count, while Expected holds starts and ends: 12 with count 2
		// reads {12, 14}.
		int Start, Count;
		Ranges Expected;
	};
	// The steps build on each other, each one running on the set the previous one left, so a step
	// can't be moved or dropped without redoing the expectations after it. The bridging step, for
	// instance, adds 7 to 11, which overlaps {0, 8} and {10, 14} and leaves {0, 14}.
	const Step steps[] = {
	    {true, 0, 4, {{0, 4}}},
	    {true, 4, 4, {{0, 8}}}, // touching at the end merges
	    {true, 2, 1, {{0, 8}}}, // inside changes nothing
	    {true, 0, 0, {{0, 8}}}, // empty adds nothing
	    {true, 12, 2, {{0, 8}, {12, 14}}},
	    {true, 10, 2, {{0, 8}, {10, 14}}}, // touching at the start merges
	    {true, 7, 4, {{0, 14}}},           // bridging two merges all three
	    {false, 2, 2, {{0, 2}, {4, 14}}},  // split
	    {false, 4, 2, {{0, 2}, {6, 14}}},  // front
	    {false, 12, 2, {{0, 2}, {6, 12}}}, // back
	    {false, 0, 2, {{6, 12}}},          // whole
	    {false, 6, -1, {{6, 12}}},         // negative removes nothing
	};
	MeshRangeSet set;
	for (const Step &step : steps)
	{
		if (step.Add)
			set.Add(step.Start, step.Count);
		else
			set.Remove(step.Start, step.Count);
		EXPECT_EQ(RangesOf(set), step.Expected)
		    << (step.Add ? "add " : "remove ") << step.Start << "+" << step.Count;
	}
	MeshRangeSet whole;
	whole.Add(0, 8);
	whole.Remove(0, 8);
	EXPECT_TRUE(whole.Empty());
}

TEST(MeshRangeAllocator, FirstFitAndFatalWhenFull)
{
	MeshRangeAllocator allocator;
	allocator.Reset(10);
	EXPECT_EQ(allocator.Alloc(4), 0);
	EXPECT_EQ(allocator.Alloc(6), 4);
	EXPECT_EQ(allocator.GetUsed(), 10);
	// Opens a hole of four at the front while 4 to 10 stays taken.
	allocator.Free(0, 4);
	EXPECT_EQ(allocator.GetUsed(), 6);
	// Five don't fit the hole of four. The refused request must also leave the hole intact, which
	// the next Alloc(4) proves by getting 0 again.
	EXPECT_EQ(FatalMessageOf(allocator, 5), "Could not find space in level mesh buffer");
	EXPECT_EQ(allocator.Alloc(4), 0);
	EXPECT_EQ(allocator.GetTotal(), 10);
	allocator.Free(4, 6);
	allocator.Free(0, 4);
	EXPECT_EQ(allocator.GetUsed(), 0);
	// Ten in one piece fit only if the two ranges, freed back to front, have merged into a single
	// free range from 0 to 10.
	EXPECT_EQ(allocator.Alloc(10), 0);
}

TEST(LevelMesh, NewMeshHoldsOnlyThePlaceholder)
{
	LevelMesh mesh;
	EXPECT_EQ(mesh.Portals.Size(), 1u);
	EXPECT_EQ(mesh.Portals[0].Transformation[0], 1.0f);
	EXPECT_EQ(mesh.Portals[0].Transformation[12], 0.0f);
	EXPECT_EQ(mesh.Mesh.Vertices.Size(), 12u);
	EXPECT_EQ(mesh.Allocators[LevelMesh::AllocVertices].GetUsed(), 12);
	EXPECT_EQ(mesh.Allocators[LevelMesh::AllocIndexes].GetUsed(), 12);
	EXPECT_EQ(mesh.Mesh.IndexCount, 12);
	EXPECT_EQ(mesh.Mesh.Surfaces.Size(), 1u);
	EXPECT_EQ(mesh.Mesh.Lights.Size(), 20000u);
	EXPECT_EQ(mesh.Mesh.DynLights.Size(), 200000u);
	EXPECT_EQ(mesh.Mesh.SurfaceIndexes.Size(), 5u);
	ASSERT_NE(mesh.Collision, nullptr);
	for (const MeshVertex &v : mesh.Mesh.Vertices)
	{
		for (float c : {v.x, v.y, v.z})
		{
			EXPECT_GE(c, -100001.0f);
			EXPECT_LE(c, -100000.0f);
		}
		EXPECT_EQ(v.lindex, 0.0f);
	}
	// A new mesh starts with everything it has allocated marked dirty. The surface index range
	// ends at 4, which matches the 12 / 3 = 4 triangles of the placeholder, not the array's size
	// of 5.
	EXPECT_EQ(RangesOf(mesh.DirtyRanges.Vertex), (std::vector<std::pair<int, int>>{{0, 12}}));
	EXPECT_EQ(RangesOf(mesh.DirtyRanges.Index), (std::vector<std::pair<int, int>>{{0, 12}}));
	EXPECT_EQ(RangesOf(mesh.DirtyRanges.SurfaceIndex), (std::vector<std::pair<int, int>>{{0, 4}}));
	EXPECT_EQ(RangesOf(mesh.DirtyRanges.Portals), (std::vector<std::pair<int, int>>{{0, 1}}));

	// The placeholder is traceable: a segment through its first quad hits it.
	const TraceHit hit = mesh.Collision->Trace(FVector3(-100010.0f, -100000.5f, -100000.5f),
	                                           FVector3(-100000.5f, -100000.5f, -100000.5f));
	EXPECT_GE(hit.Triangle, 0);
	EXPECT_LT(hit.Triangle, 2);
	// The segment runs 9.5 units along x and meets the quad's plane at x = -100001 after 9 of
	// them, so the fraction is about 0.947.
	EXPECT_NEAR(hit.Fraction, 9.0f / 9.5f, 1e-4f);
}

TEST(AtlasPacker, PlacesLikeTheReferenceLayout)
{
	AtlasPacker::Settings settings;
	settings.PageWidth = settings.PageHeight = 2042;
	settings.SpacingX = settings.SpacingY = 3;
	settings.BorderTop = settings.BorderBottom = settings.BorderLeft = settings.BorderRight = 3;

	AtlasPacker four(settings);
	// Each row is x, y and page. A second column starts at 3 + 1000 + 3 = 1006 and ends at 2006,
	// which leaves no room for a third, so four items fill a page and the fifth opens page 1.
	const int expected[5][3] = {{3, 3, 0}, {1006, 3, 0}, {3, 1006, 0}, {1006, 1006, 0}, {3, 3, 1}};
	for (const auto &e : expected)
	{
		const AtlasPacker::Result r = four.Insert(1000, 1000);
		EXPECT_EQ(r.Status, AtlasPacker::Placed);
		EXPECT_EQ(r.X, e[0]);
		EXPECT_EQ(r.Y, e[1]);
		EXPECT_EQ(r.PageIndex, size_t(e[2]));
		// The loop variable is a reference into the array, so comparing addresses picks out the
		// fourth row. A copy would never match.
		if (&e == &expected[3])
		{
			EXPECT_TRUE(four.Pages()[0].FreeList().empty()); // the fourth used up the free rectangle
		}
	}
	EXPECT_EQ(four.Pages().size(), 2u);

	AtlasPacker rows(settings);
	rows.Insert(1000, 100);
	const AtlasPacker::Result second = rows.Insert(1000, 100);
	EXPECT_EQ(second.X, 3);
	// The second item goes below the first although there is room beside it: 3 + 100 + 3 = 106.
	EXPECT_EQ(second.Y, 106);

	AtlasPacker bad(settings);
	struct
	{
		// Expected status by kind of size: 1 for a negative side, 2 for a zero side, 3 for a side
		// longer than the page's 2042.
		int W, H, Status;
	} refused[] = {{-1, 4, 1}, {4, -1, 1}, {0, 4, 2}, {4, 0, 2}, {2043, 4, 3}, {4, 2043, 3}};
	for (const auto &c : refused)
	{
		const AtlasPacker::Result r = bad.Insert(c.W, c.H);
		EXPECT_EQ(r.Status, c.Status) << c.W << "x" << c.H;
		EXPECT_EQ(r.X, 0);
		EXPECT_EQ(r.Y, 0);
	}
	// A refused size must not open a page.
	EXPECT_TRUE(bad.Pages().empty());

	// A huge first item still lands at the borders.
	AtlasPacker whole(settings);
	const AtlasPacker::Result full = whole.Insert(2042, 2042);
	EXPECT_EQ(full.X, 3);
	EXPECT_EQ(full.Y, 3);
}

TEST(AtlasPacker, SameSizesGiveSamePlaces)
{
	AtlasPacker::Settings settings;
	settings.PageWidth = settings.PageHeight = 256;
	// Replays one fixed sequence of sizes into a fresh packer on each call, so two results can
	// differ only if placement depends on something other than the settings and the sizes.
	auto layout = [&]
	{
		AtlasPacker packer(settings);
		std::vector<int> out;
		unsigned seed = 12345;
		for (int i = 0; i < 500; i++)
		{
			seed = seed * 1103515245u + 12345u;
			// Both sides fall in 1 to 60, so no item is refused for being empty. The unsigned seed
			// wraps on overflow, which is well defined.
			const int w = 1 + int((seed >> 8) % 60), h = 1 + int((seed >> 20) % 60);
			const AtlasPacker::Result r = packer.Insert(w, h);
			out.insert(out.end(), {r.X, r.Y, int(r.PageIndex)});
		}
		return out;
	};
	EXPECT_EQ(layout(), layout());
}

TEST(AtlasTile, SetupTransformSizesFromBoundsAndPlane)
{
	AtlasTile wall;
	wall.TexelWorldSize = 8;
	wall.Bounds = {FVector3(64.0f, 0.0f, 0.0f), FVector3(64.0f, 100.0f, 128.0f)};
	// A normal along x makes u run along y and v along z.
	wall.Plane[0] = 1.0f;
	wall.Plane[1] = 0.0f;
	wall.Plane[2] = 0.0f;
	wall.SetupTransform(1024);
	EXPECT_EQ(wall.Width, 15);  // cells -1 to 14 along y
	EXPECT_EQ(wall.Height, 19); // cells -1 to 17 along z
	// The origin lies one texel, here 8 world units, below the lower bound of 0, and the axes turn
	// world units into texels, hence 1 / 8.
	EXPECT_EQ(wall.Transform.Origin.Y, -8.0f);
	EXPECT_EQ(wall.Transform.Origin.Z, -8.0f);
	EXPECT_EQ(wall.Transform.AxisU.Y, 1.0f / 8.0f);
	EXPECT_EQ(wall.Transform.AxisU.X, 0.0f);
	EXPECT_EQ(wall.Transform.AxisV.Z, 1.0f / 8.0f);

	AtlasTile floor;
	floor.TexelWorldSize = 1;
	floor.Bounds = {FVector3(0.0f, 0.0f, 0.0f), FVector3(1097.0f, 10.0f, 0.0f)};
	floor.SetupTransform(1024); // normal along z: u along x, v along y
	// The length would need 1097 + 3 = 1100 texels, more than the 1024 allowed, so the width is
	// capped at 1018 and the u axis shrinks by 1018 / 1100 to fit the whole length. The short side
	// needs only 10 + 3 = 13 and keeps its scale of 1.
	EXPECT_EQ(floor.Width, 1018);
	EXPECT_EQ(floor.Height, 13);
	EXPECT_FLOAT_EQ(floor.Transform.AxisU.X, 1018.0f / 1100.0f);
	EXPECT_EQ(floor.Transform.AxisV.Y, 1.0f);
}

TEST(LevelMesh, PackingTwoLargeTilesUsesTwoPages)
{
	LevelMesh mesh;
	for (int i = 0; i < 2; i++)
	{
		AtlasTile tile;
		tile.TexelWorldSize = 1;
		tile.Bounds = {FVector3(0.0f, 0.0f, 0.0f), FVector3(597.0f, 597.0f, 0.0f)};
		mesh.Tiles.Push(tile);
	}
	mesh.PackLightmapAtlas();
	EXPECT_EQ(mesh.Tiles[0].Width, 600);
	// Each tile is 597 + 3 = 600 texels wide and high. Two side by side need 1200, more than a
	// page of 1024, so each gets its own.
	EXPECT_EQ(mesh.AtlasPageCount, 2);
	EXPECT_EQ(mesh.Tiles[0].AtlasPage, 0);
	EXPECT_EQ(mesh.Tiles[1].AtlasPage, 1);
	EXPECT_EQ(mesh.StaticTileCount, 2);
	EXPECT_TRUE(mesh.StaticTilesPacked);
	const MeshTileStats stats = mesh.GetTileStats();
	EXPECT_EQ(stats.Tiles, 2);
	EXPECT_EQ(stats.Pixels, 2u * 600u * 600u);

	LevelMesh empty;
	empty.PackLightmapAtlas();
	// Without tiles the count is still 1, not 0.
	EXPECT_EQ(empty.AtlasPageCount, 1);
}

TEST(LevelMesh, PackingWritesLightmapCoordinatesOfTiledSurfaces)
{
	LevelMesh mesh;
	// Give the placeholder's first quad (in the plane x = -100001) a tile.
	AtlasTile tile;
	tile.TexelWorldSize = 1;
	tile.Bounds = {FVector3(-100001.0f, -100001.0f, -100001.0f),
	               FVector3(-100001.0f, -100000.0f, -100000.0f)};
	// The normal has to be turned from z to x, or the tile would be laid out along x and y and not
	// match the quad.
	tile.Plane[0] = 1.0f;
	tile.Plane[2] = 0.0f;
	mesh.Tiles.Push(tile);
	MeshSurface &surface = mesh.Mesh.Surfaces[0];
	surface.FirstVertex = 0;
	surface.VertexCount = 6;
	surface.Tile = 0;
	mesh.PackLightmapAtlas();
	const AtlasTile &packed = mesh.Tiles[0];
	EXPECT_EQ(packed.Width, 4);
	for (int i = 0; i < 6; i++)
	{
		const MeshVertex &v = mesh.Mesh.Vertices[i];
		EXPECT_EQ(v.lindex, 0.0f);
		// With a texel size of 1 the offset from the origin is already in texels; adding the
		// tile's place in the atlas gives the page position, which lu holds as a fraction of 1024.
		const float u = (v.y - packed.Transform.Origin.Y) + float(packed.X);
		EXPECT_FLOAT_EQ(v.lu * 1024.0f, u);
	}
	// Vertices of surfaces without a tile keep what they had.
	EXPECT_EQ(mesh.Mesh.Vertices[6].lu, 0.0f);
}
