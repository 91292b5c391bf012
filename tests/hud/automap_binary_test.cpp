// The tarvex program on freedoom2 MAP01: the level comes with its automap, `togglemap` opens and
// closes it through the game action in the tic, a rule against the map or the watched player's
// death closes it, and the mark commands reach it; on a window of the private X server, the
// screenshot of the whole map holds the lines this file works out from the map's own lumps, each
// in its colour, and black elsewhere, and a line between two rooms takes the colour of its kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "pngread.h"
#include "roommap.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"
#include "privateserver.h"

namespace
{
	TEST(AutomapBinary, ToggleMapOpensAndClosesTheLevelsMapAndMarksReachIt)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_automap_");
		std::ofstream(home / "map.cfg") << "developer 2; am_overlay 1; am_markfont SmallFont; wait 3; "
		                                   "togglemap; wait 2; am_setmark; am_setmark; togglemap; wait 2; "
		                                   "togglemap; wait 2; quit\n";
		const std::string cmd =
		    testsupport::FProgramRun("-iwad freedoom2.wad -nosound +map MAP01 -exec map.cfg")
		        .Home(home)
		        .Command();
		const testsupport::FCommandResult r = testsupport::RunCommand(cmd);
		std::filesystem::remove_all(home);
		EXPECT_EQ(r.Status, 0) << r.Output;
		const size_t over = r.Output.find("Automap over the view");
		const size_t full = r.Output.find("Automap full screen");
		const size_t off = r.Output.find("Automap off");
		ASSERT_NE(over, std::string::npos) << r.Output;
		ASSERT_NE(full, std::string::npos) << r.Output;
		ASSERT_NE(off, std::string::npos) << r.Output;
		EXPECT_LT(over, full);
		EXPECT_LT(full, off);
		// The two marks print the game's marked-spot text with their slots, on the lines after
		// the map opened (the words are the game's own, so only the slots are checked).
		std::istringstream lines(r.Output.substr(over));
		std::string line, first, second;
		std::getline(lines, line);
		std::getline(lines, first);
		std::getline(lines, second);
		EXPECT_EQ(first.substr(first.size() > 2 ? first.size() - 2 : 0), " 0") << r.Output;
		EXPECT_EQ(second.substr(second.size() > 2 ? second.size() - 2 : 0), " 1") << r.Output;
	}

	size_t Count(const std::string &text, const std::string &what)
	{
		size_t n = 0;
		for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
			n++;
		return n;
	}

	// The map shown full screen, then each case's commands, then `togglemap` again: it opens the
	// map anew (printing "Automap full screen" a second time) only when the case closed it.
	TEST(AutomapBinary, ARuleAgainstTheMapOrTheWatchedPlayersDeathClosesTheShownMap)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		// The rule is lifted again before the second toggle, which it would refuse.
		for (const char *between : {"sv_noautomap 1; wait 2; sv_noautomap 0", "kill"})
		{
			SCOPED_TRACE(between);
			const std::filesystem::path home = testsupport::MakeHome("tarvex_automap_");
			std::ofstream(home / "map.cfg") << "developer 2; am_overlay 0; wait 3; togglemap; wait 2; "
			                                << between << "; wait 2; togglemap; wait 2; quit\n";
			const testsupport::FCommandResult r = testsupport::RunCommand(
			    testsupport::FProgramRun("-iwad freedoom2.wad -nosound +map MAP01 -exec map.cfg")
			        .Home(home)
			        .Command());
			std::filesystem::remove_all(home);
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_EQ(Count(r.Output, "Automap full screen"), 2u) << r.Output;
			EXPECT_EQ(Count(r.Output, "Automap off"), 0u) << r.Output;
		}
	}

	// The automap's scale as a savegame holds it: scale_mtof and scale_ftom of the level MAP01 in
	// `save`.
	std::string SavedAutomapScale(const std::filesystem::path &save)
	{
		return testsupport::RunCommand("python3 -c 'import sys, json, zipfile\n"
		                               "m = json.loads(zipfile.ZipFile(sys.argv[1]).read(\"map01.map.json\"))"
		                               "[\"automap\"]\n"
		                               "print(m[\"scale_mtof\"], m[\"scale_ftom\"])' '" +
		                               save.string() + "' 2>&1")
		    .Output;
	}

	// Without a window the screen has no size, so the level's zoom limits are zero; a game saved
	// that way, loaded again without a window and saved once more keeps the scale it was set up
	// with, not a scale of zero that would show nothing once the map opens on a window.
	TEST(AutomapBinary, AGameLoadedWithoutAWindowSavesTheScaleItWasSavedWith)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_automap_save_");
		std::ofstream(home / "first.cfg") << "wait 3; save a; wait 3; quit\n";
		std::ofstream(home / "second.cfg") << "wait 3; save b; wait 3; quit\n";
		const testsupport::FCommandResult first =
		    testsupport::FProgramRun("-iwad freedoom2.wad -nosound -savedir S +map MAP01 -exec first.cfg")
		        .Home(home)
		        .Run();
		ASSERT_EQ(first.Status, 0) << first.Output;
		const testsupport::FCommandResult second =
		    testsupport::FProgramRun(
		        "-iwad freedoom2.wad -nosound -savedir S -loadgame a.kds -exec second.cfg")
		        .Home(home)
		        .Run();
		ASSERT_EQ(second.Status, 0) << second.Output;
		const std::string saved = SavedAutomapScale(home / "S/a.kds");
		EXPECT_EQ(saved, "0.2 5.0\n");
		EXPECT_EQ(SavedAutomapScale(home / "S/b.kds"), saved) << second.Output;
		std::filesystem::remove_all(home);
	}
} // namespace

