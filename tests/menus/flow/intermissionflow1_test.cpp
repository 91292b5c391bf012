// freedoom1's screens between levels in this process: E1M1's exit counts over the map of episode
// 1 and then shows the way on, the splat on E1M1's spot and the pointer on E1M2's, before E1M2
// loads; E3M8's exit types E3TEXT over its cluster's flat, scrolls the two end pictures past each
// other to the bunny's tune and spells out the end over the last, which stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ownprocess.h"
#include "framework/console/dispatch.h"
#include "framework/console/utilitycommands.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/utility/paths.h"
#include "framework/utility/programargs.h"
#include "framework/utility/stringtable.h"
#include "game/enginemain.h"
#include "game/gameflow.h"
#include "game/ticrunner.h"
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

	struct FSpot
	{
		int X, Y;
	};

	struct FResult
	{
		std::vector<std::string> CountScreen, WayScreen;
		bool SplatOnE1M1 = false, PointerOnE1M2 = false;
		std::string SplatAt, PointerAt;
		bool E1M2Loaded = false;
		bool E3TextOverItsFlat = false;
		std::string ScrollerPictures, ScrollerMusic;
		bool ScrollerLeftToRight = false;
		std::vector<std::string> EndLetters;
		bool LastScreenStays = false;
	} Result;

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

	int IntField(DObject *object, const char *name)
	{
		PSymbol *sym = object->GetClass()->FindSymbol(FName(name), true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return -1000;
		return *reinterpret_cast<const int32_t *>(reinterpret_cast<const uint8_t *>(object) +
		                                          static_cast<PField *>(sym)->Offset);
	}

	// Where a patch drawn with its top-left corner at the spot lands: the spot less its offsets.
	std::string PlaceFor(const char *patch, int x, int y)
	{
		FGameTexture *tex =
		    TexMan.GetGameTexture(TexMan.CheckForTexture(patch, ETextureUse::Patch, TEXMAN_TryAnyType));
		if (tex == nullptr) return "none";
		return std::to_string(int(x - tex->LeftOffset[0])) + "," + std::to_string(int(y - tex->TopOffset[0]));
	}

	std::string PlaceOf(const FDrawnPatch *p)
	{
		return p != nullptr ? std::to_string(p->Left) + "," + std::to_string(p->Top) : "none";
	}

	void BuildSteps()
	{
		Steps = {
		    {"the title",
		     [] { return gamestate == GameState_TitlePage || gamestate == GameState_TitleLevel; }},
		    {"E1M1 loaded", [] { return LoadMap("E1M1"); }},
		    {"the exit of E1M1", [] { return G_ExitLevel(CurrentLevel, 0, false), true; }},
		    {"the count",
		     []
		     {
			     DStatusScreen *screen = StatusScreen();
			     if (screen == nullptr || IntField(screen, "bcnt") < 40) return false;
			     Result.CountScreen = Names(DrawnFrame());
			     KeyToStatistics();
			     return true;
		     }},
		    {"the count ended",
		     []
		     {
			     DStatusScreen *screen = StatusScreen();
			     if (screen == nullptr || IntField(screen, "sp_state") != 10) return false;
			     KeyToStatistics();
			     return true;
		     }},
		    {"the way on",
		     []
		     {
			     DStatusScreen *screen = StatusScreen();
			     if (screen == nullptr || IntField(screen, "CurState") != 1) return false;
			     // The pointer blinks: wait for a frame that shows it.
			     const std::vector<FDrawnPatch> frame = DrawnFrame();
			     const FDrawnPatch *pointer = Find(frame, "WIURH0");
			     if (pointer == nullptr) pointer = Find(frame, "WIURH1");
			     if (pointer == nullptr) return false;
			     Result.WayScreen = Names(frame);
			     Result.SplatAt = PlaceOf(Find(frame, "WISPLAT"));
			     Result.SplatOnE1M1 = Result.SplatAt == PlaceFor("WISPLAT", 185, 164);
			     Result.PointerAt = PlaceOf(pointer);
			     Result.PointerOnE1M2 = Result.PointerAt == PlaceFor(pointer->Name.c_str(), 148, 143);
			     KeyToStatistics();
			     return true;
		     }},
		    {"E1M2",
		     []
		     {
			     if (StepTics % 5 == 0) KeyToStatistics();
			     return (Result.E1M2Loaded = InLevel("E1M2")) && StepTics > 5;
		     }},
		    {"E3M8 loaded", [] { return LoadMap("E3M8"); }},
		    {"the exit of E3M8", [] { return G_ExitLevel(CurrentLevel, 0, false), true; }},
		    {"E3TEXT",
		     []
		     {
			     DIntermissionScreenText *text = Running<DIntermissionScreenText>();
			     if (text == nullptr || text->mTicker < 3)
			     {
				     if (StepTics % 4 == 0) KeyToStatistics();
				     return false;
			     }
			     Result.E3TextOverItsFlat = text->mText == FString(GStringTable.GetString("E3TEXT")) + "\n" &&
			                                TextureName(text->mBackground) == "MFLR8_4" && text->mFlatfill;
			     PostKey();
			     return true;
		     }},
		    {"the scroller",
		     []
		     {
			     DIntermissionScreenScroller *scroller = Running<DIntermissionScreenScroller>();
			     if (scroller == nullptr)
			     {
				     if (Running<DIntermissionScreenText>() != nullptr && StepTics % 5 == 0) PostKey();
				     return false;
			     }
			     if (scroller->mTicker < 3) return false;
			     Result.ScrollerPictures =
			         TextureName(scroller->mPicture1) + " then " + TextureName(scroller->mPicture2);
			     Result.ScrollerMusic = scroller->mMusic.GetText();
			     // Before the scroll starts, the first picture fills the screen and the second
			     // waits a screen's width to its left.
			     const std::vector<FDrawnPatch> frame = DrawnFrame();
			     const FDrawnPatch *first = Find(frame, "PFUB2"), *second = Find(frame, "PFUB1");
			     Result.ScrollerLeftToRight =
			         first != nullptr && second != nullptr && first->Left == 0 && second->Right == 0;
			     // A key ends the scroll at once.
			     PostKey();
			     return true;
		     }},
		    {"the end spelled out",
		     []
		     {
			     DIntermissionScreen *screen = RunningScreen();
			     if (screen == nullptr || Running<DIntermissionScreenScroller>() != nullptr) return false;
			     const std::vector<FDrawnPatch> frame = DrawnFrame();
			     for (const FDrawnPatch &p : frame)
			     {
				     if (p.Name.compare(0, 3, "END") != 0 || p.Name.size() != 4) continue;
				     // Each letter's picture where it is meant to stand, at 108,68 with its offsets.
				     const std::string seen =
				         p.Name +
				         (PlaceOf(&p) == PlaceFor(p.Name.c_str(), 108, 68) ? " in place"
				                                                           : " at " + PlaceOf(&p)) +
				         " over " + TextureName(screen->mBackground);
				     if (Result.EndLetters.empty() || Result.EndLetters.back() != seen)
					     Result.EndLetters.push_back(seen);
			     }
			     return StepTics > 60;
		     }},
		    {"the last screen stays",
		     []
		     {
			     if (StepTics < 70) return false;
			     Result.LastScreenStays = gamestate == GameState_Cutscene && RunningScreen() != nullptr;
			     return true;
		     }},
		    {"quit", [] { return C_DoCommand("quit"), true; }},
		};
	}
} // namespace

