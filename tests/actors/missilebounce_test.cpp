// Missiles in flight and at their end: explosion counts, damage rolls, homing turns, wall and
// floor bounces, falling damage and the water level, on small text-map rooms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "framework/utility/random.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/actors/actorangles.h"
#include "simulation/actors/actortic.h"
#include "simulation/records/actortickservice.h"
#include "simulation/records/levellocals.h"
#include "movetest_helpers.h"
#include "simulation/actors/sectorcrush.h"
#include "simulation/world/playsimservice.h"

namespace
{
	using movetest::FMoveMap;

	// One square room of `size`, floor 0, ceiling 256; the east wall's special is `eastSpecial`.
	std::string Room(double size = 512, int eastSpecial = 0)
	{
		// std::to_string prints a double with six decimals, so 512 becomes "512.000000", which the
		// text map reads as a coordinate.
		const std::string s = std::to_string(size);
		// The vertices run clockwise, (0,0), (0,s), (s,s), (s,0), so the front side of each line
		// faces into the room, and the third line, from (s,s) to (s,0), is the east wall. The
		// second sector has no sidedef: it takes no space in the room and serves the water tests
		// as the sector whose planes they lend to the first.
		std::string text = "namespace = \"Korva\";\n"
		                   "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = " +
		                   s + "; }\nvertex { x = " + s + "; y = " + s + "; } vertex { x = " + s +
		                   "; y = 0.0; }\n"
		                   "sector { heightfloor = 0; heightceiling = 256; texturefloor = \"FLAT\"; "
		                   "textureceiling = \"FLAT\"; }\n"
		                   "sector { heightfloor = 0; heightceiling = 256; texturefloor = \"FLAT\"; "
		                   "textureceiling = \"FLAT\"; }\n"
		                   "sidedef { sector = 0; texturemiddle = \"WALL\"; }\n"
		                   "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }\n"
		                   "linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }\n"
		                   "linedef { v1 = 2; v2 = 3; sidefront = 0; blocking = true; special = " +
		                   std::to_string(eastSpecial) +
		                   "; }\n"
		                   "linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }\n";
		return text;
	}

	// Keeps the tick service installed for one scope. The tests declare it before their map, so
	// the map and its actors are torn down first, while the service is still there.
	struct FTickService
	{
		FTickService() { Actors_InstallTickService(); }
		~FTickService() { ActorTickService.Install(nullptr); }
	};

	// Damage as the play simulation would be asked for it.
	struct FDamageRecorder : FNullPlaySimService
	{
		struct FHit
		{
			AActor *target;
			int damage;
			FName mod;
		};
		std::vector<FHit> Hits;
		// Installing itself makes the recorder the receiver of damage from here on. The tests
		// declare it after the map, so it is uninstalled before the map goes.
		FDamageRecorder() { PlaySimService.Install(this); }
		~FDamageRecorder() override { PlaySimService.Install(nullptr); }
		// Notes the hit and reports the full damage as dealt without touching the target's health,
		// so a victim survives even a killing blow and the test can look at the raw amount.
		int DamageMobj(AActor *target, AActor *, AActor *, int damage, FName mod, int) override
		{
			Hits.push_back({target, damage, mod});
			return damage;
		}
	};

	// The state is static because actors keep a pointer to it after this returns, and all of them
	// share it. Tics of -1 hold it for good, so no state change disturbs a flight; a test that
	// wants an actor gone needs an impact or Destroy.
	FState *Standing()
	{
		static FState standing;
		standing.Tics = -1;
		standing.UseFlags = SUF_ACTOR;
		standing.sprite = 10;
		return &standing;
	}

