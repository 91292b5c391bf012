// SendToCommunicator from the tarvex program: the special, run by the console's `special`
// command with the player's body as activator, speaks to a player only while the player carries
// the communicator; the identification text is then printed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	using testsupport::CountInOutput;

	TEST(CommunicatorBinary, OnlyACarriedCommunicatorSpeaksAndNamesTheCaller)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_communicator_");
		std::filesystem::create_directories(home / "fixture");
		// The Doom game has no communicator of its own: the add-on brings one.
		std::ofstream(home / "fixture/KSCRIPT") << "version \"4.13\"\nclass Communicator : Inventory {}\n";
		std::ofstream(home / "fixture/LANGUAGE")
		    << "[enu default]\nTXT_COMM5 = \"The test caller speaks.\";\n";
		std::ofstream(home / "run.cfg")
		    << "wait 5; special SendToCommunicator 3 0 5 0; wait 40; give Communicator; "
		       "wait 40; special SendToCommunicator 3 0 5 0; wait 40; "
		       "special SendToCommunicator 3 0 6 0; wait 40; quit\n";
		const std::string cmd =
		    testsupport::FProgramRun(
		        "-iwad freedoom2.wad -file fixture -nosound +map MAP01 +i_timescale 100000 -exec run.cfg")
		        .TimeLimit(120)
		        .Home(home)
		        .Command();
		const testsupport::FCommandResult r = testsupport::RunCommand(cmd);
		std::filesystem::remove_all(home);
		EXPECT_EQ(r.Status, 0) << r.Output;
		// The first call finds no communicator; the third names a caller with no text.
		EXPECT_EQ(CountInOutput(r.Output, "The test caller speaks."), 1u) << r.Output;
	}
} // namespace
