// The built tarvex on a private X server and lavapipe: a line-to-line portal whose exit line is
// two-sided shows, through the portal, the step that line's back side makes up into the room
// beyond it, as a player standing behind the exit line sees it, and not the clear colour; drawn
// by the BSP walk and from the level mesh alike. Without that server the test is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bandcolour.h"
#include "commandrun.h"
#include "framegate.h"
#include "pngread.h"
#include "portalstepmap.h"
#include "privateserver.h"
#include "programshots.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"
#include "thingpictures.h"

namespace
{
	using testsupport::FMeanColour;

	// Room A, x 0 to 512, with a two-sided line across its middle at x 256 (y 64 to 192), its front
	// side facing west, with the middle texture `middle` (none when empty) and the line keys
	// `keys`; room B, x 1024 to 1280 and y 64 to 192, with red walls, its west wall line id 1; the
	// player at (x, y) turned `angle` degrees.
	std::string RoomWithLineAcrossMap(const std::string &middle, const std::string &keys, int x, int y,
	                                  int angle)
	{
		const int verts[][2] = {{0, 0},    {0, 256},   {512, 256},  {512, 0},    {256, 192},
		                        {256, 64}, {1024, 64}, {1024, 192}, {1280, 192}, {1280, 64}};
		std::string map = "namespace = \"Korva\";\n";
		for (const auto &v : verts)
			map += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
		for (int i = 0; i < 2; i++)
			map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
			       "textureceiling = \"CEIL1_1\"; lightlevel = 255; }\n";
		struct Wall
		{
			int v1, v2, sector;
			const char *texture, *keys;
		};
		const Wall walls[] = {{0, 1, 0, "STARTAN2", ""},       {1, 2, 0, "STARTAN2", ""},
		                      {2, 3, 0, "STARTAN2", ""},       {3, 0, 0, "STARTAN2", ""},
		                      {6, 7, 1, "REDWALL", "id = 1;"}, {7, 8, 1, "REDWALL", ""},
		                      {8, 9, 1, "REDWALL", ""},        {9, 6, 1, "REDWALL", ""}};
		int sides = 0;
		for (const Wall &w : walls)
		{
			map += "sidedef { sector = " + std::to_string(w.sector) + "; texturemiddle = \"" + w.texture +
			       "\"; }\n";
			map += "linedef { v1 = " + std::to_string(w.v1) + "; v2 = " + std::to_string(w.v2) +
			       "; sidefront = " + std::to_string(sides++) + "; blocking = true; " + w.keys + " }\n";
		}
		map += "sidedef { sector = 0;" +
		       (middle.empty() ? std::string() : " texturemiddle = \"" + middle + "\";") +
		       " }\nsidedef { sector = 0; }\n";
		map += "linedef { v1 = 4; v2 = 5; sidefront = " + std::to_string(sides) +
		       "; sideback = " + std::to_string(sides + 1) + "; twosided = true; " + keys + " }\n";
		map +=
		    "thing { x = " + std::to_string(x) + ".0; y = " + std::to_string(y) +
		    ".0; type = 1; angle = " + std::to_string(angle) +
		    "; skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true; }\n";
		return map;
	}
	// The mean colour of the rows from `top` to `bottom` (fractions of the height) over the middle third
	// of the screenshot `name` in `home`; all -1 when it is missing or unreadable.
	FMeanColour BandColour(const std::filesystem::path &home, const std::string &name, double top,
	                       double bottom)
	{
		return testsupport::MeanBandColour(home, name, top, bottom, 1.0 / 3, 2.0 / 3);
	}
} // namespace

