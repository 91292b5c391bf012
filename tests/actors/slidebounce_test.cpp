// Sliding along walls in the tic: a diagonal wall turns the move along it, a wall along an axis
// stops only the component into it.
#include <gtest/gtest.h>

#include <string>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/actors/actortic.h"
#include "simulation/records/actortickservice.h"
#include "simulation/records/levellocals.h"
#include "movetest_helpers.h"
#include "objtest_env.h"
#include "simulation/actors/slidebounce.h"

namespace
{
	using movetest::FMoveMap;

	// A closed polygon of one sector, ceiling 128.
	std::string Polygon(const std::vector<DVector2> &points)
	{
		std::string text = "namespace = \"Korva\";\n";
		for (const DVector2 &p : points)
			text += "vertex { x = " + std::to_string(p.X) + "; y = " + std::to_string(p.Y) + "; }\n";
		text += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLAT\"; textureceiling = "
		        "\"FLAT\"; }\n";
		// All walls share this one sidedef, so sidefront = 0 fits each linedef below.
		text += "sidedef { sector = 0; texturemiddle = \"WALL\"; }\n";
		// Counter-clockwise points: each wall's front, on its right, faces inward when walked backwards.
		for (size_t i = 0; i < points.size(); i++)
			text += "linedef { v1 = " + std::to_string((i + 1) % points.size()) +
			        "; v2 = " + std::to_string(i) + "; sidefront = 0; blocking = true; }\n";
		return text;
	}

	// Keeps the global tick service installed for one test. The tests declare it ahead of the map,
	// so it is destroyed after the map and the actors never outlive it.
	struct FTickService
	{
		FTickService() { Actors_InstallTickService(); }
		~FTickService() { ActorTickService.Install(nullptr); }
	};

	// Puts a monster at (x, y) that slides on walls and moves at vel when next ticked. The state
	// is static because its address is handed to the actor, which is ticked after this function
	// has returned.
	AActor *Slider(FMoveMap &map, double x, double y, const DVector2 &vel)
	{
		static FState standing;
		// By Doom's convention a duration of -1 never runs out, so the tick does not move on to
		// another state.
		standing.Tics = -1;
		standing.UseFlags = SUF_ACTOR;
		standing.sprite = 10;
		AActor *a = map.Monster(x, y);
		a->flags2 |= AF2_SLIDESONWALLS;
		a->Gravity = 1;
		a->Friction = 1;
		EXPECT_TRUE(a->SetState(&standing));
		a->Vel = DVector3(vel.X, vel.Y, 0);
		return a;
	}

	TEST(Sliding, ADiagonalWallTurnsTheMoveAlongIt)
	{
		FTickService service;
		// A triangle whose long side runs from (0,0) to (256,256).
		FMoveMap map(Polygon({{0, 0}, {256, 0}, {256, 256}}));
		// The gap x - y starts at 40 and the full move would cut it by 16, so the actor runs into
		// the wall x = y from below.
		AActor *a = Slider(map, 120, 80, {-12, 4});
		a->Tick();
		// Blocked half-way in, the rest of the move runs down the wall: both components negative.
		EXPECT_LT(a->Vel.X, 0);
		EXPECT_LT(a->Vel.Y, 0);
		// The wall's direction is (1, 1), so a move along it has equal components.
		EXPECT_NEAR(a->Vel.X, a->Vel.Y, 1e-9) << "along the wall's direction";
		EXPECT_LT(a->pos.X, 120);
		// The distance from the wall is (x - y) / sqrt(2), so this asks for about 16 units of
		// clearance, with 1 unit of slack in x - y.
		EXPECT_GT(a->pos.X - a->pos.Y, 16 * std::sqrt(2.0) - 1) << "stays off the wall";
	}

	TEST(Sliding, AnAxisWallStopsOnlyTheComponentIntoIt)
	{
		FTickService service;
		FMoveMap map(Polygon({{0, 0}, {256, 0}, {256, 256}, {0, 256}}));
		// The full move would end at x = 14, nearer to the west wall than the 16 units asked for
		// below.
		AActor *a = Slider(map, 24, 128, {-10, 6});
		a->Tick();
		EXPECT_EQ(a->Vel.X, 0);
		EXPECT_GT(a->Vel.Y, 0);
		EXPECT_GT(a->pos.Y, 128);
		EXPECT_GE(a->pos.X, 16);

		// Without SLIDESONWALLS the actor stops dead.
		AActor *b = Slider(map, 235, 128, {10, 6});
		b->flags2 &= ~AF2_SLIDESONWALLS;
		b->Tick();
		EXPECT_EQ(b->Vel.X, 0);
		EXPECT_EQ(b->Vel.Y, 0);
	}

