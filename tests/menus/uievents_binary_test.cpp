// The built tarvex on the private X server (run-with-display.sh), with the pointer moved and a key
// pressed by xdotool over its window: a script's UI event handler sees the pointer where it is on
// the screen and the key by its GUI key code. Without that server the test is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "keyedsession.h"
#include "privateserver.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"
#include "thingpictures.h"

namespace
{
	std::string ReadFile(const std::filesystem::path &path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}
} // namespace

TEST(UiEventsBinary, AUiHandlerSeesThePointersScreenPlaceAndTheKeysCode)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(testsupport::RunCommand("command -v xdotool >/dev/null").Status == 0,
	               "xdotool is not installed: run tools/install-deps.sh");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_uievents_");
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "probe.wad",
	    {{"KSCRIPT", "version \"4.13\"\n"
	                 "class UiProbe : EventHandler\n"
	                 "{\n"
	                 "\toverride void OnRegister() { IsUiProcessor = true; RequireMouse = true; }\n"
	                 "\toverride bool UiProcess(UiEvent e)\n"
	                 "\t{\n"
	                 "\t\tif (e.Type == UiEvent.Type_MouseMove)\n"
	                 "\t\t\tConsole.Printf(\"uimouse %d %d\", e.MouseX, e.MouseY);\n"
	                 "\t\telse if (e.Type == UiEvent.Type_KeyDown)\n"
	                 "\t\t\tConsole.Printf(\"uikey %s %d\", e.KeyString, e.KeyChar);\n"
	                 "\t\treturn false;\n"
	                 "\t}\n"
	                 "}\n"},
	     {"MAPINFO", "gameinfo { AddEventHandlers = \"UiProbe\" }\n"}}));
	// Each step waits for the log line its input makes, however slowly a loaded machine draws.
	std::ofstream(home / "run.sh")
	    << testsupport::KeyedSessionScript(home, "-file probe.wad -nosound +map MAP01") << "w 'MAP01 - '\n"
	    << "xdotool mousemove --window \"$win\" 200 150\n"
	    << "for i in $(seq 60); do xdotool mousemove_relative -- 2 1; "
	       "grep -q '^uimouse' out.txt && break; sleep 0.5; done\n"
	    << "w '^uimouse'\n"
	    << "for i in $(seq 60); do xdotool key a; grep -q '^uikey' out.txt && break; sleep 0.5; done\n"
	    << "w '^uikey'\n"
	    << "kill $pid; wait $pid\n";
	const testsupport::FCommandResult r =
	    testsupport::RunCommand("timeout 240 sh '" + (home / "run.sh").string() + "' 2>&1");
	const std::string log = ReadFile(home / "out.txt");
	std::smatch mouse;
	ASSERT_TRUE(std::regex_search(log, mouse, std::regex("uimouse (-?[0-9]+) (-?[0-9]+)")))
	    << r.Output << log;
	// Screen pixels: the window's top left is 0 0, and the pointer stood well inside it.
	EXPECT_GT(std::stoi(mouse[1].str()), 100) << log;
	EXPECT_GT(std::stoi(mouse[2].str()), 50) << log;
	// A letter's GUI key code is its upper-case character.
	EXPECT_NE(log.find("uikey A 65"), std::string::npos) << r.Output << log;
	std::filesystem::remove_all(home);
}

// In play the key goes to the game: an input handler sees the key code, the character typed and,
// as the key's text, the key code's own byte.
TEST(UiEventsBinary, AnInputHandlerSeesTheKeyCodeTheCharacterAndTheCodesByte)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(testsupport::RunCommand("command -v xdotool >/dev/null").Status == 0,
	               "xdotool is not installed: run tools/install-deps.sh");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_inputevents_");
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "probe.wad",
	    {{"KSCRIPT",
	      "version \"4.13\"\n"
	      "class InputProbe : EventHandler\n"
	      "{\n"
	      "\toverride bool InputProcess(InputEvent e)\n"
	      "\t{\n"
	      "\t\tif (e.Type == InputEvent.Type_KeyDown)\n"
	      "\t\t\tConsole.Printf(\"inkey %d %d %d %d\", e.KeyScan, e.KeyChar, e.KeyString.Length(), "
	      "e.KeyString.ByteAt(0));\n"
	      "\t\treturn false;\n"
	      "\t}\n"
	      "}\n"},
	     {"MAPINFO", "gameinfo { AddEventHandlers = \"InputProbe\" }\n"}}));
	std::ofstream(home / "run.sh")
	    << testsupport::KeyedSessionScript(home, "-file probe.wad -nosound +map MAP01") << "w 'MAP01 - '\n"
	    << "for i in $(seq 60); do xdotool key a; grep -q '^inkey' out.txt && break; sleep 0.5; done\n"
	    << "w '^inkey'\n"
	    << "kill $pid; wait $pid\n";
	const testsupport::FCommandResult r =
	    testsupport::RunCommand("timeout 240 sh '" + (home / "run.sh").string() + "' 2>&1");
	const std::string log = ReadFile(home / "out.txt");
	// 'A' is key 30 of the keyboard's numbering; the character is the 'a' typed.
	EXPECT_NE(log.find("inkey 30 97 1 30"), std::string::npos) << r.Output << log;
	std::filesystem::remove_all(home);
}

