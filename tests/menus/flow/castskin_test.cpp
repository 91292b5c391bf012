// The cast call's player in this process: with a skin worn (an S_SKIN WAD and `skin`), the player
// class walks on in the skin's sprite and the console player's colours; a mod's MAPINFO ends
// MAP01 into a cast of the player alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "flowsteps.h"
#include "ownprocess.h"
#include "framework/console/dispatch.h"
#include "framework/console/utilitycommands.h"
#include "framework/textures/translationtables.h"
#include "framework/utility/paths.h"
#include "framework/utility/programargs.h"
#include "game/enginemain.h"
#include "game/gameflow.h"
#include "game/ticrunner.h"
#include "intermissionscreens.h"
#include "skipunlessci.h"
#include "testerskin.h"
#include "testhome.h"

using namespace InterScreens;

using namespace flowtest;

namespace
{
	// The cast step fills this while the engine runs, and the test reads it once D_EngineMain has
	// returned. If that step never completes, the empty Member and the Skin of -1 fail the checks.
	struct FResult
	{
		std::string Member, Drawn;
		int Skin = -1;
		int Translation = 0;
	} Result;

	void BuildSteps()
	{
		Steps = {
		    {"the title",
		     [] { return gamestate == GameState_TitlePage || gamestate == GameState_TitleLevel; }},
		    {"MAP01 loaded",
		     []
		     {
			     // Arriving is not enough: the step passes on its sixth tic at the earliest, so
			     // the exit is not asked for right at the level's start.
			     if (InLevel("MAP01")) return StepTics > 5;
			     // Asks on tics 1, 36, 71 and so on, so a request that came to nothing is repeated
			     // without flooding the console.
			     if (StepTics % 35 == 1) C_DoCommand("map MAP01");
			     return false;
		     }},
		    {"the exit", [] { return G_ExitLevel(CurrentLevel, 0, false), true; }},
		    {"the player in the cast",
		     []
		     {
			     DIntermissionScreenCast *cast = Running<DIntermissionScreenCast>();
			     // The null tests must come first, as the later ones read through the pointer.
			     // Until the cast has ticked three times, the step keeps sending keys to get past
			     // the screens before it.
			     if (cast == nullptr || cast->mCastClass == nullptr || cast->mTicker < 3)
			     {
				     if (StepTics % 4 == 0) KeyToStatistics();
				     if (Running<DIntermissionScreenText>() != nullptr && StepTics % 5 == 0) PostKey();
				     return false;
			     }
			     Result.Member = cast->mCastClass->TypeName.GetChars();
			     Result.Skin = cast->CastSkin();
			     Result.Translation = cast->mCastTranslation;
			     // There is no break, so the last matching patch of the frame wins. PLAY is
			     // accepted too, so that a player drawn without the skin fails the test with that
			     // sprite's name in the message.
			     for (const FDrawnPatch &p : DrawnFrame())
				     if (p.Name.compare(0, 4, "TSKN") == 0 || p.Name.compare(0, 4, "PLAY") == 0)
					     Result.Drawn = p.Name;
			     return true;
		     }},
		    {"quit", [] { return C_DoCommand("quit"), true; }},
		};
	}
} // namespace

// Every game tic walks the console's delayed commands: the step command runs after each and
// queues itself again.
CCMD(castskin_drive)
{
	QueueCommandString("wait 1; castskin_step");
}

CCMD(castskin_step)
{
	// Queued before the step runs, since a step that is out of tics leaves RunStepTic by an
	// exception.
	QueueCommandString("wait 1; castskin_step");
	flowtest::RunStepTic(1500);
}

TEST(IntermissionFlow, TheCastsPlayerWearsTheConsolePlayersSkin)
{
	flowtest::InOwnProcess(
	    [&]
	    {
		    const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		    TARVEX_REQUIRE(std::filesystem::exists(wad), "freedoom2.wad is missing");
		    const std::filesystem::path home = testsupport::MakeHome("tarvex_castskin_");
		    setenv("HOME", home.string().c_str(), 1);
		    unsetenv("DISPLAY");
		    unsetenv("WAYLAND_DISPLAY");
		    const std::filesystem::path skins = home / "skins.wad";
		    ASSERT_TRUE(flowtest::WriteTesterSkinWad(skins));
		    std::filesystem::create_directories(home / "mod");
		    // The stream is a temporary, so the file is flushed and closed at the end of this
		    // statement, before the engine starts.
		    std::ofstream(home / "mod" / "mapinfo.txt")
		        << "map MAP01 lookup \"HUSTR_1\"\n{\n\tnext = \"EndGameC\"\n\tcluster = 5\n}\n"
		           "intermission Doom2Cast\n{\n\tcast { CastClass = \"DoomPlayer\" CastName = \"$CC_HERO\" "
		           "}\n}\n";
		    const std::string binary = TARVEX_BINARY;
		    // Keeps the slash: "/a/b/tarvex" gives "/a/b/".
		    ProgramDir = binary.substr(0, binary.rfind('/') + 1).c_str();
		    BuildSteps();
		    // Named strings, because argv holds pointers into them for the whole engine run.
		    const std::string skinsArg = skins.string(), modArg = (home / "mod").string();
		    const char *argv[] = {"tarvex",       "-iwad",        wad.c_str(),      "-file", skinsArg.c_str(),
		                          "-file",        modArg.c_str(), "-nosound",       "+skin", "tester",
		                          "+i_timescale", "10",           "+castskin_drive"};
		    ProgramArgs.SetArgs(int(sizeof(argv) / sizeof(argv[0])), const_cast<char **>(argv));
		    const int result = D_EngineMain();
		    // Checked first, so a run that got stuck names its step before the result checks fail.
		    EXPECT_EQ(FailedStep, "");
		    EXPECT_EQ(result, 0);
		    EXPECT_EQ(Result.Member, "DoomPlayer");
		    EXPECT_EQ(Result.Skin, 1);
		    EXPECT_EQ(Result.Drawn.compare(0, 4, "TSKN"), 0) << Result.Drawn;
		    EXPECT_EQ(Result.Translation, TRANSLATION(TRANSLATION_Players, 0));
		    std::filesystem::remove_all(home);
	    });
}
