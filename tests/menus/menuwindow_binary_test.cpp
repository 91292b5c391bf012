// freedoom2 played through the menus of the tarvex program on a window of its own X server
// (run-with-display.sh), with the keys a player presses sent by xdotool: Escape, New Game, the
// default skill, a save under a typed title, a few steps, the load of that save and the quit
// prompt answered no and then yes. The player's position, printed by a bound key, shows that the
// load went back to where the save was made; in the level, the next key waits for the menu that
// menuwatch_fixture reports shown. A screenshot of the main menu on that window is
// compared pixel for pixel with menupicture.py's picture of the same patches, both skull frames
// seen; so are MAP01's statistics screen, Freedoom 1's episode map screens and the cast call with
// the pictures statspicture.py, waypicture.py and castpicture.py make, and the exit texts and
// the bunny ending with finalepicture.py's. Without that server the tests are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "commandrun.h"
#include "dmxsound.h"
#include "keyedsession.h"
#include "pngread.h"
#include "programshots.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"
#include "thingpictures.h"
#include "privateserver.h"

namespace
{
	std::string ReadFile(const std::filesystem::path &path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	// The screenshots a run left in its home, in the order they were taken.
	std::vector<std::vector<uint8_t>> Screenshots(const std::filesystem::path &home)
	{
		int w = 0, h = 0;
		std::vector<std::vector<uint8_t>> pictures = testsupport::AllShots(home, w, h);
		for (std::vector<uint8_t> &picture : pictures)
			if (picture.size() != size_t(640) * 400 * 3) picture.clear();
		return pictures;
	}

	// The program on the private server's window, in `home`, with no other WAD folder.
	testsupport::FCommandResult RunOnWindow(const std::string &args, const std::filesystem::path &home)
	{
		return testsupport::FProgramRun(args).TimeLimit(120).Home(home).KeepDisplay().WadDir({}).Run();
	}

	// The positions `currentpos` printed, in order.
	std::vector<std::string> Positions(const std::string &log)
	{
		std::vector<std::string> found;
		const std::regex line("Current player position: \\(([^)]*)\\)");
		for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
			found.push_back((*it)[1]);
		return found;
	}
} // namespace

TEST(MenuWindowBinary, KeysOnTheWindowStartSaveLoadAndQuitAGame)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(testsupport::RunCommand("command -v xdotool >/dev/null").Status == 0,
	               "xdotool is not installed: run tools/install-deps.sh");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_menuwindow_");
	// On the title page each key waits two seconds for the frames that take it in: on a loaded
	// machine lavapipe's frames lag a second behind, and a key that arrives in the frame of the key
	// that opens a menu goes to the game, not to that menu. In the level, the menu watcher's line
	// for the menu a key opened is the sign that the next key finds it.
	std::ofstream(home / "run.sh")
	    << "cd '" << home.string() << "'\n"
	    << "HOME='" << home.string() << "' '" TARVEX_BINARY "' -iwad '" TARVEX_TEST_DATA_DIR
	    << "/freedoom2.wad' -file '" TARVEX_SOURCE_DIR
	       "/tests/menus/menuwatch_fixture' -nosound -savedir saves "
	       "+'bind p currentpos' > out.txt 2>&1 &\n"
	    << "pid=$!\n"
	    // By class: the title changes to the game's name during the start-up, so a search by the
	    // first title may never see it on a slow machine.
	    << "win=$(timeout 60 xdotool search --sync --onlyvisible --class tarvex | head -1)\n"
	    << "[ -n \"$win\" ] || { echo nowindow; kill $pid; exit 1; }\n"
	    << "xdotool windowfocus --sync \"$win\" 2>/dev/null || true\n"
	    << "k() { for key in \"$@\"; do xdotool key \"$key\"; sleep 2; done; }\n"
	    // Waits until the log has a line with the text, at least as many as asked: a loaded
	    // machine takes seconds more to load a level or write a save than a fixed pause allows.
	    << "w() { for i in $(seq 300); do [ \"$(grep -c \"$1\" out.txt)\" -ge \"${2:-1}\" ] && return 0; "
	       "sleep 0.2; done; echo \"no $1\"; }\n"
	    // A key whose effect the log shows: the wait for that line is the wait for its frame.
	    << "kw() { xdotool key \"$1\"; w \"$2\" \"${3:-1}\"; }\n"
	    // A key that opens or closes a menu: the wait for the watcher's next line, which names the
	    // menu shown then (in the case of the name's first use, which may be a menu definition's).
	    << "km() { n=$(grep -c '^menu ' out.txt); xdotool key \"$1\"; for i in $(seq 300); do "
	       "[ \"$(grep -c '^menu ' out.txt)\" -gt \"$n\" ] && grep '^menu ' out.txt | tail -n 1 | "
	       "grep -qix \"menu $2\" && return 0; sleep 0.1; done; echo \"no menu $2 after $1\"; }\n"
	    // A menu's hotkey moves its cursor, and the key after it goes to the same menu.
	    << "kh() { xdotool key \"$1\"; sleep 0.5; }\n"
	    // The title page comes a moment after the start-up's last line.
	    << "w 'player 1 of 1'\n"
	    << "sleep 1\n"
	    << "k Escape n Return\n"
	    << "sleep 1\n"
	    // The level's start melts the screen, and keys pressed during the wipe are not the menu's.
	    << "kw Return 'MAP01 - '\n"
	    << "sleep 3\n"
	    << "km Escape ListMenu\n"
	    << "kh s\n"
	    << "km Return SaveMenu\n"
	    // Typed letters go to the slot's name once its text entry is the menu shown.
	    << "km Return TextEnterMenu\n"
	    << "sleep 0.5\n"
	    << "xdotool type --delay 120 menutest\n"
	    << "sleep 0.5\n"
	    << "kw Return 'Game saved.'\n"
	    << "kw p 'Current player position' 1\n"
	    << "xdotool keydown Up; sleep 1.5; xdotool keyup Up\n"
	    << "sleep 0.5\n"
	    << "kw p 'Current player position' 2\n"
	    << "km Escape ListMenu\n"
	    << "kh l\n"
	    << "km Return LoadMenu\n"
	    // The loaded level's start melts the screen too.
	    << "kw Return 'MAP01 - ' 2\n"
	    << "sleep 3\n"
	    << "kw p 'Current player position' 3\n"
	    << "km Escape ListMenu\n"
	    << "kh q\n"
	    << "km Return MessageBoxMenu\n"
	    // The box answered no goes back to the main menu, where the quit entry is chosen again.
	    << "km n ListMenu\n"
	    << "sleep 2\n"
	    << "kill -0 $pid && echo stayed\n"
	    << "kh q\n"
	    << "km Return MessageBoxMenu\n"
	    << "xdotool key y\n"
	    << "for i in $(seq 60); do kill -0 $pid 2>/dev/null || break; sleep 0.5; done\n"
	    << "kill -0 $pid 2>/dev/null && { echo hung; kill $pid; }\n"
	    << "wait $pid; echo \"status=$?\"\n";
	const testsupport::FCommandResult r =
	    testsupport::RunCommand("timeout 240 sh '" + (home / "run.sh").string() + "' 2>&1");
	const std::string log = ReadFile(home / "out.txt");
	EXPECT_NE(r.Output.find("stayed\n"), std::string::npos) << r.Output << log;
	EXPECT_NE(r.Output.find("status=0\n"), std::string::npos) << r.Output << log;

