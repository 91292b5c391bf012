// The game menus' rules as a table of edge cases: the CVars' ranges, the crosshair list from the
// XHAIRS lumps, the quit messages, the class, episode and skill menus built from the game
// definitions, and the player set-up's colour.
#include <gtest/gtest.h>

#include "framework/console/bindings.h"
#include "framework/console/cvars.h"
#include "framework/console/utilitycommands.h"
#include "framework/console/enginehooks.h"
#include "framework/filesystem/textlumps.h"
#include "framework/utility/stringtable.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "simulation/gamedata/teaminfo.h"
#include "presentation/menus/gamemenuflow.h"
#include "presentation/menus/gamemenus.h"
#include "presentation/menus/playermenu.h"
#include "menutest.h"
#include "simulation/records/player.h"

using namespace MenuTest;

namespace
{
	// Fixture for tests that overwrite the game's global definition tables. The menu builders read
	// those tables directly rather than taking them as arguments, so each test edits the globals
	// and the fixture puts three of them back afterwards. CVars, Teams and GameMenuFlow are not
	// among them, so a test that changes those resets them itself.
	class GameMenus : public FMenuFixture
	{
	protected:
		void SetUp() override
		{
			FMenuFixture::SetUp();
			SavedInfo = gameinfo;
			SavedEpisodes = EpisodeInfos;
			SavedSkills = SkillInfos;
		}
		void TearDown() override
		{
			// The tables go back before the base fixture takes down its own part, the reverse of
			// the order in SetUp.
			gameinfo = SavedInfo;
			EpisodeInfos = SavedEpisodes;
			SkillInfos = SavedSkills;
			// The player classes are emptied, not restored: a test that needs classes must push
			// its own.
			PlayerClasses.Clear();
			// A hook left here would still be called when a later test opens a menu.
			EngineHooks.PrepareMenuOpen = nullptr;
			FMenuFixture::TearDown();
		}
		// Opens the base archive's player set-up with the item of that action selected.
		static bool OpenPlayerSetupAt(const char *action)
		{
			// The cast gives null for a descriptor of another kind as well, so a set-up that is
			// not an option menu also ends in false.
			auto *desc = dynamic_cast<DOptionMenuDescriptor *>(M_GetDescriptor(FName("NewPlayerMenu")));
			if (desc == nullptr) return false;
			// Stays -1 when no item has the action. The loop does not stop at a match, so the last
			// of several items with the same action is taken.
			int at = -1;
			for (unsigned i = 0; i < desc->mItems.Size(); i++)
				if (desc->mItems[i]->mAction == FName(action)) at = int(i);
			if (at < 0) return false;
			// The selection is kept in the descriptor, not in the open menu, so it is set before
			// the menu is opened.
			desc->mSelectedItem = at;
			M_ActivateMenus(false, false);
			M_OpenMenu(FName("NewPlayerMenu"), -1);
			return CurrentMenu != nullptr;
		}
		// The CVar must exist, as the pointer found is used unchecked.
		static int IntOf(const char *name) { return FindConsoleVariable(name)->GetValueAs(CVAR_Int).Int; }
		static float FloatOf(const char *name)
		{
			return FindConsoleVariable(name)->GetValueAs(CVAR_Float).Float;
		}
		GameInfoStruct SavedInfo;
		TDynArray<EpisodeInfo> SavedEpisodes;
		TDynArray<SkillInfo> SavedSkills;
	};
} // namespace

