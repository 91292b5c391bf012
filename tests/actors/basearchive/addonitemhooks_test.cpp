// The item and pawn virtuals add-ons override, on Freedoom's MAP01 with the base archive: a
// touched item that CanPickup refuses stays in the world, a carried item whose HandlePickup
// answers true stops the pickup, carried items hear of each pickup and a power starts its effect
// once carried, a carried item's GetSpeedFactor scales the thrust of the player's move, and the
// pawn's TweakSpeeds and CheckCrouch are asked every tic.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "maptest_helpers.h"
#include "simulation/records/player.h"
#include "simulation/actors/playerpawn.h"
#include "simulation/actors/playerthink.h"
#include "map01actors.h"
#include "spawntest.h"

namespace
{
	class AddonItemHooks : public FMap01Actors
	{
	protected:
		void SetUp() override
		{
			FMap01Actors::SetUp();
			if (IsSkipped()) return;
			OldLevel = CurrentLevel;
			CurrentLevel = &Level;
			Actors_InstallMapThingService();
			players[0] = player_t();
		}
		void TearDown() override
		{
			players[0] = player_t();
			CurrentLevel = OldLevel;
			FMap01Actors::TearDown();
		}

		// The first player's body of `pawnclass` at MAP01's start, facing along the corridor.
		AActor *SpawnBody(const char *pawnclass)
		{
			PClassInfo *cls = PClassInfo::FindClass(pawnclass);
			EXPECT_NE(cls, nullptr) << pawnclass;
			if (cls == nullptr) return nullptr;
			AActor *body = AActor::Spawn(&Level, cls, DVector3(-192, -160, ONFLOORZ), false);
			EXPECT_NE(body, nullptr);
			if (body == nullptr) return nullptr;
			body->angle = 0;
			body->player = &players[0];
			players[0].mo = body;
			P_ResetPlayerForNewBody(players[0], body, 90.f);
			return body;
		}

		AActor *SpawnItem(const char *cls, AActor *at)
		{
			AActor *item = AActor::Spawn(&Level, PClassInfo::FindClass(cls), at->pos, false);
			EXPECT_NE(item, nullptr) << cls;
			return item;
		}

		// What the script field `name` of the actor holds, as an int.
		static int IntField(AActor *actor, const char *name)
		{
			return *static_cast<const int *>(actor->GetScriptVariable(FName(name), nullptr));
		}

		void Think(const UserCmd &cmd)
		{
			players[0].oldbuttons = players[0].cmd.ucmd.buttons;
			players[0].cmd.ucmd = cmd;
			P_PlayerThink(&players[0]);
			Level.maptime++;
		}

		FLevelLocals *OldLevel = nullptr;
	};

