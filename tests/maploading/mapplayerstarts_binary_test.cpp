// Player starts among a map's things in the running program: freedoom2's MAP20 has two starts of
// player 1, so the earlier body stays behind as a doll tied to the player while the later one is
// the player's and carries the starting items; a pawn class that is not friendly plays by
// deathmatch rules and is moved to one of MAP01's deathmatch starts even in single player.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
	// The probe prints every player body once, at the level's first tic, and the player events.
	const char *const StartsMod = R"(version "4.13"
class StartsProbe : EventHandler
{
	override void PlayerSpawned(PlayerEvent e) { Console.Printf("starts: spawned %d at %d", e.PlayerNumber, level.maptime); }
	override void WorldTick()
	{
		if (level.maptime != 1) return;
		let it = ThinkerIterator.Create("PlayerPawn");
		Actor mo;
		while ((mo = Actor(it.Next())) != null)
		{
			int items = 0;
			for (Actor held = mo.Inv; held != null; held = held.Inv) items++;
			Console.Printf("starts: body %.0f %.0f player %d own %d items %d pistol %d", mo.pos.x, mo.pos.y,
				mo.player != null ? mo.PlayerNumber() : -1, mo.player != null && mo.player.mo == mo, items,
				mo.FindInventory("Pistol") != null);
		}
	}
}
class LoneMarine : DoomPlayer
{
	Default { -FRIENDLY }
}
)";

	std::vector<std::string> StartLines(const std::string &output)
	{
		std::vector<std::string> lines;
		std::istringstream in(output);
		for (std::string line; std::getline(in, line);)
		{
			if (line.rfind("starts: ", 0) == 0) lines.push_back(line.substr(8));
		}
		return lines;
	}

	testsupport::FCommandResult RunStarts(const std::string &mapinfo, const std::string &map)
	{
		const std::filesystem::path home = testsupport::MakeHome("tarvex_mapstarts_");
		std::filesystem::create_directories(home / "fixture");
		std::ofstream(home / "fixture/KSCRIPT") << StartsMod;
		std::ofstream(home / "fixture/MAPINFO") << mapinfo;
		std::ofstream(home / "run.cfg") << "wait 20; quit\n";
		const std::string cmd =
		    testsupport::FProgramRun("-iwad freedoom2.wad -file fixture -nosound -nomonsters +map " + map +
		                             " +i_timescale 100000 -exec run.cfg")
		        .TimeLimit(120)
		        .Home(home)
		        .Command();
		testsupport::FCommandResult r = testsupport::RunCommand(cmd);
		std::filesystem::remove_all(home);
		return r;
	}

	void RequireFreedoom2()
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	}

	TEST(MapPlayerStartsBinary, ASecondStartOfThePlayerLeavesTheFirstBodyAsAnEmptyDoll)
	{
		RequireFreedoom2();
		const auto r = RunStarts("gameinfo { AddEventHandlers = \"StartsProbe\" }\n", "MAP20");
		EXPECT_EQ(r.Status, 0) << r.Output;
		const std::vector<std::string> lines = StartLines(r.Output);
		// Each body is a spawn of the player, both before the level's first tic; the doll hands
		// its starting items over to the later body.
		const std::vector<std::string> expected = {"spawned 0 at 0", "spawned 0 at 0",
		                                           "body 3928 -2208 player 0 own 0 items 0 pistol 0",
		                                           "body 64 -416 player 0 own 1 items 3 pistol 1"};
		EXPECT_EQ(lines, expected) << r.Output;
	}

	TEST(MapPlayerStartsBinary, AnUnfriendlyPawnClassStartsAtADeathmatchStartInSinglePlayer)
	{
		RequireFreedoom2();
		const auto r = RunStarts(
		    "gameinfo { playerclasses = \"LoneMarine\" AddEventHandlers = \"StartsProbe\" }\n", "MAP01");
		EXPECT_EQ(r.Status, 0) << r.Output;
		const std::vector<std::string> lines = StartLines(r.Output);
		ASSERT_EQ(lines.size(), 3u) << r.Output;
		// The body of the player start goes; the new one stands on a deathmatch start.
		const std::vector<std::string> deathmatchStarts = {"896 720",   "-304 -1024", "1664 -936", "208 -128",
		                                                   "1552 -160", "448 -432",   "672 -608",  "1504 960",
		                                                   "1088 424",  "2016 64"};
		bool onDeathmatchStart = false;
		for (const std::string &spot : deathmatchStarts)
			onDeathmatchStart =
			    onDeathmatchStart || lines[2].rfind("body " + spot + " player 0 own 1 ", 0) == 0;
		EXPECT_TRUE(onDeathmatchStart) << lines[2];
		EXPECT_EQ(lines[2].find("body -192 -160"), std::string::npos) << lines[2];
	}
} // namespace
