// The tic's movement: the sub-step count, and 1,000 walkers on freedoom2's MAP12 whose 350
// tics replay bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/actors/actortic.h"
#include "simulation/records/actortickservice.h"
#include "blockmaptest_helpers.h"
#include "framework/utility/detmath.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"
#include "maptest_helpers.h"
#include "movetest_helpers.h"
#include "objtest_env.h"
#include "simulation/actors/positioncheck.h"
#include "simulation/actors/tickmovement.h"

namespace
{
	using blockmaptest::FRandom;

	TEST(TickMovement, TheSubStepCountIsWorkedOutInDoubleAndCapped)
	{
		const double nan = std::numeric_limits<double>::quiet_NaN();
		const double inf = std::numeric_limits<double>::infinity();
		struct FCase
		{
			double largest, step;
			int steps;
		};
		const FCase cases[] = {
		    {8, 19, 1},
		    {19, 19, 1},
		    {19.5, 19, 2},
		    {40, 19, 3},
		    {1e12, 19, 65536},
		    {inf, 19, 65536},
		    {nan, 19, 1},
		    {65534.0 * 19, 19, 65535},
		    {65535.0 * 19, 19, 65536},
		};
		for (const FCase &c : cases)
			EXPECT_EQ(MoveStepCount(c.largest, c.step), c.steps) << c.largest;
	}

	struct FTickService
	{
		FTickService() { Actors_InstallTickService(); }
		~FTickService() { ActorTickService.Install(nullptr); }
	};

	uint64_t Mix(uint64_t hash, double v)
	{
		uint64_t bits;
		std::memcpy(&bits, &v, sizeof bits);
		for (int i = 0; i < 8; i++)
		{
			hash ^= (bits >> (8 * i)) & 0xff;
			hash *= 1099511628211ull;
		}
		return hash;
	}

	// 1,000 walkers (radius 20, height 56, speed 8) that pick a new direction whenever they are
	// blocked, for 350 tics; the digest of their positions, velocities and angles.
	uint64_t WalkMap12()
	{
		FTickService service;
		FLevelLocals level;
		blockmaptest::LoadFreedoomMap(level, "freedoom2.wad", "MAP12");
		static FState standing;
		standing.Tics = -1;
		standing.UseFlags = SUF_ACTOR;
		standing.sprite = 10;
		FRandom rng(12);
		const auto [x0, y0, x1, y1] = movetest::MapBounds(level);
		std::vector<AActor *> walkers;
		while (walkers.size() < 1000)
		{
			AActor *a = blockmaptest::PlaceActor(level, rng.Next(x0, x1), rng.Next(y0, y1), 20, true);
			a->flags |= AF1_SOLID | AF1_SHOOTABLE;
			a->flags3 |= AF3_ISMONSTER;
			a->MaxStepHeight = 24;
			a->MaxDropOffHeight = 24;
			a->MaxSlopeSteepness = 46342 / 65536.0;
			a->Gravity = 1;
			a->Friction = 1;
			a->pos.Z = a->CurSector->floorplane.ZatPoint(a->pos.X, a->pos.Y);
			a->FindFloorCeiling();
			if (!a->CheckPosition(DVector2(a->pos.X, a->pos.Y)) || a->pos.Z != a->floorz)
			{
				a->Destroy();
				continue;
			}
			EXPECT_TRUE(a->SetState(&standing));
			a->angle = -1;
			walkers.push_back(a);
		}
		for (int tic = 0; tic < 350; tic++)
		{
			for (AActor *a : walkers)
			{
				if (a->angle < 0 || (a->Vel.X == 0 && a->Vel.Y == 0)) a->angle = std::floor(rng.Next(0, 360));
				const uint32_t bam = det_BinaryAngle(a->angle * det_DegToBam);
				a->Vel.X = 8 * FQuarterSineTable::Cos(bam);
				a->Vel.Y = 8 * FQuarterSineTable::Sin(bam);
				a->Tick();
			}
			level.time++;
			level.maptime++;
		}
		uint64_t hash = 14695981039346656037ull;
		int onFloor = 0, inRoom = 0;
		for (AActor *a : walkers)
		{
			for (double v : {a->pos.X, a->pos.Y, a->pos.Z, a->Vel.X, a->Vel.Y, a->Vel.Z, a->angle})
				hash = Mix(hash, v);
			onFloor += a->floorz == a->pos.Z;
			inRoom += a->pos.Z >= a->floorz && a->pos.Z + a->Height <= a->ceilingz &&
			          a->CurSector == level.PointInSector(a->pos.X, a->pos.Y);
		}
		EXPECT_EQ(inRoom, 1000) << "between floor and ceiling, in the sector at their position";
		EXPECT_GT(onFloor, 900) << "the others are falling off ledges";
		for (AActor *a : walkers)
			a->Destroy();
		level.FreeLevel(true);
		return hash;
	}

	TEST(TickMovement, AThousandWalkersOnMap12ReplayToTheRecordedDigest)
	{
		const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		ASSERT_TRUE(std::filesystem::exists(path)) << path << " is required";
		const uint64_t first = WalkMap12();
		const uint64_t second = WalkMap12();
		EXPECT_EQ(first, second);
		EXPECT_EQ(first, 10469276876299525348ull);
	}
} // namespace

