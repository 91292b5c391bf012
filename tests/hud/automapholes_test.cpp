// The textured fill cuts a hole subsector of more than three segs by ear clipping its outline of
// seg start points: on every map of the Freedoom WADs, as set-up builds them, the triangles must
// cover exactly that outline's area, none without area and none outside it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "freedoommaps.h"
#include "presentation/renderview/polygontriangulation.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"

namespace
{
	// Gives twice the signed area of triangle o, a, b; the sign follows the winding and collinear
	// points give 0. With o (0,0), a (4,0), b (0,3) it is 4 * 3 - 0 = 12, for an area of 6.
	double Cross(DVector2 o, DVector2 a, DVector2 b)
	{
		return (a.X - o.X) * (b.Y - o.Y) - (b.X - o.X) * (a.Y - o.Y);
	}

	// Even-odd test: each edge crossed by a ray from p towards greater X flips the answer. A
	// horizontal edge fails the Y comparison, so the division never sees a zero height.
	bool Inside(const std::vector<DVector2> &ring, DVector2 p)
	{
		bool inside = false;
		for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
			if ((ring[i].Y > p.Y) != (ring[j].Y > p.Y) &&
			    p.X < (ring[j].X - ring[i].X) * (p.Y - ring[i].Y) / (ring[j].Y - ring[i].Y) + ring[i].X)
				inside = !inside;
		return inside;
	}
} // namespace

TEST(AutomapHoleSubsectors, EveryHoleOfTheHundredMapsIsCoveredExactlyByItsTriangles)
{
	int maps = 0, holes = 0, areaMisses = 0, flat = 0, outside = 0;
	FPolygonTriangulator triangulator;
	worldtest::ForEachFreedoomMap(maps,
	                              [&](const std::string &, const std::string &, const std::string &,
	                                  FLevelLocals &level, const std::string &)
	                              {
		                              for (const Subsector &sub : level.subsectors)
		                              {
			                              if (!(sub.flags & SUBSECTOR_DUMMY) || sub.numlines <= 3) continue;
			                              holes++;
			                              FPolygonRings rings(1);
			                              for (uint32_t i = 0; i < sub.numlines; i++)
				                              rings[0].push_back(sub.firstline[i].v1->p);
			                              const std::vector<DVector2> &ring = rings[0];
			                              double expected = 0;
			                              // Shoelace sum; j starts at the last point so the
			                              // closing edge counts too. The square (0,0), (2,0),
			                              // (2,2), (0,2) sums to 8, halved below to 4; the
			                              // absolute value makes either winding do.
			                              for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
				                              expected += ring[j].X * ring[i].Y - ring[i].X * ring[j].Y;
			                              expected = std::fabs(expected) / 2;
			                              const std::vector<uint32_t> &tris = triangulator.Triangulate(rings);
			                              double area = 0;
			                              for (size_t i = 0; i + 2 < tris.size(); i += 3)
			                              {
				                              const DVector2 a = ring[tris[i]], b = ring[tris[i + 1]],
				                                             c = ring[tris[i + 2]];
				                              const double t = std::fabs(Cross(a, b, c)) / 2;
				                              area += t;
				                              flat += t == 0;
				                              // The centroid check complements the area sum, where
				                              // a triangle across a notch could make up for a gap
				                              // elsewhere.
				                              outside += !Inside(ring, (a + b + c) * (1.0 / 3));
			                              }
			                              // The tolerance scales with the outline: an area of 4096
			                              // allows about 0.000004 of rounding.
			                              if (std::fabs(area - expected) > 1e-9 * expected) areaMisses++;
		                              }
	                              });
	// Without this count, a run that visited no maps would pass, since the failure counters would
	// all stay 0.
	EXPECT_EQ(maps, 100);
	EXPECT_EQ(areaMisses, 0);
	EXPECT_EQ(flat, 0);
	EXPECT_EQ(outside, 0);
	RecordProperty("holes", holes);
}