// The game's back button picture stands in the menus' top left corner, and the left button let go
// over it goes back a menu: a click in another corner does nothing, the one on the button leaves
// the skill menu for the main menu.
TEST(UiEventsBinary, AClickOnTheMenusBackButtonGoesBackAMenu)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(testsupport::RunCommand("command -v xdotool >/dev/null").Status == 0,
	               "xdotool is not installed: run tools/install-deps.sh");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_backbutton_");
	ASSERT_TRUE(testsupport::WriteWad(home / "back.wad",
	                                  {{"BACKBTN", testsupport::SolidPatch(24, 176, 0, 0)},
	                                   {"MAPINFO", "gameinfo { MenuBackButton = \"BACKBTN\" }\n"}}));
	// The watcher prints the menu shown at every tic of a level; each click waits for the pointer's
	// move to be seen by moving it a little until the menu has had time to take it.
	std::ofstream(home / "run.sh")
	    << testsupport::KeyedSessionScript(home, "-file '" TARVEX_SOURCE_DIR
	                                             "/tests/menus/menuwatch_fixture' back.wad -nosound "
	                                             "+map MAP01")
	    << "m() { n=$(grep -c '^menu ' out.txt); \"$@\"; for i in $(seq 300); do "
	       "[ \"$(grep -c '^menu ' out.txt)\" -gt \"$n\" ] && return 0; sleep 0.1; done; echo \"no menu "
	       "after $*\"; }\n"
	    << "w 'MAP01 - '\n"
	    << "sleep 3\n"
	    << "m xdotool key Escape\n"
	    << "eval $(xdotool getwindowgeometry --shell \"$win\")\n"
	    << "echo \"window $WIDTH $HEIGHT\" >> out.txt\n"
	    << "xdotool mousemove --window \"$win\" $((WIDTH - 6)) $((HEIGHT - 6)); sleep 1\n"
	    << "xdotool mousemove --window \"$win\" $((WIDTH - 4)) $((HEIGHT - 4)); sleep 1\n"
	    << "xdotool click 1; sleep 1\n"
	    << "m xdotool key Return\n"
	    << "sleep 1\n"
	    << "xdotool mousemove --window \"$win\" 6 6; sleep 1; xdotool mousemove --window \"$win\" 4 4; sleep "
	       "1\n"
	    << "m xdotool click 1\n"
	    << "sleep 1\n"
	    << "kill $pid; wait $pid\n";
	const testsupport::FCommandResult r =
	    testsupport::RunCommand("timeout 240 sh '" + (home / "run.sh").string() + "' 2>&1");
	const std::string log = ReadFile(home / "out.txt");
	std::vector<std::string> shown;
	std::istringstream lines(log);
	for (std::string text; std::getline(lines, text);)
		if (text.rfind("menu ", 0) == 0) shown.push_back(text.substr(5));
	// In the level no menu, then the main menu, the skill menu and the main menu again.
	const std::vector<std::string> expected = {"None", "ListMenu", "ListMenu", "ListMenu"};
	EXPECT_EQ(shown, expected) << r.Output << log;
	std::filesystem::remove_all(home);
}