	EXPECT_NE(log.find("Game saved."), std::string::npos) << log;
	const std::filesystem::path save = home / "saves" / "save00.kds";
	ASSERT_TRUE(std::filesystem::exists(save)) << log;
	// The typed title is the savegame's.
	const testsupport::FCommandResult info =
	    testsupport::RunCommand("python3 -c 'import sys, zipfile; "
	                            "print(zipfile.ZipFile(sys.argv[1]).read(\"info.json\").decode())' '" +
	                            save.string() + "'");
	EXPECT_NE(info.Output.find("\"menutest\""), std::string::npos) << info.Output;

	// At the save, after walking, and after the load.
	const std::vector<std::string> at = Positions(log);
	ASSERT_EQ(at.size(), 3u) << log;
	EXPECT_NE(at[1], at[0]) << log;
	EXPECT_EQ(at[2], at[0]) << log;
	std::filesystem::remove_all(home);
}

TEST(MenuWindowBinary, TheMainMenuOnTheWindowIsTheWadsPatchesAtTheirPlaces)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_menupicture_");
	// Sixteen shots five tics apart: the skull changes its frame every eight tics. A shot is
	// taken at the start of the tic after its command, of the last frame drawn before, and a
	// loaded machine may draw one frame for many tics (every shot of a run at load 70 showed one
	// skull): with the menu open the clock runs at a quarter of its speed, so that a frame comes
	// in the time of a tic or two even there. The first frame with the menu (its patches' first
	// upload) may come only after several catch-up tics, and until then every shot is the
	// picture from before the menu, which "before", taken in the tic whose commands then open it,
	// holds.
	std::string script =
	    "wait 20; screenshot before; wait 1; i_timescale 0.25; openmenu Mainmenu; wait 4; screenshot shot00";
	for (int i = 1; i < 16; i++)
		script += "; wait 5; screenshot shot" + std::string(i < 10 ? "0" : "") + std::to_string(i);
	std::ofstream(home / "run.cfg") << script << "; wait 5; quit\n";
	const testsupport::FCommandResult r =
	    RunOnWindow("-iwad '" TARVEX_TEST_DATA_DIR "/freedoom2.wad' -nosound -exec run.cfg", home);
	ASSERT_EQ(r.Status, 0) << r.Output;

	// The reference: the patches at the engine's clean scale for a 640 x 400 screen, 1.
	std::vector<std::string> references;
	for (int skull = 1; skull <= 2; skull++)
	{
		const std::filesystem::path out = home / ("reference" + std::to_string(skull));
		const testsupport::FCommandResult made = testsupport::RunCommand(
		    "python3 '" TARVEX_SOURCE_DIR "/tests/menus/menupicture.py' '" TARVEX_TEST_DATA_DIR
		    "/freedoom2.wad' 640 400 1 " +
		    std::to_string(skull) + " 0 '" + out.string() + "' 2>&1");
		ASSERT_EQ(made.Status, 0) << made.Output;
		references.push_back(ReadFile(out));
		ASSERT_EQ(references.back().size(), size_t(640 * 400 * 4));
	}

	std::vector<std::filesystem::path> shots;
	for (const auto &entry : std::filesystem::recursive_directory_iterator(home))
		if (entry.path().extension() == ".png") shots.push_back(entry.path());
	ASSERT_EQ(shots.size(), 17u) << r.Output;
	std::sort(shots.begin(), shots.end());
	ASSERT_EQ(shots.front().filename(), "before.png");
	const auto decode = [](const std::filesystem::path &shot)
	{
		const std::string bytes = ReadFile(shot);
		int w = 0, h = 0;
		std::vector<uint8_t> rgb =
		    testsupport::DecodeRgbPng(std::vector<uint8_t>(bytes.begin(), bytes.end()), w, h);
		EXPECT_EQ(w, 640);
		EXPECT_EQ(h, 400);
		return rgb;
	};
	const std::vector<uint8_t> before = decode(shots.front());
	ASSERT_EQ(before.size(), size_t(640 * 400 * 3));
	bool seen[2] = {false, false};
	for (size_t s = 1; s < shots.size(); s++)
	{
		const std::filesystem::path &shot = shots[s];
		const std::vector<uint8_t> rgb = decode(shot);
		ASSERT_EQ(rgb.size(), size_t(640 * 400 * 3));
		// Only the pixels the menu's patches cover: the page behind is not the menu's.
		int matched = -1;
		std::string firstDifference;
		for (int k = 0; k < 2 && matched < 0; k++)
		{
			const std::string &ref = references[size_t(k)];
			bool same = true;
			for (size_t p = 0; p < size_t(640 * 400) && same; p++)
			{
				if (uint8_t(ref[p * 4 + 3]) == 0) continue;
				for (int c = 0; c < 3 && same; c++)
				{
					if (rgb[p * 3 + size_t(c)] != uint8_t(ref[p * 4 + size_t(c)]))
					{
						same = false;
						if (k == 0)
							firstDifference =
							    "pixel " + std::to_string(p % 640) + "," + std::to_string(p / 640);
					}
				}
			}
			if (same) matched = k;
		}
		// Until the menu's first frame, the picture from before it, pixel for pixel.
		if (matched < 0 && !seen[0] && !seen[1] && rgb == before) continue;
		EXPECT_GE(matched, 0) << shot << " matches neither skull frame"
		                      << (seen[0] || seen[1] ? "" : " nor the picture before the menu")
		                      << "; first difference at " << firstDifference;
		if (matched >= 0)
		{
			seen[matched] = true;
			// The page behind the menu is dimmed as the game's definition asks (black at half
			// strength, a byte's 127 of 255), so that the menu reads over a page of its colours.
			const std::string &ref = references[size_t(matched)];
			size_t behind = 0, dimmed = 0;
			for (size_t p = 0; p < size_t(640 * 400); p++)
			{
				if (uint8_t(ref[p * 4 + 3]) != 0) continue;
				behind++;
				bool near = true;
				for (size_t c = 0; c < 3; c++)
				{
					const int expected = (before[p * 3 + c] * 128 + 127) / 255;
					near = near && std::abs(int(rgb[p * 3 + c]) - expected) <= 2;
				}
				if (near) dimmed++;
			}
			EXPECT_GE(dimmed * 100, behind * 99)
			    << shot << ": " << dimmed << " of the " << behind << " pixels behind the menu are dimmed";
		}
	}
	EXPECT_TRUE(seen[0] && seen[1]) << "the skull did not change its frame";
	std::filesystem::remove_all(home);
}