	// Along (100, 100) the move (-12, 4) has the dot product -800; over the squared length 20000
	// that is -0.04, and -0.04 times the wall gives (-4, -4).
	TEST(Sliding, SlideAlongLineProjectsOntoTheWall)
	{
		Vertex v1, v2;
		v1.p = DVector2(0, 0);
		v2.p = DVector2(100, 100);
		Line line;
		line.v1 = &v1;
		line.v2 = &v2;
		// The line's delta comes from its vertices, so this must follow the setting of both.
		line.UpdateDeltaAndBox();
		const DVector2 slide = SlideAlongLine(&line, DVector2(60, 40), DVector2(-12, 4));
		EXPECT_NEAR(slide.X, -4, 1e-9);
		EXPECT_NEAR(slide.Y, -4, 1e-9);
	}

	// On ice a quick move that goes mostly into the wall comes back at half speed with its
	// component into the wall reversed: (8, 2) against the upright wall gives (-4, 1). A move that
	// is slow, mostly along the wall, off the floor, on plain friction or flagged against it just
	// loses the component into the wall, as (3, 2) gives (0, 2).
	TEST(Sliding, AFastMoverOnIceGlancesOffAWallItMeetsHeadOn)
	{
		Vertex v[4];
		v[0].p = DVector2(0, 0);
		v[1].p = DVector2(0, 100);
		v[2].p = DVector2(100, 0);
		v[3].p = DVector2(100, 100);
		Line upright, across, slanted;
		upright.v1 = &v[0], upright.v2 = &v[1];
		across.v1 = &v[0], across.v2 = &v[2];
		slanted.v1 = &v[0], slanted.v2 = &v[3];
		for (Line *l : {&upright, &across, &slanted})
			l->UpdateDeltaAndBox();
		ObjTest::EnsureObjectModel();
		struct FCase
		{
			const char *what;
			const Line *line;
			DVector2 move, expected;
			double friction, above;
			uint32_t flags8;
		} cases[] = {
		    {"ice, into an upright wall", &upright, {8, 2}, {-4, 1}, 2, 0, 0},
		    {"ice, along an upright wall", &upright, {2, 8}, {0, 8}, 2, 0, 0},
		    {"ice, into a level wall", &across, {2, 8}, {1, -4}, 2, 0, 0},
		    {"ice, along a level wall", &across, {8, 2}, {8, 0}, 2, 0, 0},
		    {"ice, head-on into a slanted wall", &slanted, {-8, 8}, {4, -4}, 2, 0, 0},
		    {"ice, but slow", &upright, {3, 2}, {0, 2}, 2, 0, 0},
		    {"a plain floor", &upright, {8, 2}, {0, 2}, 1, 0, 0},
		    {"in the air", &upright, {8, 2}, {0, 2}, 2, 4, 0},
		    {"NOFRICTIONBOUNCE", &upright, {8, 2}, {0, 2}, 2, 0, AF8_NOFRICTIONBOUNCE},
		};
		for (const FCase &c : cases)
		{
			auto *mover = static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
			// The mover belongs to no level, and these flags mark it as linked into neither a
			// sector list nor the blockmap.
			mover->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
			mover->pos = DVector3(60, 40, c.above);
			mover->floorz = 0;
			mover->Friction = c.friction;
			mover->flags8 |= c.flags8;
			SlideTrace trace;
			trace.mover = mover;
			trace.move = c.move;
			// HitLine rewrites trace.move in place, which is why each case starts from a fresh
			// trace.
			trace.HitLine(c.line);
			EXPECT_NEAR(trace.move.X, c.expected.X, 1e-6) << c.what;
			EXPECT_NEAR(trace.move.Y, c.expected.Y, 1e-6) << c.what;
			mover->Destroy();
		}
	}
} // namespace
