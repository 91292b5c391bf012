// The cutscene runner across a rebuilt class registry, as a restart rebuilds it: the runner made
// after the rebuild is of the new registry's class, not of the record the old one freed.
#include <gtest/gtest.h>

#include "framework/drawing2d/screenjobrunner.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "modscripts.h"
#include "testscope.h"

namespace
{
	const char *const NoScript = "version \"4.13\"\n";
} // namespace

TEST(ScreenJobRunnerRestart, ARunnerMadeAfterTheRegistryIsRebuiltIsOfTheNewRegistrysClass)
{
	ASSERT_EQ(modscripts::CompileWithMod("tarvex_runner_restart", NoScript), "") << KccTest::Printed;
	ScreenJob_Init();
	DObject *first = ScreenJob_CreateRunner(false);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->GetClass(), PClassInfo::FindClass("ScreenJobRunner"));
	first->Destroy();

	// The registry goes down and comes back with the scripts, and nothing calls the start-up's
	// look-up in between.
	StopTestRegistry();
	ASSERT_EQ(modscripts::CompileWithMod("tarvex_runner_restart", NoScript), "") << KccTest::Printed;
	PClassInfo *runner = PClassInfo::FindClass("ScreenJobRunner");
	ASSERT_NE(runner, nullptr);
	DObject *second = ScreenJob_CreateRunner(false);
	ASSERT_NE(second, nullptr);
	EXPECT_EQ(second->GetClass(), runner);
	EXPECT_EQ(ScreenJob_RunnerClass(), runner);
	second->Destroy();
}
