// The CPU ray structure against a brute force over every triangle, its block rebuilds, and the
// node array it writes for shaders that trace without ray queries.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "framework/rendering/cpuaccelstruct.h"
#include "framework/rendering/levelmesh.h"

namespace
{
	// A mesh of rooms: axis-aligned boxes of walls, floors and ceilings, two triangles per face, with
	// every face's vertices of its own as the level mesh stores them.
	struct RoomMesh
	{
		// Owns the vertices, indexes and ray structure together; a test that edits the first two
		// has to have the structure updated before tracing.
		LevelMesh Mesh;

		// The limits fit the boxes exactly: six faces each, with four vertices and six indexes a
		// face, so 400 rooms take 9600 vertices and 14400 indexes. Zero rooms leave a mesh that a
		// test can Reset and fill itself. The structure is built last, once every box is in place.
		explicit RoomMesh(int rooms, unsigned seed = 7, unsigned spare = 0)
		{
			std::mt19937 rng(seed);
			std::uniform_real_distribution<float> pos(-3000.0f, 3000.0f), size(32.0f, 600.0f),
			    height(0.0f, 400.0f);
			const unsigned faces = unsigned(rooms) * 6;
			Mesh.Reset(MeshLimits{faces * 4, 1, 1, faces * 6 + spare});
			for (int r = 0; r < rooms; r++)
			{
				const float x = pos(rng), y = pos(rng), z = height(rng) - 200.0f;
				AddBox(FVector3(x, y, z), FVector3(x + size(rng), y + size(rng), z + 64.0f + height(rng)));
			}
			Mesh.UpdateCollision();
		}

		// Takes the corners in order around the face and splits it along a to c. The limits given
		// to Reset must leave room for four vertices and six indexes, and the ray structure
		// doesn't know the quad until UpdateCollision runs.
		void AddQuad(const FVector3 &a, const FVector3 &b, const FVector3 &c, const FVector3 &d)
		{
			const int v = Mesh.Allocators[LevelMesh::AllocVertices].Alloc(4);
			const int i = Mesh.Allocators[LevelMesh::AllocIndexes].Alloc(6);
			const FVector3 corners[4] = {a, b, c, d};
			for (int k = 0; k < 4; k++)
				Mesh.Mesh.Vertices[v + k] =
				    MeshVertex{corners[k].X, corners[k].Z, corners[k].Y, -1.0f, 0, 0, 0, 0};
			const int order[6] = {0, 1, 2, 0, 2, 3};
			for (int k = 0; k < 6; k++)
				Mesh.Mesh.Indexes[i + k] = uint32_t(v + order[k]);
			// BruteForce walks the indexes up to this count, so it must reach past the new quad;
			// the maximum keeps it from shrinking.
			Mesh.Mesh.IndexCount = std::max(Mesh.Mesh.IndexCount, i + 6);
		}

		void AddBox(const FVector3 &lo, const FVector3 &hi)
		{
			const FVector3 p[8] = {{lo.X, lo.Y, lo.Z}, {hi.X, lo.Y, lo.Z}, {hi.X, hi.Y, lo.Z},
			                       {lo.X, hi.Y, lo.Z}, {lo.X, lo.Y, hi.Z}, {hi.X, lo.Y, hi.Z},
			                       {hi.X, hi.Y, hi.Z}, {lo.X, hi.Y, hi.Z}};
			AddQuad(p[0], p[1], p[2], p[3]);
			AddQuad(p[4], p[5], p[6], p[7]);
			AddQuad(p[0], p[1], p[5], p[4]);
			AddQuad(p[1], p[2], p[6], p[5]);
			AddQuad(p[2], p[3], p[7], p[6]);
			AddQuad(p[3], p[0], p[4], p[7]);
		}

		// Gives the position back in world order, undoing the swap of height and y made when
		// AddQuad stores it.
		FVector3 Vertex(uint32_t index) const
		{
			const MeshVertex &v = Mesh.Mesh.Vertices[index];
			return FVector3(v.x, v.y, v.z);
		}
	};

