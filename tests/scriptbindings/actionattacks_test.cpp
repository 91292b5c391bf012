// The attack actions on the fixture room: melee reach and its sounds, the projectile spawner's
// aim modes and owner credit, bullets and the Wolfenstein hit chance with their draws predicted
// from the named generators, the railgun's range and restored pitch, the spray self-damage and
// the refire decision.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "actionfixture.h"
#include "gamesoundrecorder.h"
#include "simulation/records/player.h"
#include "simulation/records/psprite.h"

namespace
{
	using namespace actiontest;

	// GoogleTest builds a new fixture for each test, so the recorder starts empty every time.
	// Within one test it only grows, so the tests read it by index and by total count in the order
	// of the attacks.
	class ActionAttacks : public ActionTest
	{
	protected:
		// The attacks' sounds, by id.
		FGameSoundRecorder Sounds{9};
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

	// Height 32 and sideways offset 0 are fixed here, and the aim actor is the shooter's own
	// target. The result is null when the action fires nothing, which the tests without a target
	// rely on. Decimal literals make double arguments and whole ones int arguments, so a literal's
	// form matters.
	AActor *SpawnProjectile(AActor *self, const char *cls, int flags, double angle = 0, double pitch = 0)
	{
		return static_cast<AActor *>(Call<void *>(self, "A_SpawnProjectile",
		                                          {Cls(cls), VMValue(32.0), VMValue(0.0), VMValue(angle),
		                                           VMValue(flags), VMValue(pitch), VMValue(AAPTR_TARGET)}));
	}

	TEST_F(ActionAttacks, MeleeInReachDealsMeleeDamageWithItsSoundOutOfReachOnlyTheMissSound)
	{
		FActionMap map(ActionMap);
		// The near probe stands 40 units away and the far one about 424, so one call with the same
		// damage and sounds covers both sides of the reach test.
		AActor *self = map.Spawn("ActionProbe", 100, 100);
		AActor *near = map.Spawn("ActionProbe", 140, 100);
		AActor *far = map.Spawn("ActionProbe", 400, 400);
		self->target = near;
		CallVoid(self, "A_CustomMeleeAttack",
		         {VMValue(10), VMValue(5), VMValue(6), Name("None"), VMValue(0)});
		EXPECT_EQ(near->health, 90);
		EXPECT_EQ(near->DamageTypeReceived, FName("Melee")) << "no damage type means Melee";
		ASSERT_EQ(Sounds.Starts().size(), 1u);
		EXPECT_EQ(Sounds.Starts()[0].Channel, 1);
		EXPECT_EQ(Sounds.Starts()[0].Sound, 5);

		self->target = far;
		CallVoid(self, "A_CustomMeleeAttack",
		         {VMValue(10), VMValue(5), VMValue(6), Name("Fire"), VMValue(0)});
		EXPECT_EQ(far->health, 100);
		ASSERT_EQ(Sounds.Starts().size(), 2u);
		EXPECT_EQ(Sounds.Starts()[1].Sound, 6) << "out of reach: the miss sound alone";

		// The combo attack fires its missile instead, from the given height.
		CallVoid(self, "A_CustomComboAttack",
		         {Cls("SeekingBall"), VMValue(20.0), VMValue(10), VMValue(5), Name("None"), VMValue(0)});
		// The combo attack is called without a result, so its missile has to be found by walking
		// the map's actors. The target is still the far probe, which is what makes the attack
		// choose the missile.
		TThinkerIterator<AActor> it(map.Get());
		AActor *ball = nullptr;
		while (AActor *mo = it.Next())
			if (mo->GetClass() == PClassInfo::FindClass("SeekingBall")) ball = mo;
		ASSERT_NE(ball, nullptr);
		EXPECT_EQ(ball->target, self);
		EXPECT_EQ(ball->tracer, far) << "a seeker's tracer is the target";
		// Still the two sounds of the melee calls: sound 5 was passed to the combo attack as well,
		// but it does not start when the missile is fired.
		EXPECT_EQ(Sounds.Starts().size(), 2u);
	}

