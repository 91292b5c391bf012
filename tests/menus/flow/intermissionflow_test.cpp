// freedoom2's screens between levels in this process: testfinale's text screen going back to the
// title after its keys; MAP01's statistics screen counting up to the level's figures in Doom's
// pictures and layout, then MAP02's banner and MAP02; the exit of MAP06 types C1TEXT over its
// cluster's flat and goes on to MAP07 after two keys, MAP11's shows C2TEXT over RROCK14, MAP15's
// secret exit C5TEXT on the way into MAP31, and the exit of MAP30 types C4TEXT and then runs
// the cast call, each member shot down by a key and followed by the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ownprocess.h"
#include "framework/drawing2d/fonts/font.h"
#include "framework/utility/services/fontservice.h"
#include "framework/console/bindings.h"
#include "framework/console/dispatch.h"
#include "framework/console/utilitycommands.h"
#include "framework/platform/eventqueue.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/paths.h"
#include "framework/utility/programargs.h"
#include "framework/utility/stringtable.h"
#include "game/enginemain.h"
#include "game/gameflow.h"
#include "game/ticrunner.h"
#include "presentation/menus/intermissioncontroller.h"
#include "presentation/menus/screenjobs.h"
#include "presentation/menus/statusscreen.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/screenjobrunner.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"
#include "intermissionscreens.h"
#include "skipunlessci.h"
#include "testhome.h"