TEST_F(GameMenus, TheMenuCVarsKeepTheirRanges)
{
	// The two CVars treat a bad value differently: cl_gfxlocalization falls back to 0 from either
	// side (7 and -2 both give 0), while dimamount goes to the end of its range (1.5 gives 1, -0.5
	// gives -1). The last row of each shows that a value within the range is kept.
	struct
	{
		const char *Name, *Set;
		float Expected;
	} rows[] = {
	    {"cl_gfxlocalization", "7", 0}, {"cl_gfxlocalization", "-2", 0}, {"cl_gfxlocalization", "2", 2},
	    {"dimamount", "1.5", 1},        {"dimamount", "-0.5", -1},       {"dimamount", "0.25", 0.25f},
	};
	for (const auto &row : rows)
	{
		FindConsoleVariable(row.Name)->SetValue(row.Set);
		const float value = strcmp(row.Name, "dimamount") == 0 ? FloatOf(row.Name) : float(IntOf(row.Name));
		EXPECT_EQ(value, row.Expected) << row.Name << " " << row.Set;
	}
	// Fixed values replace the last rows' 2 and 0.25, which would otherwise stay set after this
	// test.
	FindConsoleVariable("cl_gfxlocalization")->SetValue("3");
	FindConsoleVariable("dimamount")->SetValue("-1");
}

TEST_F(GameMenus, TheLaterXhairsLumpRenamesACrosshairAndZeroAddsNothing)
{
	ReadMenuDef("OPTIONVALUE \"Crosshairs\" { }", {{"xhairs.txt", "1 \"Dot\"\n3 \"Cross\"\n0 \"Nothing\"\n"},
	                                               {"xhairs.txt", "3 \"Big cross\"\n"}});
	M_CreateGameMenus();
	FOptionValues *list = M_GetOptionValues(FName("Crosshairs"));
	ASSERT_NE(list, nullptr);
	// None, 1 and 3 make three entries. The second lump's 3 replaces the first lump's text instead
	// of adding a fourth entry, and the line for 0 is dropped, so "None" keeps its place at the
	// front.
	ASSERT_EQ(list->mValues.Size(), 3u);
	EXPECT_STREQ(list->mValues[0].Text.GetText(), "None");
	EXPECT_EQ(list->mValues[2].Value, 3);
	EXPECT_STREQ(list->mValues[2].Text.GetText(), "Big cross");
}

TEST_F(GameMenus, QuitMessagesFollowTheirPrefix)
{
	ReadMenuDef("");
	LoadStrings(GStringTable, fileSystem, "enu");
	gameinfo.quitmessages.Clear();
	// With no messages listed the index does not matter, and the text is DOSY alone.
	EXPECT_STREQ(M_QuitMessageText(5).GetText(), GStringTable.GetString("DOSY"));
	// The three forms: "$*" looks up the string and shows it alone, "$" looks it up and adds DOSY
	// after a blank line, and text without a prefix is shown as it stands.
	gameinfo.quitmessages.Push("$*QUITMSG1");
	gameinfo.quitmessages.Push("$QUITMSG2");
	gameinfo.quitmessages.Push("Plain text");
	EXPECT_STREQ(M_QuitMessageText(0).GetText(), GStringTable.GetString("QUITMSG1"));
	const FString expected =
	    FString(GStringTable.GetString("QUITMSG2")) + "\n\n" + GStringTable.GetString("DOSY");
	// An index past the end wraps round: 4 with three messages is entry 1, the "$" one.
	EXPECT_STREQ(M_QuitMessageText(4).GetText(), expected.GetText());
	EXPECT_STREQ(M_QuitMessageText(2).GetText(), "Plain text");
}

TEST_F(GameMenus, OneClassGoesStraightOnWithoutAClass)
{
	ReadMenuDef("LISTMENU \"Playerclassmenu\" { Position 48, 63 }");
	PlayerClasses.Clear();
	FPlayerClass cls;
	cls.Type = PClassInfo::FindClass("DoomPlayer");
	PlayerClasses.Push(cls);
	M_CreateGameMenus();
	auto *desc = dynamic_cast<DListMenuDescriptor *>(M_GetDescriptor(FName("Playerclassmenu")));
	ASSERT_NE(desc, nullptr);
	ASSERT_EQ(desc->mItems.Size(), 1u);
	EXPECT_EQ(desc->mAutoselect, 0);
	// GetScriptVariable hands back an untyped address, so the cast must match the type of the
	// script's field. The value is -1000 here, not the class's index 0, which is how the choice is
	// passed on without a class.
	int *param = static_cast<int *>(desc->mItems[0]->GetScriptVariable(FName("mParam"), nullptr));
	EXPECT_EQ(*param, -1000);
	EXPECT_EQ(desc->mItems[0]->mAction, FName("Episodemenu"));
}