	TEST_F(ActionAttacks, TheSpawnerWithoutAnAimActorFiresOnlyAlongItsAngle)
	{
		FActionMap map(ActionMap);
		AActor *self = map.Spawn("AttackShooter", 100, 100, 90);
		EXPECT_EQ(SpawnProjectile(self, "AttackBall", 0), nullptr);
		// The state is kept so that the check below proves a real change. If the shooter had
		// already stood in its see state, comparing with that state alone would pass without a
		// jump.
		FState *before = self->curstate;
		EXPECT_EQ(SpawnProjectile(self, "AttackBall", 8), nullptr);
		const FName see("See");
		EXPECT_EQ(self->curstate, self->GetClass()->FindState(1, &see)) << "flag 8 returns to the see state";
		EXPECT_NE(before, self->curstate);

		// With flag 2 the missing target no longer matters. The angle argument 0 is added to the
		// shooter's facing of 90, so the whole speed of 10 goes along Y.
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
		// The speed of 10 is split by the pitch of 30 degrees: 10 * sin 30 = 5 goes upwards and 10
		// * cos 30, about 8.66, stays along the facing, which is Y.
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
		// A missile's target field holds whoever fired it. Setting it by hand makes this ball look
		// fired by the shooter, so the next missile must be credited to the shooter and not to the
		// ball.
		first->target = shooter;
		AActor *second = SpawnProjectile(first, "AttackBall", 2);
		ASSERT_NE(second, nullptr);
		EXPECT_EQ(second->target, shooter);

		AActor *a = map.Spawn("AttackBall", 300, 300);
		AActor *b = map.Spawn("AttackBall", 320, 300);
		// Two missiles that name each other as owner form a ring with no first shooter. A search
		// that followed the owners without a stop would hang here, so reaching the expectation is
		// the main result, and either ball is accepted as owner.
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
		// This is the first byte the bullet generator gives after seed 7. Drawing it moves the
		// generator, so the seed is set again before the attack. If the attack draws nothing, the
		// next draw is this same byte.
		const int first = Call<int>(self, "BulletByte", {VMValue(7)});
		CallVoid(self, "Seed", {VMValue(7)});
		CallVoid(self, "A_BulletAttack");
		EXPECT_EQ(Call<int>(self, "NextBullet"), first) << "missile damage 0: no bullet, no draw";
		ASSERT_EQ(Sounds.Starts().size(), 1u);
		EXPECT_EQ(Sounds.Starts()[0].Sound, 9);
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
		// The damage is a multiple of 3 from 3 to 15. A byte of 12, for example, gives 12 % 5 + 1
		// = 3, so 9 damage and a health of 991.
		EXPECT_EQ(target->health, 1000 - 3 * (r % 5 + 1));
	}

	// The chance is a limit for a random byte: a draw below it hits, a draw equal to it or above
	// misses.
	struct FWolfCase
	{
		const char *what;
		bool shadow;
		bool running;
		int chance; // the hit chance the case makes
	};

