// Teleporters in the running program on Freedoom's E3M7: walking north from the player start
// crosses the repeatable teleport line (type 97, tag 38) of the pad ahead, whose destination in
// the sector tagged 38 is at (44, -68) facing east; and the console's "special" command sends
// the player to the tagged spots without any line.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	struct FPosition
	{
		double X, Y, Z, Angle;
	};

	// Every position `currentpos` printed, in order.
	std::vector<FPosition> Positions(const std::string &output)
	{
		std::vector<FPosition> found;
		const std::string mark = "Current player position: (";
		for (size_t at = output.find(mark); at != std::string::npos; at = output.find(mark, at + 1))
		{
			FPosition p{};
			if (sscanf(output.c_str() + at + mark.size(), "%lf,%lf,%lf), angle: %lf", &p.X, &p.Y, &p.Z,
			           &p.Angle) == 4)
				found.push_back(p);
		}
		return found;
	}

	class TeleportersBinary : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			const std::string iwad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom1.wad";
			TARVEX_REQUIRE(std::filesystem::exists(iwad), iwad << " is missing");
			Home = testsupport::MakeHome("tarvex_teleporters_");
		}
		void TearDown() override
		{
			if (!HasFailure()) std::filesystem::remove_all(Home);
		}

		// E3M7 without monsters, so that nothing stands in the way, running `script`.
		testsupport::FCommandResult Run(const std::string &script)
		{
			std::ofstream(Home / "run.cfg") << script;
			return testsupport::FProgramRun(
			           "-nosound -iwad freedoom1.wad -nomonsters +map E3M7 -exec run.cfg")
			    .Home(Home)
			    .Run();
		}

		std::filesystem::path Home;
	};
} // namespace

// The start at (544, 576) faces north; the pad's south line at y = 768 is 192 units ahead. The
// walk lasts long enough to reach it at any pace the command builder keeps; after the teleport
// the player is held for half a second and then walks on east, up to the wall 100 units ahead.
TEST_F(TeleportersBinary, WalkingOntoTheTeleportPadSendsThePlayerToItsDestination)
{
	const auto r =
	    Run("wait 2; currentpos\nwait 5; +forward\nwait 45; -forward\nwait 90; currentpos\nwait 92; quit\n");
	EXPECT_EQ(r.Status, 0) << r.Output;
	const std::vector<FPosition> at = Positions(r.Output);
	ASSERT_EQ(at.size(), 2u) << r.Output;
	EXPECT_EQ(at[0].X, 544);
	EXPECT_EQ(at[0].Y, 576);
	EXPECT_EQ(at[0].Angle, 90);
	EXPECT_GE(at[1].X, 44) << r.Output;
	EXPECT_LT(at[1].X, 128) << r.Output;
	EXPECT_NEAR(at[1].Y, -68, 1e-3) << "not at the destination: " << r.Output;
	EXPECT_EQ(at[1].Angle, 0) << "facing as the destination does";
}

// By name and by number: Teleport to the spot of tag 38 (facing east, on a floor at 15), then
// Teleport_NoFog to the spot of tag 39 (facing south) keeping the heading it arrived with.
TEST_F(TeleportersBinary, TheSpecialCommandTeleportsToTheTaggedSpot)
{
	const auto r = Run("wait 3; special Teleport 0 38\nwait 10; currentpos\nwait 12; special 71 0 0 39\n"
	                   "wait 20; currentpos\nwait 22; quit\n");
	EXPECT_EQ(r.Status, 0) << r.Output;
	const std::vector<FPosition> at = Positions(r.Output);
	ASSERT_EQ(at.size(), 2u) << r.Output;
	EXPECT_EQ(at[0].X, 44) << r.Output;
	EXPECT_EQ(at[0].Y, -68);
	EXPECT_EQ(at[0].Z, 15);
	EXPECT_EQ(at[0].Angle, 0);
	EXPECT_EQ(at[1].X, 4) << r.Output;
	EXPECT_EQ(at[1].Y, -108);
	EXPECT_EQ(at[1].Angle, 0) << "the silent teleport keeps the heading";
}

// A player out of a teleporter stands for its freeze (half a second) with forward held all the
// while, then walks on east: the positions inside the freeze are the destination's.
TEST_F(TeleportersBinary, AFreshlyTeleportedPlayerStandsItsFreezeOutThenWalks)
{
	const auto r = Run("wait 3; special Teleport 0 38\nwait 4; +forward\nwait 12; currentpos\n"
	                   "wait 17; currentpos\nwait 60; currentpos\nwait 61; -forward\nwait 62; quit\n");
	EXPECT_EQ(r.Status, 0) << r.Output;
	const std::vector<FPosition> at = Positions(r.Output);
	ASSERT_EQ(at.size(), 3u) << r.Output;
	for (int i = 0; i < 2; i++)
	{
		EXPECT_EQ(at[i].X, 44) << "moved while held: " << r.Output;
		EXPECT_EQ(at[i].Y, -68) << r.Output;
		EXPECT_EQ(at[i].Angle, 0) << r.Output;
	}
	EXPECT_GT(at[2].X, 60) << "still held once the freeze is out: " << r.Output;
}
