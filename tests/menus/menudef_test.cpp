// MENUDEF read in-process: the script errors with lump and line, the protected-menu merge, the
// replacement rules, ADDLISTMENU's insertion, the conditional blocks and the size rule.
#include <gtest/gtest.h>

#include <string>

#include "framework/console/dispatch.h"
#include "framework/console/enginehooks.h"
#include "framework/menu/dynamicmenus.h"
#include "framework/menu/menudescriptor.h"
#include "framework/vulkanbackend/renderdevice.h"
#include "framework/utility/programargs.h"
#include "game/menurequests.h"
#include "menutest.h"

using namespace MenuTest;

namespace
{
	class MenuDef : public FMenuFixture
	{
	protected:
		// The text of the error reading `menudef` raises; empty when it reads.
		std::string ErrorOf(const std::string &menudef)
		{
			try
			{
				ReadMenuDef(menudef);
			}
			catch (const CRecoverableError &error)
			{
				// The message is copied into a string before the exception object goes away.
				// Exceptions of unrelated types are not caught here and fail the test that raised
				// them.
				return error.what();
			}
			return "";
		}
	};

	// Expected is searched for as a part of the error, so it need not be the full message. An
	// empty Expected means the text must read without an error.
	struct FErrorRow
	{
		const char *Menudef;
		const char *Expected;
	};

	DOptionMenuDescriptor *Option(const char *name)
	{
		// Gives null for a menu of another kind as well, so a non-null result also proves that the
		// name still belongs to an option menu.
		return dynamic_cast<DOptionMenuDescriptor *>(M_GetDescriptor(FName(name)));
	}

	DListMenuDescriptor *List(const char *name)
	{
		return dynamic_cast<DListMenuDescriptor *>(M_GetDescriptor(FName(name)));
	}

	std::string LabelOf(DMenuItemBase *item)
	{
		// The label is fetched by its script name and cast without a type check, so the item
		// passed in must have a string variable called mLabel.
		auto *label = static_cast<FString *>(item->GetScriptVariable(FName("mLabel"), nullptr));
		return label->GetText();
	}
} // namespace

TEST_F(MenuDef, ScriptErrorsNameTheLumpLineAndFault)
{
	const FErrorRow rows[] = {
	    {"Bogus 1", "Unknown keyword 'Bogus'"},
	    {"OPTIONMENU \"A\" {\n Slider \"s\", \"m_use_mouse\" }",
	     "Insufficient parameters for OptionMenuItemSlider"},
	    {"OPTIONMENU \"A\" {\n StaticText \"t\", 1, 2 }", "Too many parameters for OptionMenuItemStaticText"},
	    {"OPTIONMENU \"A\" {\n Option \"o\", \"nosuchcvar\", \"OnOff\", \"alsomissing\" }", ""},
	    {"OPTIONMENU \"A\" {\n Slider \"s\", \"x\", 0, 1, 0.5, sevenish }", "Integer expected, got sevenish"},
	    {"OPTIONMENU \"A\" {\n Slider \"s\", \"x\", zero, 1, 0.5 }", "Float expected, got zero"},
	    {"LISTMENU \"A\" {\n Class \"OptionMenu\" }", "Unknown menu class 'OptionMenu'"},
	    {"ADDLISTMENU \"NotThere\" { }", "NotThere is not a list menu that can be extended"},
	    {"LISTMENU \"A\" {\n size huge }", "Invalid value 'huge' for 'size'"},
	};
	for (const FErrorRow &row : rows)
	{
		const std::string error = ErrorOf(row.Menudef);
		// An empty string would be found in any error, so these rows need an exact comparison. The
		// one such row names two missing CVars in an Option, which is accepted.
		if (*row.Expected == 0)
		{
			EXPECT_EQ(error, "") << row.Menudef;
			continue;
		}
		EXPECT_NE(error.find("Script error, \""), std::string::npos) << row.Menudef << "\n" << error;
		// The path before the file name and the line number after it are left open, so the test
		// does not depend on how the lump is stored.
		EXPECT_NE(error.find("menudef.txt\" line "), std::string::npos) << row.Menudef << "\n" << error;
		EXPECT_NE(error.find(row.Expected), std::string::npos) << row.Menudef << "\n" << error;
	}
}

