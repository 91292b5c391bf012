// The software renderer's console commands reach the built program: its light tables are made at
// start-up, so testcolor and testfade answer in a running game; and headless, the software modes'
// picture reaches the screenshot through the placeholder device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "bandcolour.h"
#include "commandrun.h"
#include "framegate.h"
#include "kvxwriter.h"
#include "pngread.h"
#include "roommap.h"
#include "skipunlessci.h"
#include "testhome.h"
#include "programshots.h"
#include "thingpictures.h"

TEST(SoftwareRendererBinary, LightTableCommandsRunInTheProgram)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swcommands_");
	std::ofstream(home / "s.cfg")
	    << "wait 3; testcolor; testfade; testcolor ffffff 300; clearwallcycles; quit\n";
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun("-iwad freedoom2.wad -nosound +map MAP01 -exec s.cfg").Home(home).Run();
	std::filesystem::remove_all(home);
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("testcolor <color> [desaturation]"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("testfade <color>"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("Unknown command"), std::string::npos) << r.Output;
}

namespace
{
	std::vector<uint8_t> ReadAll(const std::filesystem::path &path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
	}

	uint32_t Little32(const uint8_t *p)
	{
		return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
	}

	// The colours of the WAD's first PLAYPAL palette, 0xRRGGBB.
	std::set<uint32_t> WadPaletteColours(const std::string &wad)
	{
		const std::vector<uint8_t> file = ReadAll(wad);
		std::set<uint32_t> colours;
		if (file.size() < 12) return colours;
		const uint32_t count = Little32(&file[4]), directory = Little32(&file[8]);
		for (uint32_t i = 0; i < count && directory + 16 * (i + 1) <= file.size(); i++)
		{
			const uint8_t *entry = &file[directory + 16 * i];
			if (strncmp(reinterpret_cast<const char *>(entry + 8), "PLAYPAL", 8) != 0) continue;
			const uint32_t at = Little32(entry);
			for (uint32_t k = 0; k < 256 && at + 3 * k + 2 < file.size(); k++)
				colours.insert(uint32_t(file[at + 3 * k]) << 16 | uint32_t(file[at + 3 * k + 1]) << 8 |
				               file[at + 3 * k + 2]);
			break;
		}
		return colours;
	}
} // namespace

TEST(SoftwareRendererBinary, HeadlessScreenshotsHoldTheSoftwareCanvasInBothModes)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::set<uint32_t> palette = WadPaletteColours(wad);
	ASSERT_GE(palette.size(), 200u);
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swpresent_");
	// The screenshot is taken by the next tic, so the quit waits.
	std::ofstream(home / "s.cfg") << "wait 5; screenshot a; wait 3; quit\n";
	for (int mode : {0, 1})
	{
		std::filesystem::remove(home / "a.png");
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -nosound -width 320 -height 200 +vid_rendermode " +
		                             std::to_string(mode) + " +r_noaccel 1 +map MAP01 -exec s.cfg")
		        .Home(home)
		        .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("Could not create screenshot"), std::string::npos) << r.Output;
		int w = 0, h = 0;
		const std::vector<uint8_t> rgb = testsupport::DecodeRgbPng(ReadAll(home / "a.png"), w, h);
		ASSERT_EQ(w, 320) << "mode " << mode << "\n" << r.Output;
		ASSERT_EQ(h, 200);
		ASSERT_EQ(rgb.size(), size_t(320 * 200 * 3));
		if (mode == 0)
		{
			// A paletted canvas shows nothing but the game's palette.
			for (size_t i = 0; i < rgb.size(); i += 3)
			{
				const uint32_t c = uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
				ASSERT_TRUE(palette.count(c) != 0) << "pixel " << i / 3 << " is " << std::hex << c;
			}
		}
	}
	std::filesystem::remove_all(home);
}

namespace
{
	// A patch's header (width, height, left and top offsets) from a WAD's directory.
	bool WadPatchHeader(const std::string &wad, const char *name, int header[4])
	{
		const std::vector<uint8_t> file = ReadAll(wad);
		if (file.size() < 12) return false;
		const uint32_t count = Little32(&file[4]), directory = Little32(&file[8]);
		for (uint32_t i = 0; i < count && directory + 16 * (i + 1) <= file.size(); i++)
		{
			const uint8_t *entry = &file[directory + 16 * i];
			if (strncmp(reinterpret_cast<const char *>(entry + 8), name, 8) != 0) continue;
			const uint32_t at = Little32(entry);
			if (at + 8 > file.size()) return false;
			for (int k = 0; k < 4; k++)
				header[k] = int16_t(file[at + 2 * k] | file[at + 2 * k + 1] << 8);
			return true;
		}
		return false;
	}
} // namespace

namespace
{
	// tarvex on freedoom2 without a display, in a 320 x 200 window, from `home`, with the
	// arguments after the IWAD's.
	testsupport::FCommandResult RunHeadless320(const std::filesystem::path &home, const std::string &args)
	{
		return testsupport::FProgramRun("-iwad freedoom2.wad -nosound -width 320 -height 200 " + args)
		    .Home(home)
		    .Run();
	}
} // namespace

TEST(SoftwareRendererBinary, TheRaisedWeaponIsDrawnInTheColumnsItsPatchGives)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	int pistol[4] = {};
	ASSERT_TRUE(WadPatchHeader(wad, "PISGA0", pistol));
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swweapon_");
	// By then the pistol is raised: the layer stands at (0, 32). The view covers the screen's height
	// (screenblocks 11), so no status bar hides the weapon's foot. The shot is of a frame drawn after
	// those tics, however few frames a loaded machine draws.
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	std::ofstream(home / "s.cfg") << testsupport::GatedShots("wait 25", {{"a", "wait 1"}}, "wait 3; quit");
	std::vector<uint8_t> shots[2];
	for (int drawn : {0, 1})
	{
		std::filesystem::remove(home / "a.png");
		const testsupport::FCommandResult r = RunHeadless320(
		    home, "-file gate.wad +vid_rendermode 0 +r_noaccel 1 +screenblocks 11 +r_drawplayersprites " +
		              std::to_string(drawn) + " +map MAP01 -exec s.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		int w = 0, h = 0;
		shots[drawn] = testsupport::DecodeRgbPng(ReadAll(home / "a.png"), w, h);
		ASSERT_EQ(shots[drawn].size(), size_t(320 * 200 * 3)) << r.Output;
	}
	std::filesystem::remove_all(home);
	// The model: the layer at x 0 lands its left offset from the virtual screen's centre column,
	// scaled by the aspect-corrected centre column of a 16:10 view over 160.
	const double centre = std::trunc(160 * (4.0 / 3) / 1.6);
	const double xs = centre / 160, tx = 0 - 160 - pistol[2];
	const int x1 = int(std::nearbyint(tx * xs + 160)), x2 = int(std::nearbyint((tx + pistol[0]) * xs + 160));
	int changed = 0, left = 320, right = 0, lowest = 0;
	for (int y = 0; y < 200; y++)
		for (int x = 0; x < 320; x++)
		{
			const size_t at = size_t(y * 320 + x) * 3;
			if (memcmp(&shots[0][at], &shots[1][at], 3) == 0) continue;
			changed++;
			left = std::min(left, x);
			right = std::max(right, x + 1);
			lowest = std::max(lowest, y + 1);
		}
	ASSERT_GT(changed, 500) << "no weapon drawn";
	EXPECT_EQ(left, x1);
	EXPECT_EQ(right, x2);
	EXPECT_GT(lowest, 150) << "the weapon stands at the bottom of the view";
}

using testsupport::SolidPatch;

namespace
{
	// What changed between the shots a.png and b.png of a 320 x 200 view: no fewer than
	// `MinChanged` pixels about the centre column, the box round them between `MinWidth` and
	// `MaxWidth` wide and, when `Solid`, all of it.
	struct FChangedBox
	{
		int MinChanged;
		bool Solid;
		double CentreTolerance;
		int MinWidth, MaxWidth;
	};

	// Every changed pixel passes `pixelOk` (its colours before and after).
	void ExpectOnlyACentredBoxChanged(const std::filesystem::path &home, const FChangedBox &box,
	                                  const std::function<bool(const uint8_t *, const uint8_t *)> &pixelOk,
	                                  const std::string &output)
	{
		int w = 0, h = 0;
		const std::vector<uint8_t> before = testsupport::DecodeRgbPng(ReadAll(home / "a.png"), w, h);
		const std::vector<uint8_t> after = testsupport::DecodeRgbPng(ReadAll(home / "b.png"), w, h);
		ASSERT_EQ(before.size(), size_t(320 * 200 * 3)) << output;
		ASSERT_EQ(after.size(), before.size()) << output;
		int changed = 0, left = 320, right = 0, top = 200, bottom = 0;
		for (int y = 0; y < 200; y++)
			for (int x = 0; x < 320; x++)
			{
				const size_t at = size_t(y * 320 + x) * 3;
				if (memcmp(&before[at], &after[at], 3) == 0) continue;
				changed++;
				left = std::min(left, x);
				right = std::max(right, x + 1);
				top = std::min(top, y);
				bottom = std::max(bottom, y + 1);
				EXPECT_TRUE(pixelOk(&before[at], &after[at])) << "pixel " << x << ", " << y;
			}
		ASSERT_GE(changed, box.MinChanged) << "nothing drawn\n" << output;
		if (box.Solid)
		{
			EXPECT_EQ(changed, (right - left) * (bottom - top)) << "a solid rectangle";
		}
		EXPECT_NEAR((left + right) / 2.0, 160, box.CentreTolerance);
		EXPECT_GT(right - left, box.MinWidth);
		EXPECT_LT(right - left, box.MaxWidth);
	}

