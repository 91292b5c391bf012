// What a change of a rule word does to the primary level already loaded, on Freedoom 2's MAP01:
// the free-look rules of "dmflags" decide whether a short sky is stretched, and the compatibility
// words choose the classic side test of every line and how polyobjects are cut into the view.
#include <gtest/gtest.h>

#include <algorithm>

#include "enginestart.h"
#include "framework/console/cvars.h"
#include "game/netcommands.h"
#include "presentation/renderview/skysetup.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/linesides.h"
#include "simulation/records/polyobj.h"
#include "simulation/world/levelsky.h"
#include "skipunlessci.h"

namespace
{
	class RuleWordLevel : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			TARVEX_REQUIRE(testsupport::HaveFreedoom2(), "freedoom2.wad not downloaded");
			Engine.StartLevelServices();
			ASSERT_TRUE(Engine.MountWithFreedoom2());
			Engine.ReadTextures();
			Level = Engine.LoadMap("MAP01");
			ASSERT_NE(Level, nullptr);
			OldHook = SkyMapHook;
			OldLevel = CurrentLevel;
			R_InstallSkySetup();
			CurrentLevel = Level;
			if (!C_CVarCallbacksEnabled()) C_RunCVarCallbacks();
		}
		void TearDown() override
		{
			for (const char *name : {"dmflags", "compatflags", "compatflags2", "r_skymode"})
				if (FBaseCVar *var = FindConsoleVariable(name)) var->ResetToDefault();
			// The rule words' callbacks spoke on the net command stream; no game reads it here.
			Net_ResetOutgoing();
			CurrentLevel = OldLevel;
			SkyMapHook = OldHook;
			Engine.Stop();
		}
		static void Set(const char *name, const char *value)
		{
			FBaseCVar *var = FindConsoleVariable(name);
			ASSERT_NE(var, nullptr) << name;
			var->SetValue(value);
		}
		size_t ClassicLines() const
		{
			return size_t(std::count_if(Level->lines.begin(), Level->lines.end(),
			                            [](const Line &line)
			                            { return (line.flags & ML_CLASSIC_SIDE_TEST) != 0; }));
		}

		testsupport::FEngineStart Engine;
		FLevelLocals *Level = nullptr;
		FLevelLocals *OldLevel = nullptr;
		SkyMapFunc OldHook = nullptr;
	};
} // namespace

TEST_F(RuleWordLevel, ChangingTheFreeLookRulesSetsThePrimarySkyUpAgain)
{
	Set("r_skymode", "1");
	Engine.SetSky("SKY1");
	ASSERT_TRUE(Level->skyStretched);
	// Forbidding free look leaves nothing to hide above the sky's top edge.
	Set("dmflags", "262144");
	EXPECT_FALSE(Level->skyStretched);
	Set("dmflags", "0");
	EXPECT_TRUE(Level->skyStretched);
}

TEST_F(RuleWordLevel, TheClassicSideTestFollowsTheSecondWordOnEveryLine)
{
	ASSERT_GT(Level->lines.Size(), 0u);
	ASSERT_EQ(ClassicLines(), 0u);
	Set("compatflags2", "8");
	EXPECT_EQ(ClassicLines(), Level->lines.Size());
	Set("compatflags2", "0");
	EXPECT_EQ(ClassicLines(), 0u);
	// A preset with the bit reaches the lines through the word it sets.
	Set("compatmode", "2");
	EXPECT_EQ(ClassicLines(), Level->lines.Size());
	Set("compatmode", "0");
	EXPECT_EQ(ClassicLines(), 0u);
}

TEST_F(RuleWordLevel, SwitchingWholePolyobjectsCutsThemAgain)
{
	Level->Polyobjects.Resize(1);
	Polyobj &po = Level->Polyobjects[0];
	po.MarkShapeChanged();
	const uint64_t cut = po.ShapeStamp;
	// Another bit leaves the pieces as they were cut.
	Set("compatflags", "2");
	EXPECT_EQ(po.ShapeStamp, cut);
	Set("compatflags", "1073741826");
	EXPECT_NE(po.ShapeStamp, cut);
	const uint64_t whole = po.ShapeStamp;
	Set("compatflags", "2");
	EXPECT_NE(po.ShapeStamp, whole);
	Level->Polyobjects.Clear();
}
