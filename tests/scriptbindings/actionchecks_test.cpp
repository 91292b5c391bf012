// The checks from script code on the fixture room: a line of fire past the pillar, the early
// range test, the pointers a clear line sets, the field of view of the target check, and the
// player sight and range checks.
#include <gtest/gtest.h>

#include <cmath>

#include "actionfixture.h"
#include "simulation/records/player.h"

namespace
{
	using namespace actiontest;

	using ActionChecks = ActionTest;

	constexpr int JumpOnMiss = 0x200000, CheckPartial = 0x2000, SetTracer = 0x2000000;

	TEST_F(ActionChecks, CheckLOFIsBlockedByTheWallUnlessAMissIsEnoughAndTestsRangeBeforeTracing)
	{
		FActionMap map(ActionMap);
		AActor *shooter = map.Spawn("ActionProbe", 100, 256);
		AActor *behind = map.Spawn("ActionProbe", 400, 256);
		AActor *open = map.Spawn("ActionProbe", 400, 100);
		AActor *near = map.Spawn("ActionProbe", 210, 420);
		struct Case
		{
			AActor *target;
			int flags;
			double range;
			bool clear;
		} cases[] = {
		    {behind, 0, 0, false},
		    {behind, JumpOnMiss, 0, true},
		    {open, 0, 0, true},
		    // 300 away: out of a 100 range before any trace, also when a miss would do.
		    {open, JumpOnMiss, 100, false},
		    // 110 away, its near side at 94: the early test says no, the trace says yes.
		    {near, 0, 100, false},
		    {near, CheckPartial, 100, true},
		};
		shooter->pos.Y = 100;
		for (const Case &c : cases)
		{
			shooter->pos.Y = c.target->pos.Y;
			shooter->target = c.target;
			EXPECT_EQ(Call<int>(shooter, "Lof", {VMValue(c.flags), VMValue(c.range)}) != 0, c.clear)
			    << c.target->pos.X << "," << c.target->pos.Y << " flags " << c.flags << " range " << c.range;
		}

		shooter->pos.Y = 100;
		shooter->target = open;
		EXPECT_NE(Call<void *>(shooter, "LofJump", {VMValue(SetTracer)}), nullptr);
		EXPECT_EQ(shooter->tracer, open) << "the actor the line reached";
		shooter->target = nullptr;
		EXPECT_EQ(Call<void *>(shooter, "LofJump", {VMValue(0)}), nullptr) << "no target, no line";
	}

	TEST_F(ActionChecks, NonFiniteArgumentsOfCheckLOFTraceNothing)
	{
		FActionMap map(ActionMap);
		AActor *shooter = map.Spawn("ActionProbe", 100, 100);
		shooter->target = map.Spawn("ActionProbe", 400, 100);
		VMFunction *lof = Method(shooter->GetClass(), "CheckLOF");
		ASSERT_NE(lof, nullptr);
		for (int bad = 0; bad < 7; bad++)
		{
			VMValue params[10] = {VMValue(static_cast<const void *>(shooter)), VMValue(0)};
			for (int i = 2; i < 10; i++)
				params[i] = VMValue(0.0);
			params[8] = VMValue(0);
			const int slot = bad < 6 ? 2 + bad : 9;
			params[slot] = VMValue(bad % 2 == 0 ? NAN : -INFINITY);
			int result = -1;
			VMReturn ret(&result);
			VMCall(lof, params, 10, &ret, 1);
			EXPECT_EQ(result, 0) << "argument slot " << slot;
		}
	}

