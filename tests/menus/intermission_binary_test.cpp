// The intermission commands through the tarvex program: testfinale's messages, a text screen it
// starts running until the program quits, a level's end into the fallback statistics screen, and
// the song that screen plays.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "dmxsound.h"
#include "modrun.h"

namespace
{
	class IntermissionBinary : public FModRunTest
	{
	};
} // namespace

TEST_F(IntermissionBinary, TestfinaleNamesItsUsageAndRefusesLongLanguageIds)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	const testsupport::FCommandResult r = Run(
	    "+testfinale \"+testfinale C1TEXT x\" \"+testfinale C1TEXT abcd\" \"+testfinale NOSUCHLABEL\" +quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("Usage: testfinale stringlabel [langId]\n"), std::string::npos) << r.Output;
	const size_t first = r.Output.find("Language ID must be 2 or 3 characters\n");
	ASSERT_NE(first, std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("Language ID must be 2 or 3 characters\n", first + 1), std::string::npos)
	    << r.Output;
	EXPECT_NE(r.Output.find("Text does not exist\n"), std::string::npos) << r.Output;
}

TEST_F(IntermissionBinary, ATestfinaleTextScreenRunsUntilQuit)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	const testsupport::FCommandResult r = Run("+testfinale C1TEXT +wait 40 +quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(r.Output.find("Text does not exist"), std::string::npos) << r.Output;
}

// A mod's own job around an intermission controller skips to its next screen and hands it the
// job's input events: the controller's script methods are there for it to call.
TEST_F(IntermissionBinary, AModsJobDrivesAControllerThroughNextPageAndResponder)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	Write("KSCRIPT", R"(version "4.13"
class SkippingJob : ScreenJob
{
	IntermissionController controller;
	override bool OnEvent(InputEvent evt)
	{
		if (evt.Type == InputEvent.Type_KeyDown && evt.KeyScan == 57) return controller.NextPage();
		return controller.Responder(evt);
	}
}
)");
	const testsupport::FCommandResult r = Run("-nosound -norun");
	EXPECT_EQ(r.Status, 57) << r.Output;
	EXPECT_EQ(r.Output.find("errors while"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("Unknown"), std::string::npos) << r.Output;
}

// The texts the engine itself gives the screens between clusters (a game whose IWAD brings none of
// its own shows them) fit the text screen: the measuring command names none as too wide or too long.
TEST_F(IntermissionBinary, TheEnginesClusterTextsFitTheTextScreen)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	const testsupport::FCommandResult r = Run("+measureintermissions +quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(r.Output.find("TEXT, "), std::string::npos) << r.Output;
}

TEST_F(IntermissionBinary, AnUnknownStatusScreenClassFallsBackAndTheLevelStillEnds)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	Write("mapinfo.txt", "gameinfo\n{\n\tstatscreen_single = \"Nope\"\n}\n");
	std::ofstream(Home / "exit.cfg") << "wait 20; special Exit_Normal 0\nwait 900; quit\n";
	const testsupport::FCommandResult r =
	    Run("+i_timescale 100000 +wi_autoadvance 1 +map MAP01 -exec exit.cfg");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("Status screen class Nope not found - reverting to default\n"), std::string::npos)
	    << r.Output;
	// The fallback counted, advanced by itself and showed the banner: the next level began.
	EXPECT_NE(r.Output.find("MAP02 - Filtration Tunnels"), std::string::npos) << r.Output;
}

// A mod's own statistics screen on Doom's, named by its game information: MAP01 walked and shot
// through for 717 tics (its monsters killed on the way), `printstats` and the exit in the same tic; the
// screen's counts stand at the figures `printstats` gave (percentages of the level's totals, the level's time
// in seconds and its par of 30 seconds), then it shows the way into MAP02, which begins.
TEST_F(IntermissionBinary, AModsStatusScreenCountsToWhatPrintstatsRecorded)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	Write("KSCRIPT", R"(version "4.13"
class TestStatusScreen : DoomStatusScreen
{
	bool counted, entering;
	override bool Ticker()
	{
		bool going = Super.Ticker();
		if (sp_state == 10 && !counted)
		{
			counted = true;
			Console.Printf("teststatus counted %d %d %d %d %d", cnt_kills, cnt_items, cnt_secret, cnt_time, cnt_par);
		}
		if (CurState == ShowNextLoc && !entering)
		{
			entering = true;
			Console.Printf("teststatus entering %s", wbs.next);
		}
		return going;
	}
}
)");
	Write("mapinfo.txt", "gameinfo\n{\n\tstatscreen_single = \"TestStatusScreen\"\n}\n");
	std::ofstream(Home / "walk.cfg") << "wait 35; +forward\n"
	                                    "wait 140; -forward; +right\n"
	                                    "wait 210; -right; +attack\n"
	                                    "wait 420; -attack; +strafe; +left\n"
	                                    "wait 560; -left; -strafe; +attack; +forward\n"
	                                    "wait 600; kill monsters\n"
	                                    "wait 717; -attack; -forward; printstats; special Exit_Normal 0\n"
	                                    "wait 1800; quit\n";
	const testsupport::FCommandResult r =
	    Run("-rngseed 1 +i_timescale 100000 +wi_autoadvance 1 +map MAP01 -exec walk.cfg");
	EXPECT_EQ(r.Status, 0) << r.Output;
	int kills = 0, maxkills = 0, items = 0, maxitems = 0, secrets = 0, maxsecrets = 0, minutes = 0,
	    seconds = 0;
	const size_t stats = r.Output.find("Level MAP01 - Kills:");
	ASSERT_NE(stats, std::string::npos) << r.Output;
	ASSERT_EQ(sscanf(r.Output.c_str() + stats,
	                 "Level MAP01 - Kills: %d/%d - Items: %d/%d - Secrets: %d/%d - Time: %d:%d", &kills,
	                 &maxkills, &items, &maxitems, &secrets, &maxsecrets, &minutes, &seconds),
	          8)
	    << r.Output;
	ASSERT_GT(kills, 0);
	ASSERT_GT(maxitems, 0);
	ASSERT_GT(maxsecrets, 0);
	// 717 tics: 20 seconds.
	EXPECT_EQ(minutes * 60 + seconds, 20);
	const std::string counted = "teststatus counted " + std::to_string(kills * 100 / maxkills) + " " +
	                            std::to_string(items * 100 / maxitems) + " " +
	                            std::to_string(secrets * 100 / maxsecrets) + " " +
	                            std::to_string(minutes * 60 + seconds) + " 30\n";
	EXPECT_NE(r.Output.find(counted), std::string::npos) << counted << r.Output;
	const size_t entering = r.Output.find("teststatus entering MAP02\n");
	EXPECT_NE(entering, std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("MAP02 - Filtration Tunnels", entering), std::string::npos) << r.Output;
}

