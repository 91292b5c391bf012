// What an add-on's SBARINFO bar puts on the screen of the tarvex program: the window's picture of
// a plain room in a small window with a full-screen bar of the test's commands, compared with the
// picture of the same view under an empty bar. Without the private X server of
// run-with-display.sh the test is skipped.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "privateserver.h"
#include "programshots.h"
#include "roommap.h"
#include "skipunlessci.h"
#include "thingpictures.h"
#include "testhome.h"

namespace
{
	// The view under a full-screen SBARINFO bar whose body is `commands`, and its width.
	std::vector<uint8_t> BarShot(const std::filesystem::path &home, const std::string &commands,
	                             testsupport::FCommandResult &run, int &width)
	{
		std::filesystem::create_directories(home / "bar");
		std::ofstream(home / "bar" / "SBARINFO") << "height 0;\nstatusbar fullscreen, fullscreenoffsets\n{\n"
		                                         << commands << "\n}\n";
		// A room of still walls and no rising weapon, so only the bar tells two pictures apart.
		testsupport::WriteRoomMap(home / "room.wad", 256, {{1, 128, 128, 0}});
		return testsupport::HardwareShot(home, "room.wad bar", "wait 5; give shotgun; wait 70",
		                                 "+screenblocks 11 +crosshair 0 +r_drawplayersprites 0", run, &width);
	}

	// The pixels of the box (x0, y0)-(x1, y1) in which the two pictures `width` wide differ.
	int DifferingIn(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int width, int x0, int y0,
	                int x1, int y1)
	{
		int n = 0;
		for (int y = y0; y < y1; y++)
			for (int x = x0; x < x1; x++)
			{
				const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
				n += a[at] != b[at] || a[at + 1] != b[at + 1] || a[at + 2] != b[at + 2];
			}
		return n;
	}
} // namespace

// A weapon without an icon of its own (the shotgun, given and raised) shows its pickup sprite as
// its weapon icon, unless the command skips the spawn and ready states; the sprite lies about the
// command's point in the top left corner.
TEST(SBarInfoDrawBinary, AWeaponIconFollowsTheBarsIconChoice)
{
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_sbardraw_");
	testsupport::FCommandResult r;
	int w = 0;
	const std::vector<uint8_t> empty = BarShot(home, "", r, w);
	ASSERT_FALSE(empty.empty()) << r.Output;
	const int h = int(empty.size() / 3 / size_t(w));
	struct FCase
	{
		const char *command;
		bool drawn;
	};
	const FCase cases[] = {
	    {"drawimage weaponicon, 40, 40, center;", true},
	    {"drawimage weaponicon, 40, 40, center, 0, 0, skipspawn | skipready;", false},
	};
	for (const FCase &c : cases)
	{
		SCOPED_TRACE(c.command);
		int width = 0;
		const std::vector<uint8_t> shot = BarShot(home, c.command, r, width);
		ASSERT_EQ(shot.size(), empty.size()) << r.Output;
		EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;
		const int corner = DifferingIn(shot, empty, w, 0, 0, w / 4, h / 4);
		EXPECT_EQ(DifferingIn(shot, empty, w, 0, 0, w, h), corner);
		EXPECT_EQ(corner > 20, c.drawn) << corner;
	}
	if (!HasFailure()) std::filesystem::remove_all(home);
}