	// A missile in level flight at `vel`. With NOGRAVITY and a friction of 1 the velocity changes
	// only through what the missile meets, and bounce factors of 1 give back the full speed unless
	// a test lowers them. Speed is kept equal to the length of `vel`, which the homing test relies
	// on.
	AActor *Missile(FMoveMap &map, double x, double y, double z, const DVector3 &vel)
	{
		AActor *a = map.Actor(x, y, 8, 8);
		a->flags |= AF1_MISSILE | AF1_NOGRAVITY | AF1_DROPOFF;
		a->Gravity = 1;
		a->Friction = 1;
		a->bouncefactor = a->wallbouncefactor = 1;
		EXPECT_TRUE(a->SetState(Standing()));
		a->pos.Z = z;
		a->Vel = vel;
		a->Speed = vel.Length();
		return a;
	}

	TEST(MissileImpact, AnExplocountMissileExplodesOnTheThirdCall)
	{
		FMoveMap map(Room());
		AActor *a = Missile(map, 100, 100, 32, {4, 0, 0});
		a->flags3 |= AF3_EXPLOCOUNT;
		// With a threshold of 3 the first two calls are only counted, and the missile keeps its
		// flag and velocity; the third one goes through.
		a->DefThreshold = 3;
		a->ExplodeMissile(nullptr, nullptr);
		a->ExplodeMissile(nullptr, nullptr);
		ASSERT_FALSE(a->IsDestroyed());
		EXPECT_TRUE(a->flags & AF1_MISSILE);
		EXPECT_EQ(a->Vel.X, 4) << "still flying after two calls";
		a->ExplodeMissile(nullptr, nullptr);
		// A class without a death state leaves nothing behind once it explodes.
		EXPECT_TRUE(a->IsDestroyed());
	}

	// The mask keeps a roll of 0 to 7, the add makes it 1 to 8, and the damage of 3 multiplies
	// that: 1 * 3 = 3 at the least and 8 * 3 = 24 at the most.
	TEST(MissileImpact, DamageWithMask7AndAdd1OnDamage3RunsFrom3To24)
	{
		FMoveMap map(Room());
		AActor *a = Missile(map, 100, 100, 32, {4, 0, 0});
		a->Damage = 3;
		int low = 1000, high = 0;
		// Each end comes up about once in eight rolls, so 400 rolls all but surely show both.
		for (int i = 0; i < 400; i++)
		{
			const int d = a->GetMissileDamage(7, 1);
			EXPECT_EQ(d % 3, 0);
			low = std::min(low, d);
			high = std::max(high, d);
		}
		EXPECT_EQ(low, 3);
		EXPECT_EQ(high, 24);
		EXPECT_EQ(a->GetMissileDamage(0, 5), 15) << "mask 0: add times damage, no roll";
	}

	TEST(MissileImpact, ASeekerTurnsByItsLimitOrTheWholeAngleWithinTheThreshold)
	{
		FMoveMap map(Room(1024));
		struct
		{
			// The threshold is 20 and the limit 10. A target 30 degrees off is beyond the
			// threshold, so the turn is cut to 10; one 16 degrees off is within it and is faced at
			// once, although 16 is more than the limit.
			double off, turned;
		} cases[] = {{30, 10}, {16, 16}, {-30, -10}, {-16, -16}};
		for (const auto &c : cases)
		{
			AActor *seeker = Missile(map, 200, 500, 32, {10, 0, 0});
			AActor *target = map.Monster(200 + 400 * std::cos(c.off * M_PI / 180),
			                             500 + 400 * std::sin(c.off * M_PI / 180));
			// Puts the middles of both actors at the same height, so the chase is a matter of the
			// horizontal angle alone.
			target->pos.Z = 32 - target->Height / 2 + seeker->Height / 2;
			seeker->angle = 0;
			seeker->tracer = target;
			EXPECT_TRUE(seeker->SeekerMissile(false, false, 20, 10));
			EXPECT_NEAR(seeker->angle, c.turned, 1e-6) << c.off;
			EXPECT_NEAR(seeker->Vel.Length(), 10, 1e-3);
			seeker->Destroy();
			target->Destroy();
		}
	}

