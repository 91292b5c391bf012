// The node builder on small fixtures (each shows one rule of the build) and on every Freedoom
// and FreeDM map: closed rings, mirrored partners, covered sides, agreement with the stock
// nodes on which sector a point lies in, and bit-identical repeated builds.
#include <gtest/gtest.h>

#include "skipunlessci.h"

#include <cstring>
#include <string>

#include "framework/utility/engineerrors.h"
#include "framework/utility/md5.h"
#include "nodebuildtestutil.h"
#include "stocknodes.h"
#include "framework/utility/printf.h"
#include "scalingtest.h"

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

	// Visits every map of the three Freedoom WADs in order; false when one of them is missing.
	template <class Visit> bool ForEachFreedoomMap(Visit visit)
	{
		for (const char *file : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
		{
			sectiontest::WadMaps wad(DataFile(file));
			if (!wad.IsOpen()) return false;
			for (const std::string &name : wad.MapNames())
				visit(file, wad, name);
		}
		return true;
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
        // A room whose west wall is two one-sided lines over the same two vertices: a split is
        // forced along one of them, and the other keeps its own sectors.
        FixtureCase{"DoubledWall",
                    {{0, 0}, {0, 128}, {128, 128}, {128, 0}},
                    {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 3, 0, -1}, {3, 0, 0, -1}, {0, 1, 0, -1}},
                    1},
        // A diagonal two-sided line whose cut points fall between fixed-point positions.
        FixtureCase{"SkewCuts",
                    {{0, 0}, {0, 301}, {317, 301}, {317, 0}, {13, 7}, {301, 293}, {150, 10}, {151, 290}},
                    {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 3, 0, -1}, {3, 0, 0, -1}, {4, 5, 0, 0}, {6, 7, 0, 0}},
                    1}),
    [](const testing::TestParamInfo<FixtureCase> &info) { return std::string(info.param.name); });

