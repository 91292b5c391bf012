// The line trace against an independent walk over every line on the Freedoom maps, and on small
// text maps for what those never show: misses, sky, callbacks that skip actors, water surfaces
// and 3D floors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "blockmaptest_helpers.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/linetrace.h"
#include "maplabels.h"
#include "maptest_helpers.h"
#include "movetest_helpers.h"
#include "sighttest_helpers.h"
#include "framework/utility/services/textureservice.h"

namespace
{
	using blockmaptest::FRandom;
	using sighttest::FTestFloor;
	using sighttest::TwoRooms;

	// Where the trace meets a plane, or -1.
	double PlaneDistance(const Secplane &plane, const DVector3 &s, const DVector3 &v)
	{
		// Solves normal.Dot(s + v * t) + D = 0 for t. Because v has unit length, t is a distance
		// along the path. With a floor at height 0, a start at Z 64 and v.Z of -0.5, den is -0.5
		// and the result is 128. A plane behind the start gives a negative value, so callers must
		// test the sign.
		const double den = plane.normal.Dot(v);
		if (den == 0) return -1;
		return -(plane.normal.Dot(s) + plane.D) / den;
	}

	// The expected outcome of one trace. As initialised it means a miss; line and tier are set
	// only for a wall hit.
	struct FReference
	{
		int type = TRACE_HitNone;
		const Line *line = nullptr;
		int tier = 0;
		double distance = 0;
		// The comparison drops the trace when this is set. A type of -1 beside it marks the cases
		// where the map leaves a sector open.
		bool ambiguous = false;
	};

	// Every line the 2D path crosses, nearest first; in each sector the floor or the ceiling
	// stops the trace where the height at the next line is beyond it.
	FReference ReferenceTrace(FLevelLocals &level, DVector3 s, Sector *sector, const DVector3 &v,
	                          double maxDist)
	{
		FReference ref;
		// d is the whole 2D path, not a unit direction, so the t of each crossing is a fraction of
		// the path. The same fraction holds in 3D, so t * maxDist is the true distance even for a
		// pitched trace.
		const DVector2 a(s.X, s.Y), d(v.X * maxDist, v.Y * maxDist);
		const auto hits = sighttest::CrossedLines(level, a, d, ref.ambiguous);
		if (ref.ambiguous) return ref;
		const Sector *cur = sector;
		double entered = 0; // where the trace came into `cur`; a sloped plane met before does not count
		auto planeHit = [&](int type, const Secplane &plane)
		{
			ref.type = type;
			ref.distance = PlaneDistance(plane, s, v);
		};
		for (const auto &[t, line] : hits)
		{
			const double dist = t * maxDist;
			const DVector3 h = s + v * dist;
			int side;
			// The front is tested first, so a line with the same sector on both sides counts as
			// crossed from side 0. The sector beyond is the same either way.
			if (line->frontsector == cur)
				side = 0;
			else if (line->backsector == cur)
				side = 1;
			else
			{
				ref.ambiguous = true; // the map leaves the sector unclosed here
				ref.type = -1;
				return ref;
			}
			// The planes come before the wall: if the path is already at or past a plane where it
			// leaves the sector, it met that plane before reaching the line. Path and plane are
			// both straight, so the height at the exit is enough to tell.
			if (h.Z <= cur->floorplane.ZatPoint(h.X, h.Y))
			{
				planeHit(TRACE_HitFloor, cur->floorplane);
				return ref;
			}
			if (h.Z >= cur->ceilingplane.ZatPoint(h.X, h.Y))
			{
				planeHit(TRACE_HitCeiling, cur->ceilingplane);
				return ref;
			}
			// Without ML_TWOSIDED the line counts as solid, even if it has a back sector.
			const Sector *other =
			    (line->flags & ML_TWOSIDED) ? (side == 0 ? line->backsector : line->frontsector) : nullptr;
			// Filled in as a wall hit in advance; it stands only if one of the returns below is
			// taken.
			ref.line = line;
			ref.distance = dist;
			ref.type = TRACE_HitWall;
			if (other == nullptr)
			{
				ref.tier = TIER_Middle;
				return ref;
			}
			if (h.Z < other->floorplane.ZatPoint(h.X, h.Y))
			{
				ref.tier = TIER_Lower;
				return ref;
			}
			if (h.Z > other->ceilingplane.ZatPoint(h.X, h.Y))
			{
				ref.tier = TIER_Upper;
				return ref;
			}
			// The path fits through the opening, so the provisional wall hit is dropped before the
			// walk goes on in the next sector.
			ref = FReference();
			cur = other;
			entered = dist;
		}
		// No line is left, so the path ends inside cur and only its planes can still stop it. The
		// -1 of a parallel plane fails the test against entered, which is never below 0.
		const double tf = PlaneDistance(cur->floorplane, s, v), tc = PlaneDistance(cur->ceilingplane, s, v);
		if (tf > entered && tf < maxDist)
			planeHit(TRACE_HitFloor, cur->floorplane);
		else if (tc > entered && tc < maxDist)
			planeHit(TRACE_HitCeiling, cur->ceilingplane);
		else
			ref.distance = maxDist;
		return ref;
	}

