// Extended and compressed node blocks: the plain and GL variants, their failure path into a
// rebuild, and the added vertices that go after the map's own instead of over them.
#include <zlib.h>

#include <gtest/gtest.h>

#include "simulation/maploading/nodeformats.h"
#include "nodetest.h"

using namespace nodetest;

namespace
{
	// The triangle (0,0) (64,0) (0,64) with its three one-sided lines.
	void BuildTriangle(FLevelLocals &level)
	{
		BuildLevel(level, {{0, 0}, {64, 0}, {0, 64}}, {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 0, 0, -1}}, 1);
	}

	// Feeds the block (signature first) to LoadExtendedNodes as the driver does.
	bool LoadBlock(MapLoader &loader, const std::vector<uint8_t> &block)
	{
		FileReader fr = Reader(block);
		uint32_t id = fr.ReadUInt32();
		return loader.LoadExtendedNodes(fr, id);
	}

	// A GL block (variant 1) for the triangle: one subsector of three segs.
	Bytes TriangleGLBody(uint32_t orgVerts, uint32_t partner1 = 0xffffffff)
	{
		Bytes b;
		b.U32(orgVerts).U32(0).U32(1).U32(3).U32(3);
		b.U32(0).U32(0xffffffff).U16(0).U8(0);
		b.U32(1).U32(partner1).U16(1).U8(0);
		b.U32(2).U32(0xffffffff).U16(2).U8(0);
		b.U32(0);
		return b;
	}

	std::vector<uint8_t> Compress(const std::vector<uint8_t> &in)
	{
		uLongf size = compressBound(uLong(in.size()));
		std::vector<uint8_t> out(size);
		EXPECT_EQ(compress(out.data(), &size, in.data(), uLong(in.size())), Z_OK);
		out.resize(size);
		return out;
	}

	class ExtendedNodes : public NodesFixture
	{
	};
} // namespace

TEST_F(ExtendedNodes, PlainBlockLoadsSegsWithTheirEnds)
{
	BuildTriangle(Level);
	Bytes b;
	b.Text("XNOD").U32(3).U32(0).U32(1).U32(3).U32(3);
	for (uint32_t i = 0; i < 3; i++)
		b.U32(i).U32((i + 1) % 3).U16(i).U8(0);
	b.U32(0);
	ASSERT_TRUE(LoadBlock(Loader, b.Data)) << Printed();
	ASSERT_EQ(Level.segs.Size(), 3u);
	EXPECT_EQ(Level.segs[2].v1, &Level.vertexes[2]);
	EXPECT_EQ(Level.segs[2].v2, &Level.vertexes[0]);
	EXPECT_EQ(Level.segs[1].linedef, &Level.lines[1]);
	EXPECT_EQ(Level.subsectors[0].firstline, &Level.segs[0]);
	EXPECT_EQ(Level.nodes.Size(), 0u);
	EXPECT_EQ(Printed(), "");
}

TEST_F(ExtendedNodes, GLSegsEndWhereTheNextStarts)
{
	BuildTriangle(Level);
	Bytes b;
	b.Text("XGLN").Raw(TriangleGLBody(3).Data);
	ASSERT_TRUE(LoadBlock(Loader, b.Data)) << Printed();
	EXPECT_EQ(Level.segs[0].v2, &Level.vertexes[1]);
	EXPECT_EQ(Level.segs[1].v2, &Level.vertexes[2]);
	EXPECT_EQ(Level.segs[2].v2, &Level.vertexes[0]);
	EXPECT_EQ(Level.segs[0].PartnerSeg, nullptr);
	EXPECT_EQ(Level.vertexes.Size(), 3u);
}

TEST_F(ExtendedNodes, CompressedBlockIsInflated)
{
	BuildTriangle(Level);
	Bytes b;
	b.Text("ZGLN").Raw(Compress(TriangleGLBody(3).Data));
	ASSERT_TRUE(LoadBlock(Loader, b.Data)) << Printed();
	EXPECT_EQ(Level.segs.Size(), 3u);
	EXPECT_FALSE(Loader.ForceNodeBuild);
}

