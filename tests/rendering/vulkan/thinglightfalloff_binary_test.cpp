// The built tarvex on a private X server and lavapipe lights a thing's picture by the dynamic
// lights at its centre with the falloff the level asks for: a white lamp 100 units from a grey
// post adds 1 - d / R of the post's own colour with the default (linear) attenuation and the
// inverse-square falloff's share under "lightattenuationmode = InverseSquare", as the walls'
// lights fall off. Without that server the test is skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "privateserver.h"
#include "programshots.h"
#include "roommap.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"
#include "thingpictures.h"

namespace
{
	constexpr int PostNumber = 30091, BrightPostNumber = 30092, LampNumber = 30093;
	// The lamp's radius and its distance from the post's centre (both 32 over the floor).
	constexpr double LampRadius = 200, LampDistance = 100;

	// The room with the player at (64, 256) facing east, a post of one grey palette colour 192
	// units ahead (drawn full bright for `bright`) and, with `lamp`, a white lamp beside the post.
	std::vector<std::pair<std::string, std::string>> PostLumps(bool bright, bool lamp, bool inverseSquare)
	{
		std::vector<testsupport::FThing> things = {{1, 64, 256, 0},
		                                           {bright ? BrightPostNumber : PostNumber, 256, 256, 0}};
		if (lamp) things.push_back({LampNumber, 256, 256 + LampDistance, 0});
		std::string map = testsupport::RoomTextMap(512, things);
		const std::string light = "lightlevel = 160;";
		map.replace(map.find(light), light.size(), "lightlevel = 0;");
		const std::string script = "version \"4.13\"\n"
		                           "class FalloffPost : Actor\n{\n\tDefault { Height 64; Radius 16; }\n"
		                           "\tStates\n\t{\n\tSpawn:\n\t\tFLPT A -1;\n\t\tStop;\n\t}\n}\n"
		                           "class FalloffBrightPost : FalloffPost\n{\n"
		                           "\tStates\n\t{\n\tSpawn:\n\t\tFLPT A -1 Bright;\n\t\tStop;\n\t}\n}\n"
		                           "class FalloffLamp : Actor\n{\n\tDefault { +NOGRAVITY; +NOINTERACTION; }\n"
		                           "\tStates\n\t{\n\tSpawn:\n"
		                           "\t\tTNT1 A 1 NoDelay A_AttachLight(\"lamp\", 0, 0xFFFFFF, " +
		                           std::to_string(int(LampRadius)) +
		                           ", 0, 0, (0, 0, 32));\n"
		                           "\t\tTNT1 A -1;\n\t\tStop;\n\t}\n}\n";
		std::string mapinfo = "DoomEdNums\n{\n\t" + std::to_string(PostNumber) + " = FalloffPost\n\t" +
		                      std::to_string(BrightPostNumber) + " = FalloffBrightPost\n\t" +
		                      std::to_string(LampNumber) + " = FalloffLamp\n}\n";
		if (inverseSquare) mapinfo += "map MAP01 \"Falloff\"\n{\n\tlightattenuationmode = InverseSquare\n}\n";
		// The grey of palette index 88: its top rests on the post's top, 64 over the floor.
		return {{"MAPINFO", mapinfo},
		        {"KSCRIPT", script},
		        {"MAP01", ""},
		        {"TEXTMAP", map},
		        {"ENDMAP", ""},
		        {"S_START", ""},
		        {"FLPTA0", testsupport::SolidPatch(64, 88, 32, 64)},
		        {"S_END", ""}};
	}

	// The mean colour of a small box at the middle of the shot, where the post stands.
	std::vector<double> PostColour(const std::vector<uint8_t> &rgb, int width)
	{
		if (width <= 0 || rgb.empty()) return {};
		const int height = int(rgb.size() / 3 / size_t(width));
		const int half = std::max(1, width / 80);
		std::vector<double> sum(3, 0.0);
		int count = 0;
		for (int y = height / 2 - half; y <= height / 2 + half; y++)
			for (int x = width / 2 - half; x <= width / 2 + half; x++, count++)
				for (size_t c = 0; c < 3; c++)
					sum[c] += rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + c];
		for (double &s : sum)
			s /= count;
		return sum;
	}
} // namespace

TEST(VulkanDeviceBinary, AThingsDynamicLightFallsOffAsTheLevelAsks)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_thinglightfalloff_");
	auto post = [&](bool bright, bool lamp, bool inverseSquare)
	{
		EXPECT_TRUE(testsupport::WriteWad(home / "post.wad", PostLumps(bright, lamp, inverseSquare)));
		testsupport::FCommandResult r;
		int width = 0;
		const std::vector<uint8_t> rgb = testsupport::HardwareShot(
		    home, "post.wad", "wait 10", "+crosshair 0 +r_drawplayersprites 0 +gl_lights 1", r, &width);
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
		return PostColour(rgb, width);
	};
	const std::vector<double> own = post(true, false, false), dark = post(false, false, false),
	                          linear = post(false, true, false), inverseSquare = post(false, true, true);
	std::filesystem::remove_all(home);
	ASSERT_EQ(own.size(), 3u);
	ASSERT_EQ(dark.size(), 3u);
	ASSERT_EQ(linear.size(), 3u);
	ASSERT_EQ(inverseSquare.size(), 3u);
	ASSERT_GT(own[0], 100) << "the full-bright post is not where it is looked for";

	// The lamp's light at the post's centre, R its doubled radius: 1 - d / R, or the inverse-square
	// falloff strength (1 - (F / R)^4)^2 / (F^2 + 1) with F = max(2 sqrt(R), d) and the strength
	// min(R^2 / 10, 1500) the light takes from its size.
	const double R = 2 * LampRadius, d = LampDistance;
	const double linearShare = 1 - d / R;
	const double F = std::max(2 * std::sqrt(R), d), window = 1 - std::pow(F / R, 4);
	const double inverseSquareShare = std::min(R * R / 10, 1500.0) * window * window / (F * F + 1);
	for (size_t c = 0; c < 3; c++)
	{
		EXPECT_NEAR(linear[c], dark[c] + own[c] * linearShare, 5) << "channel " << c;
		EXPECT_NEAR(inverseSquare[c], dark[c] + own[c] * inverseSquareShare, 5) << "channel " << c;
	}
}
