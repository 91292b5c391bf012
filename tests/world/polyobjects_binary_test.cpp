// Polyobjects in the running program: a text map with one polyobject, moved by the console's
// "special" command; the saved game holds its pose, and a loaded game keeps it and its
// perpetual turn going on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"
#include "roommap.h"

namespace
{
	// A 512-square room with a player start, and a 32-square polyobject outline east of it whose
	// anchor at (1000, 100) lands on the start spot at (200, 200).
	std::string PolyMap()
	{
		std::string m = "namespace = \"Korva\";\n";
		const int verts[][2] = {{0, 0},    {0, 512},   {512, 512},  {512, 0},
		                        {984, 84}, {1016, 84}, {1016, 116}, {984, 116}};
		for (const auto &v : verts)
			m += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
		m += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLAT\"; textureceiling = "
		     "\"FLAT\"; }\n";
		for (int i = 0; i < 5; i++)
			m += "sidedef { sector = 0; texturemiddle = \"WALL\"; }\n";
		for (int i = 0; i < 4; i++)
			m += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 4) +
			     "; sidefront = 0; blocking = true; }\n";
		for (int k = 0; k < 4; k++)
			m += "linedef { v1 = " + std::to_string(4 + k) + "; v2 = " + std::to_string(4 + (k + 1) % 4) +
			     "; sidefront = " + std::to_string(1 + k) + "; blocking = true;" +
			     (k == 0 ? " special = 1; arg0 = 1;" : "") + " }\n";
		m += "thing { x = 1000.0; y = 100.0; type = 9300; angle = 1; }\n"
		     "thing { x = 200.0; y = 200.0; type = 9301; angle = 1; }\n"
		     "thing { x = 400.0; y = 400.0; type = 1; angle = 0; }\n";
		return m;
	}

	testsupport::FCommandResult RunTarvex(const std::filesystem::path &home, const std::string &cfg)
	{
		return testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file poly.wad -savedir S +i_timescale "
		                                "100000 +map MAP01 -exec " +
		                                cfg)
		    .Home(home)
		    .Run();
	}

	std::string PolyobjsOf(const std::filesystem::path &home, const std::string &save)
	{
		const auto json = testsupport::RunCommand("cd '" + home.string() + "/S' && unzip -p " + save +
		                                          ".kds map01.map.json");
		const size_t at = json.Output.find("\"polyobjs\"");
		if (at == std::string::npos) return "";
		return json.Output.substr(at, json.Output.find(']', json.Output.find("\"hasportals\"", at)) - at + 1);
	}
} // namespace

TEST(PolyobjectsBinary, AMovedPolyobjectIsSavedWhereItStoppedAndALoadedTurnGoesOn)
{
	const std::string iwad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(iwad), iwad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_polyobjects_");
	testsupport::WriteWad(home / "poly.wad", {{"MAP01", ""}, {"TEXTMAP", PolyMap()}, {"ENDMAP", ""}});
	// The waits of one file count from the same moment. A command reaches the game after the
	// command builder's lead, which follows the machine's pace, so the steps are far apart.
	std::ofstream(home / "move.cfg") << "wait 3; special Polyobj_Move 1 128 0 64\nwait 40; save moved\n"
	                                    "wait 140; quit\n";
	const auto moved = RunTarvex(home, "move.cfg");
	EXPECT_EQ(moved.Status, 0) << moved.Output;
	const std::string pose = PolyobjsOf(home, "moved");
	EXPECT_NE(pose.find("\"pos\""), std::string::npos) << pose;
	EXPECT_NE(pose.find("264"), std::string::npos) << "16 units a tic for 64 units east of 200: " << pose;

	// The slowest turn comes round to its first angle only after 2,048 tics, far beyond the save.
	std::ofstream(home / "turn.cfg") << "wait 3; load moved\nwait 60; special Polyobj_RotateLeft 1 1 255\n"
	                                    "wait 100; save turning\nwait 250; quit\n";
	const auto turning = RunTarvex(home, "turn.cfg");
	EXPECT_EQ(turning.Status, 0) << turning.Output;
	const std::string turned = PolyobjsOf(home, "turning");
	EXPECT_NE(turned.find("264"), std::string::npos) << "the loaded pose: " << turned;
	EXPECT_EQ(turned.find("\"angle\": 0.0"), std::string::npos) << "turning for ever: " << turned;
	EXPECT_EQ(turned.find("\"angle\":0.0"), std::string::npos) << turned;
	if (!HasFailure()) std::filesystem::remove_all(home);
}
