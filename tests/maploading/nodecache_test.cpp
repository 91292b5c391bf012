// The node cache: file names below the cache folder, a BSP written and read back, files that
// belong to another map, `clearnodecache` and its links, and the render-node step's decision.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "framework/console/cvars.h"
#include "simulation/maploading/mapdata.h"
#include "simulation/maploading/nodecache.h"
#include "nodetest.h"
#include "testfiles.h"
#include "declaredcvars.h"

using namespace nodetest;

EXTERN_CVAR(Bool, gl_cachenodes);
EXTERN_CVAR(Float, gl_cachetime);

namespace
{
	// The square as two closed triangles, in GL version 2.
	void LoadGLSquare(MapLoader &loader)
	{
		// The vertex lump holds only the signature and adds no vertices, so the segs use just the
		// four map vertices. A record in rec is start vertex, end vertex, line, side and partner
		// seg, where 0xffff stands for no line or no partner. Records 2 and 5 are the two
		// directions of the diagonal and name each other as partners.
		Bytes vert, segs, ssect, nodes;
		vert.Text("gNd2");
		const uint16_t rec[6][5] = {{0, 1, 0, 0, 0xffff}, {1, 2, 1, 0, 0xffff}, {2, 0, 0xffff, 0, 5},
		                            {2, 3, 2, 0, 0xffff}, {3, 0, 3, 0, 0xffff}, {0, 2, 0xffff, 0, 2}};
		for (const auto &r : rec)
			for (uint16_t v : r)
				segs.U16(v);
		// Seg count and first seg of each subsector: segs 0-2, then segs 3-5.
		ssect.U16(3).U16(0).U16(3).U16(3);
		// The partition starts at (0, 0) and runs by (64, 64), along the diagonal. The eight box
		// values are 0, 4 and so on up to 28, all different so that a swapped slot shows. The high
		// bit of a child marks a subsector.
		nodes.U16(0).U16(0).U16(64).U16(64);
		for (int i = 0; i < 8; i++)
			nodes.U16(i * 4);
		nodes.U16(0x8000).U16(0x8001);
		FileReader v = Reader(vert.Data), s = Reader(segs.Data), ss = Reader(ssect.Data),
		           n = Reader(nodes.Data);
		ASSERT_TRUE(loader.LoadGLNodeLumps(v, s, ss, n));
	}

