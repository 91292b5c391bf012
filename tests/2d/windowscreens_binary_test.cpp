// The built tarvex's own screens on a private X server (run-with-display.sh) and lavapipe: the
// title page's screenshot is TITLEPIC through PLAYPAL, and quitting with showendoom 1 shows
// Freedoom 2's ENDOOM in the window (read back from the server), silent, until a key ends the
// program.
// Keys sent to the window move the player and reach the console, the load and save menus keep to
// their places on a wide window, and under openbox fullscreen covers the screen and comes back,
// also by Alt+Enter. Without that server the tests are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "pngread.h"
#include "testfiles.h"
#include "testhome.h"
#include "textpagepainter.h"
#include "privateserver.h"
#include "wavefile.h"

namespace
{
	std::string Freedoom2()
	{
		return std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	}

	// A picture in the column format, drawn at its size through the first PLAYPAL palette as RGB
	// rows; what no post covers stays black.
	std::vector<uint8_t> DecodePatch(const std::vector<uint8_t> &patch, const std::vector<uint8_t> &playpal,
	                                 int &w, int &h)
	{
		w = patch[0] | patch[1] << 8;
		h = patch[2] | patch[3] << 8;
		std::vector<uint8_t> rgb(size_t(w * h * 3), 0);
		for (int x = 0; x < w; x++)
		{
			size_t at = patch[8 + 4 * x] | patch[9 + 4 * x] << 8 | patch[10 + 4 * x] << 16 |
			            size_t(patch[11 + 4 * x]) << 24;
			int top = -1;
			while (patch[at] != 0xFF)
			{
				// Tall pictures stack their post offsets.
				top = patch[at] <= top ? top + patch[at] : patch[at];
				const int length = patch[at + 1];
				for (int i = 0; i < length; i++)
				{
					const int y = top + i;
					if (y >= h) continue;
					memcpy(&rgb[size_t((y * w + x) * 3)], &playpal[size_t(patch[at + 3 + i] * 3)], 3);
				}
				at += size_t(length) + 4;
			}
		}
		return rgb;
	}
} // namespace

TEST(WindowScreensBinary, TheTitlePagesScreenshotIsTitlepicThroughPlaypal)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_titleshot_");
	// Two seconds in: the screen wipe from the start-up to the title page is over by then, even on
	// a loaded machine (a shot in the middle of it caught the page half faded in).
	std::ofstream(home / "s.cfg") << "wait 70; screenshot shot1; wait 3; quit\n";
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun("-iwad '" + Freedoom2() + "' -nosound +vid_scalemode 6 -exec s.cfg")
	        .TimeLimit(120)
	        .Home(home)
	        .KeepDisplay()
	        .WadDir({})
	        .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	std::filesystem::path shot;
	for (const auto &entry : std::filesystem::recursive_directory_iterator(home))
		if (entry.path().filename() == "shot1.png") shot = entry.path();
	ASSERT_FALSE(shot.empty()) << r.Output;
	int w, h;
	const std::vector<uint8_t> got = testsupport::DecodeRgbPng(testsupport::ReadBytes(shot.string()), w, h);
	int pw, ph;
	const std::vector<uint8_t> want = DecodePatch(testsupport::ReadWadLump(Freedoom2(), "TITLEPIC"),
	                                              testsupport::ReadWadLump(Freedoom2(), "PLAYPAL"), pw, ph);
	// The 320 x 200 mode is held at the 640 x 400 minimum: every picture pixel is a 2 x 2 block.
	ASSERT_GT(pw, 0);
	const int scale = w / pw;
	ASSERT_GE(scale, 1);
	ASSERT_EQ(w, pw * scale);
	ASSERT_EQ(h, ph * scale);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
			ASSERT_EQ(
			    memcmp(&got[size_t((y * w + x) * 3)], &want[size_t((y / scale * pw + x / scale) * 3)], 3), 0)
			    << "at " << x << ", " << y;
	std::filesystem::remove_all(home);
}

namespace
{
	// Freedoom 2's exit page as the window shows it, in both phases of its blinking cells, as RGB
	// bytes the way the server gives them: want0.rgb and want1.rgb in `home`.
	void WriteExitPages(const std::filesystem::path &home)
	{
		testsupport::FTextPagePainter painter(std::string(TARVEX_SOURCE_DIR) +
		                                      "/resources/tarvex/newconsolefont.hex");
		const std::vector<uint8_t> endoom = testsupport::ReadWadLump(Freedoom2(), "ENDOOM");
		ASSERT_EQ(endoom.size(), 4000u);
		for (int phase = 0; phase < 2; phase++)
		{
			const std::vector<uint32_t> page = painter.ExitPage(
			    endoom, "Press any key or click anywhere in the window to quit.", phase == 1);
			std::string rgb;
			for (uint32_t p : page)
				rgb += {char(p >> 16), char(p >> 8), char(p)};
			std::ofstream(home / ("want" + std::to_string(phase) + ".rgb"), std::ios::binary) << rgb;
		}
	}

	// The script lines that wait for the tarvex window ($win) and then until it shows the exit
	// page, printing PAGE-SHOWN when it does.
	const char *const WaitForExitPage =
	    "for i in $(seq 1 300); do win=$(xdotool search --class tarvex 2>/dev/null | head -1); "
	    "[ -n \"$win\" ] && break; sleep 0.1; done\n"
	    "for i in $(seq 1 300); do\n"
	    "  [ -n \"$win\" ] && import -window \"$win\" -depth 8 rgb:shot.rgb 2>/dev/null\n"
	    "  if cmp -s shot.rgb want0.rgb || cmp -s shot.rgb want1.rgb; then echo PAGE-SHOWN; break; fi\n"
	    "  sleep 0.1\n"
	    "done\n";

	// The script lines that give the program ten seconds to end, stop it when it has not (saying
	// STILL-RUNNING) and print its exit status as STATUS=n.
	const char *const WaitForTheEnd =
	    "for i in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
	    "kill -0 $pid 2>/dev/null && { echo STILL-RUNNING; kill $pid; }\n"
	    "wait $pid; echo \"STATUS=$?\"\n";

	// A home whose window's client area is the exit page's size (a window: with no window
	// manager on the server a fullscreen one would keep its size and show a part of the
	// desktop-sized screen), with the page's pictures beside it.
	std::filesystem::path ExitPageHome(const char *prefix)
	{
		const std::filesystem::path home = testsupport::MakeHome(prefix);
		std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
		    << "[GlobalSettings]\nwin_w=640\nwin_h=416\nvid_fullscreen=false\n";
		WriteExitPages(home);
		return home;
	}
} // namespace

