// Classic nodes: SSECTORS, NODES and SEGS in the standard and the "xNd4" layout, their checks
// against the lumps and the level's arrays, and the repair of split points by the seg angles.
#include <gtest/gtest.h>

#include "nodetest.h"

using namespace nodetest;

namespace
{
	// One 12-byte classic seg: both vertices, angle, line, side and a zero offset. The side is an
	// int so that a test can pass -1, which is stored as 0xffff.
	Bytes Seg12(uint32_t v1, uint32_t v2, uint32_t angle, uint32_t line, int side)
	{
		Bytes b;
		b.U16(v1).U16(v2).U16(angle).U16(line).U16(uint16_t(side)).U16(0);
		return b;
	}

	// The square's four segs, one per line, in one subsector.
	Bytes SquareSegs()
	{
		// The angles are 16-bit fractions of a full turn, 0x4000 being 90 degrees. Each agrees
		// with the direction of its line, so the angle repair has nothing to do here.
		Bytes b;
		b.Raw(Seg12(0, 1, 0, 0, 0).Data).Raw(Seg12(1, 2, 0x4000, 1, 0).Data);
		b.Raw(Seg12(2, 3, 0x8000, 2, 0).Data).Raw(Seg12(3, 0, 0xc000, 3, 0).Data);
		return b;
	}

	// One 28-byte classic node whose partition starts at (32, 0) and runs by (0, 64), a vertical
	// cut through the middle of the square. The box values 0, 8 and so on up to 56 tell the slots
	// apart. A child with the bit 0x8000 is a subsector, any other is a node.
	Bytes Node28(uint32_t child0, uint32_t child1)
	{
		Bytes b;
		b.U16(32).U16(0).U16(0).U16(64);
		for (int i = 0; i < 8; i++)
			b.U16(uint16_t(i * 8));
		b.U16(child0).U16(child1);
		return b;
	}

	// Runs the three readers as the driver does, stopping at the first failure; an empty lump is
	// an absent one.
	bool LoadClassic(MapLoader &loader, const Bytes &ssectors, const Bytes &nodes, const Bytes &segs,
	                 bool wide)
	{
		FileReader ss = Reader(ssectors.Data), nd = Reader(nodes.Data), sg = Reader(segs.Data);
		// A null pointer tells a reader that the lump is absent, which differs from a reader over
		// zero bytes.
		auto lump = [](FileReader &fr, const Bytes &b) { return b.Data.empty() ? nullptr : &fr; };
		// The order matters: the subsectors are checked against the size of the SEGS lump before
		// any seg is loaded, and the nodes need the number of subsectors for their children. The
		// && keeps a later reader from running on what a failed one left.
		return loader.LoadSubsectorsFrom(lump(ss, ssectors), lump(sg, segs), wide) &&
		       loader.LoadNodesFrom(lump(ss, ssectors), lump(nd, nodes), wide) &&
		       loader.LoadSegsFrom(lump(sg, segs), wide);
	}

	class ClassicNodes : public NodesFixture
	{
	protected:
		bool Load(const Bytes &ssectors, const Bytes &nodes, const Bytes &segs, bool wide = false)
		{
			return LoadClassic(Loader, ssectors, nodes, segs, wide);
		}
	};
} // namespace

TEST_F(ClassicNodes, OneSubsectorWithoutNodesLoads)
{
	BuildSquare(Level);
	// A single subsector needs no node above it, so the absent NODES lump is accepted here; with
	// two subsectors it is a failure.
	ASSERT_TRUE(Load(Bytes().U16(4).U16(0), Bytes(), SquareSegs()));
	EXPECT_EQ(Level.nodes.Size(), 0u);
	ASSERT_EQ(Level.subsectors.Size(), 1u);
	ASSERT_EQ(Level.segs.Size(), 4u);
	EXPECT_EQ(Level.subsectors[0].firstline, &Level.segs[0]);
	EXPECT_EQ(Level.subsectors[0].numlines, 4u);
	for (unsigned i = 0; i < 4; i++)
	{
		EXPECT_EQ(Level.segs[i].linedef, &Level.lines[i]);
		EXPECT_EQ(Level.segs[i].sidedef, Level.lines[i].sidedef[0]);
		EXPECT_EQ(Level.segs[i].frontsector, &Level.sectors[0]);
		// The square's lines have a front side only, so there is no sector behind them.
		EXPECT_EQ(Level.segs[i].backsector, nullptr);
	}
	EXPECT_EQ(Printed(), "");
	EXPECT_FALSE(Loader.ForceNodeBuild);
}

