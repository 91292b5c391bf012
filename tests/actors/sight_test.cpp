// The line-of-sight check against an independent reference on every Freedoom map, and on small
// text maps for the rules the real maps never exercise: REJECT, invisibility, water surfaces,
// portal groups, block-everything lines, the trace compatibility option and 3D floors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "blockmaptest_helpers.h"
#include "simulation/records/ffloor.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "simulation/records/levellocals.h"
#include "maplabels.h"
#include "maptest_helpers.h"
#include "movetest_helpers.h"
#include "sighttest_helpers.h"
#include "simulation/actors/sight.h"
#include "framework/utility/stats.h"

namespace
{
	using blockmaptest::FRandom;
	using sighttest::FTestFloor;
	using sighttest::TwoRooms;
	// An actor of the level as spawning leaves it: drawn normally, so visible.
	AActor *PlaceActor(FLevelLocals &level, double x, double y, double radius, bool inSector)
	{
		AActor *a = blockmaptest::PlaceActor(level, x, y, radius, inSector);
		a->RenderStyle = LegacyRenderStyleTable[1];
		a->Alpha = 1;
		return a;
	}

	// The same in a text-map fixture.
	AActor *Stander(movetest::FMoveMap &map, double x, double y)
	{
		AActor *a = map.Actor(x, y);
		a->RenderStyle = LegacyRenderStyleTable[1];
		a->Alpha = 1;
		return a;
	}

	// The water rule both checks share: t1 under the height-transfer floor of its sector while
	// t2 is above it, or t1 above its ceiling while t2 is below.
	bool WaterBetween(const AActor *a, const AActor *b)
	{
		const Sector *h = a->CurSector->heightsec;
		if (h == nullptr || (a->CurSector->MoreFlags & 0x10)) return false;
		if (a->pos.Z + a->Height <= h->floorplane.ZatPoint(a->pos.X, a->pos.Y) &&
		    b->pos.Z >= h->floorplane.ZatPoint(b->pos.X, b->pos.Y))
			return true;
		return a->pos.Z >= h->ceilingplane.ZatPoint(a->pos.X, a->pos.Y) &&
		       b->pos.Z + b->Height <= h->ceilingplane.ZatPoint(b->pos.X, b->pos.Y);
	}

	// Every line of the level crossed by the segment, nearest first, each narrowing the cone
	// from the eye to the target's top and bottom. `ambiguous` is set for a segment passing
	// within 0.01 of a line's end, where rounding may decide either way.
	bool ReferenceSight(FLevelLocals &level, const AActor *t1, const AActor *t2, bool &ambiguous)
	{
		ambiguous = false;
		if (WaterBetween(t1, t2) || WaterBetween(t2, t1)) return false;
		const double eye = t1->pos.Z + t1->Height * 0.75;
		double top = t2->pos.Z + t2->Height - eye, bottom = t2->pos.Z - eye;
		const DVector2 a(t1->pos.X, t1->pos.Y);
		const DVector2 d(t2->pos.X - a.X, t2->pos.Y - a.Y);
		const auto hits = sighttest::CrossedLines(level, a, d, ambiguous);
		if (ambiguous) return false;
		for (const auto &[t, line] : hits)
		{
			if (line->backsector == nullptr || !(line->flags & ML_TWOSIDED) ||
			    (line->flags & (ML_BLOCKSIGHT | ML_BLOCKEVERYTHING)))
				return false;
			const double x = a.X + t * d.X, y = a.Y + t * d.Y;
			const double open_bottom = std::max(line->frontsector->floorplane.ZatPoint(x, y),
			                                    line->backsector->floorplane.ZatPoint(x, y));
			const double open_top = std::min(line->frontsector->ceilingplane.ZatPoint(x, y),
			                                 line->backsector->ceilingplane.ZatPoint(x, y));
			if (open_bottom >= open_top) return false;
			if (t == 0) continue;
			bottom = std::max(bottom, (open_bottom - eye) / t);
			top = std::min(top, (open_top - eye) / t);
			if (bottom >= top) return false;
		}
		return true;
	}

	// An actor standing in a sector at a random point with room for a 56-unit body; null after
	// too many misses.
	AActor *RandomStander(FLevelLocals &level, FRandom &rng)
	{
		const double x0 = level.blockmapOrigin.X, y0 = level.blockmapOrigin.Y;
		const double x1 = x0 + 128.0 * level.blockmapWidth, y1 = y0 + 128.0 * level.blockmapHeight;
		for (int tries = 0; tries < 200; tries++)
		{
			const double x = rng.Next(x0, x1), y = rng.Next(y0, y1);
			Sector *s = level.PointInSector(x, y);
			const double floor = s->floorplane.ZatPoint(x, y);
			if (s->ceilingplane.ZatPoint(x, y) - floor < 56) continue;
			AActor *a = PlaceActor(level, x, y, 16, true);
			a->pos.Z = floor;
			return a;
		}
		return nullptr;
	}

