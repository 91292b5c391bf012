// KEYCONF: lines cut at comments outside quotes and run in KEYCONF mode, the key sections and
// their saved bindings, and the player-class commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objtest_env.h"
#include "framework/console/bindings.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/utility/configfile.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "gamedatatest.h"
#include "simulation/gamedata/keyconf.h"
#include "simulation/records/player.h"
#include "scalingtest.h"
#include "framework/utility/services/gamesessionservice.h"
#include "simulation/gamedata/weaponslots.h"
#include "declaredcvars.h"

using namespace GameDataTest;

// Decides what clearplayerclasses removes: the whole list when true, just the standard classes
// when false. TearDown sets it to true again, so a test may turn it off.
EXTERN_CVAR(Bool, setslotstrict);

namespace
{
	// Marine and Scout descend from the class that SetUp installs as the player pawn; Rock is an
	// actor outside that line, which makes it an invalid player class.
	const char *const FixtureSource = "class KeyConfTestPawn : Actor {}\n"
	                                  "class KeyConfTestMarine : KeyConfTestPawn {}\n"
	                                  "class KeyConfTestScout : KeyConfTestPawn {}\n"
	                                  "class KeyConfTestRock : Actor {}\n";

	PClassInfo *Class(const char *name)
	{
		return FixtureClass(FixtureSource, name);
	}

	// The name returned here is the first part of the config section names, as in
	// "Doom.mymod.Bindings". Config is borrowed and stays null unless a test sets it, so the other
	// tests make their key sections with no saved bindings to read.
	struct FakeSession : FNullGameSessionService
	{
		FConfigFile *Config = nullptr;
		const char *GameConfigName() override { return "Doom"; }
		FConfigFile *GameConfig() override { return Config; }
	};

	// Writes the list as "A;B(nomenu);", so one string comparison checks order, flags and
	// duplicates together.
	std::string ClassList()
	{
		std::string out;
		for (const FPlayerClass &c : PlayerClasses)
			out += std::string(c.Type->GetTypeName()) + (c.Flags & PlayerClassFlag_NoMenu ? "(nomenu)" : "") +
			       ";";
		return out;
	}

	// Writes each section as title/config name{description=command;}, in list order.
	std::string Sections()
	{
		std::string out;
		for (const FKeySection &s : KeyConfSections)
		{
			out += std::string(s.MenuTitle.GetText()) + "/" + s.ConfigName.GetText() + "{";
			for (const FKeySectionEntry &e : s.Entries)
				out += std::string(e.Description.GetText()) + "=" + e.Command.GetText() + ";";
			out += "}";
		}
		return out;
	}

	struct KeyConfFixture : ::testing::Test
	{
		// A member, because the installed service pointer refers to it until TearDown removes it.
		FakeSession Session;
		FGameBaseClasses SavedClasses;

		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			// The copy has to be taken before PlayerPawn is replaced on the next line; TearDown
			// writes it back for the tests that follow.
			SavedClasses = GameBaseClasses;
			GameBaseClasses.PlayerPawn = Class("KeyConfTestPawn");
			// KeyConfTestPawn gets no name here, and the "Missing displayname" case depends on
			// that.
			for (const char *name : {"KeyConfTestMarine", "KeyConfTestScout"})
				Class(name)->GetActorInfo()->DisplayName = name;
			UnbindAllTables();
			GameSessionService.Install(&Session);
			PlayerClasses.Clear();
			KeyConfSections.Clear();
			// -1 means that no section is chosen, the state in which addmenukey asks for
			// addkeysection first.
			CurrentKeySection = -1;
			StoredKeyConfWeaponCommands.Clear();
		}
		void TearDown() override
		{
			UnbindAllTables();
			// Uninstalled while Session still exists; the fixture object is destroyed after
			// TearDown.
			GameSessionService.Install(nullptr);
			GameBaseClasses = SavedClasses;
			PlayerClasses.Clear();
			KeyConfSections.Clear();
			StoredKeyConfWeaponCommands.Clear();
			*setslotstrict = true;
		}
		std::string Run(const std::string &text)
		{
			// Must exist before the text runs, or the messages of the commands would be missed.
			ObjTest::FCapture capture;
			RunKeyConfText(text.data(), text.size());
			// Checked after every run: KEYCONF mode must end with the text, since the commands act
			// differently outside it.
			EXPECT_FALSE(ReadingKeyConf);
			return capture.Take();
		}
	};
} // namespace

