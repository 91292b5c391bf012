// The node builder on small fixtures (each shows one rule of the build) and on every Freedoom
// and FreeDM map: closed rings, mirrored partners, covered sides, agreement with the stock
// nodes on which sector a point lies in, and bit-identical repeated builds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engineerrors.h"
#include "md5.h"
#include "nodebuildtestutil.h"
#include "stocknodes.h"
#include "printf.h"

using namespace nodebuildtest;

namespace
{
	std::string Printed;
	int CapturePrint(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	struct PrintCapture
	{
		PrintStringFunc old;
		PrintCapture() : old(SetPrintStringHook(CapturePrint)) { Printed.clear(); }
		~PrintCapture() { SetPrintStringHook(old); }
	};

	// A square room of sector 0, corners counter-clockwise so the sides face inwards.
	std::vector<std::pair<double, double>> Square(double x0, double y0, double size)
	{
		return {{x0, y0}, {x0, y0 + size}, {x0 + size, y0 + size}, {x0 + size, y0}};
	}

	// A byte image of what the build wrote: vertices, nodes, and segs as vertex/side/partner indices.
	std::string Snapshot(const FLevelLocals &level)
	{
		std::string out;
		auto put = [&](const void *p, size_t n) { out.append(static_cast<const char *>(p), n); };
		for (const Vertex &v : level.vertexes)
			put(&v.p, sizeof(v.p));
		for (const BspNode &n : level.nodes)
		{
			put(&n.x, 16);
			put(n.bbox, sizeof(n.bbox));
			for (void *c : n.children)
			{
				int64_t ref = BspNode::IsSubsector(c) ? BspNode::ToSubsector(c) - level.subsectors.Data()
				                                      : -1 - (static_cast<BspNode *>(c) - level.nodes.Data());
				put(&ref, sizeof(ref));
			}
		}
		for (const Subsector &s : level.subsectors)
		{
			int64_t first = s.firstline - level.segs.Data();
			put(&first, sizeof(first));
			put(&s.numlines, sizeof(s.numlines));
		}
		for (const Seg &s : level.segs)
		{
			int64_t f[5] = {s.v1 - level.vertexes.Data(), s.v2 - level.vertexes.Data(),
			                s.sidedef ? s.sidedef->sidenum : -1, s.linedef ? s.linedef->linenum : -1,
			                s.PartnerSeg ? s.PartnerSeg - level.segs.Data() : -1};
			put(f, sizeof(f));
		}
		return out;
	}

	// A small seeded generator: the same points on every run and machine.
	struct TestRng
	{
		uint64_t state;
		explicit TestRng(const std::string &seed) : state(1469598103934665603ull)
		{
			for (char c : seed)
				state = (state ^ uint8_t(c)) * 1099511628211ull;
		}
		uint32_t GenRand32()
		{
			state = state * 6364136223846793005ull + 1442695040888963407ull;
			return uint32_t(state >> 33);
		}
	};

	std::string DataFile(const char *name)
	{
		return std::string(TARVEX_TEST_DATA_DIR) + "/" + name;
	}
} // namespace

TEST(NodeBuilder, MapWithoutLinesIsEmpty)
{
	FLevelLocals level;
	MakeLevel(level, {{0, 0}}, {}, 1);
	try
	{
		BuildNodes(level);
		FAIL() << "no error";
	}
	catch (const CRecoverableError &e)
	{
		EXPECT_STREQ(e.what(), "Map is empty.\n");
	}
}

TEST(NodeBuilder, CoordinatesBeyondFixedPointAreRefused)
{
	FLevelLocals level;
	MakeLevel(level, {{0, 0}, {40000, 0}, {0, 64}}, {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 0, 0, -1}}, 1);
	try
	{
		BuildNodes(level);
		FAIL() << "no error";
	}
	catch (const CRecoverableError &e)
	{
		EXPECT_NE(strstr(e.what(), "Vertex 1"), nullptr) << e.what();
	}
	// Nothing was touched: the lines still point at the map's own vertices.
	EXPECT_EQ(level.lines[0].v2, &level.vertexes[1]);
}

TEST(NodeBuilder, ConvexRoomIsOneClosedLeaf)
{
	FLevelLocals level;
	MakeLevel(level, Square(0, 0, 128), {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 3, 0, -1}, {3, 0, 0, -1}}, 1);
	BuildFigures f = BuildNodes(level);
	EXPECT_EQ(level.nodes.Size(), 0u);
	ASSERT_EQ(level.subsectors.Size(), 1u);
	EXPECT_EQ(level.subsectors[0].numlines, 4u);
	EXPECT_EQ(f.depth, 0u);
	EXPECT_EQ(CheckGLInvariants(level), "");
}