TEST(NodeBuilder, TreeDeeperThanTheLimitIsRefused)
{
	// A corridor of 4000 thin sectors in a row builds soundly; with the depth limit just below
	// the depth it needs, the build stops with the error and leaves the level as it was.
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
	ASSERT_GT(f.depth, 2u);

	FLevelLocals again;
	MakeLevel(again, v, lines, n);
	const unsigned saved = FNodeBuilder::MaxTreeDepth;
	FNodeBuilder::MaxTreeDepth = f.depth - 1;
	try
	{
		BuildNodes(again);
		ADD_FAILURE() << "no error";
	}
	catch (const CRecoverableError &e)
	{
		EXPECT_EQ(std::string(e.what()), "The BSP tree grew deeper than " + std::to_string(f.depth - 1) +
		                                     " nodes: the map cannot be built.\n");
	}
	FNodeBuilder::MaxTreeDepth = saved;
	EXPECT_EQ(again.lines[0].v1, &again.vertexes[unsigned(lines[0].v1)]);
	EXPECT_TRUE(again.segs.IsEmpty());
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
	std::string Md5Hex(const std::string &bytes)
	{
		MD5Context md5;
		md5.Update(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
		uint8_t digest[16];
		md5.Final(digest);
		char hex[33];
		for (int i = 0; i < 16; i++)
			snprintf(hex + i * 2, 3, "%02x", digest[i]);
		return hex;
	}

	std::string SnapshotDigest(const FLevelLocals &level)
	{
		return Md5Hex(Snapshot(level));
	}

	// The snapshot, plus what it leaves out and the later steps read: each output seg's sectors
	// and each line's new vertices.
	std::string FullBuildDigest(const FLevelLocals &level)
	{
		std::string bytes = Snapshot(level);
		auto put = [&](int64_t v) { bytes.append(reinterpret_cast<const char *>(&v), sizeof(v)); };
		for (const Seg &s : level.segs)
		{
			put(s.frontsector ? s.frontsector->sectornum : -1);
			put(s.backsector ? s.backsector->sectornum : -1);
		}
		for (const Line &l : level.lines)
		{
			put(l.v1 - level.vertexes.Data());
			put(l.v2 - level.vertexes.Data());
		}
		return Md5Hex(bytes);
	}

	struct RecordedBuild
	{
		const char *file, *map, *digest;
	};

	// Every map's build as the splitter rules give it. Speed work on the builder must leave each
	// of these unchanged; a new digest is only right together with a proof that the old build
	// broke a rule. Like every recorded digest here, these catch change, not correctness: they
	// were taken from the builder's own output, and only the invariant checks say a tree is sound.
	const RecordedBuild RecordedBuilds[] = {
	    {"freedoom1.wad", "E1M1", "5fe93862f630f2623b3d34e000d06e99"},
	    {"freedoom1.wad", "E1M2", "f94a992892f04047a5863c4f847c37c8"},
	    {"freedoom1.wad", "E1M3", "c49e0e2c966d8fac5d3bcfa9a5040d99"},
	    {"freedoom1.wad", "E1M4", "57580e9ef692556954a06504b9e1a93b"},
	    {"freedoom1.wad", "E1M5", "c491ca7f7c084bf557c17afcf902e297"},
	    {"freedoom1.wad", "E1M6", "9d99120fd2f800452d37f45ff139a713"},
	    {"freedoom1.wad", "E1M7", "3ae86044e8d433d1d02b56c75da2e6d5"},
	    {"freedoom1.wad", "E1M8", "beb5c31c1589f48ab9afd882c09b3aa3"},
	    {"freedoom1.wad", "E1M9", "329a2a12ca3db6b806e348718eeaaeb9"},
	    {"freedoom1.wad", "E2M1", "145e85b88fbb3b966ed33d8e85bc32bb"},
	    {"freedoom1.wad", "E2M2", "4037d7899e76e0b78b0f3c8a57fdf4b7"},
	    {"freedoom1.wad", "E2M3", "62a44b3b381dbbaad0f9456d79d19dbc"},
	    {"freedoom1.wad", "E2M4", "9627ce7282d6aec2de6c387da21c64e2"},
	    {"freedoom1.wad", "E2M5", "524e7620d2dc004220e3faf0c5aced6f"},
	    {"freedoom1.wad", "E2M6", "677026cc14fc2df212cf5767421a70a1"},
	    {"freedoom1.wad", "E2M7", "f91e3f9dc99ef83c58bec28e67fcf5d6"},
	    {"freedoom1.wad", "E2M8", "59ea0ed07f1491e464e5ea6132cb89c7"},
	    {"freedoom1.wad", "E2M9", "00e282aee191835856d82b75d857b1e9"},
	    {"freedoom1.wad", "E3M1", "bd01d53a46b8b9d550054644620adb1d"},
	    {"freedoom1.wad", "E3M2", "8c38a6253a51311af26bf2e46ae22ec4"},
	    {"freedoom1.wad", "E3M3", "30bf62fd8bc3184f17a3024d19250941"},
	    {"freedoom1.wad", "E3M4", "2e9475b4fdd36b79be764f74f744ab5d"},
	    {"freedoom1.wad", "E3M5", "ae3abf9dab162206ec30a6d345f7e6c2"},
	    {"freedoom1.wad", "E3M6", "37aba158a42128617eb49b2bf7ab9b51"},
	    {"freedoom1.wad", "E3M7", "96dadf900bef8b7274746e459f9b9c02"},
	    {"freedoom1.wad", "E3M8", "c3797115d3b9f22b955ec7e65c782a86"},
	    {"freedoom1.wad", "E3M9", "a7c9e9ffa38343e05fe48ae1cf149b5e"},
	    {"freedoom1.wad", "E4M1", "76c98f4312f0be296c4c4a56599f9f02"},
	    {"freedoom1.wad", "E4M2", "9b44ad0ec07b1385fce6c03db62a92b7"},
	    {"freedoom1.wad", "E4M3", "f0aeeef6736f707d8d283a883efd7360"},
	    {"freedoom1.wad", "E4M4", "78bf7a6256a7c6becfe44291ec85c3c8"},
	    {"freedoom1.wad", "E4M5", "aab745ed114485311607cf3564be7079"},
	    {"freedoom1.wad", "E4M6", "48d5c7f124724155de6db2219bb4f055"},
	    {"freedoom1.wad", "E4M7", "2d748da72bc2345607034280a2caa6ee"},
	    {"freedoom1.wad", "E4M8", "8c0cfa4f39488b678a985bc00192e89c"},
	    {"freedoom1.wad", "E4M9", "df75d2b92159d0aa2e1af1bf3593582b"},
	    {"freedoom2.wad", "MAP01", "92e8ea041b56384ab91370ddd9cd2468"},
	    {"freedoom2.wad", "MAP02", "92f5b2522d881abae65da1a70b2bc6d5"},
	    {"freedoom2.wad", "MAP03", "750e4d80f01dbdc74a4b9f63a958469e"},
	    {"freedoom2.wad", "MAP04", "420015cdc756f3eee1ff305f073bbc46"},
	    {"freedoom2.wad", "MAP05", "bebabbab6ff27cf42dbf8d8cdd8dc76b"},
	    {"freedoom2.wad", "MAP06", "fdee7603f771c1a3d10d29a553cef482"},
	    {"freedoom2.wad", "MAP07", "4f85c3d41659025afe160894d9f6a392"},
	    {"freedoom2.wad", "MAP08", "691321e6a179943e3206726d524a0dbc"},
	    {"freedoom2.wad", "MAP09", "e381afd774daaf6fc6e83ab6f5b458eb"},
	    {"freedoom2.wad", "MAP10", "11ad0413b7f79e2147022ee587e418c4"},
	    {"freedoom2.wad", "MAP11", "b2159cf4c191edf1b06864fe4dbe9ca2"},
	    {"freedoom2.wad", "MAP12", "869be6caf87ffe89a44bba5e2cc32208"},
	    {"freedoom2.wad", "MAP13", "cd07d374afb4abd6fad17c06fc1c8a07"},
	    {"freedoom2.wad", "MAP14", "0568ba76012ae1ebd72329542956deb0"},
	    {"freedoom2.wad", "MAP15", "f10dd20b52968c5c9590a5fba583e040"},
	    {"freedoom2.wad", "MAP16", "3b5d1f5d573441b9124b694fb50ce480"},
	    {"freedoom2.wad", "MAP17", "f0812ca0661b7fec22f445886220b9df"},
	    {"freedoom2.wad", "MAP18", "1e169d56704605dc8a7b3a1306725837"},
	    {"freedoom2.wad", "MAP19", "f8ebe8e4fa1afecd685c518a7ccb71c5"},
	    {"freedoom2.wad", "MAP20", "5353f1bd8b3edae0b80f7fab01b39acf"},
	    {"freedoom2.wad", "MAP21", "725a826fd49604998ca1934eaaaa67a3"},
	    {"freedoom2.wad", "MAP22", "60b804c3aaaf25db5b82af9a11ac4d94"},
	    {"freedoom2.wad", "MAP23", "5474528fc6d94c8a2b4bdc83adf13bed"},
	    {"freedoom2.wad", "MAP24", "50cc1be7505b494fa39ff5988a0a31bf"},
	    {"freedoom2.wad", "MAP25", "aae6bc3b3fc166d0afd3f31a16ef2e70"},
	    {"freedoom2.wad", "MAP26", "6a3643b7139b0b8c07bfa96991af0327"},
	    {"freedoom2.wad", "MAP27", "afdfb964a350b8ad9a490f92552897c9"},
	    {"freedoom2.wad", "MAP28", "82bf35b7f9b5b1e95edcef82bc059ee9"},
	    {"freedoom2.wad", "MAP29", "478cdc4a3e1bd174916045f9ef7e9a8e"},
	    {"freedoom2.wad", "MAP30", "24148298c273df6f69f852981f5cd3b2"},
	    {"freedoom2.wad", "MAP31", "4a5877598afb3ef7c7e487d3d3f63a55"},
	    {"freedoom2.wad", "MAP32", "86d6390733ba119e5c69f83d011ed5db"},
	    {"freedm.wad", "MAP01", "a291ef0de41b8847a335f4f1f6fa7d31"},
	    {"freedm.wad", "MAP02", "61e46863149db3d3e585e99bddbfb5d3"},
	    {"freedm.wad", "MAP03", "20a3dc194ca7b38f001a55245216bf41"},
	    {"freedm.wad", "MAP04", "946b9f07b91e4dc033ef826664c75a30"},
	    {"freedm.wad", "MAP05", "5c5d62b9934e61cdaaf40dd74b55fe1d"},
	    {"freedm.wad", "MAP06", "d21a75e1e4d11d36f2017502edac03bb"},
	    {"freedm.wad", "MAP07", "10788c891afa268fdff91db95e12551a"},
	    {"freedm.wad", "MAP08", "8d6fde7208bcfb1f8fc7c7e3efa81c9a"},
	    {"freedm.wad", "MAP09", "af56f3bdc6c2d29b6497cb05d0d15de2"},
	    {"freedm.wad", "MAP10", "831b40a4a7151e8f466fccb6229b88f3"},
	    {"freedm.wad", "MAP11", "0a6451d0b084a678a33ffba22ec009b6"},
	    {"freedm.wad", "MAP12", "2587625a002705b6611dd395510c7377"},
	    {"freedm.wad", "MAP13", "c38b04efcf172f2c7fe3c2ba3646f9a9"},
	    {"freedm.wad", "MAP14", "cbc317ec6530a812ab3035c3bcc9dc48"},
	    {"freedm.wad", "MAP15", "657caebd14bdbba5ac62e217ece327a3"},
	    {"freedm.wad", "MAP16", "8bbf5f7e7c83baa7681090bbc47d5e17"},
	    {"freedm.wad", "MAP17", "5cfdb960c8fd3b45c787d1c5b2312ff0"},
	    {"freedm.wad", "MAP18", "b40cfa14ccfa1882e7a4efbfdb2f1373"},
	    {"freedm.wad", "MAP19", "b60005ffc316586d0d73bc2f246811ed"},
	    {"freedm.wad", "MAP20", "9b514c65137a80e4930dd3408103a702"},
	    {"freedm.wad", "MAP21", "d41b788c3ae36edeaa47a1d76402d835"},
	    {"freedm.wad", "MAP22", "bcb90f88c2c6e282a5596453a94a5dc4"},
	    {"freedm.wad", "MAP23", "ef63aeb920e187d87bfdc163b541965e"},
	    {"freedm.wad", "MAP24", "4d60eaeba877952a80410a65222e8804"},
	    {"freedm.wad", "MAP25", "979682147f1c23c2b8afec1845865ce9"},
	    {"freedm.wad", "MAP26", "e4466980b415565e639d71f9de047e2a"},
	    {"freedm.wad", "MAP27", "46ff40a42b5ae95a3f6b6d0f30d28349"},
	    {"freedm.wad", "MAP28", "776529c0add22ee693b668729d4b70bb"},
	    {"freedm.wad", "MAP29", "cf56cf43941d806c13d5d61bca8665d2"},
	    {"freedm.wad", "MAP30", "16c1f664fa0a6a05be69d06cfb5a7cae"},
	    {"freedm.wad", "MAP31", "5d90c7dd34159ea1add325b5f7916a4a"},
	    {"freedm.wad", "MAP32", "63a7a71c290af20de41d0c2622d70738"},
	};
} // namespace

TEST(NodeBuilderRealMaps, EveryMapBuildsToItsRecordedDigest)
{
	// A mismatch is printed as the table line it would need, so a proven change is one paste.
	std::string mismatches;
	int maps = 0;
	const bool found = ForEachFreedoomMap(
	    [&](const char *file, const sectiontest::WadMaps &wad, const std::string &name)
	    {
		    maps++;
		    FLevelLocals level;
		    wad.Load(name, level);
		    BuildNodes(level);
		    const std::string digest = FullBuildDigest(level);
		    const char *recorded = "";
		    for (const RecordedBuild &r : RecordedBuilds)
			    if (strcmp(r.file, file) == 0 && name == r.map) recorded = r.digest;
		    if (digest != recorded)
			    mismatches += std::string("{\"") + file + "\", \"" + name + "\", \"" + digest + "\"},\n";
	    });
	TARVEX_REQUIRE(found, "a Freedoom WAD is missing");
	EXPECT_EQ(mismatches, "");
	EXPECT_EQ(maps, 100);
	EXPECT_EQ(std::size(RecordedBuilds), 100u);
}

namespace
{
	struct RatingFixture
	{
		const char *seed;
		int lines;       // random lines inside the room
		bool containers; // a polyobject container loop, gathered after the random lines
		bool overlaps;   // every fifth random line doubled onto the same vertices
		bool nearEnds;   // a long wall with lines ending a hair from it
		const char *digest;
	};

	// Rooms whose sets span several rating blocks and reach every path of the rating: cuts
	// close to an end (the penalty and its clamp), lines on the partition, forced splits of
	// doubled lines, self-referencing sides that fall back to the rating without the
	// container rules, and container segs past the first block.
	void MakeRatingLevel(FLevelLocals &level, const RatingFixture &f)
	{
		TestRng rng(f.seed);
		std::vector<std::pair<double, double>> v = Square(0, 0, 8192);
		std::vector<LineSpec> lines = {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 3, 0, -1}, {3, 0, 0, -1}};
		auto coord = [&] { return 64 + rng.GenRand32() % 8000 + (rng.GenRand32() % 4) * 0.25; };
		if (f.nearEnds)
		{
			v.push_back({16, 4000});
			v.push_back({8176, 4000});
			lines.push_back({int(v.size()) - 2, int(v.size()) - 1, 0, 0});
			for (int i = 0; i < 12; i++)
			{
				double x = coord();
				v.push_back({x, 4000.0 + 0.00005 * (i + 1)});
				v.push_back({x + 37, 4300 + i * 17.0});
				lines.push_back({int(v.size()) - 2, int(v.size()) - 1, 0, 0});
			}
		}
		for (int i = 0; i < f.lines; i++)
		{
			v.push_back({coord(), coord()});
			v.push_back({coord(), coord()});
			const int a = int(v.size()) - 2, b = a + 1;
			lines.push_back({a, b, 0, i % 3 == 0 ? 0 : 1});
			if (f.overlaps && i % 5 == 0) lines.push_back({a, b, 1, 0});
		}
		if (f.containers)
		{
			const int base = int(v.size());
			for (auto p : std::vector<std::pair<double, double>>{{3000, 3000},
			                                                     {3000, 3200},
			                                                     {3200, 3200},
			                                                     {3200, 3000},
			                                                     {-64, -64},
			                                                     {-64, -32},
			                                                     {-32, -32},
			                                                     {-32, -64}})
				v.push_back(p);
			for (int k = 0; k < 4; k++)
				lines.push_back({base + k, base + (k + 1) % 4, 2, 0});
			lines.push_back({base + 4, base + 5, 3, -1, 1, 7});
			lines.push_back({base + 5, base + 6, 3, -1});
			lines.push_back({base + 6, base + 7, 3, -1});
			lines.push_back({base + 7, base + 4, 3, -1});
		}
		MakeLevel(level, v, lines, 4);
	}

	const RatingFixture RatingFixtures[] = {
	    {"plain", 150, false, false, false, "682ba915d768677178fd441ce6f1d6c4"},
	    {"containers", 150, true, false, false, "effe0ec81d0409d6a49d0835829c883a"},
	    {"overlaps", 120, false, true, false, "ee8e4998b816f7b1e8fef01e5a0ccfeb"},
	    {"near-ends", 100, false, false, true, "c7d46957433bbce3356808da779cd780"},
	    {"everything", 200, true, true, true, "36e307aa2ae7a41cbdbe71293af64e19"},
	};
} // namespace