	TEST_F(ActionAttacks, TheWolfensteinHitChanceFollowsDistanceMovementAndShadows)
	{
		// The target is 128 units away and the block size passed is 128, so the distance is one
		// block and costs 8. That gives 248 when still, 152 when running and 248 >> 2 = 62 for a
		// shadow.
		const FWolfCase cases[] = {
		    {"still, one block away, not dodging", false, false, 256 - 8},
		    {"running", false, true, 160 - 8},
		    {"a shadow", true, false, (256 - 8) >> 2},
		};
		for (const FWolfCase &c : cases)
		{
			// Each case has a map of its own, so the target starts again at 100 health and no flag
			// or speed is carried over from the case before.
			FActionMap map(ActionMap);
			AActor *self = map.Spawn("AttackShooter", 100, 100);
			// Facing away: it cannot dodge what it does not look at.
			AActor *target = map.Spawn("ActionProbe", 228, 100, 0);
			self->target = target;
			if (c.shadow) target->flags |= AF1_SHADOW;
			if (c.running) target->Vel = DVector3(20, 0, 0);
			// A seed whose first byte just misses, and one whose first byte just hits.
			int miss = -1, hit = -1;
			// Both seeds are taken from the 8 values on either side of the limit. For a chance of
			// 248 the miss draws 248 to 255 and the hit 240 to 247. A chance wrong by one block's
			// worth, 8, would therefore turn one of the two shots around.
			for (int seed = 0; seed < 4000 && (miss < 0 || hit < 0); seed++)
			{
				const int b = Call<int>(self, "BulletByte", {VMValue(seed)});
				if (b >= c.chance && b < c.chance + 8 && miss < 0) miss = seed;
				if (b < c.chance && b >= c.chance - 8 && hit < 0) hit = seed;
			}
			// A seed left at -1 means the search found no byte in that window. Stopping here keeps
			// -1 from being used as a seed below.
			ASSERT_GE(miss, 0) << c.what;
			ASSERT_GE(hit, 0) << c.what;
			auto attack = [&](int seed)
			{
				CallVoid(self, "Seed", {VMValue(seed)});
				// The speed is part of the chance, so it is set again before each shot and both
				// shots meet the same movement.
				target->Vel = c.running ? DVector3(20, 0, 0) : DVector3(0, 0, 0);
				CallVoid(self, "A_WolfAttack",
				         {VMValue(1), VMValue(4), VMValue(1.0), VMValue(10), VMValue(128), VMValue(2),
				          VMValue(4), VMValue(160.0), Cls("BulletPuff")});
			};
			// The miss goes first, so the health is still exactly 100 when the hit is checked. One
			// block is nearer than both damage limits of 2 and 4 blocks, so the hit takes the full
			// 10.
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
		// The limit of 200 lies well below the chance of 224, so this shot hits for certain and
		// the test is about the damage alone.
		while (Call<int>(self, "BulletByte", {VMValue(seed)}) >= 200)
			seed++;
		CallVoid(self, "Seed", {VMValue(seed)});
		CallVoid(self, "A_WolfAttack",
		         {VMValue(1), VMValue(4), VMValue(1.0), VMValue(10), VMValue(64), VMValue(2), VMValue(4),
		          VMValue(160.0), Cls("BulletPuff")});
		// Four blocks reach both limits, 2 and 4, and the halving is done in whole numbers: 10
		// becomes 5, then 2, which leaves 98.
		EXPECT_EQ(target->health, 98) << "10 halved at point-blank and again at long range";

		// Maximum 0 without flag 1: both draws are taken and nothing is dealt.
		CallVoid(self, "Seed", {VMValue(seed)});
		CallVoid(self, "A_WolfAttack",
		         {VMValue(0), VMValue(4), VMValue(1.0), VMValue(0), VMValue(64), VMValue(2), VMValue(4),
		          VMValue(160.0), Cls("BulletPuff")});
		EXPECT_EQ(target->health, 98);
		// The shot before proved only that no damage was dealt. To count its draws, the third byte
		// is predicted here and the shot is repeated from the same seed: if the shot takes two
		// bytes, the next draw is this one.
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
		EXPECT_EQ(Sounds.Starts().size(), 3u) << "the sound plays on every shot";
	}

	TEST_F(ActionAttacks, TheRailgunReachesWithRangeZeroAndGivesThePitchBack)
	{
		FActionMap map(ActionMap);
		// The shooter faces 45 degrees with a pitch of 5, neither of which points at the target.
		// The hit therefore needs real aiming, and the checks can tell the angle, which stays
		// turned, from the pitch, which comes back.
		AActor *self = map.Spawn("AttackShooter", 50, 100, 45);
		AActor *target = map.Spawn("ActionProbe", 450, 100);
		self->target = target;
		self->pitch = 5;
		FString none;
		// Only the flags and the aim mode differ between the two shots. The damage is 30 and the
		// range stays 0 in both.
		auto rail = [&](int flags, int aim)
		{
			CallVoid(self, "A_CustomRailgun",
			         {VMValue(30), VMValue(0), VMValue(0), VMValue(0), VMValue(flags), VMValue(aim),
			          VMValue(0.0), Cls("BulletPuff"), VMValue(0.0), VMValue(0.0), VMValue(0.0), VMValue(0),
			          VMValue(0.0), VMValue(1.0), Ptr(nullptr), VMValue(0.0), VMValue(270), VMValue(0),
			          VMValue(0.0)});
		};
		// The second argument counts the bytes to skip, so 4 gives the fifth byte after seed 3.
		// Meeting that byte after the shot shows that exactly four were drawn.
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
		// At 128 units the loss equals the damage: 128 - 128 * 128 / 128 = 0. The damage goes to
		// the actor's target, not to the actor that makes the call.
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
		// The refire answers with this state when the shooter should stop, and with null when it
		// should go on firing.
		FState *leave = self->GetClass()->FindState(1, &yes);
		EXPECT_EQ(Call<void *>(self, "Refire", {VMValue(256)}), nullptr) << "chance 256 never leaves";
		EXPECT_EQ(Call<void *>(self, "Refire", {VMValue(0)}), nullptr) << "alive and in sight";
		target->health = 0;
		EXPECT_EQ(Call<void *>(self, "Refire", {VMValue(0)}), leave);
		self->target = nullptr;
		EXPECT_EQ(Call<void *>(self, "Refire", {VMValue(0)}), leave);
	}

	// A target a little to the side and above: the first look straight ahead passes it by, the
	// look 5.625 degrees to the left finds it and the missile climbs towards it.
	TEST_F(ActionAttacks, APlayerMissileAimsAtWhatTheSideLookFinds)
	{
		FActionMap map(ActionMap);
		AActor *self = map.Spawn("AttackShooter", 100, 100);
		AActor *target = map.Spawn("ActionProbe", 100 + 300 * std::cos(5.625 * M_PI / 180),
		                           100 + 300 * std::sin(5.625 * M_PI / 180));
		// Raised by 64 and kept there without gravity, the target can only be met by a missile
		// that climbs.
		target->pos.Z = 64;
		target->flags |= AF1_NOGRAVITY;
		AActor *found = nullptr;
		AActor *ball = self->SpawnPlayerMissile(PClassInfo::FindClass("AttackBall"), 1e37, 0, 0, 0, &found);
		ASSERT_NE(ball, nullptr);
		EXPECT_EQ(found, target);
		EXPECT_NEAR(ball->angle, 5.625, 1e-9);
		EXPECT_GT(ball->Vel.Z, 0) << "up towards the target";

		// Nothing to find: the shooter's own pitch, or level without free aim.
		target->Destroy();
		self->pitch = -10;
		// The variable still holds the destroyed target from the first shot, so the null checked
		// below also shows that the call clears it when it finds nothing.
		AActor *free = self->SpawnPlayerMissile(PClassInfo::FindClass("AttackBall"), 1e37, 0, 0, 0, &found);
		ASSERT_NE(free, nullptr);
		EXPECT_EQ(found, nullptr);
		EXPECT_NEAR(free->angle, 0, 1e-9);
		// On the actor itself a negative pitch looks up, so -10 gives a rise of 10 * sin 10, about
		// 1.74. The level shot below ignores the same pitch.
		EXPECT_NEAR(free->Vel.Z, 10 * std::sin(10 * M_PI / 180), 1e-6);
		AActor *level = self->SpawnPlayerMissile(PClassInfo::FindClass("AttackBall"), 1e37, 0, 0, 0, nullptr,
		                                         nullptr, true);
		ASSERT_NE(level, nullptr);
		EXPECT_NEAR(level->Vel.Z, 0, 1e-9);
	}

	// A missile's sub-missile aims up or down at what lies along its way, whatever the
	// spawner's own pitch.
	TEST_F(ActionAttacks, ASubMissileClimbsTowardsWhatItsAimFinds)
	{
		FActionMap map(ActionMap);
		AActor *spawner = map.Spawn("AttackBall", 100, 100);
		AActor *target = map.Spawn("ActionProbe", 400, 100);
		target->pos.Z = 64;
		target->flags |= AF1_NOGRAVITY;
		AActor *sub =
		    static_cast<AActor *>(Call<void *>(spawner, "SpawnSubMissile", {Cls("AttackBall"), Ptr(target)}));
		ASSERT_NE(sub, nullptr);
		EXPECT_GT(sub->Vel.Z, 0);
		target->Destroy();
		// The target is destroyed by now and must not be passed again, so the spawner is handed
		// over in its place.
		AActor *flat = static_cast<AActor *>(
		    Call<void *>(spawner, "SpawnSubMissile", {Cls("AttackBall"), Ptr(spawner)}));
		ASSERT_NE(flat, nullptr);
		EXPECT_NEAR(flat->Vel.Z, 0, 1e-9) << "nothing found: the spawner's own pitch";
	}
} // namespace

namespace
{
	using namespace actiontest;

