// Net commands from a guest's machine, run by the dispatcher as every node runs them: the
// sender's own node keeps to the game's rules before it sends, but bytes from another machine
// need not, so the dispatcher holds them to the same rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "game/gameflow.h"
#include "framework/console/dispatch.h"
#include "game/netcommands.h"
#include "game/netgame.h"
#include "game/ticrunner.h"
#include "maptest_helpers.h"
#include "simulation/records/player.h"
#include "simulation/records/usercmd.h"

namespace
{
	class GuestCommands : public ::testing::Test
	{
	protected:
		int OldState = 0;
		void SetUp() override
		{
			maptest::EnsureCVars();
			OldState = gamestate;
			gamestate = GameState_Level;
			for (player_t &p : players)
				p = player_t();
			consoleplayer = 0;
			Net_Arbitrator = 0;
			FindConsoleVariable("dmflags")->SetValue("0");
		}
		void TearDown() override
		{
			FindConsoleVariable("dmflags")->SetValue("0");
			for (player_t &p : players)
				p = player_t();
			gamestate = OldState;
		}
		// Runs the bytes as the commands of one player's tic; every byte must be read.
		static void Run(int player, const std::vector<uint8_t> &bytes)
		{
			const uint8_t *p = bytes.data();
			const uint8_t *end = p + bytes.size();
			while (p < end)
			{
				const int id = *p++;
				Net_ExecuteCommand(id, &p, end, player);
			}
			EXPECT_EQ(p, end);
		}
		static std::vector<uint8_t> FovCommand(float fov)
		{
			std::vector<uint8_t> bytes(5, NetSetFOV);
			uint8_t *at = bytes.data() + 1;
			WriteFloat(fov, &at);
			return bytes;
		}
	};

	TEST_F(GuestCommands, AFieldOfViewRequestKeepsToTheRangeAndToTheRuleThatForbidsIt)
	{
		const struct
		{
			int Sender;
			const char *Dmflags;
			float Asked;
			float Result; // the sender's DesiredFOV afterwards, from 90
		} cases[] = {
		    {1, "0", 110.f, 110.f},
		    {1, "0", 1000.f, 179.f},
		    {1, "0", 0.f, 5.f},
		    {1, "0", -40.f, 5.f},
		    // The rule forbids changes to all but the arbitrator.
		    {1, "1048576", 120.f, 90.f},
		    {0, "1048576", 120.f, 120.f},
		};
		for (const auto &c : cases)
		{
			players[0].DesiredFOV = players[1].DesiredFOV = 90.f;
			FindConsoleVariable("dmflags")->SetValue(c.Dmflags);
			Run(c.Sender, FovCommand(c.Asked));
			EXPECT_EQ(players[c.Sender].DesiredFOV, c.Result) << c.Sender << " asked " << c.Asked;
			EXPECT_EQ(players[1 - c.Sender].DesiredFOV, 90.f);
		}
	}

	// Everyone's field of view, from a setting controller's machine, keeps to the same range.
	TEST_F(GuestCommands, AFieldOfViewForEveryoneKeepsToTheRange)
	{
		playeringame[0] = playeringame[1] = true;
		const struct
		{
			float Asked, Result;
		} cases[] = {{100.f, 100.f}, {1e30f, 179.f}, {0.f, 5.f}};
		for (const auto &c : cases)
		{
			std::vector<uint8_t> bytes = FovCommand(c.Asked);
			bytes[0] = NetSetFOVAll;
			Run(0, bytes);
			EXPECT_EQ(players[0].DesiredFOV, c.Result) << c.Asked;
			EXPECT_EQ(players[1].DesiredFOV, c.Result) << c.Asked;
		}
		playeringame[0] = playeringame[1] = false;
	}

	// A node sends limits within maxviewpitch, the server's setting; more would let a view turn
	// past straight up or down and aim behind the body.
	TEST_F(GuestCommands, PitchLimitsStayWithinTheServersMostViewPitch)
	{
		const struct
		{
			const char *MaxViewPitch;
			uint8_t Up, Down;
			double Min, Max;
		} cases[] = {
		    {"90", 32, 56, -32, 56},
		    {"90", 200, 255, -90, 90},
		    {"30", 32, 56, -30, 30},
		    {"30", 10, 20, -10, 20},
		};
		for (const auto &c : cases)
		{
			FindConsoleVariable("maxviewpitch")->SetValue(c.MaxViewPitch);
			Run(1, {NetPitchLimits, c.Up, c.Down});
			EXPECT_EQ(players[1].MinPitch, c.Min) << c.MaxViewPitch << " " << int(c.Up);
			EXPECT_EQ(players[1].MaxPitch, c.Max) << c.MaxViewPitch << " " << int(c.Down);
		}
		FindConsoleVariable("maxviewpitch")->SetValue("90");
	}
} // namespace
