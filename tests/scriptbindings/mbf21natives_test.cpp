// The MBF21 flag natives and the patched pickup's type, called from script code on actors of a
// loaded map: the flag masks use DeHackEd's bit numbers and keep the level's totals.
#include <gtest/gtest.h>

#include "actionfixture.h"
#include "simulation/gamedata/actors/actorflagdefs.h"
#include "simulation/records/actorflags.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"

namespace
{
	using namespace actiontest;

	using Mbf21Natives = ActionTest;

	// Runs the two natives as a pair on one actor, so that what the first adds to the kill total
	// the second must take away again.
	TEST_F(Mbf21Natives, AddAndRemoveFlagsKeepTheKillTotal)
	{
		FActionMap map(ActionMap);
		AActor *probe = map.Spawn("ActionProbe", 64, 64);
		// Both flags start clear, so the checks below pass only if the native sets them. This is a
		// direct write, and the total is read after it, so the baseline holds whatever the actor
		// was counted as before.
		probe->flags &= ~(AF1_COUNTKILL | AF1_SOLID);
		probe->health = 10;
		const int kills = map->total_monsters;
		// Bit 1 SOLID and bit 22 COUNTKILL; second mask bit 2 NOTARGET.
		CallVoid(probe, "A_AddFlags", {VMValue((1 << 1) | (1 << 22)), VMValue(1 << 2)});
		EXPECT_NE(probe->flags & AF1_SOLID, 0u);
		EXPECT_NE(probe->flags & AF1_COUNTKILL, 0u);
		EXPECT_TRUE(CheckActorFlagByName(probe, "NOTARGET"));
		EXPECT_EQ(map->total_monsters, kills + 1);
		// Only bit 22 is passed, so SOLID has to survive the removal and the total has to fall
		// back to the baseline.
		CallVoid(probe, "MBF21_RemoveFlags", {VMValue(1 << 22), VMValue(0)});
		EXPECT_EQ(probe->flags & AF1_COUNTKILL, 0u);
		EXPECT_NE(probe->flags & AF1_SOLID, 0u);
		EXPECT_EQ(map->total_monsters, kills);
	}

	TEST_F(Mbf21Natives, JumpIfFlagsSetEntersTheStateOnlyWhenEveryBitTestsTrue)
	{
		FActionMap map(ActionMap);
		AActor *probe = map.Spawn("ActionProbe", 64, 64);
		FState *target = probe->GetClass()->FindStateByString("Spawn", true);
		ASSERT_NE(target, nullptr);
		// A copy of the Spawn state, looped onto itself and without an action, gives the actor a
		// place to stand that differs from the target by address. The test owns it and may delete
		// it only once the second jump has moved the actor off it.
		FState *other = new FState(*target);
		other->NextState = other;
		other->ActionFunc = nullptr;
		probe->flags |= AF1_SOLID;
		probe->flags &= ~AF1_SHOOTABLE;
		probe->SetState(other);
		// Of bits 1 and 2 only SOLID is set and SHOOTABLE is clear, so one match out of two must
		// not jump.
		CallVoid(probe, "A_JumpIfFlagsSet",
		         {VMValue(static_cast<const void *>(target)), VMValue((1 << 1) | (1 << 2)), VMValue(0)});
		EXPECT_EQ(probe->curstate, other);
		CallVoid(probe, "A_JumpIfFlagsSet",
		         {VMValue(static_cast<const void *>(target)), VMValue(1 << 1), VMValue(0)});
		EXPECT_EQ(probe->curstate, target);
		delete other;
	}

	TEST_F(Mbf21Natives, DetermineTypeFollowsThePickupSprite)
	{
		FActionMap map(ActionMap);
		AActor *pickup = map.Spawn("DehackedPickup", 64, 64);
		ASSERT_NE(pickup, nullptr);
		struct Case
		{
			const char *sprite;
			const char *cls;
		} cases[] = {{"MEDI", "Medikit"}, {"SHOT", "Shotgun"}, {"YSKU", "YellowSkull"}, {"POSS", nullptr}};
		for (const Case &c : cases)
		{
			// The same actor is asked each time and only its sprite changes, so the answer has to
			// follow the current sprite. POSS belongs to no pickup and must give null.
			pickup->sprite = FindOrAddSprite(c.sprite);
			void *type = Call<void *>(pickup, "DetermineType");
			EXPECT_EQ(type, c.cls != nullptr ? PClassInfo::FindClass(c.cls) : nullptr) << c.sprite;
		}
	}
} // namespace
