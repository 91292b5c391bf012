// GL nodes: the four GL lumps in versions 2, 3 and 5, their validation, the GL-compatibility
// test of loaded nodes, missing-seg counting, GL_LEVEL markers and the render sectors.
#include <gtest/gtest.h>

#include "nodetest.h"

using namespace nodetest;

namespace
{
	// The square cut along its diagonal from (0,0) to (64,64) into two closed triangles: segs
	// 0-2 (two line segs and a miniseg), segs 3-5 likewise; the minisegs 2 and 5 are partners.
	struct GLSet
	{
		Bytes vert, segs, ssect, nodes;
	};

	GLSet SquareGL(int version)
	{
		GLSet set;
		set.vert.Text(version == 5 ? "gNd5" : "gNd2");
		struct S
		{
			uint32_t v1, v2, line, side, partner;
		};
		const uint32_t none = version == 2 ? 0xffff : 0xffffffff;
		const S segs[6] = {{0, 1, 0, 0, none}, {1, 2, 1, 0, none}, {2, 0, 0xffff, 0, 5},
		                   {2, 3, 2, 0, none}, {3, 0, 3, 0, none}, {0, 2, 0xffff, 0, 2}};
		if (version == 3) set.segs.Text("gNd3");
		for (const S &s : segs)
		{
			if (version == 2)
				set.segs.U16(s.v1).U16(s.v2).U16(s.line).U16(s.side).U16(s.partner);
			else
				set.segs.U32(s.v1).U32(s.v2).U16(s.line).U16(s.side).U32(s.partner);
		}
		if (version == 3) set.ssect.Text("gNd3");
		if (version == 2)
			set.ssect.U16(3).U16(0).U16(3).U16(3);
		else
			set.ssect.U32(3).U32(0).U32(3).U32(3);
		set.nodes.U16(0).U16(0).U16(64).U16(64);
		for (int i = 0; i < 8; i++)
			set.nodes.U16(0);
		if (version == 5)
			set.nodes.U32(0x80000000u).U32(0x80000001u);
		else
			set.nodes.U16(0x8000).U16(0x8001);
		return set;
	}

	bool LoadSet(MapLoader &loader, const GLSet &set)
	{
		FileReader v = Reader(set.vert.Data), s = Reader(set.segs.Data), ss = Reader(set.ssect.Data),
		           n = Reader(set.nodes.Data);
		return loader.LoadGLNodeLumps(v, s, ss, n);
	}

	class GLNodes : public NodesFixture
	{
	};
} // namespace

TEST_F(GLNodes, EveryVersionLoadsTheSquare)
{
	for (int version : {2, 3, 5})
	{
		SCOPED_TRACE(version);
		FLevelLocals level;
		MapLoader loader(&level);
		BuildSquare(level);
		Printed().clear();
		ASSERT_TRUE(LoadSet(loader, SquareGL(version))) << Printed();
		ASSERT_EQ(level.segs.Size(), 6u);
		ASSERT_EQ(level.subsectors.Size(), 2u);
		EXPECT_EQ(level.segs[2].linedef, nullptr);
		EXPECT_EQ(level.segs[2].frontsector, &level.sectors[0]);
		EXPECT_EQ(level.segs[2].PartnerSeg, &level.segs[5]);
		EXPECT_EQ(level.segs[0].PartnerSeg, nullptr);
		EXPECT_EQ(BspNode::ToSubsector(level.nodes[0].children[1]), &level.subsectors[1]);
		EXPECT_TRUE(loader.NodesAreGLCompatible());
		EXPECT_EQ(Printed(), "");
	}
}