	// Every triangle tested on the whole segment, in double precision.
	TraceHit BruteForce(const RoomMesh &mesh, const FVector3 &a, const FVector3 &b,
	                    std::vector<double> *fractions = nullptr)
	{
		TraceHit best;
		// Hits at 1 or beyond are rejected, so the first accepted hit is nearer than this.
		double bestT = 1.0;
		const double dir[3] = {double(b.X) - a.X, double(b.Y) - a.Y, double(b.Z) - a.Z};
		const int triangles = mesh.Mesh.Mesh.IndexCount / 3;
		// 2 marks a miss: it lies past any accepted fraction, so callers can compare entries
		// without a separate flag.
		if (fractions) fractions->assign(size_t(triangles), 2.0);
		for (int t = 0; t < triangles; t++)
		{
			const uint32_t *idx = &mesh.Mesh.Mesh.Indexes[size_t(3 * t)];
			// A freed triangle has all its indexes at 0; two equal corners span no area.
			if (idx[0] == idx[1]) continue;
			const FVector3 v0 = mesh.Vertex(idx[0]), v1 = mesh.Vertex(idx[1]), v2 = mesh.Vertex(idx[2]);
			const double e1[3] = {double(v1.X) - v0.X, double(v1.Y) - v0.Y, double(v1.Z) - v0.Z};
			const double e2[3] = {double(v2.X) - v0.X, double(v2.Y) - v0.Y, double(v2.Z) - v0.Z};
			const double p[3] = {dir[1] * e2[2] - dir[2] * e2[1], dir[2] * e2[0] - dir[0] * e2[2],
			                     dir[0] * e2[1] - dir[1] * e2[0]};
			const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
			// The segment runs parallel to the triangle, or the triangle has no area, and the
			// divisions below would blow up. Only the size of det counts, so both faces of a
			// triangle can be hit.
			if (std::fabs(det) < 1e-9) continue;
			const double tv[3] = {double(a.X) - v0.X, double(a.Y) - v0.Y, double(a.Z) - v0.Z};
			const double u = (tv[0] * p[0] + tv[1] * p[1] + tv[2] * p[2]) / det;
			if (u < 0.0 || u > 1.0) continue;
			const double q[3] = {tv[1] * e1[2] - tv[2] * e1[1], tv[2] * e1[0] - tv[0] * e1[2],
			                     tv[0] * e1[1] - tv[1] * e1[0]};
			const double v = (dir[0] * q[0] + dir[1] * q[1] + dir[2] * q[2]) / det;
			if (v < 0.0 || u + v > 1.0) continue;
			const double f = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
			// Touching a triangle exactly at either end of the segment is no hit.
			if (f <= 0.0 || f >= 1.0) continue;
			if (fractions) (*fractions)[size_t(t)] = f;
			// Strictly nearer, so among equal fractions the lowest triangle number stays.
			if (f < bestT)
			{
				bestT = f;
				best.Fraction = float(f);
				best.Triangle = t;
			}
		}
		return best;
	}
} // namespace

TEST(CPUAccelStruct, TraceMatchesBruteForceOverEveryTriangle)
{
	RoomMesh rooms(400);
	std::mt19937 rng(20261231);
	std::uniform_real_distribution<float> pos(-3200.0f, 3200.0f), unit(-1.0f, 1.0f), length(1.0f, 4096.0f);
	int hits = 0, checked = 0;
	std::vector<double> fractions;
	for (int i = 0; i < 4000; i++)
	{
		const FVector3 a(pos(rng), pos(rng), pos(rng) * 0.1f);
		FVector3 d(unit(rng), unit(rng), unit(rng) * 0.3f);
		// Too short to give a steady direction when divided by its length.
		if (d.Length() < 1e-3f) continue;
		const FVector3 b = a + d * (length(rng) / d.Length());
		const TraceHit expected = BruteForce(rooms, a, b, &fractions);
		const TraceHit got = rooms.Mesh.Collision->Trace(a, b);
		checked++;
		// A miss has no fraction to compare, but the structure must miss too.
		if (expected.Triangle < 0)
		{
			EXPECT_EQ(got.Triangle, -1) << "segment " << i;
			continue;
		}
		hits++;
		ASSERT_GE(got.Triangle, 0) << "segment " << i;
		EXPECT_NEAR(got.Fraction, expected.Fraction, 1e-4) << "segment " << i;
		if (got.Triangle != expected.Triangle)
		{
			// A tie: the triangle found lies as near on the segment (a shared edge, a coplanar pair).
			EXPECT_NEAR(fractions[size_t(got.Triangle)], expected.Fraction, 1e-4) << "segment " << i;
		}
	}
	// Keeps the test from passing on segments that nearly all miss.
	EXPECT_GT(hits, checked / 10);
}