TEST_F(GameMenus, SevenEpisodesMoveTheMenuUpNineteen)
{
	ReadMenuDef("LISTMENU \"Episodemenu\" { Linespacing 16 Position 48, 63 }");
	gameinfo.gametype = 0;
	EpisodeInfos.Clear();
	for (int i = 0; i < 7; i++)
	{
		EpisodeInfo episode;
		episode.Name.Format("Episode %d", i + 1);
		episode.MapName = "MAP01";
		EpisodeInfos.Push(episode);
	}
	FMenuNewGame game;
	M_BuildEpisodeMenu(game);
	auto *desc = dynamic_cast<DListMenuDescriptor *>(M_GetDescriptor(FName("Episodemenu")));
	ASSERT_NE(desc, nullptr);
	ASSERT_EQ(desc->mItems.Size(), 7u);
	// Seven rows of 16 are 112 high and would reach 175 from the defined top of 63. Starting at 44
	// they end at 156, which leaves 44 above and below on Doom's 200 high menu screen.
	EXPECT_EQ(desc->mYpos, 44);
	EXPECT_EQ(desc->mItems[0]->mYpos, 44);
	// The items move with the menu and keep their spacing: the seventh is at 44 + 96 = 140.
	EXPECT_EQ(desc->mItems[6]->mYpos, 44 + 6 * 16);
	// Built again, the generated items are replaced, not added to.
	M_BuildEpisodeMenu(game);
	EXPECT_EQ(desc->mItems.Size(), 7u);
}

TEST_F(GameMenus, ASkillListTooTallBecomesAnOptionMenu)
{
	ReadMenuDef("LISTMENU \"Skillmenu\" { Linespacing 16 Position 48, 63 }");
	gameinfo.gametype = 0;
	SkillInfos.Clear();
	// Twelve rows of 16 are 192 high, more than the space below 63 on a 200 high screen.
	for (int i = 0; i < 12; i++)
	{
		SkillInfo skill;
		skill.MenuName.Format("Skill %d", i);
		SkillInfos.Push(skill);
	}
	FMenuNewGame game;
	M_BuildSkillMenu(game);
	// The name is the same but the descriptor is now of another class, so code that holds the list
	// descriptor from before the build must look it up again.
	auto *desc = dynamic_cast<DOptionMenuDescriptor *>(M_GetDescriptor(FName("Skillmenu")));
	ASSERT_NE(desc, nullptr);
	EXPECT_STREQ(desc->mTitle.GetText(), "$MNU_CHOOSESKILL");
	EXPECT_EQ(desc->mIndent, 160);
	EXPECT_EQ(desc->mPosition, -15);
	EXPECT_EQ(desc->mItems.Size(), 12u);
}

// A skill colour that names no colour is reported each time the skill menu is built as a list,
// which shows the colours, and not when it is built as an option menu, which does not.
TEST_F(GameMenus, AnUndefinedSkillColourIsReportedOnlyByAListSkillMenu)
{
	ReadMenuDef("LISTMENU \"Skillmenu\" { Linespacing 16 Position 48, 63 }");
	gameinfo.gametype = 0;
	// Two skills fit as a list and report the colour; twelve turn the same menu into an option
	// menu and do not. The list case runs first because both use the one definition read above.
	for (const auto &[count, reports] : {std::pair{2, 1}, {12, 0}})
	{
		SCOPED_TRACE(count);
		SkillInfos.Clear();
		for (int i = 0; i < count; i++)
		{
			SkillInfo skill;
			skill.Name = FName(i == 0 ? "odd" : "plain");
			skill.MenuName.Format("Skill %d", i);
			if (i == 0) skill.TextColor = "[NoSuchColour]";
			SkillInfos.Push(skill);
		}
		FMenuNewGame game;
		// The capture has to exist before the menu is built, or the report would be missed.
		ObjTest::FCapture capture;
		M_BuildSkillMenu(game);
		const std::string printed = capture.Take();
		const std::string line = "Undefined color '[NoSuchColour]' in definition of skill odd\n";
		// This tells only whether the line was printed, not how many times.
		EXPECT_EQ(printed.find(line) != std::string::npos ? 1 : 0, reports) << printed;
	}
}

