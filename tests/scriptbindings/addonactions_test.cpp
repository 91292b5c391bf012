// The action functions add-ons call beside the games' code pointers, on the fixture room:
// velocity scaling, the damage type and floor clip, the plain melee blow in and out of reach,
// the pain elemental's spit of a given class, thrust without damage, the muzzle light of a
// player's body and of anything else, the player's flying head, and the score item.
#include <gtest/gtest.h>

#include "actionfixture.h"
#include "simulation/records/player.h"

namespace
{
	using namespace actiontest;

	using AddonActions = ActionTest;

	VMValue Cls(const char *name)
	{
		return VMValue(static_cast<const void *>(PClassInfo::FindClass(name)));
	}

	constexpr int AAPTR_DEFAULT = 0, AAPTR_TARGET = 2;

	int CountOf(FLevelLocals *level, const char *cls)
	{
		int n = 0;
		TThinkerIterator<AActor> it(level);
		while (AActor *mo = it.Next())
			n += mo->GetClass() == PClassInfo::FindClass(cls);
		return n;
	}

	TEST_F(AddonActions, VelocityDamageTypeAndFloorClipChangeWhatTheySay)
	{
		FActionMap map(ActionMap);
		AActor *self = map.Spawn("ActionProbe", 100, 100);
		AActor *other = map.Spawn("ActionProbe", 300, 100);
		self->target = other;
		self->Vel = DVector3(2, -4, 6);
		other->Vel = DVector3(1, 1, 0);
		CallVoid(self, "A_ScaleVelocity", {VMValue(0.5), VMValue(AAPTR_DEFAULT)});
		EXPECT_EQ(self->Vel, DVector3(1, -2, 3));
		CallVoid(self, "A_ScaleVelocity", {VMValue(3.0), VMValue(AAPTR_TARGET)});
		EXPECT_EQ(other->Vel, DVector3(3, 3, 0));
		EXPECT_EQ(self->Vel, DVector3(1, -2, 3)) << "the pointer names whose velocity scales";

		CallVoid(self, "A_SetDamageType", {Name("Fire")});
		EXPECT_EQ(self->DamageType, FName("Fire"));

		self->flags2 &= ~AF2_FLOORCLIP;
		CallVoid(self, "A_SetFloorClip");
		EXPECT_TRUE(self->flags2 & AF2_FLOORCLIP);
	}

	// MeleeDamage times 1 to 8 on a target in reach; nothing on one out of reach, nor without a
	// MeleeDamage.
	TEST_F(AddonActions, TheMeleeAttackHitsOnlyInReachWithTheClassesDamage)
	{
		FActionMap map(ActionMap);
		AActor *self = map.Spawn("ActionProbe", 100, 100);
		AActor *near = map.Spawn("ActionProbe", 140, 100);
		AActor *far = map.Spawn("ActionProbe", 400, 400);
		self->target = near;
		CallVoid(self, "A_MeleeAttack");
		EXPECT_EQ(near->health, 100) << "no MeleeDamage, no blow";
		Field<int>(self, "MeleeDamage") = 3;
		CallVoid(self, "A_MeleeAttack");
		EXPECT_GE(100 - near->health, 3);
		EXPECT_LE(100 - near->health, 24);
		EXPECT_EQ((100 - near->health) % 3, 0);
		self->target = far;
		CallVoid(self, "A_MeleeAttack");
		EXPECT_EQ(far->health, 100);
	}

	// The spit is of the class given, charging the spitter's target; the default is the lost soul.
	TEST_F(AddonActions, ThePainAttackSpitsTheClassItIsGiven)
	{
		FActionMap map(ActionMap);
		AActor *self = map.Spawn("ActionProbe", 100, 100);
		AActor *victim = map.Spawn("ActionProbe", 400, 100);
		self->target = victim;
		CallVoid(self, "A_PainAttack", {Cls("DebrisPiece")});
		ASSERT_EQ(CountOf(map.Get(), "DebrisPiece"), 1);
		TThinkerIterator<AActor> it(map.Get());
		AActor *spat = nullptr;
		while (AActor *mo = it.Next())
			if (mo->GetClass() == PClassInfo::FindClass("DebrisPiece")) spat = mo;
		ASSERT_NE(spat, nullptr);
		EXPECT_EQ(spat->target, victim);
		EXPECT_GT(spat->Vel.X, 0) << "it charges at the target";
		CallVoid(self, "A_PainDie", {Cls("DebrisPiece")});
		EXPECT_EQ(CountOf(map.Get(), "DebrisPiece"), 4) << "three more, to the sides and behind";
	}

