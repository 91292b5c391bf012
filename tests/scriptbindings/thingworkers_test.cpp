// The shared thing workers on Freedoom's MAP01: the proximity count against its flag table, the
// warp's test-only and swapped forms and what it refuses, damaging by thing id, and a player's
// input fields.
#include <gtest/gtest.h>

#include <cmath>

#include "map01actors.h"
#include "simulation/records/player.h"
#include "simulation/actors/sectorcrush.h"
#include "simulation/scriptbindings/actorworkers.h"
#include "simulation/world/thingworkers.h"

namespace
{
	// Each test sets out monsters around the map's centre, calls a worker straight from C++ and
	// then reads the actors' fields, so no game tic runs in between. The actors a test makes share
	// one level and stay until they are destroyed, which matters to the workers that search by
	// class, distance or thing id. Refusals are checked next to successes, mostly with an
	// unchanged position, count or velocity as the proof.
	class ThingWorkers : public FMap01Actors
	{
	protected:
		void SetUp() override
		{
			FMap01Actors::SetUp();
			Actors_InstallPlaySimService();
		}
		AActor *At(double dx, double dy, const char *cls = "SpawnMonster")
		{
			AActor *a = Make(cls);
			// The height stays the one Make gave, so the offsets fix the horizontal distance
			// alone.
			a->SetOrigin(Centre.X + dx, Centre.Y + dy, a->pos.Z, false);
			return a;
		}
		PClassInfo *Monster() { return PClassInfo::FindClass("SpawnMonster"); }
	};
} // namespace

TEST_F(ThingWorkers, ProximityCountsAgainstTheWantedCountAsTheFlagsSay)
{
	// The wanted count is 2 in each row: no flag passes at 2 or more, CPXF_LESSOREQUAL at 2 or
	// fewer, CPXF_EXACT at 2 alone. In the last row one match would satisfy "less or equal" but
	// not "exact", and the 0 shows that exact wins when both are set.
	const struct
	{
		int matches, flags, result;
	} cases[] = {
	    {2, 0, 1},
	    {2, CPXF_LESSOREQUAL, 1},
	    {2, CPXF_EXACT, 1},
	    {3, 0, 1},
	    {3, CPXF_LESSOREQUAL, 0},
	    {3, CPXF_EXACT, 0},
	    {1, 0, 0},
	    {1, CPXF_LESSOREQUAL, 1},
	    {1, CPXF_EXACT, 0},
	    {1, CPXF_LESSOREQUAL | CPXF_EXACT, 0},
	};
	for (const auto &c : cases)
	{
		AActor *self = At(0, 0);
		std::vector<AActor *> others;
		// The matches stand at 10, 20 and 30, well within the distance of 100, so the count alone
		// decides the result.
		for (int i = 0; i < c.matches; i++)
			others.push_back(At(10 + 10 * i, 0));
		EXPECT_EQ(CheckProximity(self, Monster(), 100, 2, c.flags, 0, false), c.result)
		    << c.matches << " matches, flags " << c.flags;
		// With the last argument true the worker returns the plain count instead of the verdict.
		// The caller is of the searched class too, so getting c.matches back also shows that it
		// does not count itself.
		EXPECT_EQ(CheckProximity(self, Monster(), 100, 2, c.flags, 0, true), c.matches);
		// Cleared away before the next row, whose count would otherwise include these monsters.
		self->Destroy();
		for (AActor *a : others)
			a->Destroy();
	}
}