using namespace InterScreens;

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

	struct FResult
	{
		std::string StatusClass;
		std::vector<int> Counts, Expected;
		int CountTics = 0;
		std::string KillDigits, ItemDigits, SecretDigits, TimeDigits, ParDigits, TotalDigits;
		int ExpectedTotal = 0;
		int KillsRight = 0, PercentLeft = 0, TimeRight = 0, ParRight = 0;
		std::vector<std::string> FinishedScreen, EnteringScreen;
		std::string NextName;
		bool Map02Loaded = false;
		int LastScreenTic = 0, Map02Tic = 0, FramesAfterTheCount = 0, OtherFrames = 0;
		int TicsToStatistics = 0;
		bool TestfinaleShown = false;
		bool C1OverSlime = false;
		bool TypedAtHalfSpeed = false;
		std::vector<std::string> TypedFrame;
		std::vector<const FGameTexture *> TypedGlyphs, ExpectedGlyphs;
		int TypedShown = 0;
		bool Map07Loaded = false;
		bool C4Shown = false;
		bool C2OverRock14 = false;
		bool C5IntoMap31 = false;
		std::vector<std::string> Cast;
	} Result;

	int IntField(DObject *object, const char *name)
	{
		PSymbol *sym = object->GetClass()->FindSymbol(FName(name), true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return -1000;
		return *reinterpret_cast<const int32_t *>(reinterpret_cast<const uint8_t *>(object) +
		                                          static_cast<PField *>(sym)->Offset);
	}

	DIntermissionScreenText *TextScreen()
	{
		return Running<DIntermissionScreenText>();
	}

	DIntermissionScreenCast *CastScreen()
	{
		return Running<DIntermissionScreenCast>();
	}

	// The textures of one drawn frame after its first (the background), one per quad.
	std::vector<const FGameTexture *> GlyphsDrawn()
	{
		std::vector<const FGameTexture *> drawn;
		Screen2D->ClearCommands();
		Screen2D->Begin(320, 240);
		ScreenJob_RunFrame();
		Screen2D->End();
		for (unsigned c = 0; c < Screen2D->Commands.Size(); c++)
		{
			const F2DCommand &cmd = Screen2D->Commands[c];
			if (cmd.Texture == nullptr) continue;
			for (int q = 0; q + 3 < cmd.VertCount; q += 4)
				drawn.push_back(cmd.Texture);
		}
		Screen2D->ClearCommands();
		if (!drawn.empty()) drawn.erase(drawn.begin());
		return drawn;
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

	// The statistics screens before the texts are passed with a key every few tics.
	void SkipStatistics()
	{
		if (StepTics % 4 == 0) KeyToStatistics();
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
			     if (text == nullptr || text->mTicker < 3) return SkipStatistics(), false;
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
		    {"MAP01 loaded", [] { return LoadMap("MAP01"); }},
		    {"the exit of MAP01",
		     []
		     {
			     player_t &p = players[consoleplayer];
			     p.killcount = 3;
			     p.itemcount = 2;
			     p.secretcount = 1;
			     FLevelLocals *level = CurrentLevel;
			     Result.Expected = {3 * 100 / level->total_monsters, 2 * 100 / level->total_items,
			                        level->total_secrets > 0 ? 100 / level->total_secrets : 0,
			                        level->time / 35, 30};
			     Result.ExpectedTotal = level->totaltime / 35;
			     return G_ExitLevel(level, 0, false), true;
		     }},
		    {"the statistics screen",
		     []
		     {
			     if (StatusScreen() == nullptr) return false;
			     Result.TicsToStatistics = StepTics;
			     return true;
		     }},
		    {"the statistics counted",
		     []
		     {
			     DStatusScreen *screen = StatusScreen();
			     if (screen == nullptr) return false;
			     Result.StatusClass = screen->GetClass()->TypeName.GetChars();
			     if (IntField(screen, "sp_state") != 10) return false;
			     Result.CountTics = StepTics;
			     for (const char *name : {"cnt_kills", "cnt_items", "cnt_secret", "cnt_time", "cnt_par"})
				     Result.Counts.push_back(IntField(screen, name));
			     const std::vector<FDrawnPatch> frame = DrawnFrame();
			     Result.FinishedScreen = Names(frame);
			     int right = 0;
			     Result.KillDigits = DigitsOnRow(frame, 50, 0, 320, &Result.KillsRight);
			     const int lh = 3 *
			                    int(TexMan
			                            .GetGameTexture(TexMan.CheckForTexture("WINUM0", ETextureUse::Patch,
			                                                                   TEXMAN_TryAnyType))
			                            ->DisplayHeight) /
			                    2;
			     Result.ItemDigits = DigitsOnRow(frame, 50 + lh, 0, 320, &right);
			     Result.SecretDigits = DigitsOnRow(frame, 50 + 2 * lh, 0, 320, &right);
			     // The game's total time on the time row's classic place, the level's times a row
			     // above it (a digit's height and 4).
			     const int timeRow = 168 - lh * 2 / 3 - 4;
			     Result.TimeDigits = DigitsOnRow(frame, timeRow, 0, 160, &Result.TimeRight);
			     Result.ParDigits = DigitsOnRow(frame, timeRow, 160, 320, &Result.ParRight);
			     Result.TotalDigits = DigitsOnRow(frame, 168, 0, 160, &right);
			     for (const FDrawnPatch &p : frame)
				     if (p.Name == "WIPCNT" && p.Top == 50) Result.PercentLeft = p.Left;
			     KeyToStatistics();
			     return true;
		     }},
		    {"MAP02's banner",
		     []
		     {
			     DStatusScreen *screen = StatusScreen();
			     if (screen == nullptr || IntField(screen, "CurState") != 1) return false;
			     Result.NextName = screen->wbs->nextname.GetText();
			     Result.EnteringScreen = Names(DrawnFrame());
			     KeyToStatistics();
			     return true;
		     }},
		    {"MAP02",
		     []
		     {
			     if (StepTics % 5 == 0) KeyToStatistics();
			     if (StatusScreen() != nullptr) Result.LastScreenTic = StepTics;
			     // Until MAP02 runs, the frames of the sequence show the entering screen, also
			     // once it has ended.
			     if (gamestate == GameState_Cutscene && ScreenJob_Runner() != nullptr)
			     {
				     Result.FramesAfterTheCount++;
				     if (Names(DrawnFrame()) != std::vector<std::string>{"INTERPIC", "WIENTER", "CWILV01"})
					     Result.OtherFrames++;
			     }
			     Result.Map02Loaded = InLevel("MAP02");
			     if (Result.Map02Loaded && Result.Map02Tic == 0) Result.Map02Tic = StepTics;
			     return Result.Map02Loaded && StepTics > 5;
		     }},
		    {"MAP06 loaded", [] { return LoadMap("MAP06"); }},
		    {"the exit", [] { return G_ExitLevel(CurrentLevel, 0, false), true; }},
		    {"C1TEXT",
		     []
		     {
			     DIntermissionScreenText *text = TextScreen();
			     if (text == nullptr) return SkipStatistics(), false;
			     Result.C1OverSlime = text->mText == FString(GStringTable.GetString("C1TEXT")) + "\n" &&
			                          TextureName(text->mBackground) == "SLIME16" && text->mFlatfill;
			     return true;
		     }},
		    {"typing",
		     []
		     {
			     DIntermissionScreenText *text = TextScreen();
			     if (text == nullptr || text->mTicker < 30) return false;
			     if (!Result.TypedAtHalfSpeed)
				     Result.TypedAtHalfSpeed = text->ShownCharacters() == (text->mTicker - 10) / 2;
			     // The first 40 characters typed: the frame is the tiled flat and their glyphs.
			     if (text->ShownCharacters() < 40) return false;
			     Result.TypedFrame = Names(DrawnFrame());
			     Result.TypedGlyphs = GlyphsDrawn();
			     Result.TypedShown = text->ShownCharacters();
			     const char *typed = text->mText.GetText();
			     for (int i = 0; i < Result.TypedShown && typed[i] != 0; i++)
			     {
				     int width = 0;
				     if (const FGameTexture *glyph = SmallFont->GetChar(uint8_t(typed[i]), 11, &width))
					     Result.ExpectedGlyphs.push_back(glyph);
			     }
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
			     if (text == nullptr || text->mTicker < 3) return SkipStatistics(), false;
			     Result.C2OverRock14 = text->mText == FString(GStringTable.GetString("C2TEXT")) + "\n" &&
			                           TextureName(text->mBackground) == "RROCK14";
			     PostKey();
			     return true;
		     }},
		    {"C2TEXT ends",
		     []
		     {
			     if (TextScreen() != nullptr) PostKey();
			     SkipStatistics();
			     return InLevel("MAP12") && StepTics > 5;
		     }},
		    {"MAP15 loaded", [] { return LoadMap("MAP15"); }},
		    {"the secret exit of MAP15", [] { return G_SecretExitLevel(CurrentLevel, 0), true; }},
		    {"C5TEXT",
		     []
		     {
			     DIntermissionScreenText *text = TextScreen();
			     if (text == nullptr || text->mTicker < 3) return SkipStatistics(), false;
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
			     if (text == nullptr || text->mTicker < 3) return SkipStatistics(), false;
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

// Every game tic walks the console's delayed commands: the step command runs after each and
// queues itself again.
CCMD(intermissionflow_drive)
{
	QueueCommandString("wait 1; intermissionflow_step");
}

CCMD(intermissionflow_step)
{
	QueueCommandString("wait 1; intermissionflow_step");
	DrivenTic();
}

TEST(IntermissionFlow, Freedoom2ClusterTextsAndTheCastCall)
{
	flowtest::InOwnProcess(
	    [&]
	    {
		    const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		    TARVEX_REQUIRE(std::filesystem::exists(wad), "freedoom2.wad is missing");
		    const std::filesystem::path home = testsupport::MakeHome("tarvex_interflow_");
		    setenv("HOME", home.string().c_str(), 1);
		    unsetenv("DISPLAY");
		    unsetenv("WAYLAND_DISPLAY");
		    const std::string binary = TARVEX_BINARY;
		    ProgramDir = binary.substr(0, binary.rfind('/') + 1).c_str();
		    BuildSteps();
		    const char *argv[] = {
		        "tarvex", "-iwad", wad.c_str(), "-nosound", "+i_timescale", "10", "+intermissionflow_drive"};
		    ProgramArgs.SetArgs(int(sizeof(argv) / sizeof(argv[0])), const_cast<char **>(argv));
		    const int result = D_EngineMain();
		    EXPECT_EQ(FailedStep, "");
		    EXPECT_EQ(result, 0);
		    EXPECT_EQ(Result.StatusClass, "DoomStatusScreen");
		    EXPECT_EQ(Result.Counts, Result.Expected);
		    // Two a tic with a second's pause before each of the four counts: never at once.
		    EXPECT_GT(Result.CountTics, 4 * 35);
		    // The finished level's screen in Doom's pictures: its name, "finished", the three counts
		    // right-aligned against their percent signs at 270, the time and par ending at 144 and 304.
		    const std::vector<std::string> finished = {"INTERPIC", "CWILV00", "WIF", "WIOSTK"};
		    ASSERT_GE(Result.FinishedScreen.size(), finished.size());
		    EXPECT_EQ(
		        std::vector<std::string>(Result.FinishedScreen.begin(), Result.FinishedScreen.begin() + 4),
		        finished);
		    EXPECT_EQ(Result.KillDigits, std::to_string(Result.Expected[0]));
		    EXPECT_EQ(Result.ItemDigits, std::to_string(Result.Expected[1]));
		    EXPECT_EQ(Result.SecretDigits, std::to_string(Result.Expected[2]));
		    EXPECT_EQ(Result.PercentLeft, 270);
		    EXPECT_EQ(Result.KillsRight, 270);
		    char time[32];
		    snprintf(time, sizeof(time), "%d%02d", Result.Expected[3] / 60, Result.Expected[3] % 60);
		    EXPECT_EQ(Result.TimeDigits, time);
		    EXPECT_EQ(Result.TimeRight, 144);
		    EXPECT_EQ(Result.ParDigits, "030");
		    snprintf(time, sizeof(time), "%d%02d", Result.ExpectedTotal / 60, Result.ExpectedTotal % 60);
		    EXPECT_EQ(Result.TotalDigits, time);
		    EXPECT_EQ(Result.ParRight, 304);
		    // The banner's name is the level's without its "MAP02: " prefix.
		    EXPECT_EQ(Result.NextName, "Filtration Tunnels");
		    const std::vector<std::string> entering = {"INTERPIC", "WIENTER", "CWILV01"};
		    EXPECT_EQ(Result.EnteringScreen, entering);
		    EXPECT_TRUE(Result.Map02Loaded);
		    EXPECT_GT(Result.FramesAfterTheCount, 0);
		    EXPECT_EQ(Result.OtherFrames, 0);
		    // After the screen's last tic the end of the sequence travels as a net command, whose tic
		    // asks for the next level, which loads at the tic after: more when the game runs behind the
		    // clock and has built its commands some tics ahead. The steps run among the delayed commands,
		    // after a tic's game actions and before its screens tick, so they still see the screen in
		    // its last tic and the level in the tic that loads it: two tics apart at the least.
		    EXPECT_GE(Result.Map02Tic - Result.LastScreenTic, 2);
		    // The exit's tic ends the level and the very next runs the statistics screen.
		    EXPECT_EQ(Result.TicsToStatistics, 1);
		    EXPECT_TRUE(Result.TestfinaleShown);
		    EXPECT_TRUE(Result.C1OverSlime);
		    EXPECT_TRUE(Result.TypedAtHalfSpeed);
		    // The typed frame: SLIME16 tiled, then the small font's glyph of every character shown that
		    // has one, in the text's order.
		    ASSERT_FALSE(Result.TypedFrame.empty());
		    EXPECT_EQ(Result.TypedFrame[0], "SLIME16");
		    EXPECT_GE(Result.TypedShown, 40);
		    EXPECT_EQ(Result.TypedGlyphs, Result.ExpectedGlyphs);
		    EXPECT_GT(Result.ExpectedGlyphs.size(), 25u);
		    EXPECT_TRUE(Result.Map07Loaded);
		    EXPECT_TRUE(Result.C4Shown);
		    EXPECT_TRUE(Result.C2OverRock14);
		    EXPECT_TRUE(Result.C5IntoMap31);
		    const std::vector<std::string> order = {"ZombieMan", "ShotgunGuy", "ChaingunGuy", "DoomImp"};
		    EXPECT_EQ(Result.Cast, order);
		    std::filesystem::remove_all(home);
	    });
}
