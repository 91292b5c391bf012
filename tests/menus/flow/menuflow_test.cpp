// freedoom2 played through the menus in this process: the engine runs as the program does, and
// between its tics the test posts the keys a player would press: Escape, New Game, a skill, a
// save under a typed title, a few steps, the load of that save, and the quit prompt answered no
// and then yes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ownprocess.h"
#include "framework/console/bindings.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/console/utilitycommands.h"
#include "framework/menu/menu.h"
#include "framework/menu/menudescriptor.h"
#include "framework/menu/savegamemanager.h"
#include "framework/platform/eventqueue.h"
#include "framework/utility/paths.h"
#include "framework/utility/programargs.h"
#include "game/enginemain.h"
#include "game/ticrunner.h"
#include "simulation/records/actor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	// One step of the run: done when it answers true (it may wait any number of tics).
	struct FStep
	{
		// Copied into FailedStep when the step runs out of tics, so it names the step in the
		// test's failure.
		const char *What;
		// Called again on each driven tic until it answers true, so a step that posts keys must
		// answer true on that same call, or the keys are posted twice.
		std::function<bool()> Run;
	};

	std::vector<FStep> Steps;
	size_t StepIndex = 0;
	// Raised before Run is called, so a step sees 1 on its first call; it goes back to 0 when a
	// step is done.
	int StepTics = 0;
	std::string FailedStep;
	std::filesystem::path SaveDir;

	// Each flag starts false, so a step that is never reached fails its expectation at the end.
	struct FFlowResult
	{
		bool StartedAtSkill2 = false;
		bool Saved = false;
		bool Moved = false;
		bool LoadedBack = false;
		bool StayedAfterNo = false;
	} Result;
	// Where the player stood once the save was written; walking must leave this spot and loading
	// must return to it.
	double SavedX = 0, SavedY = 0;

	void PostGui(int subtype, int code)
	{
		InputEventData ev;
		ev.type = EV_GUI;
		ev.subtype = uint8_t(subtype);
		ev.data1 = int16_t(code);
		D_PostEvent(&ev);
	}

	void PostKey(int type, int code)
	{
		InputEventData ev;
		ev.type = uint8_t(type);
		ev.data1 = int16_t(code);
		D_PostEvent(&ev);
	}

	void Press(int guiKey)
	{
		PostGui(1, guiKey);
		PostGui(3, guiKey);
	}

	// The list menu's selection moved onto the item with this action (and parameter).
	bool SelectListItem(FName action, int param = -1000)
	{
		// GetScriptVariable gives the address of the field, hence the pointer to a pointer. The
		// cast is unchecked, so callers first make sure that a list menu is open.
		auto *desc = CurrentMenu != nullptr ? *static_cast<DListMenuDescriptor **>(
		                                          CurrentMenu->GetScriptVariable(FName("mDesc"), nullptr))
		                                    : nullptr;
		if (desc == nullptr) return false;
		for (unsigned i = 0; i < desc->mItems.Size(); i++)
		{
			DMenuItemBase *item = desc->mItems[i];
			if (item->mAction != action) continue;
			// The default of -1000 takes the first item with the action, whatever its parameter.
			if (param != -1000)
			{
				int *p = static_cast<int *>(item->GetScriptVariable(FName("mParam"), nullptr));
				if (*p != param) continue;
			}
			// The distance is worked out once, before any key is handled: from item 0 to item 2
			// gives 2, two presses of 10; from 3 to 1 gives -2, two presses of 11.
			const int steps = int(i) - desc->mSelectedItem;
			for (int s = 0; s < (steps > 0 ? steps : -steps); s++)
				Press(steps > 0 ? 10 : 11);
			// The keys are only queued at this point; a caller's Press(13) lands behind them and
			// so acts on the item they reach.
			return true;
		}
		return false;
	}

	bool MenuOfClass(const char *name)
	{
		return CurrentMenu != nullptr && CurrentMenu->GetClass()->IsDescendantOf(PClassInfo::FindClass(name));
	}

	void DrivenTic()
	{
		if (StepIndex >= Steps.size()) return;
		// A step gets 700 calls of Run; the next call gives up on the whole run.
		if (++StepTics > 700)
		{
			FailedStep = Steps[StepIndex].What;
			// Moving past the end makes later calls return at once. StepIndex then equals
			// Steps.size() as after a full run, so FailedStep is what tells a timeout apart.
			StepIndex = Steps.size();
			throw CExitEvent(3);
		}
		// At most one step finishes per call, which leaves the engine a tic to handle the posted
		// events before the next step looks.
		if (Steps[StepIndex].Run())
		{
			StepIndex++;
			StepTics = 0;
		}
	}

	void BuildSteps()
	{
		const int escape = 1;
		Steps = {
		    {"the title",
		     [] { return gamestate == GameState_TitlePage || gamestate == GameState_TitleLevel; }},
		    {"Escape",
		     [=]
		     {
			     // Starting from 0 makes the later check for 2 prove that the menu choice set the
			     // skill.
			     C_SetCVarFromString("skill", "0");
			     PostKey(EV_KeyDown, escape);
			     PostKey(EV_KeyUp, escape);
			     return true;
		     }},
		    {"the main menu opens", [] { return MenuOfClass("ListMenu"); }},
		    {"New Game", [] { return SelectListItem(FName("PlayerclassMenu")) && (Press(13), true); }},
		    {"the skill menu opens",
		     []
		     {
			     auto *desc = dynamic_cast<DListMenuDescriptor *>(M_GetDescriptor(FName("Skillmenu")));
			     return desc != nullptr && CurrentMenu != nullptr &&
			            *static_cast<DMenuDescriptor **>(
			                CurrentMenu->GetScriptVariable(FName("mDesc"), nullptr)) == desc;
		     }},
		    {"skill index 2", [] { return SelectListItem(FName("Startgame"), 2) && (Press(13), true); }},
		    {"MAP01 at skill 2",
		     []
		     {
			     if (gamestate != GameState_Level || CurrentLevel == nullptr ||
			         players[consoleplayer].mo == nullptr)
				     return false;
			     // Worked out anew on each call until gametic passes 40, so the value from the
			     // last call counts.
			     Result.StartedAtSkill2 = CurrentLevel->MapName.CompareNoCase("MAP01") == 0 &&
			                              FindConsoleVariable("skill")->GetValueAs(CVAR_Int).Int == 2 &&
			                              menuactive == MENU_Off;
			     return gametic > 40;
		     }},
		    {"Escape in the level",
		     [=]
		     {
			     PostKey(EV_KeyDown, escape);
			     PostKey(EV_KeyUp, escape);
			     return true;
		     }},
		    {"Save Game",
		     [] {
			     // The class test comes first because SelectListItem reads mDesc as a list
			     // descriptor; until it holds, nothing is posted and the step can be repeated.
			     return MenuOfClass("ListMenu") && SelectListItem(FName("SaveGameMenu")) && (Press(13), true);
		     }},
		    {"the new save entry", [] { return MenuOfClass("SaveMenu") && (Press(13), true); }},
		    {"typing the title",
		     []
		     {
			     if (!MenuOfClass("TextEnterMenu")) return false;
			     // The characters and the closing key are posted in one call; their order in the
			     // queue keeps the title complete before it is accepted.
			     for (const char *c = "menutest"; *c != 0; c++)
				     PostGui(4, *c);
			     Press(13);
			     return true;
		     }},
		    {"save00.kds written",
		     []
		     {
			     if (!std::filesystem::exists(SaveDir / "save00.kds") || menuactive != MENU_Off) return false;
			     AActor *mo = players[consoleplayer].mo;
			     SavedX = mo->pos.X;
			     SavedY = mo->pos.Y;
			     // Title and full path must both match; the file's existence alone leaves Saved
			     // false.
			     for (FSaveGameNode *node : SavegameManager->mSaveList)
				     if (node->SaveTitle.Compare("menutest") == 0 &&
				         node->Filename.Compare((SaveDir / "save00.kds").string().c_str()) == 0)
					     Result.Saved = true;
			     // The binding must exist before the key goes down. The key stays held until the
			     // walking step posts its release.
			     C_DoCommand("bind UpArrow +forward");
			     PostKey(EV_KeyDown, KeyCodeForName("UpArrow"));
			     return true;
		     }},
		    {"walking",
		     []
		     {
			     if (StepTics < 20) return false;
			     PostKey(EV_KeyUp, KeyCodeForName("UpArrow"));
			     AActor *mo = players[consoleplayer].mo;
			     Result.Moved = mo->pos.X != SavedX || mo->pos.Y != SavedY;
			     return true;
		     }},
		    {"Escape to load",
		     [=]
		     {
			     PostKey(EV_KeyDown, escape);
			     PostKey(EV_KeyUp, escape);
			     return true;
		     }},
		    {"Load Game",
		     [] {
			     return MenuOfClass("ListMenu") && SelectListItem(FName("LoadGameMenu")) && (Press(13), true);
		     }},
		    {"the saved game", [] { return MenuOfClass("LoadMenu") && (Press(13), true); }},
		    {"loaded back",
		     []
		     {
			     if (StepTics < 10 || menuactive != MENU_Off || players[consoleplayer].mo == nullptr)
				     return false;
			     AActor *mo = players[consoleplayer].mo;
			     // An exact comparison: with Moved also true, it shows that the load put the
			     // player back.
			     Result.LoadedBack = mo->pos.X == SavedX && mo->pos.Y == SavedY;
			     return true;
		     }},
		    {"Quit, no",
		     []
		     {
			     // The prompt has to be asked for before the answer is posted, so that the
			     // character finds it.
			     C_DoCommand("menu_quit");
			     PostGui(4, 'n');
			     return true;
		     }},
		    {"still running",
		     []
		     {
			     // Reaching this step again shows the game runs on; the flag adds that the prompt
			     // has closed.
			     if (StepTics < 3) return false;
			     Result.StayedAfterNo = menuactive == MENU_Off;
			     return true;
		     }},
		    {"Quit, yes",
		     []
		     {
			     C_DoCommand("menu_quit");
			     PostGui(4, 'y');
			     return true;
		     }},
		};
	}
} // namespace

