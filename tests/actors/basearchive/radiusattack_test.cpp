// Explosions and rails: every actor's blast damage against the formulas worked out here over
// all actors of the room, the self-damage and self-thrust of splashfactor, thrust-only blasts,
// and the rail's limit, stop flags and invulnerable stop.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "framework/console/cvars.h"
#include "damagetest.h"
#include "simulation/actors/hitscan.h"
#include "framework/scriptruntime/vm/vmnatives.h"

namespace
{
	using damagetest::FDamageTest;

	class FBlastTest : public FDamageTest
	{
	protected:
		void TearDown() override
		{
			C_SetCVarFromString("splashfactor", "1");
			FDamageTest::TearDown();
		}
		AActor *Place(const char *cls, double x, double y, double z)
		{
			AActor *a = Spawn(cls, x, y);
			a->SetOrigin(x, y, z, false);
			return a;
		}
		static int TruncToInt(double v) { return int(v); }

		// The newer formula, written out for the test: the distance to the box (or to the top or
		// bottom face when the bomb is above or below it), full damage inside.
		static double NewPoints(const AActor *bomb, const AActor *t, int damage, double dist, double full)
		{
			const double h = std::max(std::fabs(t->pos.X - bomb->pos.X), std::fabs(t->pos.Y - bomb->pos.Y));
			double d = h - t->radius;
			const double top = t->pos.Z + t->Height;
			if (bomb->pos.Z < t->pos.Z || bomb->pos.Z >= top)
			{
				const double dz = bomb->pos.Z >= top ? bomb->pos.Z - top : t->pos.Z - bomb->pos.Z;
				d = h <= t->radius ? dz : std::sqrt(dz * dz + d * d);
			}
			else if (d < 0)
				d = 0;
			const double over = std::max(0.0, d - full);
			return (1 - over / (dist - full)) * damage;
		}
		// The original games' formula over the box distance.
		static int OldDamage(const AActor *bomb, const AActor *t, int damage, double dist, double full)
		{
			const double d =
			    std::max(0.0, std::max(std::fabs(t->pos.X - bomb->pos.X), std::fabs(t->pos.Y - bomb->pos.Y)) -
			                      t->radius);
			if (d >= dist) return -1;
			return TruncToInt((dist - std::max(d - full, 0.0)) * damage / dist);
		}
	};

	// Seeded random actors over the room's sixteen blockmap cells and blasts of random reach:
	// each actor's health drop is what the formula gives it, and the count is the drops.
	TEST_F(FBlastTest, EveryActorTakesWhatTheFormulaGivesIt)
	{
		std::mt19937 rng(4433);
		std::uniform_real_distribution<double> coord(20, 492), height(0, 150), unit(0, 1);
		std::vector<AActor *> things;
		for (int i = 0; i < 60; i++)
			things.push_back(Place("AttackTarget", coord(rng), coord(rng), height(rng)));
		AActor *bomb = Place("AttackPuff", 256, 256, 0);
		for (int trial = 0; trial < 24; trial++)
		{
			const bool old = trial % 2 == 1;
			bomb->SetOrigin(coord(rng), coord(rng), height(rng), false);
			const double dist = 64 + unit(rng) * 256;
			const double full = trial % 3 == 0 ? 0 : unit(rng) * 64;
			const int damage = 64 + int(unit(rng) * 200);
			std::vector<int> expected, before;
			int drops = 0;
			const double fullUsed = std::min(dist - 1, full);
			for (AActor *t : things)
			{
				int e = 0;
				if (old)
					e = std::max(0, OldDamage(bomb, t, damage, dist, fullUsed));
				else
				{
					const int p = TruncToInt(NewPoints(bomb, t, damage, dist, fullUsed));
					e = p > 0 ? p : 0;
				}
				// Candidates come from the blast's box only.
				const bool inBox = std::max(std::fabs(t->pos.X - bomb->pos.X),
				                            std::fabs(t->pos.Y - bomb->pos.Y)) < dist + t->radius &&
				                   t->pos.Z + t->Height >= bomb->pos.Z - dist &&
				                   t->pos.Z <= bomb->pos.Z + dist + bomb->Height;
				if (!inBox) e = 0;
				expected.push_back(e);
				before.push_back(t->health);
				if (e > 0) drops++;
			}
			const int count = bomb->RadiusAttack(nullptr, damage, dist, NAME_None,
			                                     old ? RADF_OLDRADIUSDAMAGE : 0, full, NAME_None);
			for (size_t i = 0; i < things.size(); i++)
				EXPECT_EQ(before[i] - things[i]->health, expected[i]) << "trial " << trial << " actor " << i;
			EXPECT_EQ(count, drops) << "trial " << trial;
		}
	}