// MAP01's statistics screen on the window once its counts have ended, with the screen taken as
// 4:3 so that the classic layout doubles exactly: every pixel is statspicture.py's picture of the
// WAD's patches (INTERPIC, the level's name, the labels, the WINUM digits of 0% three times, time
// 0:00, or the second or two a loaded machine adds, and par 0:30) at the layout's places. With
// the whole game's time shown, its line stands inside the screen where the time row stood, the
// time row a row higher; only its label, in the engine's font, is not the WAD's.
TEST(MenuWindowBinary, TheStatisticsScreenOnTheWindowIsTheWadsPatchesAtTheirPlaces)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	for (const bool total : {false, true})
	{
		SCOPED_TRACE(total ? "with the total" : "without the total");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_statspicture_");
		// The exit 20 tics in (the level's time 0:00 on an idle machine); the counts end about 160
		// tics later.
		std::ofstream(home / "run.cfg")
		    << "wait 20; special Exit_Normal 0\nwait 330; screenshot\nwait 340; quit\n";
		const testsupport::FCommandResult r =
		    RunOnWindow("-iwad '" TARVEX_TEST_DATA_DIR
		                "/freedoom2.wad' -nosound -nomonsters +vid_aspect 3 +wi_showtotaltime " +
		                    std::string(total ? "1" : "0") + " +map MAP01 -exec run.cfg",
		                home);
		ASSERT_EQ(r.Status, 0) << r.Output;

		// The console's special travels as a net command, which a loaded machine's catch-up tics
		// can carry past the level's first second: the level's time is then 0:01 or 0:02, each
		// drawn as exactly as 0:00. The game's time is the level's.
		std::vector<std::string> references;
		for (int seconds = 0; seconds <= 2; seconds++)
		{
			const std::filesystem::path out = home / ("reference" + std::to_string(seconds));
			const std::string s = std::to_string(seconds);
			const testsupport::FCommandResult made =
			    testsupport::RunCommand("python3 '" TARVEX_SOURCE_DIR "/tests/menus/statspicture.py' " +
			                            (total ? "--total " + s + " " : std::string()) +
			                            "'" TARVEX_TEST_DATA_DIR "/freedoom2.wad' 2 CWILV00 0 0 0 " + s +
			                            " 30 '" + out.string() + "' 2>&1");
			ASSERT_EQ(made.Status, 0) << made.Output;
			references.push_back(ReadFile(out));
			ASSERT_EQ(references.back().size(), size_t(640 * 400 * 3));
		}

		std::vector<std::filesystem::path> shots;
		for (const auto &entry : std::filesystem::recursive_directory_iterator(home))
			if (entry.path().extension() == ".png") shots.push_back(entry.path());
		ASSERT_EQ(shots.size(), 1u) << r.Output;
		const std::string bytes = ReadFile(shots[0]);
		int w = 0, h = 0;
		const std::vector<uint8_t> rgb =
		    testsupport::DecodeRgbPng(std::vector<uint8_t>(bytes.begin(), bytes.end()), w, h);
		ASSERT_EQ(w, 640);
		ASSERT_EQ(h, 400);
		ASSERT_EQ(rgb.size(), references[0].size());
		// The total's label: from x 16 of the layout, on the total's row to the bottom.
		const auto inLabel = [&](size_t pixel)
		{ return total && pixel % 640 >= 32 && pixel % 640 < 180 && pixel / 640 >= 336; };
		// Against the picture of 0:00 when none is equal, where the difference is reported.
		size_t differing = 0, first = 0, label = 0;
		for (size_t k = references.size(); k-- > 0;)
		{
			differing = label = 0;
			for (size_t i = 0; i < rgb.size(); i++)
			{
				if (rgb[i] == uint8_t(references[k][i])) continue;
				if (inLabel(i / 3))
					label++;
				else if (differing++ == 0)
					first = i / 3;
			}
			if (differing == 0) break;
		}
		EXPECT_EQ(differing, 0u) << "first at " << first % 640 << "," << first / 640;
		if (total)
		{
			EXPECT_GT(label, 100u) << "no label drawn";
		}
		std::filesystem::remove_all(home);
	}
}

// A level name wider than the statistics screen in the big font, with no picture of its own, is
// broken into lines that stay on the screen: against the screen of a short name, the name's rows
// are the same at the screen's left and right edges, and the lines below take more rows.
TEST(MenuWindowBinary, ALongLevelNameOnTheStatisticsScreenWrapsInsideTheScreen)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	std::vector<std::vector<uint8_t>> pictures;
	for (const char *name : {"Short", "The Longest Level Name That Was Ever Written Down"})
	{
		SCOPED_TRACE(name);
		const std::filesystem::path home = testsupport::MakeHome("tarvex_statsname_");
		ASSERT_TRUE(testsupport::WriteWad(home / "name.wad", {{"MAPINFO", "map MAP01 \"" + std::string(name) +
		                                                                      "\" { next = \"MAP02\" }\n"}}));
		std::ofstream(home / "run.cfg")
		    << "wait 20; special Exit_Normal 0\nwait 330; screenshot\nwait 340; quit\n";
		const testsupport::FCommandResult r =
		    RunOnWindow("-iwad '" TARVEX_TEST_DATA_DIR "/freedoom2.wad' -file name.wad -nosound -nomonsters "
		                "+vid_aspect 3 +map MAP01 -exec run.cfg",
		                home);
		ASSERT_EQ(r.Status, 0) << r.Output;
		std::vector<std::vector<uint8_t>> shots = Screenshots(home);
		ASSERT_EQ(shots.size(), 1u) << r.Output;
		ASSERT_EQ(shots[0].size(), size_t(640 * 400 * 3)) << r.Output;
		pictures.push_back(shots[0]);
		std::filesystem::remove_all(home);
	}
	// The name's first line: the layout's rows 2 to 18, doubled.
	size_t edges = 0, below = 0;
	for (int y = 0; y < 160; y++)
		for (int x = 0; x < 640; x++)
		{
			const size_t i = (size_t(y) * 640 + x) * 3;
			const bool same =
			    std::equal(pictures[0].begin() + i, pictures[0].begin() + i + 3, pictures[1].begin() + i);
			if (y < 40 && (x < 8 || x >= 632) && !same) edges++;
			if (y >= 40 && !same) below++;
		}
	EXPECT_EQ(edges, 0u) << "the name runs past the screen's edge";
	EXPECT_GT(below, 200u) << "no second line";
}

