// The tarvex program draws a map's line portal in the 8-bit software mode: a Line_SetPortal wall
// shows the room behind its destination line, and with r_portal_recursions 0 the same area is
// one colour nearest to black while the rest of the picture stays as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "bandcolour.h"
#include "commandrun.h"
#include "framegate.h"
#include "pngread.h"
#include "portalstepmap.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "programshots.h"
#include "testhome.h"
#include "thingpictures.h"

namespace
{
	// Room P (x 0 to 256) with the player facing its east wall, which leads to room Q's west wall
	// (x 1024), line ID 7; Q has other walls and another floor. With `things`, a closed room R
	// (x 680 to 980) stands where the portal's view of the player's eye falls, behind Q's west
	// wall, with a bright red thing 108 units before that wall; and a bright blue one stands in Q.
	std::string PortalMap(bool things = false)
	{
		std::string text = "namespace = \"Korva\";\n";
		const struct
		{
			double x, width;
			const char *floor, *wall;
		} rooms[] = {{0, 256, "FLOOR4_8", "STARTAN3"},
		             {1024, 256, "FLAT14", "BROWN1"},
		             {680, 300, "FLAT5_4", "STARTAN3"}};
		for (int room = 0; room < (things ? 3 : 2); room++)
		{
			const double x0 = rooms[room].x, x1 = x0 + rooms[room].width;
			text += "vertex { x = " + std::to_string(x0) + "; y = 0.0; }\n";
			text += "vertex { x = " + std::to_string(x0) + "; y = 256.0; }\n";
			text += "vertex { x = " + std::to_string(x1) + "; y = 256.0; }\n";
			text += "vertex { x = " + std::to_string(x1) + "; y = 0.0; }\n";
			text += std::string("sector { heightfloor = 0; heightceiling = 128; texturefloor = \"") +
			        rooms[room].floor + "\"; textureceiling = \"CEIL3_5\"; lightlevel = 192; }\n";
			text += "sidedef { sector = " + std::to_string(room) + "; texturemiddle = \"" + rooms[room].wall +
			        "\"; }\n";
			for (int i = 0; i < 4; i++)
			{
				std::string extra;
				if (room == 0 && i == 2) extra = " special = 156; arg0 = 7;";
				if (room == 1 && i == 0) extra = " id = 7;";
				text += "linedef { v1 = " + std::to_string(room * 4 + i) +
				        "; v2 = " + std::to_string(room * 4 + (i + 1) % 4) +
				        "; sidefront = " + std::to_string(room) + "; blocking = true;" + extra + " }\n";
			}
		}
		auto thing = [](double x, double y, int type)
		{
			return "thing { x = " + std::to_string(x) + "; y = " + std::to_string(y) +
			       "; angle = 0; type = " + std::to_string(type) +
			       "; skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = "
			       "true; }\n";
		};
		text += thing(64, 128, 1);
		if (things) text += thing(916, 128, 30091) + thing(1100, 60, 30092);
		return text;
	}

	std::vector<uint8_t> ReadAll(const std::filesystem::path &path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
	}
} // namespace