// Every game tic walks the console's delayed commands: the step command runs after each and
// queues itself again.
CCMD(menuflow_drive)
{
	QueueCommandString("wait 1; menuflow_step");
}

CCMD(menuflow_step)
{
	QueueCommandString("wait 1; menuflow_step");
	DrivenTic();
}

TEST(MenuFlow, Freedoom2ThroughTheMenusStartsSavesLoadsAndQuits)
{
	flowtest::InOwnProcess(
	    [&]
	    {
		    const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		    TARVEX_REQUIRE(std::filesystem::exists(wad), "freedoom2.wad is missing");
		    const std::filesystem::path home = testsupport::MakeHome("tarvex_menuflow_");
		    // Set before the engine starts, as the save step reads it; the same path goes to the
		    // engine as -savedir.
		    SaveDir = home / "saves";
		    setenv("HOME", home.string().c_str(), 1);
		    unsetenv("DISPLAY");
		    unsetenv("WAYLAND_DISPLAY");
		    const std::string binary = TARVEX_BINARY;
		    // Keeps the path through its last slash: "/a/b/tarvex" gives "/a/b/".
		    ProgramDir = binary.substr(0, binary.rfind('/') + 1).c_str();
		    BuildSteps();
		    const std::string savedir = SaveDir.string();
		    // The array borrows the text of wad and savedir, so both strings must live until
		    // D_EngineMain returns.
		    const char *argv[] = {"tarvex",   "-iwad",         wad.c_str(),
		                          "-savedir", savedir.c_str(), "+menuflow_drive"};
		    ProgramArgs.SetArgs(int(sizeof(argv) / sizeof(argv[0])), const_cast<char **>(argv));
		    const int result = D_EngineMain();
		    EXPECT_EQ(FailedStep, "");
		    EXPECT_EQ(result, 0);
		    EXPECT_TRUE(Result.StartedAtSkill2);
		    EXPECT_TRUE(Result.Saved);
		    EXPECT_TRUE(Result.Moved);
		    EXPECT_TRUE(Result.LoadedBack);
		    EXPECT_TRUE(Result.StayedAfterNo);
		    EXPECT_EQ(StepIndex, Steps.size());
		    std::filesystem::remove_all(home);
	    });
}
