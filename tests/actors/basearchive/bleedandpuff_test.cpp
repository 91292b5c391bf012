// What hits leave behind: the wall-blood draws by damage (taken whether or not splats are
// drawn), a missile's damage and its healing form, the state a puff starts in, and the aim
// walk through a two-sector room whose far side has a low ceiling.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "simulation/actors/aimtrace.h"
#include "framework/console/cvars.h"
#include "damagetest.h"
#include "simulation/actors/hitscan.h"
#include "simulation/actors/positioncheck.h"
#include "simulation/actors/sectorcrush.h"
#include "simulation/world/playsimservice.h"
#include "framework/utility/random.h"

namespace
{
	using damagetest::FDamageTest;

	// How many draws `rng` made since it was reseeded with `seed`: the count after which a
	// fresh generator of the same seed gives the draw that comes next.
	int DrawsSince(FNamedRNG &rng, int seed)
	{
		const uint32_t next = rng.GenRand32();
		rng.Reseed(seed);
		for (int k = 0; k < 100000; k++)
		{
			if (rng.GenRand32() == next) return k;
		}
		return -1;
	}

	class FBleedTest : public FDamageTest
	{
	protected:
		void TearDown() override
		{
			C_SetCVarFromString("cl_bloodsplats", "1");
			FDamageTest::TearDown();
		}
		AActor *Place(const char *cls, double x, double y, double z)
		{
			AActor *a = Spawn(cls, x, y);
			a->SetOrigin(x, y, z, false);
			return a;
		}
	};

	// Up to 10 damage a draw below 160 of 256 cancels (3 draws otherwise: the gate, angle and
	// pitch); 11 to 14 one trace, 15 to 24 two, above that three or a smear after a gate draw.
	TEST_F(FBleedTest, WallBloodDrawsFollowTheDamageWhateverTheSplatSetting)
	{
		AActor *victim = Place("AttackTarget", 256, 256, 0);
		FNamedRNG &rng = *FNamedRNG::FindOrCreate("TraceBleed");
		struct FCase
		{
			int damage;
			int calls;
		} cases[] = {{5, 400}, {10, 400}, {12, 50}, {20, 50}, {30, 200}};
		for (const FCase &c : cases)
		{
			int counts[2];
			for (int splats = 0; splats < 2; splats++)
			{
				C_SetCVarFromString("cl_bloodsplats", splats ? "1" : "0");
				rng.Reseed(44);
				for (int i = 0; i < c.calls; i++)
					victim->TraceBleedAngle(c.damage, i * 7.0, 0);
				counts[splats] = DrawsSince(rng, 44);
			}
			EXPECT_EQ(counts[0], counts[1]) << "damage " << c.damage;
			// The same draws replayed by the rules.
			rng.Reseed(44);
			int expected = 0, passes = 0;
			for (int i = 0; i < c.calls; i++)
			{
				int traces;
				if (c.damage <= 10)
				{
					expected++;
					if ((rng.GenRand32() & 255) < 160) continue;
					traces = 1;
					passes++;
				}
				else if (c.damage <= 14)
					traces = 1;
				else if (c.damage <= 24)
					traces = 2;
				else
				{
					expected++;
					traces = (rng.GenRand32() & 255) > 23 ? 3 : 1;
				}
				for (int t = 0; t < traces * 2; t++)
					rng.GenRand32();
				expected += traces * 2;
			}
			EXPECT_EQ(counts[1], expected) << "damage " << c.damage;
			if (c.damage <= 10)
			{
				EXPECT_NEAR(double(passes) / c.calls, 0.375, 0.08) << "damage " << c.damage;
			}
		}
		// A victim that does not bleed takes no draw at all.
		victim->flags |= AF1_NOBLOOD;
		rng.Reseed(44);
		victim->TraceBleedAngle(30, 0, 0);
		EXPECT_EQ(DrawsSince(rng, 44), 0);
	}

