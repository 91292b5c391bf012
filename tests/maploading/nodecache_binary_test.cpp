// The node cache in the running program: where the BSP of a map that an add-on carries as a WAD
// of its own ("maps/map01.wad") is kept, and that the next visit reads it back.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "roommapprobe.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
	bool HaveFreedoom2()
	{
		return std::filesystem::exists(std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad");
	}

	std::vector<std::filesystem::path> CacheFiles(const std::filesystem::path &folder)
	{
		std::vector<std::filesystem::path> files;
		if (!std::filesystem::exists(folder)) return files;
		for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
			if (entry.path().extension() == ".skc") files.push_back(entry.path());
		return files;
	}
} // namespace

// Two add-ons each carry a different MAP01 as "maps/map01.wad" without nodes. Each map's built
// BSP is kept under its own add-on's path, so playing one does not throw away the other's, and
// a second visit to the first reads its nodes back instead of building them again.
TEST(NodeCacheBinary, MapsOfTwoAddonsUnderTheSameEntryNameKeepTheirOwnCacheFiles)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_archivecache_");
	const std::string maps[2] = {testsupport::RoomWithBoxesTextMap({}),
	                             testsupport::RoomWithBoxesTextMap({"", ""})};
	const char *addons[2] = {"first", "second"};
	for (int i = 0; i < 2; i++)
	{
		std::filesystem::create_directories(home / addons[i] / "maps");
		ASSERT_TRUE(testsupport::WriteWad(home / addons[i] / "maps" / "map01.wad",
		                                  {{"MAP01", ""}, {"TEXTMAP", maps[i]}, {"ENDMAP", ""}}));
	}
	std::ofstream(home / "run.cfg") << "wait 2; quit\n";
	auto play = [&](const char *addon)
	{
		return testsupport::FProgramRun(
		           std::string("-nosound -iwad freedoom2.wad -file ") + addon +
		           " +gl_cachenodes 1 +gl_cachetime 0 +developer 3 +map MAP01 -exec run.cfg")
		    .Home(home)
		    .Run();
	};

	const auto first = play("first");
	EXPECT_EQ(first.Status, 0) << first.Output;
	EXPECT_NE(first.Output.find("BSP generation took "), std::string::npos) << first.Output;
	const auto second = play("second");
	EXPECT_EQ(second.Status, 0) << second.Output;

	const std::filesystem::path cache = home / ".config" / "korva" / "cache";
	const auto files = CacheFiles(cache);
	ASSERT_EQ(files.size(), 2u);
	for (const auto &file : files)
	{
		// Named after the entry inside its add-on, in a folder named after the add-on's path.
		EXPECT_EQ(file.filename().string(), "maps%map01.wad$MAP01.skc");
		const std::string folder = file.parent_path().filename().string();
		EXPECT_TRUE(folder == "first" || folder == "second") << file;
	}

	const auto again = play("first");
	EXPECT_EQ(again.Status, 0) << again.Output;
	EXPECT_EQ(again.Output.find("BSP generation took "), std::string::npos) << again.Output;
	std::filesystem::remove_all(home);
}

// A text map's vertex heights name vertices by their number in the map. A BSP read back from
// the cache comes with the vertices of the build that was cached, numbered anew (a vertex no
// line uses is gone); the heights must still reach the vertices the map meant, so the sloped
// floor under the player is the same on the first visit and on the cached one.
TEST(NodeCacheBinary, VertexHeightsReachTheirVerticesWhenTheNodesComeFromTheCache)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_cacheslope_");
	// A triangle whose corner at the origin is raised; vertex 0 is used by no line.
	const std::string textmap = "namespace=\"korva\";\n"
	                            "vertex{x=900.0;y=900.0;}\n"
	                            "vertex{x=0.0;y=0.0;zfloor=64.0;}\n"
	                            "vertex{x=512.0;y=0.0;}\n"
	                            "vertex{x=0.0;y=512.0;}\n"
	                            "linedef{v1=1;v2=3;sidefront=0;blocking=true;}\n"
	                            "linedef{v1=3;v2=2;sidefront=1;blocking=true;}\n"
	                            "linedef{v1=2;v2=1;sidefront=2;blocking=true;}\n"
	                            "sidedef{sector=0;texturemiddle=\"STARTAN3\";}\n"
	                            "sidedef{sector=0;texturemiddle=\"STARTAN3\";}\n"
	                            "sidedef{sector=0;texturemiddle=\"STARTAN3\";}\n"
	                            "sector{heightfloor=0;heightceiling=256;texturefloor=\"FLAT1\";"
	                            "textureceiling=\"FLAT1\";lightlevel=160;}\n"
	                            "thing{x=64.0;y=64.0;angle=0;type=1;skill1=true;skill2=true;skill3=true;"
	                            "skill4=true;skill5=true;single=true;}\n";
	ASSERT_TRUE(
	    testsupport::WriteWad(home / "slope.wad", {{"MAP01", ""}, {"TEXTMAP", textmap}, {"ENDMAP", ""}}));
	std::ofstream(home / "run.cfg") << "wait 2; currentpos; quit\n";
	auto play = [&]()
	{
		return testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file slope.wad +gl_cachenodes 1 "
		                                "+gl_cachetime 0 +developer 3 +map MAP01 -exec run.cfg")
		    .Home(home)
		    .Run();
	};
	// 64 x (1 - 64/512 - 64/512) under the player at (64, 64).
	const std::string floor = "floorheight: 48.000";

	const auto built = play();
	EXPECT_EQ(built.Status, 0) << built.Output;
	EXPECT_NE(built.Output.find("BSP generation took "), std::string::npos) << built.Output;
	EXPECT_NE(built.Output.find(floor), std::string::npos) << built.Output;
	ASSERT_EQ(CacheFiles(home / ".config" / "korva" / "cache").size(), 1u);

	const auto cached = play();
	EXPECT_EQ(cached.Status, 0) << cached.Output;
	EXPECT_EQ(cached.Output.find("BSP generation took "), std::string::npos) << cached.Output;
	EXPECT_NE(cached.Output.find(floor), std::string::npos) << cached.Output;
	std::filesystem::remove_all(home);
}