	// Every map of the wad's half `half` (0 or 1), so that each test stays short.
	void CompareOnWad(const char *wad, int half)
	{
		int traces = 0, leftOut = 0, walls = 0, planes = 0, unclosed = 0;
		sighttest::ForEachMapOfHalf(
		    wad, half,
		    [&](FLevelLocals &level, const std::string &map, uint32_t seed)
		    {
			    // The reference takes no account of compatibility flags, so the level must not
			    // apply any either.
			    level.compatflags = 0;
			    FRandom rng(seed);
			    for (int i = 0; i < 50; i++)
			    {
				    // Just in front of a random line, so the start lies inside its front sector.
				    const Line &line = level.lines[rng.Below(level.lines.Size())];
				    // Staying between 0.1 and 0.9 of the length keeps the start away from the
				    // line's ends, and skipping short lines also avoids dividing by a zero length
				    // below.
				    const double u = rng.Next(0.1, 0.9), len = line.delta.Length();
				    if (len < 8) continue;
				    // (delta.Y, -delta.X) / len is the unit normal on the line's front side. For a
				    // line running north, delta (0, 512), the start moves 2 units east.
				    const double x = line.v1->p.X + u * line.delta.X + 2 * line.delta.Y / len;
				    const double y = line.v1->p.Y + u * line.delta.Y - 2 * line.delta.X / len;
				    Sector *sec = level.PointInSector(x, y);
				    // In narrow places 2 units can already reach into another sector; such starts
				    // are skipped.
				    if (sec != line.frontsector) continue;
				    const double f = sec->floorplane.ZatPoint(x, y), c = sec->ceilingplane.ZatPoint(x, y);
				    // Leaves out closed and very low sectors, so the range from f + 2 to c - 2
				    // below is at least 4 units high.
				    if (c - f < 8) continue;
				    const DVector3 s(x, y, rng.Next(f + 2, c - 2));
				    // The pitch stays within about 10 degrees of level, so many traces reach walls
				    // while some still meet a floor or ceiling. The cosine factors keep v at unit
				    // length, which both traces need for true distances.
				    const double angle = rng.Next(0, 6.283185307179586), pitch = rng.Next(-0.1745, 0.1745);
				    const DVector3 v(std::cos(angle) * std::cos(pitch), std::sin(angle) * std::cos(pitch),
				                     std::sin(pitch));
				    const FReference ref = ReferenceTrace(level, s, sec, v, 2048);
				    if (ref.ambiguous)
				    {
					    unclosed += ref.type == -1;
					    leftOut++;
					    continue;
				    }
				    FTraceResults res;
				    const bool hit = Trace(s, sec, v, 2048, 0, 0, nullptr, res);
				    const std::string what = map + " trace " + std::to_string(i) + " from (" +
				                             std::to_string(s.X) + ", " + std::to_string(s.Y) + ", " +
				                             std::to_string(s.Z) + ") along (" + std::to_string(v.X) + ", " +
				                             std::to_string(v.Y) + ", " + std::to_string(v.Z) +
				                             "), reference distance " + std::to_string(ref.distance);
				    // A failed assertion leaves the lambda, which skips the remaining traces of
				    // this map.
				    ASSERT_EQ(res.HitType, ref.type) << what;
				    EXPECT_EQ(hit, ref.type != TRACE_HitNone) << what;
				    EXPECT_NEAR(res.Distance, ref.distance, 1e-6) << what;
				    if (ref.type == TRACE_HitWall)
				    {
					    EXPECT_EQ(res.HitLine, ref.line) << what;
					    EXPECT_EQ(res.Tier, ref.tier) << what;
					    walls++;
				    }
				    else if (ref.type != TRACE_HitNone)
				    {
					    planes++;
				    }
				    else
				    {
					    EXPECT_EQ(res.Fraction, 1) << what;
				    }
				    traces++;
			    }
		    });
		std::printf("%s: %d traces, %d walls, %d planes, %d left out (%d unclosed)\n", wad, traces, walls,
		            planes, leftOut, unclosed);
		// These bounds keep the comparison from passing on too little evidence. With 1000 traces,
		// more than 250 must hit walls, more than 20 must hit planes and at most 19 may be left
		// out. A run without traces fails too, since 0 is not greater than 0.
		EXPECT_GT(walls, traces / 4);
		EXPECT_GT(planes, traces / 50);
		EXPECT_LT(leftOut * 50, traces);
	}

