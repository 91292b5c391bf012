// The "language" CVar: a change switches the string table's language, then re-chooses the fonts
// and tells the game, through their services.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/console/cvars.h"
#include "framework/utility/stringtable.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/services/gamesessionservice.h"

EXTERN_CVAR(String, language);

namespace
{
	// Both recorders write into this one list, so it also shows the order of calls between the two
	// services.
	std::vector<std::string> Calls;

	struct FRecordingFonts : FNullFontService
	{
		void UpdateGenericUI(bool generic) override
		{
			Calls.push_back(generic ? "fonts:generic" : "fonts:own");
		}
	} RecordingFonts;
	struct FRecordingSession : FNullGameSessionService
	{
		void LanguageChanged(const char *code) override { Calls.push_back(std::string("game:") + code); }
	} RecordingSession;

	class LanguageCVarTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			// The CVar pointer stays null until the declared CVars are registered, which has to
			// happen once per process and not once per test.
			if (language == nullptr)
			{
				RegisterDeclaredCVars();
			}
			// Callbacks run before the list is cleared and the recorders are installed, so
			// whatever they call does not show up in a test's list.
			C_RunCVarCallbacks();
			Calls.clear();
			FontService.Install(&RecordingFonts);
			GameSessionService.Install(&RecordingSession);
		}
		// The recorders go first, so resetting the CVar does not reach them. Emptying the tables
		// and choosing "auto" again keeps one test's strings and language from the next.
		void TearDown() override
		{
			FontService.Install(nullptr);
			GameSessionService.Install(nullptr);
			language->ResetToDefault();
			GStringTable.Tables.Clear();
			GStringTable.UpdateLanguage("auto");
		}
	};

	TEST_F(LanguageCVarTest, IsDeclaredWithItsDefaultAndFlags)
	{
		ASSERT_NE(language, nullptr);
		EXPECT_STREQ(language->GetDefault().GetText(), "auto");
		// Masking with the wanted bits lets the CVar carry further flags without failing the test.
		uint32_t wanted = CVF_Archive | CVF_GlobalConfig | CVF_NoInitCall;
		EXPECT_EQ(language->GetFlags() & wanted, wanted);
	}

	TEST_F(LanguageCVarTest, ChangeSwitchesTheTableThenFontsThenGame)
	{
		GStringTable.InsertString(1, LANGID_Default, "HELLO", "hello");
		// The string is stored under the two-letter id "de" but chosen below by the three-letter
		// code "deu", so the two have to lead to the same table.
		GStringTable.InsertString(1, MakeLanguageId('d', 'e'), "HELLO", "hallo");
		GStringTable.UpdateLanguage("auto");
		EXPECT_STREQ(GStringTable.GetString("HELLO"), "hello");

		language->SetValue("deu");
		EXPECT_EQ(GStringTable.LanguageCode, "deu");
		EXPECT_STREQ(GStringTable.GetString("HELLO"), "hallo");
		// Fonts have to come before the game, so swapping the two calls would fail here.
		// "fonts:own" means that UpdateGenericUI got false.
		EXPECT_EQ(Calls, (std::vector<std::string>{"fonts:own", "game:deu"}));

		// Without fonts and game only the table changes.
		FontService.Install(nullptr);
		GameSessionService.Install(nullptr);
		Calls.clear();
		language->SetValue("enu");
		// No string was inserted for English, so "enu" falls back to the default table's text.
		EXPECT_STREQ(GStringTable.GetString("HELLO"), "hello");
		EXPECT_TRUE(Calls.empty());
	}

	TEST_F(LanguageCVarTest, GenericFontsFollowUiGeneric)
	{
		FBaseCVar *generic = FindConsoleVariable("ui_generic");
		// Remembers who owns the CVar: one made here is deleted at the end, while one that already
		// existed is only reset to its default.
		bool made = generic == nullptr;
		if (made)
		{
			generic = C_CreateCVar("ui_generic", CVAR_Bool, 0);
		}
		ASSERT_NE(generic, nullptr);
		generic->SetValue("1");
		language->SetValue("fra");
		// The language callback reads ui_generic at the time of the change and passes it on as the
		// argument of UpdateGenericUI.
		EXPECT_EQ(Calls, (std::vector<std::string>{"fonts:generic", "game:fra"}));
		if (made)
		{
			delete generic;
		}
		else
		{
			generic->ResetToDefault();
		}
	}
} // namespace