TEST(SoftwarePortalsBinary, ALinePortalShowsItsRoomAndIsPaintedDarkAtRecursionZero)
{
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home =
	    std::filesystem::temp_directory_path() / ("tarvex_swportals_" + std::to_string(getpid()));
	std::filesystem::remove_all(home);
	std::filesystem::create_directories(home / ".config/tarvex");
	std::ofstream(home / ".config/tarvex/tarvex.ini") << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n";
	const std::vector<uint8_t> wad =
	    testsupport::BuildWad({{"MAP01", {}}, {"TEXTMAP", testsupport::Bytes(PortalMap())}, {"ENDMAP", {}}});
	std::ofstream(home / "portal.wad", std::ios::binary)
	    .write(reinterpret_cast<const char *>(wad.data()), std::streamsize(wad.size()));
	// Long enough for the weapon to be raised before the first picture; the second is of the first
	// frame drawn without the portals.
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	std::ofstream(home / "s.cfg") << testsupport::GatedShots(
	    "wait 39", {{"a", "wait 1"}, {"b", "wait 3; r_portal_recursions 0; wait 3"}});
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun(
	        "-iwad freedoom2.wad -file portal.wad gate.wad -nosound -width 320 -height 200 "
	        "+vid_rendermode 0 +r_noaccel 1 +map MAP01 -exec s.cfg")
	        .Home(home)
	        .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	int w = 0, h = 0, w2 = 0, h2 = 0;
	const std::vector<uint8_t> a = testsupport::DecodeRgbPng(ReadAll(home / "a.png"), w, h);
	const std::vector<uint8_t> b = testsupport::DecodeRgbPng(ReadAll(home / "b.png"), w2, h2);
	std::filesystem::remove_all(home);
	ASSERT_EQ(w, 320) << r.Output;
	ASSERT_EQ(h, 200);
	ASSERT_EQ(a.size(), b.size());
	std::set<uint32_t> painted;
	size_t changed = 0;
	for (size_t i = 0; i + 2 < a.size(); i += 3)
		if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2])
		{
			changed++;
			painted.insert(uint32_t(b[i]) << 16 | uint32_t(b[i + 1]) << 8 | b[i + 2]);
		}
	// The portal covers the middle of the view, from the ceiling line to the floor line.
	EXPECT_GT(changed, size_t(320 * 200 / 10));
	ASSERT_EQ(painted.size(), 1u) << "the painted area is one colour";
	const uint32_t c = *painted.begin();
	EXPECT_LE((c >> 16) + ((c >> 8) & 0xFF) + (c & 0xFF), 30u) << std::hex << c;
}

// Through a line portal only what lies beyond its far line is seen: a thing standing between the
// portal's view of the eye and that line, in a room behind the line's wall, is not drawn in the
// portal's window, while one in the room beyond is.
TEST(SoftwarePortalsBinary, AThingBetweenTheEyeAndThePortalsFarLineIsNotDrawnThroughIt)
{
	const std::string iwad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(iwad), "freedoom2.wad is missing");
	const std::vector<uint8_t> playpal = testsupport::ReadWadLump(iwad, "PLAYPAL");
	ASSERT_GE(playpal.size(), 768u);
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swportalthings_");
	auto ball = [](const char *name, int number, const char *sprite)
	{
		return std::string("actor ") + name + " " + std::to_string(number) +
		       "\n{\n  States\n  {\n  Spawn:\n    " + sprite + " A -1 Bright\n    Stop\n  }\n}\n";
	};
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "portal.wad",
	    {{"MAP01", ""},
	     {"TEXTMAP", PortalMap(true)},
	     {"ENDMAP", ""},
	     {"DECORATE", ball("BehindThePortal", 30091, "TPBA") + ball("BeyondThePortal", 30092, "TPBB")},
	     {"S_START", ""},
	     {"TPBAA0", testsupport::SolidPatch(32, testsupport::MaskedShownIndex)},
	     {"TPBBA0", testsupport::SolidPatch(32, testsupport::MaskedTurnedAwayIndex)},
	     {"S_END", ""}}));
	testsupport::FCommandResult r;
	const std::vector<uint8_t> rgb =
	    testsupport::SoftwareShot(home, "portal.wad", "+vid_rendermode 0 +r_drawplayersprites 0", r);
	std::filesystem::remove_all(home);
	EXPECT_EQ(r.Status, 0) << r.Output;
	ASSERT_EQ(rgb.size(), size_t(320 * 200 * 3)) << r.Output;
	EXPECT_GT(testsupport::CountColour(rgb, &playpal[3 * size_t(testsupport::MaskedTurnedAwayIndex)]), 100)
	    << "the thing in the room beyond the portal";
	EXPECT_LT(testsupport::CountColour(rgb, &playpal[3 * size_t(testsupport::MaskedShownIndex)]), 20)
	    << "the thing before its far line";
}