	TEST_F(ActionChecks, TheTargetCheckLooksWithinItsFieldOfView)
	{
		FActionMap map(ActionMap);
		AActor *looker = map.Spawn("ActionProbe", 100, 100, 0);
		AActor *target = map.Spawn("ActionProbe", 50, 100);
		looker->target = target;
		EXPECT_FALSE(Call<int>(looker, "InLos", {VMValue(90.0), VMValue(0)})) << "directly behind";
		EXPECT_TRUE(Call<int>(looker, "InLos", {VMValue(0.0), VMValue(0)})) << "no field of view";
		looker->angle = 180;
		EXPECT_TRUE(Call<int>(looker, "InLos", {VMValue(90.0), VMValue(0)}));
		target->pos = DVector3(400, 256, 0);
		looker->pos = DVector3(100, 256, 0);
		looker->angle = 0;
		EXPECT_FALSE(Call<int>(looker, "InLos", {VMValue(0.0), VMValue(0)})) << "behind the pillar";
		EXPECT_TRUE(Call<int>(looker, "InLos", {VMValue(0.0), VMValue(2)})) << "without the sight test";
	}

	TEST_F(ActionChecks, PlayersSeeingOrNearTheActor)
	{
		FActionMap map(ActionMap);
		AActor *body = map.Spawn("ActionProbe", 100, 256);
		AActor *hidden = map.Spawn("ActionProbe", 400, 256);
		AActor *visible = map.Spawn("ActionProbe", 400, 100);
		player_t &player = players[0];
		player_t saved = player;
		player.mo = body;
		body->player = &player;
		EXPECT_TRUE(Call<int>(hidden, "Seen")) << "no player sees it";
		EXPECT_FALSE(Call<int>(visible, "Seen"));

		// A player hovering high above: near in two dimensions, far in three.
		body->pos = DVector3(400, 120, 1000);
		EXPECT_FALSE(Call<int>(visible, "Near", {VMValue(64.0), VMValue(1)}));
		EXPECT_TRUE(Call<int>(visible, "Near", {VMValue(64.0), VMValue(0)}));
		body->player = nullptr;
		player = saved;
	}

	// The spot a check tests beside the actor lies past a linked portal when the offset crosses
	// it: blocked by what stands in the room beyond, not free in the space behind the wall.
	TEST_F(ActionChecks, ASpotCheckedPastALinkedPortalIsTheOneInTheRoomBeyond)
	{
		FLinkedPortalServices services;
		FActionMap map(LinkedRoomsMap);
		ASSERT_TRUE(map->PortalBlockmap.hasLinkedPortals);
		AActor *self = map.Spawn("ActionProbe", 100, 64, 0);
		AActor *blocker = map.Spawn("ActionProbe", 1032, 64);
		ASSERT_NE(blocker, nullptr);
		// 32 units inside room B, where the blocker stands; behind the wall there is room.
		const auto blocked = [&](int flags)
		{
			return Call<int>(
			    self, "CheckBlock",
			    {VMValue(flags), VMValue(0), VMValue(60.0), VMValue(0.0), VMValue(0.0), VMValue(0.0)});
		};
		const int SetTarget = 2;
		EXPECT_TRUE(blocked(SetTarget));
		EXPECT_EQ(self->target, blocker);
		// The check moved nothing.
		EXPECT_EQ(self->pos.X, 100);
	}

	// A line of fire started ahead of the actor past a linked portal runs in the room beyond.
	TEST_F(ActionChecks, ALineOfFireStartedPastALinkedPortalRunsInTheRoomBeyond)
	{
		FLinkedPortalServices services;
		FActionMap map(LinkedRoomsMap);
		AActor *self = map.Spawn("ActionProbe", 100, 64, 0);
		ASSERT_NE(map.Spawn("ActionProbe", 1070, 64), nullptr);
		// No target, traced along the facing from 60 ahead over 50: a non-monster in the way
		// is the success asked for (CLOFF_ALLOWNULL | CLOFF_JUMPOBJECT).
		EXPECT_TRUE(Call<int>(self, "CheckLOF",
		                      {VMValue(0x1000 | 0x10), VMValue(50.0), VMValue(0.0), VMValue(0.0),
		                       VMValue(0.0), VMValue(0.0), VMValue(0.0), VMValue(0), VMValue(60.0)}));
	}
} // namespace