// With m_cleanscale on, a menu of its own 320x200 size is drawn at a whole-number scale: on the
// 16:10 window a square picture stays square (the 4:3 fit would draw it 5/6 as wide as high) and
// each of its texels is two pixels across and down.
TEST(MenuWindowBinary, AMenuOfItsOwnSizeKeepsWholePixelsWithCleanScale)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_cleanscale_");
	constexpr uint8_t index = 176;
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "scale.wad",
	    {{"SCALEPIC", testsupport::SolidPatch(32, index, 0, 0)},
	     {"MENUDEF", "ListMenu \"ScaleProbe\" { Size 320, 200 StaticPatch 144, 84, \"SCALEPIC\" }\n"}}));
	std::ofstream(home / "run.cfg") << "wait 20; openmenu ScaleProbe; wait 10; screenshot; wait 5; quit\n";
	const testsupport::FCommandResult r =
	    RunOnWindow("-iwad '" TARVEX_TEST_DATA_DIR
	                "/freedoom2.wad' -file scale.wad -nosound +m_cleanscale 1 -exec run.cfg",
	                home);
	ASSERT_EQ(r.Status, 0) << r.Output;
	// The picture's colour, from the game's palette.
	const std::string wad = ReadFile(TARVEX_TEST_DATA_DIR "/freedoom2.wad");
	uint8_t colour[3] = {};
	const auto le32 = [&](size_t at)
	{
		return uint32_t(uint8_t(wad[at])) | uint32_t(uint8_t(wad[at + 1])) << 8 |
		       uint32_t(uint8_t(wad[at + 2])) << 16 | uint32_t(uint8_t(wad[at + 3])) << 24;
	};
	for (uint32_t k = 0, count = le32(4), dir = le32(8); k < count; k++)
		if (wad.compare(dir + k * 16 + 8, 7, "PLAYPAL") == 0)
			for (int c = 0; c < 3; c++)
				colour[c] = uint8_t(wad[le32(dir + k * 16) + index * 3 + c]);
	std::vector<std::vector<uint8_t>> shots = Screenshots(home);
	ASSERT_EQ(shots.size(), 1u) << r.Output;
	ASSERT_EQ(shots[0].size(), size_t(640 * 400 * 3)) << r.Output;
	int left = 640, right = -1, top = 400, bottom = -1;
	for (int y = 0; y < 400; y++)
		for (int x = 0; x < 640; x++)
			if (std::equal(colour, colour + 3, shots[0].begin() + (size_t(y) * 640 + x) * 3))
			{
				left = std::min(left, x);
				right = std::max(right, x);
				top = std::min(top, y);
				bottom = std::max(bottom, y);
			}
	EXPECT_EQ(right - left + 1, 64) << left << "," << top << " to " << right << "," << bottom;
	EXPECT_EQ(bottom - top + 1, 64) << left << "," << top << " to " << right << "," << bottom;
	std::filesystem::remove_all(home);
}

namespace
{
	// A screenshot's pixels against a reference of RGB and a fourth byte that says whether the
	// reference knows the pixel (0 for pixels an animation of random phase may cover).
	size_t DifferingPixels(const std::vector<uint8_t> &rgb, const std::string &reference, size_t *first)
	{
		size_t differing = 0;
		for (size_t p = 0; p < rgb.size() / 3; p++)
		{
			if (uint8_t(reference[p * 4 + 3]) == 0) continue;
			for (int c = 0; c < 3; c++)
			{
				if (rgb[p * 3 + size_t(c)] == uint8_t(reference[p * 4 + size_t(c)])) continue;
				if (differing++ == 0) *first = p;
				break;
			}
		}
		return differing;
	}
} // namespace

// freedoom1's E1M1 left for E1M2 on the window: the finished count over the map of episode 1,
// then the way on (the splat on E1M1's spot, the pointer on E1M2's, WIENTER and E1M2's name), each
// pixel for pixel with the pictures statspicture.py and waypicture.py make from the WAD and the
// base archive's script.
TEST(MenuWindowBinary, Freedoom1sEpisodeMapOnTheWindowIsTheWadsPatchesAtTheirPlaces)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom1.wad"),
	               "freedoom1.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_waypicture_");
	// The count ends about 185 tics after the exit; a second after the first shot the screen goes
	// on, shows the way for four seconds and then waits, the pointer on, for a key.
	std::ofstream(home / "run.cfg")
	    << "wait 20; special Exit_Normal 0\nwait 330; screenshot; wi_autoadvance 1\n"
	       "wait 560; screenshot\nwait 570; quit\n";
	const testsupport::FCommandResult r =
	    RunOnWindow("-iwad '" TARVEX_TEST_DATA_DIR
	                "/freedoom1.wad' -nosound -nomonsters +vid_aspect 3 +wi_showtotaltime 0 "
	                "+wi_noautostartmap 1 +map E1M1 -exec run.cfg",
	                home);
	ASSERT_EQ(r.Status, 0) << r.Output;

	// The count's references have every pixel known: RGB padded to the way's four bytes. The
	// console's exit special travels as a net command, which a loaded machine's catch-up tics can
	// carry past the level's first second: the count then shows 0:01 or 0:02, each drawn as
	// exactly as 0:00.
	const std::filesystem::path wayOut = home / "way";
	std::vector<std::string> counts;
	for (int seconds = 0; seconds <= 2; seconds++)
	{
		const std::filesystem::path countOut = home / ("count" + std::to_string(seconds));
		const testsupport::FCommandResult made = testsupport::RunCommand(
		    "python3 '" TARVEX_SOURCE_DIR "/tests/menus/statspicture.py' '" TARVEX_TEST_DATA_DIR
		    "/freedoom1.wad' 2 WILV00 0 0 0 " +
		    std::to_string(seconds) + " 30 '" + countOut.string() + "' WIMAP0 2>&1");
		ASSERT_EQ(made.Status, 0) << made.Output;
		const std::string countRgb = ReadFile(countOut);
		ASSERT_EQ(countRgb.size(), size_t(640 * 400 * 3));
		std::string count;
		for (size_t p = 0; p < countRgb.size(); p += 3)
			count += countRgb.substr(p, 3) + '\xff';
		counts.push_back(std::move(count));
	}
	const testsupport::FCommandResult made = testsupport::RunCommand(
	    "python3 '" TARVEX_SOURCE_DIR "/tests/menus/waypicture.py' '" TARVEX_TEST_DATA_DIR
	    "/freedoom1.wad' '" TARVEX_SOURCE_DIR "/resources/tarvex/in_epi1.txt' 2 E1M1 E1M2 WILV01 '" +
	    wayOut.string() + "' 2>&1");
	ASSERT_EQ(made.Status, 0) << made.Output;
	const std::string way = ReadFile(wayOut);
	ASSERT_EQ(way.size(), size_t(640 * 400 * 4));

	std::vector<std::filesystem::path> shots;
	for (const auto &entry : std::filesystem::recursive_directory_iterator(home))
		if (entry.path().extension() == ".png") shots.push_back(entry.path());
	ASSERT_EQ(shots.size(), 2u) << r.Output;
	std::sort(shots.begin(), shots.end());
	for (size_t s = 0; s < 2; s++)
	{
		const std::string bytes = ReadFile(shots[s]);
		int w = 0, h = 0;
		const std::vector<uint8_t> rgb =
		    testsupport::DecodeRgbPng(std::vector<uint8_t>(bytes.begin(), bytes.end()), w, h);
		ASSERT_EQ(w, 640);
		ASSERT_EQ(h, 400);
		// The count against each of its references, reported against 0:00's when none is equal.
		size_t differing = 0, first = 0;
		if (s == 0)
			for (size_t k = counts.size(); k-- > 0;)
			{
				differing = DifferingPixels(rgb, counts[k], &first);
				if (differing == 0) break;
			}
		else
			differing = DifferingPixels(rgb, way, &first);
		EXPECT_EQ(differing, 0u) << shots[s] << ": first at " << first % 640 << "," << first / 640;
	}
	std::filesystem::remove_all(home);
}