// Particles too: those a thing makes before the portal's far line, in the room behind that
// line's wall, are not drawn in the portal's window; those made in the room beyond it are.
TEST(SoftwarePortalsBinary, ParticlesBetweenTheEyeAndThePortalsFarLineAreNotDrawnThroughIt)
{
	const std::string iwad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(iwad), "freedoom2.wad is missing");
	const std::vector<uint8_t> playpal = testsupport::ReadWadLump(iwad, "PLAYPAL");
	ASSERT_GE(playpal.size(), 768u);
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swportalparticles_");
	// Each tic a full-bright particle 16 units across, 32 over the floor, that lasts a second.
	auto source = [](const char *name, int number, const std::string &colour)
	{ return testsupport::ParticleSourceActor(name, number, colour, 32); };
	const uint8_t *red = &playpal[3 * size_t(testsupport::MaskedShownIndex)];
	const uint8_t *blue = &playpal[3 * size_t(testsupport::MaskedTurnedAwayIndex)];
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "portal.wad",
	    {{"MAP01", ""},
	     {"TEXTMAP", PortalMap(true)},
	     {"ENDMAP", ""},
	     {"DECORATE", source("ParticlesBehind", 30091, testsupport::ColourHex(red)) +
	                      source("ParticlesBeyond", 30092, testsupport::ColourHex(blue))}}));
	testsupport::FCommandResult r;
	const std::vector<uint8_t> rgb = testsupport::SoftwareShot(
	    home, "portal.wad", "+vid_rendermode 0 +r_drawplayersprites 0 +r_particles 1", r);
	std::filesystem::remove_all(home);
	EXPECT_EQ(r.Status, 0) << r.Output;
	ASSERT_EQ(rgb.size(), size_t(320 * 200 * 3)) << r.Output;
	EXPECT_GT(testsupport::CountColour(rgb, blue, 24), 20) << "the particles in the room beyond the portal";
	EXPECT_LT(testsupport::CountColour(rgb, red, 24), 5) << "the particles before its far line";
}

// Through a line portal whose exit line is two-sided, the step that line's back side makes up
// into the room beyond it is drawn as a player standing behind the exit line sees it, in both
// software modes; hidden, the floor and ceiling of that room ran on over it.
TEST(SoftwarePortalsBinary, ALinePortalShowsTheStepItsExitLinesBackSideMakesIntoTheRoomBeyond)
{
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swportalstep_");
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "rooms.wad",
	    {{"MAP01", ""}, {"TEXTMAP", testsupport::StepThroughPortalMap()}, {"ENDMAP", ""}}));
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	std::ofstream(home / "s.cfg") << testsupport::GatedShots("wait 5", {{"shot", "wait 1"}});
	for (const char *mode : {"0", "1"})
	{
		SCOPED_TRACE(std::string("vid_rendermode ") + mode);
		std::filesystem::remove(home / "shot.png");
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun(
		        "-iwad freedoom2.wad -file rooms.wad gate.wad -nosound -width 320 "
		        "-height 200 +vid_rendermode " +
		        std::string(mode) +
		        " +r_noaccel 1 +screenblocks 12 +r_drawplayersprites 0 "
		        "+con_notifylines 0 +screenshot_quiet 1 +wipetype 0 +map MAP01 -exec s.cfg")
		        .Home(home)
		        .Run();
		ASSERT_EQ(r.Status, 0) << r.Output;
		// As in the hardware renderer's picture: the portal fills the rows from about a seventh
		// to two thirds of the height; room B's opening behind the exit line leaves a band of the
		// step below it (from about 0.54 of the height) and one above it (to about 0.27).
		auto band = [&](double top, double bottom)
		{ return testsupport::MeanBandColour(home, "shot.png", top, bottom, 1.0 / 3, 2.0 / 3); };
		const testsupport::FMeanColour opening = band(0.36, 0.5);
		ASSERT_GE(opening.r, 0) << r.Output;
		EXPECT_GT(opening.r + opening.g + opening.b, 90) << "room B through the portal";
		for (const auto &[what, step] :
		     {std::pair{"upper", band(0.17, 0.24)}, std::pair{"lower", band(0.57, 0.64)}})
		{
			SCOPED_TRACE(what);
			EXPECT_GT(step.r, 30) << "the step drawn";
			EXPECT_LT(step.g + step.b, step.r * 0.4) << "the exit line's side in C, tinted red";
		}
	}
	std::filesystem::remove_all(home);
}