TEST_F(GameMenus, AConfirmedSkillWithoutItsOwnTextAsksWithNightmare)
{
	ReadMenuDef("");
	LoadStrings(GStringTable, fileSystem, "enu");
	M_InstallGameMenuHooks();
	SkillInfos.Clear();
	SkillInfo skill;
	skill.MenuName = "Hard";
	skill.MustConfirm = true;
	SkillInfos.Push(skill);
	M_ActivateMenus(false, false);
	// The parameter is the skill's index. Opening the question already stores it as the last
	// choice and in the pending game, before any answer is given.
	M_OpenMenu(FName("StartgameConfirm"), 0);
	ASSERT_NE(CurrentMenu, nullptr);
	auto *text = static_cast<FString *>(CurrentMenu->GetScriptVariable(FName("mText"), nullptr));
	EXPECT_STREQ(text->GetText(), GStringTable.GetString("NIGHTMARE"));
	EXPECT_EQ(LastSkillChoice, 0);
	EXPECT_EQ(PendingNewGame.Skill, 0);
}

TEST_F(GameMenus, ASkillOutsideTheListOpensNothing)
{
	ReadMenuDef("");
	M_InstallGameMenuHooks();
	ObjTest::FCapture capture;
	M_ActivateMenus(false, false);
	M_OpenMenu(FName("Startgame"), 99);
	EXPECT_NE(capture.Take().find("Skill 99 does not exist"), std::string::npos);
	// The skill menu's parameter is the episode chosen before it, so the message speaks of an
	// episode, not a skill.
	M_OpenMenu(FName("Skillmenu"), -5);
	EXPECT_NE(capture.Take().find("Episode -5 does not exist"), std::string::npos);
	EXPECT_EQ(CurrentMenu, nullptr);
}

TEST_F(GameMenus, TheColourChangeStoresTheNumberAndRunsTheCommand)
{
	// Static, so that the lambda below can write to it without a capture.
	static int stored = 0;
	GameMenuFlow.SetUserColor = [](int color) { stored = color; };
	{
		// The colour change is accepted only while a guard is alive. The call further down, made
		// outside both blocks, leaves stored at 0.
		FMenuCallGuard depth;
		PlayerMenu_ColorChanged(255, 128, 0);
	}
	// 255 * 65536 + 128 * 256 + 0, red in the highest byte. The CVar holds the same colour as
	// hexadecimal text.
	EXPECT_EQ(stored, 16744448);
	EXPECT_STREQ(FindConsoleVariable("color")->GetValueText(0), "ff 80 00");
	stored = 0;
	PlayerMenu_ColorChanged(1, 2, 3);
	EXPECT_EQ(stored, 0);
	{
		FMenuCallGuard depth;
		PlayerMenu_ColorChanged(999, -4, 16);
	}
	// Each part is held within 0 to 255 first: 999 becomes ff, -4 becomes 00 and 16 is 10.
	EXPECT_EQ(stored, 0xff0010);
	GameMenuFlow.SetUserColor = nullptr;
}

// The player set-up's team choice, as the base archive defines it, steps from no team through
// each team and round to no team again, keeping 255 for none in the CVar.
TEST_F(GameMenus, ThePlayerSetupsTeamChoiceStepsThroughTheTeamsByTheirNumbers)
{
	ReadMenuDef("");
	const TDynArray<FTeam> savedTeams = Teams;
	Teams.Clear();
	for (const char *name : {"Blue", "Red"})
	{
		FTeam team;
		team.mName = name;
		Teams.Push(team);
	}
	M_CreateGameMenus();
	FBaseCVar *team = FindConsoleVariable("team");
	team->SetValue("255");
	ASSERT_TRUE(OpenPlayerSetupAt("team"));
	// Right, right, right, left: Blue, Red, none, Red.
	for (const auto &[key, expected] : {std::pair{6, 0}, {6, 1}, {6, 255}, {5, 1}})
	{
		// The cast allows the address of GuiKey's temporary to be taken; the event lives until the
		// whole expression ends, so it outlasts the call.
		EXPECT_TRUE(M_Responder(&(const InputEventData &)GuiKey(1, key)));
		EXPECT_EQ(team->GetValueAs(CVAR_Int).Int, expected) << key;
	}
	team->SetValue("255");
	Teams = savedTeams;
}