TEST(NodeBuilder, OpenConvexShapeIsClosedWithConnectingSegs)
{
	// Three walls of a room: the leaf's ring is closed by a seg that lies on no line.
	FLevelLocals level;
	MakeLevel(level, Square(0, 0, 128), {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 3, 0, -1}}, 1);
	BuildNodes(level);
	ASSERT_EQ(level.subsectors.Size(), 1u);
	EXPECT_EQ(level.subsectors[0].numlines, 4u);
	int connecting = 0;
	for (const Seg &s : level.segs)
		connecting += s.linedef == nullptr;
	EXPECT_EQ(connecting, 1);
	EXPECT_EQ(CheckGLInvariants(level), "");
}

TEST(NodeBuilder, LeafOnOneLineWritesEachSegOnce)
{
	// Three one-sided pieces of one line, all facing the same way, the first (line 0) in the
	// middle: one flat leaf, written forward from line 0, then over the piece before it, with
	// connecting segs between; every piece exactly once.
	FLevelLocals level;
	MakeLevel(level, {{0, 0}, {64, 0}, {128, 0}, {192, 0}, {-128, 0}, {-64, 0}},
	          {{0, 1, 0, -1}, {2, 3, 0, -1}, {4, 5, 0, -1}}, 1);
	BuildNodes(level);
	ASSERT_EQ(level.subsectors.Size(), 1u);
	EXPECT_EQ(level.subsectors[0].numlines, 6u);
	int perLine[3] = {};
	for (const Seg &s : level.segs)
		if (s.linedef != nullptr) perLine[s.linedef->linenum]++;
	EXPECT_EQ(perLine[0], 1);
	EXPECT_EQ(perLine[1], 1);
	EXPECT_EQ(perLine[2], 1);
	EXPECT_EQ(level.segs[0].linedef, &level.lines[0]);
	EXPECT_EQ(CheckGLInvariants(level), "");
}

TEST(NodeBuilder, TwoSidedLineAloneSplitsIntoPartneredLeaves)
{
	// A lone two-sided line: its two segs face apart, so the line itself splits them into two
	// leaves, and the partner links cross between the leaves.
	FLevelLocals level;
	MakeLevel(level, {{0, 0}, {64, 0}}, {{0, 1, 0, 0}}, 1);
	BuildNodes(level);
	ASSERT_EQ(level.subsectors.Size(), 2u);
	const Seg *a = nullptr, *b = nullptr;
	for (const Seg &s : level.segs)
		if (s.linedef != nullptr) (a == nullptr ? a : b) = &s;
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(a->PartnerSeg, b);
	EXPECT_EQ(b->PartnerSeg, a);
	EXPECT_EQ(CheckGLInvariants(level), "");
}

TEST(NodeBuilder, LineWithoutFrontSideGivesItsBackSegOnly)
{
	PrintCapture capture;
	FLevelLocals level;
	// The room's west wall has only a back side, which still faces the room.
	MakeLevel(level, Square(0, 0, 128), {{1, 0, -1, 0}, {1, 2, 0, -1}, {2, 3, 0, -1}, {3, 0, 0, -1}}, 1);
	BuildNodes(level);
	EXPECT_NE(Printed.find("Linedef 0 does not have a front side.\n"), std::string::npos) << Printed;
	unsigned westSegs = 0;
	for (const Seg &s : level.segs)
	{
		if (s.linedef == &level.lines[0])
		{
			westSegs++;
			// The back seg runs from the line's second vertex to its first.
			EXPECT_EQ(s.v1, level.lines[0].v2);
		}
	}
	EXPECT_EQ(westSegs, 1u);
	EXPECT_EQ(CheckGLInvariants(level), "");
}

