// The menus through the tarvex program: the menu commands' messages, a broken add-on MENUDEF
// ending start-up, and an add-on's own menu classes compiling and opening.
#include <gtest/gtest.h>

#include <cstring>

#include "modrun.h"
#include "testfiles.h"

namespace
{
	// Builds small add-ons in a home folder, runs the whole program on them and judges the run by
	// its exit status, its printed text and the files it leaves. An unknown menu name still ends
	// with status 0, so the tests also search the output for the messages a failure would print.
	// Where a menu's state has to be read from inside, a script event handler opens the menu at a
	// set tick and prints what it finds, and a config file quits the program some tics later.
	class MenusBinary : public FModRunTest
	{
	protected:
		// A PWAD in the home folder with one lump.
		void WriteWad(const std::string &file, const char *lump, const std::string &text)
		{
			// Layout: a 12-byte header, the lump's bytes, then one 16-byte directory entry. For
			// the 8-byte text "Bogus 1\n" the directory starts at 12 + 8 = 20 and the file is 36
			// bytes long.
			std::string wad = "PWAD";
			const auto put32 = [&wad](uint32_t v)
			{
				// Lowest byte first, whatever the host's byte order: 20 becomes 14 00 00 00 in
				// hex.
				for (int i = 0; i < 4; i++)
					wad += char((v >> (8 * i)) & 0xff);
			};
			put32(1);
			put32(uint32_t(12 + text.size()));
			wad += text;
			// The directory entry: the lump starts right after the header, at offset 12.
			put32(12);
			put32(uint32_t(text.size()));
			char name[8] = {};
			// A directory name is exactly eight bytes. strncpy fills a shorter one with zeros and
			// leaves an eight-letter one without a terminator, so the append below goes by size
			// and not by string length.
			strncpy(name, lump, sizeof(name));
			wad.append(name, sizeof(name));
			// Binary mode keeps newlines in the text from being widened on some platforms, which
			// would put the offsets out. The temporary stream closes at the end of this statement,
			// so the file is complete before a run reads it.
			std::ofstream(Home / file, std::ios::binary) << wad;
		}
	};
} // namespace

TEST_F(MenusBinary, OpenmenuPrintsItsUsageAndRefusesUnknownNames)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	// The first openmenu has no argument and draws the usage line; the inner quotes keep the
	// second one together with its menu name.
	const testsupport::FCommandResult r = Run("+openmenu \"+openmenu Nope\" +quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("Usage: openmenu \"menu_name\""), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("Attempting to open menu of unknown type 'Nope'"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("M_Init: Init menus."), std::string::npos) << r.Output;
}