	// A player's body holding a weapon, for the weapon attacks written in script.
	class WeaponAttacks : public ActionAttacks
	{
	protected:
		// Call this once per test: it copies the player before changing it, and a second call
		// would save the changed one. The ammunition goes through the normal pick-up. If that
		// fails, no item is held and AmmoLeft gives -1.
		void Arm(FActionMap &map)
		{
			Shooter = map.Spawn("ActionProbe", 100, 100);
			Gun = map.Spawn("AttackGun", 40, 40);
			Saved = players[0];
			players[0].mo = Shooter;
			players[0].ReadyWeapon = Gun;
			players[0].refire = 0;
			Shooter->player = &players[0];
			Ammo = map.Spawn("AttackAmmo", 40, 60);
			Call<int>(Ammo, "CallTryPickup", {VMValue(static_cast<const void *>(Shooter))});
			// Two shots, whatever the pick-up's own amount.
			if (AActor *held = Shooter->FindInventory(PClassInfo::FindClass("AttackAmmo")))
				Field<int>(held, "Amount") = 2;
		}
		// Gives the player back as it was; made after the map, so it runs before the map goes.
		struct FDisarm
		{
			WeaponAttacks *Test;
			~FDisarm()
			{
				// The player's weapon sprites have to go while the player record still holds them,
				// because the saved copy then overwrites it. The body's link is cut too, so it no
				// longer points at the restored player.
				players[0].DestroyPSprites();
				if (Test->Shooter != nullptr) Test->Shooter->player = nullptr;
				players[0] = Test->Saved;
			}
		};
		// An action of the weapon run for the player: self, invoker, no state information.
		void Fire(const char *name, std::vector<VMValue> args)
		{
			// The arguments are put in front in two steps, the weapon and the empty state
			// information first and the player's body last, which leaves the body at the very
			// front where the action expects self.
			args.insert(args.begin(), {VMValue(static_cast<const void *>(Gun)),
			                           VMValue(static_cast<const void *>(nullptr))});
			VMFunction *func = Method(Gun->GetClass(), name);
			ASSERT_NE(func, nullptr) << name;
			args.insert(args.begin(), VMValue(static_cast<const void *>(Shooter)));
			VMCall(func, args.data(), int(args.size()), nullptr, 0);
		}
		int AmmoLeft()
		{
			AActor *ammo = Shooter->FindInventory(PClassInfo::FindClass("AttackAmmo"));
			// Without the item the result is -1, which keeps a failed pick-up apart from
			// ammunition that is used up, 0.
			return ammo != nullptr ? Field<int>(ammo, "Amount") : -1;
		}
		AActor *Shooter = nullptr, *Gun = nullptr, *Ammo = nullptr;
		player_t Saved;
	};