TEST(WindowScreensBinary, QuittingShowsEndoomInTheWindowUntilAKey)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = ExitPageHome("tarvex_endoom_");
	std::ofstream(home / "q.cfg") << "wait 10; quit\n";
	std::ofstream(home / "run.sh")
	    << "'" TARVEX_BINARY "' -iwad '" << Freedoom2()
	    << "' -nosound +vid_scalemode 0 +showendoom 1 -exec q.cfg > out.txt 2>&1 &\n"
	       "pid=$!\n"
	    << WaitForExitPage
	    << "xdotool mousemove --window \"$win\" 100 100 mousemove --window \"$win\" 200 150 click 4\n"
	       "sleep 0.5\n"
	       "kill -0 $pid 2>/dev/null && echo ALIVE-AFTER-MOTION\n"
	       "xdotool windowfocus \"$win\" key space\n"
	    << WaitForTheEnd;
	const testsupport::FCommandResult r =
	    testsupport::RunCommand("cd '" + home.string() + "' && HOME='" + home.string() +
	                            "' timeout 120 bash run.sh 2>&1; cat out.txt");
	EXPECT_NE(r.Output.find("PAGE-SHOWN\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("ALIVE-AFTER-MOTION\n"), std::string::npos) << "motion and the wheel keep it\n"
	                                                                    << r.Output;
	EXPECT_NE(r.Output.find("STATUS=0\n"), std::string::npos) << r.Output;
	if (r.Output.find("PAGE-SHOWN\n") == std::string::npos)
	{
		// Where the last read-back differs from the painting.
		const std::vector<uint8_t> got = testsupport::ReadBytes((home / "shot.rgb").string());
		const std::vector<uint8_t> want = testsupport::ReadBytes((home / "want0.rgb").string());
		ASSERT_EQ(got.size(), want.size());
		for (size_t i = 0; i < got.size(); i++)
			ASSERT_EQ(got[i], want[i]) << "pixel " << (i / 3) % 640 << ", " << (i / 3) / 640;
	}
	std::filesystem::remove_all(home);
}

// The exit page is silent: a loop the player was making when the console's quit came stops
// before the page shows, as the quit menu's way out stops it. OpenAL Soft's wave writer mixes on
// while the page waits for its key; every sample written once the page was seen is silence.
TEST(WindowScreensBinary, TheExitPageAfterTheConsolesQuitIsSilent)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = ExitPageHome("tarvex_endoomsound_");
	std::filesystem::create_directories(home / "probe");
	std::ofstream(home / "probe/KSCRIPT") << R"(version "4.13"
class LoopProbe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime == 5) players[0].mo.A_StartSound("weapons/sawidle", CHAN_WEAPON, CHANF_LOOPING);
	}
}
)";
	std::ofstream(home / "probe/MAPINFO") << "gameinfo { AddEventHandlers = \"LoopProbe\" }\n";
	std::ofstream(home / "q.cfg") << "wait 40; quit\n";
	const auto conf = testsupport::WriteWaveConfig(home, false, 22050, 8, home / "out.wav");
	std::ofstream(home / "run.sh")
	    << "ALSOFT_DRIVERS=wave ALSOFT_CONF='" << conf.string() << "' '" TARVEX_BINARY "' -iwad '"
	    << Freedoom2()
	    << "' -nomusic -file probe +map MAP01 +vid_scalemode 0 +showendoom 1 -exec q.cfg > out.txt 2>&1 &\n"
	       "pid=$!\n"
	    << WaitForExitPage
	    << "at=$(stat -c %s out.wav); echo \"SHOWN-AT=$at\"\n"
	       // Half a second more of the writer's mono 16-bit samples.
	       "for i in $(seq 1 600); do [ $(stat -c %s out.wav) -ge $((at + 22050)) ] && break; sleep 0.05; "
	       "done\n"
	       "xdotool windowfocus \"$win\" key space\n"
	    << WaitForTheEnd;
	const testsupport::FCommandResult r =
	    testsupport::RunCommand("cd '" + home.string() + "' && HOME='" + home.string() +
	                            "' timeout 120 bash run.sh 2>&1; cat out.txt");
	ASSERT_NE(r.Output.find("PAGE-SHOWN\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("STATUS=0\n"), std::string::npos) << r.Output;
	const size_t at = r.Output.find("SHOWN-AT=");
	ASSERT_NE(at, std::string::npos) << r.Output;
	const size_t shownBytes = std::stoul(r.Output.substr(at + 9));
	const std::vector<uint8_t> file = testsupport::ReadBytes((home / "out.wav").string());
	const testsupport::WaveData wave = testsupport::ReadWave((home / "out.wav").string());
	ASSERT_TRUE(wave.Valid) << r.Output;
	ASSERT_EQ(wave.Channels, 1);
	// The samples end the file; the page was seen at this one. A quarter of a second after it
	// covers what the writer had mixed but not yet written.
	const size_t dataStart = file.size() - wave.Samples.size() * 2;
	ASSERT_GT(shownBytes, dataStart);
	const size_t shown = (shownBytes - dataStart) / 2, quiet = shown + 22050 / 4;
	ASSERT_LT(quiet + 22050 / 8, wave.Samples.size()) << "the writer went on while the page was shown";
	int before = 0, after = 0;
	for (size_t i = 0; i < wave.Samples.size(); i++)
	{
		const int level = std::abs(int(wave.Samples[i]));
		if (i < shown)
			before = std::max(before, level);
		else if (i >= quiet)
			after = std::max(after, level);
	}
	EXPECT_GT(before, 1000) << "the loop was heard in the level";
	EXPECT_LT(after, 50) << "loudest sample under the exit page";
	if (!HasFailure()) std::filesystem::remove_all(home);
}

// With showendoom 2 the IWAD's own page is passed over, and a page of the wrong size (3999 bytes,
// from an add-on) is never shown: quitting on the window ends the program with no key pressed.
TEST(WindowScreensBinary, NoExitPageForTheIwadsOwnAtTwoOrForAShortOne)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_noendoom_");
	ASSERT_TRUE(testsupport::WriteWad(home / "short.wad", {{"ENDOOM", std::string(3999, '\x1f')}}));
	std::ofstream(home / "q.cfg") << "wait 10; quit\n";
	for (const char *args : {"+showendoom 2", "+showendoom 1 -file short.wad"})
	{
		SCOPED_TRACE(args);
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad '" + Freedoom2() + "' -nosound " + args + " -exec q.cfg")
		        .TimeLimit(40)
		        .Home(home)
		        .KeepDisplay()
		        .WadDir({})
		        .Run();
		EXPECT_NE(r.Output.find("Creating window ["), std::string::npos) << r.Output;
		EXPECT_EQ(r.Status, 0) << r.Output;
	}
	std::filesystem::remove_all(home);
}