	TEST(MissileImpact, AShieldReflectorTurnsBackOnlyWhatComesFromItsFront)
	{
		FMoveMap map(Room());
		AActor *shield = map.Monster(300, 256);
		shield->flags2 |= AF2_REFLECTIVE;
		shield->flags4 |= AF4_SHIELDREFLECT;
		shield->angle = 180;
		AActor *front = Missile(map, 250, 256, 32, {8, 0, 0});
		front->angle = 0;
		// The angle goes in as the bearing from the shield to the missile and comes out as the new
		// course. Here it is 180, which the shield faces, and the result is 45 degrees to one side
		// or the other: 135 or 225. A return of false means reflected.
		double angle = 180;
		EXPECT_FALSE(front->AdjustReflectionAngle(shield, angle)) << "head-on: reflected";
		EXPECT_TRUE(angle == 135 || angle == 225);
		AActor *side = Missile(map, 300, 200, 32, {0, 8, 0});
		side->angle = 90;
		angle = 270; // from the shield to a missile coming up from the south
		// The bearing of 270 is 90 degrees away from the shield's facing of 180.
		EXPECT_TRUE(side->AdjustReflectionAngle(shield, angle)) << "more than 45 degrees off its facing";
	}

	// A reflector that sends missiles back at their shooter makes them face it as a monster faces
	// its target: a shooter in shadow gets a missile whose aim is spoiled by two "FaceTarget"
	// draws, and one in plain sight an exact one.
	TEST(MissileImpact, AnAimReflectedMissileFacesItsShooterWithTheShadowJitter)
	{
		FMoveMap map(Room());
		AActor *reflector = map.Monster(300, 256);
		reflector->flags2 |= AF2_REFLECTIVE;
		reflector->flags7 |= AF7_AIMREFLECT;
		AActor *shooter = map.Monster(100, 100);
		// This factor and the missile's own ShadowAimFactor are 1, so the jitter comes through
		// unscaled.
		shooter->ShadowPenaltyFactor = 1;
		AActor *missile = Missile(map, 250, 256, 32, {8, 0, 0});
		missile->ShadowAimFactor = 1;
		missile->target = shooter;
		const double facing = VectorAngle(shooter->pos.X - missile->pos.X, shooter->pos.Y - missile->pos.Y);
		FNamedRNG *reflect = FNamedRNG::FindOrCreate("Reflect");
		FNamedRNG *face = FNamedRNG::FindOrCreate("FaceTarget");

		double angle = 180;
		missile->angle = 0;
		EXPECT_FALSE(missile->AdjustReflectionAngle(reflector, angle));
		// Comparing the normalized difference keeps a wrap past a full turn from looking like an
		// error.
		EXPECT_NEAR(NormalizedAngle(missile->angle - facing), 0, 1e-9)
		    << "a shooter in plain sight is faced exactly";

		// Seeds whose two draws differ, so that the jitter shows.
		int seed = 1;
		for (;; seed++)
		{
			face->Reseed(seed);
			const int d1 = int(face->GenRand32() & 255), d2 = int(face->GenRand32() & 255);
			if (d1 != d2) break;
		}
		// The search has used up the draws of this seed, so it is set again to read them and once
		// more to let the reflection draw the same two.
		face->Reseed(seed);
		const int d1 = int(face->GenRand32() & 255), d2 = int(face->GenRand32() & 255);
		face->Reseed(seed);
		reflect->Reseed(7);
		shooter->flags |= AF1_SHADOW;
		missile->angle = 0;
		angle = 180;
		EXPECT_FALSE(missile->AdjustReflectionAngle(reflector, angle));
		// The first draw minus the second, in steps of 45/256 degrees: a difference of 64 turns
		// the aim by 11.25 degrees. Swapping the draws would flip the sign.
		EXPECT_NEAR(NormalizedAngle(missile->angle - facing), (d1 - d2) * (45.0 / 256), 1e-9)
		    << "a shooter in shadow spoils the aim back at it";
	}

