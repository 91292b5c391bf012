// Column occlusion: every case of clipping a range against the columns solid walls cover, checked
// against a plain per-column model of which columns are covered.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "presentation/swrenderer/solidranges.h"

namespace
{
	using Fragments = std::vector<std::pair<int, int>>;

	// Takes the place of the wall drawer: ClipRange hands it each uncovered fragment, and it keeps
	// them in call order so a test can compare them whole. Its return value steers the list,
	// because a refused fragment is not added to the covered ranges.
	class FRecorder : public VisibleSegmentRenderer
	{
	public:
		Fragments Calls;
		// The call (by number, from 0) that reports nothing drawn; -1 for none.
		int Refuse = -1;
		bool RenderRange(int x1, int x2) override
		{
			Calls.emplace_back(x1, x2);
			// The call just recorded has number size minus one, so Refuse = 2 refuses the third
			// fragment. The size is at least 1 here, so -1 never matches.
			return int(Calls.size()) - 1 != Refuse;
		}
	};

	std::vector<std::pair<int, int>> Ranges(const SolidRangeList &list)
	{
		std::vector<std::pair<int, int>> out;
		for (int i = 0; i < list.Count(); i++)
			out.emplace_back(list[i].left, list[i].right);
		return out;
	}

	// A list over 0..100 with {10, 20} and {40, 50} already covered.
	SolidRangeList TwoWalls()
	{
		SolidRangeList list;
		// Reset must come first: it lays down the outer ranges {-32767, 0} and {100, 32767} that
		// close off everything beside the view.
		list.Reset(0, 100);
		FRecorder r;
		list.ClipRange(10, 20, true, &r);
		list.ClipRange(40, 50, true, &r);
		return list;
	}

	struct FClipCase
	{
		const char *What;
		int X1, X2;
		bool Solid;
		int Refuse;
		bool Result;
		Fragments Calls;
		std::vector<std::pair<int, int>> After;
	};

	TEST(SolidRanges, ClipRangeCases)
	{
		// Ranges are half-open: {10, 20} covers columns 10 to 19, and column 20 is open.
		const std::vector<std::pair<int, int>> start = {{-32767, 0}, {10, 20}, {40, 50}, {100, 32767}};
		// A refusal does not change the result, which stays true once a fragment was handed over.
		// In the refused last fragment case {10, 20} grows to {5, 20}, while 20 to 40 stays open
		// although its own call was accepted.
		const FClipCase cases[] = {
		    {"inside one covered range", 12, 18, true, -1, false, {}, start},
		    {"touching a range on its left merges",
		     20,
		     30,
		     true,
		     -1,
		     true,
		     {{20, 30}},
		     {{-32767, 0}, {10, 30}, {40, 50}, {100, 32767}}},
		    {"ending at a range's left extends it",
		     5,
		     10,
		     true,
		     -1,
		     true,
		     {{5, 10}},
		     {{-32767, 0}, {5, 20}, {40, 50}, {100, 32767}}},
		    {"alone in a gap inserts",
		     25,
		     30,
		     true,
		     -1,
		     true,
		     {{25, 30}},
		     {{-32767, 0}, {10, 20}, {25, 30}, {40, 50}, {100, 32767}}},
		    {"across several gaps merges into one",
		     5,
		     60,
		     true,
		     -1,
		     true,
		     {{5, 10}, {20, 40}, {50, 60}},
		     {{-32767, 0}, {5, 60}, {100, 32767}}},
		    {"the whole view closes it",
		     -10,
		     200,
		     true,
		     -1,
		     true,
		     {{0, 10}, {20, 40}, {50, 100}},
		     {{-32767, 32767}}},
		    {"not solid changes nothing", 5, 60, false, -1, true, {{5, 10}, {20, 40}, {50, 60}}, start},
		    {"a refused last fragment is not merged",
		     5,
		     60,
		     true,
		     2,
		     true,
		     {{5, 10}, {20, 40}, {50, 60}},
		     {{-32767, 0}, {5, 20}, {40, 50}, {100, 32767}}},
		    {"a refused lone fragment is not inserted", 25, 30, true, 0, true, {{25, 30}}, start},
		    {"ending inside a range takes its right edge",
		     30,
		     45,
		     true,
		     -1,
		     true,
		     {{30, 40}},
		     {{-32767, 0}, {10, 20}, {30, 50}, {100, 32767}}},
		    {"left of the view is never handed over",
		     -50,
		     5,
		     true,
		     -1,
		     true,
		     {{0, 5}},
		     {{-32767, 5}, {10, 20}, {40, 50}, {100, 32767}}},
		};
		for (const FClipCase &c : cases)
		{
			// A solid clip changes the list, so each case starts from a new one.
			SolidRangeList list = TwoWalls();
			ASSERT_EQ(Ranges(list), start);
			FRecorder r;
			r.Refuse = c.Refuse;
			EXPECT_EQ(list.ClipRange(c.X1, c.X2, c.Solid, &r), c.Result) << c.What;
			EXPECT_EQ(r.Calls, c.Calls) << c.What;
			EXPECT_EQ(Ranges(list), c.After) << c.What;
		}
	}

