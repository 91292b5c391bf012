// Every Freedoom and FreeDM map with its nodes rebuilt by the node builder: closed seg rings,
// reciprocal partners, every side covered by its segs, the same sector through the new tree as
// through the stock nodes for each thing and a seeded grid of points, and sound sections after.
#include <gtest/gtest.h>

#include "skipunlessci.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "simulation/maploading/maploader.h"
#include "simulation/maploading/nodebuild/nodebuild.h"
#include "stocknodes.h"
#include "testlevel.h"

using namespace sectiontest;

namespace
{

	const Subsector *PointInSubsector(const FLevelLocals &level, double x, double y)
	{
		if (level.nodes.Size() == 0) return &level.subsectors[0];
		const void *node = &level.nodes.Last();
		while (!BspNode::IsSubsector(node))
		{
			const BspNode &n = *static_cast<const BspNode *>(node);
			const double side = (y - n.y / 65536.) * (n.dx / 65536.) + (n.x / 65536. - x) * (n.dy / 65536.);
			node = n.children[side > 1. / 65536 ? 1 : 0];
		}
		return BspNode::ToSubsector(node);
	}

	// The sector a point lies in by the lines alone: the nearest line a ray towards +x crosses,
	// and the side of it that faces the point. Null outside the map, or too close to a line to
	// tell.
	const Sector *SectorByLines(const FLevelLocals &level, double x, double y)
	{
		double nearest = 1e30;
		const Line *hit = nullptr;
		for (const Line &line : level.lines)
		{
			const DVector2 a = line.v1->p, b = line.v2->p;
			if ((a.Y > y) == (b.Y > y)) continue;
			const double cx = a.X + (y - a.Y) * (b.X - a.X) / (b.Y - a.Y);
			if (cx < x) continue;
			if (cx - x < nearest)
			{
				nearest = cx - x;
				hit = &line;
			}
		}
		if (hit == nullptr || nearest < 1) return nullptr;
		// A line going up (+y) has the point, which lies towards -x, on its left: the back.
		const bool back = hit->v2->p.Y > hit->v1->p.Y;
		return back ? hit->backsector : hit->frontsector;
	}

	// A point on (or within half a unit of) a line between two sectors belongs to either: which
	// one a tree says depends on its partitions alone.
	bool NearALine(const FLevelLocals &level, double x, double y)
	{
		for (const Line &line : level.lines)
		{
			const DVector2 a = line.v1->p, d = line.v2->p - a;
			const double len2 = d.X * d.X + d.Y * d.Y;
			const double t = len2 > 0 ? std::clamp(((x - a.X) * d.X + (y - a.Y) * d.Y) / len2, 0.0, 1.0) : 0;
			const double dx = a.X + t * d.X - x, dy = a.Y + t * d.Y - y;
			if (dx * dx + dy * dy < 0.25) return true;
		}
		return false;
	}

	void BuildNodes(FLevelLocals &level)
	{
		FNodeBuilderInput input;
		input.Vertices = level.vertexes.Data();
		input.NumVertices = int(level.vertexes.Size());
		input.Sides = level.sides.Data();
		input.NumSides = int(level.sides.Size());
		input.Lines = level.lines.Data();
		input.NumLines = int(level.lines.Size());
		input.ComputeBounds();
		TDynArray<FPolySpot> none;
		FNodeBuilder builder(input, none, none, true);
		builder.ExtractLevel(&level);
		// What the load driver derives after a build: seg owners and the subsectors' sectors.
		for (unsigned i = 0; i < level.vertexes.Size(); i++)
			level.vertexes[i].index = int(i);
		for (unsigned i = 0; i < level.segs.Size(); i++)
			level.segs[i].segnum = int(i);
		for (unsigned i = 0; i < level.subsectors.Size(); i++)
		{
			Subsector &sub = level.subsectors[i];
			sub.subsectornum = int(i);
			for (uint32_t k = 0; k < sub.numlines; k++)
			{
				Seg &seg = sub.firstline[k];
				seg.subsector = &sub;
				if (sub.sector == nullptr && seg.sidedef != nullptr) sub.sector = seg.sidedef->sector;
			}
			sub.render_sector = sub.sector;
		}
	}

	// The segs of each side, end to end from the side's start to its end.
	void ExpectSidesCovered(const FLevelLocals &level, const std::string &map)
	{
		for (const Side &side : level.sides)
		{
			const Line *line = side.linedef;
			if (line == nullptr || side.sideSegCount == 0) continue;
			const bool front = line->sidedef[0] == &side;
			const DVector2 start = (front ? line->v1 : line->v2)->p, end = (front ? line->v2 : line->v1)->p;
			EXPECT_EQ(side.sideSegs[0]->v1->p, start) << map << " side " << side.sidenum;
			for (int k = 1; k < side.sideSegCount; k++)
				EXPECT_EQ(side.sideSegs[k]->v1, side.sideSegs[k - 1]->v2) << map << " side " << side.sidenum;
			EXPECT_EQ(side.sideSegs[side.sideSegCount - 1]->v2->p, end) << map << " side " << side.sidenum;
		}
	}

} // namespace

