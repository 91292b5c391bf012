// The player set-up menu in this process: freedoom2 with an add-on whose KEYCONF lists three
// classes, one of them nomenu, and a skin WAD. At the title the menu is opened as a player opens
// it, and the class, skin, colour and gender items are stepped with the menu keys; each step must
// reach the console player's settings and the CVars, and the player drawn beside the items must
// show it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "flowsteps.h"
#include "ownprocess.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/console/utilitycommands.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/menu/menu.h"
#include "framework/menu/menudescriptor.h"
#include "framework/platform/eventqueue.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/translationtables.h"
#include "framework/utility/paths.h"
#include "framework/utility/programargs.h"
#include "game/enginemain.h"
#include "game/ticrunner.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/player.h"
#include "skipunlessci.h"
#include "testerskin.h"
#include "testhome.h"

using namespace flowtest;

namespace
{
	struct FResult
	{
		// The class after each step of the class item, as the CVar names it.
		std::vector<std::string> Classes;
		std::vector<int> UserClasses;
		std::string SkinAfterStep;
		int UserSkin = -1;
		std::string MarineSkins, ScoutSkins, ScoutColorSets;
		std::string MarineDrawn, ScoutDrawn;
		int MarineTranslation = 0;
		int ColorBefore = -1, ColorAfter = -1;
		std::string ColorCVar;
		int GenderBefore = -1, GenderAfter = -1;
		std::string GenderCVar;
	} Result;

	const int KeyLeft = 5, KeyRight = 6;

	void Press(int guiKey)
	{
		for (int subtype : {1, 3})
		{
			InputEventData ev;
			ev.type = EV_GUI;
			ev.subtype = uint8_t(subtype);
			ev.data1 = int16_t(guiKey);
			D_PostEvent(&ev);
		}
	}

	// The events posted have all been handed to the menus.
	bool KeyTaken()
	{
		return D_PendingEventCount() == 0;
	}

	DOptionMenuDescriptor *SetupDescriptor()
	{
		return dynamic_cast<DOptionMenuDescriptor *>(M_GetDescriptor(FName("NewPlayerMenu")));
	}

	bool SetupIsOpen()
	{
		return CurrentMenu != nullptr &&
		       CurrentMenu->GetClass()->IsDescendantOf(PClassInfo::FindClass("NewPlayerMenu"));
	}

	// The menu's selection put on the item over this setting (the player's Up and Down keys do no
	// more than that).
	bool Select(const char *action)
	{
		DOptionMenuDescriptor *desc = SetupDescriptor();
		if (desc == nullptr) return false;
		for (unsigned i = 0; i < desc->mItems.Size(); i++)
			if (desc->mItems[i]->mAction == FName(action))
			{
				desc->mSelectedItem = int(i);
				return true;
			}
		return false;
	}

	std::string ListText(const char *name)
	{
		std::string out;
		if (FOptionValues *list = M_GetOptionValues(FName(name)))
			for (const FOptionValues::Pair &pair : list->mValues)
				out += std::to_string(int(pair.Value)) + ":" + pair.Text.GetText() + ";";
		return out;
	}

