// freedoom2's screens between levels in this process: testfinale's text screen going back to the
// title after its keys, the exit of MAP06 types C1TEXT over its
// cluster's flat and goes on to MAP07 after two keys, MAP11's shows C2TEXT over RROCK14, MAP15's
// secret exit C5TEXT on the way into MAP31, and the exit of MAP30 types C4TEXT and then runs
// the cast call, each member shot down by a key and followed by the next.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/console/c_bindings.h"
#include "common/console/c_dispatch.h"
#include "common/console/c_utilitycmds.h"
#include "common/platform/i_eventqueue.h"
#include "common/textures/gametexture.h"
#include "common/textures/texturemanager.h"
#include "common/utility/paths.h"
#include "common/utility/programargs.h"
#include "common/utility/stringtable.h"
#include "game/d_main.h"
#include "game/gameflow.h"
#include "game/ticrunner.h"
#include "menus/intermissioncontroller.h"
#include "menus/screenjobs.h"
#include "records/gameglobals.h"
#include "records/levellocals.h"
#include "records/player.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	struct FStep
	{
		const char *What;
		std::function<bool()> Run;
	};

	std::vector<FStep> Steps;
	size_t StepIndex = 0;
	int StepTics = 0;
	std::string FailedStep;
	void (*EngineTic)() = nullptr;

	struct FResult
	{
		bool TestfinaleShown = false;
		bool C1OverSlime = false;
		bool TypedAtHalfSpeed = false;
		bool Map07Loaded = false;
		bool C4Shown = false;
		bool C2OverRock14 = false;
		bool C5IntoMap31 = false;
		std::vector<std::string> Cast;
	} Result;

	void PostKey(int code = 57)
	{
		InputEventData ev;
		ev.type = EV_KeyDown;
		ev.data1 = int16_t(code);
		D_PostEvent(&ev);
		ev.type = EV_KeyUp;
		D_PostEvent(&ev);
	}

	DIntermissionScreen *RunningScreen()
	{
		if (gamestate != GameState_Cutscene) return nullptr;
		DIntermissionController *controller = ScreenJob_CurrentController();
		return controller != nullptr ? controller->Screen() : nullptr;
	}

	DIntermissionScreenText *TextScreen()
	{
		DIntermissionScreen *screen = RunningScreen();
		return screen != nullptr && screen->GetClass() == RUNTIME_CLASS(DIntermissionScreenText)
		           ? static_cast<DIntermissionScreenText *>(screen)
		           : nullptr;
	}

	DIntermissionScreenCast *CastScreen()
	{
		DIntermissionScreen *screen = RunningScreen();
		return screen != nullptr && screen->GetClass() == RUNTIME_CLASS(DIntermissionScreenCast)
		           ? static_cast<DIntermissionScreenCast *>(screen)
		           : nullptr;
	}

	std::string TextureName(int id)
	{
		FGameTexture *texture = id > 0 ? TexMan.GetGameTexture(id) : nullptr;
		return texture != nullptr ? texture->Name.GetText() : "";
	}

	bool InLevel(const char *map)
	{
		return gamestate == GameState_Level && CurrentLevel != nullptr &&
		       players[consoleplayer].mo != nullptr && CurrentLevel->MapName.CompareNoCase(map) == 0;
	}

	// Asks for the map once a second until it plays: a request made while the game is still
	// settling into the previous level can be overtaken by that level's own start.
	bool LoadMap(const char *map)
	{
		if (InLevel(map)) return StepTics > 5;
		if (StepTics % 35 == 1) C_DoCommand(FString::MakeFormatted("map %s", map).GetText());
		return false;
	}

	void DrivenTic()
	{
		EngineTic();
		if (StepIndex >= Steps.size()) return;
		if (++StepTics > 1500)
		{
			FailedStep = std::string(Steps[StepIndex].What) + " (game state " + std::to_string(gamestate) +
			             ", map " + (CurrentLevel != nullptr ? CurrentLevel->MapName.GetText() : "none") +
			             ")";
			StepIndex = Steps.size();
			throw CExitEvent(3);
		}
		if (Steps[StepIndex].Run())
		{
			StepIndex++;
			StepTics = 0;
		}
	}

	// Shoots the cast member on show and waits for the next one; done at the fourth member (the
	// whole call takes a minute of game time).
	bool CastStep()
	{
		DIntermissionScreenCast *cast = CastScreen();
		if (cast == nullptr || cast->mCastClass == nullptr) return false;
		const std::string name = cast->mCastClass->TypeName.GetChars();
		if (Result.Cast.empty() || Result.Cast.back() != name)
		{
			Result.Cast.push_back(name);
			if (Result.Cast.size() == 4) return true;
		}
		if (!cast->mDying && cast->mTicker >= 3) PostKey();
		return false;
	}

	void BuildSteps()
	{
		Steps = {
		    {"the title",
		     [] { return gamestate == GameState_TitlePage || gamestate == GameState_TitleLevel; }},
		    {"testfinale", [] { return C_DoCommand("testfinale C3TEXT"), true; }},
		    {"its text screen",
		     []
		     {
			     DIntermissionScreenText *text = TextScreen();
			     if (text == nullptr || text->mTicker < 3) return false;
			     Result.TestfinaleShown = text->mText == FString(GStringTable.GetString("C3TEXT")) + "\n";
			     PostKey();
			     return true;
		     }},
		    {"back at the title",
		     []
		     {
			     if (TextScreen() != nullptr && StepTics % 5 == 0) PostKey();
			     return gamestate == GameState_TitlePage || gamestate == GameState_TitleLevel;
		     }},
		    {"MAP06 loaded", [] { return LoadMap("MAP06"); }},
		    {"the exit", [] { return G_ExitLevel(CurrentLevel, 0, false), true; }},
		    {"C1TEXT",
		     []
		     {
			     DIntermissionScreenText *text = TextScreen();
			     if (text == nullptr) return false;
			     Result.C1OverSlime = text->mText == FString(GStringTable.GetString("C1TEXT")) + "\n" &&
			                          TextureName(text->mBackground) == "SLIME16" && text->mFlatfill;
			     return true;
		     }},
		    {"typing",
		     []
		     {
			     DIntermissionScreenText *text = TextScreen();
			     if (text == nullptr || text->mTicker < 30) return false;
			     Result.TypedAtHalfSpeed = text->ShownCharacters() == (text->mTicker - 10) / 2;
			     PostKey();
			     return true;
		     }},
		    {"all of C1TEXT shown",
		     []
		     {
			     DIntermissionScreenText *text = TextScreen();
			     if (text == nullptr || text->ShownCharacters() < text->mTextLength) return false;
			     PostKey();
			     return true;
		     }},
		    {"MAP07", [] { return (Result.Map07Loaded = InLevel("MAP07")) && StepTics > 5; }},
		    {"MAP11 loaded", [] { return LoadMap("MAP11"); }},
		    {"the exit of MAP11", [] { return G_ExitLevel(CurrentLevel, 0, false), true; }},
		    {"C2TEXT",
		     []
		     {
			     DIntermissionScreenText *text = TextScreen();
			     if (text == nullptr || text->mTicker < 3) return false;
			     Result.C2OverRock14 = text->mText == FString(GStringTable.GetString("C2TEXT")) + "\n" &&
			                           TextureName(text->mBackground) == "RROCK14";
			     PostKey();
			     return true;
		     }},
		    {"C2TEXT ends",
		     []
		     {
			     if (TextScreen() != nullptr) PostKey();
			     return InLevel("MAP12") && StepTics > 5;
		     }},
		    {"MAP15 loaded", [] { return LoadMap("MAP15"); }},
		    {"the secret exit of MAP15", [] { return G_SecretExitLevel(CurrentLevel, 0), true; }},
		    {"C5TEXT",
		     []
		     {
			     DIntermissionScreenText *text = TextScreen();
			     if (text == nullptr || text->mTicker < 3) return false;
			     Result.C5IntoMap31 = text->mText == FString(GStringTable.GetString("C5TEXT")) + "\n";
			     PostKey();
			     return true;
		     }},
		    {"MAP31",
		     []
		     {
			     if (TextScreen() != nullptr) PostKey();
			     return InLevel("MAP31") && StepTics > 5;
		     }},
		    {"MAP30 loaded", [] { return LoadMap("MAP30"); }},
		    {"the last exit", [] { return G_ExitLevel(CurrentLevel, 0, false), true; }},
		    {"C4TEXT",
		     []
		     {
			     DIntermissionScreenText *text = TextScreen();
			     if (text == nullptr || text->mTicker < 3) return false;
			     Result.C4Shown = text->mText == FString(GStringTable.GetString("C4TEXT")) + "\n";
			     PostKey();
			     return true;
		     }},
		    {"C4TEXT ends",
		     []
		     {
			     DIntermissionScreenText *text = TextScreen();
			     if (text != nullptr) PostKey();
			     return CastScreen() != nullptr;
		     }},
		    {"the cast call", CastStep},
		    {"quit", [] { return C_DoCommand("quit"), true; }},
		};
	}
} // namespace