	TEST_F(AddonActions, TheRadiusThrustPushesWithoutHarm)
	{
		FActionMap map(ActionMap);
		AActor *self = map.Spawn("ActionProbe", 100, 100);
		AActor *near = map.Spawn("ActionProbe", 150, 100);
		constexpr int RTF_NOTMISSILE = 4;
		CallVoid(self, "A_RadiusThrust",
		         {VMValue(128), VMValue(128), VMValue(RTF_NOTMISSILE), VMValue(0), Name("None")});
		EXPECT_EQ(near->health, 100);
		EXPECT_GT(near->Vel.X, 0) << "pushed away from the blast";
	}

	// The light belongs to a player's view: the body of a player sets it, held to -20..20; any
	// other actor calling it (a projectile) changes nothing.
	TEST_F(AddonActions, TheMuzzleLightLightsOnlyAPlayersView)
	{
		FActionMap map(ActionMap);
		AActor *body = map.Spawn("ActionProbe", 100, 100);
		AActor *ball = map.Spawn("ActionProbe", 300, 100);
		players[0] = player_t();
		body->player = &players[0];
		players[0].mo = body;
		ball->target = body;
		const VMValue noCaller(static_cast<const void *>(nullptr));
		const struct
		{
			AActor *caller;
			const char *func;
			int arg;
			int light;
		} cases[] = {
		    {body, "A_Light", 5, 5},  {body, "A_Light", 99, 20}, {body, "A_Light", -30, -20},
		    {body, "A_Light0", 0, 0}, {ball, "A_Light2", 0, 0},  {body, "A_Light2", 0, 2},
		    {ball, "A_Light", 7, 2},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.func);
			std::vector<VMValue> args = {VMValue(static_cast<const void *>(c.caller)), noCaller};
			if (std::string(c.func) == "A_Light") args.push_back(VMValue(c.arg));
			CallVoid(c.caller, c.func, args);
			EXPECT_EQ(players[0].extralight, c.light);
		}
		body->player = nullptr;
		players[0] = player_t();
	}

	// The player goes on in the flying head, with the body's health; the body is nobody's.
	TEST_F(AddonActions, TheSkullPopMovesThePlayerIntoTheFlyingHead)
	{
		FActionMap map(ActionMap);
		AActor *body = map.Spawn("ActionProbe", 100, 100);
		players[0] = player_t();
		body->player = &players[0];
		players[0].mo = body;
		players[0].camera = body;
		body->health = -20;
		CallVoid(body, "A_SkullPop", {Cls("BloodySkull")});
		AActor *skull = players[0].mo;
		ASSERT_NE(skull, nullptr);
		EXPECT_EQ(skull->GetClass(), PClassInfo::FindClass("BloodySkull"));
		EXPECT_EQ(skull->player, &players[0]);
		EXPECT_EQ(players[0].camera, skull);
		EXPECT_EQ(skull->health, -20);
		EXPECT_EQ(skull->target, body);
		EXPECT_EQ(body->player, nullptr);
		EXPECT_FALSE(body->flags & AF1_SOLID);
		skull->player = nullptr;
		players[0] = player_t();
	}

	TEST_F(AddonActions, AScoreItemAddsItsAmountToTheTouchersScore)
	{
		FActionMap map(ActionMap);
		AActor *toucher = map.Spawn("ActionProbe", 100, 100);
		toucher->Score = 10;
		AActor *item = map.Spawn("ScoreItem", 100, 100);
		ASSERT_NE(item, nullptr);
		Field<int>(item, "Amount") = 25;
		item->CallTouch(toucher);
		EXPECT_EQ(toucher->Score, 35);
		EXPECT_TRUE(item->IsDestroyed());
	}
} // namespace