TEST(NodeBuilder, CoincidentVerticesMergeAndUnusedOnesGo)
{
	FLevelLocals level;
	// Vertex 4 repeats vertex 0's position; vertex 5 is used by no line.
	auto v = Square(0, 0, 128);
	v.push_back({0, 0});
	v.push_back({500, 500});
	MakeLevel(level, v, {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 3, 0, -1}, {3, 4, 0, -1}}, 1);
	FNodeBuilderInput in = MakeInput(level);
	FNodeBuilder builder(in, {}, {}, true);
	builder.ExtractLevel(&level);
	TDynArray<int> remap = builder.TakeVertexRemap();
	ASSERT_EQ(remap.Size(), 6u);
	EXPECT_EQ(remap[0], remap[4]);
	EXPECT_EQ(remap[5], -1);
	EXPECT_EQ(level.vertexes.Size(), 4u);
	EXPECT_EQ(level.lines[3].v2, level.lines[0].v1);
	for (const Line &l : level.lines)
		EXPECT_TRUE(l.v1 >= level.vertexes.begin() && l.v1 < level.vertexes.end());
	EXPECT_EQ(CheckGLInvariants(level), "");
}

// Levels that need partitions, from simple to awkward; each must come out sound.
struct FixtureCase
{
	const char *name;
	std::vector<std::pair<double, double>> verts;
	std::vector<LineSpec> lines;
	int sectors;
};

class NodeBuilderFixture : public testing::TestWithParam<FixtureCase>
{
};

TEST_P(NodeBuilderFixture, BuildsClosedRingsWithMirroredPartners)
{
	const FixtureCase &c = GetParam();
	FLevelLocals level;
	MakeLevel(level, c.verts, c.lines, c.sectors);
	BuildNodes(level);
	EXPECT_EQ(CheckGLInvariants(level), "");
	// Every sector's interior is found through the new tree.
	for (const Subsector &s : level.subsectors)
		EXPECT_GT(s.numlines, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, NodeBuilderFixture,
    testing::Values(
        // Two rooms sharing a two-sided wall.
        FixtureCase{"TwoRooms",
                    {{0, 0}, {0, 128}, {128, 128}, {128, 0}, {256, 128}, {256, 0}},
                    {{0, 1, 0, -1},
                     {1, 2, 0, -1},
                     {3, 0, 0, -1},
                     {2, 3, 1, 0},
                     {2, 4, 1, -1},
                     {4, 5, 1, -1},
                     {5, 3, 1, -1}},
                    2},
        // An L-shaped room: one sector, not convex.
        FixtureCase{
            "LShape",
            {{0, 0}, {0, 256}, {128, 256}, {128, 128}, {256, 128}, {256, 0}},
            {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 3, 0, -1}, {3, 4, 0, -1}, {4, 5, 0, -1}, {5, 0, 0, -1}},
            1},
        // A pillar inside a room: a hole the rings must go around.
        FixtureCase{"Pillar",
                    {{0, 0}, {0, 256}, {256, 256}, {256, 0}, {96, 96}, {160, 96}, {160, 160}, {96, 160}},
                    {{0, 1, 0, -1},
                     {1, 2, 0, -1},
                     {2, 3, 0, -1},
                     {3, 0, 0, -1},
                     {4, 5, 0, -1},
                     {5, 6, 0, -1},
                     {6, 7, 0, -1},
                     {7, 4, 0, -1}},
                    1},
        // A room that never closes (one wall missing) next to a closed one.
        FixtureCase{"UnclosedSector",
                    {{0, 0}, {0, 128}, {128, 128}, {128, 0}, {256, 128}, {256, 0}},
                    {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 3, 1, 0}, {2, 4, 1, -1}, {4, 5, 1, -1}, {5, 3, 1, -1}},
                    2},
        // Two lines over the same two vertices, and a line crossing the room without a vertex
        // where they meet.
        FixtureCase{"OverlappingAndCrossingLines",
                    {{0, 0}, {0, 256}, {256, 256}, {256, 0}, {64, 32}, {192, 224}, {32, 200}, {224, 40}},
                    {{0, 1, 0, -1},
                     {1, 2, 0, -1},
                     {2, 3, 0, -1},
                     {3, 0, 0, -1},
                     {4, 5, 0, 0},
                     {4, 5, 0, 0},
                     {6, 7, 0, 0}},
                    1},
        // A diagonal two-sided line whose cut points fall between fixed-point positions.
        FixtureCase{"SkewCuts",
                    {{0, 0}, {0, 301}, {317, 301}, {317, 0}, {13, 7}, {301, 293}, {150, 10}, {151, 290}},
                    {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 3, 0, -1}, {3, 0, 0, -1}, {4, 5, 0, 0}, {6, 7, 0, 0}},
                    1}),
    [](const testing::TestParamInfo<FixtureCase> &info) { return std::string(info.param.name); });