	TEST(Bouncing, ABouncerWithCount2BouncesOnceAndEndsAtTheSecondWall)
	{
		FTickService service;
		FMoveMap map(Room(256));
		AActor *a = Missile(map, 128, 128, 32, {12, 0, 0});
		a->BounceFlags |= ABF_BOUNCEONWALLS;
		// The count includes the impact that ends the flight: the first wall lowers it from 2 to
		// 1, the second finds 1 and destroys the missile.
		a->bouncecount = 2;
		int tics = 0;
		while (!a->IsDestroyed() && a->Vel.X > 0 && tics < 40)
		{
			a->Tick();
			tics++;
		}
		ASSERT_FALSE(a->IsDestroyed()) << "the first wall turns it back";
		EXPECT_NEAR(a->Vel.X, -12, 1e-6);
		EXPECT_NEAR(a->Vel.Y, 0, 1e-6);
		EXPECT_EQ(a->bouncecount, 1);
		// The tic counter runs on from the first loop. Crossing the whole room takes at most 256 /
		// 12, about 22 tics, so the limit of 80 is reached only if the missile fails to end.
		while (!a->IsDestroyed() && tics < 80)
		{
			a->Tick();
			tics++;
		}
		EXPECT_TRUE(a->IsDestroyed()) << "the second wall ends it";
	}

	// A wall bounce factor of 1 would send the missile back at 0.5, but a wall bounce has a least
	// speed of 2.
	TEST(Bouncing, ASlowWallBounceLeavesAtSpeed2)
	{
		FTickService service;
		FMoveMap map(Room(256));
		AActor *a = Missile(map, 240, 128, 32, {0.5, 0, 0});
		a->BounceFlags |= ABF_BOUNCEONWALLS;
		for (int i = 0; i < 20 && a->Vel.X > 0; i++)
			a->Tick();
		ASSERT_FALSE(a->IsDestroyed());
		EXPECT_NEAR(a->Vel.X, -2, 1e-6);
	}

	TEST(Bouncing, AMissileHittingAHorizonWallVanishesWithoutBouncing)
	{
		FTickService service;
		// The 9 goes to the east wall as its special and makes it the horizon. The missile may
		// bounce off walls, so its end shows that the horizon is tested before the bounce.
		FMoveMap map(Room(256, 9));
		AActor *a = Missile(map, 200, 128, 32, {12, 0, 0});
		a->BounceFlags |= ABF_BOUNCEONWALLS;
		for (int i = 0; i < 10 && !a->IsDestroyed(); i++)
			a->Tick();
		EXPECT_TRUE(a->IsDestroyed());
	}

	TEST(Bouncing, AFloorBounceReflectsAndScalesByTheBounceFactor)
	{
		FTickService service;
		FMoveMap map(Room(256));
		// From height 4 a step of -8 would end at -4, so the floor is met within one tic. The
		// missile is set on the floor at 0 and leaves with 8 * 0.5 = 4 upwards.
		AActor *a = Missile(map, 128, 128, 4, {0, 0, -8});
		a->BounceFlags |= ABF_BOUNCEONFLOORS;
		a->bouncefactor = 0.5;
		a->Tick();
		ASSERT_FALSE(a->IsDestroyed());
		EXPECT_EQ(a->pos.Z, 0);
		EXPECT_EQ(a->Vel.Z, 4);
		a->bouncecount = 1;
		a->Vel.Z = -8;
		a->pos.Z = 4;
		a->Tick();
		EXPECT_TRUE(a->IsDestroyed()) << "bouncecount 1: the next floor ends it";
	}

