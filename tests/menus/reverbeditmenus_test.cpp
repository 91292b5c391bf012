// The reverb editor's menus from the base archive: the list of every environment as commands
// that select it, the save menu's fixed items followed by the loaded environments, and the
// natives that read and write the edited environment's settings by row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/sound/reverbedit.h"
#include "framework/sound/reverbs.h"
#include "presentation/menus/reverbeditnatives.h"
#include "framework/console/cvars.h"
#include "framework/utility/userpaths.h"
#include "menutest.h"

using namespace MenuTest;

namespace
{
	class ReverbEditMenus : public FMenuFixture
	{
	protected:
		void SetUp() override
		{
			FMenuFixture::SetUp();
			ReadMenuDef("");
			S_SelectEnvironment("Off");
		}
		void TearDown() override
		{
			S_UnloadReverbEnvironments();
			ReverbSaveList.clear();
			FMenuFixture::TearDown();
		}
		static DOptionMenuDescriptor *Descriptor(const char *name)
		{
			return dynamic_cast<DOptionMenuDescriptor *>(M_GetDescriptor(FName(name)));
		}
		static FString Label(DMenuItemBase *item)
		{
			auto *label = static_cast<FString *>(item->GetScriptVariable(FName("mLabel"), nullptr));
			return label != nullptr ? *label : FString();
		}
		static FReverbEnvironment *Loaded(const char *name, int id)
		{
			auto *env = new FReverbEnvironment;
			char *copy = new char[strlen(name) + 1];
			memcpy(copy, name, strlen(name) + 1);
			env->Name = copy;
			env->ID = uint16_t(id);
			env->Properties = DefaultEnvironments[1]->Properties;
			S_AddEnvironment(env);
			return env;
		}
	};

	TEST_F(ReverbEditMenus, TheSelectMenuListsEveryEnvironmentAsACommandSelectingIt)
	{
		Loaded("Cave Loud", 40 << 8 | 1);
		M_OpenMenu(FName("ReverbSelect"), 0);
		DOptionMenuDescriptor *desc = Descriptor("ReverbSelect");
		ASSERT_NE(desc, nullptr);
		unsigned count = 0;
		for (FReverbEnvironment *env = Environments; env != nullptr; env = env->Next)
			count++;
		ASSERT_EQ(desc->mItems.Size(), count);
		EXPECT_STREQ(Label(desc->mItems[0]).GetText(), "(0, 0) Off");
		EXPECT_STREQ(desc->mItems[0]->mAction.GetChars(), "selectenvironment \"Off\"");
		bool found = false;
		for (DMenuItemBase *item : desc->mItems)
			found = found || strcmp(Label(item).GetText(), "(40, 1) Cave Loud") == 0;
		EXPECT_TRUE(found);
		// Reopening builds the list anew rather than adding to it.
		M_ClearMenus();
		M_OpenMenu(FName("ReverbSelect"), 0);
		EXPECT_EQ(Descriptor("ReverbSelect")->mItems.Size(), count);
	}

	TEST_F(ReverbEditMenus, TheSaveMenuKeepsItsFourItemsAndOffersTheLoadedEnvironments)
	{
		Loaded("Cave Loud", 40 << 8 | 1);
		Loaded("Hall Dry", 41 << 8);
		for (int open = 0; open < 2; open++)
		{
			M_ClearMenus();
			M_OpenMenu(FName("ReverbSave"), 0);
			DOptionMenuDescriptor *desc = Descriptor("ReverbSave");
			ASSERT_NE(desc, nullptr);
			ASSERT_EQ(desc->mItems.Size(), 6u);
			EXPECT_STREQ(desc->mItems[4]->GetClass()->TypeName.GetChars(), "OptionMenuItemReverbSaveSelect");
			EXPECT_STREQ(Label(desc->mItems[4]).GetText(), "(40, 1) Cave Loud");
			EXPECT_STREQ(Label(desc->mItems[5]).GetText(), "(41, 0) Hall Dry");
		}
		EXPECT_FALSE(ReverbEdit_GetSaveSelection(1));
		ReverbEdit_ToggleSaveSelection(1);
		EXPECT_TRUE(ReverbEdit_GetSaveSelection(1));
		ReverbEdit_ToggleSaveSelection(7);
		EXPECT_FALSE(ReverbEdit_GetSaveSelection(7));
		EXPECT_FALSE(ReverbEdit_GetSaveSelection(-1));
	}

	// The save item is the base archive's own and asks for the safe state: Enter on it writes the
	// chosen environments, which the unsafe state (every mod's menu command) would refuse.
	TEST_F(ReverbEditMenus, TheBaseArchivesSaveItemWritesTheChosenEnvironments)
	{
		Loaded("Cave Loud", 40 << 8 | 1);
		const std::filesystem::path file =
		    std::filesystem::path(M_GetAppDataPath(true).GetText()) / "tarvex_savedreverbs.txt";
		std::filesystem::remove(file);
		FindConsoleVariable("reverbsavename")->SetValue(file.filename().c_str());
		M_ClearMenus();
		M_ActivateMenus(false, false);
		M_OpenMenu(FName("ReverbSave"), -1);
		ReverbEdit_ToggleSaveSelection(0);
		DOptionMenuDescriptor *desc = Descriptor("ReverbSave");
		ASSERT_NE(desc, nullptr);
		ASSERT_STREQ(desc->mItems[1]->GetClass()->TypeName.GetChars(), "OptionMenuItemReverbSaveCommand");
		desc->mSelectedItem = 1;
		const InputEventData enter = GuiKey(1, 13);
		EXPECT_TRUE(M_Responder(&enter));
		ASSERT_TRUE(std::filesystem::exists(file)) << "the save item's command was refused";
		std::ifstream in(file);
		const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		EXPECT_NE(text.find("Cave Loud"), std::string::npos) << text;
		std::filesystem::remove(file);
		M_ClearMenus();
	}

	TEST_F(ReverbEditMenus, SettingsAreClampedToTheirRowsRangeAndMarkTheEnvironmentModified)
	{
		Loaded("Cave Loud", 40 << 8 | 1);
		S_SelectEnvironment("Cave Loud");
		EXPECT_FALSE(ReverbEdit_GrayCheck());
		CurrentEnv->Modified = false;
		struct Case
		{
			int Row;
			double Given, Stored, Returned;
		};
		const Case cases[] = {
		    {0, 30.7, 25, 25},       // Environment: an integer field, truncated and clamped
		    {3, -123.9, -123, -123}, // Room
		    {6, 99, 20, 20},         // DecayTime: a float field within [0.1, 20]
		    {6, 0.01, 0.1, 0.1},     {16, -0.5, -0.5, -0.5}, // ReverbPanX
		    {32, 1, 1, 1},                                   // bDecayHFLimit: a flag
		    {32, 0, 0, 0},           {32, NAN, 1, NAN},      // not a number sets a flag
		    {37, 5, 0, 5},                                   // outside the table: nothing stored
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.Row);
			const double returned = ReverbEdit_SetValue(c.Row, c.Given);
			if (std::isnan(c.Returned))
				EXPECT_TRUE(std::isnan(returned));
			else
				EXPECT_NEAR(returned, c.Returned, 1e-6);
			EXPECT_NEAR(ReverbEdit_GetValue(c.Row), c.Stored, 1e-6);
		}
		EXPECT_TRUE(CurrentEnv->Modified);
		S_SelectEnvironment("Hangar");
		EXPECT_TRUE(ReverbEdit_GrayCheck());
	}
} // namespace