// A text's colour escapes for the normal and the bold colour go back to the drawstring command's
// own colour and to the range below it, not to the console's print colours: "\c-" after a red
// letter paints the rest in the command's green, "\c+" in the gray below it.
TEST(SBarInfoDrawBinary, AStringsNormalAndBoldEscapesTakeTheCommandsColours)
{
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_sbarescape_");
	testsupport::FCommandResult r;
	int w = 0;
	// Letters 'd', 'c' and 'g' name green, gray and red; 0x1C is the colour escape itself.
	auto text = [](const char *codes)
	{
		std::string s = "drawstring smallfont, green, \"AB\x1cgCD\x1c";
		s += codes;
		s += "EF\", 40, 40;";
		return s;
	};
	const std::vector<uint8_t> empty = BarShot(home, "", r, w);
	ASSERT_FALSE(empty.empty()) << r.Output;
	const std::vector<uint8_t> normal = BarShot(home, text("-"), r, w);
	EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;
	const std::vector<uint8_t> green = BarShot(home, text("d"), r, w);
	const std::vector<uint8_t> bold = BarShot(home, text("+"), r, w);
	const std::vector<uint8_t> gray = BarShot(home, text("c"), r, w);
	ASSERT_EQ(normal.size(), empty.size()) << r.Output;
	ASSERT_EQ(green.size(), empty.size());
	ASSERT_EQ(bold.size(), empty.size());
	ASSERT_EQ(gray.size(), empty.size());
	const int h = int(empty.size() / 3 / size_t(w));
	EXPECT_GT(DifferingIn(normal, empty, w, 0, 0, w, h), 20);
	EXPECT_GT(DifferingIn(green, gray, w, 0, 0, w, h), 0);
	EXPECT_EQ(DifferingIn(normal, green, w, 0, 0, w, h), 0);
	EXPECT_EQ(DifferingIn(bold, gray, w, 0, 0, w, h), 0);
	if (!HasFailure()) std::filesystem::remove_all(home);
}

// The showpop command's popup 1 is the log: the engine lays the player's log text in its dimmed
// box near the top of the view, for the game's own bar and for an SBARINFO bar whose log popup
// has no commands; a second showpop 1 puts it away.
TEST(SBarInfoDrawBinary, ShowPopOneShowsThePlayersLogAndASecondHidesIt)
{
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_sbarlog_");
	std::filesystem::create_directories(home / "log");
	std::ofstream(home / "log" / "KSCRIPT")
	    << "version \"4.13\"\n"
	       "class FixtureLogNote : EventHandler\n{\n"
	       "\toverride void WorldLoaded(WorldEvent e)\n\t{\n"
	       "\t\tplayers[consoleplayer].SetLogText(\"A NOTE FOR THE LOG\");\n"
	       "\t}\n}\n";
	std::ofstream(home / "log" / "MAPINFO") << "gameinfo\n{\n\tAddEventHandlers = \"FixtureLogNote\"\n}\n";
	testsupport::WriteRoomMap(home / "room.wad", 256, {{1, 128, 128, 0}});
	struct FCase
	{
		const char *what;
		const char *sbarinfo;
	};
	const FCase cases[] = {
	    {"the game's bar", nullptr},
	    {"an SBARINFO bar", "statusbar fullscreen, fullscreenoffsets\n{\n}\n"},
	};
	for (const FCase &c : cases)
	{
		SCOPED_TRACE(c.what);
		std::filesystem::remove(home / "log" / "SBARINFO");
		if (c.sbarinfo != nullptr) std::ofstream(home / "log" / "SBARINFO") << c.sbarinfo;
		auto shot = [&](const char *settle, testsupport::FCommandResult &run, int &width)
		{
			return testsupport::HardwareShot(home, "room.wad log", settle,
			                                 "+screenblocks 11 +crosshair 0 +r_drawplayersprites 0", run,
			                                 &width);
		};
		testsupport::FCommandResult r;
		int w = 0;
		const std::vector<uint8_t> none = shot("wait 5; wait 20", r, w);
		ASSERT_FALSE(none.empty()) << r.Output;
		const std::vector<uint8_t> shown = shot("wait 5; showpop 1; wait 20", r, w);
		ASSERT_EQ(shown.size(), none.size()) << r.Output;
		EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;
		const std::vector<uint8_t> hidden = shot("wait 5; showpop 1; wait 5; showpop 1; wait 20", r, w);
		ASSERT_EQ(hidden.size(), none.size()) << r.Output;
		const int h = int(none.size() / 3 / size_t(w));
		// The box lies in the top half of the view.
		EXPECT_GT(DifferingIn(shown, none, w, 0, 0, w, h / 2), w) << r.Output;
		EXPECT_EQ(DifferingIn(hidden, none, w, 0, 0, w, h), 0);
	}
	if (!HasFailure()) std::filesystem::remove_all(home);
}