// The hits are at 120 / 150 = 0.8 and, starting behind the first wall, at (3900 - 200) / 4000 =
// 0.925. A segment ending at 3800 stops short of the second wall, and one without length hits
// nothing.
TEST(CPUAccelStruct, LongTracesFindTheNearAndTheFarHit)
{
	RoomMesh mesh(0);
	mesh.Mesh.Reset(MeshLimits{8, 1, 1, 12});
	// Two walls across x at 120 and 3900.
	mesh.AddQuad(FVector3(120, -50, -50), FVector3(120, 50, -50), FVector3(120, 50, 50),
	             FVector3(120, -50, 50));
	mesh.AddQuad(FVector3(3900, -50, -50), FVector3(3900, 50, -50), FVector3(3900, 50, 50),
	             FVector3(3900, -50, 50));
	mesh.Mesh.UpdateCollision();
	const CPUAccelStruct &collision = *mesh.Mesh.Collision;
	TraceHit hit = collision.Trace(FVector3(0, 0, 0), FVector3(150, 0, 0));
	EXPECT_NEAR(hit.Fraction, 120.0f / 150.0f, 1e-5f);
	hit = collision.Trace(FVector3(200, 0, 0), FVector3(4200, 0, 0));
	EXPECT_NEAR(hit.Fraction, 3700.0f / 4000.0f, 1e-5f);
	// Triangles 0 and 1 are the near wall. The segment crosses the far wall on its diagonal, so 2
	// or 3 may be reported.
	EXPECT_GE(hit.Triangle, 2);
	hit = collision.Trace(FVector3(200, 0, 0), FVector3(3800, 0, 0));
	EXPECT_EQ(hit.Triangle, -1);
	EXPECT_EQ(hit.Fraction, 1.0f);
	hit = collision.Trace(FVector3(0, 0, 0), FVector3(0, 0, 0));
	EXPECT_EQ(hit.Triangle, -1);
}

// The index count stays as it was, so the blocks remain but hold only triangles without area: each
// root, and the top one, must be -1, and a segment across the whole map must miss.
TEST(CPUAccelStruct, FreedTrianglesGiveAnEmptyTree)
{
	RoomMesh mesh(2);
	for (int i = 0; i < mesh.Mesh.Mesh.IndexCount; i++)
		mesh.Mesh.Mesh.Indexes[size_t(i)] = 0;
	mesh.Mesh.UpdateCollision();
	const CPUAccelStruct &collision = *mesh.Mesh.Collision;
	for (int b = 0; b < collision.GetBlockCount(); b++)
		EXPECT_EQ(collision.GetBlock(b)->GetRoot(), -1);
	EXPECT_EQ(collision.GetTopRoot(), -1);
	EXPECT_EQ(collision.Trace(FVector3(-4000, 0, 0), FVector3(4000, 0, 0)).Triangle, -1);
}

TEST(CPUAccelStruct, DirtyIndexRangesRebuildOnlyTheirBlocks)
{
	RoomMesh rooms(200);
	LevelMesh &mesh = rooms.Mesh;
	CPUAccelStruct &collision = *mesh.Collision;
	const int per = collision.GetIndexesPerBlock();
	EXPECT_EQ(per % 3, 0);
	// The triangles are spread over 32 blocks, with one more for each: 7200 indexes are 2400
	// triangles, 2400 / 32 = 75, so a block holds 76 triangles or 228 indexes. A multiple of three
	// keeps a triangle from being split between blocks.
	EXPECT_EQ(per, int((mesh.Mesh.Indexes.Size() + 2) / 3 / 32) * 3 + 3);
	ASSERT_GE(collision.GetBlockCount(), 4);

	// The ranges left from building must go first, or the update would count them as changes.
	mesh.DirtyRanges.ClearAll();
	collision.Update();
	EXPECT_EQ(collision.GetLastUpdateBlocks(), 0);

	// With 228 indexes a block, this marks 231 to 236, well inside block 1.
	mesh.DirtyRanges.Index.Add(per + 3, 6);
	collision.Update();
	EXPECT_EQ(collision.GetLastUpdateBlocks(), 1);
	// Only the top level's nodes and block 1's own region can have changed for the shaders.
	const int topNodes = 2 * CPUAccelStruct::MaxBlocks, blockNodes = 2 * (per / 3);
	for (const MeshRange &range : mesh.DirtyRanges.Node)
	{
		const bool top = range.End <= topNodes;
		// Block regions follow the top level's in block order, two nodes a triangle, so block 1
		// starts one region after it.
		const bool block = range.Start >= topNodes + blockNodes && range.End <= topNodes + 2 * blockNodes;
		EXPECT_TRUE(top || block) << range.Start << ".." << range.End;
	}

	mesh.DirtyRanges.ClearAll();
	// Three indexes on each side of the border between blocks 1 and 2, so both must be rebuilt.
	mesh.DirtyRanges.Index.Add(2 * per - 3, 6);
	collision.Update();
	EXPECT_EQ(collision.GetLastUpdateBlocks(), 2);

	// A moved triangle is found where it went once its block is rebuilt.
	mesh.DirtyRanges.ClearAll();
	const uint32_t *tri = &mesh.Mesh.Indexes[size_t(per)];
	for (int k = 0; k < 3; k++)
	{
		MeshVertex &v = mesh.Mesh.Vertices[tri[k]];
		// Seen along z, the corners are (10000, -10), (10010, -10) and (10020, 10). At y -5 the
		// inside runs from x 10005 to 10012.5, which the segment at 10009 crosses.
		v.x = 10000.0f + float(k) * 10.0f;
		v.y = k == 2 ? 10.0f : -10.0f;
		v.z = k == 1 ? 10.0f : -10.0f;
	}
	mesh.DirtyRanges.Index.Add(per, 3);
	collision.Update();
	// Through the triangle's inside: at x 10005 the segment would run along the edge it shares
	// with its neighbour, a tie either may win.
	const TraceHit hit =
	    collision.Trace(FVector3(10009.0f, -5.0f, -100.0f), FVector3(10009.0f, -5.0f, 100.0f));
	// A triangle's number is its first index divided by three, so the first one of block 1 is per
	// / 3.
	EXPECT_EQ(hit.Triangle, per / 3);
	EXPECT_EQ(
	    hit.Triangle,
	    BruteForce(rooms, FVector3(10009.0f, -5.0f, -100.0f), FVector3(10009.0f, -5.0f, 100.0f)).Triangle);
}