TEST_F(MenuDef, AnUnknownRequiredCVarIsAnErrorAndAnOptionalOneAMessage)
{
	{
		// The capture must exist before the text is read. The inner block ends it before the
		// second read, whose message arrives as an exception instead of printed output.
		ObjTest::FCapture capture;
		EXPECT_EQ(ErrorOf("OPTIONMENU \"A\" {\n Option \"o\", \"x\", \"OnOff\", \"nosuchcvar\" }"), "");
		EXPECT_NE(capture.Take().find("Unknown CVar nosuchcvar"), std::string::npos);
	}
	EXPECT_NE(
	    ErrorOf("OPTIONMENU \"A\" {\n RequiresCVar \"r\", \"nosuchcvar\" }").find("Unknown CVar nosuchcvar"),
	    std::string::npos);
}

TEST_F(MenuDef, AProtectedOptionMenuOnlyGainsNewOptionsAfterASeparator)
{
	ReadMenuDef(R"(
OPTIONMENU "Sub" { Title "s" }
OPTIONMENU "Prot" protected
{
	Submenu "Go", "Sub"
	Option "Mouse", "m_use_mouse", "OnOff"
}
OPTIONMENU "Prot"
{
	Submenu "Again", "Sub"
	StaticText "dropped"
	Option "Gone", "no_such_cvar", "OnOff"
	Option "Blocked", "m_showinputgrid", "OnOff"
}
LISTMENU "Prot" { }
)");
	DOptionMenuDescriptor *prot = Option("Prot");
	ASSERT_NE(prot, nullptr);
	// Two original items, two separator lines and one new option make five. "Again" leads to Sub,
	// which the menu already has, and the static text and the option with an unknown CVar are
	// dropped. The list menu of the same name must not take its place either, or Option would have
	// returned null.
	ASSERT_EQ(prot->mItems.Size(), 5u);
	EXPECT_EQ(LabelOf(prot->mItems[2]), " ");
	EXPECT_EQ(LabelOf(prot->mItems[3]), "---------------");
	EXPECT_EQ(LabelOf(prot->mItems[4]), "Blocked");
}

TEST_F(MenuDef, NothingIsAppendedWhenEveryNewItemDuplicates)
{
	// The second option has a new label but the same CVar, so duplicates are told by what an item
	// acts on and not by its text. The separator must stay out too, or the size would be 3.
	ReadMenuDef("OPTIONMENU \"P\" protected { Option \"a\", \"m_use_mouse\", \"OnOff\" }\n"
	            "OPTIONMENU \"P\" { Option \"b\", \"m_use_mouse\", \"OnOff\" StaticText \"x\" }");
	ASSERT_NE(Option("P"), nullptr);
	EXPECT_EQ(Option("P")->mItems.Size(), 1u);
}

TEST_F(MenuDef, AProtectedMenuOfAnotherKindIsNotReplaced)
{
	ObjTest::FCapture capture;
	// The refusal is printed and not thrown, so reading goes on to the end and the call returns
	// normally.
	ReadMenuDef("OPTIONMENU \"GuardedOne\" protected { StaticText \"a\" }\nLISTMENU \"GuardedOne\" { }");
	const std::string printed = capture.Take();
	EXPECT_NE(printed.find("Cannot replace protected menu GuardedOne."), std::string::npos) << printed;
	EXPECT_NE(Option("GuardedOne"), nullptr);
}