// The player set-up's autoaim slider, as the base archive defines it, steps the autoaim CVar a
// degree at a time within 0 to 35.
TEST_F(GameMenus, ThePlayerSetupsAutoaimSliderStepsTheAutoaimByDegrees)
{
	ReadMenuDef("");
	M_CreateGameMenus();
	FBaseCVar *autoaim = FindConsoleVariable("autoaim");
	// One below the top, so the first step reaches 35 and the second meets the limit.
	autoaim->SetValue("34");
	ASSERT_TRUE(OpenPlayerSetupAt("autoaim"));
	// Right, right (held at 35), left, left.
	for (const auto &[key, expected] : {std::pair{6, 35.f}, {6, 35.f}, {5, 34.f}, {5, 33.f}})
	{
		EXPECT_TRUE(M_Responder(&(const InputEventData &)GuiKey(1, key)));
		EXPECT_EQ(FloatOf("autoaim"), expected) << key;
	}
	autoaim->SetValue("35");
}

namespace
{
	// Kept outside the test because the handler is a plain function and can reach no local; the
	// test sets it to 0 before use.
	int HandlerRuns = 0;
	void CountingHandler()
	{
		HandlerRuns++;
	}
} // namespace

TEST_F(GameMenus, AMessageBoxRunsOnlyItsOwnHandlerOnYes)
{
	ReadMenuDef("");
	HandlerRuns = 0;
	M_ActivateMenus(false, false);
	DMenu *box = M_CreateMessageBox(nullptr, "Sure?", 0, false, NAME_None, CountingHandler);
	ASSERT_NE(box, nullptr);
	box->ActivateMenu();
	const InputEventData no = GuiKey(4, 'n');
	EXPECT_TRUE(M_Responder(&no));
	EXPECT_EQ(HandlerRuns, 0);
	EXPECT_EQ(CurrentMenu, nullptr);
	// Answering no closed the box and left no menu open, so the menus are activated again for the
	// second box.
	M_ActivateMenus(false, false);
	box = M_CreateMessageBox(nullptr, "Sure?", 0, false, NAME_None, CountingHandler);
	box->ActivateMenu();
	const InputEventData yes = GuiKey(4, 'y');
	EXPECT_TRUE(M_Responder(&yes));
	EXPECT_EQ(HandlerRuns, 1);
}

TEST_F(GameMenus, QuitAsksFirstNoStaysAndYesExits)
{
	ReadMenuDef("");
	LoadStrings(GStringTable, fileSystem, "enu");
	gameinfo.quitmessages.Clear();
	gameinfo.quitSound = "";
	C_DoCommand("menu_quit");
	ASSERT_NE(CurrentMenu, nullptr);
	const InputEventData no = GuiKey(4, 'n');
	EXPECT_NO_THROW(M_Responder(&no));
	EXPECT_EQ(CurrentMenu, nullptr);
	C_DoCommand("menu_quit");
	const InputEventData yes = GuiKey(4, 'y');
	bool exited = false;
	// Yes leaves M_Responder by throwing CExitEvent, which lets the test see the exit and go on.
	// Only exit code 0 counts as a proper quit.
	try
	{
		M_Responder(&yes);
	}
	catch (const CExitEvent &exit)
	{
		exited = exit.ExitCode == 0;
	}
	EXPECT_TRUE(exited);
	// The exception cut the answer short, so the test sets the menu state itself before clearing
	// what is still open.
	menuactive = MENU_On;
	M_ClearMenus();
}
