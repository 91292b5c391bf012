// The engine's whole start-up (D_EngineMain) runs once a process, as the program's own main does:
// a second start in the same process meets what the first one's end took down. Each test that runs
// it goes into a child process of its own, so that the program's tests also pass when it is run
// whole, in any order. The child's failures are printed there as usual; its status tells the test
// whether there were any.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace flowtest
{
	inline void InOwnProcess(const std::function<void()> &body)
	{
		fflush(stdout);
		fflush(stderr);
		const pid_t child = fork();
		ASSERT_GE(child, 0) << "no process for the test";
		if (child == 0)
		{
			body();
			const int status = testing::Test::HasFailure() ? 1 : testing::Test::IsSkipped() ? 2 : 0;
			fflush(stdout);
			fflush(stderr);
			exit(status);
		}
		int status = 0;
		ASSERT_EQ(waitpid(child, &status, 0), child);
		ASSERT_TRUE(WIFEXITED(status))
		    << "the test's process ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
		if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "skipped in the test's process (said above)";
		EXPECT_EQ(WEXITSTATUS(status), 0) << "the test's process failed (its failures are printed above)";
	}
} // namespace flowtest