namespace
{
	// The screenshot of that name the run left somewhere under home, as RGB rows.
	std::vector<uint8_t> Shot(const std::filesystem::path &home, const std::string &name, int &w, int &h)
	{
		for (const auto &entry : std::filesystem::recursive_directory_iterator(home))
			if (entry.path().filename() == name + ".png")
				return testsupport::DecodeRgbPng(testsupport::ReadBytes(entry.path().string()), w, h);
		w = h = 0;
		return {};
	}

	// The pixels of the rectangle [x0, x1) x [y0, y1) that differ between two shots of width w.
	size_t Changed(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int w, int x0, int y0,
	               int x1, int y1)
	{
		size_t n = 0;
		for (int y = y0; y < y1; y++)
			for (int x = x0; x < x1; x++)
				n += memcmp(&a[size_t((y * w + x) * 3)], &b[size_t((y * w + x) * 3)], 3) != 0;
		return n;
	}

	// A shot as the menus dim it: black at half strength (a byte's 127 of 255) over each pixel.
	std::vector<uint8_t> Dimmed(const std::vector<uint8_t> &shot)
	{
		std::vector<uint8_t> out(shot.size());
		for (size_t i = 0; i < shot.size(); i++)
			out[i] = uint8_t((shot[i] * 128 + 127) / 255);
		return out;
	}

	// The pixels of the rectangle that differ between two shots by more than a rounding step.
	size_t ChangedBeyondRounding(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int w, int x0,
	                             int y0, int x1, int y1)
	{
		size_t n = 0;
		for (int y = y0; y < y1; y++)
			for (int x = x0; x < x1; x++)
			{
				bool near = true;
				for (size_t c = 0; c < 3; c++)
				{
					const size_t at = size_t((y * w + x) * 3) + c;
					near = near && std::abs(int(a[at]) - int(b[at])) <= 2;
				}
				n += !near;
			}
		return n;
	}
} // namespace

// The load and save menus on a 1280 x 720 window, where the menus' 320 x 200 space is tripled and
// centred (160 pixels in from the sides, 60 down): the savegame picture's box (172, 40, 136 x 85
// of that space) lies below the heading, framed, black where the new savegame has no picture, and
// the comment (the savegame's long file name) is wrapped inside the 320 x 200 space, so nothing
// is drawn beside it.
TEST(WindowScreensBinary, LoadAndSaveMenusKeepThePictureUnderTheHeadingAndTheTextOnTheScreen)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_savemenus_");
	std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
	    << "[GlobalSettings]\nwin_w=1280\nwin_h=720\nvid_fullscreen=false\n";
	// A slow frame makes the next pass run its missed tics (up to 17) before another: each shot
	// comes a good second after what it is to show, and the menu stays until the shot is taken.
	std::ofstream(home / "m.cfg") << "wait 20; menu_save\nwait 80; screenshot newsave\nwait 85; closemenu\n"
	                                 "wait 100; save a-long-savegame-file-name \"Saved\"\n"
	                                 "wait 160; screenshot level\nwait 165; menu_load\n"
	                                 "wait 225; screenshot load\nwait 230; quit\n";
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun("-iwad '" + Freedoom2() + "' -nosound -nomonsters +map MAP01 -exec m.cfg")
	        .TimeLimit(120)
	        .Home(home)
	        .KeepDisplay()
	        .WadDir({})
	        .Run();
	ASSERT_EQ(r.Status, 0) << r.Output;
	int w = 0, h = 0;
	const std::vector<uint8_t> level = Shot(home, "level", w, h);
	ASSERT_EQ(w, 1280) << r.Output;
	ASSERT_EQ(h, 720);
	const std::vector<uint8_t> newsave = Shot(home, "newsave", w, h);
	const std::vector<uint8_t> load = Shot(home, "load", w, h);
	ASSERT_EQ(newsave.size(), level.size()) << r.Output;
	ASSERT_EQ(load.size(), level.size()) << r.Output;
	const int left = 160 + 172 * 3, top = 60 + 40 * 3, right = left + 136 * 3, bottom = top + 85 * 3;
	// The menus dim the view behind them.
	const std::vector<uint8_t> behind = Dimmed(level);
	for (const auto *menu : {&newsave, &load})
	{
		SCOPED_TRACE(menu == &load ? "load menu" : "save menu");
		// Between the heading (from 30 to about 135) and the frame nothing is drawn over the view.
		EXPECT_EQ(ChangedBeyondRounding(behind, *menu, w, left, 140, right, top - 12), 0u);
		// The frame around the box.
		EXPECT_GT(ChangedBeyondRounding(behind, *menu, w, left, top - 3, right, top), size_t(right - left));
		EXPECT_GT(ChangedBeyondRounding(behind, *menu, w, left, bottom, right, bottom + 3),
		          size_t(right - left));
		// Right of the menus' space only the view.
		EXPECT_EQ(ChangedBeyondRounding(behind, *menu, w, 1120, 120, 1280, 600), 0u);
	}
	// No savegame yet: the new savegame's box is black.
	size_t lit = 0;
	for (int y = top; y < bottom; y++)
		for (int x = left; x < right; x++)
		{
			const uint8_t *p = &newsave[size_t((y * w + x) * 3)];
			lit += (p[0] | p[1] | p[2]) != 0;
		}
	EXPECT_EQ(lit, 0u);
	// The saved game's picture fills its box, and its file name is listed under it.
	EXPECT_GT(ChangedBeyondRounding(behind, load, w, left, top, right, bottom),
	          size_t((right - left) * (bottom - top) / 2));
	EXPECT_GT(ChangedBeyondRounding(behind, load, w, left, bottom + 8, right, 660), 1000u);
	if (!HasFailure()) std::filesystem::remove_all(home);
}

