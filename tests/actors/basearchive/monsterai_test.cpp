// The monster AI in a plain room: the eight-direction step, melee reach, the close-range missile
// decision, waking on sight and the chase that closes in and does not re-enter itself; the step in
// sludge of MBF monsters, a floating bouncer's step and the level's avoidmelee.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "framework/console/cvars.h"
#include "damagetest.h"
#include "framework/utility/random.h"
#include "maptest_helpers.h"
#include "simulation/actors/hitscan.h"
#include "simulation/actors/monsterai.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/records/compatflags.h"
#include "simulation/records/levelflags.h"

namespace
{
	using damagetest::FDamageTest;
	using MonsterAI = FDamageTest;

	TEST_F(MonsterAI, StepsMoveBySpeedAlongTheDirectionTable)
	{
		struct
		{
			int dir;
			double fx, fy;
		} cases[] = {{0, 1, 0}, {1, 0.7071075439453125, 0.7071075439453125}, {4, -1, 0}, {6, 0, -1}};
		for (const auto &c : cases)
		{
			AActor *a = Spawn("Chaser");
			a->flags &= ~AF1_SOLID;
			a->Speed = 40;
			a->movedir = uint8_t(c.dir);
			const DVector3 start = a->pos;
			ASSERT_TRUE(a->MonsterMove()) << c.dir;
			EXPECT_DOUBLE_EQ(a->pos.X - start.X, 40 * c.fx) << c.dir;
			EXPECT_DOUBLE_EQ(a->pos.Y - start.Y, 40 * c.fy) << c.dir;
			a->Destroy();
		}
		AActor *a = Spawn("Chaser");
		a->movedir = 8;
		EXPECT_FALSE(a->MonsterMove());
		a->movedir = 0;
		a->Speed = std::numeric_limits<double>::infinity();
		EXPECT_FALSE(a->MonsterMove()) << "a broken speed makes no step";
	}

	// Under compat_mbfmonstermove sludge slows a monster's step by its move factor:
	// (0.03125 - (0.03125 - 0.015625) / 2) x 32 = 0.75 of its speed.
	TEST_F(MonsterAI, MbfMonstersWadeThroughSludge)
	{
		Sector &room = Level->sectors[0];
		room.friction = 0.8;
		room.movefactor = 0.015625;
		room.Flags |= SECF_FRICTION;
		for (const bool mbf : {false, true})
		{
			Level->compatflags = mbf ? uint32_t(COMPATF_MBFMONSTERMOVE) : 0u;
			AActor *a = Spawn("Chaser");
			a->flags &= ~AF1_SOLID;
			a->Speed = 40;
			a->movedir = 0;
			const double startx = a->pos.X;
			ASSERT_TRUE(a->MonsterMove()) << mbf;
			EXPECT_DOUBLE_EQ(a->pos.X - startx, mbf ? 30 : 40);
			a->Destroy();
		}
		Level->compatflags = 0;
		room.Flags &= ~SECF_FRICTION;
		room.friction = 0.90625;
	}

	// A floating MBF bouncer steps in the air where a walker would have to stand.
	TEST_F(MonsterAI, AFloatingBouncerStepsInTheAir)
	{
		for (const bool bouncer : {false, true})
		{
			AActor *a = Spawn("Chaser");
			a->flags &= ~AF1_SOLID;
			a->flags |= AF1_FLOAT;
			if (bouncer) a->BounceFlags |= ABF_MBFBOUNCER;
			a->pos.Z = 64;
			a->movedir = 0;
			EXPECT_EQ(a->MonsterMove(), bouncer);
			a->Destroy();
		}
	}

	// The MAPINFO flag avoidmelee backs every monster away from a target that fights only up close.
	TEST_F(MonsterAI, TheLevelsAvoidMeleeFlagBacksMonstersAwayFromMelee)
	{
		for (const bool avoid : {false, true})
		{
			Level->flags3 =
			    avoid ? (Level->flags3 | LEVEL3_AVOIDMELEE) : (Level->flags3 & ~LEVEL3_AVOIDMELEE);
			AActor *a = Spawn("Chaser", 256, 256);
			AActor *b = Spawn("Chaser", 336, 256);
			a->target = b;
			a->movedir = 8; // no direction yet
			P_NewChaseDir(a);
			const DVector2 step = MoveDirFactor(a->movedir);
			EXPECT_EQ(step.X < 0, avoid) << "movedir " << int(a->movedir);
			a->Destroy();
			b->Destroy();
		}
		Level->flags3 &= ~LEVEL3_AVOIDMELEE;
	}