	// A pixel now of the colour channel `main` (0 red, 1 green, 2 blue) above the other two.
	std::function<bool(const uint8_t *, const uint8_t *)> Dominant(int main)
	{
		return [main](const uint8_t *, const uint8_t *now)
		{ return now[main] > now[(main + 1) % 3] && now[main] > now[(main + 2) % 3]; };
	}
} // namespace

TEST(SoftwareRendererBinary, ASprayedDecalShowsOnTheWallAheadInTheSoftwareView)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home =
	    std::filesystem::temp_directory_path() / ("tarvex_swdecal_" + std::to_string(getpid()));
	// The mark is a 16 x 16 patch of a red (index 176); a colour ramp from blue to blue turns
	// every one of its pixels blue.
	struct FCase
	{
		const char *Decal;
		bool Blue;
	};
	for (const FCase &c : {FCase{"decal TestMark { pic TESTMARK }\n", false},
	                       FCase{"decal TestMark { pic TESTMARK colors \"00 00 ff\" \"00 00 ff\" }\n", true}})
	{
		SCOPED_TRACE(c.Decal);
		std::filesystem::remove_all(home);
		std::filesystem::create_directories(home / ".config/tarvex");
		std::ofstream(home / ".config/tarvex/tarvex.ini") << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n";
		// A room 256 wide with the player in its middle facing the east wall, 128 away: within
		// the spray's reach.
		ASSERT_TRUE(testsupport::WriteWad(home / "decal.wad",
		                                  {{"MAP01", ""},
		                                   {"TEXTMAP", testsupport::RoomTextMap(256, {{1, 128, 128, 0}})},
		                                   {"ENDMAP", ""},
		                                   {"DECALDEF", c.Decal},
		                                   {"TESTMARK", SolidPatch(16, 176)}}));
		ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
		std::ofstream(home / "s.cfg")
		    << testsupport::GatedShots("wait 4", {{"a", "wait 1"}, {"b", "spray TestMark; wait 3"}});
		// Both software modes: the 8-bit and the true-colour canvas.
		for (int mode : {0, 1})
		{
			SCOPED_TRACE(mode);
			std::filesystem::remove(home / "a.png");
			std::filesystem::remove(home / "b.png");
			const testsupport::FCommandResult r =
			    testsupport::FProgramRun("-iwad freedoom2.wad -file decal.wad gate.wad -nosound -width 320 "
			                             "-height 200 +vid_rendermode " +
			                             std::to_string(mode) +
			                             " +r_drawplayersprites 0 +map MAP01 -exec s.cfg")
			        .Home(home)
			        .Run();
			EXPECT_EQ(r.Status, 0) << r.Output;
			// Only the mark changed, in the mark's colour.
			ExpectOnlyACentredBoxChanged(home, {50, true, 1.5, 10, 40}, Dominant(c.Blue ? 2 : 0), r.Output);
		}
	}
	std::filesystem::remove_all(home);
}

TEST(SoftwareRendererBinary, APistolShotLeavesAChipOnASolid3DFloorsSide)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_sw3ddecal_");
	// The player stands in the west room at (128, 64) facing east; the east room beyond the
	// line at x 256, 128 away, holds a solid 3D floor from 16 to 112 (its control sector far
	// off, tagged 1), whose side faces the eye: the first shot marks that side with the base
	// archive's chip, drawn with the side in both software modes; the puff is gone by then.
	std::string map = testsupport::TwoRoomTextMap("heightfloor = 0; heightceiling = 128;",
	                                              "heightfloor = 0; heightceiling = 128; id = 1;");
	map += "thing { x = 128.0; y = 64.0; type = 1; angle = 0; skill1 = true; skill2 = true; "
	       "skill3 = true; skill4 = true; skill5 = true; single = true; }\n";
	map += testsupport::SolidFloorControlSector(16, 112);
	ASSERT_TRUE(testsupport::WriteWad(home / "decal.wad", {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}}));
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	std::ofstream(home / "s.cfg") << testsupport::GatedShots(
	    "wait 30", {{"a", "wait 1"}, {"b", "+attack; wait 2; -attack; wait 40"}});
	for (int mode : {0, 1})
	{
		SCOPED_TRACE(mode);
		std::filesystem::remove(home / "a.png");
		std::filesystem::remove(home / "b.png");
		const testsupport::FCommandResult r =
		    RunHeadless320(home, "-file decal.wad gate.wad +vid_rendermode " + std::to_string(mode) +
		                             " +r_drawplayersprites 0 +map MAP01 -exec s.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		ExpectOnlyACentredBoxChanged(
		    home, {10, false, 6, 2, 24},
		    [](const uint8_t *was, const uint8_t *now)
		    { return now[0] + now[1] + now[2] < was[0] + was[1] + was[2]; },
		    r.Output);
	}
	if (!HasFailure()) std::filesystem::remove_all(home);
}

TEST(SoftwareRendererBinary, AMarkSeenInAMirrorStandsWhereTheMirrorShowsItsWall)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swmirrordecal_");
	// A room 256 wide whose east wall is a mirror. A decal thing puts a red mark on the west wall
	// at (0, 128), 32 over the floor; the player at (128, 200) faces the mirror, which shows the
	// mark 384 ahead and 72 to the right, right of the middle column (and of the player's own
	// reflection, straight ahead).
	for (const bool marked : {false, true})
	{
		std::string map = testsupport::RoomTextMap(256, {{1, 128, 200, 0}});
		const std::string doom = "namespace = \"doom\";",
		                  east = "v1 = 2; v2 = 3; sidefront = 2; blocking = true;";
		map.replace(map.find(doom), doom.size(), "namespace = \"Korva\";");
		map.replace(map.find(east), east.size(), std::string(east) + " special = 182;");
		if (marked)
			map += "thing { x = 16.0; y = 128.0; height = 32.0; type = 9200; angle = 0; arg0 = 1; skill1 = "
			       "true; "
			       "skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true; }\n";
		ASSERT_TRUE(testsupport::WriteWad(home / (marked ? "marked.wad" : "bare.wad"),
		                                  {{"MAP01", ""},
		                                   {"TEXTMAP", map},
		                                   {"ENDMAP", ""},
		                                   {"DECALDEF", "decal TestMark 1 { pic TESTMARK }\n"},
		                                   {"TESTMARK", SolidPatch(16, 176)}}));
	}
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	std::ofstream(home / "s.cfg") << testsupport::GatedShots("wait 4", {{"a", "wait 1"}});
	std::vector<uint8_t> shots[2];
	for (const bool marked : {false, true})
	{
		SCOPED_TRACE(marked ? "marked" : "bare");
		std::filesystem::remove(home / "a.png");
		const testsupport::FCommandResult r =
		    RunHeadless320(home, std::string("-file ") + (marked ? "marked.wad" : "bare.wad") +
		                             " gate.wad +vid_rendermode 0 +r_drawplayersprites 0 +screenblocks 12 "
		                             "+map MAP01 -exec s.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		int w = 0, h = 0;
		shots[marked] = testsupport::DecodeRgbPng(ReadAll(home / "a.png"), w, h);
		ASSERT_EQ(shots[marked].size(), size_t(320 * 200 * 3)) << r.Output;
	}
	int changed = 0, red = 0;
	double sumX = 0;
	for (int y = 0; y < 200; y++)
		for (int x = 0; x < 320; x++)
		{
			const size_t at = size_t(y * 320 + x) * 3;
			if (memcmp(&shots[0][at], &shots[1][at], 3) == 0) continue;
			changed++;
			sumX += x;
			const uint8_t *p = &shots[1][at];
			red += p[0] > 2 * std::max(p[1], p[2]);
		}
	ASSERT_GT(changed, 10) << "no mark in the mirror";
	EXPECT_EQ(red, changed);
	EXPECT_GT(sumX / changed, 165) << "the mark stands on the wrong side of the middle";
	if (!HasFailure()) std::filesystem::remove_all(home);
}