// A picture with a variant for the current language shows that variant where the menus draw it:
// a folder add-on's localized/textures/m_doom.de.lmp, of M_DOOM's size and all one colour, is the
// main menu's title with language de, and M_DOOM stays with the default language.
TEST(WindowScreensBinary, TheMainMenuShowsTheTitleOfTheCurrentLanguage)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_localized_");
	const std::vector<uint8_t> title = testsupport::ReadWadLump(Freedoom2(), "M_DOOM");
	const std::vector<uint8_t> playpal = testsupport::ReadWadLump(Freedoom2(), "PLAYPAL");
	ASSERT_GE(title.size(), 8u);
	ASSERT_GE(playpal.size(), 768u);
	const int w = title[0] | title[1] << 8, h = title[2] | title[3] << 8;
	// A patch of M_DOOM's size in palette index 200, one post a column.
	constexpr uint8_t index = 200;
	std::string patch;
	auto put16 = [&](int v) { patch += {char(v & 255), char((v >> 8) & 255)}; };
	auto put32 = [&](uint32_t v) { patch += {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
	put16(w);
	put16(h);
	put16(0);
	put16(0);
	for (int x = 0; x < w; x++)
		put32(8 + 4 * uint32_t(w) + uint32_t(x) * uint32_t(h + 5));
	for (int x = 0; x < w; x++)
	{
		patch += {'\0', char(h), '\0'};
		patch.append(size_t(h), char(index));
		patch += {'\0', char(0xFF)};
	}
	std::filesystem::create_directories(home / "loc/localized/textures");
	std::ofstream(home / "loc/localized/textures/m_doom.de.lmp", std::ios::binary) << patch;
	std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
	    << "[GlobalSettings]\nwin_w=800\nwin_h=600\nvid_fullscreen=false\n";
	std::ofstream(home / "m.cfg") << "wait 20; menu_main\nwait 80; screenshot menu\nwait 85; quit\n";
	size_t shown[2] = {};
	for (int german : {0, 1})
	{
		SCOPED_TRACE(german);
		std::filesystem::remove(home / "menu.png");
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad '" + Freedoom2() + "' -file loc -nosound -nomonsters +language " +
		                             (german ? "de" : "auto") + " +map MAP01 -exec m.cfg")
		        .TimeLimit(120)
		        .Home(home)
		        .KeepDisplay()
		        .WadDir({})
		        .Run();
		ASSERT_EQ(r.Status, 0) << r.Output;
		int sw = 0, sh = 0;
		const std::vector<uint8_t> shot = Shot(home, "menu", sw, sh);
		ASSERT_EQ(shot.size(), size_t(sw) * size_t(sh) * 3) << r.Output;
		ASSERT_GT(sw, 0) << r.Output;
		for (size_t i = 0; i + 2 < shot.size(); i += 3)
			shown[german] += memcmp(&shot[i], &playpal[3 * index], 3) == 0;
	}
	// The title is drawn at least as large as on the 320 x 200 screen.
	EXPECT_GT(shown[1], shown[0] + size_t(w * h));
	std::filesystem::remove_all(home);
}

// A reduced view on a wide window ends above the status bar, in both renderers: at screenblocks 9
// on 1280 x 720, under a bar whose top is at 688, the view is (1280 x 9 / 10) & ~15 = 1152 wide and
// (688 x 9 / 10) & ~7 = 616 high, 36 down, so the rows from its frame to the bar are the border's
// fill, the same pixels the smallest view (screenblocks 3) leaves there. A view sized by the
// window's height ran down to row 684.
TEST(WindowScreensBinary, AReducedViewEndsAboveTheStatusBarOnAWideWindow)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_viewsize_");
	std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
	    << "[GlobalSettings]\nwin_w=1280\nwin_h=720\nvid_fullscreen=false\n";
	std::ofstream(home / "v.cfg") << "wait 40; screenshot blocks9\nwait 42; screenblocks 3\n"
	                                 "wait 80; screenshot blocks3\nwait 82; quit\n";
	for (const char *mode : {"4", "0"})
	{
		SCOPED_TRACE(std::string("vid_rendermode ") + mode);
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad '" + Freedoom2() + "' -nosound -nomonsters +vid_rendermode " +
		                             mode + " +screenblocks 9 +map MAP01 -exec v.cfg")
		        .TimeLimit(120)
		        .Home(home)
		        .KeepDisplay()
		        .WadDir({})
		        .Run();
		ASSERT_EQ(r.Status, 0) << r.Output;
		int w = 0, h = 0;
		const std::vector<uint8_t> nine = Shot(home, "blocks9", w, h);
		ASSERT_EQ(w, 1280) << r.Output;
		ASSERT_EQ(h, 720);
		const std::vector<uint8_t> three = Shot(home, "blocks3", w, h);
		ASSERT_EQ(three.size(), nine.size()) << r.Output;
		// Below the view's bottom frame (652 and a few rows), left of the small view (448).
		EXPECT_EQ(Changed(nine, three, w, 0, 660, 440, 688), 0u);
		EXPECT_EQ(Changed(nine, three, w, 840, 660, 1280, 688), 0u);
		for (const auto &entry : std::filesystem::recursive_directory_iterator(home))
			if (entry.path().extension() == ".png") std::filesystem::remove(entry.path());
	}
	if (!HasFailure()) std::filesystem::remove_all(home);
}

// A reduced view's frame whose top-right picture the game's border does not have: the texture
// manager reports the name once, though the frame is drawn on every frame.
TEST(WindowScreensBinary, AMissingBorderPictureIsReportedOnce)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_borderpiece_");
	std::filesystem::create_directories(home / "border");
	// The explicit form lists the right-hand pictures first.
	std::ofstream(home / "border/MAPINFO") << "gameinfo { border = 8, 8, \"NOSUCHTR\", \"brdr_t\", "
	                                          "\"brdr_tl\", \"brdr_r\", \"brdr_l\", \"brdr_br\", "
	                                          "\"brdr_b\", \"brdr_bl\" }\n";
	std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
	    << "[GlobalSettings]\nwin_w=800\nwin_h=600\nvid_fullscreen=false\n";
	std::ofstream(home / "b.cfg") << "wait 40; screenshot framed\nwait 42; quit\n";
	const testsupport::FCommandResult r = testsupport::FProgramRun("-iwad '" + Freedoom2() +
	                                                               "' -file border -nosound -nomonsters "
	                                                               "+screenblocks 9 +map MAP01 -exec b.cfg")
	                                          .TimeLimit(120)
	                                          .Home(home)
	                                          .KeepDisplay()
	                                          .WadDir({})
	                                          .Run();
	ASSERT_EQ(r.Status, 0) << r.Output;
	int w = 0, h = 0;
	ASSERT_FALSE(Shot(home, "framed", w, h).empty()) << r.Output;
	const std::string report = "Unknown texture: \"NOSUCHTR\"\n";
	const size_t first = r.Output.find(report);
	EXPECT_NE(first, std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find(report, first + 1), std::string::npos) << r.Output;
	std::filesystem::remove_all(home);
}