namespace
{
	int32_t Le32(const std::string &b, size_t at)
	{
		return int32_t(uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
		               uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24);
	}
	int Le16(const std::string &b, size_t at)
	{
		return int16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
	}
	// A lump of the map after the label `map`, by name.
	std::string MapLump(const std::string &wad, const char *map, const char *name)
	{
		const int count = Le32(wad, 4), dir = Le32(wad, 8);
		for (int i = 0; i < count; i++)
			if (std::strncmp(wad.data() + dir + i * 16 + 8, map, 8) == 0)
				for (int j = i + 1; j < i + 12 && j < count; j++)
					if (std::strncmp(wad.data() + dir + j * 16 + 8, name, 8) == 0)
						return wad.substr(size_t(Le32(wad, dir + j * 16)),
						                  size_t(Le32(wad, dir + j * 16 + 4)));
		return "";
	}
	// The integer clip the map applies to the frame: each outside end moved onto the edge it
	// crosses, top, bottom, right, left in turn; false when nothing is left.
	bool ClipToFrame(int64_t &ax, int64_t &ay, int64_t &bx, int64_t &by, int64_t w, int64_t h)
	{
		auto code = [&](int64_t x, int64_t y)
		{ return (y < 0 ? 8 : 0) | (y >= h ? 4 : 0) | (x >= w ? 2 : 0) | (x < 0 ? 1 : 0); };
		for (int guard = 0; guard < 16; guard++)
		{
			const int ca = code(ax, ay), cb = code(bx, by);
			if (ca & cb) return false;
			if (ca == 0 && cb == 0) return true;
			const int c = ca != 0 ? ca : cb;
			int64_t x, y;
			if (c & 8)
				y = 0, x = ax + ay * (bx - ax) / (ay - by);
			else if (c & 4)
				y = h - 1, x = ax + (ay - h) * (bx - ax) / (ay - by);
			else if (c & 2)
				x = w - 1, y = ay + (by - ay) * (w - 1 - ax) / (bx - ax);
			else
				x = 0, y = ay + (by - ay) * (-ax) / (bx - ax);
			(ca != 0 ? ax : bx) = x;
			(ca != 0 ? ay : by) = y;
		}
		return false;
	}
	struct FPixelLine
	{
		int64_t ax, ay, bx, by;
		uint32_t color;
	};

	// The commands that open the whole map and shoot it as NAME0 to NAME2, five tics apart. A shot
	// is taken at the start of the tic after its command, of the last frame drawn before it, and a
	// loaded machine may draw none for some tics: "before", taken in the tic whose commands then
	// make the map big, is the picture each shot shows until a frame with the big map comes. The
	// shots go on a clock at a quarter of its speed, so that the twenty tics they span give even a
	// machine that draws one frame for many tics the time of several frames.
	std::string BigMapShots(const std::string &name)
	{
		return "togglemap; wait 10; screenshot before; wait 1; i_timescale 0.25; am_gobig; wait 9; "
		       "screenshot " +
		       name + "0; wait 5; screenshot " + name + "1; wait 5; screenshot " + name + "2; wait 5; quit\n";
	}

	// The PNG of the first of BigMapShots' shots that is not pixel for pixel the picture from
	// before the big map; empty when every one is, or when a shot is missing.
	std::vector<uint8_t> FirstBigMapShot(const std::filesystem::path &home, const std::string &name)
	{
		int w = 0, h = 0;
		const std::vector<uint8_t> before =
		    testsupport::DecodeRgbPng(testsupport::ReadBytes((home / "before.png").string()), w, h);
		for (int i = 0; i < 3; i++)
		{
			std::vector<uint8_t> png =
			    testsupport::ReadBytes((home / (name + std::to_string(i) + ".png")).string());
			if (png.empty() || before.empty() || testsupport::DecodeRgbPng(png, w, h) != before) return png;
		}
		return {};
	}
} // namespace