TEST(NodeBuilder, RatingPathsBuildToTheirRecordedDigests)
{
	// The digests were recorded with the straightforward rating, one seg and one branch at a
	// time; the block rating must give the same trees.
	std::string mismatches;
	for (const RatingFixture &f : RatingFixtures)
	{
		FLevelLocals level;
		MakeRatingLevel(level, f);
		TDynArray<FPolySpot> starts, anchors;
		if (f.containers)
		{
			starts.Push({7, 3100 << 16, 3100 << 16});
			anchors.Push({7, -48 << 16, -48 << 16});
		}
		BuildNodes(level, starts, anchors);
		EXPECT_EQ(CheckGLInvariants(level), "") << f.seed;
		const std::string digest = FullBuildDigest(level);
		if (digest != f.digest) mismatches += std::string(f.seed) + " " + digest + "\n";
	}
	EXPECT_EQ(mismatches, "");
}

TEST(NodeBuilderRealMaps, BuildIsTheSameInEveryBuildType)
{
	// The digest is recorded once; the Release, Debug and sanitizer builds must all reproduce it
	// bit for bit, which they can only do with no unordered iteration and no contracted or
	// reassociated arithmetic anywhere in the build.
	sectiontest::WadMaps wad(DataFile("freedoom2.wad"));
	TARVEX_REQUIRE(wad.IsOpen(), "freedoom2.wad not found");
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
	const bool found = ForEachFreedoomMap(
	    [&](const char *file, const sectiontest::WadMaps &wad, const std::string &name)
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
	    });
	TARVEX_REQUIRE(found, "a Freedoom WAD is missing");
	EXPECT_EQ(maps, 100);
}

