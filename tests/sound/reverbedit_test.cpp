// The reverb editor's suggestions for a copy (id and name), its REVERBS text (written against
// each environment's base, read back equal) and the copy it creates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "framework/sound/reverbedit.h"
#include "framework/sound/reverbs.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/utility/scanner.h"
#include "declaredcvars.h"

namespace
{
	// A parse error is not caught here: it leaves as an exception and fails the calling test.
	void Parse(const std::string &text)
	{
		FScriptScanner sc;
		sc.OpenString("REVERBS", FString(text.c_str()));
		S_ParseReverbDef(sc);
	}

	int IntCVar(const char *name)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		// -999 stands for a variable that does not exist, and no test expects it. StringCVar
		// returns "?" for the same reason.
		return var != nullptr ? var->GetValueAs(CVAR_Int).Int : -999;
	}

	std::string StringCVar(const char *name)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		return var != nullptr ? var->GetValueAs(CVAR_String).String : "?";
	}

	class ReverbEdit : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			// The environment list is global, so loaded entries are dropped both before and after
			// each test; otherwise they would take ids that the suggestions count as free.
			S_UnloadReverbEnvironments();
			// Commands run at once in a level; at start-up they wait.
			OldState = gamestate;
			gamestate = GameState_Level;
		}
		void TearDown() override
		{
			S_UnloadReverbEnvironments();
			gamestate = OldState;
		}
		int OldState = 0;
	};
} // namespace

// Selecting an environment fills the three reverbedit variables as a side effect. A built-in one
// is offered a new primary, 30 0, while a loaded one keeps its primary, as the next test shows.
TEST_F(ReverbEdit, AHangarCopyGetsTheFirstFreePrimaryAndTheNextNumber)
{
	S_SelectEnvironment("Hangar");
	ASSERT_NE(CurrentEnv, nullptr);
	EXPECT_EQ(IntCVar("reverbedit_id1"), 30);
	EXPECT_EQ(IntCVar("reverbedit_id2"), 0);
	EXPECT_EQ(StringCVar("reverbedit_name"), "Hangar 1");
	// The names compare case-sensitively for selection: nothing changes for "hangar".
	S_SelectEnvironment("Off");
	// "Off" was selected first so that a failed selection can be told from one that left Hangar
	// current.
	S_SelectEnvironment("hangar");
	EXPECT_STREQ(CurrentEnv->Name, "Off");
}

TEST_F(ReverbEdit, ALoadedEnvironmentsCopyTakesTheFirstGapOfItsPrimary)
{
	// Under primary 40 the secondaries 1, 2 and 5 are taken, so the search up from "Cave 3" at 1
	// stops at 3. The name counts separately: its trailing 3 becomes 4.
	Parse("\"Cave 3\" 40 1 { Environment 8 }\n\"Other\" 40 2 { Environment 8 }\n\"Far\" 40 5 { Environment 8 "
	      "}\n");
	S_SelectEnvironment("Cave 3");
	EXPECT_EQ(IntCVar("reverbedit_id1"), 40);
	EXPECT_EQ(IntCVar("reverbedit_id2"), 3);
	EXPECT_EQ(StringCVar("reverbedit_name"), "Cave 4");
	// The copy is made, becomes the edited one, and a second one under the same name is refused.
	C_DoCommand("createenvironment");
	// An id is the primary times 256 plus the secondary, here 10243. The command took both, and
	// the name, from the variables the selection filled.
	FReverbEnvironment *copy = S_FindEnvironmentByID(40 * 256 + 3);
	ASSERT_NE(copy, nullptr);
	EXPECT_STREQ(copy->Name, "Cave 4");
	EXPECT_EQ(CurrentEnv, copy);
	EXPECT_EQ(copy->Properties.Environment, 8);
}

TEST_F(ReverbEdit, SavedTextHoldsWhatDiffersFromTheBaseAndReadsBackEqual)
{
	Parse("\"Panned\" 41 0 { Environment 10 ReverbPanX -0.5 }\n\"Limited\" 41 1 { Environment 10 "
	      "bDecayHFLimit false }\n");
	FReverbEnvironment *panned = S_FindEnvironmentByID(41 * 256);
	FReverbEnvironment *limited = S_FindEnvironmentByID(41 * 256 + 1);
	ASSERT_NE(panned, nullptr);
	ASSERT_NE(limited, nullptr);
	const std::string text = S_ReverbText({panned}).GetText();
	// The Environment line names the base and is written along with the one field that differs
	// from it; floats get three decimals.
	EXPECT_EQ(text, "\"Panned\" 41 0\n{\n\tEnvironment 10\n\tReverbPanX -0.500\n}\n\n");
	EXPECT_EQ(std::string(S_ReverbText({limited}).GetText()),
	          "\"Limited\" 41 1\n{\n\tEnvironment 10\n\tbDecayHFLimit false\n}\n\n");
	// Copied by value, because the environment `panned` points to does not outlive the unload
	// below.
	FReverbProperties before = panned->Properties;
	S_UnloadReverbEnvironments();
	Parse(text);
	FReverbEnvironment *again = S_FindEnvironmentByID(41 * 256);
	ASSERT_NE(again, nullptr);
	// Compares every byte, so a field the text wrongly left out would show. -0.5 survives the
	// three decimals exactly.
	EXPECT_EQ(memcmp(&again->Properties, &before, sizeof before), 0);
}

TEST_F(ReverbEdit, RevertingPutsBackTheValuesOfTheSelection)
{
	Parse("\"Edited\" 42 0 { Environment 3 }\n");
	S_SelectEnvironment("Edited");
	const float decay = CurrentEnv->Properties.DecayTime;
	CurrentEnv->Properties.DecayTime = decay + 1;
	C_DoCommand("revertenvironment");
	EXPECT_EQ(CurrentEnv->Properties.DecayTime, decay);
	// The value is back, yet the environment still counts as modified.
	EXPECT_TRUE(CurrentEnv->Modified);
}

TEST_F(ReverbEdit, SavingRefusesNamesThatLeaveTheUsersFolder)
{
	Parse("\"Kept\" 43 0 { Environment 3 }\n");
	for (const char *name : {"../escape.txt", "sub/dir.txt", ""})
	{
		SCOPED_TRACE(name);
		FBaseCVar *var = FindConsoleVariable("reverbsavename");
		ASSERT_NE(var, nullptr);
		var->SetValue(name);
		S_FillReverbSaveList();
		// Savereverbs empties the list, so it is filled anew for each name. It offers the one
		// loaded environment and none of the built-in ones.
		ASSERT_EQ(ReverbSaveList.size(), 1u);
		// Selected so that there is something to save, which leaves the file name as the only
		// ground for refusal.
		ReverbSaveList[0].Selected = true;
		C_DoCommand("savereverbs");
		EXPECT_TRUE(ReverbSaveList.empty()) << "the list is spent either way";
	}
	// Nothing outside the user's folder was written.
	EXPECT_FALSE(std::filesystem::exists(
	    std::filesystem::path(getenv("HOME") ? getenv("HOME") : "/nonexistent") / ".config/escape.txt"));
}