	TEST(Falling, MonsterFallingDamageIs42At30AndAKillAt36)
	{
		FTickService service;
		FMoveMap map(Room(256));
		FDamageRecorder damage;
		map->flags2 |= 0x100;
		map->flags3 |= 0x200;
		struct
		{
			double speed;
			int damage;
		} cases[] = {{-30, 42}, {-36, 1000000}, {-20, 0}};
		for (const auto &c : cases)
		{
			// One recorder serves all the cases, so the hits of the previous one must go first.
			damage.Hits.clear();
			AActor *a = map.Monster(128, 128);
			a->Gravity = 1;
			// Without gravity the actor lands at exactly the speed of the case. Even the slowest,
			// 20, covers the 10 units to the floor in a single tic.
			a->flags |= AF1_NOGRAVITY;
			EXPECT_TRUE(a->SetState(Standing()));
			a->pos.Z = 10;
			a->Vel.Z = c.speed;
			a->Tick();
			if (c.damage == 0)
				EXPECT_TRUE(damage.Hits.empty());
			else
			{
				ASSERT_EQ(damage.Hits.size(), 1u) << c.speed;
				EXPECT_EQ(damage.Hits[0].damage, c.damage);
				EXPECT_EQ(damage.Hits[0].mod, NAME_Falling);
			}
			EXPECT_EQ(a->pos.Z, 0);
			a->Destroy();
		}
	}

	TEST(Water, TheWaterLevelFollowsTheDepthUnderABoomSurface)
	{
		FMoveMap map(Room(256));
		Sector &room = map->sectors[0];
		Sector &water = map->sectors[1];
		// The floor of the second sector, at 28, becomes the water surface of the room.
		room.heightsec = &water;
		water.MoreFlags |= SECMF_UNDERWATER;
		water.floorplane.SetAtHeight(28, 0);
		AActor *a = map.Actor(128, 128, 16, 56);
		struct
		{
			double z;
			int level;
		} cases[] = {{0, 1}, {-0.5, 2}, {-60, 3}, {40, 0}};
		for (const auto &c : cases)
		{
			a->pos.Z = c.z;
			EXPECT_EQ(a->UpdateWaterDepth(false), 28);
			EXPECT_EQ(a->waterlevel, c.level) << c.z;
		}
		water.MoreFlags &= ~SECMF_UNDERWATER;
		a->pos.Z = -60;
		a->UpdateWaterDepth(false);
		EXPECT_EQ(a->waterlevel, 0) << "a plain height sector is water only when splashing";
		a->UpdateWaterDepth(true);
		EXPECT_EQ(a->waterlevel, 3);
	}
	TEST(Water, AMovedFakeFloorChangesTheWaterOfTheThingsUnderIt)
	{
		FTickService service;
		FMoveMap map(Room(256));
		Sector &room = map->sectors[0];
		Sector &water = map->sectors[1];
		ASSERT_NE(water.e, nullptr);
		room.heightsec = &water;
		// The height change is made on the water sector, which holds no things itself; this list
		// leads from it to the room whose things need a new water level.
		water.e->fakeFloorSectors.Push(&room);
		water.MoreFlags |= SECMF_UNDERWATER;
		water.floorplane.SetAtHeight(-10, 0);
		AActor *a = map.Actor(128, 128, 16, 56);
		a->UpdateWaterLevel(false);
		ASSERT_EQ(a->waterlevel, 0);
		// The surface rises to the middle of the thing, which stands where it stood.
		for (bool undone : {true, false})
		{
			water.floorplane.SetAtHeight(28, 0);
			// The 38 is the way the surface has come, from -10 to 28.
			P_ChangeSectorHeight(&water, -1, 0, undone, false, 38);
			EXPECT_EQ(a->waterlevel, undone ? 0 : 1) << (undone ? "an undone move" : "a move");
		}
		EXPECT_EQ(a->pos.Z, 0);
	}