	struct FMapTally
	{
		int pairs = 0, leftOut = 0, seen = 0;
	};

	void CompareOnMap(FLevelLocals &level, const std::string &map, uint32_t seed, int pairs, FMapTally &tally)
	{
		FRandom rng(seed);
		std::vector<AActor *> actors;
		for (int i = 0; i < 2 * pairs; i++)
		{
			if (AActor *a = RandomStander(level, rng)) actors.push_back(a);
		}
		const TDynArray<uint8_t> reject = level.rejectMatrix;
		for (size_t i = 0; i + 1 < actors.size(); i += 2)
		{
			AActor *t1 = actors[i], *t2 = actors[i + 1];
			bool ambiguous;
			const bool expected = ReferenceSight(level, t1, t2, ambiguous);
			if (ambiguous)
			{
				tally.leftOut++;
				continue;
			}
			tally.pairs++;
			tally.seen += expected;
			level.rejectMatrix.Clear();
			ASSERT_EQ(CheckSight(t1, t2, 0), expected) << map << " from (" << t1->pos.X << ", " << t1->pos.Y
			                                           << ") to (" << t2->pos.X << ", " << t2->pos.Y << ")";
			// With the map's REJECT table a refused pair is never seen, any other pair as before.
			level.rejectMatrix = reject;
			const uint64_t n =
			    uint64_t(t1->CurSector->Index()) * level.sectors.Size() + t2->CurSector->Index();
			const bool refused = n / 8 < reject.Size() && (reject[unsigned(n / 8)] & (1u << (n & 7)));
			ASSERT_EQ(CheckSight(t1, t2, 0), expected && !refused) << map << " with REJECT";
		}
		level.rejectMatrix = reject;
		for (AActor *a : actors)
			a->Destroy();
	}

	// Every map of the wad's half `half` (0 or 1), so that each test stays short.
	void CompareOnWad(const char *wad, int half)
	{
		FMapTally tally;
		sighttest::ForEachMapOfHalf(wad, half,
		                            [&](FLevelLocals &level, const std::string &map, uint32_t seed)
		                            { CompareOnMap(level, map, seed, 100, tally); });
		// Enough real pairs of both kinds, and few left out.
		std::printf("%s: %d pairs, %d seen, %d left out\n", wad, tally.pairs, tally.seen, tally.leftOut);
		EXPECT_GT(tally.pairs, 300);
		EXPECT_GT(tally.seen, tally.pairs / 20);
		EXPECT_LT(tally.seen, tally.pairs);
		EXPECT_LT(tally.leftOut * 50, tally.pairs);
	}

	TEST(CheckSight, AgreesWithEveryLineReferenceOnFreedoom1FirstHalf)
	{
		CompareOnWad("freedoom1.wad", 0);
	}
	TEST(CheckSight, AgreesWithEveryLineReferenceOnFreedoom1SecondHalf)
	{
		CompareOnWad("freedoom1.wad", 1);
	}
	TEST(CheckSight, AgreesWithEveryLineReferenceOnFreedoom2FirstHalf)
	{
		CompareOnWad("freedoom2.wad", 0);
	}
	TEST(CheckSight, AgreesWithEveryLineReferenceOnFreedoom2SecondHalf)
	{
		CompareOnWad("freedoom2.wad", 1);
	}
	TEST(CheckSight, AgreesWithEveryLineReferenceOnFreedmFirstHalf)
	{
		CompareOnWad("freedm.wad", 0);
	}
	TEST(CheckSight, AgreesWithEveryLineReferenceOnFreedmSecondHalf)
	{
		CompareOnWad("freedm.wad", 1);
	}

	TEST(CheckSight, OpenRoomsSeeEachOtherAndNullActorsSeeNothing)
	{
		movetest::FMoveMap map(TwoRooms());
		AActor *a = Stander(map, 64, 128), *b = Stander(map, 448, 128);
		EXPECT_TRUE(CheckSight(a, b));
		EXPECT_TRUE(CheckSight(b, a));
		EXPECT_FALSE(CheckSight(nullptr, b));
		EXPECT_FALSE(CheckSight(a, nullptr));
	}