// The node array as a shader without ray queries walks it: mesh order, absolute element positions.
TEST(CPUAccelStruct, NodeArrayTracesLikeTheTrees)
{
	RoomMesh rooms(150);
	LevelMesh &mesh = rooms.Mesh;
	ASSERT_GE(mesh.Mesh.RootNode, 0);
	// Walks the nodes with a stack and returns the nearest triangle, or -1. The boxes decide only
	// which leaves are reached; the fraction comes from BruteForce, so a difference points to the
	// nodes and not to the triangle test.
	auto trace = [&](const FVector3 &a, const FVector3 &b)
	{
		// Mesh order (x, height, y) throughout.
		const FVector3 ma(a.X, a.Z, a.Y), mb(b.X, b.Z, b.Y);
		// The segment as its middle and half its length on each axis, to suit nodes stored as
		// centre and half size.
		const FVector3 c = (ma + mb) * 0.5f, d = mb - c, ad(std::fabs(d.X), std::fabs(d.Y), std::fabs(d.Z));
		double best = 2.0;
		int bestTri = -1;
		std::vector<int> stack{mesh.Mesh.RootNode};
		while (!stack.empty())
		{
			const MeshNode &n = mesh.Mesh.Nodes[size_t(stack.back())];
			stack.pop_back();
			bool overlap = true;
			// Testing the box's own axes alone can let a near miss through, which costs a visit
			// but loses no hit.
			for (int axis = 0; axis < 3; axis++)
				overlap = overlap && std::fabs(c[axis] - n.Center[axis]) <= n.Extents[axis] + ad[axis];
			if (!overlap) continue;
			// A negative Element marks an inner node, whose children are positions in the whole
			// array, or negative when absent. A leaf's Element is its triangle's first index.
			if (n.Element < 0)
			{
				if (n.Left >= 0) stack.push_back(n.Left);
				if (n.Right >= 0) stack.push_back(n.Right);
				continue;
			}
			std::vector<double> fractions;
			BruteForce(rooms, a, b, &fractions);
			const double f = fractions[size_t(n.Element / 3)];
			// A reached leaf that the segment misses has 2 here and is never taken, as best starts
			// at 2.
			if (f < best)
			{
				best = f;
				bestTri = n.Element / 3;
			}
		}
		return bestTri;
	};
	std::mt19937 rng(99);
	std::uniform_real_distribution<float> pos(-3200.0f, 3200.0f);
	// BruteForce reads the vertices as they are now, so after the update the expected triangles
	// include the moved ones.
	auto compare = [&](const char *when)
	{
		int hits = 0;
		for (int i = 0; i < 60; i++)
		{
			const FVector3 a(pos(rng), pos(rng), 0.0f), b(pos(rng), pos(rng), 50.0f);
			const int expected = BruteForce(rooms, a, b).Triangle;
			EXPECT_EQ(trace(a, b), expected) << when << " segment " << i;
			hits += expected >= 0;
		}
		EXPECT_GT(hits, 10) << when;
	};
	compare("built");
	// Building must mark the nodes it wrote.
	EXPECT_FALSE(mesh.DirtyRanges.Node.Empty());

	// A block rebuilt with its triangles moved aside: only it and the top level are written
	// again, and the whole array still traces as the trees do.
	mesh.DirtyRanges.ClearAll();
	const int per = mesh.Collision->GetIndexesPerBlock();
	// Ten triangles, all in block 2. Quads share no vertices, so moving these leaves the other
	// blocks' triangles where they are.
	for (int i = 2 * per; i < 2 * per + 30; i++)
		mesh.Mesh.Vertices[mesh.Mesh.Indexes[size_t(i)]].y += 500.0f; // world y
	mesh.DirtyRanges.Index.Add(2 * per, 30);
	mesh.Collision->Update();
	compare("updated");
}
