// The console's `special`: what it queues for a name or a number with its arguments, its
// refusals, and the queued command run by the net-command dispatcher on a loaded text map, where
// it opens the tagged door unless cheats are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "simulation/world/doors.h"
#include "maptest_helpers.h"
#include "game/netcommands.h"
#include "game/netgame.h"
#include "simulation/records/player.h"
#include "game/ticrunner.h"
#include "worldtest_helpers.h"

using worldtest::LoadedMap;
using worldtest::Room;
using worldtest::RowMap;

namespace
{
	// The bytes `command` queues for the tic being built.
	std::vector<uint8_t> Queued(const char *command, std::string *printed = nullptr)
	{
		const int oldDup = dupfactor;
		const int oldState = gamestate;
		// Commands typed during start-up wait for it to end.
		gamestate = GameState_Level;
		dupfactor = 1;
		Net_ResetOutgoing();
		Net_NewOutTic();
		{
			maptest::PrintCapture capture;
			C_DoCommand(command);
			if (printed != nullptr) *printed = capture.Output();
		}
		int length = 0;
		const uint8_t *bytes = Net_OutgoingBytes(0, &length);
		std::vector<uint8_t> out(bytes, bytes + length);
		Net_ResetOutgoing();
		dupfactor = oldDup;
		gamestate = oldState;
		return out;
	}

	TEST(SpecialCommand, QueuesTheSpecialWithItsArgumentsBigEndian)
	{
		maptest::EnsureCVars();
		EXPECT_EQ(Queued("special Door_Open 1 16"),
		          (std::vector<uint8_t>{NetRunSpecial, 0, 11, 2, 0, 0, 0, 1, 0, 0, 0, 16}));
		EXPECT_EQ(Queued("special 255 -1"),
		          (std::vector<uint8_t>{NetRunSpecial, 0, 255, 1, 0xff, 0xff, 0xff, 0xff}));
		EXPECT_EQ(Queued("special door_close 5 8"),
		          (std::vector<uint8_t>{NetRunSpecial, 0, 10, 2, 0, 0, 0, 5, 0, 0, 0, 8}));
	}

	TEST(SpecialCommand, RefusesWhatItCannotRun)
	{
		maptest::EnsureCVars();
		const struct
		{
			const char *Command;
			const char *Message;
		} cases[] = {
		    {"special", "Usage: special <special-name> [arg1] [arg2] [arg3] [arg4] [arg5]\n"},
		    {"special 1 2 3 4 5 6 7", "Usage: special <special-name> [arg1] [arg2] [arg3] [arg4] [arg5]\n"},
		    {"special NoSuchSpecial 1", "Unknown special\n"},
		    {"special -5", "Unknown special\n"},
		    {"special Door_Open 1", "Door_Open needs at least 2 arguments\n"},
		    {"special Thing_Activate", "Thing_Activate needs at least 1 argument\n"},
		    {"special 256", "Bad special number\n"},
		    {"special 99999999999999999999", "Bad special number\n"},
		};
		for (const auto &c : cases)
		{
			std::string printed;
			EXPECT_TRUE(Queued(c.Command, &printed).empty()) << c.Command;
			EXPECT_EQ(printed, c.Message) << c.Command;
		}
	}

	// Runs one queued command as the game ticker would, for player 0.
	void RunQueued(const std::vector<uint8_t> &bytes)
	{
		const uint8_t *stream = bytes.data() + 1;
		Net_ExecuteCommand(bytes[0], &stream, bytes.data() + bytes.size(), 0);
		EXPECT_EQ(stream, bytes.data() + bytes.size());
	}

	TEST(SpecialCommand, TheDispatcherOpensTheTaggedDoorWithTheConsolePlayerAsActivator)
	{
		Room door;
		door.ceiling = 0;
		door.tag = 1;
		LoadedMap map(RowMap({Room(), door, Room()}));
		FLevelLocals *old = CurrentLevel;
		CurrentLevel = map.get();
		consoleplayer = 0;
		players[0].mo = nullptr; // no pawns yet: the special runs without an activator

		RunQueued(Queued("special Door_Open 1 16"));
		ASSERT_NE(dynamic_cast<DDoor *>(map.sector(1).ceilingdata), nullptr);
		map.Tick(124 / 2 + 1);
		EXPECT_EQ(worldtest::CeilingZ(map.sector(1)), 124);

		// Cheats refused (deathmatch without sv_cheats): the command sends nothing and says why,
		// and a node given one anyway (asked for before the rule changed) refuses it as well.
		const std::vector<uint8_t> close = Queued("special Door_Close 1 16");
		ASSERT_FALSE(close.empty());
		FindConsoleVariable("deathmatch")->SetValue("1");
		{
			std::string printed;
			EXPECT_TRUE(Queued("special Door_Close 1 16", &printed).empty());
			EXPECT_NE(printed.find("sv_cheats must be true"), std::string::npos) << printed;
			maptest::PrintCapture capture;
			RunQueued(close);
			EXPECT_NE(capture.Output().find("sv_cheats must be true"), std::string::npos) << capture.Output();
		}
		FindConsoleVariable("deathmatch")->SetValue("0");
		EXPECT_EQ(map.sector(1).ceilingdata, nullptr);

		// More than five arguments in the stream are read past; a count of none runs with zeros.
		RunQueued({NetRunSpecial,
		           0,
		           10,
		           6,
		           0,
		           0,
		           0,
		           1,
		           0,
		           0,
		           0,
		           64,
		           0,
		           0,
		           0,
		           0,
		           0,
		           0,
		           0,
		           0,
		           0,
		           0,
		           0,
		           0,
		           0,
		           0,
		           0,
		           0});
		ASSERT_NE(map.sector(1).ceilingdata, nullptr);
		CurrentLevel = old;
	}
} // namespace