TEST_F(MenuDef, AMenuWithAClassIsOnlyReplacedByOneOfThatClass)
{
	ObjTest::FCapture capture;
	ReadMenuDef(
	    "LISTMENU \"ClassedOne\" { Class \"KeyLogMenu\" }\nLISTMENU \"ClassedOne\" { Position 1, 2 }");
	const std::string printed = capture.Take();
	EXPECT_NE(printed.find("Tried to replace menu 'ClassedOne' with a menu of different type"),
	          std::string::npos)
	    << printed;
	ASSERT_NE(List("ClassedOne"), nullptr);
	// Still 0, as the first definition gave no position; the refused one would have made it 1.
	EXPECT_EQ(List("ClassedOne")->mXpos, 0);
	// Neither definition names a class now, so the later one wins. This also relies on a new read
	// dropping the classed menu left by the read above.
	ReadMenuDef("LISTMENU \"ClassedOne\" { Position 1, 2 }\nLISTMENU \"ClassedOne\" { Position 3, 4 }");
	EXPECT_EQ(List("ClassedOne")->mXpos, 3);
}

TEST_F(MenuDef, AddListMenuBeforeAnItemShiftsTheLaterOnesOneSpacing)
{
	// BEFORE names an item's action, not its label. The new item takes the 80 that "load" had (64
	// + 16), "load" moves from 80 to 96 and "quit" from 96 to 112.
	ReadMenuDef(R"(
LISTMENU "Mainmenu"
{
	Linespacing 16
	Position 97, 64
	CountedItem "new", "Newgamemenu"
	CountedItem "load", "Loadgamemenu"
	CountedItem "quit", "Quitmenu"
}
ADDLISTMENU "Mainmenu" BEFORE "Loadgamemenu"
{
	CountedItem "extra", "Extramenu"
}
)");
	DListMenuDescriptor *desc = List("Mainmenu");
	ASSERT_NE(desc, nullptr);
	ASSERT_EQ(desc->mItems.Size(), 4u);
	EXPECT_EQ(desc->mItems[1]->mAction, FName("Extramenu"));
	EXPECT_EQ(desc->mItems[0]->mYpos, 64);
	EXPECT_EQ(desc->mItems[1]->mYpos, 80);
	EXPECT_EQ(desc->mItems[2]->mYpos, 96);
	EXPECT_EQ(desc->mItems[3]->mYpos, 112);
}

TEST_F(MenuDef, IfgameElseAndIfoptionPickTheirBlocks)
{
	// Stands in for the running game. The comparison ignores case, so the script's "Doom" matches
	// "doom" while Heretic and Hexen do not.
	EngineHooks.IsGameNamed = [](const char *name) { return strcasecmp(name, "doom") == 0; };
	ReadMenuDef(R"(
OPTIONMENU "G"
{
	ifgame(Doom) { StaticText "A" } else { StaticText "B" }
	ifgame(Heretic) { StaticText "C" } else { StaticText "D" }
	ifgame(Hexen) { StaticText "E" }
	ifoption(unix) { StaticText "F" }
	ifoption(Windows) { StaticText "G" }
}
)");
	DOptionMenuDescriptor *desc = Option("G");
	ASSERT_NE(desc, nullptr);
	std::string labels;
	for (DMenuItemBase *item : desc->mItems)
		labels += LabelOf(item);
	// A comes from the matching game and D from the else of one that does not match. E has no
	// else, so it leaves nothing behind. F without G holds on a Unix build.
	EXPECT_EQ(labels, "ADF");
}

// ifoption(OpenAL) holds as the OpenAL library could be loaded, not on the name alone.
TEST_F(MenuDef, IfoptionOpenALHoldsOnlyWhenTheLibraryLoaded)
{
	// The hook is global and outlives the test, so its value is kept here and put back after the
	// last row.
	bool (*const saved)() = DynamicMenuSources.OpenALLoaded;
	// The third row leaves the hook unset, which must count as the library not being loaded and
	// must not be called.
	const struct
	{
		bool (*Loaded)();
		const char *Labels;
	} rows[] = {
	    {[] { return false; }, "AC"},
	    {[] { return true; }, "ABC"},
	    {nullptr, "AC"},
	};
	for (const auto &row : rows)
	{
		// Set before the read, since the condition is decided while the text is parsed and not
		// when the menu is shown.
		DynamicMenuSources.OpenALLoaded = row.Loaded;
		ReadMenuDef("OPTIONMENU \"S\" { StaticText \"A\" ifoption(OpenAL) { StaticText \"B\" } "
		            "StaticText \"C\" }");
		DOptionMenuDescriptor *desc = Option("S");
		ASSERT_NE(desc, nullptr);
		std::string labels;
		for (DMenuItemBase *item : desc->mItems)
			labels += LabelOf(item);
		EXPECT_EQ(labels, row.Labels);
	}
	DynamicMenuSources.OpenALLoaded = saved;
}

