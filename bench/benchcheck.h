// A benchmark that computed the wrong thing measured nothing worth a number: these checks end
// it with an error instead, and the benchmarks' main (benchmain.cpp) then exits with failure.
#pragma once

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

// False, with the benchmark ended by an error naming `what`, when `actual` is not `expected`.
template <typename A, typename E>
bool CheckResult(benchmark::State &state, const A &actual, const E &expected, const char *what)
{
	if (actual == expected) return true;
	std::ostringstream text;
	text << what << ": computed " << actual << ", expected " << expected;
	state.SkipWithError(text.str().c_str());
	return false;
}
