// Every menu of freedoom2 drawn headless into a draw list, against its golden: the program starts
// as it does for a player, and at the title each menu the base archive and the game define is
// opened on its own and drawn once; each draw command is written as a line (its texture, blend,
// translation, colour and the box of its vertices). The goldens are in menudrawlists.txt beside
// this file; TARVEX_UPDATE_GOLDENS=1 writes them anew after a deliberate change.
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ownprocess.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/console/dispatch.h"
#include "framework/menu/menu.h"
#include "framework/menu/menudescriptor.h"
#include "framework/textures/gametexture.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/paths.h"
#include "framework/utility/programargs.h"
#include "game/enginemain.h"
#include "game/ticrunner.h"
#include "simulation/records/gameglobals.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	std::string Drawn;
	bool Done = false;

	// Menus whose picture depends on what is not the same from run to run: the quit prompt picks
	// its message at random.
	bool Unsteady(const char *name)
	{
		return strcasecmp(name, "QuitMenu") == 0;
	}

	struct FLine
	{
		std::string Texture;
		int Kind, DrawType, Translation, DrawMode, Count = 1;
		uint32_t Color;
		float X0, Y0, X1, Y1;
	};

	// A line per draw command; the glyphs of one text (unnamed textures drawn alike one after
	// another) make one line with their count and the box around them all.
	std::string Describe(const FDrawList2D &list)
	{
		std::vector<FLine> lines;
		for (const F2DCommand &cmd : list.Commands)
		{
			FLine line{cmd.Texture != nullptr ? cmd.Texture->Name.GetText() : "-",
			           int(cmd.Kind),
			           int(cmd.DrawType),
			           int(cmd.Translation),
			           int(cmd.DrawMode),
			           1,
			           cmd.VertCount > 0 ? list.Vertices[unsigned(cmd.VertIndex)].color0 : 0,
			           1e9f,
			           1e9f,
			           -1e9f,
			           -1e9f};
			for (int i = 0; i < cmd.VertCount; i++)
			{
				const F2DVertex &v = list.Vertices[unsigned(cmd.VertIndex + i)];
				line.X0 = std::min(line.X0, v.x);
				line.Y0 = std::min(line.Y0, v.y);
				line.X1 = std::max(line.X1, v.x);
				line.Y1 = std::max(line.Y1, v.y);
			}
			FLine *last = lines.empty() ? nullptr : &lines.back();
			if (last != nullptr && line.Texture.empty() && last->Texture.empty() && last->Kind == line.Kind &&
			    last->Translation == line.Translation && last->DrawMode == line.DrawMode &&
			    last->Color == line.Color && line.Y0 == last->Y0)
			{
				last->Count++;
				last->X0 = std::min(last->X0, line.X0);
				last->X1 = std::max(last->X1, line.X1);
				last->Y1 = std::max(last->Y1, line.Y1);
				continue;
			}
			lines.push_back(line);
		}
		std::string out;
		for (const FLine &line : lines)
		{
			char text[256];
			snprintf(text, sizeof(text),
			         "  %d %d %s x%d trans %d mode %d color %08x (%.2f,%.2f)-(%.2f,%.2f)\n", line.Kind,
			         line.DrawType, line.Texture.empty() ? "glyphs" : line.Texture.c_str(), line.Count,
			         line.Translation, line.DrawMode, unsigned(line.Color), double(line.X0), double(line.Y0),
			         double(line.X1), double(line.Y1));
			out += text;
		}
		return out;
	}

	void DrawEveryMenu()
	{
		std::vector<std::string> names;
		TMapIterator<FName, DMenuDescriptor *> it(MenuDescriptors);
		TMapIterator<FName, DMenuDescriptor *>::Pair *pair;
		while (it.Next(pair))
			names.push_back(pair->Key.GetChars());
		std::sort(names.begin(), names.end(),
		          [](const std::string &a, const std::string &b)
		          { return strcasecmp(a.c_str(), b.c_str()) < 0; });
		FDrawList2D *saved = Screen2D;
		for (const std::string &name : names)
		{
			if (Unsteady(name.c_str())) continue;
			M_ClearMenus();
			M_OpenMenu(FName(name.c_str()), -1);
			FDrawList2D list;
			list.Begin(640, 400);
			Screen2D = &list;
			M_Drawer();
			list.End();
			Screen2D = saved;
			Drawn += name + (CurrentMenu != nullptr ? "\n" : " (opens nothing)\n") + Describe(list);
		}
		M_ClearMenus();
	}

	void DrivenTic()
	{
		if (Done || (gamestate != GameState_TitlePage && gamestate != GameState_TitleLevel)) return;
		Done = true;
		DrawEveryMenu();
		C_DoCommand("quit");
	}
} // namespace

// Every game tic walks the console's delayed commands: the step command runs after each and
// queues itself again.
CCMD(menudrawlist_drive)
{
	QueueCommandString("wait 1; menudrawlist_step");
}

CCMD(menudrawlist_step)
{
	QueueCommandString("wait 1; menudrawlist_step");
	DrivenTic();
}

TEST(MenuDrawLists, EveryMenuOfFreedoom2DrawsAsItsGolden)
{
	flowtest::InOwnProcess(
	    [&]
	    {
		    const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		    TARVEX_REQUIRE(std::filesystem::exists(wad), "freedoom2.wad is missing");
		    const std::filesystem::path home = testsupport::MakeHome("tarvex_menudraw_");
		    setenv("HOME", home.string().c_str(), 1);
		    unsetenv("DISPLAY");
		    unsetenv("WAYLAND_DISPLAY");
		    const std::string binary = TARVEX_BINARY;
		    ProgramDir = binary.substr(0, binary.rfind('/') + 1).c_str();
		    const std::string savedir = (home / "saves").string();
		    const char *argv[] = {"tarvex",   "-iwad",         wad.c_str(),          "-nosound",
		                          "-savedir", savedir.c_str(), "+menudrawlist_drive"};
		    ProgramArgs.SetArgs(int(sizeof(argv) / sizeof(argv[0])), const_cast<char **>(argv));
		    EXPECT_EQ(D_EngineMain(), 0);
		    ASSERT_TRUE(Done);

		    const std::filesystem::path golden =
		        std::filesystem::path(TARVEX_SOURCE_DIR) / "tests" / "menus" / "flow" / "menudrawlists.txt";
		    if (getenv("TARVEX_UPDATE_GOLDENS") != nullptr) std::ofstream(golden, std::ios::binary) << Drawn;
		    std::ifstream in(golden, std::ios::binary);
		    const std::string expected((std::istreambuf_iterator<char>(in)),
		                               std::istreambuf_iterator<char>());
		    if (Drawn != expected)
		    {
			    // The first line that differs, with the menu it belongs to.
			    size_t at = 0, menu = 0;
			    while (at < Drawn.size() && at < expected.size() && Drawn[at] == expected[at])
			    {
				    if (Drawn[at] == '\n' && at + 1 < Drawn.size() && Drawn[at + 1] != ' ') menu = at + 1;
				    at++;
			    }
			    ADD_FAILURE() << "the draw lists differ from " << golden << " in:\n"
			                  << Drawn.substr(menu, Drawn.find('\n', at) - menu) << "\nexpected:\n"
			                  << expected.substr(menu, expected.find('\n', at) - menu);
		    }
		    std::filesystem::remove_all(home);
	    });
}
