// The section builder on levels made in the test: raw sections, outlines and their loops, the
// grouping of nearby areas, the output table and the printsections dump.
#include <gtest/gtest.h>

#include "testlevel.h"

using namespace sectiontest;

TEST(PrintSectionsCommand, SaysSoWithoutALevel)
{
	FLevelLocals *saved = CurrentLevel;
	CurrentLevel = nullptr;
	PrintCapture capture;
	EXPECT_TRUE(RunConsoleCommand("printsections"));
	CurrentLevel = saved;
	EXPECT_EQ(capture.All(), "No level loaded\n");
}