namespace
{
	// The player's x and y from the n-th "currentpos" line (0 the first); false when there is none.
	bool PlayerPosition(const std::string &output, int n, double &x, double &y)
	{
		size_t at = 0;
		for (int i = 0; i <= n; i++)
		{
			at = output.find("Current player position: (", at == 0 ? 0 : at + 1);
			if (at == std::string::npos) return false;
		}
		return sscanf(output.c_str() + at, "Current player position: (%lf,%lf", &x, &y) == 2;
	}

	// The angle of the n-th "currentpos" line; -1 when there is none.
	double PlayerAngle(const std::string &output, int n)
	{
		size_t at = std::string::npos;
		for (int i = 0; i <= n; i++)
		{
			at = output.find("Current player position: (", at == std::string::npos ? 0 : at + 1);
			if (at == std::string::npos) return -1;
		}
		const size_t angle = output.find("angle: ", at);
		return angle == std::string::npos ? -1 : std::atof(output.c_str() + angle + 7);
	}

	// The bullets "printinv" listed last; -1 when it listed none.
	int Bullets(const std::string &output)
	{
		const size_t at = output.rfind("    Clip #");
		if (at == std::string::npos) return -1;
		const size_t open = output.find('(', at);
		return open == std::string::npos ? -1 : std::atoi(output.c_str() + open + 1);
	}
} // namespace

// Keys, the mouse and the wheel through the real window reach the game: W held for a second moves
// the player (the tic commands carry it), the mouse turns it, a click fires the pistol, the wheel
// goes back to the fist (a second click spends no bullet), the console key opens the console and
// typed text runs as a command. The run is recorded, and the demo played back without a display
// ends where the window's game did, with the same ammunition.
TEST(WindowScreensBinary, KeysMouseAndWheelThroughTheWindowPlayTheGameAndItsDemo)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_keys_");
	std::ofstream(home / "r.cfg") << "wait 20; currentpos; echo ready-for-keys\n";
	std::ofstream(home / "run.sh")
	    << "'" TARVEX_BINARY "' -iwad '" << Freedoom2()
	    << "' -nosound -rngseed 1 +map MAP01 -record d -exec r.cfg > out.txt 2>&1 &\n"
	       "pid=$!\n"
	       "for i in $(seq 1 600); do grep -q ready-for-keys out.txt && break; sleep 0.1; done\n"
	       "win=$(xdotool search --class tarvex 2>/dev/null | head -1)\n"
	       "xdotool getwindowname \"$win\" | sed 's/^/TITLE=/'\n"
	       "xdotool windowfocus \"$win\"; sleep 0.3\n"
	       "xdotool keydown w; sleep 1; xdotool keyup w; sleep 0.3\n"
	       "xdotool mousemove_relative 100 0; sleep 0.3\n"
	       "xdotool click 1; sleep 0.8\n"
	       "xdotool click 4; sleep 1\n"
	       "xdotool click 1; sleep 1\n"
	       "xdotool key grave; sleep 0.5\n"
	       "xdotool type --delay 30 'echo typed'; xdotool key Return; sleep 0.3\n"
	       "xdotool type --delay 30 'currentpos'; xdotool key Return; sleep 0.3\n"
	       "xdotool type --delay 30 'printinv'; xdotool key Return; sleep 0.3\n"
	       "xdotool type --delay 30 'quit'; xdotool key Return\n"
	    << WaitForTheEnd;
	const testsupport::FCommandResult r =
	    testsupport::RunCommand("cd '" + home.string() + "' && HOME='" + home.string() +
	                            "' timeout 120 bash run.sh 2>&1; cat out.txt");
	EXPECT_NE(r.Output.find("STATUS=0\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("\ntyped\n"), std::string::npos) << r.Output;
	double x0, y0, x1, y1;
	ASSERT_TRUE(PlayerPosition(r.Output, 0, x0, y0)) << r.Output;
	ASSERT_TRUE(PlayerPosition(r.Output, 1, x1, y1)) << r.Output;
	// A second of running forward covers hundreds of units.
	EXPECT_GT(std::hypot(x1 - x0, y1 - y0), 200.0) << r.Output;
	// 100 pixels right at the default sensitivity (2) and m_yaw (1): 100 x 2 x 16 x 65536 of the 2^32
	// of a turn, clockwise.
	EXPECT_NEAR(PlayerAngle(r.Output, 0), 0.0, 1e-9) << r.Output;
	EXPECT_NEAR(PlayerAngle(r.Output, 1), 360.0 - 100.0 * 2 * 16 * 65536 * 360 / 4294967296.0, 0.001)
	    << r.Output;
	// One pistol shot of the 50 bullets the player starts with; the fist spends none.
	EXPECT_NE(r.Output.find("    Clip #"), std::string::npos) << r.Output;
	EXPECT_EQ(Bullets(r.Output), 49) << r.Output;
	// The window is named after the level and the game.
	const size_t title = r.Output.find("TITLE=");
	ASSERT_NE(title, std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.substr(title, r.Output.find('\n', title) - title),
	          "TITLE=Hydroelectric Plant - Freedoom: Phase 2");

	// The demo without a display: the same place, the same bullets.
	ASSERT_TRUE(std::filesystem::exists(home / "d.lmp")) << r.Output;
	// The position every tic and the bullets every 35th: the window's game was at its "currentpos"
	// place at one of those tics (monsters the shot woke may move the player later on).
	{
		std::ofstream schedule(home / "p.cfg");
		for (int tic = 40; tic < 1800; tic++)
			schedule << "wait " << tic << "; currentpos" << (tic % 35 == 0 ? "; printinv\n" : "\n");
		schedule << "wait 1800; quit\n";
	}
	const testsupport::FCommandResult played =
	    testsupport::FProgramRun("-iwad '" + Freedoom2() +
	                             "' -nosound +i_timescale 100000 -playdemo d -exec p.cfg")
	        .TimeLimit(120)
	        .Home(home)
	        .WadDir({})
	        .Run();
	EXPECT_EQ(played.Status, 0) << played.Output;
	const size_t end = played.Output.find("Demo ended.");
	ASSERT_NE(end, std::string::npos) << played.Output;
	const std::string beforeEnd = played.Output.substr(0, end);
	const size_t second =
	    r.Output.find("Current player position: (", r.Output.find("Current player position: (") + 1);
	const std::string reached = r.Output.substr(second, r.Output.find('\n', second) - second + 1);
	EXPECT_NE(beforeEnd.find(reached), std::string::npos) << reached << played.Output;
	EXPECT_EQ(Bullets(beforeEnd), 49) << played.Output;
	std::filesystem::remove_all(home);
}

// A crash in a level on the window names where the view stood, which is where the player stands.
TEST(WindowScreensBinary, ACrashInALevelOnTheWindowReportsTheView)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_crashview_");
	std::ofstream(home / "c.cfg") << "wait 20; currentpos; echo crash-now\n";
	std::ofstream(home / "run.sh")
	    << "PATH=/nonexistent '" TARVEX_BINARY "' -iwad '" << Freedoom2()
	    << "' -nosound +map MAP01 -exec c.cfg > out.txt 2>&1 &\n"
	       "pid=$!\n"
	       "for i in $(seq 1 600); do grep -q crash-now out.txt && break; sleep 0.1; done\n"
	       "kill -SEGV $pid\n"
	       "wait $pid 2>/dev/null\n";
	// The program's PATH holds nothing, so the reporter writes the log without a debugger's
	// back-trace, which would take seconds.
	const testsupport::FCommandResult r =
	    testsupport::RunCommand("cd '" + home.string() + "' && HOME='" + home.string() +
	                            "' timeout 120 bash run.sh 2>&1; cat out.txt");
	double x, y;
	ASSERT_TRUE(PlayerPosition(r.Output, 0, x, y)) << r.Output;
	const std::string log = testsupport::ReadText((home / "tarvex-crash.log").string());
	char want[160];
	snprintf(want, sizeof(want), "\nCurrent map: MAP01\n\nviewx = %f\nviewy = %f\n", x, y);
	EXPECT_NE(log.find(want), std::string::npos) << want << log.substr(0, 1500);
	std::filesystem::remove_all(home);
}