TEST_F(MenuDef, OnlyTheClassicItemKindsKeepTheOptionalCleanSize)
{
	ReadMenuDef(R"(
LISTMENU "Classic" { StaticText 1, 2, "x" TextItem "t", "t", "A" }
LISTMENU "Custom" { CountedItem "c", "A" }
LISTMENU "Sized" { size 640, 400 CountedItem "c", "A" }
LISTMENU "Classed" { Class "KeyLogMenu" }
)");
	// Classic holds StaticText and TextItem alone and gets -2, while a single CountedItem is
	// enough for -1. A size written in the menu wins over both, and naming a class gives -1 even
	// with no items.
	EXPECT_EQ(List("Classic")->mVirtWidth, -2);
	EXPECT_EQ(List("Custom")->mVirtWidth, -1);
	EXPECT_EQ(List("Sized")->mVirtWidth, 640);
	EXPECT_EQ(List("Classed")->mVirtWidth, -1);
}

TEST_F(MenuDef, ItemsInTheDefaultSettingsAreFatal)
{
	// This is a CFatalError and not the CRecoverableError of the script errors, so ErrorOf is not
	// used here.
	EXPECT_THROW(ReadMenuDef("DEFAULTLISTMENU { TextItem \"t\", \"t\", \"A\" }"), CFatalError);
}

TEST_F(MenuDef, OptionValueListsAnswerTheirNatives)
{
	ReadMenuDef("OPTIONVALUE \"Nums\" { 1, \"one\" 2.5, \"two and a half\" }\n"
	            "OPTIONSTRING \"Strs\" { \"a\", \"Ay\" }");
	FOptionValues *nums = M_GetOptionValues(FName("Nums"));
	ASSERT_NE(nums, nullptr);
	ASSERT_EQ(nums->mValues.Size(), 2u);
	EXPECT_EQ(nums->mValues[1].Value, 2.5);
	EXPECT_STREQ(nums->mValues[1].Text.GetText(), "two and a half");
	FOptionValues *strs = M_GetOptionValues(FName("Strs"));
	ASSERT_NE(strs, nullptr);
	// The largest finite double. An entry of a string list is identified by TextValue, and its
	// number just holds this filler.
	EXPECT_EQ(strs->mValues[0].Value, 1.7976931348623157e308);
	EXPECT_STREQ(strs->mValues[0].TextValue.GetText(), "a");
}

// A list's shown texts take the backslash escapes; a string list's values stay as written.
TEST_F(MenuDef, OptionTextsResolveEscapesAndStringValuesStayAsWritten)
{
	// The doubled backslashes are C++ escapes: the script itself holds a backslash followed by a
	// letter. The text "two\nlines" must come out with a real line break, while the value "a\tb"
	// keeps its four characters.
	ReadMenuDef("OPTIONVALUE \"Nums\" { 1, \"two\\nlines\" }\n"
	            "OPTIONSTRING \"Strs\" { \"a\\tb\", \"tab\\there\" }");
	FOptionValues *nums = M_GetOptionValues(FName("Nums"));
	ASSERT_NE(nums, nullptr);
	EXPECT_STREQ(nums->mValues[0].Text.GetText(), "two\nlines");
	FOptionValues *strs = M_GetOptionValues(FName("Strs"));
	ASSERT_NE(strs, nullptr);
	EXPECT_STREQ(strs->mValues[0].Text.GetText(), "tab\there");
	EXPECT_STREQ(strs->mValues[0].TextValue.GetText(), "a\\tb");
}