TEST(NodeBuilder, StackedLinesBuildAShallowTreeInLinearTime)
{
	// Lines drawn over one another on the same two vertices inside a room: each forced split
	// peeled one seg off the stack, so the tree was as deep as the stack and the build cubic.
	auto build = [](int n, bool twoSided, BuildFigures &f, std::string &invariants)
	{
		std::vector<std::pair<double, double>> v = Square(0, 0, 256);
		v.push_back({64, 64});
		v.push_back({192, 128});
		std::vector<LineSpec> lines = {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 3, 0, -1}, {3, 0, 0, -1}};
		for (int i = 0; i < n; i++)
			lines.push_back({4, 5, 0, twoSided ? 0 : -1});
		FLevelLocals level;
		MakeLevel(level, v, lines, 1);
		const double seconds = scalingtest::SecondsOf([&] { f = BuildNodes(level); });
		invariants = CheckGLInvariants(level);
		return seconds;
	};
	for (bool twoSided : {true, false})
	{
		SCOPED_TRACE(twoSided);
		scalingtest::ExpectLinear(
		    4000,
		    [&](int n)
		    {
			    BuildFigures f;
			    std::string invariants;
			    const double seconds = build(n, twoSided, f, invariants);
			    EXPECT_EQ(invariants, "");
			    // Every seg of the stack gets a leaf of its own, closed by one miniseg.
			    EXPECT_EQ(f.leaves, unsigned(twoSided ? 2 * n + 2 : n + 2));
			    EXPECT_EQ(f.segs, unsigned(twoSided ? 4 * n + 12 : 2 * n + 10));
			    EXPECT_LT(f.depth, 40u);
			    return seconds;
		    },
		    twoSided ? "stacked two-sided lines" : "stacked one-sided lines", 5.0, 0.05);
	}

	// A stack with nothing around it.
	for (bool twoSided : {true, false})
	{
		std::vector<LineSpec> lines(4000, LineSpec{0, 1, 0, twoSided ? 0 : -1});
		FLevelLocals level;
		MakeLevel(level, {{64, 64}, {192, 128}}, lines, 1);
		BuildFigures alone;
		const double seconds = scalingtest::SecondsOf([&] { alone = BuildNodes(level); });
		EXPECT_LT(seconds, 2.0);
		EXPECT_LT(alone.depth, 40u);
		EXPECT_EQ(CheckGLInvariants(level), "");
	}

	// Small stacks are still peeled one seg per split, as ordinary maps have them.
	BuildFigures f;
	std::string invariants;
	build(3, true, f, invariants);
	EXPECT_EQ(invariants, "");
	EXPECT_EQ(f.depth, 4u);
}