	TEST(LineTrace, FirstHitAgreesWithEveryLineReferenceOnFreedoom1FirstHalf)
	{
		CompareOnWad("freedoom1.wad", 0);
	}
	TEST(LineTrace, FirstHitAgreesWithEveryLineReferenceOnFreedoom1SecondHalf)
	{
		CompareOnWad("freedoom1.wad", 1);
	}
	TEST(LineTrace, FirstHitAgreesWithEveryLineReferenceOnFreedoom2FirstHalf)
	{
		CompareOnWad("freedoom2.wad", 0);
	}
	TEST(LineTrace, FirstHitAgreesWithEveryLineReferenceOnFreedoom2SecondHalf)
	{
		CompareOnWad("freedoom2.wad", 1);
	}

	TEST(LineTrace, MissReportsTheEndOfTheLineAndNoDistanceIsNoHit)
	{
		movetest::FMoveMap map(TwoRooms());
		Sector *room = &map->sectors[0];
		FTraceResults res;
		EXPECT_FALSE(Trace(DVector3(32, 128, 64), room, DVector3(1, 0, 0), 100, 0, 0, nullptr, res));
		EXPECT_EQ(res.HitType, TRACE_HitNone);
		// A miss still fills in the results: the end point 32 + 100, the full distance and the
		// sector the path ends in.
		EXPECT_DOUBLE_EQ(res.HitPos.X, 132);
		EXPECT_DOUBLE_EQ(res.HitPos.Z, 64);
		EXPECT_EQ(res.Fraction, 1);
		EXPECT_EQ(res.Distance, 100);
		EXPECT_EQ(res.HitSector, room);
		// NaN compares false with every number, so it is a case of its own beside zero and
		// negative lengths.
		for (double bad : {0.0, -5.0, std::nan("")})
		{
			EXPECT_FALSE(Trace(DVector3(32, 128, 64), room, DVector3(1, 0, 0), bad, 0, 0, nullptr, res));
			EXPECT_EQ(res.HitType, TRACE_HitNone);
		}
	}

	TEST(LineTrace, WallAcrossTheOpenLineIsTheFarRoomsMiddleTier)
	{
		movetest::FMoveMap map(TwoRooms());
		FTraceResults res;
		ASSERT_TRUE(
		    Trace(DVector3(32, 128, 64), &map->sectors[0], DVector3(1, 0, 0), 2048, 0, 0, nullptr, res));
		EXPECT_EQ(res.HitType, TRACE_HitWall);
		EXPECT_EQ(res.HitLine, &map->lines[5]);
		EXPECT_EQ(res.Tier, TIER_Middle);
		EXPECT_EQ(res.Side, 0);
		// The far wall stands at X 512, and 512 - 32 is 480.
		EXPECT_DOUBLE_EQ(res.Distance, 480);
		EXPECT_EQ(res.HitSector, &map->sectors[1]);
	}