	// Saving and loading must be given the same 16 bytes, or the file counts as another map's.
	const uint8_t Checksum[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

	// Level and Loader come from the base fixture and write the cache file; the tests that read it
	// back make a second level and loader of their own.
	class NodeCache : public NodesFixture
	{
	protected:
		std::unique_ptr<testsupport::TempDir> Temp;
		testsupport::TempDir &Dir() { return *Temp; }
		void SetUp() override
		{
			// This override replaces the base SetUp, which therefore has to be called by hand.
			NodesFixture::SetUp();
			Temp = std::make_unique<testsupport::TempDir>();
		}
		std::string File() { return Dir().Path.string() + "/MAP01.skc"; }
	};
} // namespace

TEST(NodeCacheName, StaysInsideTheCacheFolder)
{
	struct Case
	{
		const char *full, *file;
	};
	// The part before the first colon becomes folders and the rest the file name. A slash inside
	// the entry turns into % and a further colon into $, so an entry never adds a folder. Dots are
	// resolved first: "/a/./b/../c.wad" gives "a/c.wad", and a ".." that would climb above the
	// cache folder is dropped.
	const Case cases[] = {
	    {"/games/maps.wad:MAP01", "/cache/games/maps.wad/MAP01.skc"},
	    {"/other/maps.wad:MAP01", "/cache/other/maps.wad/MAP01.skc"},
	    {"/mods/set.pk3:maps/e1.wad", "/cache/mods/set.pk3/maps%e1.wad.skc"},
	    {"../../etc/x.wad:MAP01", "/cache/etc/x.wad/MAP01.skc"},
	    {"/a/./b/../c.wad:x:y", "/cache/a/c.wad/x$y.skc"},
	};
	for (const Case &c : cases)
		EXPECT_STREQ(NodeCacheFileName("/cache", c.full, false).GetText(), c.file) << c.full;
}

TEST_F(NodeCache, WrittenBspReadsBack)
{
	BuildSquare(Level);
	LoadGLSquare(Loader);
	Loader.SaveNodeCacheTo(File().c_str(), Checksum);
	ASSERT_TRUE(std::filesystem::exists(File()));

	// A fresh level without a BSP, so the segs and nodes checked below can only come from the
	// file.
	FLevelLocals level;
	MapLoader loader(&level);
	BuildSquare(level);
	ASSERT_TRUE(loader.LoadNodeCacheFrom(File().c_str(), Checksum)) << Printed();
	ASSERT_EQ(level.segs.Size(), 6u);
	ASSERT_EQ(level.subsectors.Size(), 2u);
	ASSERT_EQ(level.nodes.Size(), 1u);
	// Partners are pointers, so they must lead into the new level's own seg array.
	EXPECT_EQ(level.segs[2].PartnerSeg, &level.segs[5]);
	EXPECT_EQ(level.segs[2].linedef, nullptr);
	EXPECT_EQ(level.segs[1].linedef, &level.lines[1]);
	EXPECT_EQ(level.nodes[0].dx, 64 * 65536);
	// The last of the eight box values, 7 * 4.
	EXPECT_EQ(level.nodes[0].bbox[1][3], 28.f);
	EXPECT_EQ(BspNode::ToSubsector(level.nodes[0].children[1]), &level.subsectors[1]);
	// The two levels own separate vertex arrays, so positions are compared and not pointers or
	// numbers.
	for (unsigned i = 0; i < 4; i++)
	{
		EXPECT_EQ(level.lines[i].v1->p, Level.lines[i].v1->p);
		EXPECT_EQ(level.segs[i].v1->p, Level.segs[i].v1->p);
	}
	EXPECT_TRUE(loader.NodesAreGLCompatible());
	EXPECT_FALSE(loader.ForceNodeBuild);
}

TEST_F(NodeCache, FilesOfAnotherMapAreIgnored)
{
	BuildSquare(Level);
	LoadGLSquare(Loader);
	Loader.SaveNodeCacheTo(File().c_str(), Checksum);

	uint8_t other[16];
	memcpy(other, Checksum, 16);
	// One bit in the last byte differs, so a comparison that stops early would wrongly accept the
	// file.
	other[15] ^= 1;
	FLevelLocals level;
	MapLoader loader(&level);
	BuildSquare(level);
	EXPECT_FALSE(loader.LoadNodeCacheFrom(File().c_str(), other));
	EXPECT_FALSE(loader.LoadNodeCacheFrom((File() + ".none").c_str(), Checksum));

	// Here the checksum is right but the map has five lines where the file was written for four;
	// the line count alone must reject it.
	FLevelLocals five;
	MapLoader fiveLoader(&five);
	BuildLevel(five, {{0, 0}, {64, 0}, {64, 64}, {0, 64}},
	           {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 3, 0, -1}, {3, 0, 0, -1}, {0, 2, 0, -1}}, 1);
	EXPECT_FALSE(fiveLoader.LoadNodeCacheFrom(File().c_str(), Checksum));
	// A file of another map is an ordinary miss and prints nothing, unlike a damaged one.
	EXPECT_EQ(Printed(), "");
	EXPECT_EQ(level.segs.Size() + five.segs.Size(), 0u);
}

TEST_F(NodeCache, DamagedFileAsksForARebuild)
{
	BuildSquare(Level);
	LoadGLSquare(Loader);
	Loader.SaveNodeCacheTo(File().c_str(), Checksum);
	// Only the tail is cut, so the file still passes as this map's and the reading fails later, at
	// the missing bytes.
	std::filesystem::resize_file(File(), std::filesystem::file_size(File()) - 6);

	FLevelLocals level;
	MapLoader loader(&level);
	BuildSquare(level);
	EXPECT_FALSE(loader.LoadNodeCacheFrom(File().c_str(), Checksum));
	// Searching backwards from position 0 can match only at the start, so this checks the prefix
	// and leaves the rest of the message open.
	EXPECT_EQ(Printed().rfind("Error loading nodes: ", 0), 0u) << Printed();
	EXPECT_TRUE(loader.ForceNodeBuild);
	// What was read before the failure must be dropped again; a sum of zero means all three arrays
	// are empty.
	EXPECT_EQ(level.segs.Size() + level.subsectors.Size() + level.nodes.Size(), 0u);
}