TEST(SoftwareRendererBinary, AWallSpriteInAMirrorIsReflectedAsTheRoomAroundIt)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swmirrorwallsprite_");
	// The player at (128, 128) faces east. In a room 256 wide whose east wall is a mirror, a wall
	// sprite facing east stands at (192, 168), along the y axis, out of sight to the left. The
	// mirror moves each of its points along x only: it shows, at (320, 168), the sprite turned to
	// face west, read the other way round. In a room 512 wide without a mirror that sprite stands
	// there facing west: the mirror's picture must cover the same columns with the colours of
	// each column exchanged. The patch, drawn twice its size, is red on its left half, blue on its
	// right.
	std::string patch;
	auto put16 = [&](int v)
	{
		patch += char(v & 255);
		patch += char((v >> 8) & 255);
	};
	put16(32);
	put16(32);
	put16(16);
	put16(32);
	for (int x = 0; x < 32; x++)
		for (int k = 0; k < 4; k++)
			patch += char(((8 + 4 * 32 + x * 37) >> (8 * k)) & 255);
	for (int x = 0; x < 32; x++)
	{
		patch += '\0';
		patch += char(32);
		patch += '\0';
		patch.append(32, char(x < 16 ? 176 : 200));
		patch += '\0';
		patch += char(0xFF);
	}
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	std::ofstream(home / "s.cfg") << testsupport::GatedShots("wait 4", {{"a", "wait 1"}});
	// The red and blue columns of each shot: 1 red, 2 blue, 0 neither.
	std::vector<int> kinds[2];
	for (const bool mirror : {true, false})
	{
		SCOPED_TRACE(mirror ? "mirror" : "room beyond");
		std::string map;
		if (mirror)
		{
			map = testsupport::RoomTextMap(256, {{1, 128, 128, 0}, {20002, 192, 168, 0}});
			const std::string east = "v1 = 2; v2 = 3; sidefront = 2; blocking = true;";
			map.replace(map.find(east), east.size(), std::string(east) + " special = 182;");
		}
		else
			map = testsupport::RoomTextMap(512, {{1, 128, 128, 0}, {20002, 320, 168, 180}});
		const std::string doom = "namespace = \"doom\";";
		if (map.find(doom) != std::string::npos)
			map.replace(map.find(doom), doom.size(), "namespace = \"Korva\";");
		ASSERT_TRUE(testsupport::WriteWad(
		    home / "room.wad",
		    {{"MAP01", ""},
		     {"TEXTMAP", map},
		     {"ENDMAP", ""},
		     {"DECORATE", "actor TwoToneWall 20002\n{\n  Radius 8\n  Height 16\n  Scale 2\n  +WALLSPRITE\n"
		                  "  States\n  {\n  Spawn:\n    TTWS A -1\n    Stop\n  }\n}\n"},
		     {"S_START", ""},
		     {"TTWSA0", patch},
		     {"S_END", ""}}));
		std::filesystem::remove(home / "a.png");
		const testsupport::FCommandResult r = RunHeadless320(
		    home, "-file room.wad gate.wad +vid_rendermode 0 +r_drawplayersprites 0 +screenblocks 12 "
		          "+map MAP01 -exec s.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		int w = 0, h = 0;
		const std::vector<uint8_t> rgb = testsupport::DecodeRgbPng(ReadAll(home / "a.png"), w, h);
		ASSERT_EQ(rgb.size(), size_t(320 * 200 * 3));
		std::vector<int> &kind = kinds[mirror];
		kind.assign(320, 0);
		for (int x = 0; x < 320; x++)
			for (int y = 0; y < 200; y++)
			{
				const uint8_t *p = &rgb[size_t(y * 320 + x) * 3];
				if (p[0] > 60 && p[0] > 2 * std::max(p[1], p[2])) kind[x] = 1;
				if (p[2] > 60 && p[2] > 2 * std::max(p[0], p[1])) kind[x] = 2;
			}
		ASSERT_GT(std::count(kind.begin(), kind.end(), 1), 3) << "no red half";
		ASSERT_GT(std::count(kind.begin(), kind.end(), 2), 3) << "no blue half";
	}
	int reflected = 0, coloured = 0;
	for (int x = 0; x < 320; x++)
		if (kinds[0][x] != 0 || kinds[1][x] != 0)
		{
			coloured++;
			reflected += kinds[0][x] != 0 && kinds[1][x] == 3 - kinds[0][x];
		}
	// The edge and middle columns may round either way.
	EXPECT_GE(reflected, coloured - 4) << reflected << " of " << coloured << " columns reflected";
	if (!HasFailure()) std::filesystem::remove_all(home);
}

// A map the compatibility table lists with "clipmidtex" has its two-sided middle textures cut to
// the opening: a red middle hung 64 units below the floor shows over the floor in front of its
// line, until the table names the map.
TEST(SoftwareRendererBinary, TheClipMidTexMapFixCutsAMiddleTextureToItsOpening)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swclipmid_");
	// Two rooms of one height, x 0..256 and 256..512, joined at x 256 by a line whose west side
	// carries the red middle, its top 64 over the floor and its bottom 64 under it. The player
	// stands at x 128 looking at it.
	std::string map = "namespace = \"Korva\";\n";
	const int verts[][2] = {{0, 0}, {0, 128}, {256, 128}, {256, 0}, {512, 128}, {512, 0}};
	for (const auto &v : verts)
		map += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
	for (int i = 0; i < 2; i++)
		map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
		       "textureceiling = \"CEIL1_1\"; lightlevel = 255; }\n";
	const int walls[][3] = {{0, 1, 0}, {1, 2, 0}, {3, 0, 0}, {2, 4, 1}, {4, 5, 1}, {5, 3, 1}};
	int side = 0;
	for (const auto &w : walls)
	{
		map += "sidedef { sector = " + std::to_string(w[2]) + "; texturemiddle = \"STARTAN2\"; }\n";
		map += "linedef { v1 = " + std::to_string(w[0]) + "; v2 = " + std::to_string(w[1]) +
		       "; sidefront = " + std::to_string(side++) + "; blocking = true; }\n";
	}
	map += "sidedef { sector = 0; texturemiddle = \"REDMID\"; offsety = -64; }\nsidedef { sector = 1; }\n";
	map += "linedef { v1 = 2; v2 = 3; sidefront = " + std::to_string(side) +
	       "; sideback = " + std::to_string(side + 1) + "; twosided = true; }\n";
	map += "thing { x = 128.0; y = 64.0; type = 1; angle = 0; skill1 = true; skill2 = true; skill3 = true; "
	       "skill4 = true; skill5 = true; single = true; }\n";
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "rooms.wad",
	    {{"MAP01", ""},
	     {"TEXTMAP", map},
	     {"ENDMAP", ""},
	     {"TEXTURES", "texture REDMID, 64, 128 { patch REDPAT, 0, 0\n patch REDPAT, 0, 64 }\n"},
	     {"P_START", ""},
	     {"REDPAT", SolidPatch(64, 176, 0, 0)},
	     {"P_END", ""}}));
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	std::ofstream(home / "s.cfg") << testsupport::GatedShots("wait 4; hiddencompatflags", {{"a", "wait 1"}});

	const std::string base = "-iwad freedoom2.wad -file rooms.wad gate.wad ";
	const testsupport::FCommandResult sum =
	    testsupport::FProgramRun(base + "-nosound +mapchecksum MAP01 +quit").Home(home).Run();
	ASSERT_EQ(sum.Status, 0) << sum.Output;
	const size_t at = sum.Output.find(" // ");
	ASSERT_TRUE(at != std::string::npos && at >= 32) << sum.Output;
	const std::string checksum = sum.Output.substr(at - 32, 32);
	std::filesystem::create_directories(home / "fix");
	std::ofstream(home / "fix" / "compatibility.txt") << checksum << "\n{\n\tclipmidtex\n}\n";

	// The rows from the line's foot, 41 units under the eye and 128 ahead, down to the bottom
	// of the screen show the hung part of the middle over the floor, or the floor alone.
	for (const bool fixed : {false, true})
	{
		SCOPED_TRACE(fixed ? "listed" : "not listed");
		std::filesystem::remove(home / "a.png");
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun(base + (fixed ? "fix " : "") +
		                             "-nosound -width 320 -height 200 +vid_rendermode 0 +screenblocks 12 "
		                             "+r_drawplayersprites 0 +con_notifylines 0 +screenshot_quiet 1 "
		                             "+wipetype 0 +map MAP01 -exec s.cfg")
		        .Home(home)
		        .Run();
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(
		    r.Output.find(fixed ? "MAP01: 00000000 00000000 00000400" : "MAP01: 00000000 00000000 00000000"),
		    std::string::npos)
		    << r.Output;
		const testsupport::FMeanColour band =
		    testsupport::MeanBandColour(home, "a.png", 0.85, 0.95, 0.4, 0.6);
		ASSERT_GE(band.r, 0) << r.Output;
		const bool red = band.r > 100 && band.r > 3 * std::max(band.g, band.b);
		EXPECT_EQ(red, !fixed) << band.r << " " << band.g << " " << band.b;
	}
	std::filesystem::remove_all(home);
}

TEST(SoftwareRendererBinary, AStockPistolShotLeavesADarkChipOnTheWallAhead)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swchip_");
	// No mod: the mark is the base archive's. The first shot goes straight to the east wall 128
	// ahead; the puff is gone by the second picture.
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "room.wad",
	    {{"MAP01", ""}, {"TEXTMAP", testsupport::RoomTextMap(256, {{1, 128, 128, 0}})}, {"ENDMAP", ""}}));
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	std::ofstream(home / "s.cfg") << testsupport::GatedShots(
	    "wait 30", {{"a", "wait 1"}, {"b", "+attack; wait 2; -attack; wait 40"}});
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun(
	        "-iwad freedoom2.wad -file room.wad gate.wad -nosound -width 320 -height 200 "
	        "+vid_rendermode 0 +r_drawplayersprites 0 +map MAP01 -exec s.cfg")
	        .Home(home)
	        .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	// A small mark, every pixel of it darker than the wall was.
	ExpectOnlyACentredBoxChanged(
	    home, {10, false, 6, 2, 24},
	    [](const uint8_t *was, const uint8_t *now)
	    { return now[0] + now[1] + now[2] < was[0] + was[1] + was[2]; },
	    r.Output);
	std::filesystem::remove_all(home);
}

namespace
{
	// A mod's event handler that, on the net event "vt", spawns a still visual thinker showing
	// `texture` (a script expression) at the player's position plus `offset`, with `flags`.
	std::string VisualThinkerOnNetEvent(const std::string &texture, const std::string &offset,
	                                    const std::string &flags)
	{
		return "version \"4.13\"\n"
		       "class VtPic : VisualThinker {}\n"
		       "class VtShow : EventHandler\n{\n"
		       "\toverride void NetworkProcess(ConsoleEvent e)\n\t{\n"
		       "\t\tif (e.Name != \"vt\") return;\n"
		       "\t\tlet vt = level.SpawnVisualThinker(\"VtPic\");\n"
		       "\t\tvt.Texture = " +
		       texture +
		       ";\n"
		       "\t\tvt.Pos = vt.Prev = players[consoleplayer].mo.pos + " +
		       offset +
		       ";\n"
		       "\t\tvt.Flags = " +
		       flags + ";\n\t}\n}\n";
	}
} // namespace

