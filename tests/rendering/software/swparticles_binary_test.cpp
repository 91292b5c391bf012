// The tarvex program draws particles in the 8-bit software mode as the view sees their sector:
// under deep water bounded by the water's surface, and lit by the mean of the floor and ceiling
// lights.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commandrun.h"
#include "programshots.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"
#include "thingpictures.h"

namespace
{
	std::string Thing(double x, double y, int type)
	{
		return "thing { x = " + std::to_string(x) + "; y = " + std::to_string(y) +
		       "; angle = 0; type = " + std::to_string(type) +
		       "; skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true; "
		       "}\n";
	}

	// A closed room of four one-sided lines, its sector `keys`; the sector's number is `index`.
	std::string Room(int index, double x0, double y0, double x1, double y1, const std::string &keys,
	                 const std::string &lineKeys = "")
	{
		std::string text;
		const double corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
		for (const auto &c : corners)
			text += "vertex { x = " + std::to_string(c[0]) + "; y = " + std::to_string(c[1]) + "; }\n";
		text += "sector { " + keys + " texturefloor = \"FLOOR4_8\"; textureceiling = \"CEIL3_5\"; }\n";
		text += "sidedef { sector = " + std::to_string(index) + "; texturemiddle = \"STARTAN2\"; }\n";
		for (int i = 0; i < 4; i++)
			text += "linedef { v1 = " + std::to_string(index * 4 + i) +
			        "; v2 = " + std::to_string(index * 4 + (i + 1) % 4) +
			        "; sidefront = " + std::to_string(index) + "; blocking = true;" +
			        (i == 0 ? lineKeys : std::string()) + " }\n";
		return text;
	}

	// The palette of freedoom2, empty when it is missing.
	std::vector<uint8_t> Palette()
	{
		const std::string iwad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
		return std::filesystem::exists(iwad) ? testsupport::ReadWadLump(iwad, "PLAYPAL")
		                                     : std::vector<uint8_t>();
	}

	// The program's 8-bit software picture of `map` as MAP01 with the things of `decorate`, RGB rows.
	std::vector<uint8_t> ParticleShot(const std::string &map, const std::string &decorate,
	                                  testsupport::FCommandResult &r)
	{
		const std::filesystem::path home = testsupport::MakeHome("tarvex_swparticles_");
		std::vector<uint8_t> rgb;
		if (testsupport::WriteWad(home / "particles.wad",
		                          {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}, {"DECORATE", decorate}}))
			rgb = testsupport::SoftwareShot(home, "particles.wad",
			                                "+vid_rendermode 0 +r_drawplayersprites 0 +r_particles 1", r);
		std::filesystem::remove_all(home);
		return rgb;
	}
} // namespace

// The eye 41 units over the floor of a room whose control sector puts the water's surface at 64:
// the view is under the water, whose surface is the ceiling it sees. A particle over that surface
// is not seen; one under it is.
TEST(SoftwareParticlesBinary, FromUnderDeepWaterAParticleOverTheWatersSurfaceIsNotSeen)
{
	const std::vector<uint8_t> playpal = Palette();
	TARVEX_REQUIRE(playpal.size() >= 768, "freedoom2.wad is missing");
	const uint8_t *red = &playpal[3 * size_t(testsupport::MaskedShownIndex)];
	const uint8_t *blue = &playpal[3 * size_t(testsupport::MaskedTurnedAwayIndex)];
	const std::string map =
	    "namespace = \"Korva\";\n" +
	    Room(0, 0, 0, 512, 256, "id = 1; heightfloor = 0; heightceiling = 128; lightlevel = 192;") +
	    Room(1, 1024, 0, 1088, 64, "heightfloor = 64; heightceiling = 128; lightlevel = 192;",
	         " special = 209; arg0 = 1;") +
	    Thing(64, 128, 1) + Thing(320, 96, 30091) + Thing(320, 160, 30092);
	testsupport::FCommandResult r;
	const std::vector<uint8_t> rgb = ParticleShot(
	    map,
	    testsupport::ParticleSourceActor("OverTheWater", 30091, testsupport::ColourHex(red), 80) +
	        testsupport::ParticleSourceActor("UnderTheWater", 30092, testsupport::ColourHex(blue), 24),
	    r);
	EXPECT_EQ(r.Status, 0) << r.Output;
	ASSERT_EQ(rgb.size(), size_t(320 * 200 * 3)) << r.Output;
	EXPECT_GT(testsupport::CountColour(rgb, blue, 24), 20) << "the particles under the water";
	EXPECT_LT(testsupport::CountColour(rgb, red, 24), 5) << "the particles over its surface";
}