// The cast call on the window: a mod's MAPINFO ends MAP01 into it with no text between, and the
// screen, once the first member walks on, is BOSSBACK with ZombieMan's front view in one of his
// walking or attacking frames at 160,170, pixel for pixel with castpicture.py's pictures (the
// name's rows left out).
TEST(MenuWindowBinary, TheCastCallOnTheWindowIsTheWadsPicturesAtTheirPlaces)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_castpicture_");
	std::filesystem::create_directories(home / "mod");
	std::ofstream(home / "mod" / "mapinfo.txt")
	    << "map MAP01 lookup \"HUSTR_1\"\n{\n\tnext = \"EndGameC\"\n\tcluster = 99\n}\n"
	       "clusterdef 99\n{\n\tflat = \"FLOOR4_8\"\n}\n";
	// The count and its second of wait end about 225 tics after the exit; the cast follows.
	std::ofstream(home / "run.cfg")
	    << "wait 20; special Exit_Normal 0\nwait 320; screenshot\nwait 330; quit\n";
	const testsupport::FCommandResult r =
	    RunOnWindow("-iwad '" TARVEX_TEST_DATA_DIR "/freedoom2.wad' -file '" + (home / "mod").string() +
	                    "' -nosound -nomonsters +vid_aspect 3 +wi_autoadvance 1 +map MAP01 -exec run.cfg",
	                home);
	ASSERT_EQ(r.Status, 0) << r.Output;

	const std::string frames = "ABCDEF";
	const std::filesystem::path out = home / "cast";
	const testsupport::FCommandResult made = testsupport::RunCommand(
	    "python3 '" TARVEX_SOURCE_DIR "/tests/menus/castpicture.py' '" TARVEX_TEST_DATA_DIR
	    "/freedoom2.wad' 2 BOSSBACK POSS " +
	    frames + " '" + out.string() + "' 2>&1");
	ASSERT_EQ(made.Status, 0) << made.Output;

	const std::vector<std::vector<uint8_t>> shots = Screenshots(home);
	ASSERT_EQ(shots.size(), 1u) << r.Output;
	const std::vector<uint8_t> &rgb = shots[0];
	ASSERT_EQ(rgb.size(), size_t(640 * 400 * 3)) << "a 640 x 400 screenshot";
	std::string matched, differences;
	for (char frame : frames)
	{
		const std::string reference = ReadFile(out.string() + frame);
		ASSERT_EQ(reference.size(), size_t(640 * 400 * 4));
		size_t first = 0;
		const size_t differing = DifferingPixels(rgb, reference, &first);
		if (differing == 0) matched += frame;
		differences += std::string(1, frame) + ": " + std::to_string(differing) + " from " +
		               std::to_string(first % 640) + "," + std::to_string(first / 640) + "; ";
	}
	EXPECT_EQ(matched.size(), 1u) << differences;
	std::filesystem::remove_all(home);
}

// A cast member is drawn in its own render style: a mod's cast of one ZombieMan that a style of
// None hides leaves BOSSBACK alone on the window, pixel for pixel with finalepicture.py's picture.
TEST(MenuWindowBinary, ACastMemberIsDrawnInItsOwnRenderStyle)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_caststyle_");
	std::filesystem::create_directories(home / "mod");
	std::ofstream(home / "mod" / "mapinfo.txt")
	    << "map MAP01 lookup \"HUSTR_1\"\n{\n\tnext = \"EndGameC\"\n\tcluster = 99\n}\n"
	       "clusterdef 99\n{\n\tflat = \"FLOOR4_8\"\n}\n"
	       "intermission Doom2Cast\n{\n\tcast { CastClass = \"KorvaUnseen\" }\n}\n";
	std::ofstream(home / "mod" / "decorate.txt")
	    << "actor KorvaUnseen : ZombieMan\n{\n\tRenderStyle None\n}\n";
	std::ofstream(home / "run.cfg")
	    << "wait 20; special Exit_Normal 0\nwait 320; screenshot\nwait 330; quit\n";
	const testsupport::FCommandResult r =
	    RunOnWindow("-iwad '" TARVEX_TEST_DATA_DIR "/freedoom2.wad' -file '" + (home / "mod").string() +
	                    "' -nosound -nomonsters +vid_aspect 3 +wi_autoadvance 1 +map MAP01 -exec run.cfg",
	                home);
	ASSERT_EQ(r.Status, 0) << r.Output;

	const std::filesystem::path out = home / "background";
	const testsupport::FCommandResult made = testsupport::RunCommand(
	    "python3 '" TARVEX_SOURCE_DIR "/tests/menus/finalepicture.py' picture '" TARVEX_TEST_DATA_DIR
	    "/freedoom2.wad' 2 BOSSBACK '" +
	    out.string() + "' 2>&1");
	ASSERT_EQ(made.Status, 0) << made.Output;

	const std::vector<std::vector<uint8_t>> shots = Screenshots(home);
	ASSERT_EQ(shots.size(), 1u) << r.Output;
	const std::vector<uint8_t> &rgb = shots[0];
	ASSERT_EQ(rgb.size(), size_t(640 * 400 * 3)) << "a 640 x 400 screenshot";
	const std::string reference = ReadFile(out);
	ASSERT_EQ(reference.size(), size_t(640 * 400 * 4));
	size_t first = 0;
	EXPECT_EQ(DifferingPixels(rgb, reference, &first), 0u)
	    << "first at " << first % 640 << "," << first / 640;
	std::filesystem::remove_all(home);
}