TEST(NodeBuilder, VerticesPiledAtTwoPointsBuildQuickly)
{
	// What a mutated map gives: a chain of lines whose vertices all lie at two points, so that
	// every line lies on every other, one way or the other; also at the far ends of the map.
	for (double far : {0.0, 1.0})
	{
		SCOPED_TRACE(far);
		const std::pair<double, double> p = far != 0 ? std::pair{-32768.0, -32768.0} : std::pair{0.0, 0.0};
		const std::pair<double, double> q = far != 0 ? std::pair{32767.0, 32767.0} : std::pair{64.0, 32.0};
		std::vector<std::pair<double, double>> v;
		for (int i = 0; i < 95; i++)
			v.push_back(i & 1 ? q : p);
		std::vector<LineSpec> lines;
		TestRng rng("piled");
		for (int i = 0; i < 4000; i++)
		{
			const int a = int(rng.GenRand32() % 95), b = int(rng.GenRand32() % 95);
			if ((a & 1) == (b & 1)) continue; // both ends at one point: no line at all
			lines.push_back({a, b, int(rng.GenRand32() % 2), rng.GenRand32() % 2 ? 0 : -1});
		}
		FLevelLocals level;
		MakeLevel(level, v, lines, 2);
		BuildFigures figures;
		const double seconds = scalingtest::SecondsOf([&] { figures = BuildNodes(level); });
		EXPECT_LT(seconds, 2.0);
		EXPECT_LT(figures.depth, 8192u);
		EXPECT_GT(figures.leaves, lines.size() / 2);
	}
}

