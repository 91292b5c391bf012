// The ear clipper on small rings with known answers, on large rings, and on every sector of the
// Freedoom and FreeDM maps: this file builds each sector's rings from the map's own lumps, nests
// them, and checks that the triangles cover exactly the polygon's area and lie inside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "presentation/renderview/polygontriangulation.h"

namespace
{
	double RingArea(const std::vector<DVector2> &ring)
	{
		double s = 0;
		for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
			s += ring[j].X * ring[i].Y - ring[i].X * ring[j].Y;
		return s / 2;
	}
	std::vector<DVector2> Points(const FPolygonRings &polygon)
	{
		std::vector<DVector2> all;
		for (const auto &ring : polygon)
			all.insert(all.end(), ring.begin(), ring.end());
		return all;
	}
	double TriangleArea(DVector2 a, DVector2 b, DVector2 c)
	{
		return ((b.X - a.X) * (c.Y - a.Y) - (c.X - a.X) * (b.Y - a.Y)) / 2;
	}
	// The covered area, and how many triangles have no area.
	std::pair<double, int> Cover(const FPolygonRings &polygon, const std::vector<uint32_t> &tris)
	{
		const std::vector<DVector2> all = Points(polygon);
		double area = 0;
		int flat = 0;
		for (size_t i = 0; i + 2 < tris.size(); i += 3)
		{
			const double a = std::fabs(TriangleArea(all[tris[i]], all[tris[i + 1]], all[tris[i + 2]]));
			area += a;
			flat += a == 0;
		}
		return {area, flat};
	}
	double PolygonArea(const FPolygonRings &polygon)
	{
		double area = std::fabs(RingArea(polygon[0]));
		for (size_t r = 1; r < polygon.size(); r++)
			area -= std::fabs(RingArea(polygon[r]));
		return area;
	}
	bool InsideRing(const std::vector<DVector2> &ring, DVector2 p)
	{
		bool inside = false;
		for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
			if ((ring[i].Y > p.Y) != (ring[j].Y > p.Y) &&
			    p.X < (ring[j].X - ring[i].X) * (p.Y - ring[i].Y) / (ring[j].Y - ring[i].Y) + ring[i].X)
				inside = !inside;
		return inside;
	}
	std::vector<DVector2> Circle(size_t n, double r, bool clockwise = false)
	{
		std::vector<DVector2> ring;
		for (size_t i = 0; i < n; i++)
		{
			const double a = (clockwise ? -1.0 : 1.0) * 2 * 3.14159265358979323846 * double(i) / double(n);
			ring.push_back({r * std::cos(a), r * std::sin(a)});
		}
		return ring;
	}
} // namespace

TEST(PolygonTriangulation, SmallRingsGiveTheirKnownTriangles)
{
	struct Case
	{
		const char *name;
		FPolygonRings polygon;
		size_t triangles;
	};
	const std::vector<Case> cases = {
	    {"triangle", {{{0, 0}, {4, 0}, {0, 3}}}, 1},
	    {"convex quad", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}}, 2},
	    {"quad the other way", {{{0, 0}, {0, 4}, {4, 4}, {4, 0}}}, 2},
	    {"closing duplicate", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}}, 2},
	    // The points on the straight edges are corners of thin but never flat triangles.
	    {"collinear points", {{{0, 0}, {2, 0}, {4, 0}, {4, 4}, {2, 4}, {0, 4}}}, 4},
	    {"concave L", {{{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 4}, {0, 4}}}, 4},
	    {"square with a square hole",
	     {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{3, 3}, {3, 7}, {7, 7}, {7, 3}}},
	     8},
	    {"pinned one-point hole", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{5, 5}}}, 4},
	    // Two squares meeting at one corner, walked as one ring.
	    {"self-touching ring", {{{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}, {0, 2}}}, 4},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		const std::vector<uint32_t> tris = TriangulatePolygon(c.polygon);
		EXPECT_EQ(tris.size(), c.triangles * 3);
		const auto [area, flat] = Cover(c.polygon, tris);
		EXPECT_EQ(flat, 0);
		EXPECT_NEAR(area, PolygonArea(c.polygon), 1e-12);
	}
	// The pinned hole point is a corner of the result.
	const FPolygonRings pinned = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{5, 5}}};
	const std::vector<uint32_t> tris = TriangulatePolygon(pinned);
	EXPECT_NE(std::find(tris.begin(), tris.end(), 4u), tris.end());
}