	// A ledge (x 0..128, floor 64) over a pit (x 128..512, floor 0), both 512 deep.
	std::string LedgeOverPit()
	{
		return "namespace = \"Korva\";\n"
		       "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 512.0; } vertex { x = 128.0; y = 512.0; "
		       "}\n"
		       "vertex { x = 128.0; y = 0.0; } vertex { x = 512.0; y = 512.0; } vertex { x = 512.0; y = 0.0; "
		       "}\n"
		       "sector { heightfloor = 64; heightceiling = 256; texturefloor = \"FLAT\"; textureceiling = "
		       "\"FLAT\"; }\n"
		       "sector { heightfloor = 0; heightceiling = 256; texturefloor = \"FLAT\"; textureceiling = "
		       "\"FLAT\"; }\n"
		       "sidedef { sector = 0; texturemiddle = \"WALL\"; } sidedef { sector = 1; texturemiddle = "
		       "\"WALL\"; }\n"
		       "sidedef { sector = 0; } sidedef { sector = 1; }\n"
		       "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 2; v2 = 3; sidefront = 2; sideback = 3; twosided = true; }\n"
		       "linedef { v1 = 2; v2 = 4; sidefront = 1; blocking = true; }\n"
		       "linedef { v1 = 4; v2 = 5; sidefront = 1; blocking = true; }\n"
		       "linedef { v1 = 5; v2 = 3; sidefront = 1; blocking = true; }\n";
	}

	// On the ledge over the pit, a monster whose box hangs over the edge turns away from the
	// drop, whichever way its target lies.
	TEST_F(MonsterAI, AMonsterAtTheEdgeOfADropTurnsAwayFromIt)
	{
		Map = std::make_unique<movetest::FMoveMap>(LedgeOverPit());
		Level = Map->operator->();
		for (bool dropoff : {false, true})
		{
			SCOPED_TRACE(dropoff);
			AActor *monster = Spawn("Chaser", 120, 256);
			AActor *prey = Spawn("Chaser", 400, 256);
			monster->FindFloorCeiling(); // the spawn took only its own sector's planes
			ASSERT_EQ(monster->floorz, 64);
			ASSERT_EQ(monster->dropoffz, 0);
			if (dropoff) monster->flags |= AF1_DROPOFF;
			monster->target = prey;
			monster->movedir = 8;
			P_NewChaseDir(monster);
			if (!dropoff)
			{
				EXPECT_EQ(monster->movedir, 4) << "west, away from the edge";
				EXPECT_EQ(monster->movecount, 1);
				EXPECT_LT(monster->pos.X, 120);
			}
			else
				EXPECT_EQ(monster->movedir, 0) << "one that may drop heads for its target";
			monster->Destroy();
			prey->Destroy();
		}
	}

	// A blasted monster stopped by a step too high takes its own blow, a 32nd of its mass.
	TEST_F(MonsterAI, ABlastedMonsterRefusedByAStepTakesItsBlow)
	{
		Map = std::make_unique<movetest::FMoveMap>(LedgeOverPit());
		Level = Map->operator->();
		AActor *mover = Spawn("Chaser", 200, 256);
		mover->Mass = 320;
		for (bool blasted : {false, true})
		{
			SCOPED_TRACE(blasted);
			if (blasted) mover->flags2 |= AF2_BLASTED;
			EXPECT_FALSE(mover->TryMove(DVector2(110, 256), 0));
			EXPECT_EQ(mover->health, blasted ? 90 : 100);
		}
	}

	TEST_F(MonsterAI, TheWallStopsTheStep)
	{
		AActor *a = Spawn("Chaser", 490, 256);
		a->Speed = 40;
		a->movedir = 0;
		EXPECT_FALSE(a->MonsterMove());
		EXPECT_DOUBLE_EQ(a->pos.X, 490);
	}

