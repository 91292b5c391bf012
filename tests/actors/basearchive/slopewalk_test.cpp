// Walking on a sloped floor: a move up a walkable slope is shortened along it, one down the
// slope the walker stands on follows it down, a slope too steep pushes the walker back, and a
// flat floor, a walker in the air or one without gravity get no walk plane.
#include <gtest/gtest.h>

#include <cmath>

#include "damagetest.h"

namespace
{
	class SlopeWalk : public damagetest::FDamageTest
	{
	protected:
		// A Chaser standing on `plane` (or `above` it) at (x, 256).
		AActor *Walker(const Secplane &plane, double x, double above = 0)
		{
			AActor *a = Spawn("Chaser", x, 256);
			a->floorz = plane.ZatPoint(a->pos.X, a->pos.Y);
			a->pos.Z = a->floorz + above;
			return a;
		}
	};

	// The room's floor rising towards +x by `rise` per unit.
	Secplane &SlopeTheFloor(FLevelLocals *level, double rise)
	{
		Secplane &plane = level->sectors[0].floorplane;
		const double len = std::sqrt(1 + rise * rise);
		plane.set(-rise / len, 0, 1 / len, 0);
		return plane;
	}

	TEST_F(SlopeWalk, AMoveFollowsAWalkableSlopeAndASteepOnePushesBack)
	{
		{
			AActor *flat = Spawn("Chaser", 200, 256);
			DVector2 move(8, 0);
			EXPECT_EQ(flat->SlopeWalkPlane(move), nullptr) << "a flat floor";
			EXPECT_EQ(move, DVector2(8, 0));
			flat->Destroy();
		}

		const Secplane &gentle = SlopeTheFloor(Level, 0.25);
		AActor *a = Walker(gentle, 200);
		DVector2 up(8, 0);
		EXPECT_EQ(a->SlopeWalkPlane(up), &gentle);
		EXPECT_GT(up.X, 0);
		EXPECT_LT(up.X, 8) << "climbing shortens the step";
		EXPECT_EQ(up.Y, 0);
		DVector2 down(-8, 0);
		EXPECT_EQ(a->SlopeWalkPlane(down), &gentle);
		EXPECT_LT(down.X, -8) << "going down it follows the slope";

		AActor *jumper = Walker(gentle, 300, 2);
		DVector2 move(8, 0);
		EXPECT_EQ(jumper->SlopeWalkPlane(move), nullptr) << "in the air";
		jumper->flags |= AF1_NOGRAVITY;
		jumper->pos.Z = jumper->floorz;
		EXPECT_EQ(jumper->SlopeWalkPlane(move), nullptr) << "without gravity";
		EXPECT_EQ(move, DVector2(8, 0));

		const Secplane &steep = SlopeTheFloor(Level, 2);
		AActor *climber = Walker(steep, 100);
		DVector2 climb(8, 0);
		climber->SlopeWalkPlane(climb);
		EXPECT_DOUBLE_EQ(climb.X, 2 * steep.normal.X) << "pushed back down the slope";
		EXPECT_LT(climb.X, 0);
		EXPECT_DOUBLE_EQ(climber->Vel.X, climb.X);
		climber->flags |= AF1_NOCLIP;
		DVector2 ghost(8, 0);
		climber->SlopeWalkPlane(ghost);
		EXPECT_EQ(ghost, DVector2(8, 0)) << "no push for a walker without clipping";
	}
} // namespace