// With m_showinputgrid on, a text entry shows the character grid: the arrows pick a cell and Enter
// types its character; the grid's last cell ends the entry. Up from the top row wraps to the foot.
TEST(UiEventsBinary, TheInputGridTypesTheCharactersPickedWithTheArrows)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(testsupport::RunCommand("command -v xdotool >/dev/null").Status == 0,
	               "xdotool is not installed: run tools/install-deps.sh");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_inputgrid_");
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "grid.wad",
	    {{"MENUDEF", "OptionMenu \"GridProbe\" { TextField \"Macro\", \"chatmacro0\" }\n"}}));
	std::ofstream(home / "run.sh")
	    << testsupport::KeyedSessionScript(
	           home, "-file '" TARVEX_SOURCE_DIR "/tests/menus/menuwatch_fixture' grid.wad -nosound "
	                 "+set m_showinputgrid 1 +set chatmacro0 Pl +bind o \"openmenu GridProbe\" "
	                 "+bind p chatmacro0 +map MAP01")
	    << "m() { n=$(grep -c '^menu ' out.txt); xdotool key \"$1\"; for i in $(seq 300); do "
	       "[ \"$(grep -c '^menu ' out.txt)\" -gt \"$n\" ] && return 0; sleep 0.1; done; echo \"no menu "
	       "after $1\"; }\n"
	    << "w 'MAP01 - '\n"
	    << "sleep 3\n"
	    << "m o\n"
	    << "m Return\n"
	    << "sleep 1\n"
	    << "for key in Return Right Return Down Return Left Left Up Up; do xdotool key $key; sleep 0.5; "
	       "done\n"
	    << "m Return\n"
	    << "m Escape\n"
	    << "sleep 1\n"
	    << "for i in $(seq 20); do xdotool key p; grep -q '\"chatmacro0\" is' out.txt && break; sleep 0.5; "
	       "done\n"
	    << "w '\"chatmacro0\" is'\n"
	    << "kill $pid; wait $pid\n";
	const testsupport::FCommandResult r =
	    testsupport::RunCommand("timeout 240 sh '" + (home / "run.sh").string() + "' 2>&1");
	const std::string log = ReadFile(home / "out.txt");
	// A, then B to its right, then R below B; the entry ended by the grid's last cell, reached by
	// wrapping left from the first column and up from the top row.
	EXPECT_NE(log.find("\"chatmacro0\" is \"PlABR\""), std::string::npos) << r.Output << log;
	std::filesystem::remove_all(home);
}

// In the load menu F1 puts the selected save's file in place of its comment.
TEST(UiEventsBinary, F1InTheLoadMenuShowsTheSavesFileInPlaceOfItsComment)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(testsupport::RunCommand("command -v xdotool >/dev/null").Status == 0,
	               "xdotool is not installed: run tools/install-deps.sh");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_loadf1_");
	const std::filesystem::path saves = home / ".config/tarvex/savegames/doom.freedoom.phase2";
	std::filesystem::create_directories(saves);
	const std::string info = R"({"Engine": "TARVEX", "Save Version": 4560, "Title": "First",
		"Game WAD": "freedoom2.wad", "Creation Time": "2027-01-04 12:00:00", "Comment": "MAP01"})";
	testsupport::TempDir scratch;
	ASSERT_TRUE(testsupport::MakeZip(scratch, (saves / "save00.kds").string(),
	                                 {{"info.json", std::vector<uint8_t>(info.begin(), info.end())}}));
	// Each comment the menu holds, once, as it changes.
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "probe.wad", {{"KSCRIPT", "version \"4.13\"\n"
	                                     "class CommentProbe : StaticEventHandler\n"
	                                     "{\n"
	                                     "\tui String last;\n"
	                                     "\toverride void UiTick()\n"
	                                     "\t{\n"
	                                     "\t\tString now = SavegameManager.GetManager().SaveCommentString;\n"
	                                     "\t\tif (now == last) return;\n"
	                                     "\t\tlast = now;\n"
	                                     "\t\tnow.Replace(\"\\n\", \" \");\n"
	                                     "\t\tConsole.Printf(\"comment %s\", now);\n"
	                                     "\t}\n"
	                                     "}\n"},
	                         {"MAPINFO", "gameinfo { AddEventHandlers = \"CommentProbe\" }\n"}}));
	std::ofstream(home / "run.sh")
	    << testsupport::KeyedSessionScript(home, "-file probe.wad -nosound +map MAP01 +menu_load")
	    << "w '^comment 2027'\n"
	    << "for i in $(seq 60); do xdotool key F1; grep -q '^comment File on disk' out.txt && break; "
	       "sleep 0.5; done\n"
	    << "w '^comment File on disk'\n"
	    << "kill $pid; wait $pid\n";
	const testsupport::FCommandResult r =
	    testsupport::RunCommand("timeout 240 sh '" + (home / "run.sh").string() + "' 2>&1");
	const std::string log = ReadFile(home / "out.txt");
	EXPECT_NE(log.find("comment 2027-01-04 12:00:00 MAP01\n"), std::string::npos) << r.Output << log;
	EXPECT_NE(log.find("comment File on disk: " + (saves / "save00.kds").string() + "\n"), std::string::npos)
	    << r.Output << log;
	std::filesystem::remove_all(home);
}