// The hero of the cast call dies in the voice of the console player's body: with the player set to
// female and a female death sound of its own in the mod, a key on the cast's DoomPlayer plays that
// sound, not the male one of a body-less player.
TEST(MenuWindowBinary, TheCastsHeroDiesInTheConsolePlayersOwnVoice)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(testsupport::RunCommand("command -v xdotool >/dev/null").Status == 0,
	               "xdotool is not installed: run tools/install-deps.sh");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_castvoice_");
	std::filesystem::create_directories(home / "mod" / "sounds");
	std::ofstream(home / "mod" / "sounds" / "dsfemdie.lmp", std::ios::binary)
	    << testsupport::DmxSquareWave(110250);
	std::ofstream(home / "mod" / "sndinfo.txt") << "$playersound player female *death dsfemdie\n";
	std::ofstream(home / "mod" / "mapinfo.txt")
	    << "intermission TestCast\n{\n\tcast { CastClass = \"DoomPlayer\" CastName = \"Hero\" }\n}\n"
	       "map MAP01 \"One\"\n{\n\tnext = endsequence, \"TestCast\"\n\tnointermission\n}\n";
	// The waits count from the start: the cast comes at once after the exit, and the sounds
	// playing are listed every 20 tics until the end.
	std::string cfg = "wait 5; special Exit_Normal 0\nwait 40; echo castshown\n";
	for (int tic = 60; tic < 900; tic += 20)
		cfg += "wait " + std::to_string(tic) + "; listsoundchannels\n";
	std::ofstream(home / "run.cfg") << cfg << "wait 900; quit\n";
	std::ofstream(home / "run.sh") << testsupport::KeyedSessionScript(
	                                      home, "-file '" + (home / "mod").string() +
	                                                "' -nomusic +gender female +map MAP01 -exec run.cfg")
	                               << "w castshown\nsleep 1\nxdotool key space\nwait $pid\n";
	const testsupport::FCommandResult r =
	    testsupport::RunCommand("timeout 200 bash '" + (home / "run.sh").string() + "' 2>&1");
	const std::string log = ReadFile(home / "out.txt");
	EXPECT_EQ(r.Status, 0) << r.Output << log;
	EXPECT_NE(log.find("castshown"), std::string::npos) << log;
	EXPECT_NE(log.find("player\"1\"*death at ("), std::string::npos) << log;
	EXPECT_EQ(log.find("player\"0\"*death"), std::string::npos) << log;
	std::filesystem::remove_all(home);
}

// The end of Freedoom 1's third episode on the window, reached from E1M1 by a mod's MAPINFO that
// ends that level into the bunny sequence: the first picture waiting to scroll fills the screen,
// and once "THE END" has been spelled out the last picture with the last letter's picture stays,
// each pixel for pixel with finalepicture.py's pictures. The game runs ten times faster, but
// slows to its own speed for the first shot: the scroller waits 230 tics before it moves, and the
// frame a shot takes may come some tics after the one it was asked at.
TEST(MenuWindowBinary, TheBunnyEndingOnTheWindowIsTheWadsPicturesAtTheirPlaces)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom1.wad"),
	               "freedoom1.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_endpicture_");
	std::filesystem::create_directories(home / "mod");
	std::ofstream(home / "mod" / "mapinfo.txt")
	    << "map E1M1 lookup \"HUSTR_E1M1\"\n{\n\tnext = \"EndBunny\"\n\tcluster = 99\n}\n"
	       "clusterdef 99\n{\n\tflat = \"FLOOR4_8\"\n}\n";
	// The count and its second of wait end about 250 tics after the exit; the scroll starts 230
	// tics later, and the letters are all there 1,135 tics after that.
	// Each shot is taken at the game's own speed, so that its frame comes before the next command.
	std::ofstream(home / "run.cfg") << "wait 20; special Exit_Normal 0; wait 300; i_timescale 1; wait 10; "
	                                   "screenshot; wait 10; i_timescale 10; wait 1400; i_timescale 1; "
	                                   "screenshot; wait 35; quit\n";
	const testsupport::FCommandResult r = RunOnWindow(
	    "-iwad '" TARVEX_TEST_DATA_DIR "/freedoom1.wad' -file '" + (home / "mod").string() +
	        "' -nosound -nomonsters +vid_aspect 3 +i_timescale 10 +wi_autoadvance 1 +map E1M1 -exec run.cfg",
	    home);
	ASSERT_EQ(r.Status, 0) << r.Output;

	const std::filesystem::path scroll = home / "scroll", end = home / "end";
	const testsupport::FCommandResult made = testsupport::RunCommand(
	    "python3 '" TARVEX_SOURCE_DIR "/tests/menus/finalepicture.py' picture '" TARVEX_TEST_DATA_DIR
	    "/freedoom1.wad' 2 PFUB2 '" +
	    scroll.string() + "' && python3 '" TARVEX_SOURCE_DIR "/tests/menus/finalepicture.py' picture '" +
	    TARVEX_TEST_DATA_DIR "/freedoom1.wad' 2 PFUB1 '" + end.string() + "' END6 108 68 2>&1");
	ASSERT_EQ(made.Status, 0) << made.Output;
	const std::string references[2] = {ReadFile(scroll), ReadFile(end)};

	const std::vector<std::vector<uint8_t>> shots = Screenshots(home);
	ASSERT_EQ(shots.size(), 2u) << r.Output;
	for (size_t s = 0; s < 2; s++)
	{
		ASSERT_EQ(shots[s].size(), size_t(640 * 400 * 3)) << "shot " << s;
		ASSERT_EQ(references[s].size(), size_t(640 * 400 * 4));
		size_t first = 0;
		EXPECT_EQ(DifferingPixels(shots[s], references[s], &first), 0u)
		    << (s == 0 ? "the scroller" : "the end") << ": first at " << first % 640 << "," << first / 640;
	}
	std::filesystem::remove_all(home);
}