TEST(SoftwareRendererBinary, AModsVisualThinkerShowsItsPictureInTheSoftwareView)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swvisualthinker_");
	// On the net event a still, full-bright visual thinker showing a 16 x 16 red sprite stands
	// 64 ahead of the player, at eye height.
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "vt.wad",
	    {{"MAP01", ""},
	     {"TEXTMAP", testsupport::RoomTextMap(256, {{1, 128, 128, 0}})},
	     {"ENDMAP", ""},
	     {"KSCRIPT", VisualThinkerOnNetEvent("TexMan.CheckForTexture(\"TVTRA0\", TexMan.Type_Sprite)",
	                                         "(64, 0, 32)", "SPF_FULLBRIGHT")},
	     {"MAPINFO", "gameinfo { AddEventHandlers = \"VtShow\" }\n"},
	     {"S_START", ""},
	     {"TVTRA0", SolidPatch(16, 176)},
	     {"S_END", ""}}));
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	std::ofstream(home / "s.cfg") << testsupport::GatedShots("wait 4",
	                                                         {{"a", "wait 1"}, {"b", "netevent vt; wait 3"}});
	// Both software modes: the 8-bit and the true-colour canvas.
	for (int mode : {0, 1})
	{
		SCOPED_TRACE(mode);
		std::filesystem::remove(home / "a.png");
		std::filesystem::remove(home / "b.png");
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun(
		        "-iwad freedoom2.wad -file vt.wad gate.wad -nosound -width 320 -height 200 "
		        "+vid_rendermode " +
		        std::to_string(mode) + " +r_drawplayersprites 0 +map MAP01 -exec s.cfg")
		        .Home(home)
		        .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		// Only the picture changed, in its red.
		ExpectOnlyACentredBoxChanged(home, {50, true, 1.5, 20, 60}, Dominant(0), r.Output);
	}
	std::filesystem::remove_all(home);
}

TEST(SoftwareRendererBinary, AVisualThinkersOwnAnimationShowsItsFirstFrameFromItsSpawn)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home =
	    std::filesystem::temp_directory_path() / ("tarvex_swvtanim_" + std::to_string(getpid()));
	// A flat animated red (index 176) for the level's first 70 tics, then blue (index 200). At
	// tic 80 a full-bright visual thinker showing it is spawned ahead of the player: the level's
	// animation shows it blue, its own (flag 0x200) starts at its first, red frame.
	for (const bool own : {false, true})
	{
		SCOPED_TRACE(own);
		std::filesystem::remove_all(home);
		std::filesystem::create_directories(home / ".config/tarvex");
		std::ofstream(home / ".config/tarvex/tarvex.ini") << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n";
		ASSERT_TRUE(testsupport::WriteWad(
		    home / "vt.wad",
		    {{"MAP01", ""},
		     {"TEXTMAP", testsupport::RoomTextMap(256, {{1, 64, 128, 0}})},
		     {"ENDMAP", ""},
		     {"KSCRIPT",
		      VisualThinkerOnNetEvent("TexMan.CheckForTexture(\"TVANIMA\", TexMan.Type_Flat)", "(96, 0, 8)",
		                              own ? "SPF_FULLBRIGHT | SPF_LOCAL_ANIM" : "SPF_FULLBRIGHT")},
		     {"MAPINFO", "gameinfo { AddEventHandlers = \"VtShow\" }\n"},
		     {"ANIMDEFS", "flat TVANIMA\n\tpic TVANIMA tics 70\n\tpic TVANIMB tics 70\n"},
		     {"F_START", ""},
		     {"TVANIMA", std::string(4096, char(176))},
		     {"TVANIMB", std::string(4096, char(200))},
		     {"F_END", ""}}));
		ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
		std::ofstream(home / "s.cfg")
		    << testsupport::GatedShots("wait 80", {{"a", "wait 1"}, {"b", "netevent vt"}});
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun(
		        "-iwad freedoom2.wad -file vt.wad gate.wad -nosound -width 320 -height 200 "
		        "+vid_rendermode 0 +r_drawplayersprites 0 +map MAP01 -exec s.cfg")
		        .Home(home)
		        .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		int w = 0, h = 0;
		const std::vector<uint8_t> before = testsupport::DecodeRgbPng(ReadAll(home / "a.png"), w, h);
		const std::vector<uint8_t> after = testsupport::DecodeRgbPng(ReadAll(home / "b.png"), w, h);
		ASSERT_EQ(before.size(), size_t(320 * 200 * 3)) << r.Output;
		ASSERT_EQ(after.size(), before.size()) << r.Output;
		int red = 0, blue = 0;
		for (size_t at = 0; at < after.size(); at += 3)
		{
			if (memcmp(&before[at], &after[at], 3) == 0) continue;
			red += after[at] > after[at + 1] && after[at] > after[at + 2];
			blue += after[at + 2] > after[at] && after[at + 2] > after[at + 1];
		}
		EXPECT_GT(own ? red : blue, 100) << r.Output;
		EXPECT_EQ(own ? blue : red, 0);
	}
	std::filesystem::remove_all(home);
}

TEST(SoftwareRendererBinary, DebugDrawSteppingStillShowsTheView)
{
	// With r_debug_draw on the drawer commands run up to a limit that grows each frame by its
	// value; a frame that never moved it on left the picture black. The shot is of the sixth frame
	// drawn after the level's sixth tic, however few frames a loaded machine draws in a tic.
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swdebugdraw_");
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	std::ofstream(home / "s.cfg") << testsupport::GatedShots("wait 5",
	                                                         {{"b1", "wait 1"},
	                                                          {"b2", "wait 1"},
	                                                          {"b3", "wait 1"},
	                                                          {"b4", "wait 1"},
	                                                          {"b5", "wait 1"},
	                                                          {"a", "wait 1"}},
	                                                         "wait 3; quit");
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun(
	        "-iwad freedoom2.wad -file gate.wad -nosound -width 320 -height 200 "
	        "+vid_rendermode 0 +r_debug_draw 1 +r_multithreaded 1 +map MAP01 -exec s.cfg")
	        .Home(home)
	        .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	int w = 0, h = 0;
	const std::vector<uint8_t> rgb = testsupport::DecodeRgbPng(ReadAll(home / "a.png"), w, h);
	std::filesystem::remove_all(home);
	ASSERT_EQ(rgb.size(), size_t(320 * 200 * 3)) << r.Output;
	EXPECT_GT(std::count_if(rgb.begin(), rgb.end(), [](uint8_t b) { return b != 0; }), 10000);
}

// The running game draws 3D floors in the software view: in the room whose 3D floor hangs from
// 64 to 80 over the player, the view above the eye shows the 3D floor's underside where the
// walls and ceiling were; turning r_3dfloors off brings them back, and the floor below the eye
// stays as it was.
TEST(SoftwareRendererBinary, ThePlayersView3DFloorOverheadHidesTheCeilingUntilTurnedOff)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_sw3dfloor_");
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "floor.wad", {{"MAP01", ""}, {"TEXTMAP", testsupport::FloorRoomTextMap()}, {"ENDMAP", ""}}));
	// The first frames may still be the start-up wipe's; a screenshot is taken at the end of
	// the frame, after the commands that follow it in the same tic.
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	std::ofstream(home / "s.cfg") << testsupport::GatedShots(
	    "wait 69", {{"a", "wait 1"}, {"b", "wait 5; r_3dfloors 0; wait 5"}});
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun(
	        "-iwad freedoom2.wad -file floor.wad gate.wad -nosound -width 320 -height 200 "
	        "+vid_rendermode 0 +r_drawplayersprites 0 +map MAP01 -exec s.cfg")
	        .Home(home)
	        .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	int w = 0, h = 0;
	const std::vector<uint8_t> shown = testsupport::DecodeRgbPng(ReadAll(home / "a.png"), w, h);
	const std::vector<uint8_t> off = testsupport::DecodeRgbPng(ReadAll(home / "b.png"), w, h);
	std::filesystem::remove_all(home);
	ASSERT_EQ(shown.size(), size_t(320 * 200 * 3)) << r.Output;
	ASSERT_EQ(off.size(), shown.size()) << r.Output;
	auto differing = [&](int y1, int y2)
	{
		int n = 0;
		for (int y = y1; y < y2; y++)
			for (int x = 0; x < 320; x++)
				n += memcmp(&shown[size_t(y * 320 + x) * 3], &off[size_t(y * 320 + x) * 3], 3) != 0;
		return n;
	};
	EXPECT_GT(differing(0, 60), 320 * 60 / 2) << "the 3D floor's underside over the eye";
	EXPECT_EQ(differing(110, 200), 0) << "the floor below the eye";
}

using testsupport::CountColour;

TEST(SoftwareRendererBinary, VanillaTranslucencyDrawsAKorvaTranslucentThingSolid)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::vector<uint8_t> playpal = testsupport::ReadWadLump(wad, "PLAYPAL");
	ASSERT_GE(playpal.size(), 768u);
	const uint8_t red[3] = {playpal[3 * 176], playpal[3 * 176 + 1], playpal[3 * 176 + 2]};
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swvanillatrans_");
	// A bright red ball drawn additively at half strength, 128 units ahead of the player, marked
	// as one the original games drew solid.
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "vt.wad", {{"MAP01", ""},
	                      {"TEXTMAP", testsupport::RoomTextMap(256, {{1, 64, 128, 0}, {30071, 192, 128, 0}})},
	                      {"ENDMAP", ""},
	                      {"DECORATE", "actor VanillaTestBall 30071\n{\n  RenderStyle Add\n  Alpha 0.5\n"
	                                   "  +KORVATRANS\n  States\n  {\n  Spawn:\n    TVTR A -1 Bright\n"
	                                   "    Stop\n  }\n}\n"},
	                      {"S_START", ""},
	                      {"TVTRA0", SolidPatch(32, 176)},
	                      {"S_END", ""}}));
	std::ofstream(home / "s.cfg") << "wait 5; screenshot a; wait 3; quit\n";
	int counts[2] = {};
	for (int vanilla : {0, 1})
	{
		SCOPED_TRACE(vanilla);
		std::filesystem::remove(home / "a.png");
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -file vt.wad -nosound -width 320 -height 200 "
		                             "+vid_rendermode 0 +r_drawplayersprites 0 +r_vanillatrans " +
		                             std::to_string(vanilla) + " +map MAP01 -exec s.cfg")
		        .Home(home)
		        .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		int w = 0, h = 0;
		const std::vector<uint8_t> rgb = testsupport::DecodeRgbPng(ReadAll(home / "a.png"), w, h);
		ASSERT_EQ(rgb.size(), size_t(320 * 200 * 3)) << r.Output;
		counts[vanilla] = CountColour(rgb, red);
	}
	// Blended, the ball takes the wall's colours in; solid, it is its own red over a patch of
	// about 40 columns (half of it below the floor).
	EXPECT_LT(counts[0], 20);
	EXPECT_GT(counts[1], 400);
	std::filesystem::remove_all(home);
}