TEST(VulkanDeviceBinary, ALinePortalShowsTheStepItsExitLinesBackSideMakesIntoTheRoomBeyond)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_portalstep_");
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "rooms.wad",
	    {{"MAP01", ""}, {"TEXTMAP", testsupport::StepThroughPortalMap()}, {"ENDMAP", ""}}));
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	// The walk's wall processing on its worker thread and on the walking thread, and the scene
	// drawn from the level mesh.
	std::ofstream(home / "run.cfg") << testsupport::GatedShots(
	    "wait 5",
	    {{"worker", "gl_multithread 1"}, {"onethread", "gl_multithread 0"}, {"mesh", "gl_levelmesh 1"}});
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun(
	        "-iwad freedoom2.wad -file rooms.wad gate.wad -nosound -width 320 -height 200 "
	        "+vid_rendermode 4 +vid_fullscreen 0 +screenblocks 12 +gl_bloom 0 +gl_fxaa 0 "
	        "+gl_tonemap 0 +r_drawplayersprites 0 +con_notifylines 0 +screenshot_quiet 1 "
	        "+wipetype 0 +map MAP01 -exec run.cfg")
	        .TimeLimit(120)
	        .Home(home)
	        .KeepDisplay()
	        .Environment("LP_NUM_THREADS=4")
	        .Run();
	ASSERT_EQ(r.Status, 0) << r.Output;
	for (const char *shot : {"worker.png", "onethread.png", "mesh.png"})
	{
		SCOPED_TRACE(shot);
		// The eye stands 41 units over A's floor, 192 units before the portal, which fills the
		// rows between about a seventh and two thirds of the height; B's opening behind the exit
		// line, from 32 to 96, leaves a band of the step below it (from about 0.54 of the height)
		// and one above it (to about 0.27).
		const FMeanColour upper = BandColour(home, shot, 0.17, 0.24);
		const FMeanColour opening = BandColour(home, shot, 0.36, 0.5);
		const FMeanColour lower = BandColour(home, shot, 0.57, 0.64);
		ASSERT_GE(opening.r, 0) << r.Output;
		EXPECT_GT(opening.r + opening.g + opening.b, 90) << "room B through the portal";
		for (const auto &[what, band] : {std::pair{"upper", upper}, std::pair{"lower", lower}})
		{
			SCOPED_TRACE(what);
			EXPECT_GT(band.r, 30) << "the step drawn, not the clear colour";
			EXPECT_LT(band.g + band.b, band.r * 0.4) << "the exit line's side in C, tinted red";
		}
	}
	std::filesystem::remove_all(home);
}

// A one-sided line portal whose room beyond is lower than the room before it: the walk's worker
// thread gives the wall that room as the one behind it, so the portal shows where both rooms are
// open and the line's own upper and lower textures, red here, make up the step above and below.
TEST(VulkanDeviceBinary, AOneSidedLinePortalIntoALowerRoomShowsItsOwnUpperAndLowerTextures)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_portalexit_");
	// The portal line's side is the one written just before the line with the portal special.
	std::string map = testsupport::StepThroughPortalMap(false);
	const size_t portal = map.find("special = 156");
	ASSERT_NE(portal, std::string::npos);
	const size_t side = map.rfind("sidedef { sector = 0;", portal);
	ASSERT_NE(side, std::string::npos);
	map.insert(side + std::string("sidedef { sector = 0;").size(),
	           " texturetop = \"REDWALL\"; texturebottom = \"REDWALL\";");
	ASSERT_TRUE(testsupport::WriteWad(home / "rooms.wad",
	                                  {{"MAP01", ""},
	                                   {"TEXTMAP", map},
	                                   {"ENDMAP", ""},
	                                   {"TEXTURES", "texture REDWALL, 64, 64 { patch REDPAT, 0, 0 }\n"},
	                                   {"P_START", ""},
	                                   {"REDPAT", testsupport::SolidPatch(64, 176, 0, 0)},
	                                   {"P_END", ""}}));
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	std::ofstream(home / "run.cfg") << testsupport::GatedShots("wait 5", {{"worker", "gl_multithread 1"}});
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun(
	        "-iwad freedoom2.wad -file rooms.wad gate.wad -nosound -width 320 -height 200 "
	        "+vid_rendermode 4 +vid_fullscreen 0 +screenblocks 12 +gl_bloom 0 +gl_fxaa 0 "
	        "+gl_tonemap 0 +r_drawplayersprites 0 +con_notifylines 0 +screenshot_quiet 1 "
	        "+wipetype 0 +map MAP01 -exec run.cfg")
	        .TimeLimit(120)
	        .Home(home)
	        .KeepDisplay()
	        .Environment("LP_NUM_THREADS=4")
	        .Run();
	ASSERT_EQ(r.Status, 0) << r.Output;
	// The eye stands 41 units over A's floor, 192 units before the portal line, which fills the
	// rows between about a seventh and two thirds of the height; B's opening, from 32 to 96,
	// leaves the line's upper part above it (to about 0.27) and its lower part below it (from
	// about 0.54).
	const FMeanColour upper = BandColour(home, "worker.png", 0.17, 0.24);
	const FMeanColour opening = BandColour(home, "worker.png", 0.36, 0.5);
	const FMeanColour lower = BandColour(home, "worker.png", 0.57, 0.64);
	ASSERT_GE(opening.r, 0) << r.Output;
	EXPECT_GT(opening.r + opening.g + opening.b, 90) << "room B through the portal";
	EXPECT_GT(opening.g + opening.b, opening.r * 0.6) << "not the red of the line's own parts";
	for (const auto &[what, band] : {std::pair{"upper", upper}, std::pair{"lower", lower}})
	{
		SCOPED_TRACE(what);
		EXPECT_GT(band.r, 100) << "the line's own part, not the clear colour";
		EXPECT_LT(band.g + band.b, band.r * 0.4) << "its red texture";
	}
	std::filesystem::remove_all(home);
}

