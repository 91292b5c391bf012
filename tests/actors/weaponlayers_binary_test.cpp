// The tarvex program on MAP01 with an add-on weapon that lays an overlay over the view and kicks
// its own layer: fired, it reports its layers and offsets from their states; a game saved while
// the overlay shows reports the same steps once loaded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	class WeaponLayersBinary : public ::testing::Test
	{
	protected:
		void SetUp() override { Home = testsupport::MakeHome("tarvex_layers_"); }
		void TearDown() override { std::filesystem::remove_all(Home); }

		testsupport::FCommandResult Run(const std::string &args)
		{
			return testsupport::FProgramRun(
			           "-iwad freedoom2.wad -file '" TARVEX_SOURCE_DIR
			           "/tests/game/overlay_fixture' -nosound -savedir S +i_timescale 100000 " +
			           args)
			    .Home(Home)
			    .Run();
		}

		// The weapon's report lines, in order.
		static std::vector<std::string> Reports(const std::string &output)
		{
			std::vector<std::string> lines;
			std::istringstream in(output);
			for (std::string line; std::getline(in, line);)
				if (line.rfind("kick at ", 0) == 0 || line.rfind("glow", 0) == 0) lines.push_back(line);
			return lines;
		}

		// Takes the rifle, raises it and fires one shot.
		// (A press of a few tics can fall between the fast-forwarded tics; the weapon's shot is long
		// enough that a held button fires it once.)
		static constexpr const char *Arm =
		    "wait 3; give OverlayRifle; wait 2; use OverlayRifle; wait 60; +attack; wait 20; -attack; ";

		std::filesystem::path Home;
	};

	TEST_F(WeaponLayersBinary, AShotLaysTheOverlayAndKicksTheWeaponLayer)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		std::ofstream(Home / "run.cfg") << Arm << "wait 80; quit\n";
		const testsupport::FCommandResult r = Run("+map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		const std::vector<std::string> lines = Reports(r.Output);
		ASSERT_EQ(lines.size(), 3u) << r.Output;
		// The kick: the weapon layer moved to (6, 36) and then by (-3, 2); the glow lies in front
		// of it and the grip behind.
		EXPECT_NE(lines[0].find(": layer 1 at 3.0 38.0 alpha 1.00, weapon at 3.0 38.0, layers -2 1 7 "),
		          std::string::npos)
		    << lines[0];
		EXPECT_NE(lines[1].find(": layer 7 at 25.0 15.0 alpha 0.50, weapon at 0.0 32.0, layers -2 1 7 "),
		          std::string::npos)
		    << lines[1];
		EXPECT_NE(lines[2].find("glow done at"), std::string::npos) << lines[2];
	}

	TEST_F(WeaponLayersBinary, AGameSavedWhileTheOverlayShowsGoesOnWithTheSameSteps)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		std::ofstream(Home / "a.cfg") << Arm << "wait 5; save s1; wait 80; quit\n";
		const testsupport::FCommandResult first = Run("+map MAP01 -exec a.cfg");
		ASSERT_EQ(first.Status, 0) << first.Output;
		ASSERT_NE(first.Output.find("Game saved."), std::string::npos) << first.Output;
		std::ofstream(Home / "b.cfg") << "wait 80; quit\n";
		const testsupport::FCommandResult second = Run("-loadgame s1 -exec b.cfg");
		ASSERT_EQ(second.Status, 0) << second.Output;
		const std::vector<std::string> before = Reports(first.Output);
		const std::vector<std::string> after = Reports(second.Output);
		// The kick came before the save; both glow steps come after it.
		ASSERT_EQ(before.size(), 3u) << first.Output;
		ASSERT_EQ(after.size(), 2u) << second.Output;
		EXPECT_EQ(after[0], before[1]);
		EXPECT_EQ(after[1], before[2]);
	}

	TEST_F(WeaponLayersBinary, AWeaponWhoseFireStateBeginsWithWeaponReadyFiresWithTheJitOnAndOff)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		// A_WeaponReady enters Fire from inside Fire's own action while the button is down.
		std::filesystem::create_directories(Home / "readyfire");
		std::ofstream(Home / "readyfire" / "KSCRIPT") << "version \"4.6\"\n"
		                                                 "class ReadyFireGun : Pistol\n"
		                                                 "{\n"
		                                                 "\tStates\n"
		                                                 "\t{\n"
		                                                 "\tReady:\n"
		                                                 "\tFire:\n"
		                                                 "\t\tPISG A 1 A_WeaponReady;\n"
		                                                 "\t\tLoop;\n"
		                                                 "\t}\n"
		                                                 "}\n";
		std::ofstream(Home / "fire.cfg") << "wait 3; give ReadyFireGun; wait 2; use ReadyFireGun; wait 60; "
		                                    "+attack; wait 20; -attack; wait 60; quit\n";
		for (const char *jit : {"1", "0"})
		{
			const testsupport::FCommandResult r =
			    testsupport::FProgramRun(
			        "-iwad freedoom2.wad -file readyfire -nosound +i_timescale 100000 +vm_jit " +
			        std::string(jit) + " +map MAP01 -exec fire.cfg")
			        .Home(Home)
			        .Run();
			EXPECT_EQ(r.Status, 0) << "vm_jit " << jit << "\n" << r.Output;
			EXPECT_EQ(testsupport::CountInOutput(r.Output, "is entered again by its own action"), 1u)
			    << "vm_jit " << jit << "\n"
			    << r.Output;
		}
	}
	// A level whose MAPINFO says so hands the player the weapon already raised, through a map
	// start or a random one: the weapon layer stands ready at the top from the first tic, and the
	// pending weapon holds the marker scripts know as WP_NOCHANGE. Without the flag it rises.
	TEST_F(WeaponLayersBinary, ALevelThatSpawnsWithTheWeaponRaisedStartsItAtTheTop)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		std::filesystem::create_directories(Home / "raised");
		std::ofstream(Home / "raised" / "KSCRIPT")
		    << "version \"4.13\"\n"
		       "class RaisedProbe : EventHandler\n"
		       "{\n"
		       "\toverride void WorldTick()\n"
		       "\t{\n"
		       "\t\tlet p = players[0];\n"
		       "\t\tif (level.maptime != 1 || p.mo == null) return;\n"
		       "\t\tlet psp = p.GetPSprite(PSP_WEAPON);\n"
		       "\t\tConsole.Printf(\"raised probe y %.1f ready %d nochange %d\", psp.y,\n"
		       "\t\t\tpsp.curstate == p.ReadyWeapon.GetReadyState(), p.PendingWeapon == WP_NOCHANGE);\n"
		       "\t}\n"
		       "}\n";
		std::ofstream(Home / "quit.cfg") << "wait 5; quit\n";
		struct FCase
		{
			const char *Flags;
			const char *Line;
		};
		// Raised or not, no change is pending once the weapon is up: the marker is spent.
		for (const FCase &c :
		     {FCase{"spawnwithweaponraised", "raised probe y 32.0 ready 1 nochange 0"},
		      FCase{"spawnwithweaponraised randomplayerstarts", "raised probe y 32.0 ready 1 nochange 0"},
		      FCase{"", "raised probe y 110.0 ready 0 nochange 0"}})
		{
			std::ofstream(Home / "raised" / "MAPINFO") << "gameinfo { AddEventHandlers = \"RaisedProbe\" }\n"
			                                              "map MAP01 \"x\" { "
			                                           << c.Flags << " }\n";
			const testsupport::FCommandResult r =
			    testsupport::FProgramRun("-iwad freedoom2.wad -file raised -nosound -nomonsters "
			                             "+i_timescale 100000 +map MAP01 -exec quit.cfg")
			        .Home(Home)
			        .Run();
			EXPECT_EQ(r.Status, 0) << c.Flags << "\n" << r.Output;
			EXPECT_EQ(testsupport::CountInOutput(r.Output, c.Line), 1u) << c.Flags << "\n" << r.Output;
		}
	}
} // namespace