TEST_F(KeyConfFixture, LinesRunInKeyConfModeWithCommentsCutOutsideQuotes)
{
	struct Case
	{
		const char *Text;
		const char *Printed;
		const char *Sections;
		const char *Stored; // the stored weapon commands, joined by "|"
	};
	// A semicolon separates commands within a line, so "echo hi; setslot 2 A B" gives one refusal
	// and one stored command. The slot commands setslot and addslotdefault are kept as text for
	// later, while addslot is refused.
	const Case cases[] = {
	    {"addkeysection \"My Mod\" mymod\r\naddmenukey \"Fire // twice\" \"+attack\" // comment\n", "",
	     "My Mod/mymod{Fire // twice=+attack;}", ""},
	    {"x\n;\n// addkeysection \"A\" a\n   \n", "", "", ""},
	    {"addslot 3 KeyConfTestRock\n", "Invalid command for KEYCONF: addslot 3 KeyConfTestRock\n", "", ""},
	    {"echo hi; setslot 2 A B\naddslotdefault 4 KeyConfTestRock", "Invalid command for KEYCONF: echo hi\n",
	     "", "setslot 2 A B|addslotdefault 4 KeyConfTestRock"},
	    {"addmenukey \"Jump\" \"+jump\"", "You must use addkeysection first.\n", "", ""},
	    {"addmenukey \"Jump\"\naddkeysection one",
	     "Usage: addmenukey <description> <command>\n"
	     "Usage: addkeysection <menu section name> <ini name>\n",
	     "", ""},
	    // A section is found again by its title (compared with the name given second).
	    {"addkeysection Weapons Weapons\naddmenukey a b\naddkeysection Other weapons\naddmenukey c d\n"
	     "addkeysection Later later\naddmenukey e f",
	     "", "Weapons/Weapons{a=b;c=d;}Later/later{e=f;}", ""},
	    // The last line needs no line feed, and "weaponsection" sets the section at once.
	    {"weaponsection KeyConfSection", "", "", ""},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.Text);
		// SetUp runs once for the whole test, so each row has to clear what the row before it left
		// behind.
		KeyConfSections.Clear();
		CurrentKeySection = -1;
		StoredKeyConfWeaponCommands.Clear();
		EXPECT_EQ(Run(c.Text), c.Printed);
		EXPECT_EQ(Sections(), c.Sections);
		std::string stored;
		for (const FString &s : StoredKeyConfWeaponCommands)
			stored += std::string(stored.empty() ? "" : "|") + s.GetText();
		EXPECT_EQ(stored, c.Stored);
	}
	EXPECT_EQ(WeaponSectionName, FString("KeyConfSection"));
	// Neither SetUp nor TearDown touches this global, so the test clears it itself.
	WeaponSectionName = "";
}

TEST_F(KeyConfFixture, ANewKeySectionLoadsItsSavedBindings)
{
	FConfigFile config;
	// The second argument creates the section if it does not exist yet.
	config.SelectSection("Doom.mymod.Bindings", true);
	config.SetValue("q", "+mymod_use");
	config.SelectSection("Doom.mymod.DoubleBindings", true);
	config.SetValue("e", "mymod_dash");
	Session.Config = &config;
	// The second command finds the section by its title, so the list still has one entry at the
	// end.
	EXPECT_EQ(Run("addkeysection \"My Mod\" mymod\naddkeysection \"My Mod\" \"My Mod\""), "");
	EXPECT_STREQ(Bindings.GetBinding(KeyCodeForName("q")).GetText(), "+mymod_use");
	EXPECT_STREQ(DoubleBindings.GetBinding(KeyCodeForName("e")).GetText(), "mymod_dash");
	// "q" was saved as a single binding, so it must not turn up in the table of double bindings.
	EXPECT_STREQ(DoubleBindings.GetBinding(KeyCodeForName("q")).GetText(), "");
	EXPECT_EQ(KeyConfSections.Size(), 1u);
}

TEST_F(KeyConfFixture, ManyKeySectionsReadInLinearTime)
{
	// Each new section used to walk the sections before it for its title.
	auto run = [&](int n)
	{
		// The function can be called for several sizes, and sections left from an earlier call
		// would spoil both the count and the time.
		KeyConfSections.Clear();
		std::string text;
		for (int i = 0; i < n; i++)
			text += "addkeysection \"S" + std::to_string(i) + "\" s" + std::to_string(i) + "\n";
		// The first 32 characters of the title decide, ignoring case.
		text += "addkeysection \"Again\" S1\n";
		std::string printed;
		// The clock covers the reading alone; the text is built before it starts.
		const double seconds = scalingtest::SecondsOf([&] { printed = Run(text); });
		EXPECT_EQ(printed, "");
		EXPECT_EQ(KeyConfSections.Size(), unsigned(n));
		// "S1" matches the title of the section made second, so index 1 becomes current and the
		// count stays at n. The config name is still the "s1" given at its creation.
		EXPECT_EQ(CurrentKeySection, 1);
		EXPECT_EQ(KeyConfSections[1].ConfigName, FString("s1"));
		return seconds;
	};
	scalingtest::ExpectLinear(100000, run, "key sections");

	KeyConfSections.Clear();
	const std::string title(40, 'T');
	// The title has 40 letters T and the later name 32 letters t and a z. They differ from
	// character 33 on, past the part that is compared, so the first section is chosen again and
	// none is added.
	EXPECT_EQ(Run("addkeysection \"" + title + "\" a\naddkeysection x " + std::string(32, 't') + "z\n"), "");
	EXPECT_EQ(KeyConfSections.Size(), 1u);
	EXPECT_EQ(CurrentKeySection, 0);
}

