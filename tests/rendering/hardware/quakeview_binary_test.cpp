// An earthquake shakes the screen of the built program: a map's open script starts a
// Radius_Quake at a spot beside the player, and two screenshots of the headless software view a
// few tics apart differ, while with r_quakeintensity 0 they are the same picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "acsasm.h"
#include "commandrun.h"
#include "framegate.h"
#include "pngread.h"
#include "roommap.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	std::vector<uint8_t> ReadAll(const std::filesystem::path &path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
	}

	// The room with the player in the west facing east and, in the east, a map spot with thing
	// id 5, in the engine's own namespace so that the spot keeps its id.
	std::string QuakeRoom()
	{
		std::string map = testsupport::RoomTextMap(512, {{1, 128, 256}, {9001, 384, 256}});
		const std::string doom = "namespace = \"doom\";";
		map.replace(map.find(doom), doom.size(), "namespace = \"Korva\";");
		const std::string spot = "type = 9001;";
		map.replace(map.find(spot), spot.size(), "type = 9001; id = 5;");
		return map;
	}

	// The upper half of the two screenshots, above the weapon: its rows the same or not.
	struct FShots
	{
		bool Taken = false;
		bool Alike = false;
		std::string Output;
	};

	FShots ShootTwice(const std::filesystem::path &home, const std::string &quakeIntensity)
	{
		std::filesystem::remove(home / "a.png");
		std::filesystem::remove(home / "b.png");
		FShots shots;
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun(
		        "-iwad freedoom2.wad -nosound -file quake.wad gate.wad -width 320 -height 200 "
		        "+vid_rendermode 0 +screenblocks 11 +r_quakeintensity " +
		        quakeIntensity + " +map MAP01 -exec s.cfg")
		        .Home(home)
		        .Run();
		shots.Output = r.Output;
		EXPECT_EQ(r.Status, 0) << r.Output;
		int wa = 0, ha = 0, wb = 0, hb = 0;
		const std::vector<uint8_t> a = testsupport::DecodeRgbPng(ReadAll(home / "a.png"), wa, ha);
		const std::vector<uint8_t> b = testsupport::DecodeRgbPng(ReadAll(home / "b.png"), wb, hb);
		if (wa != 320 || ha != 200 || wb != 320 || hb != 200) return shots;
		shots.Taken = true;
		const size_t half = size_t(320 * 3 * 100);
		shots.Alike = std::equal(a.begin(), a.begin() + long(half), b.begin());
		return shots;
	}
} // namespace

TEST(QuakeViewBinary, AScriptedRadiusQuakeShakesTheScreenUnlessQuakeIntensityIsZero)
{
	TARVEX_REQUIRE(std::filesystem::exists(std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_quakeview_");
	// Radius_Quake (120): intensity 9 for 200 tics, no damage, trembling 64 x 64 units round
	// the spot with id 5.
	const std::vector<uint8_t> behavior =
	    acsasm::Assemble("script 1 open\n Special5Imm 120 9 200 0 64 5\n EndScript\n");
	testsupport::WriteWad(home / "quake.wad", {{"MAP01", ""},
	                                           {"TEXTMAP", QuakeRoom()},
	                                           {"BEHAVIOR", std::string(behavior.begin(), behavior.end())},
	                                           {"ENDMAP", ""}});
	// Two frames some tics apart: each shot is of the first frame drawn after its wait, so a
	// loaded machine cannot give the same frame twice.
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	std::ofstream(home / "s.cfg") << testsupport::GatedShots("crosshair 0; wait 9",
	                                                         {{"a", "wait 1"}, {"b", "wait 3"}});

	const FShots shaken = ShootTwice(home, "1");
	ASSERT_TRUE(shaken.Taken) << shaken.Output;
	EXPECT_FALSE(shaken.Alike) << "the quake moves the view between the two tics";
	const FShots still = ShootTwice(home, "0");
	ASSERT_TRUE(still.Taken) << still.Output;
	EXPECT_TRUE(still.Alike) << "r_quakeintensity 0 keeps the view still";
	std::filesystem::remove_all(home);
}
