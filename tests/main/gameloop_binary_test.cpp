// The tarvex program running games headless: "+map" and "-warp" enter their maps and tic them
// until a delayed quit, a deathmatch time limit takes freedm to its next map, a missing map
// leaves the program in the title cycle, "endgame" ends a game without ending the program, and
// the map's things are dumped as they spawn.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "profilerows.h"
#include "skipunlessci.h"
#include "testhome.h"
#include "wavefile.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
	using profilerows::HasProfileRow;

	struct RunResult
	{
		int Status;
		std::string Output;
		double Seconds;
	};

	class GameLoopBinary : public ::testing::Test
	{
	protected:
		std::filesystem::path Home;

		void SetUp() override
		{
			for (const char *wad : {"freedoom2.wad", "freedm.wad"})
			{
				const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/" + wad;
				TARVEX_REQUIRE(std::filesystem::exists(path), path << " is missing");
			}
			Home = testsupport::MakeHome("tarvex_loop_");
		}
		void TearDown() override { std::filesystem::remove_all(Home); }

		// Runs tarvex with the commands of `script` as its exec file; a stuck run is cut off.
		RunResult Run(const std::string &args, const std::string &script)
		{
			std::ofstream(Home / "run.cfg") << script << "\n";
			const std::string cmd = testsupport::FProgramRun(args + " -exec run.cfg").Home(Home).Command();
			const auto start = std::chrono::steady_clock::now();
			const testsupport::FCommandResult run = testsupport::RunCommand(cmd);
			RunResult r{run.Status, run.Output, 0};
			r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
			return r;
		}
	};

	TEST_F(GameLoopBinary, MapEntersMap01AndTicsUntilTheDelayedQuit)
	{
		const RunResult r = Run("-iwad freedoom2.wad +map MAP01", "wait 35; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("MAP01 - "), std::string::npos) << r.Output;
		// 35 game tics at 35 a second: the loop waits for the clock rather than racing it.
		EXPECT_GE(r.Seconds, 0.9) << r.Output;
	}

	TEST_F(GameLoopBinary, WarpStartsTheMapItNames)
	{
		const RunResult r = Run("-iwad freedoom2.wad -warp 12 +i_timescale 20", "wait 20; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("MAP12 - "), std::string::npos) << r.Output;
	}

	// A time scale given on the command line is judged as one typed in the console: a value too
	// small is refused with the console's message and left in the CVar, one in range is taken
	// silently.
	TEST_F(GameLoopBinary, ACommandLineTimeScaleIsJudgedAsTheConsoleJudgesIt)
	{
		struct FCase
		{
			const char *Value;
			bool Refused;
		};
		for (const FCase &c : {FCase{"0.01", true}, FCase{"20", false}})
		{
			const RunResult r =
			    Run(std::string("-iwad freedoom2.wad +i_timescale ") + c.Value, "wait 5; i_timescale; quit");
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_EQ(r.Output.find("Time scale must be at least 0.05!\n") != std::string::npos, c.Refused)
			    << c.Value << "\n"
			    << r.Output;
			EXPECT_NE(r.Output.find(std::string("\"i_timescale\" is \"") + c.Value + "\""), std::string::npos)
			    << r.Output;
		}
	}

	TEST_F(GameLoopBinary, AMissingMapIsReportedAndTheProgramGoesOn)
	{
		const RunResult r = Run("-iwad freedoom2.wad +map NOSUCHMAP +i_timescale 20", "wait 10; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("Can't find map NOSUCHMAP\n"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find(std::string(40, '-')), std::string::npos) << r.Output;
	}

	TEST_F(GameLoopBinary, FreedmsTimeLimitTakesTheDeathmatchToMap02)
	{
		const RunResult r =
		    Run("-iwad freedm.wad -deathmatch +timelimit 0.5 +wi_autoadvance 1 +map MAP01 +i_timescale 20",
		        "wait 1500; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		const size_t first = r.Output.find("MAP01 - ");
		const size_t limit = r.Output.find("Time is up", first);
		const size_t second = r.Output.find("MAP02 - ", first);
		ASSERT_NE(first, std::string::npos) << r.Output;
		EXPECT_NE(limit, std::string::npos) << r.Output;
		EXPECT_NE(second, std::string::npos) << r.Output;
		EXPECT_LT(limit, second) << r.Output;
	}

	TEST_F(GameLoopBinary, EndgameEndsTheGameButNotTheProgram)
	{
		const RunResult r = Run("-iwad freedoom2.wad +map MAP01 +i_timescale 20",
		                        "wait 5; endgame; wait 5; map MAP02; wait 5; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		const size_t first = r.Output.find("MAP01 - ");
		ASSERT_NE(first, std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("MAP02 - ", first), std::string::npos) << r.Output;
	}

	// The map's things are printed as they spawn only with the CVar set; utid sees the level.
	TEST_F(GameLoopBinary, DumpspawnedthingsPrintsTheThingsOfTheEnteredMap)
	{
		const RunResult dumped =
		    Run("-iwad freedoom2.wad +set dumpspawnedthings 1 +map MAP01", "wait 1; utid 1 10; quit");
		EXPECT_EQ(dumped.Status, 0) << dumped.Output;
		EXPECT_NE(dumped.Output.find("doomednum = "), std::string::npos) << dumped.Output;
		EXPECT_NE(dumped.Output.find("MAP01, 1\n"), std::string::npos) << dumped.Output;

		const RunResult quiet = Run("-iwad freedoom2.wad +map MAP01", "wait 1; utid 1 10; quit");
		EXPECT_EQ(quiet.Status, 0) << quiet.Output;
		EXPECT_EQ(quiet.Output.find("doomednum = "), std::string::npos) << quiet.Output;
		EXPECT_NE(quiet.Output.find("MAP01, 1\n"), std::string::npos) << quiet.Output;
	}

	// The map's line and sector types go through the game's translator, so MAP01 starts with
	// its light effects and scrollers, which one profiled tic lists with their calls.
	TEST_F(GameLoopBinary, Map01StartsItsLightsAndScrollersThroughTheTranslator)
	{
		const RunResult r = Run("-iwad freedoom2.wad +map MAP01", "wait 2; profilethinkers c; wait 4; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		const struct
		{
			const char *Class;
			int Calls;
		} expected[] = {{"FireFlicker", 2}, {"Glow", 9}, {"Scroller", 3}, {"Strobe", 1}};
		for (const auto &e : expected)
			EXPECT_TRUE(HasProfileRow(r.Output, e.Class, e.Calls)) << e.Class << "\n" << r.Output;
	}

	// The console's special reaches the map through the net command stream: MAP01's door tagged
	// 1 opens and is the one door thinker profiled two tics later.
	TEST_F(GameLoopBinary, TheSpecialCommandOpensMap01sDoorTaggedOne)
	{
		const RunResult r = Run("-iwad freedoom2.wad -nosound +map MAP01",
		                        "wait 5; special Door_Open 1 16; wait 2; profilethinkers c; wait 2; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_TRUE(HasProfileRow(r.Output, "Door", 1)) << r.Output;
	}

	// A special is a cheat: a player who blocks cheats is refused where it is asked for, so no
	// node opens the door.
	TEST_F(GameLoopBinary, APlayerWhoBlocksCheatsIsRefusedTheSpecialCommand)
	{
		const RunResult r = Run("-iwad freedoom2.wad -nosound +cl_blockcheats 1 +map MAP01",
		                        "wait 5; special Door_Open 1 16; wait 2; profilethinkers c; wait 2; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("cl_blockcheats is turned on and disabled this command."), std::string::npos)
		    << r.Output;
		EXPECT_FALSE(HasProfileRow(r.Output, "Door", 1)) << r.Output;
	}

	// A script's exit leaves the map headless too: the statistics screen counts, goes on by itself
	// a second later and shows the next map's banner, then the next map starts. Every stand-in
	// thing asks at the same tic; the requests after the first are dropped.
	TEST_F(GameLoopBinary, AScriptedExitTakesMap01ToMap02)
	{
		std::filesystem::create_directories(Home / "exitmod");
		std::ofstream(Home / "exitmod/KSCRIPT") << R"(version "4.13"
class ExitAtTen : TechPillar replaces TechPillar
{
	States
	{
	Spawn:
		TNT1 A -1;
		Stop;
	}
	override void Tick()
	{
		Super.Tick();
		if (level.maptime == 10 && level.MapName == "MAP01") level.ExitLevel(0, false);
	}
}
)";
		const RunResult r = Run("-iwad freedoom2.wad -file '" + (Home / "exitmod").string() +
		                            "' +map MAP01 +wi_autoadvance 1 +i_timescale 20",
		                        "wait 450; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		const size_t first = r.Output.find("MAP01 - ");
		ASSERT_NE(first, std::string::npos) << r.Output;
		const size_t second = r.Output.find("MAP02 - ", first);
		EXPECT_NE(second, std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("MAP03 - "), std::string::npos) << r.Output;
	}

	// A paused world holds its status bar too: the bar (its face, its HUD messages) ticks only in
	// the tics the world moves. A mod's bar counts its tics while paused and after the pause.
	TEST_F(GameLoopBinary, APausedWorldHoldsTheStatusBar)
	{
		const std::filesystem::path mod = Home / "barmod";
		std::filesystem::create_directories(mod);
		std::ofstream(mod / "MAPINFO") << "gameinfo\n{\n\tstatusbarclass = \"ProbeBar\"\n}\n";
		std::ofstream(mod / "KSCRIPT") << R"(version "4.13"
class ProbeBar : DoomStatusBar
{
	int Paused, Moving;
	override void Tick()
	{
		Super.Tick();
		let probe = CVar.FindCVar("probe_on").GetInt();
		if (probe == 1 && ++Paused == 1) Console.Printf("the bar ticks while paused");
		if (probe == 2 && ++Moving == 1) Console.Printf("the bar ticks again");
	}
}
)";
		std::ofstream(mod / "CVARINFO") << "user int probe_on = 0;\n";
		const RunResult r = Run("-iwad freedoom2.wad -nosound -file '" + mod.string() + "' +map MAP01",
		                        "wait 10; pause; wait 40; probe_on 1; wait 35; probe_on 0; pause; wait 50; "
		                        "probe_on 2; wait 60; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("the bar ticks while paused"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("the bar ticks again"), std::string::npos) << r.Output;
	}

	// "pause" holds the game's sounds with its world: a loop that sounds before the pause falls
	// silent until the end of the run, heard through OpenAL Soft's wave writer.
	TEST_F(GameLoopBinary, PauseHoldsTheSounds)
	{
		const std::filesystem::path mod = Home / "loopmod";
		std::filesystem::create_directories(mod);
		std::ofstream(mod / "MAPINFO") << "gameinfo\n{\n\tAddEventHandlers = \"LoopProbe\"\n}\n";
		std::ofstream(mod / "KSCRIPT") << R"(version "4.13"
class LoopProbe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime == 5) players[0].mo.A_StartSound("weapons/sawidle", CHAN_BODY, CHANF_LOOPING);
	}
}
)";
		const std::filesystem::path conf =
		    testsupport::WriteWaveConfig(Home, false, 22050, 8, Home / "out.wav");
		std::ofstream(Home / "run.cfg") << "wait 70; pause\nwait 210; quit\n";
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -nomusic -file '" + mod.string() +
		                             "' +map MAP01 -exec run.cfg")
		        .Home(Home)
		        .Environment("ALSOFT_DRIVERS=wave ALSOFT_CONF='" + conf.string() + "'")
		        .Run();
		ASSERT_EQ(r.Status, 0) << r.Output;
		const testsupport::WaveData wave = testsupport::ReadWave((Home / "out.wav").string());
		ASSERT_TRUE(wave.Valid) << r.Output;
		// The pause comes two seconds in and holds for four: the last second is the pause's.
		ASSERT_GT(wave.Frames(), size_t(3 * 22050)) << r.Output;
		const size_t last = wave.Frames() - 22050;
		size_t heard = 0, heardPaused = 0;
		for (size_t i = 0; i < wave.Frames(); i++)
			if (wave.At(i, 0) != 0) (i < last ? heard : heardPaused)++;
		EXPECT_GT(heard, 0u) << "the loop was never heard";
		EXPECT_EQ(heardPaused, 0u);
	}

	// The item requests are taken in a game, with or without the items they name, and so are the
	// spy commands with nobody else to watch.
	TEST_F(GameLoopBinary, ItemAndSpyCommandsAreTakenDuringAGame)
	{
		const RunResult r = Run(
		    "-iwad freedoom2.wad +map MAP01 +i_timescale 20",
		    "wait 2; invuseall; use Clip; drop Clip 5; drop; use; spynext; spyprev; spycancel; wait 4; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("Unknown command"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("MAP01 - "), std::string::npos) << r.Output;
	}
} // namespace