// An inventory bar that always shows lays its empty boxes with the box picture in every style:
// the Strife style, whose cursor picture a Doom game lacks, still draws the add-on's box picture
// in each of its three boxes, as the Doom style does.
TEST(SBarInfoDrawBinary, EveryInventoryBarStyleDrawsItsEmptyBoxes)
{
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_sbarboxes_");
	std::filesystem::create_directories(home / "bar" / "graphics");
	std::ofstream(home / "bar" / "graphics" / "artibox.lmp", std::ios::binary)
	    << testsupport::SolidPatch(30, 112, 0, 0);
	testsupport::WriteRoomMap(home / "room.wad", 256, {{1, 128, 128, 0}});
	testsupport::FCommandResult r;
	int w = 0;
	auto shot = [&](const std::string &commands)
	{
		std::ofstream(home / "bar" / "SBARINFO") << "height 0;\nstatusbar fullscreen\n{\n"
		                                         << commands << "\n}\n";
		return testsupport::HardwareShot(home, "room.wad bar", "wait 5; wait 30",
		                                 "+screenblocks 11 +crosshair 0 +r_drawplayersprites 0", r, &w);
	};
	const std::vector<uint8_t> empty = shot("");
	ASSERT_FALSE(empty.empty()) << r.Output;
	const int h = int(empty.size() / 3 / size_t(w));
	// Three boxes of the same picture, apart by more than its size in either style (31 or 32
	// units), cover the same number of pixels.
	int covered[2] = {0, 0};
	const char *const styles[2] = {"Doom", "Strife"};
	for (int i = 0; i < 2; i++)
	{
		SCOPED_TRACE(styles[i]);
		const std::vector<uint8_t> boxes =
		    shot(std::string("drawinventorybar ") + styles[i] + ", alwaysshow, 3, SmallFont, 0, 0;");
		ASSERT_EQ(boxes.size(), empty.size()) << r.Output;
		EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;
		covered[i] = DifferingIn(boxes, empty, w, 0, 0, w, h);
	}
	EXPECT_GE(covered[0], 3 * 30 * 30);
	EXPECT_EQ(covered[1], covered[0]);
	if (!HasFailure()) std::filesystem::remove_all(home);
}

// A drawnumber's inventory class may be written in quotes: the quoted class is counted like the
// bare name (the player's 50 bullets), not rejected as a misplaced string.
TEST(SBarInfoDrawBinary, ANumberOfAQuotedClassCountsLikeTheBareName)
{
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_sbarquoted_");
	testsupport::FCommandResult r;
	int w = 0;
	const std::vector<uint8_t> empty = BarShot(home, "", r, w);
	ASSERT_FALSE(empty.empty()) << r.Output;
	const int h = int(empty.size() / 3 / size_t(w));
	const std::vector<uint8_t> bare = BarShot(home, "drawnumber 3, smallfont, red, Clip, 40, 40;", r, w);
	ASSERT_EQ(bare.size(), empty.size()) << r.Output;
	const std::vector<uint8_t> quoted =
	    BarShot(home, "drawnumber 3, smallfont, red, \"Clip\", 40, 40;", r, w);
	ASSERT_EQ(quoted.size(), empty.size()) << r.Output;
	EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("not a type"), std::string::npos) << r.Output;
	EXPECT_GT(DifferingIn(bare, empty, w, 0, 0, w, h), 20);
	EXPECT_EQ(DifferingIn(quoted, bare, w, 0, 0, w, h), 0);
	if (!HasFailure()) std::filesystem::remove_all(home);
}