// A line portal on a line with one room on both sides, standing in the middle of room A, shows
// the view through it in both walks: room B, whose walls are red, and not A's far wall beyond.
TEST(VulkanDeviceBinary, ALinePortalInsideOneRoomShowsTheRoomItLeadsTo)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_portalinside_");
	std::string map = RoomWithLineAcrossMap("", "special = 156; arg0 = 1;", 64, 128, 0);
	ASSERT_TRUE(testsupport::WriteWad(home / "rooms.wad",
	                                  {{"MAP01", ""},
	                                   {"TEXTMAP", map},
	                                   {"ENDMAP", ""},
	                                   {"TEXTURES", "texture REDWALL, 64, 64 { patch REDPAT, 0, 0 }\n"},
	                                   {"P_START", ""},
	                                   {"REDPAT", testsupport::SolidPatch(64, 176, 0, 0)},
	                                   {"P_END", ""}}));
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	std::ofstream(home / "run.cfg") << testsupport::GatedShots(
	    "wait 5", {{"worker", "gl_multithread 1"}, {"onethread", "gl_multithread 0"}});
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun(
	        "-iwad freedoom2.wad -file rooms.wad gate.wad -nosound -width 320 -height 200 "
	        "+vid_rendermode 4 +vid_fullscreen 0 +screenblocks 12 +gl_bloom 0 +gl_fxaa 0 "
	        "+gl_tonemap 0 +r_drawplayersprites 0 +con_notifylines 0 +screenshot_quiet 1 "
	        "+wipetype 0 +map MAP01 -exec run.cfg")
	        .TimeLimit(120)
	        .Home(home)
	        .KeepDisplay()
	        .Environment("LP_NUM_THREADS=4")
	        .Run();
	ASSERT_EQ(r.Status, 0) << r.Output;
	for (const char *shot : {"worker.png", "onethread.png"})
	{
		SCOPED_TRACE(shot);
		// The portal, 192 units ahead and 128 wide, spans the middle third of the width; B's far
		// wall fills the rows about the eye's height through it.
		const FMeanColour through = testsupport::MeanBandColour(home, shot, 0.42, 0.58, 0.42, 0.58);
		ASSERT_GE(through.r, 0) << r.Output;
		EXPECT_GT(through.r, 100) << "room B's red wall through the portal";
		EXPECT_LT(through.g + through.b, through.r * 0.4) << "not A's own far wall";
	}
	std::filesystem::remove_all(home);
}

namespace
{
	// A 64-texel square patch of green columns eight texels wide, with empty columns between.
	std::string GratePatch()
	{
		constexpr int Size = 64;
		std::string header, columns;
		auto put16 = [&](int v) { header += {char(v & 255), char((v >> 8) & 255)}; };
		for (int v : {Size, Size, 0, 0})
			put16(v);
		std::vector<uint32_t> offsets;
		for (int x = 0; x < Size; x++)
		{
			offsets.push_back(uint32_t(8 + 4 * Size + columns.size()));
			if ((x / 8) % 2 == 0)
			{
				columns += {'\0', char(Size), '\0'};
				columns.append(Size, char(112));
				columns += {'\0', char(0xFF)};
			}
			else
				columns += char(0xFF);
		}
		for (uint32_t offset : offsets)
			for (int k = 0; k < 4; k++)
				header += char((offset >> (8 * k)) & 255);
		return header + columns;
	}
} // namespace