TEST(NodeBuilder, LinesLongerThanHalfTheMapKeepTheirDirection)
{
	// Ends more than 32,767 units apart have a difference fixed point cannot hold: wrapped, it
	// named another line, whose splits left the set as it was, and a small map grew a tree
	// thousands of nodes deep or ran into the depth limit. Here a room over the whole map, cut
	// from a corner to the far wall by a two-sided line and with a pillar in one half, builds
	// soundly and every sector is where it is drawn.
	const std::vector<std::pair<double, double>> v = {
	    {-32768, -32768}, {-32768, 32767}, {32767, 32767},  {32767, 20000}, {32767, -32768}, // the room
	    {19900, -20100},  {20100, -20100}, {20100, -19900}, {19900, -19900}};                // the pillar
	const std::vector<LineSpec> lines = {{0, 1, 1, -1}, {1, 2, 1, -1}, {2, 3, 1, -1}, {3, 4, 0, -1},
	                                     {4, 0, 0, -1}, {0, 3, 0, 1},  {5, 6, 0, -1}, {6, 7, 0, -1},
	                                     {7, 8, 0, -1}, {8, 5, 0, -1}};
	FLevelLocals level;
	MakeLevel(level, v, lines, 2);
	const BuildFigures f = BuildNodes(level);
	EXPECT_EQ(CheckGLInvariants(level), "");
	EXPECT_LT(f.depth, 16u);
	EXPECT_LT(f.segs, 64u);
	// Sector 0 lies right of the long line, sector 1 left of it.
	const struct
	{
		double x, y;
		int sector;
	} probes[] = {{10000, -10000, 0}, {30000, -31000, 0}, {20000, -20300, 0}, {32000, 10000, 0},
	              {-10000, 10000, 1}, {-31000, 30000, 1}, {0, 32000, 1},      {32000, 25000, 1}};
	for (const auto &p : probes)
	{
		const Subsector *sub = SubsectorAt(level, p.x, p.y);
		EXPECT_EQ(SubsectorSector(*sub), p.sector) << p.x << " " << p.y;
		EXPECT_TRUE(InsideRing(*sub, p.x, p.y, 0.5)) << p.x << " " << p.y;
	}
}