	TEST(CheckSight, RejectBitRefusesThePairInTheOpen)
	{
		movetest::FMoveMap map(TwoRooms());
		AActor *a = Stander(map, 64, 128), *b = Stander(map, 448, 128);
		// Three sectors: bit 0 × 3 + 1 refuses 0 → 1 only.
		map->rejectMatrix.Resize(2);
		map->rejectMatrix[0] = 1 << 1;
		map->rejectMatrix[1] = 0;
		ResetSightCounters(true);
		EXPECT_FALSE(CheckSight(a, b));
		EXPECT_EQ(SightCounter(SIGHTCOUNT_REJECT), 1);
		EXPECT_TRUE(CheckSight(b, a));
		// A table too short for a pair refuses nothing instead of reading past its end: the
		// pair 2 -> 2 is bit 8, in the missing second byte.
		map->rejectMatrix.Resize(1);
		map->rejectMatrix[0] = 0xff;
		AActor *c = Stander(map, 2016, 16), *d = Stander(map, 2048, 48);
		EXPECT_TRUE(CheckSight(c, d));
		EXPECT_FALSE(CheckSight(a, b));
	}

	TEST(CheckSight, InvisibleTargetIsSeenInAboutOneCheckOfFiveUnlessVisibilityIsIgnored)
	{
		movetest::FMoveMap map(TwoRooms());
		AActor *a = Stander(map, 64, 128), *b = Stander(map, 448, 128);
		b->renderflags |= ARF1_INVISIBLE;
		int seen = 0;
		for (int i = 0; i < 2560; i++)
			seen += CheckSight(a, b);
		// 51 of 256 bytes pass.
		EXPECT_GT(seen, 380);
		EXPECT_LT(seen, 640);
		for (int i = 0; i < 20; i++)
			EXPECT_TRUE(CheckSight(a, b, SF_IGNOREVISIBILITY));
		b->renderflags &= ~ARF1_INVISIBLE;
		b->flags8 |= AF8_MVISBLOCKED;
		EXPECT_FALSE(CheckSight(a, b));
		EXPECT_TRUE(CheckSight(a, b, SF_IGNOREVISIBILITY));
	}

	TEST(CheckSight, WaterSurfaceBlocksUnlessBoundariesAreIgnored)
	{
		movetest::FMoveMap map(TwoRooms());
		AActor *a = Stander(map, 64, 128), *b = Stander(map, 448, 128);
		// Water at 64 (the control sector's floor): a below it, b floating above.
		map->sectors[0].heightsec = &map->sectors[2];
		b->pos.Z = 100;
		EXPECT_FALSE(CheckSight(a, b));
		EXPECT_TRUE(CheckSight(a, b, SF_IGNOREWATERBOUNDARY));
		// The same seen from b: b's own sector has no transfer, a's does.
		EXPECT_FALSE(CheckSight(b, a));
		map->sectors[0].MoreFlags |= 0x10;
		EXPECT_TRUE(CheckSight(a, b));
	}

	TEST(CheckSight, TargetInAnotherPortalGroupIsNotSeenByTheDirectTrace)
	{
		movetest::FMoveMap map(TwoRooms());
		AActor *a = Stander(map, 64, 128), *b = Stander(map, 448, 128);
		map->sectors[1].PortalGroup = 1;
		EXPECT_FALSE(CheckSight(a, b));
		map->sectors[1].PortalGroup = 0;
		EXPECT_TRUE(CheckSight(a, b));
	}