CCMD(intermissionflow_drive)
{
	EngineTic = GameTickers.RunTic;
	GameTickers.RunTic = DrivenTic;
}

TEST(IntermissionFlow, Freedoom2ClusterTextsAndTheCastCall)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_interflow_");
	setenv("HOME", home.string().c_str(), 1);
	unsetenv("DISPLAY");
	unsetenv("WAYLAND_DISPLAY");
	const std::string binary = TARVEX_BINARY;
	progdir = binary.substr(0, binary.rfind('/') + 1).c_str();
	BuildSteps();
	const char *argv[] = {"tarvex", "-iwad", wad.c_str(), "-nosound", "+intermissionflow_drive"};
	ProgramArgs.SetArgs(int(sizeof(argv) / sizeof(argv[0])), const_cast<char **>(argv));
	const int result = D_EngineMain();
	EXPECT_EQ(FailedStep, "");
	EXPECT_EQ(result, 0);
	EXPECT_TRUE(Result.TestfinaleShown);
	EXPECT_TRUE(Result.C1OverSlime);
	EXPECT_TRUE(Result.TypedAtHalfSpeed);
	EXPECT_TRUE(Result.Map07Loaded);
	EXPECT_TRUE(Result.C4Shown);
	EXPECT_TRUE(Result.C2OverRock14);
	EXPECT_TRUE(Result.C5IntoMap31);
	const std::vector<std::string> order = {"ZombieMan", "ShotgunGuy", "ChaingunGuy", "DoomImp"};
	EXPECT_EQ(Result.Cast, order);
	std::filesystem::remove_all(home);
}