TEST_F(GLNodes, GLVerticesAreAppendedAndNamedByTheirFlag)
{
	BuildSquare(Level);
	GLSet set = SquareGL(2);
	set.vert.U32(32 << 16).U32(32 << 16).U32(1 << 16).U32(2 << 16).U32(3 << 16).U32(4 << 16).U32(5 << 16).U32(
	    6 << 16);
	// The diagonal now runs through the first GL vertex at the centre.
	set.segs = Bytes();
	set.segs.U16(0).U16(1).U16(0).U16(0).U16(0xffff).U16(1).U16(2).U16(1).U16(0).U16(0xffff);
	set.segs.U16(2).U16(0x8000).U16(0xffff).U16(0).U16(0xffff).U16(0x8000).U16(0).U16(0xffff).U16(0).U16(
	    0xffff);
	set.segs.U16(2).U16(3).U16(2).U16(0).U16(0xffff).U16(3).U16(0).U16(3).U16(0).U16(0xffff);
	set.segs.U16(0).U16(2).U16(0xffff).U16(0).U16(0xffff);
	set.ssect = Bytes();
	set.ssect.U16(4).U16(0).U16(3).U16(4);
	ASSERT_TRUE(LoadSet(Loader, set)) << Printed();
	EXPECT_EQ(Loader.firstglvertex, 4u);
	ASSERT_EQ(Level.vertexes.Size(), 8u);
	EXPECT_EQ(Level.segs[2].v2, &Level.vertexes[4]);
	EXPECT_EQ(Level.vertexes[4].fX(), 32);
	EXPECT_EQ(Loader.CheckGLVertexIndex(uint16_t(0x8003)), 7u);
	EXPECT_EQ(Loader.CheckGLVertexIndex(uint32_t(0x40000003)), 7u);
	EXPECT_EQ(Loader.CheckGLVertexIndex(uint32_t(0x8003)), 0x8003u);
	EXPECT_EQ(Level.lines[0].v1, &Level.vertexes[0]);
}

// Sets that cannot be used are dropped (the BSP arrays emptied), with the message where there is
// one.
TEST_F(GLNodes, UnusableSetsAreDropped)
{
	struct Case
	{
		const char *what;
		GLSet set;
		const char *message;
	};
	std::vector<Case> cases;
	GLSet v4 = SquareGL(2);
	memcpy(v4.vert.Data.data(), "gNd4", 4);
	cases.push_back({"version 4", v4, "GL nodes v4 found. This format is not supported by Tarvex\n"});
	GLSet other = SquareGL(2);
	memcpy(other.vert.Data.data(), "XXXX", 4);
	cases.push_back({"unknown magic", other, "GL nodes v1 found. This format is not supported by Tarvex\n"});
	GLSet open = SquareGL(2);
	open.segs.Data[20 + 2] = 3; // the miniseg now ends at vertex 3: the first triangle does not close
	cases.push_back({"open subsector", open, ""});
	GLSet badVertex = SquareGL(5);
	badVertex.segs.Data[0] = 9;
	cases.push_back({"vertex out of range", badVertex, ""});
	GLSet badPartner = SquareGL(2);
	badPartner.segs.Data[8] = 6;
	badPartner.segs.Data[9] = 0;
	cases.push_back({"partner out of range", badPartner, ""});
	GLSet badRange = SquareGL(2);
	badRange.ssect.Data[4] = 4; // the second subsector: four segs from seg 3
	cases.push_back({"seg range past the end", badRange, ""});
	GLSet badChild = SquareGL(2);
	badChild.nodes.Data[26] = 2;
	cases.push_back({"subsector child out of range", badChild, ""});
	GLSet cycle = SquareGL(2);
	cycle.nodes.Data[24] = 0;
	cycle.nodes.Data[25] = 0;
	cases.push_back({"node child is the root itself", cycle, ""});
	GLSet noSide = SquareGL(2);
	// The first subsector now starts with its miniseg.
	noSide.ssect = Bytes();
	noSide.ssect.U16(1).U16(2).U16(3).U16(3);
	noSide.segs.Data[20 + 2] = 2;
	cases.push_back(
	    {"first seg without a side", noSide, "GL nodes contain invalid data. The BSP has to be rebuilt.\n"});

	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		FLevelLocals level;
		MapLoader loader(&level);
		BuildSquare(level);
		Printed().clear();
		EXPECT_FALSE(LoadSet(loader, c.set));
		EXPECT_EQ(Printed(), c.message);
		EXPECT_EQ(level.segs.Size() + level.subsectors.Size() + level.nodes.Size(), 0u);
	}
}