	TEST(CheckSight, BlockingLineFlagsDecideByTheSightFlags)
	{
		struct FCase
		{
			uint32_t lineflags;
			uint32_t activation;
			int special;
			int arg1;
			int flags;
			bool seen;
		};
		constexpr uint32_t IMPACT = 8;
		const FCase cases[] = {
		    {ML_BLOCKSIGHT, 0, 0, 0, SF_IGNOREVISIBILITY | 6, false},
		    {ML_BLOCKEVERYTHING, 0, 0, 0, 0, false},
		    {ML_BLOCKEVERYTHING, 0, 0, 0, SF_SEEPASTBLOCKEVERYTHING, false},
		    {ML_BLOCKEVERYTHING, 0, 0, 0, SF_SEEPASTBLOCKEVERYTHING | SF_SEEPASTSHOOTABLELINES, true},
		    // An impact script of this map (level number 3 here) could open it.
		    {ML_BLOCKEVERYTHING, IMPACT, 80, 0, SF_SEEPASTBLOCKEVERYTHING, true},
		    {ML_BLOCKEVERYTHING, IMPACT, 226, 3, SF_SEEPASTBLOCKEVERYTHING, true},
		    {ML_BLOCKEVERYTHING, IMPACT, 80, 7, SF_SEEPASTBLOCKEVERYTHING, false},
		    {ML_BLOCKEVERYTHING, IMPACT, 80, 0, 0, false},
		    {ML_BLOCKEVERYTHING, 0, 80, 0, SF_SEEPASTBLOCKEVERYTHING, false},
		    {0, 0, 0, 0, 0, true},
		};
		movetest::FMoveMap map(TwoRooms());
		AActor *a = Stander(map, 64, 128), *b = Stander(map, 448, 128);
		Line &join = map->lines[1];
		const uint32_t flags = join.flags;
		map->levelnum = 3;
		for (const FCase &c : cases)
		{
			join.flags = flags | c.lineflags;
			join.activation = c.activation;
			join.special = c.special;
			join.args[1] = c.arg1;
			EXPECT_EQ(CheckSight(a, b, c.flags), c.seen)
			    << "line flags " << c.lineflags << " special " << c.special << " sight " << c.flags;
		}
	}

	TEST(CheckSight, LineWithOneSectorOnBothSidesIsPassedOnlyWithTraceCompatibility)
	{
		movetest::FMoveMap map(TwoRooms());
		AActor *a = Stander(map, 64, 128), *b = Stander(map, 448, 128);
		// The joining line made a closed wall of sector 0 on both sides.
		Line &join = map->lines[1];
		Sector *saved = join.backsector;
		join.backsector = join.frontsector;
		map->sectors[0].ceilingplane.SetAtHeight(0, 1);
		EXPECT_FALSE(CheckSight(a, b));
		map->compatflags |= 0x2000;
		EXPECT_TRUE(CheckSight(a, b));
		map->compatflags &= ~0x2000u;
		join.backsector = saved;
		map->sectors[0].ceilingplane.SetAtHeight(256, 1);
	}

	TEST(CheckSight, SolidThreeDFloorsBlockWhileSeeThroughAndIgnoredWaterOnesDoNot)
	{
		struct FCase
		{
			double bottom, top;
			uint32_t flags;
			int sightflags;
			bool seen;
		};
		const FCase cases[] = {
		    // A slab filling the whole cone in the target's room.
		    {0, 200, FF_EXISTS | FF_SOLID, 0, false},
		    {0, 200, FF_EXISTS | FF_SOLID | FF_SEETHROUGH, 0, true},
		    {0, 200, FF_SOLID, 0, true},
		    // A non-solid volume (water) blocks unless water boundaries are ignored.
		    {0, 200, FF_EXISTS | FF_SWIMMABLE, 0, false},
		    {0, 200, FF_EXISTS | FF_SWIMMABLE, SF_IGNOREWATERBOUNDARY, true},
		    // High above both actors: nothing in the way.
		    {180, 200, FF_EXISTS | FF_SOLID, 0, true},
		};
		for (const FCase &c : cases)
		{
			movetest::FMoveMap map(TwoRooms());
			AActor *a = Stander(map, 64, 128), *b = Stander(map, 448, 128);
			ASSERT_NE(map->sectors[1].e, nullptr);
			FTestFloor floor(map->sectors[1], c.bottom, c.top, c.flags);
			EXPECT_EQ(CheckSight(a, b, c.sightflags), c.seen)
			    << c.bottom << ".." << c.top << " flags " << c.flags << " sight " << c.sightflags;
			map->sectors[1].e->ffloors.Clear();
		}
	}

	TEST(CheckSight, StatisticsPageShowsTheCounters)
	{
		movetest::FMoveMap map(TwoRooms());
		AActor *a = Stander(map, 64, 128), *b = Stander(map, 448, 128);
		ResetSightCounters(true);
		for (int i = 0; i < 5; i++)
			CheckSight(a, b);
		FStat *page = FStat::Find("sight");
		ASSERT_NE(page, nullptr);
		const FString text = page->GetText();
		EXPECT_NE(strstr(text.GetText(), "max)"), nullptr) << text.GetText();
		EXPECT_EQ(SightCounter(SIGHTCOUNT_WALKS), 5);
		EXPECT_GE(SightCounter(SIGHTCOUNT_LINES), 5);
		ResetSightCounters(false);
		EXPECT_EQ(SightCounter(SIGHTCOUNT_WALKS), 0);
	}
} // namespace