	std::string CVarText(const char *name)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		return var != nullptr ? var->GetValueText(0) : "?";
	}

	int UserValue(const char *name)
	{
		const FBaseCVar *var = GetCVar(consoleplayer, name);
		return var != nullptr ? var->GetValueAs(CVAR_Int).Int : -100;
	}

	// The menu drawn once on a 640 x 400 screen: the player's picture (a sprite of the class or
	// skin) and its translation.
	std::string DrawnPlayer(int *translation)
	{
		FDrawList2D list;
		list.Begin(640, 400);
		FDrawList2D *saved = Screen2D;
		Screen2D = &list;
		M_Drawer();
		Screen2D = saved;
		list.End();
		for (const F2DCommand &cmd : list.Commands)
		{
			if (cmd.Texture == nullptr) continue;
			const std::string name = cmd.Texture->Name.GetText();
			if (name.compare(0, 4, "PLAY") != 0 && name.compare(0, 4, "TSKN") != 0) continue;
			if (translation != nullptr) *translation = int(cmd.Translation);
			return name;
		}
		return "";
	}

	// Presses the key and, once the menus took it, notes the class it leads to.
	std::function<bool()> StepClass(int key)
	{
		return [key]
		{
			if (StepTics == 1)
			{
				Press(key);
				return false;
			}
			if (!KeyTaken()) return false;
			Result.Classes.push_back(CVarText("playerclass"));
			Result.UserClasses.push_back(players[consoleplayer].UserPlayerClass);
			return true;
		};
	}

	void BuildSteps()
	{
		Steps = {
		    {"the title",
		     [] { return gamestate == GameState_TitlePage || gamestate == GameState_TitleLevel; }},
		    {"the player's own colour",
		     []
		     {
			     if (StepTics == 1) C_DoCommand("colorset -1; color \"40 cf 00\"");
			     return UserValue("Color") == 0x40cf00 && UserValue("ColorSet") == -1;
		     }},
		    {"the set-up open",
		     []
		     {
			     if (StepTics == 1) C_DoCommand("menu_player");
			     return SetupIsOpen();
		     }},
		    {"the class item", [] { return Select("playerclass"); }},
		    // From Random: Marine, Scout, then past the nomenu Ghost to Random and on to Marine;
		    // and back the other way to Random and past the Ghost again to the Scout.
		    {"right 1", StepClass(KeyRight)},
		    {"right 2", StepClass(KeyRight)},
		    {"right 3", StepClass(KeyRight)},
		    {"right 4", StepClass(KeyRight)},
		    {"left 1", StepClass(KeyLeft)},
		    {"left 2", StepClass(KeyLeft)},
		    {"the Scout's lists",
		     []
		     {
			     Result.ScoutSkins = ListText("PlayerSkin");
			     Result.ScoutColorSets = ListText("PlayerColors");
			     Result.ScoutDrawn = DrawnPlayer(nullptr);
			     return true;
		     }},
		    {"back to the Marine", StepClass(KeyLeft)},
		    {"the skin item",
		     []
		     {
			     Result.MarineSkins = ListText("PlayerSkin");
			     return Select("skin");
		     }},
		    // Every skin is listed, each class's own "Base" among them: the added one is the last,
		    // one step left of the first.
		    {"the last skin",
		     []
		     {
			     if (StepTics == 1)
			     {
				     Press(KeyLeft);
				     return false;
			     }
			     if (!KeyTaken()) return false;
			     Result.SkinAfterStep = CVarText("skin");
			     Result.UserSkin = UserValue("Skin");
			     Result.MarineDrawn = DrawnPlayer(&Result.MarineTranslation);
			     return true;
		     }},
		    {"the red item", [] { return Select("color"); }},
		    {"more red",
		     []
		     {
			     if (StepTics == 1)
			     {
				     Result.ColorBefore = UserValue("Color");
				     Press(KeyRight);
				     return false;
			     }
			     if (!KeyTaken()) return false;
			     Result.ColorAfter = UserValue("Color");
			     Result.ColorCVar = CVarText("color");
			     return true;
		     }},
		    {"the gender item", [] { return Select("gender"); }},
		    {"the next gender",
		     []
		     {
			     if (StepTics == 1)
			     {
				     Result.GenderBefore = UserValue("Gender");
				     Press(KeyRight);
				     return false;
			     }
			     // The CVar reaches the player's settings as a net game would hear of it.
			     if (!KeyTaken() || UserValue("Gender") == Result.GenderBefore) return false;
			     Result.GenderAfter = UserValue("Gender");
			     Result.GenderCVar = CVarText("gender");
			     return true;
		     }},
		    {"quit", [] { return C_DoCommand("quit"), true; }},
		};
	}

} // namespace

// Every game tic walks the console's delayed commands: the step command runs after each and
// queues itself again.
CCMD(playersetup_drive)
{
	QueueCommandString("wait 1; playersetup_step");
}

CCMD(playersetup_step)
{
	QueueCommandString("wait 1; playersetup_step");
	flowtest::RunStepTic(700);
}

