// The base archive's own picture for things of no known type: with it the stand-in class
// Unknown has frames, so a map's unknown things spawn as Unknown without the "has no frames"
// fallback message.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "skipunlessci.h"
#include "roommap.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
	TEST(UnknownSpriteBinary, UnknownThingsOfAMapSpawnWithTheBaseArchivesPicture)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::filesystem::path home =
		    std::filesystem::temp_directory_path() / ("tarvex_unkn_" + std::to_string(getpid()));
		std::filesystem::remove_all(home);
		std::filesystem::create_directories(home / ".config/tarvex");
		std::ofstream(home / ".config/tarvex/tarvex.ini") << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n";
		std::ofstream(home / "run.cfg") << "wait 2; quit\n";
		// Every Freedoom number names a class, so the map is one of the test's own.
		testsupport::WriteRoomMap(home / "room.wad", 512, {{1, 64, 256}, {12345, 256, 256}});
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -file room.wad -nosound +set dumpspawnedthings 1 "
		                             "+map MAP01 -exec run.cfg")
		        .Home(home)
		        .Run();
		std::filesystem::remove_all(home);
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("Unknown type 12345 at (256.0, 256.0)"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("has no frames"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("type = Unknown\n"), std::string::npos) << r.Output;
	}
} // namespace