	TEST(LineTrace, SkyCeilingIsNoHitWithNoSkyAndASkyHitWithHitSky)
	{
		movetest::FMoveMap map(TwoRooms());
		Sector *room = &map->sectors[0];
		room->SetTexture(SECTOR_CEILING, FTexHandle(TextureService->SkyFlat()));
		const DVector3 up(0, 0, 1);
		FTraceResults res;
		EXPECT_TRUE(Trace(DVector3(128, 128, 64), room, up, 1000, 0, 0, nullptr, res));
		EXPECT_EQ(res.HitType, TRACE_HitCeiling);
		// The ceiling is at 256 and the start at 64. Without a sky flag, the sky flat is hit like
		// any other ceiling.
		EXPECT_DOUBLE_EQ(res.Distance, 192);
		EXPECT_FALSE(Trace(DVector3(128, 128, 64), room, up, 1000, 0, 0, nullptr, res, TRACE_NoSky));
		EXPECT_EQ(res.HitType, TRACE_HitNone);
		EXPECT_TRUE(Trace(DVector3(128, 128, 64), room, up, 1000, 0, 0, nullptr, res, TRACE_HitSky));
		EXPECT_EQ(res.HitType, TRACE_HasHitSky);
		// A floor is no sky.
		EXPECT_TRUE(
		    Trace(DVector3(128, 128, 64), room, DVector3(0, 0, -1), 1000, 0, 0, nullptr, res, TRACE_NoSky));
		EXPECT_EQ(res.HitType, TRACE_HitFloor);
	}

	TEST(LineTrace, ActorIsHitAndASkippingCallbackReachesTheWallBehind)
	{
		movetest::FMoveMap map(TwoRooms());
		AActor *target = map.Actor(300, 128);
		// The traces below pass AF1_SHOOTABLE as their actor mask, so the target needs this flag
		// to be found.
		target->flags |= AF1_SHOOTABLE;
		AActor *shooter = map.Actor(32, 128);
		FTraceResults res;
		ASSERT_TRUE(Trace(DVector3(32, 128, 32), &map->sectors[0], DVector3(1, 0, 0), 2048, AF1_SHOOTABLE, 0,
		                  shooter, res));
		EXPECT_EQ(res.HitType, TRACE_HitActor);
		EXPECT_EQ(res.HitActor, target);
		// The hit is on the near face of the target's box, its radius of 16 before its centre, at
		// X 284.
		EXPECT_DOUBLE_EQ(res.Distance, 300 - 16 - 32);
		int calls = 0;
		auto skipActors = [](FTraceResults &r, void *data) -> ETraceStatus
		{
			// The lambda captures nothing, so the counter arrives through the data pointer.
			++*static_cast<int *>(data);
			return r.HitType == TRACE_HitActor ? TRACE_Skip : TRACE_Stop;
		};
		ASSERT_TRUE(Trace(DVector3(32, 128, 32), &map->sectors[0], DVector3(1, 0, 0), 2048, AF1_SHOOTABLE, 0,
		                  shooter, res, 0, skipActors, &calls));
		EXPECT_EQ(res.HitType, TRACE_HitWall);
		EXPECT_EQ(res.HitLine, &map->lines[5]);
		// One call for the actor and one for the wall; passing the open line between the rooms
		// makes none.
		EXPECT_EQ(calls, 2);
		// Aborting forgets the hit.
		auto abort = [](FTraceResults &, void *) { return TRACE_Abort; };
		// res still holds the wall hit from the trace before, so this also shows that an abort
		// resets the type.
		EXPECT_FALSE(Trace(DVector3(32, 128, 32), &map->sectors[0], DVector3(1, 0, 0), 2048, AF1_SHOOTABLE, 0,
		                   shooter, res, 0, abort, nullptr));
		EXPECT_EQ(res.HitType, TRACE_HitNone);
	}