namespace
{
	// A Doom-format room 512 units square holding a raised square (floor 64) from `low` to
	// `high` on both axes, and the player start at (300, 300); no nodes.
	std::vector<std::pair<std::string, std::string>> RoomWithRaisedSquare(int low, int high)
	{
		using testsupport::AppendName8;
		using testsupport::AppendShort;
		const int verts[8][2] = {{0, 0},     {0, 512},    {512, 512},   {512, 0},
		                         {low, low}, {low, high}, {high, high}, {high, low}};
		std::vector<uint8_t> vertexes, lines, sides, sectors, things;
		for (const auto &v : verts)
			for (int c : v)
				AppendShort(vertexes, c);
		auto side = [&](int sector, const char *middle)
		{
			AppendShort(sides, 0);
			AppendShort(sides, 0);
			AppendName8(sides, "STARTAN3");
			AppendName8(sides, "STARTAN3");
			AppendName8(sides, middle);
			AppendShort(sides, sector);
		};
		auto line = [&](int v1, int v2, int flags, int front, int back)
		{
			for (int field : {v1, v2, flags, 0, 0, front, back})
				AppendShort(lines, field);
		};
		for (int i = 0; i < 4; i++)
		{
			line(i, (i + 1) % 4, 1, i, -1);
			side(0, "STARTAN3");
		}
		for (int i = 0; i < 4; i++)
		{
			line(4 + i, 4 + (i + 1) % 4, 4, 4 + 2 * i, 5 + 2 * i);
			side(1, "-");
			side(0, "-");
		}
		for (int floor : {0, 64})
		{
			AppendShort(sectors, floor);
			AppendShort(sectors, 128);
			AppendName8(sectors, "FLAT1");
			AppendName8(sectors, "FLAT1");
			for (int field : {160, 0, 0})
				AppendShort(sectors, field);
		}
		for (int field : {300, 300, 90, 1, 7})
			AppendShort(things, field);
		auto text = [](const std::vector<uint8_t> &bytes) { return std::string(bytes.begin(), bytes.end()); };
		return {{"MAP01", ""},
		        {"THINGS", text(things)},
		        {"LINEDEFS", text(lines)},
		        {"SIDEDEFS", text(sides)},
		        {"VERTEXES", text(vertexes)},
		        {"SECTORS", text(sectors)}};
	}
} // namespace

// A binary map's checksum leaves its vertices out, so a map whose author only moved vertices
// keeps its checksum and its line count. The cached BSP of the old shape must not bring the
// old vertices back: the moved map is built anew and plays with its own geometry.
TEST(NodeCacheBinary, MovedVerticesOfAMapWithTheSameChecksumAreNotTakenFromTheCache)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_cachemoved_");
	std::ofstream(home / "run.cfg") << "wait 2; currentpos; quit\n";
	auto play = [&](int low, int high)
	{
		EXPECT_TRUE(testsupport::WriteWad(home / "room.wad", RoomWithRaisedSquare(low, high)));
		return testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file room.wad +gl_cachenodes 1 "
		                                "+gl_cachetime 0 +developer 3 +map MAP01 -exec run.cfg")
		    .Home(home)
		    .Run();
	};

	const auto first = play(256, 384);
	EXPECT_EQ(first.Status, 0) << first.Output;
	EXPECT_NE(first.Output.find("floorheight: 64.000"), std::string::npos) << first.Output;
	ASSERT_EQ(CacheFiles(home / ".config" / "korva" / "cache").size(), 1u);

	// The raised square moved away from the player start.
	const auto moved = play(100, 200);
	EXPECT_EQ(moved.Status, 0) << moved.Output;
	EXPECT_NE(moved.Output.find("BSP generation took "), std::string::npos) << moved.Output;
	EXPECT_NE(moved.Output.find("sector:0,"), std::string::npos) << moved.Output;

	// The file written for the moved map serves it from now on.
	const auto again = play(100, 200);
	EXPECT_EQ(again.Status, 0) << again.Output;
	EXPECT_EQ(again.Output.find("BSP generation took "), std::string::npos) << again.Output;
	EXPECT_NE(again.Output.find("sector:0,"), std::string::npos) << again.Output;
	std::filesystem::remove_all(home);
}