TEST_F(GLNodes, MissingSegsRejectTheSet)
{
	// Line 2 runs on to (0, 90), beyond the end of the seg that covers it.
	FLevelLocals level;
	MapLoader loader(&level);
	BuildLevel(level, {{0, 0}, {64, 0}, {64, 64}, {0, 64}, {0, 90}},
	           {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 4, 0, -1}, {3, 0, 0, -1}}, 1);
	EXPECT_FALSE(LoadSet(loader, SquareGL(2)));
	EXPECT_EQ(Printed(), "1 missing segs counted in GL nodes.\nThe BSP has to be rebuilt.\n");
	EXPECT_EQ(level.segs.Size(), 6u);
}

TEST_F(GLNodes, MissingSegsCountSidesShortByMoreThanOneUnit)
{
	for (double covered : {98.5, 99.5})
	{
		FLevelLocals level;
		MapLoader loader(&level);
		BuildLevel(level, {{0, 0}, {100, 0}, {covered, 0}}, {{0, 1, 0, -1}}, 1);
		level.segs.Resize(1);
		level.segs[0].v1 = &level.vertexes[0];
		level.segs[0].v2 = &level.vertexes[2];
		level.segs[0].sidedef = &level.sides[0];
		level.segs[0].linedef = &level.lines[0];
		EXPECT_EQ(loader.CountMissingSegs(), covered == 98.5 ? 1 : 0) << covered;
	}
}

TEST_F(GLNodes, CompatibilityOfLoadedNodes)
{
	// Closed subsectors with a miniseg: GL nodes.
	BuildSquare(Level);
	ASSERT_TRUE(LoadSet(Loader, SquareGL(2)));
	EXPECT_TRUE(Loader.NodesAreGLCompatible());

	// An open subsector: not GL nodes.
	Level.segs[2].v2 = &Level.vertexes[3];
	EXPECT_FALSE(Loader.NodesAreGLCompatible());

	// One closed subsector without minisegs: compatible while no side misses segs.
	FLevelLocals level;
	MapLoader loader(&level);
	BuildSquare(level);
	level.segs.Resize(4);
	level.subsectors.Resize(1);
	level.subsectors[0].firstline = &level.segs[0];
	level.subsectors[0].numlines = 4;
	for (unsigned i = 0; i < 4; i++)
	{
		level.segs[i].v1 = level.lines[i].v1;
		level.segs[i].v2 = level.lines[i].v2;
		level.segs[i].linedef = &level.lines[i];
		level.segs[i].sidedef = level.lines[i].sidedef[0];
	}
	Printed().clear();
	EXPECT_TRUE(loader.NodesAreGLCompatible());
	// Line 0's seg shrinks to nothing while the ring stays closed.
	level.segs[0].v2 = &level.vertexes[0];
	level.segs[1].v1 = &level.vertexes[0];
	EXPECT_FALSE(loader.NodesAreGLCompatible());
	EXPECT_NE(Printed().find(" missing segs counted\nThe BSP needs to be rebuilt.\n"), std::string::npos);
}

TEST(GLLevelMarker, NamesTheMapUpToALineEnd)
{
	struct Case
	{
		const char *map, *text;
		bool match;
	};
	const Case cases[] = {
	    {"mymap01", "LEVEL=MYMAP01\n", true},      {"mymap01", "LEVEL=MYMAP01\r\n", true},
	    {"mymap01", "LEVEL=MYMAP011\n", false},    {"mymap01", "LEVEL=MYMAP01 \n", false},
	    {"longmapname", "LEVEL=LONGMAPN\n", true}, {"MAP01", "LEVL=MAP01\n", false},
	    {"MAP01", "LEVEL=MAP01", false},
	};
	for (const Case &c : cases)
		EXPECT_EQ(MapLoader::IsGLLevelMarkerFor(c.map, c.text, strlen(c.text)), c.match) << c.text;
}