// Exit texts on the window: freedoom2's MAP06 types C1TEXT over SLIME16, freedoom1's E3M8
// E3TEXT over MFLR8_4. Every pixel outside the text's rows is the flat tiled from the corner, the
// text's first letter is the WAD's STCFN capital at the text's place, and each of the text's
// lines, 12 pixels apart, holds glyphs exactly where the text has words: finalepicture.py's
// picture and line list from the WAD's DEHACKED.
TEST(MenuWindowBinary, ExitTextsOnTheWindowAreTypedOverTheirTiledFlats)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	struct
	{
		const char *Wad, *Map, *Label, *Flat;
	} cases[] = {{"freedoom2", "MAP06", "C1TEXT", "SLIME16"}, {"freedoom1", "E3M8", "E3TEXT", "MFLR8_4"}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.Label);
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + c.Wad + ".wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad + " is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_textpicture_");
		// The statistics end about 300 tics after the exit, and the texts' 360 and 490
		// characters take two tics each. The shot is taken at the game's own speed, so that its
		// frame comes before the quit.
		std::ofstream(home / "run.cfg")
		    << "wait 20; special Exit_Normal 0; wait 1700; i_timescale 1; screenshot; wait 35; quit\n";
		const testsupport::FCommandResult r = RunOnWindow(
		    "-iwad '" + wad + "' -nosound -nomonsters +vid_aspect 3 +i_timescale 10 +wi_autoadvance 1 +map " +
		        c.Map + " -exec run.cfg",
		    home);
		ASSERT_EQ(r.Status, 0) << r.Output;

		const std::filesystem::path out = home / "text";
		const testsupport::FCommandResult made = testsupport::RunCommand(
		    "python3 '" TARVEX_SOURCE_DIR "/tests/menus/finalepicture.py' text '" + wad + "' 2 " + c.Flat +
		    " " + c.Label + " 170 12 '" + out.string() + "' 2>&1");
		ASSERT_EQ(made.Status, 0) << made.Output;
		int top = -1;
		char lines[64] = {};
		ASSERT_EQ(sscanf(made.Output.c_str(), "%d %63s", &top, lines), 2) << made.Output;
		const std::string reference = ReadFile(out), flat = ReadFile(out.string() + "flat");
		ASSERT_EQ(reference.size(), size_t(640 * 400 * 4));
		ASSERT_EQ(flat.size(), reference.size());

		const std::vector<std::vector<uint8_t>> shots = Screenshots(home);
		ASSERT_EQ(shots.size(), 1u) << r.Output;
		ASSERT_EQ(shots[0].size(), size_t(640 * 400 * 3));
		size_t first = 0;
		EXPECT_EQ(DifferingPixels(shots[0], reference, &first), 0u)
		    << "first at " << first % 640 << "," << first / 640;
		// Which of the 12-pixel rows differ from the flat: those of the lines with words.
		std::string inked;
		for (size_t line = 0; line < strlen(lines); line++)
		{
			bool ink = false;
			for (int y = top + int(line) * 12; y < top + int(line) * 12 + 12 && y < 400 && !ink; y++)
				for (int x = 0; x < 640 && !ink; x++)
				{
					const size_t p = size_t(y) * 640 + size_t(x);
					for (int k = 0; k < 3; k++)
						if (shots[0][p * 3 + size_t(k)] != uint8_t(flat[p * 4 + size_t(k)])) ink = true;
				}
			inked += ink ? '1' : '0';
		}
		EXPECT_EQ(inked, std::string(lines));
		std::filesystem::remove_all(home);
	}
}

// A script asks the screen's size in the units text screens and subtitles lay out in: the
// window's size over the text scale con_scaletext gives.
TEST(MenuWindowBinary, TheTextScreenSizeIsTheWindowOverTheTextScale)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_textscreensize_");
	std::filesystem::create_directories(home / "mod");
	std::ofstream(home / "mod/KSCRIPT") << "version \"4.13\"\n"
	                                       "class TextSizeProbe : EventHandler\n{\n"
	                                       "\toverride void WorldTick()\n\t{\n"
	                                       "\t\tif (level.maptime != 2) return;\n"
	                                       "\t\tVector2 s = Screen.GetTextScreenSize();\n"
	                                       "\t\tConsole.Printf(\"text screen %d %d of %d %d\", s.x, s.y, "
	                                       "Screen.GetWidth(), Screen.GetHeight());\n"
	                                       "\t}\n}\n";
	std::ofstream(home / "mod/MAPINFO") << "gameinfo { AddEventHandlers = \"TextSizeProbe\" }\n";
	std::ofstream(home / "run.cfg") << "wait 5; quit\n";
	for (const auto &[scale, expected] :
	     {std::pair{1, "text screen 640 400 of 640 400"}, std::pair{2, "text screen 320 200 of 640 400"}})
	{
		SCOPED_TRACE(scale);
		const testsupport::FCommandResult r =
		    RunOnWindow("-iwad '" TARVEX_TEST_DATA_DIR "/freedoom2.wad' -nosound -file mod "
		                "+con_scaletext " +
		                    std::to_string(scale) + " +map MAP01 -exec run.cfg",
		                home);
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find(expected), std::string::npos) << r.Output;
	}
	std::filesystem::remove_all(home);
}

// A new game chosen in the skill menu while a level runs is set up at the skill chosen: its first
// level spawns by that skill, not by the old one with the new skill arriving a tic later.
TEST(MenuWindowBinary, ANewGameFromTheSkillMenuStartsAtTheChosenSkill)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(testsupport::RunCommand("command -v xdotool >/dev/null").Status == 0,
	               "xdotool is not installed: run tools/install-deps.sh");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_menuskill_");
	std::filesystem::create_directories(home / "probe");
	std::ofstream(home / "probe" / "MAPINFO") << "gameinfo { AddEventHandlers = \"SkillWatch\" }\n";
	// The skill each level is loaded at; menuwatch_fixture reports the menus shown.
	std::ofstream(home / "probe" / "KSCRIPT")
	    << "version \"4.13\"\nclass SkillWatch : StaticEventHandler\n{\n"
	       "\toverride void WorldLoaded(WorldEvent e) { Console.Printf(\"%s at skill %d\", Level.MapName, "
	       "skill); }\n}\n";
	std::ofstream(home / "run.sh")
	    << testsupport::KeyedSessionScript(
	           home, "-file '" TARVEX_SOURCE_DIR
	                 "/tests/menus/menuwatch_fixture' -file probe -nosound -skill 3 +map MAP01")
	    << "w 'MAP01 at skill 2'\n"
	    << "w '^menu '\n"
	    // Escape opens the main menu, its New Game entry the skill menu (freedoom2 has one episode),
	    // where the cursor starts on the third skill; two steps up is the first.
	    << "km() { n=$(grep -c '^menu ' out.txt); xdotool key \"$1\"; for i in $(seq 300); do "
	       "[ \"$(grep -c '^menu ' out.txt)\" -gt \"$n\" ] && return 0; sleep 0.1; done; echo \"no menu "
	       "after $1\"; }\n"
	    << "km Escape\n"
	    << "xdotool key n; sleep 0.5\n"
	    << "km Return\n"
	    << "xdotool key Up; sleep 0.5; xdotool key Up; sleep 0.5\n"
	    << "xdotool key Return\n"
	    << "w 'MAP01 at skill 0'\n"
	    << "kill $pid; wait $pid\n";
	const testsupport::FCommandResult r =
	    testsupport::RunCommand("timeout 240 sh '" + (home / "run.sh").string() + "' 2>&1");
	const std::string log = ReadFile(home / "out.txt");
	EXPECT_NE(log.find("MAP01 at skill 2"), std::string::npos) << r.Output << log;
	EXPECT_NE(log.find("MAP01 at skill 0"), std::string::npos) << r.Output << log;
	// Once the menus were shown, no level began at the old skill.
	const size_t menus = log.find("menu ");
	ASSERT_NE(menus, std::string::npos) << log;
	EXPECT_EQ(log.find("MAP01 at skill 2", menus), std::string::npos) << log;
	std::filesystem::remove_all(home);
}