	TEST_F(FBleedTest, AMissileDamagesOrHealsWhatItHits)
	{
		AActor *victim = Place("AttackTarget", 256, 256, 0);
		AActor *shooter = Place("AttackShooter", 100, 256, 0);
		AActor *missile = Place("AttackMissile", 230, 256, 10);
		missile->target = shooter;
		int before = victim->health;
		missile->DoMissileDamage(victim);
		const int dealt = before - victim->health;
		EXPECT_GE(dealt, 3 * 1);
		EXPECT_LE(dealt, 3 * 8);
		EXPECT_EQ(dealt % 3, 0);
		EXPECT_EQ(victim->target, shooter);

		// A damage below 1 without FORCEPAIN or CAUSEPAIN heals by its size.
		AActor *healer = Place("AttackHealingMissile", 230, 256, 10);
		victim->health = 50;
		healer->DoMissileDamage(victim);
		EXPECT_EQ(victim->health, 55);
	}

	// A ripper passing through poisons what it rips and leaves its blood on the walls behind
	// it, unless the ripper makes bloodless impacts.
	TEST_F(FBleedTest, ARipperPoisonsAndBloodiesWhatItRips)
	{
		FPlaySimService *previous = &*PlaySimService;
		Actors_InstallPlaySimService();
		FNamedRNG &rng = *FNamedRNG::FindOrCreate("TraceBleed");
		for (bool bloodless : {false, true})
		{
			SCOPED_TRACE(bloodless);
			AActor *victim = Place("AttackTarget", 256, 256, 0);
			AActor *shooter = Place("AttackShooter", 100, 100, 0);
			AActor *ripper = Place("AttackMissile", 200, 256, 10);
			ripper->target = shooter;
			ripper->flags2 |= AF2_RIPPER;
			if (bloodless) ripper->flags3 |= AF3_BLOODLESSIMPACT;
			ripper->PoisonDamage = 4;
			ripper->PoisonDuration = 10;
			ripper->PoisonPeriod = 2;
			ripper->Vel = DVector3(8, 0, 0);
			const int health = victim->health;
			rng.Reseed(44);
			FCheckPosition tm(true);
			EXPECT_TRUE(ripper->CheckPosition(DVector2(256, 256), tm)) << "a ripper passes";
			EXPECT_LT(victim->health, health);
			EXPECT_EQ(victim->PoisonDurationReceived, 10);
			EXPECT_EQ(victim->Poisoner, shooter);
			if (bloodless)
				EXPECT_EQ(DrawsSince(rng, 44), 0);
			else
				EXPECT_GT(DrawsSince(rng, 44), 0);
			victim->Destroy();
			ripper->Destroy();
			shooter->Destroy();
		}
		PlaySimService.Install(previous);
	}

	// A blasted monster crashing into another hurts both, and both bleed.
	TEST_F(FBleedTest, ABlastedMonsterAndWhatItCrashesIntoBothBleed)
	{
		FPlaySimService *previous = &*PlaySimService;
		Actors_InstallPlaySimService();
		FNamedRNG &rng = *FNamedRNG::FindOrCreate("TraceBleed");
		AActor *victim = Place("AttackTarget", 256, 256, 0);
		AActor *blasted = Place("AttackTarget", 200, 256, 0);
		blasted->flags2 |= AF2_BLASTED;
		blasted->Vel = DVector3(8, 0, 0);
		const int health = victim->health, own = blasted->health;
		rng.Reseed(44);
		EXPECT_FALSE(blasted->CheckPosition(DVector2(240, 256)));
		EXPECT_LT(victim->health, health);
		EXPECT_EQ(own, blasted->health) << "a quarter of a 2-point blow is nothing";
		EXPECT_GE(DrawsSince(rng, 44), 2) << "one gate draw for each";
		PlaySimService.Install(previous);
	}

	// The puff's first state: Crash for a shot that hit no actor, Melee for a blow in reach,
	// the spawn state otherwise.
	TEST_F(FBleedTest, APuffEntersTheStateOfWhatItHit)
	{
		AActor *shooter = Place("AttackShooter", 100, 256, 0);
		PClassInfo *puffclass = PClassInfo::FindClass("AttackPuff");
		struct FCase
		{
			int flags;
			const char *state;
		} cases[] = {
		    {0, "Crash"},
		    {PF_HITTHING, "Spawn"},
		    {PF_HITTHING | PF_MELEERANGE, "Melee"},
		    {PF_MELEERANGE, "Crash"},
		};
		for (const FCase &c : cases)
		{
			AActor *puff = shooter->SpawnPuff(puffclass, DVector3(200, 256, 30), 0, -90, 3,
			                                  c.flags | PF_NORANDOMZ, shooter);
			ASSERT_NE(puff, nullptr);
			EXPECT_EQ(puff->curstate, puffclass->FindStateByString(c.state, true)) << c.flags;
			EXPECT_DOUBLE_EQ(puff->pos.Z, 30);
			EXPECT_DOUBLE_EQ(puff->angle, 180);
			EXPECT_TRUE(puff->flags9 & AF9_ISPUFF);
			puff->Destroy();
		}
		EXPECT_EQ(shooter->SpawnPuff(nullptr, DVector3(200, 256, 30), 0, -90, 3), nullptr);
	}