TEST_F(GLNodes, RenderSectorsAndDegenerateSubsectors)
{
	// Two sectors side by side, joined by a two-sided line 4 from (64,0) to (64,64); the
	// right-hand square is split by a miniseg into a subsector whose only line seg faces the
	// same sector through its partner.
	BuildLevel(Level, {{0, 0}, {64, 0}, {64, 64}, {0, 64}, {128, 0}, {128, 64}},
	           {{0, 1, 0, -1},
	            {2, 3, 0, -1},
	            {3, 0, 0, -1},
	            {1, 4, 1, -1},
	            {1, 2, 1, 0, true},
	            {4, 5, 1, -1},
	            {5, 2, 1, -1}},
	           2);
	Level.segs.Resize(8);
	Level.subsectors.Resize(3);
	auto seg = [&](int i, int v1, int v2, int line, int side, int sub)
	{
		Seg &s = Level.segs[i];
		s.v1 = &Level.vertexes[v1];
		s.v2 = &Level.vertexes[v2];
		s.linedef = line >= 0 ? &Level.lines[line] : nullptr;
		s.sidedef = line >= 0 ? Level.lines[line].sidedef[side] : nullptr;
		s.frontsector = s.sidedef ? s.sidedef->sector : nullptr;
		s.subsector = &Level.subsectors[sub];
	};
	seg(0, 0, 1, 0, 0, 0);
	seg(1, 1, 2, 4, 1, 0); // back side of line 4: sector 0
	seg(2, 2, 3, 1, 0, 0);
	seg(3, 3, 0, 2, 0, 0);
	seg(4, 2, 1, 4, 0, 1); // front of line 4: sector 1, partner faces sector 0
	seg(5, 1, 4, 3, 0, 1);
	seg(6, 4, 2, -1, 0, 1);
	seg(7, 2, 4, -1, 0, 2); // subsector 2: a miniseg and a line seg only
	Level.segs[7].frontsector = &Level.sectors[1];
	Level.segs[4].PartnerSeg = &Level.segs[1];
	Level.segs[1].PartnerSeg = &Level.segs[4];
	Level.segs[6].PartnerSeg = &Level.segs[7];
	Level.segs[7].PartnerSeg = &Level.segs[6];
	Level.subsectors[0].firstline = &Level.segs[0];
	Level.subsectors[0].numlines = 4;
	Level.subsectors[1].firstline = &Level.segs[4];
	Level.subsectors[1].numlines = 3;
	Level.subsectors[2].firstline = &Level.segs[7];
	Level.subsectors[2].numlines = 1;
	for (auto &sub : Level.subsectors)
		sub.sector = sub.firstline->frontsector;

	Loader.AssignRenderSectors();
	EXPECT_EQ(Level.subsectors[0].render_sector, &Level.sectors[0]);
	EXPECT_EQ(Level.subsectors[1].render_sector, &Level.sectors[1]);
	// No seg of subsector 2 has a side: it learns its sector through the miniseg's partner.
	EXPECT_EQ(Level.subsectors[2].render_sector, &Level.sectors[1]);
	EXPECT_EQ(Level.subsectors[0].flags & SSECF_DEGENERATE, 0);
	EXPECT_NE(Level.subsectors[2].flags & SSECF_DEGENERATE, 0);
}

TEST_F(GLNodes, OneWayPartnerLinksAreDropped)
{
	BuildSquare(Level);
	ASSERT_TRUE(LoadSet(Loader, SquareGL(2)));
	for (unsigned i = 0; i < 6; i++)
		Level.segs[i].subsector = &Level.subsectors[i / 3];
	Level.segs[0].PartnerSeg = &Level.segs[5]; // a line seg pointing at a miniseg
	Level.segs[3].PartnerSeg = &Level.segs[4]; // a link that is not returned
	Loader.AssignRenderSectors();
	EXPECT_EQ(Level.segs[0].PartnerSeg, nullptr);
	EXPECT_EQ(Level.segs[5].PartnerSeg, nullptr);
	EXPECT_EQ(Level.segs[3].PartnerSeg, nullptr);
	EXPECT_EQ(Level.subsectors[1].render_sector, &Level.sectors[0]);
}