// A menu of the probe folder's MENUDEF and KSCRIPT opened on the window a second after the
// start, clicked by `clicks` (shell lines after the menu printed its "layout" line, which they
// read as $2 and on; `beforeOpen` runs as soon as the window is there), until it opens a menu
// that does not exist; the program's log.
namespace
{
	std::string ClickedMenuLog(const std::string &menudef, const std::string &kscript,
	                           const std::string &clicks, const std::string &beforeOpen = "")
	{
		const std::filesystem::path home = testsupport::MakeHome("tarvex_menuclick_");
		std::filesystem::create_directories(home / "probe");
		std::ofstream(home / "probe" / "MENUDEF") << menudef;
		std::ofstream(home / "probe" / "KSCRIPT") << "version \"4.13\"\n" << kscript;
		std::ofstream(home / "run.cfg") << "wait 35; openmenu ClickTest\n";
		std::ofstream(home / "run.sh")
		    << testsupport::KeyedSessionScript(home, "-file probe -nosound -exec run.cfg") << beforeOpen
		    << "w '^layout '\n"
		    << "set -- $(grep '^layout ' out.txt | head -1)\n"
		    // The screen point of the clean layout's (mx, my): (mx - 160) * CleanXfac + width / 2, and
		    // likewise down.
		    << "at() { echo $(( ($1 - 160) * $4 + $2 / 2 )) $(( ($5 - 100) * $6 + $3 / 2 )); }\n"
		    << clicks << "w 'unknown type'\n"
		    << "kill $pid; wait $pid\n";
		const testsupport::FCommandResult r =
		    testsupport::RunCommand("timeout 240 sh '" + (home / "run.sh").string() + "' 2>&1");
		const std::string log = r.Output + ReadFile(home / "out.txt");
		std::filesystem::remove_all(home);
		return log;
	}
} // namespace

// The pointer in a list menu: a click over a line chooses it, but only inside the menu's mouse
// window: first clicks over the first line left of the window's left edge (120), which must
// choose nothing, then over the second line inside it.
TEST(MenuWindowBinary, AClickInsideTheMouseWindowChoosesTheListLineUnderThePointer)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(testsupport::RunCommand("command -v xdotool >/dev/null").Status == 0,
	               "xdotool is not installed: run tools/install-deps.sh");
	const std::string log = ClickedMenuLog(
	    "ListMenu \"ClickTest\"\n{\n\tClass \"ClickMenu\"\n\tFont \"SmallFont\"\n\tPosition 100, 60\n"
	    "\tLineSpacing 20\n\tMouseWindow 120, 0\n\tTextItem \"First\", \"f\", \"ClickedFirst\"\n"
	    "\tTextItem \"Second\", \"s\", \"ClickedSecond\"\n}\n",
	    "class ClickMenu : ListMenu\n{\n\toverride void Init(Menu parent, ListMenuDescriptor desc)\n\t{\n"
	    "\t\tSuper.Init(parent, desc);\n\t\tConsole.Printf(\"layout %d %d %d %d\", Screen.GetWidth(), "
	    "Screen.GetHeight(), CleanXfac, CleanYfac);\n\t}\n}\n",
	    "for i in 1 2 3 4 5; do xdotool mousemove --window \"$win\" $(at 110 $2 $3 $4 70 $5) click 1; "
	    "sleep 0.3; done\n"
	    "for i in $(seq 40); do xdotool mousemove --window \"$win\" $(at 130 $2 $3 $4 90 $5) click 1; "
	    "grep -q 'unknown type' out.txt && break; sleep 0.5; done\n");
	EXPECT_NE(log.find("Attempting to open menu of unknown type 'ClickedSecond'"), std::string::npos) << log;
	EXPECT_EQ(log.find("ClickedFirst"), std::string::npos) << log;
}

// The pointer in an option menu: a click on the third line, below a static text and the first
// submenu, chooses the second submenu.
TEST(MenuWindowBinary, AClickChoosesTheOptionLineUnderThePointer)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(testsupport::RunCommand("command -v xdotool >/dev/null").Status == 0,
	               "xdotool is not installed: run tools/install-deps.sh");
	const std::string log = ClickedMenuLog(
	    "OptionMenu \"ClickTest\"\n{\n\tClass \"ClickMenu\"\n\tPosition 40\n\tStaticText \"Header\"\n"
	    "\tSubmenu \"First\", \"ClickedFirst\"\n\tSubmenu \"Second\", \"ClickedSecond\"\n}\n",
	    "class ClickMenu : OptionMenu\n{\n\toverride void Init(Menu parent, OptionMenuDescriptor desc)\n\t{\n"
	    "\t\tSuper.Init(parent, desc);\n\t\tConsole.Printf(\"layout %d %d %d %d %d\", Screen.GetWidth(), "
	    "Screen.GetHeight(), CleanXfac, CleanYfac, LineHeight());\n\t}\n}\n",
	    "for i in $(seq 40); do xdotool mousemove --window \"$win\" $(at 160 $2 $3 $4 $((40 + 5 * $6 / 2)) "
	    "$5) click 1; grep -q 'unknown type' out.txt && break; sleep 0.5; done\n");
	EXPECT_NE(log.find("Attempting to open menu of unknown type 'ClickedSecond'"), std::string::npos) << log;
	EXPECT_EQ(log.find("ClickedFirst"), std::string::npos) << log;
}

// A button pressed before the menu opened and let go over one of its lines chooses nothing (the
// click on the title screen that opens the main menu does not go on into it); a whole click
// there afterwards does.
TEST(MenuWindowBinary, AReleaseWithoutItsPressInTheMenuChoosesNothing)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(testsupport::RunCommand("command -v xdotool >/dev/null").Status == 0,
	               "xdotool is not installed: run tools/install-deps.sh");
	const std::string log = ClickedMenuLog(
	    "ListMenu \"ClickTest\"\n{\n\tClass \"ClickMenu\"\n\tFont \"SmallFont\"\n\tPosition 100, 90\n"
	    "\tLineSpacing 20\n\tTextItem \"Go\", \"g\", \"ClickedGo\"\n}\n",
	    "class ClickMenu : ListMenu\n{\n\toverride void Init(Menu parent, ListMenuDescriptor desc)\n\t{\n"
	    "\t\tSuper.Init(parent, desc);\n\t\tConsole.Printf(\"layout %d %d %d %d\", Screen.GetWidth(), "
	    "Screen.GetHeight(), CleanXfac, CleanYfac);\n\t}\n}\n",
	    "sleep 1; xdotool mousemove --window \"$win\" $(at 130 $2 $3 $4 100 $5) mouseup 1; sleep 1\n"
	    "echo \"chosen on the release: $(grep -c 'unknown type' out.txt)\"\n"
	    "for i in $(seq 40); do xdotool mousemove --window \"$win\" $(at 130 $2 $3 $4 100 $5) click 1; "
	    "grep -q 'unknown type' out.txt && break; sleep 0.5; done\n",
	    // The line (menu height 90 to 110) lies across the screen's middle, where the button goes down.
	    "eval $(xdotool getwindowgeometry --shell \"$win\")\n"
	    "xdotool mousemove --window \"$win\" $((WIDTH / 2)) $((HEIGHT / 2)) mousedown 1\n");
	EXPECT_NE(log.find("chosen on the release: 0"), std::string::npos) << log;
	EXPECT_NE(log.find("Attempting to open menu of unknown type 'ClickedGo'"), std::string::npos) << log;
}