// Without a display the exit screen never waits (nobody could press its key), and the setting
// reads back clamped to 0..2.
TEST(WindowScreensBinary, HeadlessQuitWithShowendoomEndsAtOnce)
{
	const std::filesystem::path home = testsupport::MakeHome("tarvex_endoomheadless_");
	std::ofstream(home / "q.cfg")
	    << "wait 2; showendoom 3; showendoom; showendoom -1; showendoom; showendoom 1; quit\n";
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun("-iwad '" + Freedoom2() + "' -nosound -exec q.cfg")
	        .Home(home)
	        .WadDir({})
	        .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("\"showendoom\" is \"2\""), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("\"showendoom\" is \"0\""), std::string::npos) << r.Output;
	std::filesystem::remove_all(home);
}

namespace
{
	// The client size xwininfo reports after the marker line; 0 x 0 when there is none.
	void SizeAfter(const std::string &output, const std::string &marker, int &w, int &h)
	{
		w = h = 0;
		const size_t at = output.find(marker + " ");
		if (at != std::string::npos) sscanf(output.c_str() + at + marker.size() + 1, "%dx%d", &w, &h);
	}
} // namespace

// Under a window manager (openbox) "toggle vid_fullscreen" covers the screen and the second
// toggle gives the window its size back; a size the window manager then gives the window is the
// screen's and the saved one.
TEST(WindowManagerBinary, FullscreenCoversTheScreenUnderAWindowManagerAndComesBack)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	if (system("command -v openbox > /dev/null 2>&1") != 0) GTEST_SKIP() << "openbox is not installed";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_fullscreen_");
	std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
	    << "[GlobalSettings]\nwin_w=1024\nwin_h=768\nvid_fullscreen=false\n";
	// The script resizes the window a moment after the restored size is read; the window keeps the
	// size the window manager gave it.
	std::ofstream(home / "f.cfg")
	    << "wait 10; echo step-windowed; wait 70; toggle vid_fullscreen; wait 35; echo "
	       "step-fullscreen; wait 70; toggle vid_fullscreen; wait 35; echo step-restored; "
	       "wait 175; vid_showcurrentscaling; writeini resized.ini; screenshot resized; echo step-resized; "
	       "wait 10; quit\n";
	std::ofstream(home / "run.sh")
	    << "openbox --sm-disable > /dev/null 2>&1 &\nwm=$!\nsleep 1\n'" TARVEX_BINARY "' -iwad '"
	    << Freedoom2()
	    << "' -nosound -exec f.cfg > out.txt 2>&1 &\n"
	       "pid=$!\n"
	       // Without an id xwininfo would wait for a click on a window.
	       "size() { win=$(xdotool search --class tarvex | head -1); [ -n \"$win\" ] || { echo none; return; "
	       "}; "
	       "xwininfo -id \"$win\" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w \"x\" h}'; }\n"
	       "for step in windowed fullscreen restored; do\n"
	       "  for i in $(seq 1 600); do grep -q step-$step out.txt && break; sleep 0.1; done\n"
	       // The window manager answers in its own time on a loaded machine: the size is the one
	       // two reads a moment apart agree on.
	       "  sleep 0.3; a=$(size); for i in 1 2 3 4; do sleep 0.3; b=$(size); [ \"$a\" = \"$b\" ] && break; "
	       "a=$b; done\n"
	       "  echo \"SIZE-$step $a\"\n"
	       "done\n"
	       "xdotool windowsize \"$(xdotool search --class tarvex | head -1)\" 800 600\n"
	       "wait $pid; echo \"STATUS=$?\"\nkill $wm\n";
	const testsupport::FCommandResult r =
	    testsupport::RunCommand("cd '" + home.string() + "' && HOME='" + home.string() +
	                            "' timeout 120 bash run.sh 2>&1; cat out.txt");
	EXPECT_NE(r.Output.find("STATUS=0\n"), std::string::npos) << r.Output;
	int w, h;
	SizeAfter(r.Output, "SIZE-windowed", w, h);
	EXPECT_EQ(w, 1024) << r.Output;
	EXPECT_EQ(h, 768) << r.Output;
	SizeAfter(r.Output, "SIZE-fullscreen", w, h);
	EXPECT_EQ(w, 1920) << r.Output;
	EXPECT_EQ(h, 1080) << r.Output;
	SizeAfter(r.Output, "SIZE-restored", w, h);
	EXPECT_EQ(w, 1024) << r.Output;
	EXPECT_EQ(h, 768) << r.Output;
	// The resize reached the screen and the saved window size.
	EXPECT_NE(r.Output.find("Real resolution: 800 x 600\n"), std::string::npos) << r.Output;
	std::ifstream ini(home / "resized.ini");
	const std::string saved((std::istreambuf_iterator<char>(ini)), {});
	EXPECT_NE(saved.find("\nwin_w=800\n"), std::string::npos) << saved;
	EXPECT_NE(saved.find("\nwin_h=600\n"), std::string::npos) << saved;
	// And the frames go on at the new size: the title page, not a picture of one colour.
	std::filesystem::path shot;
	for (const auto &entry : std::filesystem::recursive_directory_iterator(home))
		if (entry.path().filename() == "resized.png") shot = entry.path();
	ASSERT_FALSE(shot.empty()) << r.Output;
	const std::vector<uint8_t> rgb = testsupport::DecodeRgbPng(testsupport::ReadBytes(shot.string()), w, h);
	EXPECT_EQ(w, 800);
	EXPECT_EQ(h, 600);
	ASSERT_EQ(rgb.size(), size_t(w) * size_t(h) * 3);
	size_t differing = 0;
	for (size_t i = 0; i < rgb.size(); i += 3 * 37)
		differing += memcmp(&rgb[i], &rgb[0], 3) != 0;
	EXPECT_GT(differing, rgb.size() / 3 / 37 / 4) << "a uniform picture after the resize";
	std::filesystem::remove_all(home);
}

