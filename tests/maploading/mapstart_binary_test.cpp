// The map-start pass in the running program: a text map's line with an argument its special
// does not take is reported, point pushers are built on their things, and the map's custom
// thing keys reach the things' user variables.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "profilerows.h"
#include "skipunlessci.h"
#include "testhome.h"
#include "roommap.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
	using profilerows::HasProfileRow;

	// Replaces the first `from` of a generated map by `to`; a fixture's text must hold it.
	void ReplaceOnce(std::string &map, const std::string &from, const std::string &to)
	{
		const size_t at = map.find(from);
		ASSERT_NE(at, std::string::npos) << from;
		map.replace(at, from.size(), to);
	}

	// The room (tag 1) in the engine's own namespace. Its first line is a lift with a fourth
	// argument, the second pushes from the point pusher in the tagged sector, the third from
	// the pusher with thing id 5. A map spot carries custom keys.
	std::string MapStartRoom()
	{
		std::string map = testsupport::RoomTextMap(512, {{1, 64, 64}});
		auto replace = [&](const std::string &from, const std::string &to) { ReplaceOnce(map, from, to); };
		replace("namespace = \"doom\";", "namespace = \"Korva\";");
		replace("lightlevel = 160; }", "lightlevel = 160; id = 1; }");
		replace("v1 = 0; v2 = 1; sidefront = 0; blocking = true;",
		        "v1 = 0; v2 = 1; sidefront = 0; blocking = true; special = 62; arg0 = 1; arg3 = 5;");
		replace("v1 = 1; v2 = 2; sidefront = 1; blocking = true;",
		        "v1 = 1; v2 = 2; sidefront = 1; blocking = true; special = 227; arg0 = 1; arg2 = 100;");
		replace("v1 = 2; v2 = 3; sidefront = 2; blocking = true;",
		        "v1 = 2; v2 = 3; sidefront = 2; blocking = true; special = 227; arg1 = 5; arg2 = 50;");
		const std::string everywhere =
		    "skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true; "
		    "coop = true; dm = true;";
		map += "thing { x = 256.0; y = 256.0; type = 9001; " + everywhere +
		       " user_count = 7; user_speed = 2.5; user_text = \"hello\"; user_tag = 99999999; "
		       "user_missing = 3; }\n";
		map += "thing { x = 384.0; y = 384.0; type = 5001; id = 5; " + everywhere + " }\n";
		return map;
	}

} // namespace

TEST(MapStartBinary, ExtraArgumentsPointPushersAndThingUserVariables)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_mapstart_");
	testsupport::WriteWad(home / "mapstart.wad",
	                      {{"TEST01", ""}, {"TEXTMAP", MapStartRoom()}, {"ENDMAP", ""}});
	std::filesystem::create_directories(home / "probe");
	std::ofstream(home / "probe" / "KSCRIPT") << R"(version "4.13"
class UserKeyProbe : MapSpot replaces MapSpot
{
	int user_count;
	double user_speed;
	string user_text;
	name user_tag;
	override void Tick()
	{
		Super.Tick();
		if (level.maptime != 1) return;
		Console.Printf("user keys %d %.1f %s %d", user_count, user_speed, user_text, user_tag == 'None');
	}
}
)";
	std::ofstream(home / "run.cfg") << "wait 3; profilethinkers c; wait 2; quit\n";
	const auto r =
	    testsupport::FProgramRun(
	        "-nosound -iwad freedoom2.wad -file mapstart.wad probe +developer 2 +map TEST01 -exec run.cfg")
	        .Home(home)
	        .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("Line 0 (type 62:Plat_DownWaitUpStay), arg 4 is 5 (should be 0)\n"),
	          std::string::npos)
	    << r.Output;
	// One pusher found through the tagged sector, one through the thing id.
	EXPECT_TRUE(HasProfileRow(r.Output, "Pusher", 2)) << r.Output;
	// A name outside the name table is None; a key without its variable is reported.
	EXPECT_NE(r.Output.find("user keys 7 2.5 hello 1\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("user_missing is not a writable user variable in class UserKeyProbe\n"),
	          std::string::npos)
	    << r.Output;
	std::filesystem::remove_all(home);
}

namespace
{
	// A 512-square room with a player start, and a 32-square polyobject whose anchor at (1000, 100)
	// lands on the start spot at (200, 200). With `portal`, the polyobject's second line and the
	// room's first line are a linked line portal pair.
	std::string PortalPolyMap(bool portal)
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
			     "; sidefront = 0; blocking = true;" +
			     (portal && i == 0 ? " id = 6; special = 156; arg0 = 5; arg2 = 3;" : "") + " }\n";
		for (int k = 0; k < 4; k++)
		{
			std::string keys = k == 0 ? " special = 1; arg0 = 1;" : "";
			if (portal && k == 1) keys = " id = 5; special = 156; arg0 = 6; arg2 = 3;";
			m += "linedef { v1 = " + std::to_string(4 + k) + "; v2 = " + std::to_string(4 + (k + 1) % 4) +
			     "; sidefront = " + std::to_string(1 + k) + "; blocking = true;" + keys + " }\n";
		}
		m += "thing { x = 1000.0; y = 100.0; type = 9300; angle = 1; }\n"
		     "thing { x = 200.0; y = 200.0; type = 9301; angle = 1; }\n"
		     "thing { x = 400.0; y = 400.0; type = 1; angle = 0; }\n";
		return m;
	}
} // namespace