	TEST_F(FBlastTest, FormulaEdgesAndTheQueryForm)
	{
		AActor *bomb = Place("AttackPuff", 200, 256, 0);
		AActor *thing = Place("AttackTarget", 266, 256, 0); // its box 50 units from the bomb
		EXPECT_EQ(bomb->GetRadiusDamage(thing, 128, 128, 0, true, false), 78);
		EXPECT_EQ(bomb->GetRadiusDamage(thing, 128, 128, 0, false, false), 78);
		EXPECT_EQ(RadiusDamageBoxDistance(true, bomb, thing, 128, 128, 0), 78);
		// Null thing, the bomb itself, and a reach of 0 with no damage to stand in for it.
		EXPECT_EQ(bomb->GetRadiusDamage(nullptr, 128, 128, 0, false, false), 0);
		EXPECT_EQ(bomb->GetRadiusDamage(bomb, 128, 128, 0, false, false), 128);
		EXPECT_EQ(bomb->GetRadiusDamage(thing, 0, 0, 0, false, false), 0);
		EXPECT_EQ(bomb->GetRadiusDamage(thing, -5, -1, 0, true, false), 0);
		// A reach of 0 takes the damage as reach, and the full-damage distance stays at the
		// original reach less 1: (200 - 51) at 50 units.
		EXPECT_EQ(bomb->GetRadiusDamage(thing, 200, 0, 0, true, false), 149);
		// No reach: the attack does nothing.
		const int health = thing->health;
		EXPECT_EQ(bomb->RadiusAttack(nullptr, 128, 0, NAME_None, 0, 0, NAME_None), 0);
		EXPECT_EQ(bomb->RadiusAttack(nullptr, 128, -10, NAME_None, 0, 0, NAME_None), 0);
		EXPECT_EQ(thing->health, health);
	}

	// A negative blast still hurts in the newer formula (by its size) and not in the old one.
	TEST_F(FBlastTest, NegativeDamageHurtsOnlyTheNewerWay)
	{
		AActor *bomb = Place("AttackPuff", 200, 256, 0);
		AActor *thing = Place("AttackTarget", 266, 256, 0);
		const int h0 = thing->health;
		EXPECT_EQ(bomb->RadiusAttack(nullptr, -128, 128, NAME_None, 0, 0, NAME_None), 1);
		EXPECT_EQ(h0 - thing->health, 78);
		const int h1 = thing->health;
		EXPECT_EQ(bomb->RadiusAttack(nullptr, -128, 128, NAME_None, RADF_OLDRADIUSDAMAGE, 0, NAME_None), 0);
		EXPECT_EQ(thing->health, h1);
	}

	// Half the splash factor halves what a rocket does to its own shooter, not how hard it
	// pushes him.
	TEST_F(FBlastTest, SplashFactorHalvesSelfDamageButNotSelfThrust)
	{
		AActor *shooter = Place("AttackShooter", 200, 256, 0);
		AActor *bomb = Place("AttackPuff", 160, 250, 10);
		shooter->health = 100000;
		int taken[2];
		DVector3 pushed[2];
		const char *factors[2] = {"1", "0.5"};
		for (int i = 0; i < 2; i++)
		{
			C_SetCVarFromString("splashfactor", factors[i]);
			const int before = shooter->health;
			shooter->Vel = DVector3(0, 0, 0);
			EXPECT_EQ(bomb->RadiusAttack(shooter, 128, 128, NAME_None, RADF_HURTSOURCE, 0, NAME_None), 1);
			taken[i] = before - shooter->health;
			pushed[i] = shooter->Vel;
		}
		// The shooter's box is 24 units from the bomb: 104 points, 52 at half the factor.
		EXPECT_EQ(taken[0], TruncToInt(NewPoints(bomb, shooter, 128, 128, 0)));
		EXPECT_EQ(taken[0], 104);
		EXPECT_EQ(taken[1], 52);
		EXPECT_EQ(pushed[0].X, pushed[1].X);
		EXPECT_EQ(pushed[0].Y, pushed[1].Y);
		EXPECT_EQ(pushed[0].Z, pushed[1].Z);
		EXPECT_GT(pushed[0].X, 0);
		// A factor of 0 or less counts as 1.
		for (const char *bad : {"0", "-2"})
		{
			C_SetCVarFromString("splashfactor", bad);
			const int before = shooter->health;
			shooter->Vel = DVector3(0, 0, 0);
			bomb->RadiusAttack(shooter, 128, 128, NAME_None, RADF_HURTSOURCE, 0, NAME_None);
			EXPECT_EQ(before - shooter->health, 104) << bad;
			EXPECT_EQ(shooter->Vel.X, pushed[0].X) << bad;
		}
	}