// A thing drawn fuzzy-or-translucent follows the player's fuzz setting: translucent (here at full
// strength, so solid) with r_drawfuzz 0, fuzz with 1 and a shadow with 2.
TEST(SoftwareRendererBinary, AnOptionallyFuzzyThingFollowsTheFuzzSetting)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::vector<uint8_t> playpal = testsupport::ReadWadLump(wad, "PLAYPAL");
	ASSERT_GE(playpal.size(), 768u);
	const uint8_t red[3] = {playpal[3 * 176], playpal[3 * 176 + 1], playpal[3 * 176 + 2]};
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swoptfuzzy_");
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "of.wad",
	    {{"MAP01", ""},
	     {"TEXTMAP", testsupport::RoomTextMap(256, {{1, 64, 128, 0}, {30072, 192, 128, 0}})},
	     {"ENDMAP", ""},
	     {"DECORATE", "actor OptFuzzyTestBall 30072\n{\n  RenderStyle OptFuzzy\n  Alpha 1.0\n"
	                  "  States\n  {\n  Spawn:\n    TOFZ A -1 Bright\n    Stop\n  }\n}\n"},
	     {"S_START", ""},
	     {"TOFZA0", SolidPatch(32, 176)},
	     {"S_END", ""}}));
	for (const int fuzz : {0, 1, 2})
	{
		SCOPED_TRACE(fuzz);
		testsupport::FCommandResult r;
		const std::vector<uint8_t> rgb = testsupport::SoftwareShot(
		    home, "of.wad", "+vid_rendermode 0 +r_drawplayersprites 0 +r_drawfuzz " + std::to_string(fuzz),
		    r);
		EXPECT_EQ(r.Status, 0) << r.Output;
		ASSERT_EQ(rgb.size(), size_t(320 * 200 * 3)) << r.Output;
		// Solid, the ball is its own red over about 40 columns (half of it below the floor);
		// fuzzed or shadowed it only darkens the wall behind it.
		if (fuzz == 0)
			EXPECT_GT(CountColour(rgb, red), 400);
		else
			EXPECT_LT(CountColour(rgb, red), 20);
	}
	std::filesystem::remove_all(home);
}

// A fuzzy thing darkens the wall behind it in both pixel formats and both fuzz patterns: the
// picture with it differs from the one without it over the thing's columns, and only by darker
// pixels; and the pattern moves on from one frame to the next.
TEST(SoftwareRendererBinary, AFuzzyThingDarkensTheWallBehindItInAMovingPattern)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swfuzz_");
	const std::string decorate = "actor FuzzTestBall 30074\n{\n  RenderStyle Fuzzy\n  States\n  {\n  Spawn:\n"
	                             "    TFZB A -1 Bright\n    Stop\n  }\n}\n";
	for (const bool withBall : {false, true})
	{
		ASSERT_TRUE(testsupport::WriteWad(
		    home / (withBall ? "fz.wad" : "nofz.wad"),
		    {{"MAP01", ""},
		     {"TEXTMAP", withBall ? testsupport::RoomTextMap(256, {{1, 64, 128, 0}, {30074, 192, 128, 0}})
		                          : testsupport::RoomTextMap(256, {{1, 64, 128, 0}})},
		     {"ENDMAP", ""},
		     {"DECORATE", decorate},
		     {"S_START", ""},
		     {"TFZBA0", SolidPatch(32, 176)},
		     {"S_END", ""}}));
	}
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	for (const char *mode : {"0", "1"})
	{
		for (const char *scaled : {"0", "1"})
		{
			SCOPED_TRACE(std::string("vid_rendermode ") + mode + ", r_fuzzscale " + scaled);
			const std::string args = std::string("+vid_rendermode ") + mode +
			                         " +r_drawplayersprites 0 +r_drawfuzz 1 +r_fuzzscale " + scaled;
			testsupport::FCommandResult plain;
			const std::vector<uint8_t> before = testsupport::SoftwareShot(home, "nofz.wad", args, plain);
			EXPECT_EQ(plain.Status, 0) << plain.Output;
			ASSERT_EQ(before.size(), size_t(320 * 200 * 3)) << plain.Output;
			// Two shots of the ball, a frame apart.
			std::ofstream(home / "two.cfg") << testsupport::GatedShots(
			    "wait 5", {{"first", "wait 1"}, {"second", "wait 1"}}, "wait 3; quit");
			const testsupport::FCommandResult fuzzed =
			    testsupport::FProgramRun("-iwad freedoom2.wad -file fz.wad gate.wad -nosound -width 320 "
			                             "-height 200 " +
			                             args + " +map MAP01 -exec two.cfg")
			        .Home(home)
			        .Run();
			EXPECT_EQ(fuzzed.Status, 0) << fuzzed.Output;
			const std::vector<uint8_t> first = testsupport::ReadShot(home, "first.png");
			const std::vector<uint8_t> second = testsupport::ReadShot(home, "second.png");
			ASSERT_EQ(first.size(), before.size()) << fuzzed.Output;
			ASSERT_EQ(second.size(), before.size()) << fuzzed.Output;
			int darker = 0, brighter = 0, moved = 0;
			for (size_t i = 0; i < before.size(); i += 3)
			{
				const int a = before[i] + before[i + 1] + before[i + 2];
				const int b = first[i] + first[i + 1] + first[i + 2];
				darker += b < a;
				brighter += b > a;
				moved += memcmp(&first[i], &second[i], 3) != 0;
			}
			// The ball covers about 40 columns over half its height; the fuzz darkens most of that.
			EXPECT_GT(darker, 200);
			EXPECT_EQ(brighter, 0);
			EXPECT_GT(moved, 100);
		}
	}
	std::filesystem::remove_all(home);
}

// A thing in the soul style is as translucent as transsouls says: solid at 1, blended at 0.25.
TEST(SoftwareRendererBinary, ASoulTranslucentThingTakesTheSoulTranslucencySetting)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::vector<uint8_t> playpal = testsupport::ReadWadLump(wad, "PLAYPAL");
	ASSERT_GE(playpal.size(), 768u);
	const uint8_t red[3] = {playpal[3 * 176], playpal[3 * 176 + 1], playpal[3 * 176 + 2]};
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swsoultrans_");
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "st.wad",
	    {{"MAP01", ""},
	     {"TEXTMAP", testsupport::RoomTextMap(256, {{1, 64, 128, 0}, {30073, 192, 128, 0}})},
	     {"ENDMAP", ""},
	     {"DECORATE", "actor SoulTestBall 30073\n{\n  RenderStyle SoulTrans\n  States\n  {\n  Spawn:\n"
	                  "    TSTR A -1 Bright\n    Stop\n  }\n}\n"},
	     {"S_START", ""},
	     {"TSTRA0", SolidPatch(32, 176)},
	     {"S_END", ""}}));
	for (const char *souls : {"1", "0.25"})
	{
		SCOPED_TRACE(souls);
		testsupport::FCommandResult r;
		const std::vector<uint8_t> rgb = testsupport::SoftwareShot(
		    home, "st.wad", std::string("+vid_rendermode 0 +r_drawplayersprites 0 +transsouls ") + souls, r);
		EXPECT_EQ(r.Status, 0) << r.Output;
		ASSERT_EQ(rgb.size(), size_t(320 * 200 * 3)) << r.Output;
		if (souls[0] == '1')
			EXPECT_GT(CountColour(rgb, red), 400);
		else
			EXPECT_LT(CountColour(rgb, red), 20);
	}
	std::filesystem::remove_all(home);
}

TEST(SoftwareRendererBinary, AVoxelDefinitionDrawsItsKvxVoxelInPlaceOfTheSprite)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::vector<uint8_t> playpal = testsupport::ReadWadLump(wad, "PLAYPAL");
	ASSERT_GE(playpal.size(), 768u);
	const uint8_t blue[3] = {playpal[3 * 200], playpal[3 * 200 + 1], playpal[3 * 200 + 2]};
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swvoxel_");
	// A barrel 128 units ahead in a room at full light, every frame of its sprite bound to a
	// cube of 24 cells in colour 200 of the game's own palette.
	std::string room = testsupport::RoomTextMap(256, {{1, 64, 128, 0}, {2035, 192, 128, 0}});
	const std::string light = "lightlevel = 160;";
	room.replace(room.find(light), light.size(), "lightlevel = 255;");
	ASSERT_TRUE(testsupport::WriteWad(home / "vox.wad",
	                                  {{"MAP01", ""},
	                                   {"TEXTMAP", room},
	                                   {"ENDMAP", ""},
	                                   {"VOXELDEF", "BAR1 = \"bluecube\" { overridepalette }\n"},
	                                   {"VX_START", ""},
	                                   {"BLUECUBE", testsupport::KvxFile({testsupport::KvxCube(24, 200)})},
	                                   {"VX_END", ""}}));
	std::ofstream(home / "s.cfg") << "wait 5; screenshot a; wait 3; quit\n";
	int counts[2] = {};
	for (int voxels : {0, 1})
	{
		SCOPED_TRACE(voxels);
		std::filesystem::remove(home / "a.png");
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -file vox.wad -nosound -width 320 -height 200 "
		                             "+vid_rendermode 0 +r_drawplayersprites 0 +r_drawvoxels " +
		                             std::to_string(voxels) + " +map MAP01 -exec s.cfg")
		        .Home(home)
		        .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("voxel"), std::string::npos) << r.Output;
		int w = 0, h = 0;
		const std::vector<uint8_t> rgb = testsupport::DecodeRgbPng(ReadAll(home / "a.png"), w, h);
		ASSERT_EQ(rgb.size(), size_t(320 * 200 * 3)) << r.Output;
		counts[voxels] = CountColour(rgb, blue);
	}
	// The cube is about 30 pixels a side 128 units away; the barrel's picture has no such blue.
	EXPECT_LT(counts[0], 20);
	EXPECT_GT(counts[1], 400);
	std::filesystem::remove_all(home);
}