TEST_F(ThingWorkers, ProximityPointsAtTheClosestEvenPastTheCountAndLeavesOutTheDead)
{
	AActor *self = At(0, 0);
	At(50, 0);
	// Neither the first nor the last one made, so an answer that merely follows creation order
	// would miss it.
	AActor *near = At(0, 10);
	At(30, 0);
	AActor *dead = At(5, 5);
	// At (5, 5) it is about 7 units away, nearer than the live one at 10, so it would become the
	// target if the dead were not left out.
	dead->health = 0;
	EXPECT_EQ(CheckProximity(self, Monster(), 100, 1, CPXF_CLOSEST | CPXF_SETTARGET, 0, false), 1);
	EXPECT_EQ(self->target, near);
	// Three live ones and the dead one make 4, and the dead one alone makes 1.
	EXPECT_EQ(CheckProximity(self, Monster(), 100, 0, CPXF_COUNTDEAD, 0, true), 4);
	EXPECT_EQ(CheckProximity(self, Monster(), 100, 0, CPXF_DEADONLY, 0, true), 1);
	// A distance of 40 drops the one at 50 and keeps those at 30 and 10.
	EXPECT_EQ(CheckProximity(self, Monster(), 40, 0, CPXF_ANCESTOR, 0, true), 2);
	// A distance that is not a number, or a missing class, counts as no match.
	EXPECT_EQ(CheckProximity(self, Monster(), NAN, 0, 0, 0, true), 0);
	EXPECT_EQ(CheckProximity(self, nullptr, 100, 0, 0, 0, true), 0);
}

TEST_F(ThingWorkers, WarpTestOnlyNeverMovesAndRefusedNumbersLeaveTheActorAsItWas)
{
	AActor *ref = At(0, 0);
	AActor *mover = At(-40, 0);
	const DVector3 start = mover->pos;
	// The result still says whether the warp would work, both with the position check and with it
	// turned off.
	EXPECT_TRUE(WarpActor(mover, ref, WARPF_TESTONLY | WARPF_ABSOLUTEANGLE, 64, 0, 0, 0, 0, 0, 0));
	EXPECT_EQ(mover->pos, start);
	EXPECT_TRUE(WarpActor(mover, ref, WARPF_TESTONLY | WARPF_NOCHECKPOSITION, 64, 0, 0, 0, 0, 0, 0));
	EXPECT_EQ(mover->pos, start);
	// Not a number, infinite and finite but far outside a map: each must be refused before the
	// position is written.
	for (double bad : {double(NAN), double(INFINITY), 1e300})
	{
		EXPECT_FALSE(WarpActor(mover, ref, WARPF_ABSOLUTEANGLE, bad, 0, 0, 0, 0, 0, 0)) << bad;
		EXPECT_EQ(mover->pos, start) << bad;
	}
	EXPECT_FALSE(WarpActor(mover, nullptr, 0, 0, 0, 0, 0, 0, 0, 0));
	// The offset turns with the angle: 32 ahead of the reference facing 90 degrees.
	ASSERT_TRUE(WarpActor(mover, ref, WARPF_ABSOLUTEANGLE | WARPF_NOCHECKPOSITION, 32, 0, 0, 90, 0, 0, 0));
	// Ahead at 90 degrees is +Y, so X stays the reference's. The tolerance allows for the rounding
	// of the cosine of 90 degrees.
	EXPECT_NEAR(mover->pos.X, ref->pos.X, 1e-9);
	EXPECT_NEAR(mover->pos.Y, ref->pos.Y + 32, 1e-9);
	EXPECT_EQ(mover->angle, 90);
	// Swapped, the reference moves relative to the caller.
	const DVector3 moverAt = mover->pos;
	// The mover now faces 90 degrees, but the absolute angle passed is 0, so the 16 units go along
	// +X and not along the mover's own facing.
	ASSERT_TRUE(WarpActor(mover, ref, WARPF_MOVEPTR | WARPF_ABSOLUTEANGLE | WARPF_NOCHECKPOSITION, 16, 0, 0,
	                      0, 0, 0, 0));
	EXPECT_EQ(mover->pos, moverAt);
	EXPECT_NEAR(ref->pos.X, moverAt.X + 16, 1e-9);
}

