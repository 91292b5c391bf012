// The texts a player reads on freedoom2's option menus: the program starts as it does for a
// player, and at the title the sound, mouse and video options are opened and drawn headless into
// a draw list. Each glyph drawn is turned back into its character through the small font the
// option menus draw with, and the glyphs of one row make that row's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ownprocess.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/fonts/font.h"
#include "framework/console/dispatch.h"
#include "framework/menu/menu.h"
#include "framework/textures/gametexture.h"
#include "framework/utility/paths.h"
#include "framework/utility/programargs.h"
#include "framework/utility/services/fontservice.h"
#include "game/enginemain.h"
#include "game/ticrunner.h"
#include "simulation/records/gameglobals.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	bool Done = false;
	// Each menu's rows, top to bottom, in upper case.
	std::map<std::string, std::vector<std::string>> Rows;

	std::vector<std::string> ReadRows(const FDrawList2D &list)
	{
		// A lower-case letter the font lacks is drawn with its capital's picture.
		std::map<const FGameTexture *, char> characters;
		for (int c = 126; c > 32; c--)
			if (FGameTexture *glyph = SmallFont->GetChar(c, 0, nullptr)) characters[glyph] = char(toupper(c));
		struct FGlyph
		{
			float X, Y;
			char C;
		};
		std::vector<FGlyph> glyphs;
		for (const F2DCommand &cmd : list.Commands)
		{
			auto found = characters.find(cmd.Texture);
			if (found == characters.end() || cmd.VertCount == 0) continue;
			// Glyphs drawn alike one after another share one command, four corners each.
			for (int i = 0; i + 3 < cmd.VertCount; i += 4)
			{
				float x = 1e9f, y = 1e9f;
				for (int k = 0; k < 4; k++)
				{
					const F2DVertex &v = list.Vertices[unsigned(cmd.VertIndex + i + k)];
					x = std::min(x, v.x);
					y = std::min(y, v.y);
				}
				glyphs.push_back({x, y, found->second});
			}
		}
		// The glyphs of one row share their top within a few pixels (the font's own offsets).
		std::sort(glyphs.begin(), glyphs.end(), [](const FGlyph &a, const FGlyph &b) { return a.Y < b.Y; });
		std::vector<std::vector<FGlyph>> rows;
		for (const FGlyph &g : glyphs)
		{
			if (rows.empty() || g.Y - rows.back().front().Y > 4) rows.emplace_back();
			rows.back().push_back(g);
		}
		std::vector<std::string> texts;
		for (std::vector<FGlyph> &row : rows)
		{
			std::sort(row.begin(), row.end(), [](const FGlyph &a, const FGlyph &b) { return a.X < b.X; });
			std::string text;
			for (const FGlyph &g : row)
				text += g.C;
			texts.push_back(text);
		}
		return texts;
	}

	void DrivenTic()
	{
		if (Done || (gamestate != GameState_TitlePage && gamestate != GameState_TitleLevel)) return;
		Done = true;
		for (const char *setting :
		     {"snd_sfxvolume 0.25", "m_sensitivity_x 1.5", "crosshair 1", "show_messages 1"})
			C_DoCommand(setting);
		FDrawList2D *saved = Screen2D;
		for (const char *name : {"SoundOptions", "MouseOptions", "VideoOptions"})
		{
			M_ClearMenus();
			M_OpenMenu(FName(name), -1);
			FDrawList2D list;
			list.Begin(640, 400);
			Screen2D = &list;
			M_Drawer();
			list.End();
			Screen2D = saved;
			Rows[name] = ReadRows(list);
		}
		M_ClearMenus();
		C_DoCommand("quit");
	}

	// The row that begins with the label, or an empty text.
	std::string RowOf(const std::string &menu, const std::string &label)
	{
		for (const std::string &row : Rows[menu])
			if (row.rfind(label, 0) == 0) return row;
		return "";
	}

	std::string AllRows(const std::string &menu)
	{
		std::string all;
		for (const std::string &row : Rows[menu])
			all += row + "\n";
		return all;
	}
} // namespace

// Every game tic walks the console's delayed commands: the step command runs after each and
// queues itself again.
CCMD(menutexts_drive)
{
	QueueCommandString("wait 1; menutexts_step");
}

CCMD(menutexts_step)
{
	QueueCommandString("wait 1; menutexts_step");
	DrivenTic();
}

TEST(MenuTexts, SlidersShowTheirValuesAndOptionsTheirChoices)
{
	flowtest::InOwnProcess(
	    [&]
	    {
		    const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		    TARVEX_REQUIRE(std::filesystem::exists(wad), "freedoom2.wad is missing");
		    const std::filesystem::path home = testsupport::MakeHome("tarvex_menutexts_");
		    setenv("HOME", home.string().c_str(), 1);
		    unsetenv("DISPLAY");
		    unsetenv("WAYLAND_DISPLAY");
		    const std::string binary = TARVEX_BINARY;
		    ProgramDir = binary.substr(0, binary.rfind('/') + 1).c_str();
		    const char *argv[] = {"tarvex", "-iwad", wad.c_str(), "-nosound", "+menutexts_drive"};
		    ProgramArgs.SetArgs(int(sizeof(argv) / sizeof(argv[0])), const_cast<char **>(argv));
		    EXPECT_EQ(D_EngineMain(), 0);
		    ASSERT_TRUE(Done);

		    // Label, bar and value run together: the glyphs carry no spaces.
		    const struct
		    {
			    const char *Menu, *Label, *End;
		    } cases[] = {
		        {"SoundOptions", "SOUNDEFFECTS", "0.25"},
		        {"MouseOptions", "TURNINGSPEED", "1.50"},
		        {"VideoOptions", "CROSSHAIR", "CROSS"},
		        {"VideoOptions", "SHOWMESSAGES", "ON"},
		    };
		    for (const auto &c : cases)
		    {
			    const std::string row = RowOf(c.Menu, c.Label);
			    ASSERT_FALSE(row.empty()) << c.Label << " in\n" << AllRows(c.Menu);
			    EXPECT_TRUE(row.size() >= strlen(c.End) &&
			                row.compare(row.size() - strlen(c.End), std::string::npos, c.End) == 0)
			        << row;
		    }
		    for (const char *menu : {"SoundOptions", "MouseOptions", "VideoOptions"})
		    {
			    const std::string all = AllRows(menu);
			    EXPECT_EQ(all.find('%'), std::string::npos) << all;
		    }
		    std::filesystem::remove_all(home);
	    });
}