TEST(NodeBuilder, FuzzedMapsAtTheMapEdgesEndQuickly)
{
	// Inputs the node-builder fuzz harness ran into its time limit with: a dozen lines on a few
	// vertices near the corners of the map, which built tens of thousands of segs thousands of
	// nodes deep, or reached the depth limit after seconds.
	struct Case
	{
		std::vector<std::pair<double, double>> verts;
		std::vector<LineSpec> lines;
	};
	const Case cases[] = {
	    {{{0, 7}, {768, 0}, {0, 2}, {-32768, -32768}, {-32768, -32768}, {512, 1280}},
	     {{5, 4, 0, 0},
	      {1, 2, 0, 0},
	      {5, 4, 3, 0},
	      {0, 1, 0, 1},
	      {2, 4, -1, 0},
	      {0, 0, 0, -1},
	      {4, 2, -1, 0},
	      {2, 0, 0, 1},
	      {4, 1, 6, 1},
	      {0, 4, 5, 0},
	      {1, 0, 3, 0}}},
	    {{{0, 0}, {0, 26752}, {26728, 104}, {128, 26728}, {26728, -32768}, {-32768, -32768}},
	     {{0, 0, 0, 0},
	      {4, 2, -1, 0},
	      {0, 4, 1, 1},
	      {4, 3, -1, 3},
	      {0, 0, 0, 4},
	      {4, 1, 0, 5},
	      {4, 5, 0, 0},
	      {0, 5, 1, -1},
	      {5, 3, 3, 0},
	      {3, 3, -1, 0},
	      {2, 4, 1, -1},
	      {4, 3, 5, 0},
	      {0, 0, 0, 0}}},
	    {{{31999, 12345}, {32767, 12345}, {-32767, -1}, {-1, -32000}, {-31999, 0}},
	     {{1, 3, 6, 2},
	      {4, 0, 5, -1},
	      {0, 4, 2, 1},
	      {0, 2, 6, 0},
	      {1, 2, 6, 4},
	      {4, 0, 5, 5},
	      {2, 3, 7, 1},
	      {4, 0, 5, -1},
	      {3, 2, -1, -1},
	      {0, 0, 6, -1},
	      {2, 3, -1, -1},
	      {3, 1, -1, 5}}},
	    {{{-20000, 32767}, {-32767, 31999}, {0, 32767}, {-1, -32768}, {32767, -32768}},
	     {{2, 3, -1, 0},
	      {3, 0, 3, 6},
	      {4, 1, 3, 0},
	      {3, 4, -1, -1},
	      {1, 0, 2, 7},
	      {0, 4, 5, 2},
	      {0, 1, 7, 5},
	      {0, 3, 3, 5},
	      {4, 2, 0, 6},
	      {4, 2, -1, 7},
	      {4, 0, 3, -1},
	      {4, 1, -1, -1}}},
	};
	for (size_t i = 0; i < std::size(cases); i++)
	{
		SCOPED_TRACE(i);
		FLevelLocals level;
		MakeLevel(level, cases[i].verts, cases[i].lines, 8);
		BuildFigures f;
		const double seconds = scalingtest::SecondsOf([&] { f = BuildNodes(level); });
		EXPECT_LT(seconds, 0.5);
		EXPECT_LT(f.depth, 32u);
		EXPECT_LT(f.segs, 200u);
	}
}