namespace
{
	AActor *Faller(double z, double floorz, double velz, int waterlevel)
	{
		ObjTest::EnsureObjectModel();
		auto *a = static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
		a->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
		a->pos.Z = z;
		a->floorz = floorz;
		a->Vel.Z = velz;
		a->waterlevel = waterlevel;
		a->Mass = 100;
		return a;
	}

	TEST(Falling, GravityDoublesOffALedgeAndActorsSinkInWater)
	{
		struct FCase
		{
			double z, floorz, velz, oldfloorz;
			int waterlevel;
			uint32_t flags;
			double expected;
		};
		const FCase cases[] = {
		    {40, 0, 0, 0, 0, 0, -1},                              // plain gravity
		    {40, 0, 0, 40, 0, 0, -2},                             // just stepped off a 40-unit ledge
		    {40, 0, -3, 40, 0, 0, -4},                            // already falling: once
		    {40, 0, 0, 0, 1, 0, -0.5},                            // a monster of mass 100 sinks at -0.5
		    {40, 0, 0, 0, 1, AF1_SPECIAL, 0},                     // an item floats
		    {40, 0, 0, 0, 1, AF1_SPECIAL | AF1_DROPPED, -0.0625}, // a dropped item sinks slowly
		    {0, 0, 0, 0, 0, 0, 0},                                // on the floor: nothing
		};
		for (const FCase &c : cases)
		{
			AActor *a = Faller(c.z, c.floorz, c.velz, c.waterlevel);
			a->flags |= c.flags;
			// In water the speed approaches the sinking speed by a third of it a tic and stays.
			for (int tic = 0; tic < (c.waterlevel > 0 ? 10 : 1); tic++)
				P_FallAndSink(a, 1, c.oldfloorz);
			EXPECT_EQ(a->Vel.Z, c.expected)
			    << c.z << " " << c.oldfloorz << " " << c.waterlevel << " " << c.flags;
			a->Destroy();
		}
	}

	// The height a flying player's move is predicted at, to find what it would land on, bobs as
	// the player does: its own body unless it flies through walls, a voodoo doll always.
	TEST(Falling, AFlyingPlayersPredictedHeightBobs)
	{
		FLevelLocals level;
		level.maptime = 20; // 20 x 4.5 degrees: the top of the bob
		struct FCase
		{
			bool ownBody;
			uint32_t cheats;
			double z, expected;
		};
		const FCase cases[] = {
		    {true, 0, 40, 41},
		    {true, CF_NOCLIP2, 40, 40},
		    {false, CF_NOCLIP2, 40, 41},
		    {true, 0, 0, 0}, // on its floor: no bob
		};
		for (const FCase &c : cases)
		{
			AActor *a = Faller(c.z, 0, 0, 0);
			a->Level = &level;
			a->ceilingz = 128;
			a->Height = 56;
			a->flags |= AF1_NOGRAVITY;
			player_t &p = players[1];
			p.mo = c.ownBody ? a : nullptr;
			p.cheats = c.cheats;
			a->player = &p;
			a->PredictZMove();
			EXPECT_DOUBLE_EQ(a->pos.Z, c.expected) << c.ownBody << " " << c.cheats << " " << c.z;
			a->player = nullptr;
			p = player_t();
			p.playernum = 1;
			a->Destroy();
		}
	}

	TEST(Friction, TheActorsFrictionScalesTheFloorsAndIsClampedTo1)
	{
		AActor *a = Faller(0, 0, 0, 0);
		a->Friction = 1;
		EXPECT_EQ(a->FloorFriction(), 0.90625);
		a->Friction = 2;
		EXPECT_EQ(a->FloorFriction(), 1);
		a->Friction = 0.5;
		EXPECT_EQ(a->FloorFriction(), 0.453125);
		a->Destroy();
	}

	TEST(Friction, AnActorsOwnFrictionHasItsMoveFactorAndSludgeHoldsAFastMoverLess)
	{
		// Half the floor's friction is 0.453125, whose move factor is the least, 1/2048.
		struct FCase
		{
			double friction, speed, floorFactor, factor;
		} cases[] = {
		    {0.5, 0.2, 1 / 2048., 1 / 2048.},
		    {0.5, 0.25, 1 / 2048., 2 / 2048.},
		    {0.5, 0.5, 1 / 2048., 4 / 2048.},
		    {0.5, 1.0, 1 / 2048., 8 / 2048.},
		    {1.0, 1.0, 0.03125, 0.03125},                            // plain floors keep their factor
		    {0.99, 0.1, 0.003197288513183596, 0.003197288513183596}, // too slow to grow
		};
		for (const FCase &c : cases)
		{
			AActor *a = Faller(0, 0, 0, 0);
			a->Friction = c.friction;
			a->Vel.X = c.speed * 0.6;
			a->Vel.Y = c.speed * 0.8;
			double floorFactor = 0, factor = 0;
			const double floor = a->FloorFriction(&floorFactor);
			EXPECT_EQ(a->GetFriction(&factor), floor) << c.speed;
			EXPECT_DOUBLE_EQ(floorFactor, c.floorFactor) << c.friction;
			EXPECT_DOUBLE_EQ(factor, c.factor) << c.friction << " " << c.speed;
			a->Destroy();
		}
	}
} // namespace
