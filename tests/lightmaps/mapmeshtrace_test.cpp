// The CPU ray structure over a real map: the geometry of Freedoom 2's MAP12, the busiest map
// (mapgeometrymesh.h), traced with seeded segments of 1 to 4096 units and compared with a brute
// force over every triangle. (Every map's own level mesh is checked in doomlevelmesh_test.cpp.)
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "framework/rendering/cpuaccelstruct.h"
#include "enginestart.h"
#include "freedoommaps.h"
#include "simulation/maploading/xlat.h"
#include "mapgeometrymesh.h"

namespace
{
	// Traces random segments through a level's collision structure and checks each result against
	// a plain loop over the triangles. CompareSegments picks the segments and gives the same two
	// end points to BruteForce and to Collision->Trace. BruteForce records the nearest hit and
	// also every triangle's own fraction, which lets CompareSegments accept a different triangle
	// at an equal distance. The level has to be set up and its mesh built before any of this runs.
	struct BruteHit
	{
		int Triangle = -1;
		double Fraction = 1.0;
		std::vector<double> PerTriangle;
	};

	// Intersects the segment with each triangle by the Möller–Trumbore method, in doubles,
	// counting hits from either side. With no hit, Triangle stays -1 and Fraction 1.
	BruteHit BruteForce(const LevelMesh &mesh, const FVector3 &a, const FVector3 &b)
	{
		BruteHit best;
		const int triangles = mesh.Mesh.IndexCount / 3;
		// 2.0 marks a triangle that was not hit; real fractions lie between 0 and 1.
		best.PerTriangle.assign(size_t(triangles), 2.0);
		// Left unnormalised, so f below is a share of the segment: from 41 units above a floor to
		// 59 below it, f is 0.41.
		const double dir[3] = {double(b.X) - a.X, double(b.Y) - a.Y, double(b.Z) - a.Z};
		auto at = [&](uint32_t index, double out[3])
		{
			const MeshVertex &v = mesh.Mesh.Vertices[index];
			out[0] = v.x;
			out[1] = v.y;
			out[2] = v.z;
		};
		for (int t = 0; t < triangles; t++)
		{
			const uint32_t *idx = &mesh.Mesh.Indexes[unsigned(3 * t)];
			if (idx[0] == idx[1]) continue;
			double v0[3], v1[3], v2[3];
			at(idx[0], v0);
			at(idx[1], v1);
			at(idx[2], v2);
			double e1[3], e2[3], tv[3];
			for (int k = 0; k < 3; k++)
			{
				e1[k] = v1[k] - v0[k];
				e2[k] = v2[k] - v0[k];
			}
			tv[0] = a.X - v0[0];
			tv[1] = a.Y - v0[1];
			tv[2] = a.Z - v0[2];
			const double p[3] = {dir[1] * e2[2] - dir[2] * e2[1], dir[2] * e2[0] - dir[0] * e2[2],
			                     dir[0] * e2[1] - dir[1] * e2[0]};
			const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
			// The segment is parallel to the triangle or the triangle has no area, and the
			// divisions below would blow up.
			if (std::fabs(det) < 1e-9) continue;
			const double u = (tv[0] * p[0] + tv[1] * p[1] + tv[2] * p[2]) / det;
			if (u < 0 || u > 1) continue;
			const double q[3] = {tv[1] * e1[2] - tv[2] * e1[1], tv[2] * e1[0] - tv[0] * e1[2],
			                     tv[0] * e1[1] - tv[1] * e1[0]};
			const double v = (dir[0] * q[0] + dir[1] * q[1] + dir[2] * q[2]) / det;
			if (v < 0 || u + v > 1) continue;
			const double f = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
			if (f <= 0 || f >= 1) continue;
			best.PerTriangle[size_t(t)] = f;
			// On an exact tie the triangle with the lower number stays.
			if (f < best.Fraction)
			{
				best.Fraction = f;
				best.Triangle = t;
			}
		}
		return best;
	}