TEST_F(ThingWorkers, DamageByTidCountsEveryShootableThingAndHealsOnlyUpToSpawnHealth)
{
	AActor *a = At(0, 0);
	AActor *b = At(64, 0);
	AActor *inert = At(-64, 0);
	for (AActor *t : {a, b, inert})
		t->ChangeTid(9);
	a->flags |= AF1_SHOOTABLE;
	b->flags |= AF1_SHOOTABLE;
	// Cleared explicitly, so the expected count of 2 does not hang on the class's defaults.
	inert->flags &= ~AF1_SHOOTABLE;
	a->health = 40;
	b->health = 150;
	// An amount of 0 changes no health but still counts the two shootable things.
	EXPECT_EQ(P_DamageThingsByTid(&Level, 9, nullptr, 0, NAME_None), 2);
	EXPECT_EQ(a->health, 40);
	// Healing stops at 100 for the first, and the second, already at 150, is not pulled down to
	// that limit.
	EXPECT_EQ(P_DamageThingsByTid(&Level, 9, nullptr, -1000, NAME_None), 2);
	EXPECT_EQ(a->health, 100);
	EXPECT_EQ(b->health, 150);
	// A thing gone before its turn is skipped.
	b->Destroy();
	EXPECT_EQ(P_DamageThingsByTid(&Level, 9, nullptr, -1, NAME_None), 1);
	// Id 0 with no activator stands for nothing, so nothing is counted.
	EXPECT_EQ(P_DamageThingsByTid(&Level, 0, nullptr, 5, NAME_None), 0);
}

TEST(ThingWorkerInput, PlayerInputKindsReadTheRawAndTheScriptedCommand)
{
	player_t player;
	player.original_oldbuttons = 1;
	player.original_cmd.buttons = 2;
	player.original_cmd.yaw = -300;
	player.oldbuttons = 8;
	player.cmd.ucmd.buttons = 9;
	player.cmd.ucmd.yaw = 1200;
	player.cmd.ucmd.upmove = -7;
	const struct
	{
		// Kinds 0, 1 and 3 read the raw old buttons, buttons and yaw; 8, 9 and 11 read the same
		// fields of the scripted command, eight higher. Kinds outside the range, 16 and -1 here,
		// give 0, as does a missing player below.
		int kind, value;
	} cases[] = {{0, 1}, {1, 2}, {3, -300}, {8, 8}, {9, 9}, {11, 1200}, {15, -7}, {16, 0}, {-1, 0}};
	for (const auto &c : cases)
		EXPECT_EQ(GetPlayerInput(&player, c.kind), c.value) << c.kind;
	EXPECT_EQ(GetPlayerInput(nullptr, 1), 0);
}

TEST_F(ThingWorkers, MovingByTidGoesToTheFirstDestinationOrNowhere)
{
	AActor *thing = At(0, 0);
	AActor *dest = At(96, 32);
	thing->ChangeTid(3);
	dest->ChangeTid(4);
	// Refused in turn: no destination id, a thing id nobody carries, and thing id 0 without an
	// activator to stand in.
	EXPECT_FALSE(P_MoveThingByTid(&Level, 3, nullptr, 0, false));
	EXPECT_FALSE(P_MoveThingByTid(&Level, 77, nullptr, 4, false));
	EXPECT_FALSE(P_MoveThingByTid(&Level, 0, nullptr, 4, false));
	ASSERT_TRUE(P_MoveThingByTid(&Level, 3, nullptr, 4, false));
	EXPECT_EQ(thing->pos, dest->pos);
	// The previous position moves along too, so nothing is left pointing at the old spot.
	EXPECT_EQ(thing->Prev, thing->pos);
}

TEST_F(ThingWorkers, AimedProjectilesLeaveEverySpotForEveryTargetAndUnknownsLaunchNothing)
{
	for (double dx : {-40.0, 40.0})
		At(dx, 0)->ChangeTid(20);
	for (double dy : {-48.0, 0.0, 48.0})
		At(0, dy)->ChangeTid(21);
	PClassInfo *shot = PClassInfo::FindClass("SpawnWeightless");
	// Counts exact class matches over the whole level, so a projectile left behind by a refused
	// call would show up as well.
	auto count = [&]
	{
		int n = 0;
		TThinkerIterator<AActor> it(&Level);
		while (AActor *a = it.Next())
			n += a->GetClass() == shot;
		return n;
	};
	EXPECT_TRUE(
	    P_ThingProjectile(&Level, 20, nullptr, 0, "SpawnWeightless", 21, 0, 10, 0, nullptr, 0, 0, false));
	// Two spots times three targets makes six projectiles.
	EXPECT_EQ(count(), 6);
	EXPECT_FALSE(
	    P_ThingProjectile(&Level, 99, nullptr, 0, "SpawnWeightless", 21, 0, 10, 0, nullptr, 0, 0, false));
	EXPECT_FALSE(
	    P_ThingProjectile(&Level, 20, nullptr, 0, "NoSuchClass", 21, 0, 10, 0, nullptr, 0, 0, false));
	EXPECT_FALSE(
	    P_ThingProjectile(&Level, 0, nullptr, 0, "SpawnWeightless", 0, 0, 10, 0, nullptr, 0, 0, false));
	// A target id nobody carries launches nothing from the spots.
	EXPECT_FALSE(
	    P_ThingProjectile(&Level, 20, nullptr, 0, "SpawnWeightless", 55, 0, 10, 0, nullptr, 0, 0, false));
	EXPECT_EQ(count(), 6);
}