TEST_F(KeyConfFixture, PlayerClassesAreValidatedAddedOnceAndCleared)
{
	struct Case
	{
		const char *Text;
		const char *Printed;
		const char *Classes;
	};
	const Case cases[] = {
	    {"addplayerclass KeyConfTestMarine\naddplayerclass KeyConfTestScout NoMenu", "",
	     "KeyConfTestMarine;KeyConfTestScout(nomenu);"},
	    // Listed already: the entry keeps its flags, whatever the second command says.
	    {"addplayerclass KeyConfTestMarine\naddplayerclass KeyConfTestMarine nomenu", "",
	     "KeyConfTestMarine;"},
	    {"addplayerclass KeyConfTestScout shiny nomenu",
	     "Unknown flag 'shiny' for player class 'KeyConfTestScout'\n", "KeyConfTestScout(nomenu);"},
	    {"addplayerclass NoSuchPawn\naddplayerclass KeyConfTestRock",
	     "Unknown player class 'NoSuchPawn'\nInvalid player class 'KeyConfTestRock'\n", ""},
	    {"addplayerclass KeyConfTestPawn", "Missing displayname for player class 'KeyConfTestPawn'\n", ""},
	    {"addplayerclass KeyConfTestMarine\nclearplayerclasses\naddplayerclass KeyConfTestScout", "",
	     "KeyConfTestScout;"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.Text);
		// A class left from the row before would count as listed already and keep its old flags.
		PlayerClasses.Clear();
		EXPECT_EQ(Run(c.Text), c.Printed);
		EXPECT_EQ(ClassList(), c.Classes);
	}

	// Not strict: only the standard classes go, so classes added here stay.
	*setslotstrict = false;
	PlayerClasses.Clear();
	EXPECT_EQ(Run("addplayerclass KeyConfTestMarine\nclearplayerclasses\naddplayerclass KeyConfTestScout"),
	          "");
	EXPECT_EQ(ClassList(), "KeyConfTestMarine;KeyConfTestScout;");

	// Outside KEYCONF the commands do nothing.
	ObjTest::FCapture capture;
	const int saved = gamestate;
	gamestate = GameState_FullConsole;
	ExecuteCommandText("clearplayerclasses");
	ExecuteCommandText("addplayerclass KeyConfTestScout");
	ExecuteCommandText("addkeysection a b");
	// Put back by hand, as TearDown does not restore the game state.
	gamestate = saved;
	EXPECT_EQ(ClassList(), "KeyConfTestMarine;KeyConfTestScout;");
	// SetUp emptied the list, so a count of zero shows that addkeysection was ignored.
	EXPECT_EQ(KeyConfSections.Size(), 0u);
	EXPECT_EQ(capture.Take(), "");
}

TEST_F(KeyConfFixture, KeySectionsSaveTheKeysOfTheirOwnCommands)
{
	EXPECT_EQ(Run("addkeysection \"My Mod\" mymod\naddmenukey Dash mymod_dash\naddmenukey Use +mymod_use\n"
	              "addkeysection Empty empty"),
	          "");
	Bindings.SetBind(KeyCodeForName("k"), "mymod_dash");
	Bindings.SetBind(KeyCodeForName("u"), "+mymod_use");
	// No menu key of any section has this command, so "z" must not appear in the saved sections.
	Bindings.SetBind(KeyCodeForName("z"), "+other");
	DoubleBindings.SetBind(KeyCodeForName("d"), "mymod_dash");
	FConfigFile config;
	config.SelectSection("Doom.mymod.Bindings", true);
	// Saving has to replace the section's old content; this entry would show up below if the new
	// keys were merely added.
	config.SetValue("x", "stale");
	SaveKeySections(&config, "Doom");
	auto Section = [&](const char *name)
	{
		std::string out;
		// Tells an absent section from an empty one, which gives an empty string.
		if (!config.SelectSection(name)) return std::string("missing");
		const char *key, *value;
		while (config.NextEntry(key, value))
			out += std::string(key) + "=" + value + ";";
		return out;
	};
	EXPECT_EQ(Section("Doom.mymod.Bindings"), "K=mymod_dash;U=+mymod_use;");
	EXPECT_EQ(Section("Doom.mymod.DoubleBindings"), "D=mymod_dash;");
	// The section without menu keys is still written, with no entries in it.
	EXPECT_EQ(Section("Doom.empty.Bindings"), "");
}
