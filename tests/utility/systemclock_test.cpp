// The clock: scaling, frame samples and tic counting, freezing, skipping and waiting, driven by
// a controllable time source; a few checks against the real monotonic clock.
#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <vector>
#include "framework/utility/systemclock.h"

namespace
{
	uint64_t FakeNow;
	uint64_t FakeStepPerRead; // a poll loop sees time pass only if reading the clock takes time
	std::vector<uint64_t> Sleeps;

	uint64_t FakeRead()
	{
		FakeNow += FakeStepPerRead;
		return FakeNow;
	}
	void FakeSleep(uint64_t ns)
	{
		Sleeps.push_back(ns);
		FakeNow += ns;
	}

	constexpr uint64_t MS = 1000000;
	constexpr uint64_t SEC = 1000000000;
	constexpr double TIC35 = 1e9 / 35; // nanoseconds in one tic at 35 Hz

	class Clock : public testing::Test
	{
	protected:
		void SetUp() override
		{
			FakeNow = 5000 * SEC; // the steady clock does not start at 0
			FakeStepPerRead = 0;
			Sleeps.clear();
			TimeScale = 1.0;
			GameTicRate = 35;
			I_SetClockSource(FakeRead, FakeSleep);
			I_StartClock();
		}
		void TearDown() override
		{
			I_SetClockSource(nullptr, nullptr);
			TimeScale = 1.0;
			GameTicRate = 35;
			I_StartClock();
		}
		static void Advance(uint64_t ns) { FakeNow += ns; }
		// Advances and takes a frame sample.
		static void Frame(uint64_t ns)
		{
			Advance(ns);
			I_MarkFrameStart();
		}
	};
} // namespace

TEST_F(Clock, UnscaledTimeKeepsFullResolution)
{
	Advance(1234567);
	EXPECT_EQ(I_ClockNanoseconds(), 1234567u);
	EXPECT_EQ(I_ClockMilliseconds(), 1u);
	EXPECT_DOUBLE_EQ(I_ClockMillisecondsF(), 1.234567);
}

TEST_F(Clock, ScaledTimeRunsInWholeMicroseconds)
{
	TimeScale = 0.5;
	Advance(1234567);
	EXPECT_EQ(I_ClockNanoseconds(), 617000u); // 1234 us at half speed
	TimeScale = 2;
	EXPECT_EQ(I_ClockNanoseconds(), 2468000u);
}

TEST_F(Clock, TicCountFollowsFrameSamples)
{
	EXPECT_EQ(I_MillisecondsSinceFirstFrame(), 0u);
	I_MarkFrameStart(); // the first sample: tics count from here
	struct Case
	{
		uint64_t span;
		int tics;
	} cases[] = {
	    {0, 0}, {28571428, 0}, {28571429, 1}, {SEC / 2, 17}, {SEC, 35}, {10 * SEC, 350},
	};
	uint64_t origin = FakeNow;
	for (const Case &c : cases)
	{
		FakeNow = origin + c.span;
		I_MarkFrameStart();
		EXPECT_EQ(I_FrameNanoseconds(), c.span);
		EXPECT_EQ(I_TicCount(35), c.tics) << c.span;
	}
	EXPECT_EQ(I_TicCount(70), 700);

	// Between samples the tic count stands; the millisecond reading does not.
	Advance(5 * SEC);
	EXPECT_EQ(I_TicCount(35), 350);
	EXPECT_EQ(I_MillisecondsSinceFirstFrame(), 15000u);
}

TEST_F(Clock, TicFraction)
{
	I_MarkFrameStart();
	Frame((uint64_t)(1.5 * TIC35));
	EXPECT_EQ(I_TicCount(35), 1);
	EXPECT_NEAR(I_TicFraction(35), 0.5, 1e-7);

	Frame((uint64_t)(0.5 * TIC35) + 2); // just into tic 2
	EXPECT_EQ(I_TicCount(35), 2);
	EXPECT_GE(I_TicFraction(35), 0.0);
	EXPECT_LT(I_TicFraction(35), 1e-6);

	Frame((uint64_t)TIC35 - 2); // just before tic 3
	EXPECT_EQ(I_TicCount(35), 2);
	EXPECT_GT(I_TicFraction(35), 0.999999);
	EXPECT_LT(I_TicFraction(35), 1.0);

	// Rates that cannot count tics give nothing rather than a division by zero.
	EXPECT_EQ(I_TicCount(0), 0);
	EXPECT_EQ(I_TicFraction(0), 0);
	EXPECT_EQ(I_TicCount(-35), 0);
	EXPECT_EQ(I_TicFraction(NAN), 0);
}

