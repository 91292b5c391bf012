// The attack actions on the fixture room: melee reach and its sounds, the projectile spawner's
// aim modes and owner credit, bullets and the Wolfenstein hit chance with their draws predicted
// from the named generators, the railgun's range and restored pitch, the spray self-damage and
// the refire decision.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "actionfixture.h"
#include "services/soundservice.h"

namespace
{
	using namespace actiontest;

	class FRecordingSounds : public FNullSoundService
	{
	public:
		struct FStart
		{
			int channel, sound;
		};
		std::vector<FStart> Starts;
		void StartActorSound(AActor *, int channel, int, int sound, double, double, double, double) override
		{
			Starts.push_back({channel, sound});
		}
	};

	class ActionAttacks : public ActionTest
	{
	protected:
		void SetUp() override
		{
			ActionTest::SetUp();
			SoundService.Install(&Sounds);
		}
		void TearDown() override
		{
			SoundService.Install(nullptr);
			ActionTest::TearDown();
		}
		FRecordingSounds Sounds;
	};

	VMValue Cls(const char *name)
	{
		return VMValue(static_cast<const void *>(PClassInfo::FindClass(name)));
	}
	VMValue Ptr(const void *p)
	{
		return VMValue(p);
	}

	constexpr int AAPTR_TARGET = 2;

	AActor *SpawnProjectile(AActor *self, const char *cls, int flags, double angle = 0, double pitch = 0)
	{
		return static_cast<AActor *>(Call<void *>(self, "A_SpawnProjectile",
		                                          {Cls(cls), VMValue(32.0), VMValue(0.0), VMValue(angle),
		                                           VMValue(flags), VMValue(pitch), VMValue(AAPTR_TARGET)}));
	}

	TEST_F(ActionAttacks, MeleeInReachDealsMeleeDamageWithItsSoundOutOfReachOnlyTheMissSound)
	{
		FActionMap map(ActionMap);
		AActor *self = map.Spawn("ActionProbe", 100, 100);
		AActor *near = map.Spawn("ActionProbe", 140, 100);
		AActor *far = map.Spawn("ActionProbe", 400, 400);
		self->target = near;
		CallVoid(self, "A_CustomMeleeAttack",
		         {VMValue(10), VMValue(5), VMValue(6), Name("None"), VMValue(0)});
		EXPECT_EQ(near->health, 90);
		EXPECT_EQ(near->DamageTypeReceived, FName("Melee")) << "no damage type means Melee";
		ASSERT_EQ(Sounds.Starts.size(), 1u);
		EXPECT_EQ(Sounds.Starts[0].channel, 1);
		EXPECT_EQ(Sounds.Starts[0].sound, 5);

		self->target = far;
		CallVoid(self, "A_CustomMeleeAttack",
		         {VMValue(10), VMValue(5), VMValue(6), Name("Fire"), VMValue(0)});
		EXPECT_EQ(far->health, 100);
		ASSERT_EQ(Sounds.Starts.size(), 2u);
		EXPECT_EQ(Sounds.Starts[1].sound, 6) << "out of reach: the miss sound alone";

		// The combo attack fires its missile instead, from the given height.
		CallVoid(self, "A_CustomComboAttack",
		         {Cls("SeekingBall"), VMValue(20.0), VMValue(10), VMValue(5), Name("None"), VMValue(0)});
		TThinkerIterator<AActor> it(map.Get());
		AActor *ball = nullptr;
		while (AActor *mo = it.Next())
			if (mo->GetClass() == PClassInfo::FindClass("SeekingBall")) ball = mo;
		ASSERT_NE(ball, nullptr);
		EXPECT_EQ(ball->target, self);
		EXPECT_EQ(ball->tracer, far) << "a seeker's tracer is the target";
		EXPECT_EQ(Sounds.Starts.size(), 2u);
	}