// Room A with a grate (a masked middle texture) on a two-sided line across its middle, seen from
// aside: once as a line portal onto red room B, once as a plain line, each drawn by the walk and
// from the level mesh. The grate stands in the portal's own plane, and every pixel it covers on
// the plain line shows its green on the portal too, none taken by the portal's view drawn behind.
TEST(VulkanDeviceBinary, AGrateOnALinePortalKeepsEveryPixelItShowsOnAPlainLine)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_portalgrate_");
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	// The shots "PREFIX-walk.png" and "PREFIX-mesh.png" of the room, the line a portal or not.
	auto shoot = [&](bool portal, const std::string &prefix)
	{
		const std::string map =
		    RoomWithLineAcrossMap("GRATE", portal ? "special = 156; arg0 = 1;" : "", 100, 20, 40);
		EXPECT_TRUE(testsupport::WriteWad(home / "rooms.wad",
		                                  {{"MAP01", ""},
		                                   {"TEXTMAP", map},
		                                   {"ENDMAP", ""},
		                                   {"TEXTURES", "texture REDWALL, 64, 64 { patch REDPAT, 0, 0 }\n"
		                                                "texture GRATE, 64, 64 { patch GRATEP, 0, 0 }\n"},
		                                   {"P_START", ""},
		                                   {"REDPAT", testsupport::SolidPatch(64, 176, 0, 0)},
		                                   {"GRATEP", GratePatch()},
		                                   {"P_END", ""}}));
		std::ofstream(home / "run.cfg") << testsupport::GatedShots(
		    "wait 5", {{prefix + "-walk", "gl_levelmesh 0"}, {prefix + "-mesh", "gl_levelmesh 1"}});
		return testsupport::FProgramRun(
		           "-iwad freedoom2.wad -file rooms.wad gate.wad -nosound -width 320 -height 200 "
		           "+vid_rendermode 4 +vid_fullscreen 0 +screenblocks 12 +gl_bloom 0 +gl_fxaa 0 "
		           "+gl_tonemap 0 +r_drawplayersprites 0 +con_notifylines 0 +screenshot_quiet 1 "
		           "+wipetype 0 +map MAP01 -exec run.cfg")
		    .TimeLimit(120)
		    .Home(home)
		    .KeepDisplay()
		    .Environment("LP_NUM_THREADS=4")
		    .Run();
	};
	testsupport::FCommandResult run = shoot(false, "plain");
	ASSERT_EQ(run.Status, 0) << run.Output;
	run = shoot(true, "portal");
	ASSERT_EQ(run.Status, 0) << run.Output;
	for (const char *path : {"walk", "mesh"})
	{
		SCOPED_TRACE(path);
		int width = 0, plainWidth = 0;
		const std::vector<uint8_t> plain =
		    testsupport::ReadShot(home, std::string("plain-") + path + ".png", &plainWidth);
		const std::vector<uint8_t> portal =
		    testsupport::ReadShot(home, std::string("portal-") + path + ".png", &width);
		ASSERT_FALSE(plain.empty()) << run.Output;
		ASSERT_EQ(plain.size(), portal.size());
		ASSERT_EQ(width, plainWidth);
		const int height = int(plain.size() / 3 / size_t(width));
		auto green = [&](size_t pixel) { return plain[pixel * 3 + 1] > 200 && plain[pixel * 3] < 160; };
		// The pixels inside the grate's columns on the plain line, away from their edges.
		size_t inside = 0, kept = 0;
		for (int y = 1; y + 1 < height; y++)
			for (int x = 1; x + 1 < width; x++)
			{
				bool all = true;
				for (int dy = -1; dy <= 1 && all; dy++)
					for (int dx = -1; dx <= 1 && all; dx++)
						all = green(size_t(y + dy) * size_t(width) + size_t(x + dx));
				if (!all) continue;
				inside++;
				const size_t p = size_t(y) * size_t(width) + size_t(x);
				bool same = true;
				for (int c = 0; c < 3; c++)
					same = same &&
					       std::abs(int(plain[p * 3 + size_t(c)]) - int(portal[p * 3 + size_t(c)])) <= 12;
				kept += same;
			}
		EXPECT_GT(inside, size_t(width * height / 50)) << "the grate fills part of the view";
		EXPECT_GE(double(kept), 0.998 * double(inside))
		    << kept << " of " << inside << " of the grate's pixels kept";
	}
	std::filesystem::remove_all(home);
}