	TEST_F(MonsterAI, WithoutMonsterInterpolationAStepLeavesNothingToSlide)
	{
		for (bool off : {false, true})
		{
			SCOPED_TRACE(off);
			C_SetCVarFromString("nomonsterinterpolation", off ? "1" : "0");
			// A step that is taken, and one the wall stops.
			for (double x : {256.0, 490.0})
			{
				AActor *a = Spawn("Chaser", x, 256);
				a->flags &= ~AF1_SOLID;
				a->Speed = 40;
				a->movedir = 0;
				a->Prev = DVector3(1, 2, 3);
				a->PrevAngle = a->PrevPitch = a->PrevRoll = 7;
				a->PrevPortalGroup = 5;
				a->MonsterMove();
				if (off)
				{
					EXPECT_EQ(a->Prev, a->pos) << x;
					EXPECT_EQ(a->PrevAngle, a->angle);
					EXPECT_EQ(a->PrevPitch, a->pitch);
					EXPECT_EQ(a->PrevRoll, a->roll);
					EXPECT_EQ(a->PrevPortalGroup, a->CurSector->PortalGroup);
				}
				else
				{
					EXPECT_EQ(a->Prev, DVector3(1, 2, 3)) << x;
					EXPECT_EQ(a->PrevAngle, 7);
					EXPECT_EQ(a->PrevPortalGroup, 5);
				}
				a->Destroy();
			}
		}
		C_SetCVarFromString("nomonsterinterpolation", "0");
	}

	TEST_F(MonsterAI, AnActorThatBlocksAimSpoilsTheFacingOfAShadowBlockShooter)
	{
		AActor *shooter = Spawn("Chaser", 100, 256);
		AActor *target = Spawn("Chaser", 400, 256);
		shooter->target = target;
		shooter->flags9 |= AF9_DOSHADOWBLOCK;
		shooter->ShadowAimFactor = 1;
		// Facing the target exactly, unless the blocker stands between them.
		auto spoiled = [&]
		{
			for (int i = 0; i < 8; i++)
			{
				shooter->FaceTarget();
				if (shooter->angle != 0) return true;
			}
			return false;
		};
		EXPECT_FALSE(spoiled()) << "nothing in the way";
		AActor *blocker = Spawn("Chaser", 250, 256);
		blocker->flags9 |= AF9_SHADOWBLOCK;
		blocker->ShadowPenaltyFactor = 1;
		EXPECT_TRUE(spoiled()) << "a shadow blocker in the way";
		// A missile spawned at the target goes off its line the same way (given a speed).
		PClassInfo *missileClass = PClassInfo::FindClass("AttackMissile");
		AActor *missileDefaults = reinterpret_cast<AActor *>(missileClass->Defaults);
		const double oldSpeed = missileDefaults->Speed;
		missileDefaults->Speed = 10;
		auto strays = [&]
		{
			for (int i = 0; i < 8; i++)
			{
				AActor *missile = shooter->SpawnMissile(target, missileClass);
				if (missile == nullptr) continue;
				const bool off = missile->Vel.Y != 0;
				missile->Destroy();
				if (off) return true;
			}
			return false;
		};
		EXPECT_TRUE(strays());
		shooter->flags9 &= ~AF9_DOSHADOWBLOCK;
		EXPECT_FALSE(spoiled()) << "a shooter that does not look for blockers";
		EXPECT_FALSE(strays());
		missileDefaults->Speed = oldSpeed;
		for (AActor *a : {shooter, target, blocker})
			a->Destroy();
	}

	// The search for an actor that blocks aim runs from the shooter's eye parallel to the line
	// between the two actors' feet, not down to a short target's middle: halfway to a target a
	// quarter of the shooter's height it passes at the shooter's half height.
	TEST_F(MonsterAI, TheShadowBlockSearchRunsParallelToTheLineBetweenTheActors)
	{
		AActor *shooter = Spawn("Chaser", 100, 256);
		AActor *target = Spawn("Chaser", 400, 256);
		shooter->Height = 56;
		target->Height = 14;
		const DVector3 eye(shooter->pos.X, shooter->pos.Y, shooter->pos.Z + shooter->Height / 2);
		struct
		{
			double bottom;
			bool found;
		} cases[] = {{22, true}, {4, false}};
		for (const auto &c : cases)
		{
			AActor *blocker = Spawn("Chaser", 250, 256);
			blocker->flags9 |= AF9_SHADOWBLOCK;
			blocker->pos.Z = c.bottom;
			blocker->Height = 16;
			EXPECT_EQ(FindShadowBlocker(shooter, target, eye), c.found ? blocker : nullptr) << c.bottom;
			blocker->Destroy();
		}
		for (AActor *a : {shooter, target})
			a->Destroy();
	}

	TEST_F(MonsterAI, MeleeReachEndsAtRangePlusRadius)
	{
		AActor *pawn = Pawn(0, 256, 256);
		const double reach = 44 + pawn->radius;
		for (double gap : {reach - 0.5, reach})
		{
			AActor *m = Spawn("Chaser", 256 - gap, 256);
			m->target = pawn;
			EXPECT_EQ(m->CheckMeleeRange(-1), gap < reach) << gap;
			m->Destroy();
		}
	}