	TEST_F(ActionAttacks, TheSpawnerWithoutAnAimActorFiresOnlyAlongItsAngle)
	{
		FActionMap map(ActionMap);
		AActor *self = map.Spawn("AttackShooter", 100, 100, 90);
		EXPECT_EQ(SpawnProjectile(self, "AttackBall", 0), nullptr);
		FState *before = self->curstate;
		EXPECT_EQ(SpawnProjectile(self, "AttackBall", 8), nullptr);
		const FName see("See");
		EXPECT_EQ(self->curstate, self->GetClass()->FindState(1, &see)) << "flag 8 returns to the see state";
		EXPECT_NE(before, self->curstate);

		AActor *ball = SpawnProjectile(self, "AttackBall", 2);
		ASSERT_NE(ball, nullptr);
		EXPECT_NEAR(ball->angle, 90, 1e-9);
		EXPECT_NEAR(ball->Vel.X, 0, 1e-9);
		EXPECT_NEAR(ball->Vel.Y, 10, 1e-9);
		EXPECT_NEAR(ball->Vel.Z, 0, 1e-9);
		EXPECT_EQ(ball->target, self);

		// Flag 16 with pitch 30 and flag 256: the vertical speed counts upwards.
		AActor *up = SpawnProjectile(self, "AttackBall", 2 | 256, 0, 30);
		ASSERT_NE(up, nullptr);
		EXPECT_NEAR(up->Vel.Z, 5, 1e-6);
		EXPECT_NEAR(up->Vel.Y, 10 * std::cos(M_PI / 6), 1e-6);
		// The older spawner counts pitch upwards too.
		AActor *older = static_cast<AActor *>(Call<void *>(self, "Missile", {VMValue(2)}));
		ASSERT_NE(older, nullptr);
		EXPECT_NEAR(older->Vel.Z, 0, 1e-9);
	}

	TEST_F(ActionAttacks, AMissileFiringAMissileCreditsTheFirstShooterAndARingEnds)
	{
		FActionMap map(ActionMap);
		AActor *shooter = map.Spawn("AttackShooter", 100, 100);
		AActor *first = map.Spawn("AttackBall", 200, 200);
		first->target = shooter;
		AActor *second = SpawnProjectile(first, "AttackBall", 2);
		ASSERT_NE(second, nullptr);
		EXPECT_EQ(second->target, shooter);

		AActor *a = map.Spawn("AttackBall", 300, 300);
		AActor *b = map.Spawn("AttackBall", 320, 300);
		a->target = b;
		b->target = a;
		AActor *third = SpawnProjectile(a, "AttackBall", 2);
		ASSERT_NE(third, nullptr);
		EXPECT_TRUE(third->target == a || third->target == b);
	}

	TEST_F(ActionAttacks, BulletsDrawThreeBytesEachAndNoneForNoDamage)
	{
		FActionMap map(ActionMap);
		AActor *self = map.Spawn("AttackShooter", 100, 100);
		AActor *target = map.Spawn("ActionProbe", 200, 100);
		target->health = 1000;
		self->target = target;
		self->AttackSound = FSoundIndex(9);
		self->Damage = 0;
		const int first = Call<int>(self, "BulletByte", {VMValue(7)});
		CallVoid(self, "Seed", {VMValue(7)});
		CallVoid(self, "A_BulletAttack");
		EXPECT_EQ(Call<int>(self, "NextBullet"), first) << "missile damage 0: no bullet, no draw";
		ASSERT_EQ(Sounds.Starts.size(), 1u);
		EXPECT_EQ(Sounds.Starts[0].sound, 9);
		EXPECT_EQ(target->health, 1000);

		self->Damage = 1;
		// One bullet: two bytes spread it, the third is its damage.
		const int r = [&]
		{
			CallVoid(self, "Seed", {VMValue(7)});
			Call<int>(self, "NextBullet");
			Call<int>(self, "NextBullet");
			return Call<int>(self, "NextBullet");
		}();
		CallVoid(self, "Seed", {VMValue(7)});
		CallVoid(self, "A_BulletAttack");
		EXPECT_EQ(target->health, 1000 - 3 * (r % 5 + 1));
	}

	struct FWolfCase
	{
		const char *what;
		bool shadow;
		bool running;
		int chance; // the hit chance the case makes
	};