TEST_F(ClassicNodes, NodeChildrenAndPartitionAreStored)
{
	BuildSquare(Level);
	Bytes ss;
	// Seg count and first seg of each subsector: segs 0-1, then segs 2-3.
	ss.U16(2).U16(0).U16(2).U16(2);
	ASSERT_TRUE(Load(ss, Node28(0x8000, 0x8001), SquareSegs()));
	ASSERT_EQ(Level.nodes.Size(), 1u);
	const BspNode &node = Level.nodes[0];
	// Partition values are kept as 16.16 fixed point, so one map unit is 65536.
	EXPECT_EQ(node.x, 32 * 65536);
	EXPECT_EQ(node.dy, 64 * 65536);
	EXPECT_TRUE(BspNode::IsSubsector(node.children[0]));
	EXPECT_EQ(BspNode::ToSubsector(node.children[0]), &Level.subsectors[0]);
	EXPECT_EQ(BspNode::ToSubsector(node.children[1]), &Level.subsectors[1]);
	EXPECT_EQ(node.bbox[0][0], 0.f);
	// Second child, fourth value: the last of the eight, 7 * 8.
	EXPECT_EQ(node.bbox[1][3], 56.f);
	EXPECT_EQ(Level.subsectors[1].firstline, &Level.segs[2]);
}

TEST_F(ClassicNodes, WideLayoutIsReadAfterItsSignature)
{
	BuildSquare(Level);
	Bytes ss;
	// A wide subsector is a 16-bit count followed by a 32-bit first seg. The first record writes
	// its seg number 0 as two 16-bit halves; the second has count 2 and first seg 2.
	ss.U16(2).U16(0).U16(0).U16(2).U32(2);
	Bytes nodes;
	// The signature is eight bytes, the text and four zero bytes, and the node records start right
	// after it.
	nodes.Text("xNd4").U32(0).U16(32).U16(0).U16(0).U16(64);
	for (int i = 0; i < 8; i++)
		nodes.U16(0);
	// Wide children have 32 bits, so the subsector mark moves up to the top bit.
	nodes.U32(0x80000000u).U32(0x80000001u);
	Bytes segs;
	const uint32_t angles[4] = {0, 0x4000, 0x8000, 0xc000};
	for (uint32_t i = 0; i < 4; i++)
		segs.U32(i).U32((i + 1) % 4).U16(angles[i]).U16(i).U16(0).U16(0);

	FileReader nd = Reader(nodes.Data);
	EXPECT_TRUE(MapLoader::NodesLumpIsWide(nd));
	ASSERT_TRUE(Load(ss, nodes, segs, true));
	ASSERT_EQ(Level.nodes.Size(), 1u);
	EXPECT_EQ(BspNode::ToSubsector(Level.nodes[0].children[1]), &Level.subsectors[1]);
	EXPECT_EQ(Level.segs[3].v2, &Level.vertexes[0]);

	// The text alone is not enough: with a nonzero value in the next four bytes the lump counts as
	// classic.
	Bytes notWide;
	notWide.Text("xNd4").U32(1);
	FileReader other = Reader(notWide.Data);
	EXPECT_FALSE(MapLoader::NodesLumpIsWide(other));
}