	TEST_F(MonsterAI, CloseTargetsAlwaysDrawAMissile)
	{
		AActor *pawn = Pawn(0, 256, 256);
		AActor *m = Spawn("Chaser", 192, 256);
		m->target = pawn;
		m->MeleeState = nullptr;
		m->reactiontime = 0;
		for (int i = 0; i < 200; i++)
			ASSERT_TRUE(m->CheckMissileRange()) << i;
		m->reactiontime = 5;
		EXPECT_FALSE(m->CheckMissileRange());
		m->flags |= AF1_JUSTHIT;
		EXPECT_TRUE(m->CheckMissileRange()) << "a hurt monster fires back once";
		EXPECT_FALSE(m->flags & AF1_JUSTHIT);
	}

	TEST_F(MonsterAI, AMonsterWakesChasesAndStrikes)
	{
		AActor *pawn = Pawn(0, 400, 256);
		AActor *m = Spawn("Chaser", 100, 256);
		m->angle = 0;
		m->A_Look();
		ASSERT_EQ(m->target, pawn);
		EXPECT_EQ(m->curstate, m->SeeState);
		const double before = Distance2D(m, pawn);
		FState *melee = m->MeleeState;
		bool struck = false;
		for (int i = 0; i < 400 && !struck; i++)
		{
			m->DoChase(false, m->MeleeState, nullptr, true, false, false, 0);
			struck = m->curstate == melee;
		}
		EXPECT_TRUE(struck);
		EXPECT_LT(Distance2D(m, pawn), before);
		EXPECT_LT(Distance2D(m, pawn), 44 + pawn->radius);
	}

	// The whole road in one level: sight, the chase, the bites through DamageMobj, the death of
	// the player and its obituary.
	TEST_F(MonsterAI, AMonsterHuntsThePlayerDownAndTheObituaryIsPrinted)
	{
		players[0].UserName = "Ann";
		AActor *pawn = Pawn(0, 420, 300);
		AActor *m = Spawn("Biter", 80, 120);
		maptest::PrintCapture capture;
		int tics = 0;
		for (; tics < 2000 && players[0].playerstate != PST_DEAD; tics++)
		{
			m->Tick();
			Level->maptime++;
			Level->time++;
		}
		EXPECT_EQ(players[0].playerstate, PST_DEAD) << tics;
		EXPECT_LE(pawn->health, 0);
		EXPECT_EQ(capture.Output(), "Ann was bitten by a biter.\n");
		EXPECT_EQ(players[0].attacker, m);
	}

	// A monster sent to a patrol point walks there, runs the patrol specials of the point's thing
	// id on its own account, and goes on to the next point; the last one lets it go.
	TEST_F(MonsterAI, AMonsterOnPatrolRunsThePointsSpecialsAndWalksOnToTheNextPoint)
	{
		Pawn(0, 40, 40);
		players[0].cheats |= CF_NOTARGET; // nobody to turn on instead
		AActor *m = Spawn("Chaser", 100, 256);
		auto place = [&](const char *cls, double x, int tid)
		{
			AActor *a = Spawn(cls, x, 256);
			a->tid = tid;
			a->AddToHash();
			return a;
		};
		AActor *first = place("PatrolPoint", 200, 5);
		AActor *last = place("PatrolPoint", 350, 6);
		AActor *spec = place("PatrolSpecial", 40, 5);
		first->args[0] = 6;
		first->angle = 90;
		last->angle = 180;
		spec->special = 176; // Thing_ChangeTID: the activator takes thing id 77
		spec->args[1] = 77;
		m->goal = first;
		m->target = first;
		for (int i = 0; i < 400 && m->goal == first; i++)
			m->DoChase(false, m->MeleeState, nullptr, false, false, false, 0);
		ASSERT_EQ(m->goal, last) << "the first point sends it on";
		EXPECT_EQ(m->tid, 77) << "the point's special ran with the monster as activator";
		EXPECT_EQ(m->target, nullptr);
		EXPECT_EQ(m->reactiontime, Level->maptime) << "no wait at the next point";
		EXPECT_FALSE(m->flags4 & AF4_INCOMBAT);

		// The last point ends the trail: the monster faces the way the point does and is let go.
		m->target = last;
		for (int i = 0; i < 400 && m->goal == last; i++)
			m->DoChase(false, m->MeleeState, nullptr, false, false, false, 0);
		EXPECT_EQ(m->goal, nullptr);
		EXPECT_EQ(m->target, nullptr);
		EXPECT_EQ(m->angle, 180);
		EXPECT_EQ(m->tid, 77) << "the last point has no specials";
		players[0].cheats &= ~CF_NOTARGET;
	}

