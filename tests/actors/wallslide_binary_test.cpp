// A player sliding along a wall in the running program: the slide keeps the player's bobbing
// speed no higher than the body's speed along the wall, and a player's body held by a teleport's
// freeze (its reaction time) does not slide at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "roommap.h"
#include "roommapprobe.h"
#include "skipunlessci.h"

TEST(WallSlideBinary, ASlideCutsTheBobbingSpeedOfAPlayerAndAHeldPlayerDoesNotSlide)
{
	TARVEX_REQUIRE(std::filesystem::exists(std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	// The player's body is pushed diagonally into the room's east wall (x 256) for one tic, with
	// no reaction time and then held as a teleport holds it: its first step of 4 along y reaches
	// the wall, the rest is the slide, which the held body does not take (nor its bob's cut).
	const std::string probe = R"(class Probe : EventHandler
{
	double starty;

	void Push(int reaction)
	{
		let mo = players[0].mo;
		mo.SetOrigin((230, 128, 0), false);
		mo.Vel = (20, 8, 0);
		players[0].Vel = (20, 8);
		mo.reactiontime = reaction;
		starty = mo.pos.y;
	}

	void Report(String what)
	{
		let mo = players[0].mo;
		Console.Printf("%s: slid %d bob %d", what, int(mo.pos.y - starty), int(players[0].Vel.x));
	}

	override void WorldTick()
	{
		if (level.maptime == 5) Push(0);
		if (level.maptime == 6) Report("without");
		if (level.maptime == 10) Push(8);
		if (level.maptime == 11) Report("waiting");
	}
}
)";
	const auto r = testsupport::RunMapWithProbe(
	    "tarvex_wallslide_", testsupport::RoomTextMap(256, {{1, 64, 64}}), probe, "wait 14");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("without: slid 8 bob 0\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("waiting: slid 4 bob 20\n"), std::string::npos) << r.Output;
}