TEST(PlayerSetupFlow, TheClassSkinAndColourItemsReachThePlayerAndPassOverANomenuClass)
{
	flowtest::InOwnProcess(
	    [&]
	    {
		    const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		    TARVEX_REQUIRE(std::filesystem::exists(wad), "freedoom2.wad is missing");
		    const std::filesystem::path home = testsupport::MakeHome("tarvex_playersetup_");
		    setenv("HOME", home.string().c_str(), 1);
		    unsetenv("DISPLAY");
		    unsetenv("WAYLAND_DISPLAY");
		    const std::filesystem::path skins = home / "skins.wad";
		    ASSERT_TRUE(flowtest::WriteTesterSkinWad(skins));
		    std::filesystem::create_directories(home / "mod");
		    std::ofstream(home / "mod" / "keyconf.txt") << "clearplayerclasses\naddplayerclass DoomPlayer\n"
		                                                   "addplayerclass SetupScout\n"
		                                                   "addplayerclass SetupGhost nomenu\n";
		    std::ofstream(home / "mod" / "decorate.txt")
		        << "actor SetupScout : DoomPlayer\n{\n\tPlayer.DisplayName \"Scout\"\n"
		           "\tPlayer.ColorSet 0, \"Moss\", 112, 127, 120\n\t+NOSKIN\n}\n"
		           "actor SetupGhost : DoomPlayer\n{\n\tPlayer.DisplayName \"Ghost\"\n}\n";
		    const std::string binary = TARVEX_BINARY;
		    ProgramDir = binary.substr(0, binary.rfind('/') + 1).c_str();
		    BuildSteps();
		    const std::string skinsArg = skins.string(), modArg = (home / "mod").string();
		    const char *argv[] = {
		        "tarvex",       "-iwad",        wad.c_str(),         "-file",        skinsArg.c_str(),
		        "-file",        modArg.c_str(), "-nosound",          "+playerclass", "random",
		        "+i_timescale", "10",           "+playersetup_drive"};
		    ProgramArgs.SetArgs(int(sizeof(argv) / sizeof(argv[0])), const_cast<char **>(argv));
		    const int result = D_EngineMain();
		    EXPECT_EQ(FailedStep, "");
		    EXPECT_EQ(result, 0);
		    // The last step is the one back from the Scout's lists to the Marine.
		    const std::vector<std::string> classes = {"Marine", "Scout", "Random", "Marine",
		                                              "Random", "Scout", "Marine"};
		    EXPECT_EQ(Result.Classes, classes);
		    EXPECT_EQ(Result.UserClasses, (std::vector<int>{0, 1, -1, 0, -1, 1, 0}));
		    // The Scout wears no skins and has one colour set of its own.
		    EXPECT_EQ(Result.ScoutSkins, "-1:$OPTVAL_DEFAULT;");
		    EXPECT_EQ(Result.ScoutColorSets, "-1:$OPTVAL_CUSTOM;0:Moss;");
		    EXPECT_EQ(Result.ScoutDrawn.compare(0, 4, "PLAY"), 0) << Result.ScoutDrawn;
		    EXPECT_EQ(Result.MarineSkins, "0:Base;1:Base;2:Base;3:Tester;");
		    EXPECT_EQ(Result.SkinAfterStep, "Tester");
		    EXPECT_EQ(Result.UserSkin, 3);
		    EXPECT_EQ(Result.MarineDrawn.compare(0, 4, "TSKN"), 0) << Result.MarineDrawn;
		    EXPECT_EQ(Result.MarineTranslation, TRANSLATION(TRANSLATION_Players, MAXPLAYERS));
		    EXPECT_EQ(Result.ColorBefore, 0x40cf00);
		    EXPECT_EQ(Result.ColorAfter, 0x50cf00);
		    EXPECT_EQ(Result.ColorCVar, "50 cf 00");
		    EXPECT_EQ(Result.GenderBefore, 0);
		    EXPECT_EQ(Result.GenderAfter, 1);
		    EXPECT_EQ(Result.GenderCVar, "female");
		    std::filesystem::remove_all(home);
	    });
}