	TEST_F(MonsterAI, AChaseInsideItselfDoesNothing)
	{
		AActor *pawn = Pawn(0, 400, 256);
		AActor *m = Spawn("Chaser", 100, 256);
		m->target = pawn;
		m->flags7 |= AF7_INCHASE;
		const DVector3 start = m->pos;
		m->reactiontime = 4;
		m->DoChase(false, m->MeleeState, nullptr, true, false, false, 0);
		EXPECT_EQ(m->reactiontime, 4);
		EXPECT_EQ(m->pos, start);
	}
} // namespace

namespace
{
	using damagetest::FDamageTest;
	using MonsterDigest = FDamageTest;

	uint64_t Mix(uint64_t h, uint64_t v)
	{
		h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
		return h;
	}

	uint64_t Bits(double d)
	{
		uint64_t b;
		std::memcpy(&b, &d, sizeof(b));
		return b;
	}

	// Twenty monsters from one seed, hunting the player and hurting each other: positions,
	// health, states and every generator's state make one digest, the same in every build.
	TEST_F(MonsterDigest, TwentyMonstersFromOneSeedGiveOneDigest)
	{
		rngseed = 1234;
		FNamedRNG::ReseedAll();
		// Doom's rules: once the player is dead the monsters do not turn on each other.
		gameinfo.gametype = GAMETYPE_DOOM;
		Pawn(0, 256, 256)->health = players[0].health = 1000;
		std::vector<AActor *> monsters;
		for (int i = 0; i < 20; i++)
		{
			AActor *m = Spawn("Biter", 40 + (i % 5) * 100, 40 + (i / 5) * 120);
			m->angle = i * 45.0;
			monsters.push_back(m);
		}
		for (int i = 1; i < 20; i += 3)
			monsters[i]->target = monsters[i - 1];
		for (int tic = 0; tic < 2000; tic++)
		{
			for (AActor *m : monsters)
				if (!m->IsDestroyed()) m->Tick();
			Level->maptime++;
			Level->time++;
		}
		uint64_t h = 0;
		for (AActor *m : monsters)
		{
			if (m->IsDestroyed()) continue;
			h = Mix(h, Bits(m->pos.X));
			h = Mix(h, Bits(m->pos.Y));
			h = Mix(h, uint64_t(uint32_t(m->health)));
			h = Mix(h, uint64_t(m->curstate - m->SpawnState));
		}
		h = Mix(h, uint64_t(uint32_t(players[0].health)));
		// Only the generators the run drew from: a fresh seed leaves the index at the end of the
		// state, and generators the run never touches must not change the digest.
		for (FNamedRNG *rng = FNamedRNG::First(); rng != nullptr; rng = rng->Next)
		{
			if (rng->idx == FSFMTGenerator::N32) continue;
			h = Mix(h, rng->NameCRC);
			h = Mix(h, uint64_t(uint32_t(rng->idx)));
			for (uint32_t w : rng->state)
				h = Mix(h, w);
		}
		EXPECT_LT(players[0].health, 1000) << "the monsters reached the player";
		gameinfo.gametype = 0;
		EXPECT_EQ(h, 15215523888738435294u);
	}
} // namespace

namespace
{
	using Massacre = damagetest::FDamageTest;

	TEST_F(Massacre, KillsMonstersButSparesFriendsAndTheDormant)
	{
		AActor *plain = Spawn("Chaser", 100, 100);
		AActor *invulnerable = Spawn("Chaser", 200, 100);
		invulnerable->flags2 |= AF2_INVULNERABLE;
		AActor *dormant = Spawn("Chaser", 300, 100);
		dormant->flags2 |= AF2_DORMANT;
		AActor *friendly = Spawn("Chaser", 400, 100);
		friendly->flags |= AF1_FRIENDLY;
		AActor *other = Spawn("HurtPlain", 100, 300);
		EXPECT_EQ(P_Massacre(Level, true, FName("Chaser")), 2);
		EXPECT_LE(plain->health, 0);
		EXPECT_LE(invulnerable->health, 0);
		EXPECT_GT(dormant->health, 0);
		EXPECT_GT(friendly->health, 0);
		EXPECT_GT(other->health, 0) << "another class";
		EXPECT_EQ(P_Massacre(Level, false, NAME_None), 2);
		EXPECT_LE(friendly->health, 0);
		EXPECT_LE(other->health, 0);
		EXPECT_EQ(P_Massacre(Level, false, FName("NoSuchClass")), 0);
	}
} // namespace