// Every line of MAP01 at reveal level 1 in the Doom colours, the whole level in view: each pixel
// the test's own rasteriser lights for a line has the line's colour within one pixel, and the
// rest of the map's frame is black but for the arrow at the player start and the centre dot.
TEST(AutomapScreenshot, TheWholeMapShowsEveryLineInItsColourOnBlack)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	std::ifstream in(path, std::ios::binary);
	const std::string wad((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	ASSERT_GT(wad.size(), 12u);
	const std::string v = MapLump(wad, "MAP01", "VERTEXES"), l = MapLump(wad, "MAP01", "LINEDEFS"),
	                  sd = MapLump(wad, "MAP01", "SIDEDEFS"), sec = MapLump(wad, "MAP01", "SECTORS"),
	                  th = MapLump(wad, "MAP01", "THINGS");

	const std::filesystem::path home = testsupport::MakeHome("tarvex_amshot_");
	std::ofstream(home / "map.cfg")
	    << "developer 2; crosshair 0; con_notifylines 0; am_showtime 0; am_showmonsters 0; "
	       "am_showsecrets 0; am_showitems 0; am_colorset 1; am_lineantialiasing 0; am_linethickness 1; "
	       "am_followplayer 0; am_textured 0; am_showgrid 0; am_cheat 1; wait 35; "
	    << BigMapShots("map");
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun("-iwad freedoom2.wad -nosound +map MAP01 -exec map.cfg")
	        .TimeLimit(120)
	        .Home(home)
	        .KeepDisplay()
	        .Run();
	ASSERT_EQ(r.Status, 0) << r.Output;
	ASSERT_NE(r.Output.find("Automap full screen"), std::string::npos) << r.Output;
	const std::vector<uint8_t> png = FirstBigMapShot(home, "map");
	ASSERT_FALSE(png.empty()) << "no shot, or no frame with the whole map in 20 tics";
	std::filesystem::remove_all(home);
	int w = 0, h = 0;
	const std::vector<uint8_t> rgb = testsupport::DecodeRgbPng(png, w, h);
	ASSERT_EQ(w, 1280) << r.Output;
	ASSERT_EQ(h, 800);
	auto at = [&](int x, int y)
	{
		const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
		return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
	};
	// The frame ends where the status bar begins: the first row whose left edge is not the
	// map's black (the level lies well inside, so that column is background).
	int frameH = 0;
	while (frameH < h && at(0, frameH) == 0)
		frameH++;
	ASSERT_GT(frameH, h / 2);

	// The level box, the player start the window is centred on, and the scale of the whole level.
	double minx = 1e9, miny = 1e9, maxx = -1e9, maxy = -1e9;
	std::vector<std::pair<int, int>> vertexes;
	for (size_t i = 0; i + 4 <= v.size(); i += 4)
	{
		vertexes.push_back({Le16(v, i), Le16(v, i + 2)});
		minx = std::min(minx, double(vertexes.back().first)),
		maxx = std::max(maxx, double(vertexes.back().first));
		miny = std::min(miny, double(vertexes.back().second)),
		maxy = std::max(maxy, double(vertexes.back().second));
	}
	double cx = 0, cy = 0;
	for (size_t i = 0; i + 10 <= th.size(); i += 10)
		if (Le16(th, i + 6) == 1) cx = Le16(th, i), cy = Le16(th, i + 2);
	const double scale = std::min(w / (maxx - minx), frameH / (maxy - miny));
	const double winx = cx - w / scale / 2, winy = cy - frameH / scale / 2;

	// Each line's colour at reveal level 1 in the Doom set.
	const int locked[] = {26, 27, 28, 32, 33, 34, 99, 133, 134, 135, 136, 137};
	std::vector<FPixelLine> lines;
	for (size_t i = 0; i + 14 <= l.size(); i += 14)
	{
		const int v1 = Le16(l, i), v2 = Le16(l, i + 2), flags = Le16(l, i + 4), special = Le16(l, i + 6);
		const int s1 = uint16_t(Le16(l, i + 10)), s2 = uint16_t(Le16(l, i + 12));
		uint32_t color;
		auto sectorOf = [&](int side) { return size_t(Le16(sd, size_t(side) * 30 + 28)) * 26; };
		if (std::find(std::begin(locked), std::end(locked), special) != std::end(locked))
			color = 0xfcfc00;
		else if (flags & 0x20)
			color = s2 == 0xffff ? 0xfc0000 : 0; // a secret wall with a back has no colour in this set
		else if (s2 == 0xffff)
			color = 0xfc0000;
		else if (Le16(sec, sectorOf(s1)) != Le16(sec, sectorOf(s2)))
			color = 0xbc7848;
		else if (Le16(sec, sectorOf(s1) + 2) != Le16(sec, sectorOf(s2) + 2))
			color = 0xfcfc00;
		else
			color = 0x808080;
		if (color == 0) continue;
		const auto [x1, y1] = vertexes[size_t(v1)];
		const auto [x2, y2] = vertexes[size_t(v2)];
		FPixelLine line{int64_t((x1 - winx) * scale), int64_t(frameH - (y1 - winy) * scale),
		                int64_t((x2 - winx) * scale), int64_t(frameH - (y2 - winy) * scale), color};
		if (ClipToFrame(line.ax, line.ay, line.bx, line.by, w, frameH)) lines.push_back(line);
	}

	// The arrow and the centre dot are drawn over the lines, and the map's name (the one text of
	// the automap HUD left on) over the band just above the bar.
	const double sx = (cx - winx) * scale, sy = frameH - (cy - winy) * scale, arrow = 24 * scale + 2;
	const int nameTop = frameH - 40;
	auto overLines = [&](int x, int y)
	{
		return (x - sx) * (x - sx) + (y - sy) * (y - sy) <= arrow * arrow ||
		       (x == w / 2 && y == (frameH + 1) / 2) || y >= nameTop;
	};

	// The test's rasteriser: the pixels of each segment, stepping along its longer axis.
	std::vector<uint32_t> expected(size_t(w) * size_t(frameH), 0);
	std::vector<uint8_t> near(size_t(w) * size_t(frameH), 0);
	size_t lit = 0, matched = 0;
	std::string firstMiss;
	for (int pass = 0; pass < 2; pass++)
		for (const FPixelLine &line : lines)
		{
			const int64_t dx = line.bx - line.ax, dy = line.by - line.ay;
			const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
			for (int64_t k = 0; k <= n; k++)
			{
				const int x = int(line.ax + (n == 0 ? 0 : (dx * k + (dx >= 0 ? n / 2 : -n / 2)) / n));
				const int y = int(line.ay + (n == 0 ? 0 : (dy * k + (dy >= 0 ? n / 2 : -n / 2)) / n));
				if (x < 0 || y < 0 || x >= w || y >= frameH) continue;
				if (pass == 0)
				{
					for (int oy = -1; oy <= 1; oy++)
						for (int ox = -1; ox <= 1; ox++)
							if (x + ox >= 0 && y + oy >= 0 && x + ox < w && y + oy < frameH)
								near[size_t(y + oy) * size_t(w) + size_t(x + ox)] = 1;
					// Lines are drawn in their order: a later one covers an earlier one.
					expected[size_t(y) * size_t(w) + size_t(x)] = line.color;
					continue;
				}
				if (overLines(x, y)) continue;
				lit++;
				const uint32_t want = expected[size_t(y) * size_t(w) + size_t(x)];
				bool found = false;
				for (int oy = -1; oy <= 1 && !found; oy++)
					for (int ox = -1; ox <= 1 && !found; ox++)
						if (x + ox >= 0 && y + oy >= 0 && x + ox < w && y + oy < frameH)
							found = at(x + ox, y + oy) == want;
				if (!found)
				{
					// Where lines of two colours cross, the rasterisers may disagree by a pixel on
					// which lies on top: any colour expected around the pixel is taken there.
					std::vector<uint32_t> around;
					for (int oy = -1; oy <= 1; oy++)
						for (int ox = -1; ox <= 1; ox++)
							if (x + ox >= 0 && y + oy >= 0 && x + ox < w && y + oy < frameH)
							{
								const uint32_t e = expected[size_t(y + oy) * size_t(w) + size_t(x + ox)];
								if (e != 0 && e != want) around.push_back(e);
							}
					for (int oy = -1; oy <= 1 && !found; oy++)
						for (int ox = -1; ox <= 1 && !found; ox++)
							if (x + ox >= 0 && y + oy >= 0 && x + ox < w && y + oy < frameH)
								found = std::find(around.begin(), around.end(), at(x + ox, y + oy)) !=
								        around.end();
				}
				matched += found;
				if (!found && firstMiss.empty())
				{
					std::ostringstream where;
					where << "first miss at " << x << "," << y << " wants " << std::hex << want << " has";
					for (int oy = -1; oy <= 1; oy++)
						for (int ox = -1; ox <= 1; ox++)
							if (x + ox >= 0 && y + oy >= 0 && x + ox < w && y + oy < frameH)
								where << " " << at(x + ox, y + oy);
					firstMiss = where.str();
				}
			}
		}
	EXPECT_GT(lit, 10000u);
	EXPECT_EQ(matched, lit) << firstMiss;

	// Off the lines, the frame is black, but for the arrow at the start and the centre dot.
	size_t stray = 0, white = 0;
	for (int y = 0; y < frameH; y++)
		for (int x = 0; x < w; x++)
		{
			const bool onArrow = (x - sx) * (x - sx) + (y - sy) * (y - sy) <= arrow * arrow;
			if (onArrow) white += at(x, y) == 0xffffff;
			if (near[size_t(y) * size_t(w) + size_t(x)] || onArrow) continue;
			if (x == w / 2 && y == (frameH + 1) / 2) continue;
			if (y >= nameTop) continue;
			stray += at(x, y) != 0;
		}
	EXPECT_EQ(stray, 0u);
	EXPECT_GT(white, 3u) << "the arrow lies at the player start";
}

namespace
{
	// A lump of the WAD by name, the first of that name after the lump `after` when given.
	std::string NamedLump(const std::string &wad, const char *name, const char *after = nullptr)
	{
		const int count = Le32(wad, 4), dir = Le32(wad, 8);
		bool seen = after == nullptr;
		for (int i = 0; i < count; i++)
		{
			const char *entry = wad.data() + dir + i * 16 + 8;
			if (!seen)
			{
				seen = std::strncmp(entry, after, 8) == 0;
				continue;
			}
			if (std::strncmp(entry, name, 8) == 0)
				return wad.substr(size_t(Le32(wad, dir + i * 16)), size_t(Le32(wad, dir + i * 16 + 4)));
		}
		return "";
	}
} // namespace

// A square room at light 255 with the textured fill on: inside the room, away from its walls and
// the arrow, each pixel shows the texel of FLOOR0_1 that Doom's flat alignment (column x & 63,
// row -y & 63) puts under it, in the palette's colour, with no light taken off.
TEST(AutomapScreenshot, ALitRoomsFillShowsItsFlatsTexelsInPlace)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	std::ifstream in(path, std::ios::binary);
	const std::string wad((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	ASSERT_GT(wad.size(), 12u);
	const std::string palette = NamedLump(wad, "PLAYPAL"), flat = NamedLump(wad, "FLOOR0_1", "F_START");
	ASSERT_GE(palette.size(), 768u);
	ASSERT_EQ(flat.size(), 4096u);

	const std::filesystem::path home = testsupport::MakeHome("tarvex_amfill_");
	std::string map = testsupport::RoomTextMap(256, {{1, 128, 128, 0}});
	const std::string light = "lightlevel = 160;";
	map.replace(map.find(light), light.size(), "lightlevel = 255;");
	testsupport::WriteWad(home / "room.wad", {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}});
	// Seen first through the view, so that the room's subsector is marked drawn.
	std::ofstream(home / "map.cfg")
	    << "developer 2; crosshair 0; con_notifylines 0; am_showtime 0; am_showmonsters 0; "
	       "am_showsecrets 0; am_showitems 0; am_colorset 1; am_lineantialiasing 0; am_linethickness 1; "
	       "am_followplayer 0; am_textured 1; am_showgrid 0; am_cheat 0; wait 35; "
	    << BigMapShots("fill");
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun("-iwad freedoom2.wad -file room.wad -nosound +map MAP01 -exec map.cfg")
	        .TimeLimit(120)
	        .Home(home)
	        .KeepDisplay()
	        .Run();
	ASSERT_EQ(r.Status, 0) << r.Output;
	ASSERT_NE(r.Output.find("Automap full screen"), std::string::npos) << r.Output;
	const std::vector<uint8_t> png = FirstBigMapShot(home, "fill");
	ASSERT_FALSE(png.empty()) << "no shot, or no frame with the whole map in 20 tics";
	std::filesystem::remove_all(home);
	int w = 0, h = 0;
	const std::vector<uint8_t> rgb = testsupport::DecodeRgbPng(png, w, h);
	ASSERT_EQ(w, 1280) << r.Output;
	ASSERT_EQ(h, 800);
	int frameH = 0;
	while (frameH < h && rgb[size_t(frameH) * size_t(w) * 3] == 0 &&
	       rgb[size_t(frameH) * size_t(w) * 3 + 1] == 0)
		frameH++;
	ASSERT_GT(frameH, h / 2);

	// The window of the whole room, centred on the player start at its middle.
	const double scale = std::min(w / 256.0, frameH / 256.0);
	const double winx = 128 - w / scale / 2, winy = 128 - frameH / scale / 2;
	auto texel = [&](int u, int v, int c) {
		return int(uint8_t(palette[size_t(uint8_t(flat[size_t((v & 63) * 64 + (u & 63))])) * 3 + size_t(c)]));
	};
	size_t sampled = 0, exact = 0, outside = 0;
	std::string firstMiss;
	for (int y = 0; y < frameH; y++)
		for (int x = 0; x < w; x++)
		{
			const double mx = winx + (x + 0.5) / scale, my = winy + (frameH - (y + 0.5)) / scale;
			// Clear of the walls' lines, the arrow, the name and the texel edges, where filtering may
			// blend.
			if (mx < 6 || mx > 250 || my < 6 || my > 250) continue;
			if ((mx - 128) * (mx - 128) + (my - 128) * (my - 128) < 30 * 30) continue;
			if (y >= frameH - 40) continue; // the map's name
			const double fx = mx - std::floor(mx), fy = -my - std::floor(-my);
			if (fx < 0.3 || fx > 0.7 || fy < 0.3 || fy > 0.7) continue;
			const int u = int(std::floor(mx)), v = int(std::floor(-my));
			const uint8_t *got = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
			sampled++;
			bool close = true, inBox = true;
			for (int c = 0; c < 3; c++)
			{
				close = close && std::abs(int(got[c]) - texel(u, v, c)) <= 4;
				int lo = 255, hi = 0;
				for (int dv = -1; dv <= 1; dv++)
					for (int du = -1; du <= 1; du++)
						lo = std::min(lo, texel(u + du, v + dv, c)),
						hi = std::max(hi, texel(u + du, v + dv, c));
				inBox = inBox && got[c] + 4 >= lo && got[c] <= hi + 4;
			}
			exact += close;
			outside += !inBox;
			if (!close && firstMiss.empty())
			{
				std::ostringstream where;
				where << "first miss at " << x << "," << y << " (texel " << (u & 63) << "," << (v & 63)
				      << "): has " << int(got[0]) << " " << int(got[1]) << " " << int(got[2]) << ", texel "
				      << texel(u, v, 0) << " " << texel(u, v, 1) << " " << texel(u, v, 2);
				firstMiss = where.str();
			}
		}
	EXPECT_GT(sampled, 20000u);
	EXPECT_GE(exact * 10, sampled * 9) << firstMiss;
	EXPECT_EQ(outside, 0u) << firstMiss;
}

namespace
{
	// MAP01 of the add-on `wad` (in `home`) with the console settings `settings`, the whole map
	// shot as BigMapShots' NAME: its RGB rows and size, empty when no shot came.
	std::vector<uint8_t> WholeMapShot(const std::filesystem::path &home, const std::string &wad,
	                                  const std::string &settings, const std::string &name, int &w, int &h)
	{
		std::ofstream(home / "map.cfg") << settings << "; wait 35; " << BigMapShots(name);
		const testsupport::FCommandResult r = testsupport::FProgramRun("-iwad freedoom2.wad -file " + wad +
		                                                               " -nosound +map MAP01 -exec map.cfg")
		                                          .TimeLimit(120)
		                                          .Home(home)
		                                          .KeepDisplay()
		                                          .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		const std::vector<uint8_t> png = FirstBigMapShot(home, name);
		w = h = 0;
		return png.empty() ? png : testsupport::DecodeRgbPng(png, w, h);
	}

	constexpr uint32_t TwoSidedColour = 0x00ff00, OwnKindColour = 0xff00ff;

	// Two rooms joined by a line with the same floor and ceiling on both sides (TwoRoomTextMap)
	// and a player start in the west room, with `extra` appended to the map. At reveal level 1 on
	// the whole map, the pixels of the two-sided colour and of `role`'s colour (the CVar of the
	// line kind the case is about), each counted; false when no shot came.
	bool JoiningLineColours(const std::string &east, const std::string &extra, const char *role,
	                        size_t &twoSided, size_t &ownKind)
	{
		const std::filesystem::path home = testsupport::MakeHome("tarvex_amkind_");
		const std::string map =
		    testsupport::TwoRoomTextMap("heightfloor = 0; heightceiling = 128;", east) +
		    "thing { x = 64.0; y = 64.0; type = 1; angle = 0; skill1 = true; skill2 = true; skill3 = true; "
		    "skill4 = true; skill5 = true; single = true; coop = true; dm = true; }\n";
		testsupport::WriteWad(home / "rooms.wad", {{"MAP01", ""}, {"TEXTMAP", map + extra}, {"ENDMAP", ""}});
		const std::string settings =
		    "developer 2; crosshair 0; con_notifylines 0; am_showtime 0; am_showmonsters 0; "
		    "am_showsecrets 0; am_showitems 0; am_colorset 0; am_drawmapback 0; "
		    "am_backcolor \"00 00 00\"; am_lineantialiasing 0; am_linethickness 1; "
		    "am_followplayer 0; am_textured 0; am_showgrid 0; am_cheat 1; am_tswallcolor \"00 ff 00\"; " +
		    std::string(role) + " \"ff 00 ff\"";
		int w = 0, h = 0;
		const std::vector<uint8_t> rgb = WholeMapShot(home, "rooms.wad", settings, "kind", w, h);
		std::filesystem::remove_all(home);
		if (rgb.empty()) return false;
		twoSided = ownKind = 0;
		for (size_t i = 0; i + 2 < rgb.size(); i += 3)
		{
			const uint32_t c = uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
			twoSided += c == TwoSidedColour;
			ownKind += c == OwnKindColour;
		}
		return true;
	}
} // namespace

// A line between a room and one that holds a solid 3D floor, its floor and ceiling the same on
// both sides, is drawn in the colour of lines between different 3D floors, not as a plain
// two-sided line.
TEST(AutomapScreenshot, ALineToARoomWithA3DFloorTakesTheExtraFloorColour)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	// A closed control sector away from the rooms gives the east room (tag 1) its floor.
	std::string control;
	const int corners[4][2] = {{600, 0}, {600, 64}, {664, 64}, {664, 0}};
	for (const auto &c : corners)
		control += "vertex { x = " + std::to_string(c[0]) + ".0; y = " + std::to_string(c[1]) + ".0; }\n";
	for (int i = 0; i < 4; i++)
	{
		control += "sidedef { sector = 2; texturemiddle = \"STARTAN2\"; }\n";
		control += "linedef { v1 = " + std::to_string(6 + i) + "; v2 = " + std::to_string(6 + (i + 1) % 4) +
		           "; sidefront = " + std::to_string(8 + i) + "; blocking = true;" +
		           (i == 0 ? " special = 160; arg0 = 1; arg1 = 1; arg3 = 255;" : "") + " }\n";
	}
	control += "sector { heightfloor = 32; heightceiling = 48; texturefloor = \"FLOOR0_1\"; "
	           "textureceiling = \"CEIL1_1\"; lightlevel = 200; }\n";
	size_t twoSided = 0, extraFloor = 0;
	ASSERT_TRUE(JoiningLineColours("heightfloor = 0; heightceiling = 128; id = 1;", control, "am_efwallcolor",
	                               twoSided, extraFloor))
	    << "no shot, or no frame with the whole map in 20 tics";
	EXPECT_GT(extraFloor, 50u);
	EXPECT_EQ(twoSided, 0u);
}