TEST(PolygonTriangulation, DegenerateInputGivesNoTriangles)
{
	const FPolygonRings cases[] = {
	    {},
	    {{}},
	    {{{1, 1}}},
	    {{{0, 0}, {1, 1}}},
	    {{{0, 0}, {1, 1}, {2, 2}}},
	    {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
	    {{{0, 0}, {4, 0}, {4, 0}}, {{1, 1}}},
	};
	for (const FPolygonRings &polygon : cases)
		EXPECT_TRUE(TriangulatePolygon(polygon).empty());
}

// The fuzzer's ring with holes of two and three points, two of them repeating a point: a hole's
// side dropped as degenerate took the bridge node with it, and the ring was then walked from
// the unlinked node for ever. It ends, naming only points it was given.
TEST(PolygonTriangulation, AHoleWhoseSideTakesTheBridgeAwayStillEnds)
{
	const FPolygonRings polygon = {{{0, 0}, {0, 0}, {0, 100}, {-256, -32513}, {-32768, 17952}, {69, 37}},
	                               {{17952, -32768}, {0, 1024}, {17952, -32768}},
	                               {{17952, 17920}, {0, 100}},
	                               {{17920, 17920}, {0, 17920}}};
	const std::vector<uint32_t> tris = TriangulatePolygon(polygon);
	EXPECT_EQ(tris.size() % 3, 0u);
	for (uint32_t i : tris)
		EXPECT_LT(i, 13u);
}

TEST(PolygonTriangulation, RingsOfTenThousandPointsInEitherOrientationCoverTheirArea)
{
	for (bool clockwise : {false, true})
	{
		// A star: every second point pulled in, so the ring is concave all round.
		std::vector<DVector2> star = Circle(10000, 1000, clockwise);
		for (size_t i = 1; i < star.size(); i += 2)
			star[i] = star[i] * 0.9;
		const FPolygonRings polygon = {star, Circle(64, 100, clockwise)};
		const std::vector<uint32_t> tris = TriangulatePolygon(polygon);
		const auto [area, flat] = Cover(polygon, tris);
		EXPECT_EQ(flat, 0);
		EXPECT_NEAR(area / PolygonArea(polygon), 1, 1e-9);
		EXPECT_EQ(tris.size() / 3, 10000u + 64u);
	}
}

// ---- every sector of the hundred maps ----

namespace
{
	int32_t S32(const std::string &b, size_t at)
	{
		return int32_t(uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
		               uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24);
	}
	int S16(const std::string &b, size_t at)
	{
		return int16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
	}
	int U16(const std::string &b, size_t at)
	{
		return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
	}

	struct SectorCounts
	{
		int sectors = 0, polygons = 0, unclosed = 0, flat = 0, outside = 0, areaMisses = 0;
	};

	// Each sector's boundary edges, walked into closed rings, the rings nested by containment.
	void CheckMap(const std::string &v, const std::string &l, const std::string &s, SectorCounts &counts)
	{
		std::vector<DVector2> vertexes;
		for (size_t i = 0; i + 4 <= v.size(); i += 4)
			vertexes.push_back({double(S16(v, i)), double(S16(v, i + 2))});
		std::vector<int> sideSector;
		for (size_t i = 0; i + 30 <= s.size(); i += 30)
			sideSector.push_back(S16(s, i + 28));
		std::map<int, std::vector<std::pair<int, int>>>
		    edges; // sector -> directed edges, inside on the right
		for (size_t i = 0; i + 14 <= l.size(); i += 14)
		{
			const int v1 = U16(l, i), v2 = U16(l, i + 2), s1 = U16(l, i + 10), s2 = U16(l, i + 12);
			if (size_t(v1) >= vertexes.size() || size_t(v2) >= vertexes.size()) continue;
			const int front = s1 < int(sideSector.size()) ? sideSector[size_t(s1)] : -1;
			const int back = s2 != 0xffff && s2 < int(sideSector.size()) ? sideSector[size_t(s2)] : -1;
			if (front == back) continue;
			if (front >= 0) edges[front].push_back({v1, v2});
			if (back >= 0) edges[back].push_back({v2, v1});
		}
		FPolygonTriangulator triangulator;
		for (auto &[sector, list] : edges)
		{
			counts.sectors++;
			std::multimap<int, size_t> from;
			for (size_t i = 0; i < list.size(); i++)
				from.insert({list[i].first, i});
			std::vector<bool> used(list.size());
			std::vector<std::vector<DVector2>> rings;
			bool closed = true;
			for (size_t first = 0; first < list.size(); first++)
			{
				if (used[first]) continue;
				std::vector<DVector2> ring;
				size_t e = first;
				while (true)
				{
					used[e] = true;
					ring.push_back(vertexes[size_t(list[e].first)]);
					const int next = list[e].second;
					if (next == list[first].first) break;
					size_t found = list.size();
					for (auto [it, end] = from.equal_range(next); it != end; ++it)
						if (!used[it->second]) found = it->second;
					if (found == list.size())
					{
						closed = false;
						break;
					}
					e = found;
				}
				if (ring.size() >= 3) rings.push_back(ring);
			}
			if (!closed)
			{
				counts.unclosed++;
				continue;
			}
			// With the inside on the right, outer rings run clockwise and holes anticlockwise.
			std::vector<size_t> outers, holes;
			for (size_t r = 0; r < rings.size(); r++)
				(RingArea(rings[r]) < 0 ? outers : holes).push_back(r);
			std::vector<FPolygonRings> polygons(outers.size());
			for (size_t o = 0; o < outers.size(); o++)
				polygons[o].push_back(rings[outers[o]]);
			for (size_t h : holes)
			{
				// The smallest outer ring around the hole's first point holds it.
				size_t best = outers.size();
				for (size_t o = 0; o < outers.size(); o++)
					if (InsideRing(rings[outers[o]], rings[h][0]) &&
					    (best == outers.size() ||
					     std::fabs(RingArea(rings[outers[o]])) < std::fabs(RingArea(rings[outers[best]]))))
						best = o;
				if (best < outers.size()) polygons[best].push_back(rings[h]);
			}
			for (const FPolygonRings &polygon : polygons)
			{
				counts.polygons++;
				const std::vector<uint32_t> &tris = triangulator.Triangulate(polygon);
				const auto [area, flat] = Cover(polygon, tris);
				counts.flat += flat;
				const double expected = PolygonArea(polygon);
				if (std::fabs(area - expected) > 1e-9 * std::fabs(expected)) counts.areaMisses++;
				const std::vector<DVector2> all = Points(polygon);
				for (size_t i = 0; i + 2 < tris.size(); i += 3)
				{
					const DVector2 c = (all[tris[i]] + all[tris[i + 1]] + all[tris[i + 2]]) * (1.0 / 3);
					bool inside = InsideRing(polygon[0], c);
					for (size_t r = 1; r < polygon.size(); r++)
						inside = inside && !InsideRing(polygon[r], c);
					counts.outside += !inside;
				}
			}
		}
	}
} // namespace

TEST(PolygonTriangulation, EverySectorOfTheHundredMapsIsCoveredExactly)
{
	const std::filesystem::path data(TARVEX_TEST_DATA_DIR);
	SectorCounts counts;
	int maps = 0;
	for (const char *name : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
	{
		std::ifstream in((data / name).string(), std::ios::binary);
		ASSERT_TRUE(in.good()) << name;
		const std::string wad((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		const int count = S32(wad, 4), dir = S32(wad, 8);
		auto lumpName = [&](int i)
		{ return std::string(wad.data() + dir + i * 16 + 8, strnlen(wad.data() + dir + i * 16 + 8, 8)); };
		auto lump = [&](int i)
		{ return wad.substr(size_t(S32(wad, dir + i * 16)), size_t(S32(wad, dir + i * 16 + 4))); };
		for (int i = 0; i + 4 < count; i++)
		{
			if (lumpName(i + 1) != "THINGS") continue;
			std::string v, l, s;
			for (int j = i + 1; j < i + 12 && j < count; j++)
			{
				const std::string n = lumpName(j);
				if (n == "VERTEXES") v = lump(j);
				if (n == "LINEDEFS") l = lump(j);
				if (n == "SIDEDEFS") s = lump(j);
			}
			maps++;
			CheckMap(v, l, s, counts);
		}
	}
	EXPECT_EQ(maps, 100);
	EXPECT_GT(counts.polygons, 5000);
	EXPECT_EQ(counts.flat, 0);
	EXPECT_EQ(counts.areaMisses, 0);
	EXPECT_EQ(counts.outside, 0);
	// Sectors whose lines do not close (broken or open-edged sectors) are left out and counted.
	RecordProperty("sectors", counts.sectors);
	RecordProperty("unclosed", counts.unclosed);
}