// Each damaged set prints its message, the readers give up and the level keeps no BSP.
TEST_F(ClassicNodes, DamagedLumpsAreRejectedWithTheirMessage)
{
	struct Case
	{
		const char *what;
		Bytes ssectors, nodes, segs;
		const char *message;
	};
	// A hundred segs let a range start inside the lump and end outside it. First seg 98 with count
	// 5 covers 98-102, and the message names only the part past the end, 100-102.
	Bytes hundredSegs;
	for (int i = 0; i < 100; i++)
		hundredSegs.Raw(Seg12(0, 1, 0, 0, 0).Data);
	Bytes twoSubs;
	twoSubs.U16(2).U16(0).U16(2).U16(2);
	// Subsectors 0 to 2 are valid, so the child 0x8003 asks for the first number past the end.
	Bytes threeSubs;
	threeSubs.U16(1).U16(0).U16(1).U16(1).U16(2).U16(2);
	// The last node is the root. Node 1 takes node 0 first, so the second claim is found and
	// reported at node 2.
	Bytes sharedChild; // both nodes take node 0
	sharedChild.Raw(Node28(0x8000, 0x8001).Data).Raw(Node28(0, 0x8000).Data).Raw(Node28(0, 1).Data);
	Bytes cycle; // 0 -> 1 -> 0, node 1 being the root
	cycle.Raw(Node28(1, 0x8000).Data).Raw(Node28(0, 0x8001).Data);
	// Puts the bad record in place of the first 12-byte seg. The count stays at four, so the
	// subsector check passes and the fault reaches the seg reader.
	auto segsWith = [](Bytes bad)
	{
		Bytes b = SquareSegs();
		b.Data.erase(b.Data.begin(), b.Data.begin() + 12);
		Bytes out = bad;
		out.Raw(b.Data);
		return out;
	};
	std::vector<Case> cases = {
	    {"no segs lump", Bytes().U16(4).U16(0), Bytes(), Bytes(), "This map has an incomplete BSP tree.\n"},
	    {"empty subsector", Bytes().U16(0).U16(0), Bytes(), SquareSegs(), "Subsector 0 is empty.\n"},
	    {"first seg past the end", Bytes().U16(2).U16(4), Bytes(), SquareSegs(),
	     "Subsector 0 contains invalid segs 4-5\nThe BSP will be rebuilt.\n"},
	    {"range past the end", Bytes().U16(5).U16(98), Bytes(), hundredSegs,
	     "Subsector 0 contains invalid segs 100-102\nThe BSP will be rebuilt.\n"},
	    {"no node records for two subsectors", twoSubs, Bytes(), SquareSegs(), ""},
	    {"invalid subsector child", threeSubs, Node28(0x8000, 0x8003), SquareSegs(),
	     "BSP node 0 references invalid subsector 3.\nThe BSP will be rebuilt.\n"},
	    {"invalid node child", twoSubs, Node28(0x8000, 5), SquareSegs(),
	     "BSP node 0 references invalid node 5.\nThe BSP will be rebuilt.\n"},
	    {"node taken twice", twoSubs, sharedChild, SquareSegs(),
	     "BSP node 2 references node 0,\nwhich is already used by node 1.\nThe BSP will be rebuilt.\n"},
	    {"cycle through the root", twoSubs, cycle, SquareSegs(),
	     "BSP node 0 references the root node 1.\nThe BSP will be rebuilt.\n"},
	    {"vertex out of range", Bytes().U16(4).U16(0), Bytes(), segsWith(Seg12(0, 9, 0, 0, 0)),
	     "Seg 0 references a nonexistant vertex 9 (max 4).\nThe BSP will be rebuilt.\n"},
	    {"line out of range", Bytes().U16(4).U16(0), Bytes(), segsWith(Seg12(0, 1, 0, 7, 0)),
	     "Seg 0 references a nonexistant linedef 7 (max 4).\nThe BSP will be rebuilt.\n"},
	    {"side number -1", Bytes().U16(4).U16(0), Bytes(), segsWith(Seg12(0, 1, 0, 0, -1)),
	     "Sidedef reference in seg 0 is -1 (must be 0 or 1).\nThe BSP will be rebuilt.\n"},
	    {"missing back side", Bytes().U16(4).U16(0), Bytes(), segsWith(Seg12(0, 1, 0, 0, 1)),
	     "The linedef for seg 0 references a nonexistant sidedef -1 (max 4).\nThe BSP will be rebuilt.\n"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		// Each case gets its own level and loader, so nothing left by one can hide or cause a
		// failure in the next.
		FLevelLocals level;
		MapLoader loader(&level);
		Printed().clear();
		BuildSquare(level);
		EXPECT_FALSE(LoadClassic(loader, c.ssectors, c.nodes, c.segs, false));
		// The whole output is compared, so a second message from a later reader would fail the
		// case too.
		EXPECT_EQ(Printed(), c.message);
		EXPECT_EQ(level.nodes.Size(), 0u);
		EXPECT_EQ(level.segs.Size(), 0u);
		// The classic readers signal a rebuild through their false result and leave this flag
		// alone, whereas a damaged cache file sets it.
		EXPECT_FALSE(loader.ForceNodeBuild);
	}
}

TEST_F(ClassicNodes, TwoSidedFlagIsClearedWithoutABackSide)
{
	BuildSquare(Level);
	// The flag is set by hand on a line that has only a front side; loading the segs must take it
	// off again.
	Level.lines[0].flags |= ML_TWOSIDED;
	ASSERT_TRUE(Load(Bytes().U16(4).U16(0), Bytes(), SquareSegs()));
	EXPECT_EQ(Level.lines[0].flags & ML_TWOSIDED, 0u);
}

// A split point rounded to whole units moves back onto the seg's stored direction; a vertex that
// a line uses never moves.
TEST_F(ClassicNodes, SegAnglesRepairFreeVerticesOnly)
{
	// Vertex 4 lies on no line: a split point at (32, 1) on the seg from (0, 0) along angle 0.
	BuildLevel(Level, {{0, 0}, {64, 0}, {64, 64}, {0, 64}, {32, 1}, {32, 0.2}},
	           {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 3, 0, -1}, {3, 0, 0, -1}}, 1);
	// The stored angle 0 points along the x axis, so a seg's error is the angle of its end vertex
	// as seen from (0, 0).
	Bytes segs;
	segs.Raw(Seg12(0, 4, 0, 0, 0).Data);      // about 1.8 degrees off: vertex 4 moves
	segs.Raw(Seg12(0, 5, 0, 0, 0).Data);      // about 0.4 degree off: nothing moves
	// This seg really runs straight down from (64, 64) to (64, 0), at 270 degrees, while the
	// stored angle says 180.
	segs.Raw(Seg12(2, 1, 0x8000, 1, 0).Data); // far off, but both ends are line ends
	Bytes ss;
	ss.U16(3).U16(0);
	ASSERT_TRUE(Load(ss, Bytes(), segs));
	// The vertex turns about the seg's start and keeps its distance, the root of 32 * 32 + 1 or
	// about 32.016; dropping it straight onto the axis would give 32.
	EXPECT_NEAR(Level.vertexes[4].fX(), std::sqrt(32.0 * 32 + 1), 1e-3);
	EXPECT_NEAR(Level.vertexes[4].fY(), 0, 1e-3);
	EXPECT_EQ(Level.vertexes[5].fY(), 0.2);
	EXPECT_EQ(Level.vertexes[1].fX(), 64);
	EXPECT_EQ(Level.vertexes[2].fY(), 64);
}