// The statistics screen plays the finished level's song for the way to the next map: its
// "mapintermusic" for that map, else its "intermusic", else the game's intermission song.
TEST_F(IntermissionBinary, TheStatisticsScreenPlaysTheLevelsIntermissionSong)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	struct FCase
	{
		const char *Keys;
		const char *Song;
	};
	const FCase cases[] = {
	    {"", "D_DM2INT"},
	    {"intermusic = \"D_STALKS\"", "D_STALKS"},
	    {"intermusic = \"D_STALKS\"\n\tmapintermusic = \"MAP02\", \"D_COUNTD\"", "D_COUNTD"},
	    {"intermusic = \"D_STALKS\"\n\tmapintermusic = \"MAP05\", \"D_COUNTD\"", "D_STALKS"},
	};
	std::ofstream(Home / "exit.cfg")
	    << "wait 20; special Exit_Normal 0\nwait 50; currentmusic\nwait 60; quit\n";
	for (const FCase &c : cases)
	{
		SCOPED_TRACE(c.Keys);
		Write("mapinfo.txt", std::string("map MAP01 \"One\"\n{\n\tnext = \"MAP02\"\n\t") + c.Keys + "\n}\n");
		const testsupport::FCommandResult r = Run("+i_timescale 100000 +map MAP01 -exec exit.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find(std::string("Currently playing music '") + c.Song + "'\n"), std::string::npos)
		    << r.Output;
	}
}

// The deathmatch rule words hold outside deathmatch once alwaysapplydmflags asks: with sv_noexit
// the exit kills the one who takes it and the level goes on; without the switch the level ends.
TEST_F(IntermissionBinary, AlwaysapplydmflagsMakesNoExitHoldInASinglePlayerGame)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	std::ofstream(Home / "exit.cfg") << "wait 20; special Exit_Normal 0\nwait 900; quit\n";
	for (const bool always : {false, true})
	{
		const testsupport::FCommandResult r =
		    Run(std::string("+i_timescale 100000 +wi_autoadvance 1 +sv_noexit 1 ") + "+alwaysapplydmflags " +
		        (always ? "1" : "0") + " +map MAP01 -exec exit.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("MAP02 - Filtration Tunnels") == std::string::npos, always) << r.Output;
	}
}

// A screen's sound belongs to that screen: the next screen of the sequence cuts it off. The first
// screen starts a ten-second sound and lasts three; the sound is heard during it and no longer on
// the second screen, seconds before its own end.
TEST_F(IntermissionBinary, TheNextScreenCutsOffTheSoundOfTheOneBefore)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	const int samples = 110250;
	const std::string sound = testsupport::DmxSquareWave(samples);
	Write("sounds/dslong.lmp", sound);
	Write("sndinfo.txt", "test/long dslong\n");
	Write("mapinfo.txt", "intermission TestSeq\n{\n"
	                     "\timage { background = \"INTERPIC\" sound = \"test/long\" time = 3 }\n"
	                     "\timage { background = \"INTERPIC\" time = 20 }\n}\n"
	                     "map MAP01 \"One\"\n{\n\tnext = endsequence, \"TestSeq\"\n\tnointermission\n}\n");
	std::ofstream(Home / "exit.cfg") << "wait 5; special Exit_Normal 0\n"
	                                    "wait 60; echo first screen; listsoundchannels\n"
	                                    "wait 260; echo second screen; listsoundchannels\n"
	                                    "wait 300; quit\n";
	const testsupport::FCommandResult r = Run("-nomusic +i_timescale 100000 +map MAP01 -exec exit.cfg");
	EXPECT_EQ(r.Status, 0) << r.Output;
	const size_t first = r.Output.find("first screen\n");
	const size_t second = r.Output.find("second screen\n");
	ASSERT_NE(first, std::string::npos) << r.Output;
	ASSERT_NE(second, std::string::npos) << r.Output;
	const std::string during = r.Output.substr(first, second - first);
	const std::string after = r.Output.substr(second);
	EXPECT_NE(during.find("test/long at ("), std::string::npos) << r.Output;
	EXPECT_NE(after.find("0 sounds playing\n"), std::string::npos) << r.Output;
	EXPECT_EQ(after.find("test/long"), std::string::npos) << r.Output;
}