TEST_F(Clock, FreezingStopsTicsAndResumingLosesNone)
{
	I_MarkFrameStart();
	Frame(10 * (uint64_t)TIC35 + 1000);
	ASSERT_EQ(I_TicCount(35), 10);

	I_FreezeClock(true);
	Frame(2 * SEC); // ignored while frozen
	EXPECT_EQ(I_TicCount(35), 10);
	I_FreezeClock(false);
	EXPECT_EQ(I_TicCount(35), 10);

	Frame((uint64_t)TIC35);
	EXPECT_EQ(I_TicCount(35), 11);
}

TEST_F(Clock, UnpairedFreezeCallsDoNotCorruptTheClock)
{
	I_MarkFrameStart();
	Frame(5 * (uint64_t)TIC35 + 1000);

	// A resume without a freeze only samples the frame.
	I_FreezeClock(false);
	EXPECT_EQ(I_TicCount(35), 5);

	// A second freeze keeps the first freeze point: the time in between is not game time.
	I_FreezeClock(true);
	Advance(SEC);
	I_FreezeClock(true);
	Advance(SEC);
	I_FreezeClock(false);
	EXPECT_EQ(I_TicCount(35), 5);
}

TEST_F(Clock, SkipElapsedTimeDropsThePause)
{
	I_MarkFrameStart();
	Frame(5 * (uint64_t)TIC35 + 1000);
	Advance(30 * SEC); // a movie plays
	I_SkipElapsedTime();
	EXPECT_EQ(I_TicCount(35), 5);
	Frame((uint64_t)TIC35);
	EXPECT_EQ(I_TicCount(35), 6);

	I_FreezeClock(true);
	uint64_t frame = I_FrameNanoseconds();
	Advance(SEC);
	I_SkipElapsedTime(); // frozen: nothing
	EXPECT_EQ(I_FrameNanoseconds(), frame);
	I_FreezeClock(false);
}

TEST_F(Clock, SkipElapsedTimeBeforeTheFirstFrameOnlySamples)
{
	Advance(SEC);
	I_SkipElapsedTime();
	EXPECT_EQ(I_FrameNanoseconds(), 0u);
	Frame(SEC);
	EXPECT_EQ(I_TicCount(35), 35);
}

TEST_F(Clock, ChangingTheTimeScaleDoesNotJump)
{
	I_MarkFrameStart();
	Frame(10 * SEC);
	ASSERT_EQ(I_TicCount(35), 350);

	ASSERT_TRUE(I_SetTimeScale(0.5));
	EXPECT_EQ(TimeScale, 0.5);
	EXPECT_EQ(I_TicCount(35), 350);
	Frame(2 * SEC); // one second of game time
	EXPECT_EQ(I_TicCount(35), 385);

	ASSERT_TRUE(I_SetTimeScale(2));
	EXPECT_EQ(I_TicCount(35), 385);
	Frame(SEC / 2);
	EXPECT_EQ(I_TicCount(35), 420);

	ASSERT_TRUE(I_SetTimeScale(1));
	Frame(SEC);
	EXPECT_EQ(I_TicCount(35), 455);
}

TEST_F(Clock, TimeScaleChangedWhileFrozen)
{
	I_MarkFrameStart();
	Frame(SEC);
	I_FreezeClock(true);
	Advance(SEC);
	ASSERT_TRUE(I_SetTimeScale(0.25));
	Advance(SEC);
	I_FreezeClock(false);
	EXPECT_EQ(I_TicCount(35), 35);
	Frame(4 * SEC);
	EXPECT_EQ(I_TicCount(35), 70);
}

TEST_F(Clock, BadTimeScalesAreRefused)
{
	ASSERT_TRUE(I_SetTimeScale(0.05));
	for (double bad : {0.049, 0.0, -1.0, (double)NAN, (double)INFINITY})
	{
		EXPECT_FALSE(I_SetTimeScale(bad)) << bad;
		EXPECT_EQ(TimeScale, 0.05);
	}
}

TEST_F(Clock, HugeTimeScaleSaturatesInsteadOfOverflowing)
{
	ASSERT_TRUE(I_SetTimeScale(1e30));
	Advance(SEC);
	EXPECT_EQ(I_ClockNanoseconds(), UINT64_MAX);
}