// Two halves of a room, one lit 192 at its floor and 64 at its ceiling, the other 128 at both,
// each with a particle of the same colour at the eye's height, as far ahead of the eye and as far
// to its side: lit by the mean of the two plane lights, both particles show in one colour.
TEST(SoftwareParticlesBinary, AParticleIsLitByTheMeanOfItsSectorsFloorAndCeilingLights)
{
	const std::vector<uint8_t> playpal = Palette();
	TARVEX_REQUIRE(playpal.size() >= 768, "freedoom2.wad is missing");
	const std::string green = testsupport::ColourHex(&playpal[3 * size_t(testsupport::MaskedPitchIndex)]);
	std::string map = "namespace = \"Korva\";\n";
	const double corners[6][2] = {{0, 0}, {0, 128}, {0, 256}, {512, 256}, {512, 128}, {512, 0}};
	for (const auto &c : corners)
		map += "vertex { x = " + std::to_string(c[0]) + "; y = " + std::to_string(c[1]) + "; }\n";
	const char *flats = " texturefloor = \"FLOOR4_8\"; textureceiling = \"CEIL3_5\"; }\n";
	// Sector 0 the south half, sector 1 the north half.
	map += std::string("sector { heightfloor = 0; heightceiling = 128; lightlevel = 128;") + flats;
	map += std::string("sector { heightfloor = 0; heightceiling = 128; lightlevel = 128; lightfloor = 192; "
	                   "lightfloorabsolute = true; lightceiling = 64; lightceilingabsolute = true;") +
	       flats;
	map += "sidedef { sector = 0; texturemiddle = \"STARTAN2\"; }\n";
	map += "sidedef { sector = 1; texturemiddle = \"STARTAN2\"; }\n";
	map += "sidedef { sector = 0; }\nsidedef { sector = 1; }\n";
	const int walls[][3] = {{0, 1, 0}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 5, 0}, {5, 0, 0}};
	for (const auto &w : walls)
		map += "linedef { v1 = " + std::to_string(w[0]) + "; v2 = " + std::to_string(w[1]) +
		       "; sidefront = " + std::to_string(w[2]) + "; blocking = true; }\n";
	// Running west, the north half on its right.
	map += "linedef { v1 = 4; v2 = 1; sidefront = 3; sideback = 2; twosided = true; }\n";
	map += Thing(64, 120, 1) + Thing(320, 184, 30091) + Thing(320, 56, 30092);
	testsupport::FCommandResult r;
	const std::vector<uint8_t> rgb =
	    ParticleShot(map,
	                 testsupport::ParticleSourceActor("InTheSplitLight", 30091, green, 41, false) +
	                     testsupport::ParticleSourceActor("InTheEvenLight", 30092, green, 41, false),
	                 r);
	EXPECT_EQ(r.Status, 0) << r.Output;
	ASSERT_EQ(rgb.size(), size_t(320 * 200 * 3)) << r.Output;
	// The split-light particle shows left of the middle, the other right of it: the brightest green
	// pixel of each half is that particle's.
	auto brightest = [&](int from, int to, int &count)
	{
		const uint8_t *best = nullptr;
		count = 0;
		for (int y = 0; y < 200; y++)
			for (int x = from; x < to; x++)
			{
				const uint8_t *c = &rgb[(size_t(y) * 320 + size_t(x)) * 3];
				if (c[1] <= c[0] + 12 || c[1] <= c[2] + 12) continue;
				count++;
				if (best == nullptr || c[1] > best[1]) best = c;
			}
		return best;
	};
	int splitCount = 0, evenCount = 0;
	const uint8_t *split = brightest(0, 160, splitCount), *even = brightest(160, 320, evenCount);
	ASSERT_NE(split, nullptr) << "the particle in the split light";
	ASSERT_NE(even, nullptr) << "the particle in the even light";
	EXPECT_GT(splitCount, 10);
	EXPECT_GT(evenCount, 10);
	EXPECT_EQ(testsupport::ColourHex(split), testsupport::ColourHex(even)) << "one light for both";
}