// The targeter's three layers in the software view: the centre one in the middle of the view,
// the side ones beside it; with a crosshair loaded only the centre gives way.
TEST(SoftwareRendererBinary, TheTargetersCentreLayerGivesWayToALoadedCrosshair)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swtargeter_");
	// Layers stand at (0, 0): offsets of -160 + 8 and -100 + 8 centre a 16-texel patch on the
	// 320 x 200 virtual screen; the side ones sit 60 to the left and right of it.
	ASSERT_TRUE(testsupport::WriteWad(home / "targeter.wad", {{"S_START", ""},
	                                                          {"TRGTA0", SolidPatch(16, 176, -152, -92)},
	                                                          {"TRGTB0", SolidPatch(16, 112, -92, -92)},
	                                                          {"TRGTC0", SolidPatch(16, 112, -212, -92)},
	                                                          {"S_END", ""}}));
	// Both shots come once the pistol is raised, so that only the targeter tells them apart; each
	// is of a frame drawn after its change, however few frames a loaded machine draws.
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	std::ofstream(home / "s.cfg") << testsupport::GatedShots(
	    "wait 25", {{"a", "wait 1"}, {"b", "give PowerTargeter; wait 5"}}, "wait 3; quit");
	std::vector<uint8_t> shots[2][2];
	for (int crosshair : {0, 1})
	{
		SCOPED_TRACE(crosshair);
		std::filesystem::remove(home / "a.png");
		std::filesystem::remove(home / "b.png");
		const testsupport::FCommandResult r =
		    RunHeadless320(home, "-file targeter.wad gate.wad +vid_rendermode 0 +r_noaccel 1 +crosshair " +
		                             std::to_string(crosshair) + " +map MAP01 -exec s.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		int w = 0, h = 0;
		shots[crosshair][0] = testsupport::DecodeRgbPng(ReadAll(home / "a.png"), w, h);
		shots[crosshair][1] = testsupport::DecodeRgbPng(ReadAll(home / "b.png"), w, h);
		ASSERT_EQ(shots[crosshair][0].size(), size_t(320 * 200 * 3)) << r.Output;
		ASSERT_EQ(shots[crosshair][1].size(), size_t(320 * 200 * 3)) << r.Output;
	}
	std::filesystem::remove_all(home);
	// The pixels the targeter changed in each run above the raised weapon: in the middle columns
	// and beside them.
	for (int crosshair : {0, 1})
	{
		SCOPED_TRACE(crosshair);
		const std::vector<uint8_t> &before = shots[crosshair][0], &after = shots[crosshair][1];
		int middle = 0, sides = 0;
		for (int y = 0; y < 150; y++)
			for (int x = 0; x < 320; x++)
			{
				const size_t at = size_t(y * 320 + x) * 3;
				if (memcmp(&before[at], &after[at], 3) == 0) continue;
				if (std::abs(x - 160) < 20)
					middle++;
				else if (std::abs(x - 160) < 100)
					sides++;
			}
		EXPECT_GT(sides, 100) << "the side layers show";
		if (crosshair == 0)
			EXPECT_GT(middle, 100) << "the centre layer shows";
		else
			EXPECT_EQ(middle, 0) << "the crosshair takes the centre layer's place";
	}
}

// In team play an actor meant for team 0 is drawn for a local player of team 0 and left out for
// one of team 1; the view otherwise stays as it was.
TEST(SoftwareRendererBinary, ATeamsActorIsDrawnOnlyForThatTeamsLocalPlayer)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home =
	    std::filesystem::temp_directory_path() / ("tarvex_swteam_" + std::to_string(getpid()));
	std::filesystem::remove_all(home);
	std::filesystem::create_directories(home / ".config/tarvex");
	std::filesystem::create_directories(home / "banner");
	std::ofstream(home / ".config/tarvex/tarvex.ini") << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n";
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "room.wad",
	    {{"MAP01", ""}, {"TEXTMAP", testsupport::RoomTextMap(256, {{1, 64, 128, 0}})}, {"ENDMAP", ""}}));
	std::ofstream(home / "banner/MAPINFO") << "gameinfo { AddEventHandlers = \"BannerPlacer\" }\n";
	std::ofstream(home / "banner/KSCRIPT")
	    << "version \"4.13\"\n"
	       "class TeamBanner : Actor\n{\n"
	       "\tDefault { VisibleToTeam 0; Radius 16; Height 56; }\n"
	       "\tStates { Spawn: PLAY A -1; Stop; }\n}\n"
	       "class BannerPlacer : EventHandler\n{\n"
	       "\toverride void WorldTick()\n\t{\n"
	       "\t\tif (level.maptime == 1) Actor.Spawn(\"TeamBanner\", (160, 128, 0));\n"
	       "\t}\n}\n";
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	std::ofstream(home / "s.cfg") << testsupport::GatedShots(
	    "team 0; wait 7", {{"a", "wait 1"}, {"b", "team 1; wait 4"}, {"c", "team 0; wait 4"}});
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun("-iwad freedoom2.wad -file room.wad banner gate.wad -nosound -width 320 "
	                             "-height 200 +vid_rendermode 0 "
	                             "+r_drawplayersprites 0 +teamplay 1 +map MAP01 -exec s.cfg")
	        .Home(home)
	        .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	int w = 0, h = 0;
	const std::vector<uint8_t> team0 = testsupport::DecodeRgbPng(ReadAll(home / "a.png"), w, h);
	const std::vector<uint8_t> team1 = testsupport::DecodeRgbPng(ReadAll(home / "b.png"), w, h);
	const std::vector<uint8_t> again = testsupport::DecodeRgbPng(ReadAll(home / "c.png"), w, h);
	std::filesystem::remove_all(home);
	ASSERT_EQ(team0.size(), size_t(320 * 200 * 3)) << r.Output;
	ASSERT_EQ(team1.size(), team0.size()) << r.Output;
	// The banner stands in the middle of the view for team 0 only.
	int changed = 0, left = 320, right = 0;
	for (int y = 0; y < 200; y++)
		for (int x = 0; x < 320; x++)
		{
			const size_t at = size_t(y * 320 + x) * 3;
			if (memcmp(&team0[at], &team1[at], 3) == 0) continue;
			changed++;
			left = std::min(left, x);
			right = std::max(right, x + 1);
		}
	EXPECT_GT(changed, 200) << r.Output;
	EXPECT_NEAR((left + right) / 2.0, 160, 20);
	EXPECT_TRUE(again == team0) << "back on team 0 the banner shows again";
}

// A thing marked to show over part of the view's angles only (MASKROTATION) is drawn from inside
// its windows, by angle and by pitch, and from nowhere else: in both software modes.
TEST(SoftwareRendererBinary, AMaskedRotationThingShowsOnlyInsideItsVisibleAngles)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::vector<uint8_t> playpal = testsupport::ReadWadLump(wad, "PLAYPAL");
	ASSERT_GE(playpal.size(), 768u);
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swmasked_");
	ASSERT_TRUE(testsupport::WriteWad(home / "masked.wad", testsupport::MaskedRotationLumps()));
	for (int mode : {0, 1})
	{
		SCOPED_TRACE(mode);
		testsupport::FCommandResult r;
		const std::vector<uint8_t> rgb = testsupport::SoftwareShot(
		    home, "masked.wad", "+vid_rendermode " + std::to_string(mode) + " +r_drawplayersprites 0", r);
		EXPECT_EQ(r.Status, 0) << r.Output;
		ASSERT_EQ(rgb.size(), size_t(320 * 200 * 3)) << r.Output;
		auto count = [&](uint8_t index) { return CountColour(rgb, &playpal[3 * size_t(index)], 8); };
		// A 32-texel patch 128 units ahead is about 40 columns wide, half of it under the floor.
		EXPECT_GT(count(testsupport::MaskedShownIndex), 400) << "the thing whose window takes in the eye";
		EXPECT_LT(count(testsupport::MaskedTurnedAwayIndex), 20) << "the thing turned away";
		EXPECT_LT(count(testsupport::MaskedPitchIndex), 20) << "the thing seen from below its pitch window";
	}
	std::filesystem::remove_all(home);
}

// The accumulated page shows the frame drawer's real time for the frames of the software view,
// and writes each line to the log.
TEST(SoftwareRendererBinary, TheAccumulatedTimesPageLogsTheFramesRealTime)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swfps_");
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	std::ofstream(home / "s.cfg") << testsupport::GatedShots("wait 1", {{"a", "stat swfps_accumulated"}});
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun("-iwad freedoom2.wad -file gate.wad -nosound -width 320 -height 200 "
	                             "+vid_rendermode 1 +logfile times.log +map MAP01 -exec s.cfg")
	        .Home(home)
	        .Run();
	std::ifstream in(home / "times.log");
	const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	std::filesystem::remove_all(home);
	EXPECT_EQ(r.Status, 0) << r.Output;
	const size_t at = log.find("frame=");
	ASSERT_NE(at, std::string::npos) << log;
	double frame = 0;
	ASSERT_EQ(sscanf(log.c_str() + at, "frame=%lf ms", &frame), 1) << log;
	EXPECT_GT(frame, 0.0) << log;
	EXPECT_NE(log.find(" counts\n", at), std::string::npos) << log;
}