	TEST(MissileContact, AMissileHurtsWhatItHitsUnlessItsShootersKindIsSpared)
	{
		FTickService service;
		FMoveMap map(Room(512));
		struct
		{
			bool sameKind;
			bool hurts;
		} cases[] = {{false, true}, {true, false}};
		for (const auto &c : cases)
		{
			AActor *victim = map.Monster(300, 256);
			victim->health = 1000;
			victim->flags |= AF1_NOBLOOD;
			// The victim's species stays the same and the shooter's varies; the missile knows its
			// shooter through `target`, and a match spares the victim.
			victim->Species = FName("Korva");
			AActor *shooter = map.Monster(60, 256);
			shooter->Species = FName(c.sameKind ? "Korva" : "Tarva");
			// Both factors are 1, so the health lost is the bare roll: 1 to 8 times the missile's
			// damage of 2, or 2 to 16.
			shooter->DamageMultiply = 1;
			victim->DamageFactor = 1;
			AActor *a = Missile(map, 240, 256, 20, {12, 0, 0});
			a->Damage = 2;
			a->target = shooter;
			for (int i = 0; i < 10 && !a->IsDestroyed(); i++)
				a->Tick();
			EXPECT_TRUE(a->IsDestroyed()) << "it explodes on the victim either way";
			// The victim takes the hit itself, as the damage of every other attack does.
			if (c.hurts)
			{
				EXPECT_LE(victim->health, 1000 - 2);
				EXPECT_GE(victim->health, 1000 - 16);
			}
			else
				EXPECT_EQ(victim->health, 1000);
			victim->Destroy();
			shooter->Destroy();
		}
	}

	TEST(MissileContact, ARipperHurtsWhatItPassesThroughAndFliesOn)
	{
		FTickService service;
		FMoveMap map(Room(512));
		FDamageRecorder damage;
		AActor *victim = map.Monster(300, 256);
		AActor *a = Missile(map, 240, 256, 20, {20, 0, 0});
		a->flags2 |= AF2_RIPPER;
		a->Damage = 1;
		// Five tics at 20 carry the missile from 240 to 340, past the victim at 300, if nothing
		// slows it.
		for (int i = 0; i < 5; i++)
			a->Tick();
		ASSERT_FALSE(a->IsDestroyed());
		EXPECT_GT(a->pos.X, 300) << "it went through";
		ASSERT_GE(damage.Hits.size(), 1u);
		for (const auto &hit : damage.Hits)
		{
			EXPECT_EQ(hit.target, victim);
			// With a damage of 1 the bounds are those of a roll of 0 to 3 plus 2.
			EXPECT_GE(hit.damage, 2);
			EXPECT_LE(hit.damage, 5);
		}
		EXPECT_LE(damage.Hits.size(), 5u) << "at most once a move";
	}

	TEST(MissileContact, ASkullFlyingIntoAMonsterSlamsItAndStops)
	{
		FTickService service;
		FMoveMap map(Room(512));
		FDamageRecorder damage;
		AActor *victim = map.Monster(300, 256);
		AActor *skull = map.Monster(250, 256);
		skull->flags |= AF1_SKULLFLY | AF1_NOGRAVITY;
		skull->health = 100;
		skull->Damage = 3;
		skull->Gravity = skull->Friction = 1;
		EXPECT_TRUE(skull->SetState(Standing()));
		skull->Vel = DVector3(20, 0, 0);
		skull->Tick();
		// The slam ends the charge as well: the flag is cleared and the velocity is zeroed in the
		// same tic as the hit.
		EXPECT_FALSE(skull->flags & AF1_SKULLFLY);
		EXPECT_EQ(skull->Vel, DVector3(0, 0, 0));
		ASSERT_EQ(damage.Hits.size(), 1u);
		EXPECT_EQ(damage.Hits[0].target, victim);
		EXPECT_EQ(damage.Hits[0].mod, NAME_Melee);
		// The roll is multiplied by the skull's damage of 3, so the amount is a multiple of 3
		// whatever the roll.
		EXPECT_EQ(damage.Hits[0].damage % 3, 0);
	}
} // namespace
