// What touched sectors do to an actor's motion before it moves: conveyors made by carrying
// floor scrollers (slow ones move the actor, fast ones lend it speed; two conveyors average,
// or add under compat_boomscroll), the player-only current specials, ceiling carriers, the
// scrollers' affect mask, and the slide down a too-steep floor.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/actors/actortic.h"
#include "simulation/records/actortickservice.h"
#include "simulation/records/compatflags.h"
#include "simulation/records/levellocals.h"
#include "movetest_helpers.h"
#include "simulation/records/player.h"
#include "simulation/world/scrollers.h"
#include "simulation/actors/sectorcarry.h"

namespace
{
	using movetest::FMoveMap;

	// Two rooms side by side, x 0..256 and 256..512, y 0..256, floor 0, ceiling 128, with no
	// wall between them.
	std::string TwoRooms()
	{
		return "namespace = \"Korva\";\n"
		       "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 256.0; }\n"
		       "vertex { x = 256.0; y = 256.0; } vertex { x = 256.0; y = 0.0; }\n"
		       "vertex { x = 512.0; y = 256.0; } vertex { x = 512.0; y = 0.0; }\n"
		       "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLAT\"; textureceiling = "
		       "\"FLAT\"; }\n"
		       "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLAT\"; textureceiling = "
		       "\"FLAT\"; }\n"
		       "sidedef { sector = 0; texturemiddle = \"WALL\"; }\n"
		       "sidedef { sector = 1; texturemiddle = \"WALL\"; }\n"
		       "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 3; v2 = 2; sidefront = 1; sideback = 0; twosided = true; }\n"
		       "linedef { v1 = 2; v2 = 4; sidefront = 1; blocking = true; }\n"
		       "linedef { v1 = 4; v2 = 5; sidefront = 1; blocking = true; }\n"
		       "linedef { v1 = 5; v2 = 3; sidefront = 1; blocking = true; }\n";
	}

	class SectorCarry : public ::testing::Test
	{
	protected:
		SectorCarry() : Map(TwoRooms())
		{
			Actors_InstallTickService();
			Standing.Tics = -1;
			Standing.UseFlags = SUF_ACTOR;
		}
		~SectorCarry() override { ActorTickService.Install(nullptr); }

		AActor *Thing(double x, double y, double radius = 16)
		{
			AActor *a = Map.Actor(x, y, radius);
			a->Gravity = 1;
			a->Friction = 1;
			a->flags |= AF1_SOLID;
			a->flags8 |= AF8_CHECKCARRY;
			EXPECT_TRUE(a->SetState(&Standing));
			Things.push_back(a);
			return a;
		}
		DScroller *Conveyor(int sector, double dx, double dy = 0)
		{
			return CreateScroller(Map.operator->(), DScroller::sc_carry, nullptr, &Map->sectors[sector],
			                      nullptr, 0, dx, dy);
		}
		// One play tic: the accumulator cleared, the scrollers, then the things (which the
		// fixture keeps outside the thinker lists).
		void Tic()
		{
			Map->ClearSectorScrolls();
			Map->Thinkers.RunThinkers(Map.operator->());
			for (AActor *a : Things)
				a->Tick();
			Map->time++;
			Map->maptime++;
		}

		FMoveMap Map;
		FState Standing;
		std::vector<AActor *> Things;
	};

	TEST_F(SectorCarry, ASlowConveyorMovesAThingWithoutGivingItSpeed)
	{
		AActor *a = Thing(64, 128);
		Conveyor(0, 0.5);
		for (int i = 0; i < 4; i++)
			Tic();
		EXPECT_DOUBLE_EQ(a->pos.X, 64 + 4 * 0.5);
		EXPECT_EQ(a->Vel.X, 0);
		EXPECT_FALSE(a->flags4 & AF4_SCROLLMOVE);
	}

	TEST_F(SectorCarry, AFastConveyorLendsAPartOfItsSpeed)
	{
		AActor *a = Thing(64, 128);
		Conveyor(0, 4);
		Tic();
		EXPECT_DOUBLE_EQ(a->pos.X, 64 + 4 * 0.09375);
		EXPECT_GT(a->Vel.X, 0) << "the part is the thing's own velocity now";
		EXPECT_TRUE(a->flags4 & AF4_SCROLLMOVE);
	}

	TEST_F(SectorCarry, ThingsAboveTheFloorOrWithoutGravityStay)
	{
		AActor *flying = Thing(64, 64);
		flying->flags |= AF1_NOGRAVITY;
		AActor *above = Thing(64, 192);
		above->flags |= AF1_NOGRAVITY;
		above->pos.Z = 32;
		Conveyor(0, 0.5);
		Tic();
		EXPECT_EQ(flying->pos.X, 64);
		EXPECT_EQ(above->pos.X, 64);
	}

	TEST_F(SectorCarry, TwoConveyorsAverageUnlessBoomScrollingAddsThem)
	{
		struct FCase
		{
			bool boomscroll;
			double moved;
		} cases[] = {{false, (0.5 + 0.25) / 2}, {true, (0.5 + 0.25) * 0.09375}};
		Conveyor(0, 0.5);
		Conveyor(1, 0.25);
		for (const FCase &c : cases)
		{
			AActor *a = Thing(256, 128); // straddling the open line
			if (c.boomscroll)
				Map->compatflags |= COMPATF_BOOMSCROLL;
			else
				Map->compatflags &= ~COMPATF_BOOMSCROLL;
			Tic();
			EXPECT_DOUBLE_EQ(a->pos.X, 256 + c.moved) << c.boomscroll;
			a->flags |= AF1_NOCLIP; // out of the next case's way
		}
	}