namespace
{
	// The first frame the program draws of `lumps` (a room map with what it needs) at 320 x 200
	// with `options`, no status bar and no weapon; empty when no shot came.
	std::vector<uint8_t> FirstViewOf(const std::vector<std::pair<std::string, std::string>> &lumps,
	                                 const std::string &options)
	{
		const std::filesystem::path home = testsupport::MakeHome("tarvex_swroomshot_");
		EXPECT_TRUE(testsupport::WriteWad(home / "room.wad", lumps));
		EXPECT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
		std::ofstream(home / "s.cfg") << testsupport::GatedShots("wait 1", {{"a", "wait 1"}});
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -file room.wad gate.wad -nosound -width 320 "
		                             "-height 200 +screenblocks 11 +r_drawplayersprites 0 " +
		                             options + " +map MAP01 -exec s.cfg")
		        .Home(home)
		        .Run();
		int w = 0, h = 0;
		std::vector<uint8_t> rgb = testsupport::DecodeRgbPng(ReadAll(home / "a.png"), w, h);
		std::filesystem::remove_all(home);
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(rgb.size(), size_t(320 * 200 * 3)) << r.Output;
		if (rgb.size() != size_t(320 * 200 * 3)) rgb.clear();
		return rgb;
	}
} // namespace

// In a room whose walls have no texture the view shows the canvas as it was cleared: with
// r_clearbuffer 2 that is white, the colour the frame set-up picks for the mode, in both modes.
TEST(SoftwareRendererBinary, TheClearBufferModesColourShowsWhereNoWallIsDrawn)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	std::string room = testsupport::RoomTextMap(256, {{1, 128, 128, 0}});
	for (size_t at = room.find("\"STARTAN2\""); at != std::string::npos; at = room.find("\"STARTAN2\""))
		room.replace(at, 10, "\"-\"");
	for (const char *mode : {"0", "1"})
	{
		SCOPED_TRACE(std::string("vid_rendermode ") + mode);
		const std::vector<uint8_t> rgb =
		    FirstViewOf({{"MAP01", ""}, {"TEXTMAP", room}, {"ENDMAP", ""}},
		                std::string("+vid_rendermode ") + mode + " +r_clearbuffer 2");
		if (rgb.empty()) continue;
		// The eye line runs through the walls, between the floor below and the ceiling above.
		int white = 0;
		for (int x = 0; x < 320; x++)
		{
			const uint8_t *p = &rgb[size_t(100 * 320 + x) * 3];
			white += p[0] > 240 && p[1] > 240 && p[2] > 240;
		}
		EXPECT_GT(white, 300);
	}
}

// A map's MAPINFO colormap, and its fade table when it has no fade colour (Hexen's fog maps),
// become the 8-bit view's light tables: a table that maps every colour at every light to one red
// index paints the whole view that red.
TEST(SoftwareRendererBinary, AMapsColormapOrFadeTableLightsThe8BitView)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	for (const char *key : {"fadetable", "colormap"})
	{
		SCOPED_TRACE(key);
		const std::vector<uint8_t> rgb =
		    FirstViewOf({{"MAPINFO", std::string("map MAP01 \"Fog\" { ") + key + " = \"REDMAP\" }\n"},
		                 {"REDMAP", std::string(32 * 256, char(176))},
		                 {"MAP01", ""},
		                 {"TEXTMAP", testsupport::RoomTextMap(256, {{1, 128, 128, 0}})},
		                 {"ENDMAP", ""}},
		                "+vid_rendermode 0");
		int red = 0;
		for (size_t i = 0; i < rgb.size(); i += 3)
			red += rgb[i] > 150 && rgb[i + 1] < 60 && rgb[i + 2] < 60;
		EXPECT_GT(red, 320 * 200 * 9 / 10);
	}
}