	// A room cut in two at x = 256, the east half with a ceiling of 20.
	std::string SplitRoom()
	{
		return "namespace = \"Korva\";\n"
		       "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 512.0; }\n"
		       "vertex { x = 256.0; y = 512.0; } vertex { x = 256.0; y = 0.0; }\n"
		       "vertex { x = 512.0; y = 512.0; } vertex { x = 512.0; y = 0.0; }\n"
		       "sector { heightfloor = 0; heightceiling = 256; texturefloor = \"FLAT\"; textureceiling = "
		       "\"FLAT\"; }\n"
		       "sector { heightfloor = 0; heightceiling = 20; texturefloor = \"FLAT\"; textureceiling = "
		       "\"FLAT\"; }\n"
		       "sidedef { sector = 0; texturemiddle = \"WALL\"; }\n"
		       "sidedef { sector = 1; texturemiddle = \"WALL\"; }\n"
		       "sidedef { sector = 0; }\n"
		       "sidedef { sector = 1; }\n"
		       "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 2; v2 = 3; sidefront = 2; sideback = 3; twosided = true; }\n"
		       "linedef { v1 = 2; v2 = 4; sidefront = 1; blocking = true; }\n"
		       "linedef { v1 = 4; v2 = 5; sidefront = 1; blocking = true; }\n"
		       "linedef { v1 = 5; v2 = 3; sidefront = 1; blocking = true; }\n";
	}

	class FSplitRoomTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			spawntest::EnsureGame();
			Map = std::make_unique<movetest::FMoveMap>(SplitRoom());
			Level = Map->operator->();
		}
		void TearDown() override
		{
			C_SetCVarFromString("aimdebug", "0");
			Map.reset();
			spawntest::ReleaseGame();
		}
		AActor *Place(const char *cls, double x, double y, double z)
		{
			AActor *a = AActor::Spawn(Level, PClassInfo::FindClass(cls), DVector3(x, y, ONFLOORZ), false);
			a->SetOrigin(x, y, z, false);
			return a;
		}
		std::unique_ptr<movetest::FMoveMap> Map;
		FLevelLocals *Level = nullptr;
	};

	// Far from the low opening the window stays open down to the target; right at it the
	// opening's top lies below the 35-degree window and the walk ends with nothing.
	TEST_F(FSplitRoomTest, ALowOpeningClosesTheWindowCloseUp)
	{
		AActor *target = Place("AttackTarget", 400, 256, 0);
		AActor *shooter = Place("AttackShooter", 50, 256, 0);
		FTranslatedLineTarget t;
		shooter->AimLineAttack(0, 2048, &t);
		EXPECT_EQ(t.linetarget, target);
		shooter->SetOrigin(246, 256, 0, false);
		shooter->AimLineAttack(0, 2048, &t);
		EXPECT_EQ(t.linetarget, nullptr);
	}

	TEST_F(FSplitRoomTest, AimDebugReportsTheStartAndEveryLineCrossed)
	{
		Place("AttackTarget", 400, 256, 0);
		AActor *shooter = Place("AttackShooter", 50, 256, 0);
		C_SetCVarFromString("aimdebug", "1");
		ObjTest::FCapture capture;
		FTranslatedLineTarget t;
		shooter->AimLineAttack(0, 2048, &t);
		const std::string out = capture.Take();
		EXPECT_NE(
		    out.find("Start AimTraverse, start = 50.000000,256.000000,0.000000, vect = 2048.000000,0.000000"),
		    std::string::npos)
		    << out;
		EXPECT_NE(out.find("Found line 3: toppitch = -35.000000, bottompitch = 35.000000"), std::string::npos)
		    << out;
		EXPECT_NE(out.find("After line 3: toppitch = "), std::string::npos) << out;
		EXPECT_NE(out.find("Hit target AttackTarget at 400.000000,256.000000,0.000000"), std::string::npos)
		    << out;
	}
} // namespace
