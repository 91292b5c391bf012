// Tests that need a tool or a data file the machine may lack skip without it. Under CI
// (CI=true) the install script provides all of them, so there a missing one means a broken
// install: the test fails instead of skipping.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

inline bool RunningUnderCI()
{
	const char *ci = std::getenv("CI");
	return ci != nullptr && std::strcmp(ci, "true") == 0;
}

// Use as a statement where GTEST_SKIP() would go: `TARVEX_REQUIRE(HaveTool("zip"), "zip is not installed");`
#define TARVEX_REQUIRE(available, what)                                                                      \
	if (available)                                                                                           \
	{                                                                                                        \
	}                                                                                                        \
	else if (RunningUnderCI())                                                                               \
		GTEST_FAIL() << what << " (under CI the install script provides it)";                                \
	else                                                                                                     \
		GTEST_SKIP() << what