TEST(NodeBuilder, LinesCrossingInASmallAreaBuildInTimeLinearInTheirCrossings)
{
	// A lattice of two-sided lines a quarter unit apart: every crossing is a cut point, and all of
	// them lie within a few units. The vertex lookup searched every vertex of a 256-unit cell for
	// each cut, so the build was quadratic in the crossings.
	auto build = [](int crossings)
	{
		const int m = int(std::lround(std::sqrt(double(crossings))));
		std::vector<std::pair<double, double>> v = Square(0, 0, 512);
		std::vector<LineSpec> lines = {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 3, 0, -1}, {3, 0, 0, -1}};
		for (int i = 0; i < m; i++)
		{
			const double at = 100 + i * 0.25, end = 150 + m * 0.25;
			v.push_back({at, 50});
			v.push_back({at, end});
			lines.push_back({int(v.size()) - 2, int(v.size()) - 1, 0, 0});
			v.push_back({50, at});
			v.push_back({end, at});
			lines.push_back({int(v.size()) - 2, int(v.size()) - 1, 0, 0});
		}
		FLevelLocals level;
		MakeLevel(level, v, lines, 1);
		BuildFigures f;
		const double seconds = scalingtest::SecondsOf([&] { f = BuildNodes(level); });
		EXPECT_EQ(CheckGLInvariants(level), "");
		// Each cell of the lattice and the strips around it is a leaf of its own.
		EXPECT_EQ(f.leaves, unsigned((m + 1) * (m + 1)));
		return seconds;
	};
	scalingtest::ExpectLinear(16000, build, "crossings in a small area", 20.0, 0.05);
}

namespace
{
	// What was printed at the log-only level, and whether anything went elsewhere.
	struct FLogCapture
	{
		FLogCapture() { Previous = SetPrintStringHook(Hook); }
		~FLogCapture() { SetPrintStringHook(Previous); }
		static int Hook(int level, const char *text)
		{
			(((level & PRINT_LEVELMASK) == PRINT_LOGONLY) ? Log() : Other()) += text;
			return int(strlen(text));
		}
		static std::string &Log()
		{
			static std::string text;
			return text;
		}
		static std::string &Other()
		{
			static std::string text;
			return text;
		}
		PrintStringFunc Previous;
	};
} // namespace

TEST(NodeBuilder, DumpSetWritesASetsSegsToTheLogAlone)
{
	FLevelLocals level;
	MakeLevel(level, Square(0, 0, 128), {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 3, 0, -1}, {3, 0, 0, -1}}, 1);
	FNodeBuilderInput in = MakeInput(level);
	FNodeBuilder builder(in, {}, {}, true);
	FLogCapture::Log().clear();
	FLogCapture::Other().clear();
	{
		FLogCapture capture;
		builder.DumpSet(0);
	}
	const std::string &log = FLogCapture::Log();
	EXPECT_EQ(FLogCapture::Other(), "");
	ASSERT_EQ(log.rfind("set 0:\n\t0(0):", 0), 0u) << log;
	EXPECT_EQ(log.substr(log.size() - 2), "*\n") << log;
	// The first line runs from (0, 0) to (0, 128): whole map units, not fixed point.
	EXPECT_NE(log.find("(0,0)-"), std::string::npos) << log;
	EXPECT_NE(log.find("(0,128)\n"), std::string::npos) << log;
}