// A line with no special of its own, between rooms of one height, is drawn as a teleporter, a
// level exit or a locked door when its sector holds a sector action that runs such a special.
TEST(AutomapScreenshot, ALineTakesTheColourOfWhatItsSectorsActionRuns)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	struct FCase
	{
		int Special;
		const char *Role;
	} cases[] = {{70, "am_intralevelcolor"}, {243, "am_interlevelcolor"}, {13, "am_lockedcolor"}};
	for (const FCase &c : cases)
	{
		SCOPED_TRACE(c.Role);
		const std::string action =
		    "thing { x = 128.0; y = 32.0; type = 9995; special = " + std::to_string(c.Special) +
		    "; arg0 = 5; skill1 = true; skill2 = true; skill3 = true; skill4 = true; "
		    "skill5 = true; single = true; coop = true; dm = true; }\n";
		size_t twoSided = 0, ownKind = 0;
		ASSERT_TRUE(
		    JoiningLineColours("heightfloor = 0; heightceiling = 128;", action, c.Role, twoSided, ownKind))
		    << "no shot, or no frame with the whole map in 20 tics";
		EXPECT_GT(ownKind, 50u);
		EXPECT_EQ(twoSided, 0u);
	}
}

// Over the alternative HUD, which leaves the view the screen's whole height, the full-screen map
// reaches the bottom of the screen: its background fills the bottom rows, where a bar's map stops
// at the bar's top.
TEST(AutomapScreenshot, OverTheAlternativeHudTheMapFillsTheWholeScreen)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_amalthud_");
	testsupport::WriteWad(
	    home / "room.wad",
	    {{"MAP01", ""}, {"TEXTMAP", testsupport::RoomTextMap(256, {{1, 128, 128, 0}})}, {"ENDMAP", ""}});
	int w = 0, h = 0;
	const std::vector<uint8_t> rgb =
	    WholeMapShot(home, "room.wad",
	                 "crosshair 0; con_notifylines 0; screenblocks 11; hud_althud 1; "
	                 "am_colorset 0; am_drawmapback 0; am_backcolor \"20 40 60\"; "
	                 "am_textured 0; am_showgrid 0",
	                 "alt", w, h);
	std::filesystem::remove_all(home);
	ASSERT_FALSE(rgb.empty()) << "no shot, or no frame with the whole map in 20 tics";
	ASSERT_GT(h, 100);
	// The middle of the lowest rows, clear of the HUD's corners.
	size_t back = 0, looked = 0;
	for (int y = h - 8; y < h; y++)
		for (int x = w / 3; x < w * 2 / 3; x++)
		{
			const uint8_t *p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
			looked++;
			back += p[0] == 0x20 && p[1] == 0x40 && p[2] == 0x60;
		}
	EXPECT_GT(back * 10, looked * 9) << back << " of " << looked;
}

