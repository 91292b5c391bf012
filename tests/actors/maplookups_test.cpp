// The rough look-ups: the blockmap spiral search's order and its stop once the rings only
// repeat the clamped grid, the field-of-view test at its edges, and the integer distance.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "blockmaptest_helpers.h"
#include "simulation/actors/maplookups.h"

using namespace blockmaptest;

namespace
{
	struct FVisits
	{
		std::vector<int> blocks;
		int stopAt = -1; // the visit that answers
	};

	AActor *Record(AActor *actor, int block, void *data)
	{
		auto *v = static_cast<FVisits *>(data);
		v->blocks.push_back(block);
		return int(v->blocks.size()) == v->stopAt ? actor : nullptr;
	}

	TEST(BlockmapSearch, RingsGoAroundTheStartBlockInTheirOrderAndStopOnceTheyOnlyRepeatTheGrid)
	{
		FHandLevel hand(5, 4, DVector2(0, 0), {});
		AActor *a = PlaceActor(hand.level, 2 * 128 + 64, 1 * 128 + 64, 10);
		{
			FVisits v;
			EXPECT_EQ(BlockmapSearch(a, 0, Record, &v), nullptr);
			EXPECT_EQ(v.blocks, std::vector<int>{7});
		}
		{
			// Ring 1 around (2,1) of a 5-wide grid: row 0 left to right, column 3 up, row 2 right
			// to left, column 1 down to above row 0; three corners come twice.
			FVisits v;
			BlockmapSearch(a, 1, Record, &v);
			EXPECT_EQ(v.blocks, (std::vector<int>{7, 1, 2, 3, 3, 8, 13, 13, 12, 11, 11, 6}));
		}
		{
			// The first answer ends the search.
			FVisits v;
			v.stopAt = 5;
			EXPECT_EQ(BlockmapSearch(a, 3, Record, &v), a);
			EXPECT_EQ(v.blocks.size(), 5u);
		}
		{
			// A huge distance: ring 3 already spans the whole 5 × 4 grid, and nothing later
			// could find more.
			FVisits all, three;
			BlockmapSearch(a, 1 << 30, Record, &all);
			BlockmapSearch(a, 3, Record, &three);
			EXPECT_EQ(all.blocks, three.blocks);
		}
		{
			// From far right of the grid: the rings reach the last column at once, and the
			// further columns only at the distance that reaches them; still a finite walk.
			AActor *far = PlaceActor(hand.level, 128.0 * 5 + 128.0 * 40, 64, 10);
			FVisits v, near;
			BlockmapSearch(far, 1 << 30, Record, &v);
			BlockmapSearch(far, 45, Record, &near);
			EXPECT_EQ(v.blocks, near.blocks);
			// From below and left of the grid, NaN and infinity: no start block, bounded rings.
			for (double x : {-1e9, std::nan(""), -double(INFINITY)})
			{
				far->pos = DVector3(x, x, 0);
				FVisits w;
				BlockmapSearch(far, 1 << 30, Record, &w);
				EXPECT_LE(w.blocks.size(), 100u) << x;
			}
			far->Destroy();
		}
		a->Destroy();
	}

	TEST(CheckFov, TheWrappedAngleDecides)
	{
		FHandLevel hand(2, 2, DVector2(0, 0), {});
		AActor *self = PlaceActor(hand.level, 0, 0, 10);
		AActor *target = PlaceActor(hand.level, 0, 0, 10);
		struct Case
		{
			double tx, ty, yaw, fov;
			bool inside;
		} cases[] = {
		    {100, 0, 0, 1, true},        {100, 100, 0, 45, true},   {100, 100, 0, 44.99, false},
		    {-100, 0, 0, 179.99, false}, {-100, 0, 0, 180, true},   {100, 0, 720, 0, true},
		    {0, 100, -90, 180, true},    {0, 100, -90, 179, false},
		};
		for (const Case &c : cases)
		{
			target->pos = DVector3(c.tx, c.ty, 0);
			self->angle = c.yaw;
			EXPECT_EQ(self->CheckFov(target, c.fov), c.inside) << c.tx << "," << c.ty << " yaw " << c.yaw;
		}
		self->Destroy();
		target->Destroy();
	}

	TEST(ApproximateDistance, IsTheClassicOctagon)
	{
		EXPECT_EQ(P_AproxDistance(3, 4), 3 + 4 - 1);
		EXPECT_EQ(P_AproxDistance(-10, 0), 10);
		EXPECT_EQ(P_AproxDistance(-7, -7), 11);
		// No overflow at the ends of the range.
		EXPECT_EQ(P_AproxDistance(INT32_MIN, 0), INT32_MIN);
	}
} // namespace