TEST_F(MenusBinary, TheVideoModeAndSoundDeviceMenusOpen)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	const testsupport::FCommandResult r =
	    Run("+menu_video \"+openmenu CustomResolutionMenu\" \"+openmenu SoundOptions\" "
	        "\"+openmenu AdvSoundOptions\" \"+openmenu VideoOptions\" +quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	// The start of the message for an unknown menu name. The exit status alone would not show it.
	EXPECT_EQ(r.Output.find("Attempting to open menu"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("Unknown"), std::string::npos) << r.Output;
}

// Every menu command of the game opens a menu the base archive defines.
TEST_F(MenusBinary, EveryMenuCommandOpensItsMenu)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	std::string args;
	for (const char *command :
	     {"menu_main",      "menu_load",   "menu_save",     "menu_help",          "menu_game",
	      "menu_options",   "menu_player", "menu_messages", "menu_automap",       "menu_scoreboard",
	      "menu_mapcolors", "menu_keys",   "menu_gameplay", "menu_compatibility", "menu_mouse",
	      "menu_joystick",  "menu_sound",  "menu_advsound", "menu_modreplayer",   "menu_display",
	      "menu_video"})
		args += std::string("+") + command + " +closemenu ";
	const testsupport::FCommandResult r = Run("+map MAP01 " + args + "+quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(r.Output.find("Attempting to open menu"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("Unknown"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("Missing"), std::string::npos) << r.Output;
}

TEST_F(MenusBinary, AnUnknownMenudefKeywordEndsStartUp)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	// The bad keyword stands on the lump's first line, which is the line number the error has to
	// report.
	WriteWad("menus.wad", "MENUDEF", "Bogus 1\n");
	// No +quit here: the script error itself has to end the program, with a status other than 0.
	const testsupport::FCommandResult r = Run("-file menus.wad -norun");
	EXPECT_NE(r.Status, 0) << r.Output;
	// The message is matched in two pieces, up to the opening quote and from the lump name on, so
	// the test doesn't depend on how the archive's name is written between them.
	EXPECT_NE(r.Output.find("Script error, \""), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("MENUDEF\" line 1:"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("Unknown keyword 'Bogus'"), std::string::npos) << r.Output;
}

TEST_F(MenusBinary, NocustommenuReadsOnlyTheFirstMenudef)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	// The same text that ends start-up in the test above. A run that reaches +quit with status 0
	// therefore shows that this file was not parsed.
	Write("menudef.txt", "Bogus 1\n");
	const testsupport::FCommandResult r = Run("-nocustommenu +quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(r.Output.find("Unknown keyword 'Bogus'"), std::string::npos) << r.Output;
}

TEST_F(MenusBinary, AnAddonsMenuClassesCompileAndOpen)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	// Declares the variable that the add-on's TestToggle line in MENUDEF names.
	Write("cvarinfo.txt", "user bool addon_toggle = false;\n");
	// The version line has to come first, so the raw string opens right in front of it with no
	// newline between.
	Write("KSCRIPT", R"(version "4.13"
class OptionMenuItemTestToggle : OptionMenuItemOption
{
	override int Draw(OptionMenuDescriptor desc, int y, int indent, bool selected)
	{
		drawLabel(indent, y, OptionMenuSettings.mFontColor);
		return indent;
	}
}
class AddonListMenu : ListMenu
{
	override void Init(Menu parent, ListMenuDescriptor desc)
	{
		Super.Init(parent, desc);
		Console.Printf("addon list menu opened");
	}
}
class AddonGenericMenu : GenericMenu
{
	override void Init(Menu parent)
	{
		Super.Init(parent);
		Console.Printf("addon generic menu opened");
	}
}
)");
	// The item keyword TestToggle stands for the class OptionMenuItemTestToggle, without its
	// prefix. ADDOPTIONMENU adds to the game's own OptionsMenu instead of defining a new menu.
	Write("menudef.txt", R"(
ADDOPTIONMENU "OptionsMenu"
{
	TestToggle "Addon toggle", "addon_toggle", "OnOff"
}
LISTMENU "AddonList"
{
	Class "AddonListMenu"
	TextItem "Entry", "e", "AddonGenericMenu"
}
)");
	// AddonList is a menu name from MENUDEF, while AddonGenericMenu has no MENUDEF block and is
	// opened by its class name. OptionsMenu comes last, to open the menu that now holds the added
	// item.
	const testsupport::FCommandResult r =
	    Run("\"+openmenu AddonList\" \"+openmenu AddonGenericMenu\" \"+openmenu OptionsMenu\" +quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("addon list menu opened"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("addon generic menu opened"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("Unknown"), std::string::npos) << r.Output;
}

// With no skill chosen yet and no default, the skill menu preselects its middle entry: of the
// three skills it shows (a fourth, first in MAPINFO, kept out of the menu) that is "Two". Once a
// skill has been chosen, that one is preselected the next time, hidden skills before it or not.
TEST_F(MenusBinary, TheSkillMenuPreselectsItsMiddleEntryThenTheLastChoice)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	// clearskills drops the game's own skills, so these four are numbered from 0: hidden is 0, one
	// is 1, two is 2 and three is 3.
	Write("mapinfo.txt", "clearskills\n"
	                     "skill hidden { name = \"Hidden\" nomenu }\n"
	                     "skill one { name = \"One\" }\n"
	                     "skill two { name = \"Two\" }\n"
	                     "skill three { name = \"Three\" }\n"
	                     "gameinfo { AddEventHandlers = \"SkillProbe\" }\n");
	// Opens the skill menu at tick 3 and reports at 5, starts a game with skill 3 at tick 8, then
	// opens and reports again at 40 and 42. The handler is static so that its tick count carries
	// on through the new game; a per-map handler would start over. Report prints nothing when no
	// text item is selected, which then shows as a missing line.
	Write("KSCRIPT", R"(version "4.13"
class SkillProbe : StaticEventHandler
{
	ui int ticks;
	ui void Report()
	{
		let d = ListMenuDescriptor(MenuDescriptor.GetDescriptor('Skillmenu'));
		if (d == null || d.mSelectedItem < 0 || d.mSelectedItem >= d.mItems.Size()) return;
		let item = ListMenuItemTextItem(d.mItems[d.mSelectedItem]);
		if (item != null) Console.Printf("preselected %s", item.mText);
	}
	override void UiTick()
	{
		ticks++;
		if (ticks == 3 || ticks == 40) Menu.SetMenu('Skillmenu', 0);
		if (ticks == 5 || ticks == 42) Report();
		// The hidden skill counts: "Three" is skill 3.
		if (ticks == 8) Menu.SetMenu('Startgame', 3);
	}
}
)");
	// The wait has to outlast the probe's last step at tick 42.
	std::ofstream(Home / "quit.cfg") << "wait 60; quit\n";
	const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec quit.cfg");
	EXPECT_EQ(r.Status, 0) << r.Output;
	const size_t first = r.Output.find("preselected Two\n");
	ASSERT_NE(first, std::string::npos) << r.Output;
	// The search starts at the first report, so "Three" counts only when it is printed after
	// "Two".
	EXPECT_NE(r.Output.find("preselected Three\n", first), std::string::npos) << r.Output;
}

