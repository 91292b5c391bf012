// A bot's body in the running program stops at the edge of a floor that hurts: its move into the
// hurting room is refused and its body stopped, while a player's own move there goes through.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "roommap.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

// Builds a two-room map whose east floor does damage, adds a bot to the running game and has a
// script handler push first the bot's body, then the player's, over the joining line. The handler
// prints each outcome, and the test reads the two lines back from the program's output.
TEST(HurtingFloorBinary, ABotsBodyDoesNotStepOntoAFloorThatHurts)
{
	const std::string iwad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(iwad), iwad << " is missing");
	// The east room's floor hurts; both players start in the west room.
	std::string map = testsupport::TwoRoomTextMap("heightfloor = 0; heightceiling = 128;",
	                                              "heightfloor = 0; heightceiling = 128; damageamount = 10;");
	// Index 7 of the start string is the type digit, so type 1 lands at y 32 and type 2 at y 96,
	// the same lanes the probe later uses for players 0 and 1.
	for (const char *start : {"type = 1;", "type = 2;"})
		map += std::string("thing { x = 64.0; y = ") + (start[7] == '1' ? "32" : "96") + ".0; " + start +
		       " skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true; "
		       "coop = true; dm = true; }\n";
	// Step sets the speed to 8 only as a marker: TryMove is given its target directly, so a
	// printed 0 means the refused move also stopped the body. Without a bot in slot 1 at tic 60
	// nothing is printed.
	const char *const probe = R"(version "4.13"
class Probe : EventHandler
{
	// The body put beside the joining line at rest, then moving on across it.
	String Step(PlayerPawn body, double y)
	{
		body.SetOrigin((240, y, 0), false);
		body.Vel = (8, 0, 0);
		bool moved = body.TryMove((270, y), 0);
		return String.Format("%d at %d speed %d", moved, int(body.pos.x), int(body.Vel.x));
	}

	override void WorldTick()
	{
		if (level.maptime != 60 || !playeringame[1] || !players[1].Bot) return;
		Console.Printf("bot %s", Step(players[1].mo, 96));
		Console.Printf("player %s", Step(players[0].mo, 32));
	}
}
)";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_bothurt_");
	testsupport::WriteWad(home / "level.wad", {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}});
	std::filesystem::create_directories(home / "probe");
	std::ofstream(home / "probe/KSCRIPT") << probe;
	std::ofstream(home / "probe/MAPINFO") << "gameinfo { AddEventHandlers = \"Probe\" }\n";
	std::filesystem::create_directories(home / ".config/tarvex");
	std::ofstream(home / ".config/tarvex/bots.cfg") << "{\n\tname Partner\n}\n";
	// The bot joins after 3 tics and the quit comes 80 later, which leaves room for the probe's
	// single report at tic 60.
	std::ofstream(home / "run.cfg") << "wait 3; addbot\nwait 80; quit\n";
	const auto r = testsupport::FProgramRun(
	                   "-nosound -iwad freedoom2.wad -file level.wad probe +map MAP01 -exec run.cfg")
	                   .Home(home)
	                   .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("bot 0 at 240 speed 0\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("player 1 at 270 speed 8\n"), std::string::npos) << r.Output;
	// A failed expectation does not end the test, so this line is still reached and the home is
	// kept for inspection.
	if (!HasFailure()) std::filesystem::remove_all(home);
}
