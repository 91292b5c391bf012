// Helpers for tests of code that must end in a fatal engine error. The fatal-error flags are never
// cleared, so a test program must never raise one itself: the code runs in a death-test child,
// which reports the CFatalError message on stderr and exits 0 only when it is the expected one.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "framework/utility/engineerrors.h"

#define EXPECT_FATAL_ERROR(statement, message)                                                               \
	EXPECT_EXIT(                                                                                             \
	    {                                                                                                    \
		    try                                                                                              \
		    {                                                                                                \
			    statement;                                                                                   \
		    }                                                                                                \
		    catch (const CFatalError &fatal_)                                                                \
		    {                                                                                                \
			    fprintf(stderr, "fatal error: [%s]\n", fatal_.what());                                       \
			    _exit(strcmp(fatal_.what(), (message)) == 0 ? 0 : 1);                                        \
		    }                                                                                                \
		    _exit(2);                                                                                        \
	    },                                                                                                   \
	    testing::ExitedWithCode(0), "")
