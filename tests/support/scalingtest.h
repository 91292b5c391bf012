// Timing checks for inputs built to find quadratic work: a reader or builder is run on an input
// of size n/2 and on one of size 2n, and the second may take at most eight times the first.
// Linear work takes four times as long (a little more once the larger input outgrows the caches),
// n log n a little more again, quadratic work sixteen times; eight sits between them with room on
// both sides for a loaded machine. Each size runs three times and its fastest run counts, the
// floor leaves room for runs too short to time, and the bound catches a run that would go on for
// minutes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

namespace scalingtest
{
	// The process's processor time, not the clock's: beside a build that keeps every core busy a
	// run's wall time grew by whatever the scheduler gave the others (a linear reader took 8.6
	// times as long for four times the input), while the work it did stayed the same.
	inline double ProcessSeconds()
	{
		timespec ts;
		clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
		return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
	}

	template <class Run> double SecondsOf(Run run)
	{
		const double start = ProcessSeconds();
		run();
		return ProcessSeconds() - start;
	}

	// `run(size)` builds and reads an input of that size, checks its result and gives the
	// seconds the reading took. Times below the floor are too short to compare and count as it.
	template <class Run>
	void ExpectLinear(int n, Run run, const std::string &what, double bound = 20.0, double floor = 0.05)
	{
		// A burst of load on a shared machine can still fall on the larger size alone, so a
		// ratio over the factor is measured once more before it counts: quadratic work is over
		// it every time, a burst seldom twice.
		const int small = std::max(1, n / 2), large = 2 * n;
		double single = 1e30, twice = 1e30;
		for (int attempt = 0; attempt < 2; attempt++)
		{
			// Interleaved, so that a change in the machine's load falls on both sizes alike.
			single = 1e30, twice = 1e30;
			for (int round = 0; round < 3; round++)
			{
				single = std::min(single, run(small));
				twice = std::min(twice, run(large));
			}
			printf("%s: %.3f s for %d, %.3f s for %d\n", what.c_str(), single, small, twice, large);
			if (twice <= 8.0 * std::max(single, floor) || twice >= bound) break;
		}
		EXPECT_LT(twice, bound) << what << ": the larger input took " << twice << " s";
		EXPECT_LE(twice, 8.0 * std::max(single, floor))
		    << what << ": " << single << " s for " << small << ", " << twice << " s for " << large;
	}
} // namespace scalingtest

// The same check for work that times nothing itself: `work(size)` builds, reads and checks an
// input of that size, and the whole call is timed; `floor` as in ExpectLinear.
inline void ExpectLinearGrowth(const std::function<void(int)> &work, int n, double floor = 0.05)
{
	scalingtest::ExpectLinear(
	    n, [&](int size) { return scalingtest::SecondsOf([&] { work(size); }); },
	    "work of size " + std::to_string(n), 20.0, floor);
}