// The load menu shows the selected save's own comment (its creation time, map and play time), read
// from the savegame; the file's path is not put in its place.
TEST_F(MenusBinary, TheLoadMenuShowsTheSelectedSavesComment)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	// The creation time and the comment are separate fields here; the menu has to join them into
	// one text.
	const std::string info = R"({"Engine": "TARVEX", "Save Version": 4560, "Title": "First",
		"Game WAD": "freedoom2.wad", "Creation Time": "2027-01-04 12:00:00",
		"Comment": "MAP01 - Entryway"})";
	const std::filesystem::path saves = Home / ".config/tarvex/savegames/doom.freedoom.phase2";
	std::filesystem::create_directories(saves);
	testsupport::TempDir scratch;
	// The save holds nothing but info.json, so the text shown can come only from there.
	ASSERT_TRUE(testsupport::MakeZip(scratch, (saves / "save00.kds").string(),
	                                 {{"info.json", std::vector<uint8_t>(info.begin(), info.end())}}));
	Write("mapinfo.txt", "gameinfo { AddEventHandlers = \"CommentProbe\" }\n");
	// Opens the load menu at tick 3 and prints two ticks later. The brackets mark where the
	// comment begins and ends, so the match below also rules out extra text such as a path.
	Write("KSCRIPT", R"(version "4.13"
class CommentProbe : StaticEventHandler
{
	ui int ticks;
	override void UiTick()
	{
		ticks++;
		if (ticks == 3) Menu.SetMenu('LoadGameMenu');
		if (ticks == 5) Console.Printf("comment [%s]", SavegameManager.GetManager().SaveCommentString);
	}
}
)");
	// Long enough for the probe's report at tick 5.
	std::ofstream(Home / "quit.cfg") << "wait 20; quit\n";
	const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec quit.cfg");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("comment [2027-01-04 12:00:00\nMAP01 - Entryway]"), std::string::npos)
	    << r.Output;
}

// A save made without -savedir goes into the game's own folder below the user's savegame folder,
// or below save_dir when that names one; -savedir names the folder itself.
TEST_F(MenusBinary, SavesGoIntoTheGamesOwnFolderUnlessSavedirNamesTheFolder)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	// The waits leave tics for the level to get going before the save, and for the save to be
	// written before the program quits.
	std::ofstream(Home / "save.cfg") << "wait 2; save s; wait 5; quit\n";
	const std::string mine = (Home / "mine").string();
	struct FCase
	{
		// Extra command line arguments, and the file they must produce, relative to the home
		// folder. The three runs share that folder, but their expected paths differ, so a save
		// left by one run can't satisfy the next.
		std::string Settings, Expected;
	} cases[] = {{"", ".config/tarvex/savegames/doom.freedoom.phase2/s.kds"},
	             {"+save_dir '" + mine + "'", "mine/doom.freedoom.phase2/s.kds"},
	             {"-savedir S", "S/s.kds"}};
	for (const FCase &c : cases)
	{
		SCOPED_TRACE(c.Settings);
		const testsupport::FCommandResult r = Run("-nosound " + c.Settings + " +map MAP01 -exec save.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_TRUE(std::filesystem::exists(Home / c.Expected)) << r.Output;
	}
	// Checked after the three runs: none of them may drop the save straight into the shared
	// savegame folder, outside the game's own one.
	EXPECT_FALSE(std::filesystem::exists(Home / ".config/tarvex/savegames/s.kds"));
}