	// Segments from subsector centres at eye height, seeded; returns how many hit something.
	int CompareSegments(const LevelMesh &mesh, FLevelLocals &level, int count, unsigned seed)
	{
		std::mt19937 rng(seed);
		// Both bounds are inclusive, hence the - 1. The level needs at least one subsector, or the
		// unsigned bound wraps round.
		std::uniform_int_distribution<unsigned> pick(0, level.subsectors.Size() - 1);
		std::uniform_real_distribution<double> angle(0, 6.283185307179586), pitch(-0.6, 0.6), length(1, 4096);
		int hits = 0;
		for (int i = 0; i < count; i++)
		{
			const Subsector &sub = level.subsectors[pick(rng)];
			if (sub.numlines == 0 || sub.sector == nullptr) continue;
			double x = 0, y = 0;
			for (uint32_t k = 0; k < sub.numlines; k++)
			{
				// Averages the start points of the subsector's lines: corners (0, 0), (64, 0),
				// (64, 64) and (0, 64) give (32, 32).
				x += sub.firstline[k].v1->fX() / sub.numlines;
				y += sub.firstline[k].v1->fY() / sub.numlines;
			}
			const double z = sub.sector->floorplane.ZatPoint(x, y) + 41.0;
			// Separate declarators are evaluated in order, so the same seed gives the same
			// segments.
			const double a = angle(rng), p = pitch(rng), len = length(rng);
			const FVector3 start{float(x), float(y), float(z)};
			// A positive pitch points down. With a length of 1000 and a pitch of 0.6 the end is
			// about 825 units away and 565 lower.
			const FVector3 end(float(x + std::cos(a) * std::cos(p) * len),
			                   float(y + std::sin(a) * std::cos(p) * len), float(z - std::sin(p) * len));
			const BruteHit expected = BruteForce(mesh, start, end);
			const TraceHit got = mesh.Collision->Trace(start, end);
			if (expected.Triangle < 0)
			{
				EXPECT_EQ(got.Triangle, -1) << "segment " << i;
				continue;
			}
			hits++;
			EXPECT_GE(got.Triangle, 0) << "segment " << i;
			// A miss was reported above, and -1 must not index PerTriangle below.
			if (got.Triangle < 0) continue;
			// The tolerance is a share of the segment, about 0.4 units at the longest length.
			EXPECT_NEAR(got.Fraction, expected.Fraction, 1e-4) << "segment " << i;
			// Ties (a shared edge, a wall meeting a floor) may give either triangle.
			if (got.Triangle != expected.Triangle)
			{
				// The other triangle must be hit at the same distance too. One the brute force
				// missed holds 2.0 and fails here.
				EXPECT_NEAR(expected.PerTriangle[size_t(got.Triangle)], expected.Fraction, 1e-4)
				    << "segment " << i;
			}
		}
		return hits;
	}
} // namespace

TEST(MapMeshTrace, Map12TracesLikeTheBruteForce)
{
	const std::filesystem::path data(TARVEX_TEST_DATA_DIR);
	TARVEX_REQUIRE(std::filesystem::exists(data / "freedoom2.wad"), "Freedoom WADs not downloaded");
	// The map asks no game definitions of the level.
	testsupport::FEngineStart engine;
	engine.StartLevelServices(nullptr);
	ASSERT_TRUE(engine.MountWithFreedoom2());
	ClearLineTranslators();
	FLevelLocals level;
	level.MapName = "MAP12";
	{
		maptest::PrintCapture capture;
		level.SetupLevel(0, true);
	}
	LevelMesh mesh;
	meshtest::BuildMapGeometryMesh(level, mesh);
	ASSERT_GT(mesh.Mesh.IndexCount, 30000);
	// At least half of the index space must still be free after the build.
	EXPECT_LE(2 * mesh.Allocators[LevelMesh::AllocIndexes].GetUsed(),
	          mesh.Allocators[LevelMesh::AllocIndexes].GetTotal());
	const int hits = CompareSegments(mesh, level, 600, 1012);
	// Without enough real hits, the comparison would mostly show two misses agreeing.
	EXPECT_GT(hits, 300);
	// Teardown runs in reverse of the setup: thinkers, then the level, then the engine beneath
	// them.
	level.Thinkers.DestroyAllThinkers(false);
	level.FreeLevel(true);
	engine.Stop();
}