// Under openbox, "+vid_fullscreen 0" on the command line opens a window of the saved size where
// the configuration would have it cover the screen, and Alt+Enter switches it to fullscreen and
// back, with Enter's own binding left out.
TEST(WindowManagerBinary, CommandLineWindowAndAltEnterSwitchFullscreen)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	if (system("command -v openbox > /dev/null 2>&1") != 0) GTEST_SKIP() << "openbox is not installed";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_altenter_");
	std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
	    << "[GlobalSettings]\nwin_w=800\nwin_h=600\nvid_fullscreen=true\n";
	std::ofstream(home / "a.cfg") << "bind enter \"echo enter-ran\"; wait 10; echo step-up\n";
	std::ofstream(home / "run.sh")
	    << "openbox --sm-disable > /dev/null 2>&1 &\nwm=$!\nsleep 1\n'" TARVEX_BINARY "' -iwad '"
	    << Freedoom2()
	    << "' -nosound +vid_fullscreen 0 -exec a.cfg > out.txt 2>&1 &\n"
	       "pid=$!\n"
	       "size() { xwininfo -id \"$win\" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w \"x\" h}'; "
	       "}\n"
	       // The size two reads a moment apart agree on, as the window manager answers in its time.
	       "settled() { sleep 0.5; a=$(size); for i in 1 2 3 4 5 6; do sleep 0.3; b=$(size); [ \"$a\" = "
	       "\"$b\" ] "
	       "&& break; a=$b; done; echo \"$a\"; }\n"
	       // A loaded machine takes its time to switch: the size that settles once it differs from
	       // the one before the keys, or after ten seconds the one there is.
	       "changed() { for i in $(seq 1 100); do [ \"$(size)\" != \"$1\" ] && break; sleep 0.1; done; "
	       "settled; }\n"
	       "for i in $(seq 1 600); do grep -q step-up out.txt && break; sleep 0.1; done\n"
	       "win=$(xdotool search --class tarvex | head -1)\n"
	       "start=$(settled); echo \"SIZE-start $start\"\n"
	       "timeout 10 xdotool windowactivate --sync \"$win\" 2>/dev/null; sleep 0.3; xdotool key "
	       "alt+Return\n"
	       "full=$(changed \"$start\"); echo \"SIZE-full $full\"\n"
	       "timeout 10 xdotool windowactivate --sync \"$win\" 2>/dev/null; sleep 0.3; xdotool key "
	       "alt+KP_Enter\n"
	       "echo \"SIZE-back $(changed \"$full\")\"\n"
	       "kill $pid; wait $pid; kill $wm\n";
	const testsupport::FCommandResult r =
	    testsupport::RunCommand("cd '" + home.string() + "' && HOME='" + home.string() +
	                            "' timeout 120 bash run.sh 2>&1; cat out.txt");
	const struct
	{
		const char *Marker;
		int Width, Height;
	} steps[] = {{"SIZE-start", 800, 600}, {"SIZE-full", 1920, 1080}, {"SIZE-back", 800, 600}};
	for (const auto &step : steps)
	{
		int w, h;
		SizeAfter(r.Output, step.Marker, w, h);
		EXPECT_EQ(w, step.Width) << step.Marker << "\n" << r.Output;
		EXPECT_EQ(h, step.Height) << step.Marker << "\n" << r.Output;
	}
	EXPECT_EQ(r.Output.find("enter-ran"), std::string::npos) << r.Output;
	std::filesystem::remove_all(home);
}