TEST_F(ThingWorkers, InterceptsFlyAtAStandingTargetAndAheadOfAMovingOne)
{
	AActor *shot = At(0, 0);
	AActor *target = At(256, 0);
	// The aim point is half way up the target, measured from the shot's own base.
	const double middle = target->pos.Z + target->Height / 2 - shot->pos.Z;
	VelInterceptCore(target, shot, true, false, false, true, 20);
	const double length = std::sqrt(256.0 * 256 + middle * middle);
	EXPECT_NEAR(shot->Vel.X, 256 * 20 / length, 1e-9);
	EXPECT_NEAR(shot->Vel.Z, middle * 20 / length, 1e-9);
	EXPECT_EQ(shot->angle, 0);

	// Walking sideways: led ahead in +y, by 1.0 to 1.2 times the exact lead.
	target->Vel = DVector3(0, 8, 0);
	// Repeated because the lead varies from call to call, and each result has to stay within the
	// bounds.
	for (int i = 0; i < 20; i++)
	{
		VelInterceptCore(target, shot, false, false, false, true, 20);
		const DVector3 v = shot->Vel;
		EXPECT_NEAR(std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z), 20, 1e-9);
		EXPECT_GT(v.Y, 0);
		const double aimLength = std::sqrt(256.0 * 256 + middle * middle);
		// The target's velocity is at right angles to the aim line, so the sine of the angle
		// between aim and shot, times the speed 20, is the shot's sideways speed. Matching the
		// target's 8 is an exact lead, a ratio of 1.0; the upper bound of 1.2 allows 9.6.
		const double cosAimVel = (v.X * 256 + v.Z * middle) / (aimLength * 20);
		const double lead = std::sqrt(1 - cosAimVel * cosAimVel - 0) * 20 / 8;
		EXPECT_GE(lead, 1.0 - 1e-9);
		EXPECT_LE(lead, 1.2 + 1e-9);
	}
	// Falling straight down while walking: aimed at directly.
	target->Vel = DVector3(0, 0, -5);
	VelInterceptCore(target, shot, false, false, false, true, 20);
	EXPECT_NEAR(shot->Vel.Y, 0, 1e-12);
	// Keeping the velocity changes only the angle; a speed of nothing changes nothing; no
	// distance at all aims plainly instead of dividing by it.
	target->Vel = DVector3(0, 8, 0);
	shot->Vel = DVector3(1, 2, 3);
	shot->angle = 45;
	VelInterceptCore(target, shot, true, false, true, true, 20);
	EXPECT_EQ(shot->Vel, DVector3(1, 2, 3));
	EXPECT_NE(shot->angle, 45);
	shot->angle = 45;
	// The bad speed is turned away before either the velocity or the angle is written.
	VelInterceptCore(target, shot, true, false, false, true, NAN);
	EXPECT_EQ(shot->Vel, DVector3(1, 2, 3));
	EXPECT_EQ(shot->angle, 45);
	shot->SetOrigin(target->pos.X, target->pos.Y, target->pos.Z + target->Height / 2, false);
	VelInterceptCore(target, shot, true, false, false, true, 20);
	// With the shot already on the aim point there is no direction, and the velocity comes out as
	// zero instead of not-a-number.
	EXPECT_EQ(shot->Vel, DVector3(0, 0, 0));
}