TEST_F(Clock, WaitRefreshesSleepsWholeMilliseconds)
{
	struct Case
	{
		int count;
		uint64_t sleptMs;
	} cases[] = {{1, 14}, {7, 100}, {70, 1000}, {2, 28}};
	for (const Case &c : cases)
	{
		Sleeps.clear();
		I_WaitRefreshes(c.count);
		ASSERT_EQ(Sleeps.size(), 1u);
		EXPECT_EQ(Sleeps[0], c.sleptMs * MS) << c.count;
	}

	// No sleep for 0 (or less), but the frame is still sampled.
	Sleeps.clear();
	uint64_t before = I_FrameNanoseconds();
	Advance(SEC);
	I_WaitRefreshes(0);
	I_WaitRefreshes(-3);
	EXPECT_TRUE(Sleeps.empty());
	EXPECT_EQ(I_FrameNanoseconds(), before + SEC);
}

TEST_F(Clock, WaitForNextTicReturnsAtOnceWhenAlreadyPast)
{
	I_MarkFrameStart();
	Frame(3 * SEC);
	EXPECT_EQ(I_WaitForNextTic(50, 35), 105);
	EXPECT_TRUE(Sleeps.empty());
}

TEST_F(Clock, WaitForNextTicSleepsCoarselyThenPolls)
{
	FakeStepPerRead = 100000; // 0.1 ms per clock reading
	I_MarkFrameStart();
	uint64_t first = FakeNow;
	EXPECT_EQ(I_WaitForNextTic(0, 35), 1);

	// One sleep, 2 ms short of the tic start 28.57 ms away, then polling up to the boundary.
	ASSERT_EQ(Sleeps.size(), 1u);
	EXPECT_EQ(Sleeps[0], 26 * MS);
	EXPECT_GE(FakeNow - first, (uint64_t)TIC35);
	EXPECT_LT(FakeNow - first, (uint64_t)TIC35 + MS);

	// Close to the boundary there is no sleep at all.
	Sleeps.clear();
	FakeNow = first + 2 * (uint64_t)TIC35 - 2 * MS;
	EXPECT_EQ(I_WaitForNextTic(1, 35), 2);
	EXPECT_TRUE(Sleeps.empty());
}

TEST_F(Clock, WaitForNextTicDoesNotHangOnAFrozenClock)
{
	I_MarkFrameStart();
	Frame(SEC);
	I_FreezeClock(true);
	EXPECT_EQ(I_WaitForNextTic(35, 35), 35);
	I_FreezeClock(false);
	EXPECT_EQ(I_WaitForNextTic(100, 0), 0);
}

TEST_F(Clock, FrameDeltaCountsFractionalTics)
{
	Advance(7 * SEC);
	EXPECT_DOUBLE_EQ(I_ResetFrameDelta(), 7000.0);
	Advance(SEC);
	EXPECT_NEAR(I_AdvanceFrameDelta(), 35.0, 1e-9);
	Advance(SEC / 70);
	EXPECT_NEAR(I_AdvanceFrameDelta(), 0.5, 1e-7);
	GameTicRate = 70;
	Advance(SEC);
	EXPECT_NEAR(I_AdvanceFrameDelta(), 70.0, 1e-9);
}

// The real monotonic clock.
TEST(ClockSystem, RealClockAdvancesAndSleeps)
{
	I_SetClockSource(nullptr, nullptr);
	TimeScale = 1.0;
	I_StartClock();
	uint64_t a = I_ClockNanoseconds();
	auto start = std::chrono::steady_clock::now();
	I_WaitRefreshes(1);
	auto slept = std::chrono::steady_clock::now() - start;
	uint64_t b = I_ClockNanoseconds();
	EXPECT_GE(slept, std::chrono::milliseconds(14));
	EXPECT_GE(b - a, 14 * MS);

	ASSERT_TRUE(I_SetTimeScale(0.5));
	for (int i = 0; i < 20; i++)
		EXPECT_EQ(I_ClockNanoseconds() % 500, 0u);
	ASSERT_TRUE(I_SetTimeScale(1.0));

	I_MarkFrameStart();
	int tic = I_TicCount(35);
	EXPECT_GT(I_WaitForNextTic(tic, 35), tic);
	I_StartClock();
}
