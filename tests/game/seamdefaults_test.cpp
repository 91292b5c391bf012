// The start-up's report of seams left at their defaults, on holes planted in the real providers:
// the records' own world service (which leaves the terrain table and the line specials to the
// null answers, as the shipped program once did), an engine hook entry and a global hook left
// unset. The program as shipped is checked against the allowed defaults in
// tests/main/serviceslots_binary_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/enginehooks.h"
#include "framework/console/utilitycommands.h"
#include "framework/scriptruntime/objects/worldservice.h"
#include "game/serviceslots.h"
#include "objtest_env.h"
#include "simulation/records/dthinker.h"
#include "simulation/world/decallibrary.h"

namespace
{
	bool Reported(const char *seam)
	{
		for (const char *name : D_SeamsAtDefaults())
			if (std::string(name) == seam) return true;
		return false;
	}

	class SeamDefaults : public ::testing::Test
	{
	protected:
		void SetUp() override { ObjTest::EnsureObjectModel(); }
		void TearDown() override
		{
			World_InstallMechanicsService();
			EngineHooks = SavedHooks;
		}
		FEngineHooks SavedHooks = EngineHooks;
	};
} // namespace

TEST_F(SeamDefaults, AProviderThatKeepsTheNullAnswersIsReportedVirtualByVirtual)
{
	const std::vector<const char *> filledByTheWorld = {
	    "WorldService.FindTerrain", "WorldService.TerrainName", "WorldService.ExecuteSpecial",
	    "WorldService.FindDecal"};
	World_InstallService();
	for (const char *seam : filledByTheWorld)
		EXPECT_TRUE(Reported(seam)) << seam;
	// What the records' service does answer is not reported.
	EXPECT_FALSE(Reported("WorldService.ThinkerClass"));
	EXPECT_FALSE(Reported("WorldService.NewLevelThinker"));

	World_InstallMechanicsService();
	for (const char *seam : filledByTheWorld)
		EXPECT_FALSE(Reported(seam)) << seam;
}

TEST_F(SeamDefaults, ASlotLeftNullIsReportedWholeNotVirtualByVirtual)
{
	WorldService.Install(nullptr);
	EXPECT_FALSE(Reported("WorldService.ExecuteSpecial"));
	bool whole = false;
	for (const char *name : D_NullServiceSlots())
		whole = whole || std::string(name) == "WorldService";
	EXPECT_TRUE(whole);
}

TEST_F(SeamDefaults, AnUnsetHookEntryIsReported)
{
	EngineHooks.StartupCue = nullptr;
	EXPECT_TRUE(Reported("EngineHooks.StartupCue"));
	EngineHooks.StartupCue = [](const char *) {};
	EXPECT_FALSE(Reported("EngineHooks.StartupCue"));
}

TEST_F(SeamDefaults, AnUnsetGlobalHookIsReported)
{
	int (*const saved)() = ExitScreenHook;
	ExitScreenHook = nullptr;
	EXPECT_TRUE(Reported("ExitScreenHook"));
	ExitScreenHook = [] { return 0; };
	EXPECT_FALSE(Reported("ExitScreenHook"));
	ExitScreenHook = saved;
}