	TEST_F(SectorCarry, TheAffectMaskChoosesWhatACarrierMoves)
	{
		AActor *monster = Thing(64, 64);
		monster->flags3 |= AF3_ISMONSTER;
		AActor *thing = Thing(64, 192);
		Conveyor(0, 0.5)->m_Affect = 2;
		// Everything spawns ready to be carried once; from then on the carrier marks only what
		// its mask selects.
		Tic();
		EXPECT_DOUBLE_EQ(monster->pos.X, 64.5);
		Tic();
		EXPECT_DOUBLE_EQ(monster->pos.X, 64.5) << "monsters need 8";
		EXPECT_DOUBLE_EQ(thing->pos.X, 65);
	}

	TEST_F(SectorCarry, CurrentSpecialsCarryPlayerBodiesOnly)
	{
		// Heretic's slowest east current: half a unit a tic, or 5/3 with compat_ravenscroll,
		// which is fast enough to lend the body speed.
		Map->sectors[0].special = 225;
		AActor *body = Thing(64, 64);
		player_t player;
		body->player = &player;
		AActor *thing = Thing(64, 192);
		EXPECT_EQ(P_SectorCarry(body), DVector2(0.5, 0));
		EXPECT_EQ(P_SectorCarry(thing), DVector2(0, 0));
		Map->compatflags |= COMPATF_RAVENSCROLL;
		EXPECT_EQ(P_SectorCarry(body), DVector2(5 / 3.0, 0));
		struct FCase
		{
			int special;
			DVector2 carry;
		} cases[] = {
		    {201, {0, 5 / 3.0}},        // Hexen north, slow
		    {206, {25 / 3.0, 0}},       // east, fast
		    {213, {-5 / 3.0, 5 / 3.0}}, // north-west, slow
		    {240, {-5 / 3.0, 0}},       // Heretic west current
		    {84, {9.333333333333334, 0}},
		};
		for (const FCase &c : cases)
		{
			Map->sectors[0].special = c.special;
			EXPECT_EQ(P_SectorCarry(body), c.carry) << c.special;
		}
		body->player = nullptr;
	}

	TEST_F(SectorCarry, ACeilingCarrierSetsTheSpeedOfWhatHangsFromIt)
	{
		AActor *hanging = Thing(64, 64);
		hanging->flags |= AF1_SPAWNCEILING | AF1_NOGRAVITY;
		hanging->pos.Z = 128 - hanging->Height;
		AActor *standing = Thing(64, 192);
		CreateScroller(Map.operator->(), DScroller::sc_carry_ceiling, nullptr, &Map->sectors[0], nullptr, 0,
		               2, 1);
		Tic();
		EXPECT_EQ(hanging->pos.X, 66) << "moved by the speed it was given this tic";
		EXPECT_EQ(standing->pos.X, 64);
	}

	TEST_F(SectorCarry, TooSteepAFloorSlidesASolidThingDownIt)
	{
		// The thing stands at the open line, touching room 1 too, whose floor is flat at 0.
		AActor *a = Thing(250, 128);
		Sector &floor = Map->sectors[0];
		struct FCase
		{
			const char *what;
			double nz;
			bool slides;
		} cases[] = {
		    {"standable", 0.8, false},
		    {"steep, with the flat room next door within a step", 0.6, false},
		    {"too steep for any foothold", 0.4, true},
		};
		for (const FCase &c : cases)
		{
			// A plane through height 0 at x = 250.
			const double nx = -std::sqrt(1 - c.nz * c.nz);
			floor.floorplane.set(nx, 0, c.nz, -nx * 250);
			a->floorsector = &floor;
			a->pos.Z = a->floorz = floor.floorplane.ZatPoint(a->pos.X, a->pos.Y);
			a->Vel = DVector3(0, 0, 0);
			P_SlopeSlide(a);
			EXPECT_EQ(a->Vel.X, c.slides ? nx : 0) << c.what;
		}
		floor.floorplane.SetAtHeight(0, 0);
	}
} // namespace

namespace
{
	TEST_F(SectorCarry, ALevelFloorLeavesTheSpeedAsTheSlideWouldHaveLeftIt)
	{
		// On a level floor the slide adds a push of zero, or leaves before adding it when the
		// floor is standable; only a speed of -0 can tell the two apart, and it must still end
		// as the sum leaves it.
		AActor *a = Thing(64, 128);
		Sector &floor = Map->sectors[0];
		a->floorsector = &floor;
		a->pos.Z = a->floorz = 0;
		struct FCase
		{
			const char *what;
			double steepness;
			bool negativeAfter;
		} cases[] = {
		    {"a standable level floor leaves -0 alone", 0.7, true},
		    {"a steepness above any floor's adds +0 to -0", 2.0, false},
		};
		for (const FCase &c : cases)
		{
			a->MaxSlopeSteepness = c.steepness;
			a->Vel = DVector3(-0.0, -0.0, 0);
			P_SlopeSlide(a);
			EXPECT_EQ(std::signbit(a->Vel.X), c.negativeAfter) << c.what;
			EXPECT_EQ(std::signbit(a->Vel.Y), c.negativeAfter) << c.what;
		}
	}
} // namespace
