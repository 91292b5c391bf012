// The tarvex program running the map-structure natives of a fixture folder on freedoom2's MAP01:
// the first stand-in thing walks every sector, line and side through the natives, checks them,
// and prints the counts, which must match the map's lumps.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	// The size of lump `name` after the map label `map` in the WAD at `path`; -1 when absent.
	long LumpSizeAfter(const std::string &path, const char *map, const char *name)
	{
		std::ifstream in(path, std::ios::binary);
		// A WAD header is 12 bytes: a four-byte signature, the lump count and the offset of the
		// directory.
		char header[12];
		if (!in.read(header, 12)) return -1;
		int32_t count, offset;
		std::memcpy(&count, header + 4, 4);
		std::memcpy(&offset, header + 8, 4);
		// Each directory entry takes 16 bytes: data offset, size and an eight-byte name.
		std::vector<char> dir(size_t(count) * 16);
		in.seekg(offset);
		if (!in.read(dir.data(), std::streamsize(dir.size()))) return -1;
		bool inMap = false;
		for (int32_t i = 0; i < count; i++)
		{
			const char *entry = dir.data() + 16 * i;
			// A name of full length has no terminating zero. SIDEDEFS fills all eight bytes, so
			// the length must be bounded.
			const std::string lump(entry + 8, strnlen(entry + 8, 8));
			// Every map has its own SECTORS and SIDEDEFS, so names count only once the wanted
			// label has gone by.
			if (lump == map)
				inMap = true;
			else if (inMap && lump == name)
			{
				int32_t size;
				std::memcpy(&size, entry + 4, 4);
				return size;
			}
		}
		return -1;
	}

	class MapNativesBinary : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Home = testsupport::MakeHome("tarvex_mapnatives_");
			// Lets the map run for 10 tics, then ends the program.
			std::ofstream(Home / "run.cfg") << "wait 10; quit\n";
		}
		void TearDown() override { std::filesystem::remove_all(Home); }

		testsupport::FCommandResult Run(const std::string &args)
		{
			return testsupport::FProgramRun("-iwad freedoom2.wad -file '" TARVEX_SOURCE_DIR
			                                "/tests/game/mapnatives_fixture' " +
			                                args)
			    .Home(Home)
			    .Run();
		}

		std::filesystem::path Home;
	};

	TEST_F(MapNativesBinary, TheNativesWalkMap01AsItsLumpsDescribeIt)
	{
		const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), "freedoom2.wad is missing");
		const long sectors = LumpSizeAfter(wad, "MAP01", "SECTORS");
		const long sides = LumpSizeAfter(wad, "MAP01", "SIDEDEFS");
		// Also stops here on -1, the result for a lump that was not found.
		ASSERT_GT(sectors, 0);
		ASSERT_GT(sides, 0);
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("FAIL"), std::string::npos) << r.Output;
		// The absence of FAIL would also hold if the walk had never run, so the closing summary
		// must be present.
		EXPECT_NE(r.Output.find("map natives failed: 0\n"), std::string::npos) << r.Output;
		// A SECTORS record is 26 bytes and a SIDEDEFS record 30, so lump size divided by record
		// size gives the count.
		const std::string counts = "map natives: " + std::to_string(sectors / 26) + " sectors, ";
		EXPECT_NE(r.Output.find(counts), std::string::npos) << counts << "\n" << r.Output;
		// The leading comma and space keep a count from matching the tail of a longer one, as 12
		// would in 112.
		EXPECT_NE(r.Output.find(", " + std::to_string(sides / 30) + " sides, "), std::string::npos)
		    << r.Output;
	}

	TEST_F(MapNativesBinary, TheFixtureCompilesBeforeAnyMapRuns)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const testsupport::FCommandResult r = Run("-nosound -norun");
		// This run never executes run.cfg and is expected to end with status 57, so an ordinary
		// exit with 0 fails as well.
		EXPECT_EQ(r.Status, 57) << r.Output;
		EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
	}
} // namespace