// The textured fill of a room under a height-transfer sector whose floor stands above the room's
// 3D floor shows the transferred floor, as it would without the 3D floor: the 3D floor lies
// beneath what the viewer in the next room sees, so its top does not cover the room.
TEST(AutomapScreenshot, AThreeDFloorUnderATransferredFloorLeavesTheRoomsFill)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_amfakefloor_");
	// A second closed control sector (sector 3) whose first line moves the floor of the sectors
	// tagged 1 to its own, 64 units up.
	std::string transfer;
	const int corners[4][2] = {{700, 0}, {700, 64}, {764, 64}, {764, 0}};
	for (const auto &c : corners)
		transfer += "vertex { x = " + std::to_string(c[0]) + ".0; y = " + std::to_string(c[1]) + ".0; }\n";
	for (int i = 0; i < 4; i++)
	{
		transfer += "linedef { v1 = " + std::to_string(10 + i) +
		            "; v2 = " + std::to_string(10 + (i + 1) % 4) + "; sidefront = " + std::to_string(12 + i) +
		            "; blocking = true;" + (i == 0 ? " special = 209; arg0 = 1;" : "") +
		            " }\nsidedef { sector = 3; texturemiddle = \"STARTAN2\"; }\n";
	}
	transfer += "sector { heightfloor = 64; heightceiling = 100; texturefloor = \"FLOOR0_1\"; "
	            "textureceiling = \"CEIL1_1\"; lightlevel = 160; }\n";
	const std::string start =
	    "thing { x = 64.0; y = 64.0; type = 1; angle = 0; skill1 = true; skill2 = true; skill3 = true; "
	    "skill4 = true; skill5 = true; single = true; coop = true; dm = true; }\n";
	// The same map with and without the 3D floor (its control sector's special), whose top, at
	// 32, shows the control sector's ceiling flat, another flat than the room's floor.
	std::string solid = testsupport::SolidFloorControlSector(16, 32);
	std::string plain = solid;
	const std::string special = " special = 160; arg0 = 1; arg1 = 1; arg3 = 255;";
	plain.erase(plain.find(special), special.size());
	const std::string rooms = testsupport::TwoRoomTextMap("heightfloor = 0; heightceiling = 128;",
	                                                      "heightfloor = 0; heightceiling = 128; id = 1;") +
	                          start;
	const std::string settings =
	    "developer 2; crosshair 0; con_notifylines 0; am_showtime 0; am_showmonsters 0; am_showsecrets 0; "
	    "am_showitems 0; am_colorset 0; am_drawmapback 0; am_backcolor \"00 00 00\"; am_lineantialiasing 0; "
	    "am_linethickness 1; am_followplayer 0; am_textured 1; am_showgrid 0; am_cheat 0";
	std::vector<uint8_t> shots[2];
	int w = 0, h = 0;
	for (int i = 0; i < 2; i++)
	{
		testsupport::WriteWad(
		    home / "rooms.wad",
		    {{"MAP01", ""}, {"TEXTMAP", rooms + (i == 0 ? plain : solid) + transfer}, {"ENDMAP", ""}});
		shots[i] = WholeMapShot(home, "rooms.wad", settings, i == 0 ? "plain" : "solid", w, h);
		ASSERT_FALSE(shots[i].empty()) << "no shot, or no frame with the whole map in 20 tics";
	}
	std::filesystem::remove_all(home);
	ASSERT_EQ(shots[0].size(), shots[1].size());
	// The east room's fill is the same; only the line into it may differ (the 3D floor gives it
	// a colour of its own).
	size_t lit = 0, differing = 0;
	for (size_t p = 0; p + 2 < shots[0].size(); p += 3)
	{
		lit += shots[0][p] != 0 || shots[0][p + 1] != 0 || shots[0][p + 2] != 0;
		differing += shots[0][p] != shots[1][p] || shots[0][p + 1] != shots[1][p + 1] ||
		             shots[0][p + 2] != shots[1][p + 2];
	}
	EXPECT_GT(lit, 50000u) << "the rooms are filled";
	EXPECT_LT(differing, 3000u);
}