TEST(NodeBuilder, DeepTreesUseNoThreadStack)
{
	// A long corridor of 4000 thin sectors in a row: a tree thousands of nodes deep on the
	// one-sided walk, built with the builder's own stack.
	const int n = 4000;
	std::vector<std::pair<double, double>> v;
	for (int i = 0; i <= n; i++)
	{
		v.push_back({i * 8.0, 0});
		v.push_back({i * 8.0 + 4, 64});
	}
	std::vector<LineSpec> lines;
	lines.push_back({1, 0, -1, 0});
	for (int i = 0; i < n; i++)
	{
		lines.push_back({2 * i, 2 * i + 2, -1, i});     // bottom wall
		lines.push_back({2 * i + 3, 2 * i + 1, -1, i}); // top wall
		lines.push_back({2 * i + 2, 2 * i + 3, i + 1 < n ? i + 1 : -1, i});
	}
	for (LineSpec &l : lines)
	{
		if (l.front < 0)
		{
			l.front = l.back;
			l.back = -1;
			std::swap(l.v1, l.v2);
		}
	}
	FLevelLocals level;
	MakeLevel(level, v, lines, n);
	BuildFigures f = BuildNodes(level);
	EXPECT_EQ(f.leaves, unsigned(n));
	EXPECT_EQ(CheckGLInvariants(level), "");
}

TEST(NodeBuilder, PolyobjectContainerLoopIsNotCut)
{
	// A room with an inner square sector that holds a polyobject's start spot; a wall line
	// crosses the room's middle. The loop around the polyobject's spot is never cut.
	FLevelLocals level;
	std::vector<std::pair<double, double>> v = {{0, 0},     {0, 512},   {512, 512}, {512, 0},
	                                            {192, 192}, {192, 320}, {320, 320}, {320, 192},
	                                            {-64, -64}, {-64, -32}, {-32, -32}, {-32, -64}};
	std::vector<LineSpec> lines = {{0, 1, 0, -1},
	                               {1, 2, 0, -1},
	                               {2, 3, 0, -1},
	                               {3, 0, 0, -1},
	                               // the container: inner sector 1 facing in, sector 0 outside
	                               {4, 5, 1, 0},
	                               {5, 6, 1, 0},
	                               {6, 7, 1, 0},
	                               {7, 4, 1, 0},
	                               // the polyobject itself, far away, traced from its start line
	                               {8, 9, 2, -1, 1, 7},
	                               {9, 10, 2, -1},
	                               {10, 11, 2, -1},
	                               {11, 8, 2, -1}};
	MakeLevel(level, v, lines, 3);
	TDynArray<FPolySpot> starts, anchors;
	starts.Push({7, 256 << 16, 256 << 16});
	anchors.Push({7, -48 << 16, -48 << 16});
	BuildNodes(level, starts, anchors);
	EXPECT_EQ(CheckGLInvariants(level), "");
	for (int line = 4; line < 8; line++)
	{
		int pieces = 0;
		for (const Seg &s : level.segs)
			pieces += s.linedef == &level.lines[unsigned(line)] &&
			          s.sidedef == level.lines[unsigned(line)].sidedef[0];
		EXPECT_EQ(pieces, 1) << "line " << line;
	}
}

TEST(NodeBuilder, TwoBuildsAreByteIdentical)
{
	FLevelLocals a, b;
	for (FLevelLocals *level : {&a, &b})
	{
		std::vector<std::pair<double, double>> v;
		std::vector<LineSpec> lines;
		TestRng rng("nodebuildtest");
		// A room full of randomly placed, randomly tilted two-sided lines.
		v = Square(0, 0, 2048);
		lines = {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 3, 0, -1}, {3, 0, 0, -1}};
		for (int i = 0; i < 60; i++)
		{
			int base = int(v.size());
			v.push_back({16 + rng.GenRand32() % 2000 + 0.25, 16 + rng.GenRand32() % 2000 + 0.5});
			v.push_back({16 + rng.GenRand32() % 2000 + 0.75, 16 + rng.GenRand32() % 2000});
			lines.push_back({base, base + 1, 0, 0});
		}
		MakeLevel(*level, v, lines, 1);
		BuildNodes(*level);
	}
	EXPECT_EQ(Snapshot(a), Snapshot(b));
	EXPECT_GT(a.nodes.Size(), 10u);
}