TEST_F(MenuDef, DeepNestingIsRefused)
{
	// The 200 blocks are opened and closed in balance, so the depth is all there is to complain
	// about and no missing brace can be reported instead.
	std::string text = "OPTIONMENU \"N\" {";
	for (int i = 0; i < 200; i++)
		text += " ifoption(unix) {";
	for (int i = 0; i < 200; i++)
		text += " }";
	text += " }";
	EXPECT_NE(ErrorOf(text).find("nested too deeply"), std::string::npos);
}

namespace
{
	std::string CommandOf(DMenuItemBase *item)
	{
		auto *command = static_cast<FString *>(item->GetScriptVariable(FName("ccmd"), nullptr));
		// An item that carries no command gives an empty string here, so a wrong item shows up as
		// a failed comparison and not as a crash.
		return command != nullptr ? command->GetText() : "";
	}

	// What this machine has, made up: two sound fonts, one patch set (the second font's name
	// tries to end its argument and run a command of its own), two OPL banks and devices.
	void FakeSources()
	{
		DynamicMenuSources.SoundFonts = [](TDynArray<FDynamicMenuSources::FSoundFont> &fonts)
		{
			// The number is the kind: 1 for a sound font, 2 for a patch set. It decides which
			// menus list the entry.
			fonts.Push({"General_User", 1});
			fonts.Push({"bad\" ; quit ; echo \\\"", 1});
			fonts.Push({"eawpats", 2});
		};
		DynamicMenuSources.OplBanks = [](TDynArray<FString> &names)
		{
			names.Push("First bank");
			names.Push("Second bank");
		};
		DynamicMenuSources.MidiDevices = [](FOptionValues *list)
		{
			FOptionValues::Pair pair;
			pair.Value = -5;
			pair.Text = "FluidSynth";
			list->mValues.Push(pair);
		};
		DynamicMenuSources.VulkanDevices = [](FOptionValues *list)
		{
			FOptionValues::Pair pair;
			pair.Text = "llvmpipe";
			list->mValues.Push(pair);
		};
	}

	// Copies the action names out in menu order, so whole menus can be compared with one check.
	std::vector<std::string> ActionsOf(DOptionMenuDescriptor *menu)
	{
		std::vector<std::string> actions;
		for (DMenuItemBase *item : menu->mItems)
			actions.push_back(item->mAction.GetChars());
		return actions;
	}
} // namespace