	TEST_F(FBlastTest, ThrustOnlyPushesAndBlastsWithoutDamage)
	{
		AActor *bomb = Place("AttackPuff", 200, 256, 0);
		AActor *thing = Place("AttackTarget", 266, 256, 0);
		const int health = thing->health;
		EXPECT_EQ(bomb->RadiusAttack(nullptr, 128, 128, NAME_None, RADF_THRUSTONLY, 0, NAME_None), 0);
		EXPECT_EQ(thing->health, health);
		EXPECT_GT(thing->Vel.X, 0);
		EXPECT_EQ(thing->Vel.Z, 0); // thrust-only is flat without the vertical flag
		EXPECT_TRUE(thing->flags2 & AF2_BLASTED);
		// Without mass nothing is pushed, and the damage still lands.
		thing->Vel = DVector3(0, 0, 0);
		thing->Mass = 0;
		EXPECT_EQ(bomb->RadiusAttack(nullptr, 128, 128, NAME_None, 0, 0, NAME_None), 1);
		EXPECT_EQ(thing->Vel.X, 0);
		EXPECT_EQ(health - thing->health, 78);
	}

	// Three targets in a row: the rail's limit, its no-pierce flag, a STOPRAILS actor and an
	// invulnerable one decide how many are hit.
	TEST_F(FBlastTest, TheRailPiercesUpToItsLimit)
	{
		AActor *shooter = Place("AttackShooter", 60, 256, 0);
		AActor *row[3] = {Place("AttackTarget", 150, 256, 0), Place("AttackTarget", 250, 256, 0),
		                  Place("AttackTarget", 350, 256, 0)};
		auto fire = [&](int limit, int flags)
		{
			int before[3];
			for (int i = 0; i < 3; i++)
				before[i] = row[i]->health;
			FRailParams p;
			p.source = shooter;
			p.damage = 10;
			p.limit = limit;
			p.flags = flags;
			shooter->RailAttack(&p);
			int hit = 0;
			for (int i = 0; i < 3; i++)
				if (row[i]->health < before[i]) hit |= 1 << i;
			return hit;
		};
		EXPECT_EQ(fire(0, 0), 7);
		EXPECT_EQ(fire(2, 0), 3);
		EXPECT_EQ(fire(0, RAF_NOPIERCE), 1);
		row[1]->flags2 |= AF2_INVULNERABLE;
		EXPECT_EQ(fire(0, 0), 1);
		row[1]->flags2 &= ~AF2_INVULNERABLE;
		AActor *stopper = Place("AttackRailStopper", 200, 256, 0);
		const int stopperHealth = stopper->health;
		EXPECT_EQ(fire(0, 0), 1);
		EXPECT_EQ(stopper->health, stopperHealth - 10);
	}

	// The script forms: a rail with its limit, a blast's count, and the trace record.
	TEST_F(FBlastTest, ScriptsRailBlastAndTraceThroughTheNatives)
	{
		AActor *shooter = Place("AttackShooter", 60, 256, 0);
		AActor *a = Place("AttackTarget", 150, 256, 0);
		AActor *b = Place("AttackTarget", 250, 256, 0);
		VMFunction *rail = FindFunctionByQualifiedName("AttackShooter.Rail");
		VMFunction *blast = FindFunctionByQualifiedName("AttackShooter.Blast");
		VMFunction *trace = FindFunctionByQualifiedName("AttackShooter.TraceAt");
		ASSERT_NE(rail, nullptr);
		ASSERT_NE(blast, nullptr);
		ASSERT_NE(trace, nullptr);
		const int ha = a->health, hb = b->health;
		VMValue railArgs[3] = {VMValue(static_cast<void *>(shooter)), VMValue(1), VMValue(0)};
		VMCall(rail, railArgs, 3, nullptr, 0);
		EXPECT_EQ(ha - a->health, 10);
		EXPECT_EQ(b->health, hb);

		VMValue blastArgs[3] = {VMValue(static_cast<void *>(shooter)), VMValue(100), VMValue(128.0)};
		int count = -1;
		VMReturn ret(&count);
		VMCall(blast, blastArgs, 3, &ret, 1);
		EXPECT_EQ(count, 1);

		VMValue traceArgs[2] = {VMValue(static_cast<void *>(shooter)), VMValue(0.0)};
		int hit = 0;
		VMReturn tret(&hit);
		VMCall(trace, traceArgs, 2, &tret, 1);
		EXPECT_EQ(hit, 1);
		EXPECT_EQ(*static_cast<int *>(shooter->GetScriptVariable(FName("traced"), nullptr)),
		          int(TRACE_HitActor));
		EXPECT_EQ(*static_cast<AActor **>(shooter->GetScriptVariable(FName("victim"), nullptr)), a);
	}
} // namespace
