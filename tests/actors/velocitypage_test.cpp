// The "velocity" statistics page over a real level: the console player's speed with the level's
// top and mean speed while a level is played, and nothing without a body or outside a level.
#include <gtest/gtest.h>

#include <string>

#include "framework/console/dispatch.h"
#include "framework/utility/stats.h"
#include "movetest_helpers.h"
#include "sighttest_helpers.h"
#include "simulation/records/actor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"

namespace
{
	TEST(VelocityPage, ShowsTheBodysSpeedBesideTheLevelsTopAndMeanSpeed)
	{
		movetest::FMoveMap map(sighttest::TwoRooms());
		FStat *page = FStat::Find("velocity");
		ASSERT_NE(page, nullptr);
		FLevelLocals *const oldLevel = CurrentLevel;
		const int oldState = gamestate;
		AActor *const oldBody = players[consoleplayer].mo;
		CurrentLevel = map.operator->();
		AActor *body = map.Actor(64, 128);
		body->Vel = DVector3(3, 4, 12);
		map->MaxSpeed = 14.5;
		map->MeanSpeed = 2.25;

		gamestate = GameState_Level;
		players[consoleplayer].mo = nullptr;
		EXPECT_STREQ(page->GetText().GetText(), "") << "no body";
		players[consoleplayer].mo = body;
		EXPECT_STREQ(page->GetText().GetText(),
		             "Current velocity: 13.00\nLevel MAP01 - Velocity Max: 14.50, Velocity Average: 2.25\n");
		gamestate = GameState_Finale;
		EXPECT_STREQ(page->GetText().GetText(), "") << "outside the level";

		players[consoleplayer].mo = oldBody;
		gamestate = oldState;
		CurrentLevel = oldLevel;
	}
} // namespace