TEST_F(MenuDef, InstalledSoundFontsBecomeQuotedCommandsInTheirMenus)
{
	// The menus have to exist before M_BuildDynamicMenus can fill them, so MENUDEF is read first.
	ReadMenuDef("");
	FakeSources();
	M_BuildDynamicMenus();
	// Cleared straight after the build and before the first ASSERT, so an early exit cannot leave
	// the made-up sources to later tests.
	DynamicMenuSources = {};

	DOptionMenuDescriptor *fluid = Option("FluidPatchsetMenu");
	ASSERT_NE(fluid, nullptr);
	ASSERT_EQ(fluid->mItems.Size(), 2u);
	// The underscore becomes a space in the label alone; the command keeps the name as it was
	// given.
	EXPECT_EQ(LabelOf(fluid->mItems[0]), "General User");
	EXPECT_EQ(CommandOf(fluid->mItems[0]), "fluid_patchset \"General_User\"");
	// Each quote in the name gains a backslash and each backslash is doubled, so the name's ending
	// of backslash and quote becomes three backslashes and a quote. The last quote closes the
	// argument.
	EXPECT_EQ(CommandOf(fluid->mItems[1]), "fluid_patchset \"bad\\\" ; quit ; echo \\\\\\\"\"");
	// Run as the console would, the name arrives whole and nothing else runs.
	C_DoCommand(CommandOf(fluid->mItems[1]).c_str());
	EXPECT_STREQ(FindConsoleVariable("fluid_patchset")->GetValueAs(CVAR_String).String,
	             "bad\" ; quit ; echo \\\"");
	// The CVar keeps its value beyond this test, so it is set to a plain name again.
	C_DoCommand("fluid_patchset tarvex");

	// Timidity takes both kinds, the GUS menus only patch sets.
	EXPECT_EQ(Option("TimidityConfigMenu")->mItems.Size(), 3u);
	// Of the three entries just the patch set fits here. The fluid menu took the two sound fonts
	// and Timidity all three.
	ASSERT_EQ(Option("GusConfigMenu")->mItems.Size(), 1u);
	EXPECT_EQ(CommandOf(Option("GusConfigMenu")->mItems[0]), "midi_config \"eawpats\"");
	// None of the made-up entries is of a kind this menu takes, so it stays empty although the
	// other menus were filled.
	EXPECT_EQ(Option("ADLMIDICustomBanksMenu")->mItems.Size(), 0u);
	ASSERT_EQ(Option("ADLBankMenu")->mItems.Size(), 2u);
	// A bank is chosen by its index from 0 and not by its name, so the second bank gives 1.
	EXPECT_EQ(CommandOf(Option("ADLBankMenu")->mItems[1]), "adl_bank 1");
	// The engine made these commands: they run outside menu code too.
	auto *unsafe = static_cast<bool *>(fluid->mItems[0]->GetScriptVariable(FName("mUnsafe"), nullptr));
	ASSERT_NE(unsafe, nullptr);
	EXPECT_FALSE(*unsafe);

	ASSERT_EQ(M_GetOptionValues(FName("Mididevices"))->mValues.Size(), 1u);
	EXPECT_STREQ(M_GetOptionValues(FName("Vkdevices"))->mValues[0].Text.GetText(), "llvmpipe");
	// With a source left out its list stays as MENUDEF made it.
	EXPECT_EQ(M_GetOptionValues(FName("Aldevices"))->mValues.Size(), 0u);
	// Every font menu is still reachable, as something was found.
	EXPECT_EQ(ActionsOf(Option("AdvSoundOptions")).size(), 7u);
}

TEST_F(MenuDef, WithoutSoundFontsTheirMenusLeaveTheAdvancedSoundOptions)
{
	ReadMenuDef("");
	// No sources are filled in here, so the test needs DynamicMenuSources to be empty, as the test
	// above leaves it.
	M_BuildDynamicMenus();
	const std::vector<std::string> actions = ActionsOf(Option("AdvSoundOptions"));
	// Of the seven entries seen with fonts installed one remains. The bank menu does not depend on
	// sound fonts, so it must not be removed with theirs.
	EXPECT_EQ(actions, std::vector<std::string>{"ADLBankMenu"});
	// The menu itself still exists and is merely empty; what was removed is the entry leading to
	// it.
	EXPECT_EQ(Option("FluidPatchsetMenu")->mItems.Size(), 0u);
}

// The game makes the Vulkan device entries of the devices the render device found.
TEST(GameMenuSources, EachVulkanDeviceIsAnEntryValuedByItsIndex)
{
	// There is no fixture here to restore state, so the global device list is copied and put back
	// by hand.
	const TDynArray<VkSupportedDeviceEntry> saved = VkSupportedDevices;
	VkSupportedDevices.Clear();
	VkSupportedDevices.Push({"first device"});
	VkSupportedDevices.Push({"second device"});
	FOptionValues list;
	G_AddVulkanDeviceOptions(&list);
	// Restored before the first ASSERT, so a failure below cannot leave the two invented devices
	// behind.
	VkSupportedDevices = saved;
	ASSERT_EQ(list.mValues.Size(), 2u);
	for (unsigned i = 0; i < 2; i++)
	{
		EXPECT_EQ(list.mValues[i].Value, double(i));
		// An empty TextValue marks the entry as a numeric one, chosen by the index in Value.
		EXPECT_TRUE(list.mValues[i].TextValue.IsEmpty());
	}
	EXPECT_STREQ(list.mValues[0].Text.GetText(), "first device");
	EXPECT_STREQ(list.mValues[1].Text.GetText(), "second device");
}