namespace
{
	std::string SnapshotDigest(const FLevelLocals &level)
	{
		std::string bytes = Snapshot(level);
		MD5Context md5;
		md5.Update(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
		uint8_t digest[16];
		md5.Final(digest);
		char hex[33];
		for (int i = 0; i < 16; i++)
			snprintf(hex + i * 2, 3, "%02x", digest[i]);
		return hex;
	}
} // namespace

TEST(NodeBuilderRealMaps, BuildIsTheSameInEveryBuildType)
{
	// The digest is recorded once; the Release, Debug and sanitizer builds must all reproduce it
	// bit for bit, which they can only do with no unordered iteration and no contracted or
	// reassociated arithmetic anywhere in the build.
	sectiontest::WadMaps wad(DataFile("freedoom2.wad"));
	if (!wad.IsOpen()) GTEST_SKIP() << "freedoom2.wad not found";
	FLevelLocals level;
	wad.Load("MAP12", level);
	BuildNodes(level);
	EXPECT_EQ(SnapshotDigest(level), "b54dd5f7b1487c659bd556a5fdd226a8");
}

// ---- every Freedoom and FreeDM map ----

namespace
{
	struct MapResult
	{
		std::string invariants;
		int disagreements = 0, compared = 0;
		bool identical = true;
	};

	MapResult CheckRealMap(const sectiontest::WadMaps &wad, const std::string &name, bool twice)
	{
		MapResult r;
		FLevelLocals level;
		wad.Load(name, level);

		// The points: every thing, and a seeded scatter over the map's extent. The stock tree's
		// answer is taken before the rebuild replaces it.
		std::vector<std::pair<double, double>> points;
		auto [things, thingBytes] = wad.MapLump(name, "THINGS");
		for (size_t i = 0; i + 10 <= thingBytes; i += 10)
			points.push_back({double(int16_t(things[i] | (things[i + 1] << 8))),
			                  double(int16_t(things[i + 2] | (things[i + 3] << 8)))});
		double minx = 1e9, miny = 1e9, maxx = -1e9, maxy = -1e9;
		for (const Vertex &v : level.vertexes)
		{
			minx = std::min(minx, v.p.X), maxx = std::max(maxx, v.p.X);
			miny = std::min(miny, v.p.Y), maxy = std::max(maxy, v.p.Y);
		}
		TestRng rng(name);
		for (int i = 0; i < 2000; i++)
			points.push_back({minx + (maxx - minx) * (rng.GenRand32() / 4294967296.0),
			                  miny + (maxy - miny) * (rng.GenRand32() / 4294967296.0)});
		std::vector<int> stock;
		for (auto [x, y] : points)
			stock.push_back(level.nodes.IsEmpty() ? -1 : SubsectorSector(*SubsectorAt(level, x, y)));

		BuildNodes(level);
		r.invariants = CheckGLInvariants(level);
		if (twice)
		{
			FLevelLocals again;
			wad.Load(name, again);
			BuildNodes(again);
			r.identical = Snapshot(level) == Snapshot(again);
		}
		for (size_t i = 0; i < points.size(); i++)
		{
			auto [x, y] = points[i];
			const Subsector *sub = SubsectorAt(level, x, y);
			// Only points well inside a leaf's ring are inside the map and away from every line.
			if (stock[i] < 0 || !InsideRing(*sub, x, y, 0.5)) continue;
			r.compared++;
			if (SubsectorSector(*sub) != stock[i]) r.disagreements++;
		}
		return r;
	}
} // namespace

TEST(NodeBuilderRealMaps, EveryFreedoomMapRebuildsSoundly)
{
	int maps = 0;
	for (const char *file : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
	{
		sectiontest::WadMaps wad(DataFile(file));
		if (!wad.IsOpen()) GTEST_SKIP() << file << " not found";
		for (const std::string &name : wad.MapNames())
		{
			maps++;
			// Repeated builds are compared on every fourth map to keep the test quick.
			MapResult r = CheckRealMap(wad, name, maps % 4 == 0);
			EXPECT_EQ(r.invariants, "") << file << " " << name;
			EXPECT_TRUE(r.identical) << file << " " << name;
			EXPECT_GT(r.compared, 0) << file << " " << name;
			// A point location can differ only where the stock nodes themselves are off.
			EXPECT_LE(r.disagreements, r.compared / 200)
			    << file << " " << name << ": " << r.disagreements << " of " << r.compared;
		}
	}
	EXPECT_EQ(maps, 100);
}
