// The value cycler: the five wave shapes over a period, the direction flips, keeping the phase on
// new bounds, and the clamping of large steps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/utility/cycler.h"

namespace
{
	FValueCycler Make(int32_t type, double start, double end, double cycle)
	{
		FValueCycler c;
		c.Type = type;
		c.ShouldCycle = true;
		c.SetParams(false, start, end, cycle);
		return c;
	}

	struct Step
	{
		double dt;
		double value;
		bool increment;
	};
} // namespace

TEST(ValueCycler, WaveShapes)
{
	struct Case
	{
		const char *what;
		int32_t type;
		double start, end, cycle;
		std::vector<Step> steps;
	};
	const Case cases[] = {
	    {"linear",
	     CYCLE_Linear,
	     0,
	     10,
	     1,
	     {{0.5, 5, true}, {0.5, 10, false}, {0.5, 5, false}, {0.5, 0, true}, {0.25, 2.5, true}}},
	    // A whole wave per period: midpoint, End a quarter later, Start at half, midpoint again.
	    {"sine",
	     CYCLE_Sin,
	     0,
	     10,
	     1,
	     {{0, 5, true}, {0.25, 10, true}, {0.25, 5, true}, {0.25, 0, true}, {0.25, 5, false}}},
	    {"cosine", CYCLE_Cos, 2, 4, 2, {{0, 4, true}, {0.5, 3, true}, {0.5, 2, true}, {1, 4, false}}},
	    {"ramp",
	     CYCLE_SawTooth,
	     0,
	     10,
	     2,
	     {{1, 5, true}, {1, 10, false}, {0.5, 2.5, false}, {1.5, 10, true}}},
	    {"square",
	     CYCLE_Square,
	     1,
	     3,
	     1,
	     {{0.5, 1, true}, {0.5, 1, false}, {0.25, 3, false}, {0.75, 3, true}, {0.1, 1, true}}},
	};
	for (const Case &c : cases)
	{
		FValueCycler cycler = Make(c.type, c.start, c.end, c.cycle);
		int n = 0;
		for (const Step &s : c.steps)
		{
			cycler.Update(s.dt);
			EXPECT_NEAR(cycler.Current, s.value, 1e-6) << c.what << " step " << n;
			EXPECT_EQ(cycler.Increment, s.increment) << c.what << " step " << n;
			n++;
		}
	}
}

TEST(ValueCycler, OnlyCyclesWhenAsked)
{
	FValueCycler c = Make(CYCLE_Linear, 0, 10, 1);
	c.ShouldCycle = false;
	c.Update(0.5);
	EXPECT_EQ(c.Current, 0);
	EXPECT_EQ(c.Time, 0);

	// An unknown shape advances the time but leaves the value alone.
	FValueCycler odd = Make(7, 0, 10, 1);
	odd.Current = 42;
	odd.Update(0.5);
	EXPECT_EQ(odd.Current, 42);
	EXPECT_EQ(odd.Time, 0.5);
}

TEST(ValueCycler, StepLongerThanThePeriodFlipsOnce)
{
	FValueCycler c = Make(CYCLE_Linear, 0, 10, 1);
	c.Update(5);
	EXPECT_EQ(c.Current, 10);
	EXPECT_FALSE(c.Increment);
	EXPECT_EQ(c.Time, 0);
}

TEST(ValueCycler, SetParamsKeepsThePhase)
{
	FValueCycler c = Make(CYCLE_Linear, 0, 10, 1);
	c.Update(0.5);
	c.Update(0.5);
	c.Update(0.5);
	ASSERT_EQ(c.Current, 5);
	ASSERT_FALSE(c.Increment);

	// Same period: the relative place between the bounds, the time and the direction stay.
	c.SetParams(true, 20, 40, 1);
	EXPECT_EQ(c.Current, 30);
	EXPECT_EQ(c.Start, 20);
	EXPECT_EQ(c.End, 40);
	EXPECT_EQ(c.Time, 0.5);
	EXPECT_FALSE(c.Increment);

	// Another period starts over at the new Start.
	c.SetParams(true, 1, 2, 3);
	EXPECT_EQ(c.Current, 1);
	EXPECT_EQ(c.Time, 0);
	EXPECT_EQ(c.Cycle, 3);
	EXPECT_TRUE(c.Increment);
}

TEST(ValueCycler, ZeroPeriodGivesNoNaN)
{
	for (int32_t type : {CYCLE_Linear, CYCLE_Sin, CYCLE_Cos, CYCLE_SawTooth, CYCLE_Square})
	{
		FValueCycler c = Make(type, 0, 10, 0);
		c.Update(1.0 / 35);
		EXPECT_FALSE(std::isnan(c.Current)) << type;
		EXPECT_FALSE(c.Increment) << type;
	}
}

// A pulse light whose two sizes are equal, applied again at every frame of a looping sprite:
// its cycler's bounds meet, and keeping the phase leaves no place between them to keep.
TEST(ValueCycler, KeepingThePhaseBetweenMetBoundsGivesNoNaN)
{
	FValueCycler c = Make(CYCLE_Sin, 24, 24, 1);
	c.Update(0.25);
	ASSERT_EQ(c.Current, 24);
	c.SetParams(true, 24, 24, 1);
	EXPECT_EQ(c.Current, 24);
	c.SetParams(true, 16, 48, 1);
	EXPECT_EQ(c.Current, 16);
	EXPECT_EQ(c.Time, 0.25);
}
