// The free-look rules of "dmflags" decide whether a short sky is stretched; a change of the rule
// word sets the primary level's sky up again, on Freedoom 2's MAP01 with its own sky texture.
#include <gtest/gtest.h>

#include "enginestart.h"
#include "framework/console/cvars.h"
#include "game/netcommands.h"
#include "presentation/renderview/skysetup.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/levelsky.h"
#include "skipunlessci.h"

namespace
{
	TEST(RuleWordSkies, ChangingTheFreeLookRulesSetsThePrimarySkyUpAgain)
	{
		TARVEX_REQUIRE(testsupport::HaveFreedoom2(), "freedoom2.wad not downloaded");
		testsupport::FEngineStart engine;
		engine.StartLevelServices();
		ASSERT_TRUE(engine.MountWithFreedoom2());
		engine.ReadTextures();
		FLevelLocals *level = engine.LoadMap("MAP01");
		ASSERT_NE(level, nullptr);
		const SkyMapFunc oldHook = SkyMapHook;
		FLevelLocals *oldLevel = CurrentLevel;
		R_InstallSkySetup();
		CurrentLevel = level;
		if (!C_CVarCallbacksEnabled()) C_RunCVarCallbacks();
		FBaseCVar *skymode = FindConsoleVariable("r_skymode");
		FBaseCVar *dmflags = FindConsoleVariable("dmflags");
		ASSERT_NE(skymode, nullptr);
		ASSERT_NE(dmflags, nullptr);
		skymode->SetValue("1");
		engine.SetSky("SKY1");
		ASSERT_TRUE(level->skyStretched);
		// Forbidding free look leaves nothing to hide above the sky's top edge.
		dmflags->SetValue("262144");
		EXPECT_FALSE(level->skyStretched);
		dmflags->SetValue("0");
		EXPECT_TRUE(level->skyStretched);
		skymode->SetValue("2");
		// The rule word's callback spoke on the net command stream; no game reads it here.
		Net_ResetOutgoing();
		CurrentLevel = oldLevel;
		SkyMapHook = oldHook;
	}
} // namespace