TEST_F(NodeCache, UnwritableFileIsReported)
{
	BuildSquare(Level);
	LoadGLSquare(Loader);
	const std::string path = Dir().Path.string() + "/no/such/folder/MAP01.skc";
	Loader.SaveNodeCacheTo(path.c_str(), Checksum);
	EXPECT_EQ(Printed(), "Cannot open nodes file " + path + " for writing\n");
}

// Links in the cache folder are removed themselves; what they lead to stays.
TEST_F(NodeCache, ClearingDoesNotFollowLinks)
{
	testsupport::TempDir outside;
	// The kept file lives in a second temporary folder and is reachable from the cache only
	// through the link made below.
	const std::string keep = outside.File("precious/keep.txt", testsupport::Bytes("mine"));
	const std::string cache = Dir().Folder("cache");
	Dir().File("cache/games/doom2.wad/MAP01.skc", testsupport::Bytes("x"));
	std::filesystem::create_directory_symlink(outside.Path / "precious",
	                                          Dir().Path / "cache" / "games" / "link");
	ClearNodeCacheFolder((cache + "/").c_str());
	EXPECT_TRUE(std::filesystem::exists(keep));
	// The contents go, but the cache folder itself stays, as is_empty needs an existing folder.
	EXPECT_TRUE(std::filesystem::is_empty(cache));

	Printed().clear();
	const std::string missing = Dir().Path.string() + "/nothing/";
	ClearNodeCacheFolder(missing.c_str());
	EXPECT_EQ(Printed(), "Unable to scan node cache directory " + missing + "\n");
}

// Loaded nodes with open subsectors become the game BSP, and the node builder makes a separate
// render BSP, whose short build is not cached.
TEST_F(NodeCache, RenderNodesDecision)
{
	testsupport::RegisterDeclaredCVarsOnce();
	BuildSquare(Level);
	Level.segs.Resize(2);
	Level.subsectors.Resize(1);
	Level.subsectors[0].firstline = &Level.segs[0];
	Level.subsectors[0].numlines = 2;
	for (unsigned i = 0; i < 2; i++)
	{
		Level.segs[i].v1 = Level.lines[i].v1;
		Level.segs[i].v2 = Level.lines[i].v2;
		Level.segs[i].linedef = &Level.lines[i];
		Level.segs[i].sidedef = Level.lines[i].sidedef[0];
	}
	FOpenedMap map;
	memcpy(map.MapLumps[MAPLUMP_LABEL].Name, "MAP01", 5);
	const int oldDeveloper = DeveloperLevel;
	DeveloperLevel = 3;
	EXPECT_TRUE(Loader.PrepareRenderNodes(&map, false, 0));
	ASSERT_EQ(Level.gameSubsectors.Size(), 1u);
	EXPECT_EQ(Level.gameSubsectors[0].sector, &Level.sectors[0]);
	// The game subsector keeps its sector but no segs, because Level.segs now belongs to the
	// render BSP.
	EXPECT_EQ(Level.gameSubsectors[0].firstline, nullptr);
	ASSERT_GT(Level.subsectors.Size(), 0u);
	EXPECT_TRUE(Loader.NodesAreGLCompatible());
	EXPECT_EQ(Loader.CountMissingSegs(), 0);
	EXPECT_NE(Printed().find("BSP generation took "), std::string::npos) << Printed();
	EXPECT_NE(Printed().find("Not caching nodes (time = "), std::string::npos) << Printed();

	// Built nodes that took long enough are cached; with caching off they are not.
	Printed().clear();
	// The nodes are fit for rendering by now, so no separate BSP is made and the result is false.
	// The build time goes in as milliseconds and is printed in seconds: 600 is enough to be
	// cached, while 500 is not and shows as 0.500000.
	EXPECT_FALSE(Loader.PrepareRenderNodes(&map, true, 600));
	EXPECT_NE(Printed().find("Caching nodes\n"), std::string::npos) << Printed();
	Printed().clear();
	EXPECT_FALSE(Loader.PrepareRenderNodes(&map, true, 500));
	EXPECT_NE(Printed().find("Not caching nodes (time = 0.500000)\n"), std::string::npos) << Printed();
	*gl_cachenodes = false;
	Printed().clear();
	// Ten times the time that was cached above, so only the switch can be what prevents it.
	EXPECT_FALSE(Loader.PrepareRenderNodes(&map, true, 6000));
	EXPECT_NE(Printed().find("Not caching nodes (time = 6.000000)\n"), std::string::npos) << Printed();
	*gl_cachenodes = true;
	DeveloperLevel = oldDeveloper;
}