TEST(RebuiltFreedoomMaps, EveryMapRebuildsClosedAndAgreesWithItsStockNodes)
{
	int maps = 0, points = 0;
	double seconds = 0; // in the steps after the nodes
	for (const char *wad : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
	{
		const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/" + wad;
		if (!std::filesystem::exists(path)) continue;
		WadMaps file(path);
		for (const std::string &map : file.MapNames())
		{
			const std::string where = std::string(wad) + " " + map;
			FLevelLocals stock, rebuilt;
			file.Load(map, stock);
			file.Load(map, rebuilt);
			BuildNodes(rebuilt);

			// Closed rings with mutual, opposite partners.
			for (const Subsector &sub : rebuilt.subsectors)
			{
				ASSERT_GT(sub.numlines, 0u) << where;
				for (uint32_t k = 0; k < sub.numlines; k++)
				{
					const Seg &seg = sub.firstline[k];
					EXPECT_EQ(seg.v2, sub.firstline[(k + 1) % sub.numlines].v1)
					    << where << " subsector " << sub.subsectornum;
					if (seg.PartnerSeg != nullptr)
					{
						EXPECT_EQ(seg.PartnerSeg->PartnerSeg, &seg) << where;
						EXPECT_EQ(seg.PartnerSeg->v1, seg.v2) << where;
					}
				}
			}

			// The same sector through both trees, for the things and for points inside the map.
			std::vector<std::pair<double, double>> probes = file.ThingPositions(map);
			double minx = 1e30, miny = 1e30, maxx = -1e30, maxy = -1e30;
			for (const Vertex &v : stock.vertexes)
			{
				minx = std::min(minx, v.fX()), maxx = std::max(maxx, v.fX());
				miny = std::min(miny, v.fY()), maxy = std::max(maxy, v.fY());
			}
			uint32_t seed = 12345;
			for (int i = 0; i < 24; i++)
			{
				for (int j = 0; j < 24; j++)
				{
					seed = seed * 1664525u + 1013904223u;
					const double jx = (seed >> 8) / double(1 << 24);
					seed = seed * 1664525u + 1013904223u;
					const double jy = (seed >> 8) / double(1 << 24);
					const double x = minx + (maxx - minx) * (i + jx) / 24,
					             y = miny + (maxy - miny) * (j + jy) / 24;
					if (SectorByLines(stock, x, y) != nullptr) probes.push_back({x, y});
				}
			}
			for (const auto &[x, y] : probes)
			{
				if (NearALine(stock, x, y)) continue;
				const int before = PointInSubsector(stock, x, y)->sector->sectornum;
				const Sector *after = PointInSubsector(rebuilt, x, y)->sector;
				ASSERT_NE(after, nullptr) << where;
				EXPECT_EQ(after->sectornum, before) << where << " at (" << x << ", " << y << ")";
				points++;
			}

			// The steps after the nodes, on the rebuilt tree.
			PrintCapture capture;
			const auto start = std::chrono::steady_clock::now();
			MapLoader loader(&rebuilt);
			loader.LinkUnpairedMinisegs();
			loader.FillHoles();
			rebuilt.CreateSections();
			loader.InitRenderInfo();
			seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
			rebuilt.PrintSections();
			EXPECT_EQ(capture.Count("Warning: Sector"), 0) << where;
			EXPECT_EQ(capture.Lines().back().second,
			          std::to_string(rebuilt.sectors.Size()) + " sectors, " +
			              std::to_string(rebuilt.subsectors.Size()) + " subsectors, " +
			              std::to_string(rebuilt.sections.allSections.Size()) + " sections\n\n")
			    << where;
			for (const Seg &seg : rebuilt.segs)
			{
				EXPECT_TRUE(seg.sidedef != nullptr || seg.PartnerSeg != nullptr)
				    << where << " seg " << seg.segnum;
			}
			for (const Subsector &sub : rebuilt.subsectors)
			{
				ASSERT_NE(sub.section, nullptr) << where;
				EXPECT_EQ(sub.section->sector, sub.render_sector) << where;
			}
			for (const FSectionEdge &edge : rebuilt.sections.allEdges)
			{
				EXPECT_TRUE(edge.partner == nullptr || edge.partner->partner == &edge) << where;
			}
			ExpectSidesCovered(rebuilt, where);
			maps++;
		}
	}
	TARVEX_REQUIRE(maps > 0, "no Freedoom WADs in " TARVEX_TEST_DATA_DIR);
	EXPECT_EQ(maps, 100);
	EXPECT_GT(points, 10000);
	printf("miniseg repair, sections and render information of %d rebuilt maps: %.3f s\n", maps, seconds);
}
