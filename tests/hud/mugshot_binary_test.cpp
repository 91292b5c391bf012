// The mug shot in the tarvex program: the face looks toward an attacker standing beyond a linked
// portal where the portal shows him, not where his own room lies on the map.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

namespace
{
	// Room A (sector 0, x 0..128) has a space behind its east wall (sector 1), which is a linked
	// portal to the west wall of room B (sector 2, x 1000..1128; the space behind it is sector 3):
	// B lies 872 units east of A. The player stands near A's south wall, facing ten degrees right
	// of east.
	std::string PortalRooms()
	{
		const double verts[][2] = {{0, 0},    {0, 128},    {128, 128},  {128, 0},  {192, 128}, {192, 0},
		                           {1000, 0}, {1000, 128}, {1128, 128}, {1128, 0}, {936, 0},   {936, 128}};
		struct FWall
		{
			int v1, v2, front, back;
			const char *keys;
		};
		const FWall walls[] = {
		    {0, 1, 0, -1, ""},
		    {1, 2, 0, -1, ""},
		    {2, 3, 0, 1, "id = 1; special = 156; arg0 = 2; arg2 = 3;"},
		    {3, 0, 0, -1, ""},
		    {2, 4, 1, -1, ""},
		    {4, 5, 1, -1, ""},
		    {5, 3, 1, -1, ""},
		    {6, 7, 2, 3, "id = 2; special = 156; arg0 = 1; arg2 = 3;"},
		    {7, 8, 2, -1, ""},
		    {8, 9, 2, -1, ""},
		    {9, 6, 2, -1, ""},
		    {10, 11, 3, -1, ""},
		    {11, 7, 3, -1, ""},
		    {6, 10, 3, -1, ""},
		};
		std::string text = "namespace = \"Korva\";\n";
		for (const auto &v : verts)
			text += "vertex { x = " + std::to_string(v[0]) + "; y = " + std::to_string(v[1]) + "; }\n";
		for (int s = 0; s < 4; s++)
			text += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
			        "textureceiling = \"CEIL1_1\"; lightlevel = 160; }\n";
		int sides = 0;
		std::string sidedefs, linedefs;
		for (const FWall &w : walls)
		{
			sidedefs +=
			    "sidedef { sector = " + std::to_string(w.front) + "; texturemiddle = \"STARTAN2\"; }\n";
			std::string def = "linedef { v1 = " + std::to_string(w.v1) + "; v2 = " + std::to_string(w.v2) +
			                  "; sidefront = " + std::to_string(sides++) + ";";
			if (w.back >= 0)
			{
				sidedefs += "sidedef { sector = " + std::to_string(w.back) + "; }\n";
				def += " sideback = " + std::to_string(sides++) + "; twosided = true;";
			}
			else
				def += " blocking = true;";
			linedefs += def + " " + w.keys + " }\n";
		}
		const std::string things =
		    "thing { x = 32.0; y = 20.0; type = 1; angle = 350; skill1 = true; "
		    "skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true; }\n";
		return text + sidedefs + linedefs + things;
	}

	// A bar on Doom's that names the face it would show each tic, and a handler that has a
	// shooter in room B hurt the player once.
	const char *const FaceProbe = R"(version "4.13"
class FaceProbeBar : DoomStatusBar
{
	override void Tick()
	{
		Super.Tick();
		if (level.maptime == 6) Console.Printf("face %s", TexMan.GetName(GetMugShot(5)));
	}
}
class Shooter : Actor
{
	Default { Radius 8; Height 16; +NOGRAVITY }
	States { Spawn: TNT1 A -1; Stop; }
}
class FaceProbe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 4) return;
		let shooter = Actor.Spawn("Shooter", (1010, 120, 0));
		players[0].mo.DamageMobj(shooter, shooter, 5, 'None');
	}
}
)";
} // namespace

TEST(MugShotBinary, TheFaceLooksTowardAnAttackerWhereThePortalShowsHim)
{
	const std::string iwad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(iwad), iwad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_mugshotportal_");
	testsupport::WriteWad(home / "portals.wad", {{"MAP01", ""}, {"TEXTMAP", PortalRooms()}, {"ENDMAP", ""}});
	std::filesystem::create_directories(home / "probe");
	std::ofstream(home / "probe/KSCRIPT") << FaceProbe;
	std::ofstream(home / "probe/MAPINFO")
	    << "gameinfo { AddEventHandlers = \"FaceProbe\" statusbarclass = \"FaceProbeBar\" }\n";
	std::ofstream(home / "run.cfg") << "wait 12; quit\n";
	const auto r = testsupport::FProgramRun(
	                   "-nosound -iwad freedoom2.wad -file portals.wad probe +map MAP01 -exec run.cfg")
	                   .Home(home)
	                   .Run();
	std::filesystem::remove_all(home);
	EXPECT_EQ(r.Status, 0) << r.Output;
	// Through the portal the shooter stands at (138, 120) of room A: 53 degrees to the player's
	// left. On the map he is 1000 units east, 16 degrees left: ahead.
	EXPECT_NE(r.Output.find("face STFTL00\n"), std::string::npos) << r.Output;
}
