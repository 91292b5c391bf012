// Whether a bot could stand a probe step ahead: a step up that its body cannot climb is refused
// (while the bot is told to jump), unless the body moves by teleporting.
#include <gtest/gtest.h>

#include "game/bots.h"
#include "movetest_helpers.h"
#include "roommap.h"
#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/usercmd.h"

namespace
{
	TEST(BotClearance, AStepTooHighIsRefusedUnlessTheBodyTeleports)
	{
		// The west room's floor at 0, the east one's 30 up: above the step height of 24, within
		// the 32 a bot will jump.
		movetest::FMoveMap map(testsupport::TwoRoomTextMap("heightfloor = 0; heightceiling = 128;",
		                                                   "heightfloor = 30; heightceiling = 128;"));
		struct
		{
			const char *what;
			double y;
			uint32_t flags, flags2;
			bool clear;
		} cases[] = {
		    {"a plain body", 20, 0, 0, false},
		    {"a boss's body", 64, 0, AF2_BOSS, false},
		    {"a teleporting body", 108, AF1_TELEPORT, 0, true},
		};
		for (const auto &c : cases)
		{
			AActor *body = map.Actor(230, c.y);
			// Only the step is under test, not the drop behind the probe.
			body->MaxDropOffHeight = 64;
			body->flags |= c.flags;
			body->flags2 |= c.flags2;
			UserCmd cmd{};
			EXPECT_EQ(FBotManager::IsClearAhead(body, 248, c.y, &cmd), c.clear) << c.what;
			EXPECT_EQ(cmd.buttons & 0x4, 0x4u) << c.what << ": told to jump";
		}
	}
} // namespace