	TEST_F(WeaponAttacks, BulletsPunchesAndRailsHitWhatTheyAimAtAndUseTheWeaponsAmmunition)
	{
		FActionMap map(ActionMap);
		Arm(map);
		FDisarm disarm{this};
		ASSERT_EQ(AmmoLeft(), 2);
		AActor *target = map.Spawn("ActionProbe", 200, 100);
		target->health = 1000;
		const VMValue none(static_cast<const void *>(nullptr));

		// One accurate bullet of exactly its damage (FBF_USEAMMO | FBF_NORANDOM).
		Fire("A_FireBullets", {VMValue(5.0), VMValue(5.0), VMValue(1), VMValue(10), Cls("BulletPuff"),
		                       VMValue(1 | 2), VMValue(0.0), none, VMValue(32.0), VMValue(0.0)});
		EXPECT_EQ(target->health, 990);
		EXPECT_EQ(AmmoLeft(), 1);

		// The rail, without ammunition.
		Fire("A_RailAttack",
		     {VMValue(25), VMValue(0), VMValue(0), VMValue(0), VMValue(0), VMValue(0), VMValue(0.0),
		      Cls("BulletPuff"), VMValue(0.0), VMValue(0.0), VMValue(0.0), VMValue(0), VMValue(1.0),
		      VMValue(1.0), none, VMValue(0.0), VMValue(270), VMValue(0)});
		// 990 less 25. The one shot left after the bullet is still there afterwards, as the check
		// after the missed punch shows.
		EXPECT_EQ(target->health, 965);

		// A punch out of reach misses and keeps the ammunition; in reach it hits and uses it.
		auto punch = [&]
		{
			Fire("A_CustomPunch", {VMValue(7), VMValue(1), VMValue(1), Cls("BulletPuff"), VMValue(0.0),
			                       VMValue(0.0), VMValue(0), none, VMValue(0), VMValue(0)});
		};
		punch();
		EXPECT_EQ(target->health, 965);
		EXPECT_EQ(AmmoLeft(), 1);
		// The target moves from 100 to 50 units away, which brings it within the punch's reach.
		// Then 965 less 7 is 958 and the last shot is used.
		target->SetOrigin(150, 100, 0, false);
		punch();
		EXPECT_EQ(target->health, 958);
		EXPECT_EQ(AmmoLeft(), 0);

		// Out of ammunition the weapon does not fire.
		Fire("A_FireBullets", {VMValue(0.0), VMValue(0.0), VMValue(1), VMValue(10), Cls("BulletPuff"),
		                       VMValue(1 | 2), VMValue(0.0), none, VMValue(32.0), VMValue(0.0)});
		EXPECT_EQ(target->health, 958);
	}