// A variant-2 line of 0xFFFF is line 65535, not a miniseg; 0xFFFFFFFF is a miniseg.
TEST_F(ExtendedNodes, WideLineNumbersKeepTheirOwnNoneValue)
{
	BuildTriangle(Level);
	Bytes b;
	b.Text("XGL2").U32(3).U32(0).U32(1).U32(3).U32(3);
	b.U32(0).U32(0xffffffff).U32(0).U8(0);
	b.U32(1).U32(0xffffffff).U32(1).U8(0);
	b.U32(2).U32(0xffffffff).U32(0xffffffff).U8(0);
	b.U32(0);
	ASSERT_TRUE(LoadBlock(Loader, b.Data)) << Printed();
	EXPECT_EQ(Level.segs[2].linedef, nullptr);
	EXPECT_EQ(Level.segs[2].frontsector, &Level.sectors[0]);

	FLevelLocals level;
	MapLoader loader(&level);
	BuildTriangle(level);
	b.Data[b.Data.size() - 4 - 5] = 0xff; // the third seg's line becomes 0xFFFF
	b.Data[b.Data.size() - 4 - 4] = 0xff;
	b.Data[b.Data.size() - 4 - 3] = 0;
	b.Data[b.Data.size() - 4 - 2] = 0;
	EXPECT_FALSE(LoadBlock(loader, b.Data));
	EXPECT_TRUE(loader.ForceNodeBuild);
}

// A fine-partition node keeps its 16.16 values; its children are checked like every other node's.
TEST_F(ExtendedNodes, FinePartitionNodesAreStoredAsRead)
{
	BuildTriangle(Level);
	Bytes b;
	b.Text("XGL3").U32(3).U32(0).U32(2).U32(2).U32(1).U32(3);
	b.U32(0).U32(0xffffffff).U32(0).U8(0);
	b.U32(1).U32(0xffffffff).U32(0xffffffff).U8(0);
	b.U32(1).U32(0xffffffff).U32(1).U8(0);
	b.U32(1);
	b.U32(1).U32(0x18000).U32(0x7fff).U32(0xfffe0000u);
	for (int i = 0; i < 8; i++)
		b.U16(i);
	b.U32(0x80000000u).U32(0x80000001u);
	ASSERT_TRUE(LoadBlock(Loader, b.Data)) << Printed();
	ASSERT_EQ(Level.nodes.Size(), 1u);
	EXPECT_EQ(Level.nodes[0].x, 1);
	EXPECT_EQ(Level.nodes[0].y, 0x18000);
	EXPECT_EQ(Level.nodes[0].dy, int32_t(0xfffe0000u));
	EXPECT_EQ(BspNode::ToSubsector(Level.nodes[0].children[1]), &Level.subsectors[1]);
	EXPECT_EQ(Level.nodes[0].bbox[1][3], 7.f);
}