TEST(MapStartBinary, APolyobjectCarryingALinkedPortalIsMarkedAndDoesNotTurn)
{
	// The line portals are made at map start, after the polyobjects: the polyobject still learns
	// that a linked portal rides on it, so that a turn (which would twist the portal) is refused.
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_portalpoly_");
	std::ofstream(home / "turn.cfg") << "wait 3; special Polyobj_RotateLeft 1 8 64\nwait 60; save turned\n"
	                                    "wait 140; quit\n";
	for (const bool portal : {true, false})
	{
		SCOPED_TRACE(portal ? "linked portal" : "no portal");
		testsupport::WriteWad(home / "poly.wad",
		                      {{"MAP01", ""}, {"TEXTMAP", PortalPolyMap(portal)}, {"ENDMAP", ""}});
		std::filesystem::remove_all(home / "S");
		const auto r = testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file poly.wad -savedir S "
		                                        "+i_timescale 100000 +map MAP01 -exec turn.cfg")
		                   .Home(home)
		                   .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		const auto json =
		    testsupport::RunCommand("cd '" + home.string() + "/S' && unzip -p turned.kds map01.map.json");
		const size_t at = json.Output.find("\"polyobjs\"");
		ASSERT_NE(at, std::string::npos) << json.Output.substr(0, 400);
		const std::string poly =
		    json.Output.substr(at, json.Output.find(']', json.Output.find("}", at)) - at);
		if (portal)
		{
			EXPECT_NE(poly.find("\"hasportals\":2"), std::string::npos) << poly;
			EXPECT_NE(poly.find("\"angle\":0.0"), std::string::npos) << poly;
		}
		else
		{
			// The same turn without the portal: the command reaches the polyobject.
			EXPECT_NE(poly.find("\"hasportals\":0"), std::string::npos) << poly;
			EXPECT_EQ(poly.find("\"angle\":0.0"), std::string::npos) << poly;
		}
	}
	if (!HasFailure()) std::filesystem::remove_all(home);
}

namespace
{
	// A room (tag 1) whose first line is a Scroll_Floor carry line with `control` as its second
	// argument, and a probe item at (256, 256) that prints where it stands after a second.
	std::string CarryRoom(int control)
	{
		std::string map = testsupport::RoomTextMap(512, {{1, 64, 64}, {2015, 256, 256}});
		auto replace = [&](const std::string &from, const std::string &to) { ReplaceOnce(map, from, to); };
		replace("namespace = \"doom\";", "namespace = \"Korva\";");
		replace("lightlevel = 160; }", "lightlevel = 160; id = 1; }");
		replace("v1 = 0; v2 = 1; sidefront = 0; blocking = true;",
		        "v1 = 0; v2 = 1; sidefront = 0; blocking = true; special = 223; arg0 = 1; arg1 = " +
		            std::to_string(control) + "; arg2 = 1; arg3 = 192; arg4 = 128;");
		return map;
	}
} // namespace

// A displacement (1) or accelerative (2) scroll line scrolls only as its control sector moves:
// in a room whose floor stays put it carries nothing. A plain one (0) carries at once.
TEST(MapStartBinary, FloorCarryLinesWithAControlSectorCarryOnlyAsItMoves)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	for (const int control : {0, 1, 2})
	{
		SCOPED_TRACE(control);
		const std::filesystem::path home = testsupport::MakeHome("tarvex_carrylines_");
		testsupport::WriteWad(home / "carry.wad",
		                      {{"TEST01", ""}, {"TEXTMAP", CarryRoom(control)}, {"ENDMAP", ""}});
		std::filesystem::create_directories(home / "probe");
		std::ofstream(home / "probe" / "KSCRIPT") << R"(version "4.13"
class CarryProbe : ArmorBonus replaces ArmorBonus
{
	override void Tick()
	{
		Super.Tick();
		if (level.maptime == 35) Console.Printf("probe at %d", int(pos.x));
	}
}
)";
		std::ofstream(home / "run.cfg") << "wait 40; quit\n";
		const auto r = testsupport::FProgramRun(
		                   "-nosound -iwad freedoom2.wad -file carry.wad probe +map TEST01 -exec run.cfg")
		                   .Home(home)
		                   .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		const size_t at = r.Output.find("probe at ");
		ASSERT_NE(at, std::string::npos) << r.Output;
		const int x = std::stoi(r.Output.substr(at + 9));
		if (control == 0)
			EXPECT_GT(x, 256) << r.Output;
		else
			EXPECT_EQ(x, 256) << r.Output;
		std::filesystem::remove_all(home);
	}
}