	TEST_F(ActionAttacks, TheWolfensteinHitChanceFollowsDistanceMovementAndShadows)
	{
		const FWolfCase cases[] = {
		    {"still, one block away, not dodging", false, false, 256 - 8},
		    {"running", false, true, 160 - 8},
		    {"a shadow", true, false, (256 - 8) >> 2},
		};
		for (const FWolfCase &c : cases)
		{
			FActionMap map(ActionMap);
			AActor *self = map.Spawn("AttackShooter", 100, 100);
			// Facing away: it cannot dodge what it does not look at.
			AActor *target = map.Spawn("ActionProbe", 228, 100, 0);
			self->target = target;
			if (c.shadow) target->flags |= AF1_SHADOW;
			if (c.running) target->Vel = DVector3(20, 0, 0);
			// A seed whose first byte just misses, and one whose first byte just hits.
			int miss = -1, hit = -1;
			for (int seed = 0; seed < 4000 && (miss < 0 || hit < 0); seed++)
			{
				const int b = Call<int>(self, "BulletByte", {VMValue(seed)});
				if (b >= c.chance && b < c.chance + 8 && miss < 0) miss = seed;
				if (b < c.chance && b >= c.chance - 8 && hit < 0) hit = seed;
			}
			ASSERT_GE(miss, 0) << c.what;
			ASSERT_GE(hit, 0) << c.what;
			auto attack = [&](int seed)
			{
				CallVoid(self, "Seed", {VMValue(seed)});
				target->Vel = c.running ? DVector3(20, 0, 0) : DVector3(0, 0, 0);
				CallVoid(self, "A_WolfAttack",
				         {VMValue(1), VMValue(4), VMValue(1.0), VMValue(10), VMValue(128), VMValue(2),
				          VMValue(4), VMValue(160.0), Cls("BulletPuff")});
			};
			attack(miss);
			EXPECT_EQ(target->health, 100) << c.what;
			attack(hit);
			EXPECT_EQ(target->health, 90) << c.what;
		}
	}

	TEST_F(ActionAttacks, TheWolfensteinDamageHalvesTwiceFarAwayAndNoMaximumDealsNothing)
	{
		FActionMap map(ActionMap);
		AActor *self = map.Spawn("AttackShooter", 100, 100);
		AActor *target = map.Spawn("ActionProbe", 356, 100);
		self->target = target;
		// Four blocks of 64: chance 256 - 32; a seed drawing below it.
		int seed = 0;
		while (Call<int>(self, "BulletByte", {VMValue(seed)}) >= 200)
			seed++;
		CallVoid(self, "Seed", {VMValue(seed)});
		CallVoid(self, "A_WolfAttack",
		         {VMValue(1), VMValue(4), VMValue(1.0), VMValue(10), VMValue(64), VMValue(2), VMValue(4),
		          VMValue(160.0), Cls("BulletPuff")});
		EXPECT_EQ(target->health, 98) << "10 halved at point-blank and again at long range";

		// Maximum 0 without flag 1: both draws are taken and nothing is dealt.
		CallVoid(self, "Seed", {VMValue(seed)});
		CallVoid(self, "A_WolfAttack",
		         {VMValue(0), VMValue(4), VMValue(1.0), VMValue(0), VMValue(64), VMValue(2), VMValue(4),
		          VMValue(160.0), Cls("BulletPuff")});
		EXPECT_EQ(target->health, 98);
		const int third = [&]
		{
			CallVoid(self, "Seed", {VMValue(seed)});
			Call<int>(self, "NextBullet");
			Call<int>(self, "NextBullet");
			return Call<int>(self, "NextBullet");
		}();
		CallVoid(self, "Seed", {VMValue(seed)});
		CallVoid(self, "A_WolfAttack",
		         {VMValue(0), VMValue(4), VMValue(1.0), VMValue(0), VMValue(64), VMValue(2), VMValue(4),
		          VMValue(160.0), Cls("BulletPuff")});
		EXPECT_EQ(Call<int>(self, "NextBullet"), third);
		EXPECT_EQ(Sounds.Starts.size(), 3u) << "the sound plays on every shot";
	}