	TEST_F(WeaponAttacks, AFiredProjectileBelongsToThePlayerAndFliesAtTheAimedPitch)
	{
		FActionMap map(ActionMap);
		Arm(map);
		FDisarm disarm{this};
		Shooter->pitch = 0;
		VMFunction *func = Method(Gun->GetClass(), "A_FireProjectile");
		ASSERT_NE(func, nullptr);
		// The call is made by hand because Fire throws the result away and the missile is needed
		// here. The first three arguments keep the same order: body, weapon, no state information.
		std::vector<VMValue> args = {VMValue(static_cast<const void *>(Shooter)),
		                             VMValue(static_cast<const void *>(Gun)),
		                             VMValue(static_cast<const void *>(nullptr)),
		                             Cls("AttackBall"),
		                             VMValue(90.0),
		                             VMValue(0),
		                             VMValue(0.0),
		                             VMValue(0.0),
		                             VMValue(4),
		                             VMValue(0.0)};
		void *result = nullptr;
		VMReturn ret(&result);
		VMCall(func, args.data(), int(args.size()), &ret, 1);
		auto *ball = static_cast<AActor *>(result);
		ASSERT_NE(ball, nullptr);
		EXPECT_EQ(ball->target, Shooter);
		EXPECT_NEAR(ball->Vel.X, 0, 1e-6) << "turned by the angle argument";
		EXPECT_NEAR(ball->Vel.Y, 10, 1e-6);
		EXPECT_EQ(AmmoLeft(), 2) << "useammo false";

		// A grenade thrown from the weapon: xyvel 10 along a slightly wobbled angle, zvel 5.
		VMFunction *grenade = Method(Gun->GetClass(), "A_ThrowGrenade");
		ASSERT_NE(grenade, nullptr);
		std::vector<VMValue> throwArgs = {VMValue(static_cast<const void *>(Shooter)),
		                                  VMValue(static_cast<const void *>(Gun)),
		                                  VMValue(static_cast<const void *>(nullptr)),
		                                  Cls("AttackBall"),
		                                  VMValue(0.0),
		                                  VMValue(10.0),
		                                  VMValue(5.0),
		                                  VMValue(1)};
		int thrown = 0;
		VMReturn thrownRet(&thrown);
		VMCall(grenade, throwArgs.data(), int(throwArgs.size()), &thrownRet, 1);
		EXPECT_EQ(thrown, 1);
		EXPECT_EQ(AmmoLeft(), 1) << "thrown from the weapon with its ammunition";
		TThinkerIterator<AActor> it(map.Get());
		AActor *last = nullptr;
		// The grenade action returns only a number, so the thrown ball is searched for. The first
		// projectile has the same class and may still be on the map, so it is left out.
		while (AActor *mo = it.Next())
			if (mo->GetClass() == PClassInfo::FindClass("AttackBall") && mo != ball) last = mo;
		ASSERT_NE(last, nullptr);
		EXPECT_EQ(last->target, Shooter);
		EXPECT_NEAR(last->Vel.Z, 5, 1e-6);
		// The wobble turns the flight and so moves speed between X and Y, but the length of the
		// two together stays 10. The turn itself is at most 4 steps of 360 / 256, which is 5.625
		// degrees.
		EXPECT_NEAR(std::hypot(last->Vel.X, last->Vel.Y), 10, 1e-6);
		EXPECT_LE(std::fabs(last->angle), 4 * 360. / 256);
	}
} // namespace
