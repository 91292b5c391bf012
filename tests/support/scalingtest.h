// Timing checks for inputs built to find quadratic work: a reader or builder is run on an input
// of size n and on one of size 2n, and the second may take little more than twice the first.
// Linear work doubles, quadratic work quadruples; the factor and the floor leave room for a
// loaded machine, and the bound catches a run that would go on for minutes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace scalingtest
{
	template <class Run> double SecondsOf(Run run)
	{
		const auto start = std::chrono::steady_clock::now();
		run();
		return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	}

	// Times below the floor are too short to compare and count as the floor.
	inline void ExpectLinear(double single, double twice, const std::string &what, double bound = 20.0,
	                         double floor = 0.05)
	{
		EXPECT_LT(twice, bound) << what << ": the doubled input took " << twice << " s";
		EXPECT_LE(twice, 3.0 * (single > floor ? single : floor))
		    << what << ": " << single << " s for n, " << twice << " s for 2n";
	}
} // namespace scalingtest