	TEST(SolidRanges, ExposureAndOpenness)
	{
		const SolidRangeList list = TwoWalls();
		EXPECT_FALSE(list.IsExposed(10, 20));
		EXPECT_FALSE(list.IsExposed(12, 18));
		// One open column is enough: column 20 lies just past the covered range.
		EXPECT_TRUE(list.IsExposed(10, 21));
		EXPECT_TRUE(list.IsExposed(9, 15));
		EXPECT_TRUE(list.IsExposed(25, 30));
		EXPECT_FALSE(list.IsRangeOpen(12, 18));
		EXPECT_FALSE(list.IsRangeOpen(10, 20));
		EXPECT_TRUE(list.IsRangeOpen(20, 21));
		EXPECT_TRUE(list.IsRangeOpen(5, 15));
		// An empty range counts as not open, even in a gap.
		EXPECT_FALSE(list.IsRangeOpen(30, 30));
		EXPECT_FALSE(list.IsRangeOpen(-5, 0));
	}

	// Random solid and non-solid ranges against a per-column model: the fragments are exactly
	// the open columns of the range, in order, and the list covers what the model covers.
	TEST(SolidRanges, RandomRangesMatchAColumnModel)
	{
		// The fixed seed gives the same ranges on every run, so a failure can be repeated.
		uint32_t seed = 12345;
		auto next = [&seed]
		{
			seed = seed * 1103515245u + 12345u;
			return int((seed >> 16) & 0x7FFF);
		};
		for (int round = 0; round < 50; round++)
		{
			const int width = 320;
			SolidRangeList list;
			list.Reset(0, width);
			std::vector<bool> covered(width, false);
			for (int k = 0; k < 60; k++)
			{
				// Starts run from -20 to 339 and lengths from 1 to 80, so ranges also cross the
				// view's edges or miss it entirely.
				int x1 = next() % (width + 40) - 20;
				int x2 = x1 + 1 + next() % 80;
				const bool solid = next() % 3 != 0;
				Fragments expected;
				// The expected fragments come from the model as it stood before the clip. With 10
				// to 19 covered, a range 5 to 25 gives {5, 10} and {20, 25}.
				for (int x = std::max(x1, 0); x < std::min(x2, width);)
				{
					if (covered[x])
					{
						x++;
						continue;
					}
					int e = x;
					while (e < std::min(x2, width) && !covered[e])
						e++;
					expected.emplace_back(x, e);
					x = e;
				}
				FRecorder r;
				const bool visible = list.ClipRange(x1, x2, solid, &r);
				ASSERT_EQ(r.Calls, expected);
				EXPECT_EQ(visible, !expected.empty());
				// Only solid ranges cover columns; others must leave the list as it was.
				if (solid)
					for (const auto &f : expected)
						for (int x = f.first; x < f.second; x++)
							covered[x] = true;
				for (int x = 0; x < width; x++)
					ASSERT_EQ(!list.IsRangeOpen(x, x + 1), bool(covered[x])) << x;
				// Strictly less, since ranges that merely touch must have been merged: {10, 20}
				// beside {20, 30} would fail.
				for (int i = 1; i < list.Count(); i++)
					ASSERT_LT(list[i - 1].right, list[i].left);
			}
		}
	}
} // namespace