// Every game tic walks the console's delayed commands: the step command runs after each and
// queues itself again.
CCMD(intermissionflow1_drive)
{
	QueueCommandString("wait 1; intermissionflow1_step");
}

CCMD(intermissionflow1_step)
{
	QueueCommandString("wait 1; intermissionflow1_step");
	DrivenTic();
}

TEST(IntermissionFlow, Freedoom1EpisodeMapsAndTheBunnyEnding)
{
	flowtest::InOwnProcess(
	    [&]
	    {
		    const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom1.wad";
		    TARVEX_REQUIRE(std::filesystem::exists(wad), "freedoom1.wad is missing");
		    const std::filesystem::path home = testsupport::MakeHome("tarvex_interflow1_");
		    setenv("HOME", home.string().c_str(), 1);
		    unsetenv("DISPLAY");
		    unsetenv("WAYLAND_DISPLAY");
		    const std::string binary = TARVEX_BINARY;
		    ProgramDir = binary.substr(0, binary.rfind('/') + 1).c_str();
		    BuildSteps();
		    const char *argv[] = {
		        "tarvex", "-iwad", wad.c_str(), "-nosound", "+i_timescale", "10", "+intermissionflow1_drive"};
		    ProgramArgs.SetArgs(int(sizeof(argv) / sizeof(argv[0])), const_cast<char **>(argv));
		    const int result = D_EngineMain();
		    EXPECT_EQ(FailedStep, "");
		    EXPECT_EQ(result, 0);
		    // The count over the map of episode 1, without the marks of the way on.
		    ASSERT_FALSE(Result.CountScreen.empty());
		    EXPECT_EQ(Result.CountScreen[0], "WIMAP0");
		    for (const char *mark : {"WISPLAT", "WIURH0", "WIURH1", "WIENTER"})
			    EXPECT_EQ(std::count(Result.CountScreen.begin(), Result.CountScreen.end(), mark), 0) << mark;
		    EXPECT_EQ(std::count(Result.CountScreen.begin(), Result.CountScreen.end(), "WIF"), 1);
		    // The way on: the map, the splat on the finished level, the pointer on the next, "entering"
		    // and E1M2's name.
		    ASSERT_FALSE(Result.WayScreen.empty());
		    EXPECT_EQ(Result.WayScreen[0], "WIMAP0");
		    EXPECT_TRUE(Result.SplatOnE1M1) << Result.SplatAt;
		    EXPECT_TRUE(Result.PointerOnE1M2) << Result.PointerAt;
		    EXPECT_EQ(std::count(Result.WayScreen.begin(), Result.WayScreen.end(), "WIENTER"), 1);
		    EXPECT_EQ(std::count(Result.WayScreen.begin(), Result.WayScreen.end(), "WILV01"), 1);
		    EXPECT_TRUE(Result.E1M2Loaded);
		    EXPECT_TRUE(Result.E3TextOverItsFlat);
		    EXPECT_EQ(Result.ScrollerPictures, "PFUB2 then PFUB1");
		    EXPECT_EQ(Result.ScrollerMusic, "D_BUNNY");
		    EXPECT_TRUE(Result.ScrollerLeftToRight);
		    // "THE END" a letter at a time at the middle of the last picture.
		    std::vector<std::string> letters;
		    for (int i = 0; i <= 6; i++)
			    letters.push_back("END" + std::to_string(i) + " in place over PFUB1");
		    EXPECT_EQ(Result.EndLetters, letters);
		    EXPECT_TRUE(Result.LastScreenStays);
		    std::filesystem::remove_all(home);
	    });
}
