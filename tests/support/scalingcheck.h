// Growth checks of the hostile-input tests: the same work at a size and at twice that size, timed
// on the same machine in the same run, so that a loaded machine slows both alike.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

struct FScalingTimes
{
	double Single = 0; // seconds at the size
	double Double = 0; // seconds at twice the size
};

// Runs `work(n)` then `work(2 * n)`; the doubled input may take at most 2.2 times as long, plus
// `slack` seconds for the noise of short runs.
inline FScalingTimes ExpectLinearGrowth(const std::function<void(int)> &work, int n, double slack = 0.3)
{
	FScalingTimes t;
	for (int pass = 0; pass < 2; pass++)
	{
		const auto start = std::chrono::steady_clock::now();
		work(pass == 0 ? n : 2 * n);
		const double seconds =
		    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		(pass == 0 ? t.Single : t.Double) = seconds;
	}
	EXPECT_LT(t.Double, 2.2 * t.Single + slack)
	    << "n=" << n << ": " << t.Single << " s, 2n: " << t.Double << " s";
	return t;
}
