// The cutscene runner's start-up without the base archive's runner class: it stops the program
// with its fatal error, since no cutscene, intro or level transition could play.
#include <gtest/gtest.h>

#include <string>

#include "framework/drawing2d/screenjobrunner.h"
#include "framework/utility/engineerrors.h"

TEST(ScreenJobInit, AMissingRunnerClassIsFatal)
{
	std::string message;
	try
	{
		ScreenJob_Init();
	}
	catch (const CFatalError &error)
	{
		message = error.what();
	}
	// The fatal path's flags, which the program never clears, are this test's alone.
	HasFatalError = InFatalError = false;
	EXPECT_EQ(message, "ScreenJobRunner not defined");
}