// Under openbox, with the configuration asking for fullscreen, a window asked for at start (on the
// command line or in an exec file) opens as a window: the size printed is the window's own, never
// the screen's of a fullscreen window that left it a moment later.
TEST(WindowManagerBinary, AWindowAskedForAtStartOpensAsOneAndPrintsItsSize)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	if (system("command -v openbox > /dev/null 2>&1") != 0) GTEST_SKIP() << "openbox is not installed";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_startwindow_");
	std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
	    << "[GlobalSettings]\nwin_w=1024\nwin_h=640\nvid_fullscreen=true\n";
	std::ofstream(home / "w.cfg") << "vid_fullscreen 0\n";
	std::ofstream(home / "q.cfg") << "wait 10; vid_showcurrentscaling; quit\n";
	for (const char *args : {"+vid_fullscreen 0", "-exec w.cfg"})
	{
		SCOPED_TRACE(args);
		std::ofstream(home / "run.sh")
		    << "openbox --sm-disable > /dev/null 2>&1 &\nwm=$!\nsleep 1\n'" TARVEX_BINARY "' -iwad '"
		    << Freedoom2() << "' -nosound " << args << " -exec q.cfg; echo \"STATUS=$?\"\nkill $wm\n";
		const testsupport::FCommandResult r = testsupport::RunCommand(
		    "cd '" + home.string() + "' && HOME='" + home.string() + "' timeout 120 bash run.sh 2>&1");
		EXPECT_NE(r.Output.find("STATUS=0\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("\nResolution: 1024 x 640\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("\nReal resolution: 1024 x 640\n"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("Resolution: 1920 x 1080"), std::string::npos) << r.Output;
	}
	std::filesystem::remove_all(home);
}

// A window saved maximised opens maximised at the next start (the window manager says so) and is
// saved maximised again.
TEST(WindowManagerBinary, AWindowSavedMaximisedStartsMaximised)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	if (system("command -v openbox > /dev/null 2>&1") != 0) GTEST_SKIP() << "openbox is not installed";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_maximised_");
	std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
	    << "[GlobalSettings]\nwin_w=800\nwin_h=600\nwin_maximized=true\nvid_fullscreen=false\n";
	std::ofstream(home / "m.cfg") << "wait 10; echo step-up; wait 105; writeini again.ini; wait 5; quit\n";
	std::ofstream(home / "run.sh")
	    << "openbox --sm-disable > /dev/null 2>&1 &\nwm=$!\nsleep 1\n'" TARVEX_BINARY "' -iwad '"
	    << Freedoom2()
	    << "' -nosound -exec m.cfg > out.txt 2>&1 &\n"
	       "pid=$!\n"
	       "for i in $(seq 1 600); do grep -q step-up out.txt && break; sleep 0.1; done\n"
	       "sleep 0.5\n"
	       "xprop -id \"$(xdotool search --class tarvex | head -1)\" _NET_WM_STATE | sed 's/^/STATE=/'\n"
	       "wait $pid; echo \"STATUS=$?\"\nkill $wm\n";
	const testsupport::FCommandResult r =
	    testsupport::RunCommand("cd '" + home.string() + "' && HOME='" + home.string() +
	                            "' timeout 120 bash run.sh 2>&1; cat out.txt");
	EXPECT_NE(r.Output.find("STATUS=0\n"), std::string::npos) << r.Output;
	const size_t state = r.Output.find("STATE=");
	ASSERT_NE(state, std::string::npos) << r.Output;
	const std::string line = r.Output.substr(state, r.Output.find('\n', state) - state);
	EXPECT_NE(line.find("_NET_WM_STATE_MAXIMIZED_VERT"), std::string::npos) << line;
	EXPECT_NE(line.find("_NET_WM_STATE_MAXIMIZED_HORZ"), std::string::npos) << line;
	std::ifstream ini(home / "again.ini");
	const std::string saved((std::istreambuf_iterator<char>(ini)), {});
	EXPECT_NE(saved.find("\nwin_maximized=true\n"), std::string::npos) << saved;
	std::filesystem::remove_all(home);
}

// Under openbox, a window that loses the focus to another program's pauses the game (the state
// digest mod, printing a line every 35 tics, prints none while another window has the focus) and
// goes on when it has the focus back; the window manager's close (Alt+F4 asks the window to
// close) quits with 0 and writes the configuration, whole, with a setting changed in the run.
TEST(WindowManagerBinary, FocusLossPausesAndTheWindowManagersCloseQuitsAndSaves)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	if (system("command -v openbox > /dev/null 2>&1") != 0) GTEST_SKIP() << "openbox is not installed";
	if (system("command -v xmessage > /dev/null 2>&1") != 0) GTEST_SKIP() << "xmessage is not installed";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_wmclose_");
	std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
	    << "[GlobalSettings]\nwin_w=640\nwin_h=400\nvid_fullscreen=false\n";
	std::ofstream(home / "run.sh")
	    << "openbox --sm-disable > /dev/null 2>&1 &\nwm=$!\nsleep 1\n'" TARVEX_BINARY "' -iwad '"
	    << Freedoom2()
	    << "' -file '" TARVEX_SOURCE_DIR "/tests/game/digest_fixture' -nosound -nomonsters -rngseed 1 "
	       "+screenblocks 9 +map MAP01 > out.txt 2>&1 &\n"
	       "pid=$!\n"
	       "lines() { grep -c '^digest ' out.txt; }\n"
	       "for i in $(seq 1 600); do grep -q '^digest MAP01 70 ' out.txt && break; sleep 0.1; done\n"
	       "win=$(xdotool search --class tarvex | head -1)\n"
	       "xmessage -geometry 200x80+0+0 other > /dev/null 2>&1 &\nother=$!\n"
	       "for i in $(seq 1 100); do xm=$(xdotool search --class xmessage | head -1); [ -n \"$xm\" ] && "
	       "break; sleep 0.1; done\n"
	       "xdotool windowactivate \"$xm\" 2>/dev/null; sleep 0.5\n"
	       "a=$(lines); sleep 2.5; b=$(lines); echo \"PAUSED $a $b\"\n"
	       "xdotool windowactivate \"$win\" 2>/dev/null\n"
	       "for i in $(seq 1 60); do [ \"$(lines)\" -gt \"$b\" ] && break; sleep 0.1; done\n"
	       "echo \"RESUMED $(lines)\"\n"
	       "kill $other\n"
	       "timeout 10 xdotool windowactivate --sync \"$win\" 2>/dev/null; sleep 0.3; xdotool key alt+F4\n"
	       "for i in $(seq 1 150); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
	       "kill -0 $pid 2>/dev/null && { echo STILL-RUNNING; kill $pid; }\n"
	       "wait $pid; echo \"STATUS=$?\"\nls .config/tarvex | sed 's/^/FILE=/'\nkill $wm\n";
	const testsupport::FCommandResult r =
	    testsupport::RunCommand("cd '" + home.string() + "' && HOME='" + home.string() +
	                            "' timeout 120 bash run.sh 2>&1; cat out.txt");
	int before = -1, after = -1, resumed = -1;
	const size_t paused = r.Output.find("PAUSED ");
	ASSERT_NE(paused, std::string::npos) << r.Output;
	sscanf(r.Output.c_str() + paused, "PAUSED %d %d", &before, &after);
	const size_t again = r.Output.find("RESUMED ");
	ASSERT_NE(again, std::string::npos) << r.Output;
	sscanf(r.Output.c_str() + again, "RESUMED %d", &resumed);
	EXPECT_GT(before, 1) << r.Output;
	EXPECT_EQ(after, before) << "the game ran on without the focus\n" << r.Output;
	EXPECT_GT(resumed, after) << "the game did not go on with the focus back\n" << r.Output;
	EXPECT_NE(r.Output.find("STATUS=0\n"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("STILL-RUNNING"), std::string::npos) << r.Output;
	// Written by a whole new file renamed over the old: no temporary file is left beside it.
	EXPECT_EQ(r.Output.find("FILE=tarvex.ini.tmp"), std::string::npos) << r.Output;
	std::ifstream ini(home / ".config/tarvex/tarvex.ini");
	const std::string saved((std::istreambuf_iterator<char>(ini)), {});
	EXPECT_NE(saved.find("\nscreenblocks=9\n"), std::string::npos) << saved;
	EXPECT_NE(saved.find("\nwin_w=640\n"), std::string::npos) << saved;
	if (!HasFailure()) std::filesystem::remove_all(home);
}
