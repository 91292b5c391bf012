// A mod's intermission text screen in this process: the colour its MAPINFO names for the text is
// the one the program knows by that name once it has started, not the untranslated one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ownprocess.h"
#include "framework/console/dispatch.h"
#include "framework/console/utilitycommands.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/utility/paths.h"
#include "framework/utility/programargs.h"
#include "game/enginemain.h"
#include "presentation/menus/intermissiondefs.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	int ReadColor = -100;
} // namespace

// The command line's commands run during the start-up; the check waits for the first game tic,
// when every definition has been read.
CCMD(intermissioncolor_drive)
{
	QueueCommandString("wait 1; intermissioncolor_check");
}

CCMD(intermissioncolor_check)
{
	FIntermissionDescriptor *desc = FindIntermission(FName("ColorSeq"));
	if (desc != nullptr && desc->mActions.Size() > 0 &&
	    desc->mActions[0]->mKind == EIntermissionKind::TextScreen)
		ReadColor = static_cast<FIntermissionActionTextscreen *>(desc->mActions[0])->mTextColor;
	C_DoCommand("quit");
}

TEST(IntermissionFlow, ATextScreensTextColorIsTheNamedColour)
{
	flowtest::InOwnProcess(
	    [&]
	    {
		    const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		    TARVEX_REQUIRE(std::filesystem::exists(wad), "freedoom2.wad is missing");
		    const std::filesystem::path home = testsupport::MakeHome("tarvex_intercolor_");
		    setenv("HOME", home.string().c_str(), 1);
		    unsetenv("DISPLAY");
		    unsetenv("WAYLAND_DISPLAY");
		    std::filesystem::create_directories(home / "mod");
		    std::ofstream(home / "mod" / "mapinfo.txt")
		        << "intermission ColorSeq\n{\n\tTextScreen { Text = \"Hello\" TextColor = \"Red\" }\n}\n";
		    const std::string binary = TARVEX_BINARY;
		    ProgramDir = binary.substr(0, binary.rfind('/') + 1).c_str();
		    const std::string modArg = (home / "mod").string();
		    const char *argv[] = {"tarvex",
		                          "-iwad",
		                          wad.c_str(),
		                          "-file",
		                          modArg.c_str(),
		                          "-nosound",
		                          "+intermissioncolor_drive"};
		    ProgramArgs.SetArgs(int(sizeof(argv) / sizeof(argv[0])), const_cast<char **>(argv));
		    const int result = D_EngineMain();
		    EXPECT_EQ(result, 0);
		    EXPECT_EQ(ReadColor, int(CR_RED));
		    EXPECT_EQ(V_FindFontColor(FName("Red")), int(CR_RED));
	    });
}