	// A touched item goes to its toucher unless its CanPickup refuses, or a carried item's
	// HandlePickup answers for it without taking it; a refused item stays in the world.
	TEST_F(AddonItemHooks, CanPickupAndHandlePickupDecideWhetherATouchTakesTheItem)
	{
		struct
		{
			const char *what;
			const char *carried; // given to the body before the touch, or null
			const char *touched;
			bool taken;
		} cases[] = {
		    {"a plain item", nullptr, "HookPlainItem", true},
		    {"an item whose CanPickup says no", nullptr, "HookRefusedItem", false},
		    {"an item a carried HandlePickup answers true for", "HookStopper", "HookPlainItem", false},
		    {"an item the carried one does not answer for", "HookStopper", "HookSpeedItem", true},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.what);
			AActor *body = SpawnBody("HookPawn");
			ASSERT_NE(body, nullptr);
			if (c.carried != nullptr)
			{
				SpawnItem(c.carried, body)->CallTouch(body);
				ASSERT_NE(body->FindInventoryByName(FName(c.carried)), nullptr);
			}
			AActor *item = SpawnItem(c.touched, body);
			ASSERT_NE(item, nullptr);
			item->CallTouch(body);
			const bool carried = body->FindInventory(item->GetClass()) != nullptr;
			EXPECT_EQ(carried, c.taken);
			if (!c.taken)
			{
				EXPECT_FALSE(item->IsDestroyed());
				EXPECT_TRUE(item->flags & AF1_SPECIAL) << "the refused item can still be touched";
			}
			body->Destroy();
		}
	}

	// An item taken leaves its class's pickup flash where it lay; one refused leaves none.
	TEST_F(AddonItemHooks, ATakenItemLeavesItsPickupFlashWhereItLay)
	{
		AActor *body = SpawnBody("HookPawn");
		ASSERT_NE(body, nullptr);
		auto flashes = [&]
		{
			std::vector<AActor *> found;
			FThinkerIterator it(&Level, PClassInfo::FindClass("HookFlash"));
			while (DThinker *t = it.Next(true))
				found.push_back(static_cast<AActor *>(t));
			return found;
		};
		AActor *refused = SpawnItem("HookRefusedFlashingItem", body);
		refused->CallTouch(body);
		EXPECT_TRUE(flashes().empty());
		SpawnItem("HookPlainItem", body)->CallTouch(body);
		EXPECT_TRUE(flashes().empty()) << "an item without a flash leaves none";
		AActor *item = AActor::Spawn(&Level, PClassInfo::FindClass("HookFlashingItem"),
		                             body->pos + DVector3(8, 4, 0), false);
		ASSERT_NE(item, nullptr);
		const DVector3 spot = item->pos;
		item->CallTouch(body);
		ASSERT_NE(body->FindInventoryByName(FName("HookFlashingItem")), nullptr);
		const std::vector<AActor *> after = flashes();
		ASSERT_EQ(after.size(), 1u);
		EXPECT_EQ(after[0]->pos, spot);
		body->Destroy();
	}

	// Every carried item hears of each pickup, its own included; a power starts its effect once
	// it is carried.
	TEST_F(AddonItemHooks, CarriedItemsHearOfPickupsAndAPowerStartsWhenCarried)
	{
		AActor *body = SpawnBody("HookPawn");
		ASSERT_NE(body, nullptr);
		AActor *watcher = SpawnItem("HookWatcher", body);
		watcher->CallTouch(body);
		ASSERT_EQ(body->FindInventoryByName(FName("HookWatcher")), watcher);
		EXPECT_EQ(IntField(watcher, "received"), 1);
		SpawnItem("HookPlainItem", body)->CallTouch(body);
		EXPECT_EQ(IntField(watcher, "received"), 2);
		AActor *power = SpawnItem("HookPower", body);
		EXPECT_EQ(IntField(power, "inits"), 0);
		power->CallTouch(body);
		ASSERT_EQ(body->FindInventoryByName(FName("HookPower")), power);
		EXPECT_EQ(IntField(power, "inits"), 1);
		EXPECT_EQ(IntField(watcher, "received"), 3);
		SpawnItem("HookRefusedItem", body)->CallTouch(body);
		EXPECT_EQ(IntField(watcher, "received"), 3) << "a refused item was not received";
		EXPECT_EQ(IntField(body, "bodyreceived"), 3) << "the taker itself hears of each item it took";
		body->Destroy();
	}

	// The first tic's thrust from rest, with a carried item whose speed factor is 2 and without.
	TEST_F(AddonItemHooks, ACarriedItemsSpeedFactorScalesThePlayersThrust)
	{
		UserCmd forward{};
		forward.forwardmove = 0x1900;
		double thrust[2] = {};
		for (int withItem = 0; withItem < 2; withItem++)
		{
			AActor *body = SpawnBody("HookPawn");
			ASSERT_NE(body, nullptr);
			if (withItem) SpawnItem("HookSpeedItem", body)->CallTouch(body);
			ASSERT_EQ(body->FindInventoryByName(FName("HookSpeedItem")) != nullptr, withItem == 1);
			body->Vel = DVector3(0, 0, 0);
			Think(forward);
			thrust[withItem] = body->Vel.X;
			body->Destroy();
		}
		ASSERT_GT(thrust[0], 0);
		EXPECT_DOUBLE_EQ(thrust[1], 2 * thrust[0]);
	}

	// The speeds TweakSpeeds returns are the ones the move thrusts with: a quarter of the forward
	// thrust, and no side thrust at all.
	TEST_F(AddonItemHooks, TheSpeedsTweakSpeedsReturnsAreTheThrust)
	{
		UserCmd forward{}, side{};
		forward.forwardmove = 0x1900;
		side.sidemove = 0x1800;
		const auto thrustOf = [this](const char *cls, const UserCmd &cmd)
		{
			AActor *body = SpawnBody(cls);
			EXPECT_NE(body, nullptr);
			if (body == nullptr) return DVector3(0, 0, 0);
			body->Vel = DVector3(0, 0, 0);
			Think(cmd);
			const DVector3 vel = body->Vel;
			body->Destroy();
			return vel;
		};
		const DVector3 plain = thrustOf("HookPawn", forward), slow = thrustOf("HookSlowPawn", forward);
		ASSERT_GT(std::hypot(plain.X, plain.Y), 0);
		EXPECT_DOUBLE_EQ(slow.X * 4, plain.X);
		EXPECT_DOUBLE_EQ(slow.Y * 4, plain.Y);
		const DVector3 plainSide = thrustOf("HookPawn", side), slowSide = thrustOf("HookSlowPawn", side);
		EXPECT_GT(std::hypot(plainSide.X, plainSide.Y), 0);
		EXPECT_EQ(std::hypot(slowSide.X, slowSide.Y), 0);
	}

	// Every tic of a live body asks TweakSpeeds with the command's moves, whether it moves or
	// not, and CheckCrouch before the move.
	TEST_F(AddonItemHooks, TweakSpeedsAndCheckCrouchAreAskedEveryTic)
	{
		AActor *body = SpawnBody("HookPawn");
		ASSERT_NE(body, nullptr);
		UserCmd still{}, forward{};
		forward.forwardmove = 0x3200;
		const UserCmd tics[] = {still, forward, forward, still, forward};
		for (const UserCmd &cmd : tics)
			Think(cmd);
		EXPECT_EQ(IntField(body, "tweaks"), 5);
		EXPECT_EQ(IntField(body, "crouchchecks"), 5);
		EXPECT_EQ(*static_cast<const double *>(body->GetScriptVariable(FName("lastforward"), nullptr)),
		          0x3200);
		body->Destroy();
	}
} // namespace