	TEST(LineTrace, CrossingAHeightTransferSurfaceIsNotedWithTheHitBeyond)
	{
		movetest::FMoveMap map(TwoRooms());
		// Water at 64 in both rooms; the trace goes down from 100, under the surface in the near
		// room, to the far room's floor.
		map->sectors[0].heightsec = &map->sectors[2];
		map->sectors[1].heightsec = &map->sectors[2];
		// Scaled to unit length. The path falls 1 unit for every 4 across: from 100 it reaches the
		// surface at 64 after 144 units and the floor at 0 after 400.
		const DVector3 dir = DVector3(1, 0, -0.25) * (1 / std::sqrt(1.0625));
		FTraceResults res;
		ASSERT_TRUE(Trace(DVector3(32, 128, 100), &map->sectors[0], dir, 2048, 0, 0, nullptr, res));
		EXPECT_EQ(res.HitType, TRACE_HitFloor);
		EXPECT_NEAR(res.HitPos.X, 32 + 400, 1e-9);
		ASSERT_NE(res.CrossedWater, nullptr);
		EXPECT_NEAR(res.CrossedWaterPos.Z, 64, 1e-9);
		EXPECT_NEAR(res.CrossedWaterPos.X, 32 + 144, 1e-9);
		// The sector noted is the room in which the surface was crossed, not the one that
		// heightsec points to.
		EXPECT_EQ(res.CrossedWater, &map->sectors[0]);
	}

	TEST(LineTrace, ThreeDFloorSideTopAndBottomAreHitAndTheLevelKeepsItsPlanes)
	{
		movetest::FMoveMap map(TwoRooms());
		Sector &far = map->sectors[1];
		ASSERT_NE(far.e, nullptr);
		FTestFloor slab(far, 32, 64, FF_EXISTS | FF_SOLID);
		// Kept to show at the end that tracing past the slab left the real floor plane unchanged.
		const double farFloor = far.floorplane.ZatPoint(0, 0);
		FTraceResults res;
		// Level into the slab's side.
		ASSERT_TRUE(
		    Trace(DVector3(32, 128, 48), &map->sectors[0], DVector3(1, 0, 0), 2048, 0, 0, nullptr, res));
		EXPECT_EQ(res.HitType, TRACE_HitWall);
		EXPECT_EQ(res.Tier, TIER_FFloor);
		EXPECT_EQ(res.ffloor, &slab.floor);
		EXPECT_EQ(res.HitSector, &map->sectors[0]); // the side belongs to the room the trace was in
		// Over it, down onto its top.
		const DVector3 down = DVector3(1, 0, -0.25) * (1 / std::sqrt(1.0625));
		// Falling 64 units at 1 in 4 takes 256 across, so the top is met at X 288. It is reported
		// as a floor hit, with ffloor telling it from the sector's own floor.
		ASSERT_TRUE(Trace(DVector3(32, 128, 128), &map->sectors[0], down, 2048, 0, 0, nullptr, res));
		EXPECT_EQ(res.HitType, TRACE_HitFloor);
		EXPECT_NEAR(res.HitPos.Z, 64, 1e-9);
		EXPECT_EQ(res.ffloor, &slab.floor);
		EXPECT_EQ(res.HitSector, &far);
		// Under it, up onto its bottom.
		const DVector3 up = DVector3(1, 0, 0.0625) * (1 / std::sqrt(1.00390625));
		// Rising 24 units at 1 in 16 takes 384 across, so the underside is met at X 416, before
		// the far wall.
		ASSERT_TRUE(Trace(DVector3(32, 128, 8), &map->sectors[0], up, 2048, 0, 0, nullptr, res));
		EXPECT_EQ(res.HitType, TRACE_HitCeiling);
		EXPECT_NEAR(res.HitPos.Z, 32, 1e-9);
		EXPECT_EQ(res.ffloor, &slab.floor);
		// The working copies never reached the level.
		EXPECT_EQ(far.floorplane.ZatPoint(0, 0), farFloor);
		// A trace that starts inside the far room above the slab sees it as its floor.
		ASSERT_TRUE(Trace(DVector3(400, 128, 100), &far, DVector3(0, 0, -1), 2048, 0, 0, nullptr, res));
		EXPECT_EQ(res.HitType, TRACE_HitFloor);
		EXPECT_NEAR(res.Distance, 36, 1e-9);
		// slab is declared after map and so is destroyed first; the sector's list must not still
		// refer to it when the map is torn down.
		far.e->ffloors.Clear();
	}
} // namespace