// Under a Boom colormap (the deep water of a Transfer_Heights sector) the raised weapon takes the
// view's colours too, so it is drawn into the view by the software path whether or not the 2D
// drawer would take it: with a colormap that turns every colour into one of the reds, the weapon
// shows in the view's picture in the same reds as with r_noaccel, and nothing but reds is left.
TEST(SoftwareRendererBinary, ABoomColormapColoursTheWeaponAsItColoursTheView)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	// The room (tag 1) takes its colormap from a control sector of the same heights, whose line
	// names the colormap on all three parts, so the eye is in it wherever it stands.
	std::string map = testsupport::RoomTextMap(256, {{1, 128, 128, 0}});
	const std::string room = "lightlevel = 160; }";
	map.replace(map.find(room), room.size(), "lightlevel = 160; id = 1; }");
	const std::string doom = "namespace = \"doom\";";
	map.replace(map.find(doom), doom.size(), "namespace = \"Korva\";");
	for (const char *corner :
	     {"x = 400.0; y = 0.0;", "x = 400.0; y = 64.0;", "x = 464.0; y = 64.0;", "x = 464.0; y = 0.0;"})
		map += std::string("vertex { ") + corner + " }\n";
	for (int i = 0; i < 4; i++)
	{
		map += "linedef { v1 = " + std::to_string(4 + i) + "; v2 = " + std::to_string(4 + (i + 1) % 4) +
		       "; sidefront = " + std::to_string(4 + i) + "; blocking = true;" +
		       (i == 0 ? " special = 209; arg0 = 1;" : "") + " }\n";
		map += i == 0 ? "sidedef { sector = 1; texturetop = \"REDMAP\"; texturemiddle = \"REDMAP\"; "
		                "texturebottom = \"REDMAP\"; }\n"
		              : "sidedef { sector = 1; texturemiddle = \"STARTAN2\"; }\n";
	}
	map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
	       "textureceiling = \"CEIL1_1\"; lightlevel = 160; }\n";
	// Every colour, at every light, to one of the sixteen reds of the palette (176..191).
	std::string reds(34 * 256, char(176));
	for (size_t i = 0; i < reds.size(); i++)
		reds[i] = char(176 + i % 16);
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swboomweapon_");
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "room.wad",
	    {{"C_START", ""}, {"REDMAP", reds}, {"C_END", ""}, {"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}}));
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	// By then the pistol is raised.
	std::ofstream(home / "s.cfg") << testsupport::GatedShots("wait 25", {{"a", "wait 1"}}, "wait 3; quit");
	auto shot = [&](const std::string &options)
	{
		std::filesystem::remove(home / "a.png");
		const testsupport::FCommandResult r =
		    RunHeadless320(home, "-file room.wad gate.wad +vid_rendermode 0 +screenblocks 11 " + options +
		                             " +map MAP01 -exec s.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		int w = 0, h = 0;
		std::vector<uint8_t> rgb = testsupport::DecodeRgbPng(ReadAll(home / "a.png"), w, h);
		EXPECT_EQ(rgb.size(), size_t(320 * 200 * 3)) << r.Output;
		if (rgb.size() != size_t(320 * 200 * 3)) rgb.clear();
		return rgb;
	};
	const std::vector<uint8_t> bare = shot("+r_drawplayersprites 0");
	const std::vector<uint8_t> software = shot("+r_noaccel 1");
	const std::vector<uint8_t> accelerated = shot("+r_noaccel 0");
	ASSERT_FALSE(bare.empty() || software.empty() || accelerated.empty());
	int weapon = 0, other = 0;
	for (size_t i = 0; i < bare.size(); i += 3)
	{
		weapon += memcmp(&bare[i], &software[i], 3) != 0;
		other += !(accelerated[i] > accelerated[i + 1] && accelerated[i] > accelerated[i + 2]);
	}
	EXPECT_GT(weapon, 500) << "no weapon drawn";
	EXPECT_TRUE(accelerated == software);
	EXPECT_EQ(other, 0);
	if (!HasFailure()) std::filesystem::remove_all(home);
}

namespace
{
	// The highest and lowest row of the red run in the middle column of a 320 x 200 software shot
	// of MAP01 `map`, which places the red post (type 20001, a picture 128 tall whose feet are
	// `feet` rows from its top) somewhere ahead of the player; -1 for the lowest when no red
	// shows there.
	std::pair<int, int> RedPostRows(const std::filesystem::path &home, const std::string &map, int feet)
	{
		EXPECT_TRUE(testsupport::WriteWad(
		    home / "room.wad", {{"MAP01", ""},
		                        {"TEXTMAP", map},
		                        {"ENDMAP", ""},
		                        {"DECORATE", "actor TallRedPost 20001\n{\n  Radius 8\n  Height 16\n"
		                                     "  States\n  {\n  Spawn:\n    TRDP A -1\n    Stop\n  }\n}\n"},
		                        {"S_START", ""},
		                        {"TRDPA0", SolidPatch(128, 176, 64, feet)},
		                        {"S_END", ""}}));
		EXPECT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
		std::ofstream(home / "s.cfg") << testsupport::GatedShots("wait 4", {{"a", "wait 1"}});
		std::filesystem::remove(home / "a.png");
		const testsupport::FCommandResult r =
		    RunHeadless320(home, "-file room.wad gate.wad +vid_rendermode 0 +screenblocks 12 "
		                         "+r_drawplayersprites 0 +con_notifylines 0 +screenshot_quiet 1 +wipetype 0 "
		                         "+map MAP01 -exec s.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		int w = 0, h = 0;
		const std::vector<uint8_t> rgb = testsupport::DecodeRgbPng(ReadAll(home / "a.png"), w, h);
		EXPECT_EQ(rgb.size(), size_t(320 * 200 * 3)) << r.Output;
		int highest = 200, lowest = -1;
		for (int y = 0; y < 200 && rgb.size() == size_t(320 * 200 * 3); y++)
		{
			const uint8_t *p = &rgb[size_t(y * 320 + 160) * 3];
			if (p[0] > 60 && p[0] > 2 * std::max(p[1], p[2]))
			{
				highest = std::min(highest, y);
				lowest = std::max(lowest, y);
			}
		}
		return {highest, lowest};
	}

	const std::string RedPostThing = "type = 20001; angle = 0; skill1 = true; skill2 = true; skill3 = true; "
	                                 "skill4 = true; skill5 = true; single = true; }\n";

	// A 320 x 200 view at 4:3 shows a height h at depth d, the eye at e, at row 100 + (e - h) * 160 / d.
	double ViewRow(double eye, double height, double depth)
	{
		return 100 + (eye - height) * 160 / depth;
	}
} // namespace

TEST(SoftwareRendererBinary, AThingAtASolid3DFloorReachesOverItsSurfaceToItsFarSide)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swfloorsprite_");
	{
		SCOPED_TRACE("under the 3D floor");
		// The room's solid 3D floor spans 64 to 80 over the player, who looks east from (64, 64)
		// with the eye at 41. The post stands on the floor 192 ahead: above the 3D floor's bottom
		// it goes on over that surface up to the top, as a tall thing reaches over a room's
		// ceiling; only what lies above the top is cut off.
		const auto [highest, lowest] = RedPostRows(
		    home, testsupport::FloorRoomTextMap() + "thing { x = 256.0; y = 64.0; " + RedPostThing, 128);
		ASSERT_GE(lowest, 0) << "no red post in the middle column";
		EXPECT_NEAR(lowest, ViewRow(41, 0, 192), 1.5);
		EXPECT_NEAR(highest, ViewRow(41, 80, 192), 1.5) << "cut at " << ViewRow(41, 64, 192);
	}
	{
		SCOPED_TRACE("on the 3D floor");
		// The player looks east from a ledge (floor 96, eye 137) at x 200 into a room whose solid
		// 3D floor spans 32 to 64; the post stands on that floor 288 ahead, its picture reaching
		// 64 under its feet: over the 3D floor's top down to its bottom, as a thing's picture
		// reaches into a room's floor, where it is cut off.
		std::string map = testsupport::TwoRoomTextMap("heightfloor = 96; heightceiling = 256;",
		                                              "heightfloor = 0; heightceiling = 256; id = 1;");
		map += "thing { x = 200.0; y = 64.0; type = 1; angle = 0; skill1 = true; skill2 = true; "
		       "skill3 = true; skill4 = true; skill5 = true; single = true; }\n";
		map += "thing { x = 488.0; y = 64.0; height = 64.0; " + RedPostThing;
		// The control sector, closed and far off, whose first line makes the east room's floor.
		map += testsupport::SolidFloorControlSector(32, 64);
		const auto [highest, lowest] = RedPostRows(home, map, 64);
		ASSERT_GE(lowest, 0) << "no red post in the middle column";
		EXPECT_NEAR(highest, ViewRow(137, 128, 288), 1.5);
		EXPECT_NEAR(lowest, ViewRow(137, 32, 288), 1.5) << "cut at " << ViewRow(137, 64, 288);
	}
	if (!HasFailure()) std::filesystem::remove_all(home);
}

TEST(SoftwareRendererBinary, AThingBehindAMirrorLineIsHiddenInTheMirrorsColumns)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swmirrorsprite_");
	// The player looks east from (64, 128) at the room's east side, x 256: its southern half
	// (y 0..128) is a wall or a mirror, its northern half opens into a second room (y 128..256).
	// The red post stands in that room at (384, 136), 320 ahead and 128 wide, its part right of
	// the middle column behind the southern half: a mirror shows its own picture there.
	std::vector<int> lefts;
	for (const bool mirror : {false, true})
	{
		SCOPED_TRACE(mirror ? "a mirror" : "a wall");
		std::string map = "namespace = \"Korva\";\n";
		const int verts[][2] = {{0, 0}, {0, 256}, {256, 256}, {256, 128}, {256, 0}, {512, 256}, {512, 128}};
		for (const auto &v : verts)
			map += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
		int sides = 0;
		auto line = [&](int a, int b, int sector, const std::string &extra)
		{
			map += "sidedef { sector = " + std::to_string(sector) + "; texturemiddle = \"STARTAN2\"; }\n";
			map += "linedef { v1 = " + std::to_string(a) + "; v2 = " + std::to_string(b) +
			       "; sidefront = " + std::to_string(sides++) + "; blocking = true;" + extra + " }\n";
		};
		line(0, 1, 0, "");
		line(1, 2, 0, "");
		line(3, 4, 0, mirror ? " special = 182;" : "");
		line(4, 0, 0, "");
		line(2, 5, 1, "");
		line(5, 6, 1, "");
		line(6, 3, 1, "");
		map += "sidedef { sector = 0; }\nsidedef { sector = 1; }\n";
		map += "linedef { v1 = 2; v2 = 3; sidefront = " + std::to_string(sides) +
		       "; sideback = " + std::to_string(sides + 1) + "; twosided = true; }\n";
		for (int i = 0; i < 2; i++)
			map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
			       "textureceiling = \"CEIL1_1\"; lightlevel = 255; }\n";
		map += "thing { x = 64.0; y = 128.0; type = 1; angle = 0; skill1 = true; skill2 = true; "
		       "skill3 = true; skill4 = true; skill5 = true; single = true; }\n";
		map += "thing { x = 384.0; y = 136.0; " + RedPostThing;
		RedPostRows(home, map, 128);
		int w = 0, h = 0;
		const std::vector<uint8_t> rgb = testsupport::DecodeRgbPng(ReadAll(home / "a.png"), w, h);
		ASSERT_EQ(rgb.size(), size_t(320 * 200 * 3));
		int left = 320, right = -1;
		for (int y = 0; y < 200; y++)
			for (int x = 0; x < 320; x++)
			{
				const uint8_t *p = &rgb[size_t(y * 320 + x) * 3];
				if (p[0] > 60 && p[0] > 2 * std::max(p[1], p[2]))
				{
					left = std::min(left, x);
					right = std::max(right, x);
				}
			}
		// The line's end at y 128 lies dead ahead: the wall or mirror covers the columns from the
		// middle one on.
		EXPECT_LT(left, 150) << "the post shows left of the middle";
		EXPECT_EQ(right, 159) << "the post shows over the east side's southern half";
		lefts.push_back(left);
	}
	EXPECT_EQ(lefts.front(), lefts.back());
	if (!HasFailure()) std::filesystem::remove_all(home);
}

TEST(SoftwareRendererBinary, TheWeaponTakesTheLightOverTheEye)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swweaponlight_");
	// The player's eye, 41 over the floor of a room of light 64, stands under a solid 3D floor
	// (64 to 80) whose control sector has light 200, or under the water line (64) of a height
	// transfer from that sector: in the light the floor casts down or the water's light. The
	// raised pistol is lit as in a room of light 200, not as in one of 64; its pixels are those
	// a shot without it lacks.
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	std::ofstream(home / "s.cfg") << testsupport::GatedShots("wait 25", {{"a", "wait 1"}});
	auto shot = [&](const std::string &map, const std::string &options)
	{
		EXPECT_TRUE(
		    testsupport::WriteWad(home / "room.wad", {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}}));
		std::filesystem::remove(home / "a.png");
		const testsupport::FCommandResult r =
		    RunHeadless320(home, "-file room.wad gate.wad +vid_rendermode 0 +r_noaccel 1 +screenblocks 12 "
		                         "+con_notifylines 0 +screenshot_quiet 1 +wipetype 0 " +
		                             options + " +map MAP01 -exec s.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		int w = 0, h = 0;
		std::vector<uint8_t> rgb = testsupport::DecodeRgbPng(ReadAll(home / "a.png"), w, h);
		EXPECT_EQ(rgb.size(), size_t(320 * 200 * 3)) << r.Output;
		if (rgb.size() != size_t(320 * 200 * 3)) rgb.clear();
		return rgb;
	};
	auto room = [](int light)
	{
		std::string map = testsupport::RoomTextMap(512, {{1, 64, 64}});
		const std::string own = "lightlevel = 160;";
		map.replace(map.find(own), own.size(), "lightlevel = " + std::to_string(light) + ";");
		return map;
	};
	const std::vector<uint8_t> bare = shot(room(200), "+r_drawplayersprites 0");
	const std::vector<uint8_t> bright = shot(room(200), "");
	const std::vector<uint8_t> dim = shot(room(64), "");
	ASSERT_FALSE(bare.empty() || bright.empty() || dim.empty());
	for (const bool water : {false, true})
	{
		SCOPED_TRACE(water ? "under water" : "under a 3D floor");
		std::string map = testsupport::FloorRoomTextMap();
		const std::string own = "lightlevel = 160; id = 1;", floor = "special = 160; arg0 = 1; arg1 = 1;";
		map.replace(map.find(own), own.size(), "lightlevel = 64; id = 1;");
		if (water) map.replace(map.find(floor), floor.size(), "special = 209; arg0 = 1; arg1 = 0;");
		const std::vector<uint8_t> under = shot(map, "");
		ASSERT_FALSE(under.empty());
		int weapon = 0, lit = 0, likeBright = 0, likeDim = 0;
		for (size_t i = 0; i < bare.size(); i += 3)
		{
			if (memcmp(&bare[i], &bright[i], 3) == 0) continue;
			weapon++;
			lit += memcmp(&bright[i], &dim[i], 3) != 0;
			likeBright += memcmp(&under[i], &bright[i], 3) == 0;
			likeDim += memcmp(&under[i], &dim[i], 3) == 0;
		}
		ASSERT_GT(weapon, 500) << "no weapon drawn";
		ASSERT_GT(lit, weapon / 2) << "the two lights look alike";
		EXPECT_EQ(likeBright, weapon) << likeDim << " of " << weapon << " pixels as in the dim room";
	}
	if (!HasFailure()) std::filesystem::remove_all(home);
}