	TEST_F(ActionAttacks, TheRailgunReachesWithRangeZeroAndGivesThePitchBack)
	{
		FActionMap map(ActionMap);
		AActor *self = map.Spawn("AttackShooter", 50, 100, 45);
		AActor *target = map.Spawn("ActionProbe", 450, 100);
		self->target = target;
		self->pitch = 5;
		FString none;
		auto rail = [&](int flags, int aim)
		{
			CallVoid(self, "A_CustomRailgun",
			         {VMValue(30), VMValue(0), VMValue(0), VMValue(0), VMValue(flags), VMValue(aim),
			          VMValue(0.0), Cls("BulletPuff"), VMValue(0.0), VMValue(0.0), VMValue(0.0), VMValue(0),
			          VMValue(0.0), VMValue(1.0), Ptr(nullptr), VMValue(0.0), VMValue(270), VMValue(0),
			          VMValue(0.0)});
		};
		const int fifth = Call<int>(self, "RailByte", {VMValue(3), VMValue(4)});
		CallVoid(self, "Seed", {VMValue(3)});
		rail(0, 1);
		EXPECT_EQ(target->health, 70) << "range 0 is 8192 units";
		EXPECT_DOUBLE_EQ(self->pitch, 5);
		EXPECT_NEAR(self->angle, 0, 1e-6) << "aimed at the target";
		EXPECT_EQ(Call<int>(self, "NextRail"), fifth) << "four spread draws";

		// Explicit angles draw nothing; aim 0 keeps the actor's own angle, which misses here.
		const int first = Call<int>(self, "RailByte", {VMValue(3), VMValue(0)});
		CallVoid(self, "Seed", {VMValue(3)});
		self->angle = 90;
		rail(4, 0);
		EXPECT_EQ(target->health, 70);
		EXPECT_DOUBLE_EQ(self->angle, 90);
		EXPECT_EQ(Call<int>(self, "NextRail"), first);
	}

	TEST_F(ActionAttacks, SpraySelfDamageFallsWithDistanceAndStopsAtTheEdge)
	{
		FActionMap map(ActionMap);
		AActor *self = map.Spawn("ActionProbe", 100, 100);
		AActor *edge = map.Spawn("ActionProbe", 228, 100);
		self->target = edge;
		CallVoid(self, "A_RadiusDamageSelf", {VMValue(128), VMValue(128.0), VMValue(0), Ptr(nullptr)});
		EXPECT_EQ(edge->health, 100) << "exactly at the distance: nothing";

		AActor *near = map.Spawn("ActionProbe", 100, 164);
		self->target = near;
		CallVoid(self, "A_RadiusDamageSelf", {VMValue(80), VMValue(128.0), VMValue(0), Cls("AttackFlash")});
		EXPECT_EQ(near->health, 100 - (80 - 40)) << "80 less 80 * 64 / 128";
		EXPECT_EQ(near->DamageTypeReceived, FName("Scorch")) << "the flash's damage type";
	}

	TEST_F(ActionAttacks, TheRefireKeepsFiringAtALiveSeenTargetAndLeavesOtherwise)
	{
		FActionMap map(ActionMap);
		AActor *self = map.Spawn("AttackShooter", 100, 100);
		AActor *target = map.Spawn("ActionProbe", 200, 100);
		self->target = target;
		const FName yes("Yes");
		FState *leave = self->GetClass()->FindState(1, &yes);
		EXPECT_EQ(Call<void *>(self, "Refire", {VMValue(256)}), nullptr) << "chance 256 never leaves";
		EXPECT_EQ(Call<void *>(self, "Refire", {VMValue(0)}), nullptr) << "alive and in sight";
		target->health = 0;
		EXPECT_EQ(Call<void *>(self, "Refire", {VMValue(0)}), leave);
		self->target = nullptr;
		EXPECT_EQ(Call<void *>(self, "Refire", {VMValue(0)}), leave);
	}
} // namespace