// Every failure prints why, asks for a rebuild and leaves no BSP behind.
TEST_F(ExtendedNodes, DamagedBlocksAskForARebuild)
{
	struct Case
	{
		const char *what;
		std::vector<uint8_t> block;
		const char *message;
	};
	Bytes tooManyOrg;
	tooManyOrg.Text("XGLN").Raw(TriangleGLBody(4).Data);
	Bytes segMismatch;
	segMismatch.Text("XNOD").U32(3).U32(0).U32(1).U32(10).U32(11);
	Bytes badPartner;
	badPartner.Text("XGLN").Raw(TriangleGLBody(3, 3).Data);
	Bytes badZlib;
	badZlib.Text("ZNOD").Raw(Compress(TriangleGLBody(3).Data));
	badZlib.Data[8] ^= 0x55;
	badZlib.Data[9] ^= 0x55;
	Bytes hugeCount;
	hugeCount.Text("XNOD").U32(3).U32(0).U32(0x7ffffff0).U32(1);
	Bytes badVertex;
	badVertex.Text("XGLN").Raw(TriangleGLBody(3).Data);
	badVertex.Data[4 + 20 + 11] = 9; // the second seg's start vertex
	std::vector<Case> cases = {
	    {"more original vertices than the map", tooManyOrg.Data,
	     "Error loading nodes: Incorrect number of vertexes in nodes.\nThe BSP will be rebuilt\n"},
	    {"seg count differs from the sizes", segMismatch.Data,
	     "Error loading nodes: Incorrect number of segs in nodes.\nThe BSP will be rebuilt\n"},
	    {"partner equal to the seg count", badPartner.Data,
	     "Error loading nodes: partner seg index out of range for subsector 0, seg 1\nThe BSP will be "
	     "rebuilt\n"},
	    {"a count beyond the data", hugeCount.Data,
	     "Error loading nodes: Incorrect number of subsectors in nodes.\nThe BSP will be rebuilt\n"},
	    {"a vertex beyond the array", badVertex.Data,
	     "Error loading nodes: seg 1 references an invalid vertex\nThe BSP will be rebuilt\n"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		FLevelLocals level;
		MapLoader loader(&level);
		BuildTriangle(level);
		Printed().clear();
		EXPECT_FALSE(LoadBlock(loader, c.block));
		EXPECT_EQ(Printed(), c.message);
		EXPECT_TRUE(loader.ForceNodeBuild);
		EXPECT_EQ(level.segs.Size() + level.subsectors.Size() + level.nodes.Size(), 0u);
	}

	FLevelLocals level;
	MapLoader loader(&level);
	BuildTriangle(level);
	Printed().clear();
	EXPECT_FALSE(LoadBlock(loader, badZlib.Data));
	EXPECT_EQ(Printed().rfind("Error loading nodes: ", 0), 0u) << Printed();
	EXPECT_NE(Printed().find("The BSP will be rebuilt\n"), std::string::npos);
	EXPECT_TRUE(loader.ForceNodeBuild);
}

TEST_F(ExtendedNodes, UnknownSignatureDoesNothing)
{
	BuildTriangle(Level);
	Bytes b;
	b.Text("QNOD").U32(0);
	EXPECT_FALSE(LoadBlock(Loader, b.Data));
	EXPECT_FALSE(Loader.ForceNodeBuild);
	EXPECT_EQ(Printed(), "");
}

// Nodes built for fewer vertices than the map has: the added vertices are appended, the map's
// own vertices (which its lines use) stay where they are, and the segs follow the move.
TEST_F(ExtendedNodes, AddedVerticesAppendAfterTheMapsOwn)
{
	BuildTriangle(Level);
	Bytes b;
	b.Text("XNOD").U32(2).U32(2).U32(32 << 16).U32(0).U32(16 << 16).U32(16 << 16).U32(1).U32(3).U32(3);
	b.U32(0).U32(2).U16(0).U8(0); // vertex 2 of the block is its first added vertex
	b.U32(2).U32(3).U16(1).U8(0);
	b.U32(3).U32(0).U16(2).U8(0);
	b.U32(0);
	ASSERT_TRUE(LoadBlock(Loader, b.Data)) << Printed();
	ASSERT_EQ(Level.vertexes.Size(), 5u);
	EXPECT_EQ(Level.vertexes[2].fX(), 0);
	EXPECT_EQ(Level.vertexes[2].fY(), 64);
	EXPECT_EQ(Level.vertexes[3].fX(), 32);
	EXPECT_EQ(Level.vertexes[4].fY(), 16);
	EXPECT_EQ(Level.segs[0].v2, &Level.vertexes[3]);
	EXPECT_EQ(Level.segs[2].v1, &Level.vertexes[4]);
	EXPECT_EQ(Level.lines[1].v2, &Level.vertexes[2]);
	EXPECT_EQ(Level.lines[0].v1, &Level.vertexes[0]);
}

TEST_F(ExtendedNodes, MatchingVertexCountRewritesWithoutGrowing)
{
	BuildTriangle(Level);
	Bytes b;
	b.Text("XNOD").U32(2).U32(1).U32(8 << 16).U32(8 << 16).U32(1).U32(3).U32(3);
	for (uint32_t i = 0; i < 3; i++)
		b.U32(i).U32((i + 1) % 3).U16(i).U8(0);
	b.U32(0);
	ASSERT_TRUE(LoadBlock(Loader, b.Data)) << Printed();
	EXPECT_EQ(Level.vertexes.Size(), 3u);
	EXPECT_EQ(Level.vertexes[2].fX(), 8);
}
