// Portals in the running program: a text map with a linked line portal pair, a one-way linked
// portal, a pair of stacked-sector points and a sky box camera by their editor numbers. The load
// prints the demotion warning, a script reads the portal arrays, and dumplinktable prints the
// group offsets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"
#include "roommap.h"
#include "linkedportalrooms.h"
#include "roommapprobe.h"

namespace
{
	using portalrooms::FWall;
	using portalrooms::WallsText;

	std::string PortalMap()
	{
		// Rooms A, B, C and D far apart along x, each with a space behind one side wall.
		const double verts[][2] = {
		    {0, 0},    {0, 128},    {128, 128},  {128, 0},  {192, 128},  {192, 0},     // A, behind A
		    {1000, 0}, {1000, 128}, {1128, 128}, {1128, 0}, {936, 0},    {936, 128},   // B, behind B
		    {2000, 0}, {2000, 128}, {2128, 128}, {2128, 0}, {2192, 128}, {2192, 0},    // C, behind C
		    {3000, 0}, {3000, 128}, {3128, 128}, {3128, 0}, {2936, 0},   {2936, 128}}; // D, behind D
		// Sectors: 0 A, 1 behind A, 2 B, 3 behind B, 4 C (tag 1), 5 behind C, 6 D, 7 behind D.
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
		    {12, 13, 4, -1, ""},
		    {13, 14, 4, -1, ""},
		    {14, 15, 4, 5, "id = 3; special = 156; arg0 = 4; arg2 = 3;"},
		    {15, 12, 4, -1, ""},
		    {14, 16, 5, -1, ""},
		    {16, 17, 5, -1, ""},
		    {17, 15, 5, -1, ""},
		    {18, 19, 6, 7, "id = 4;"},
		    {19, 20, 6, -1, "special = 57; arg0 = 1; arg1 = 2; arg2 = 1;"},
		    {20, 21, 6, -1, ""},
		    {21, 18, 6, -1, ""},
		    {22, 23, 7, -1, ""},
		    {23, 19, 7, -1, ""},
		    {18, 22, 7, -1, ""},
		};
		std::string text = "namespace = \"Korva\";\n";
		for (const auto &v : verts)
			text += "vertex { x = " + std::to_string(v[0]) + "; y = " + std::to_string(v[1]) + "; }\n";
		for (int s = 0; s < 8; s++)
			text += std::string("sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
			                    "textureceiling = \"CEIL1_1\"; lightlevel = 160;") +
			        (s == 4 ? " id = 1;" : "") + " }\n";
		const char *skills =
		    " skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true;";
		std::string things;
		things += std::string("thing { x = 32.0; y = 32.0; type = 1;") + skills + " }\n";
		things += std::string("thing { x = 64.0; y = 96.0; type = 9077; id = 7;") + skills + " }\n";
		things += std::string("thing { x = 3064.0; y = 96.0; type = 9078; id = 7;") + skills + " }\n";
		things += std::string("thing { x = 3064.0; y = 32.0; type = 9083;") + skills + " }\n";
		things += std::string("thing { x = 96.0; y = 32.0; type = 9001;") + skills + " }\n";
		return text + WallsText(walls) + things;
	}

	// Plays the map above with a probe folder of `kscript` (and `mapinfo` when not empty) and the
	// console script `run`.
	testsupport::FCommandResult RunPortalMap(const std::filesystem::path &home, const char *kscript,
	                                         const std::string &mapinfo, const std::string &run)
	{
		testsupport::WriteWad(home / "portals.wad",
		                      {{"MAP01", ""}, {"TEXTMAP", PortalMap()}, {"ENDMAP", ""}});
		std::filesystem::create_directories(home / "probe");
		std::ofstream(home / "probe/KSCRIPT") << kscript;
		if (!mapinfo.empty()) std::ofstream(home / "probe/MAPINFO") << mapinfo;
		std::ofstream(home / "run.cfg") << run;
		return testsupport::FProgramRun(
		           "-nosound -iwad freedoom2.wad -file portals.wad probe +map MAP01 -exec run.cfg")
		    .Home(home)
		    .Run();
	}

	const char *const PortalProbe = R"(version "4.13"
class PortalProbe : MapSpot replaces MapSpot
{
	bool done;
	override void Tick()
	{
		Super.Tick();
		if (done) return;
		done = true;
		String text = String.Format("sector portals %d:", level.sectorPortals.Size());
		for (int i = 0; i < level.sectorPortals.Size(); i++)
			text.AppendFormat(" %d/%d", level.sectorPortals[i].mType, level.sectorPortals[i].mFlags);
		text.AppendFormat(" line portals %d:", level.linePortals.Size());
		for (int i = 0; i < level.linePortals.Size(); i++)
			text.AppendFormat(" %d/%d", level.linePortals[i].mType, level.linePortals[i].mFlags);
		text.AppendFormat(" stack %.1f", level.sectorPortals[2].mDisplacement.x);
		Console.Printf("%s", text);
	}
}
)";

	// A text map in the engine's own namespace: the vertices, the sectors (their heights and other
	// keys, with the same flats and light), the walls, and the player start at (x, y).
	template <size_t V, size_t S, size_t W>
	std::string RoomsText(const double (&verts)[V][2], const char *const (&sectors)[S],
	                      const FWall (&walls)[W], const char *x, const char *y)
	{
		std::string text = "namespace = \"Korva\";\n";
		for (const auto &v : verts)
			text += "vertex { x = " + std::to_string(v[0]) + "; y = " + std::to_string(v[1]) + "; }\n";
		for (const char *keys : sectors)
			text += std::string("sector { ") + keys +
			        " texturefloor = \"FLOOR0_1\"; textureceiling = \"CEIL1_1\"; lightlevel = 160; }\n";
		return text + WallsText(walls) + "thing { x = " + x + "; y = " + y +
		       "; type = 1; skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; "
		       "single = true; }\n";
	}

	// A ledge (sector 0, floor 192) beside a hole (sector 1, tag 5) whose floor is a linked
	// portal 1000 units east, down into a low room: under the hole lies sector 2 with its floor
	// at 176, and the portal's anchor stands in sector 3 beyond it, with its floor at 0.
	std::string LedgeOverPortalHoleMap()
	{
		const double verts[][2] = {{0, 0},      {0, 128},  {128, 128},  {128, 0},  {256, 128},  {256, 0},
		                           {1128, 128}, {1128, 0}, {1256, 128}, {1256, 0}, {1384, 128}, {1384, 0}};
		const FWall walls[] = {
		    {0, 1, 0, -1, ""},
		    {1, 2, 0, -1, ""},
		    {3, 0, 0, -1, ""},
		    {2, 3, 0, 1, ""},
		    {2, 4, 1, -1, ""},
		    {5, 3, 1, -1, ""},
		    {4, 5, 1, -1, "special = 57; arg0 = 5; arg1 = 6; arg2 = 0;"},
		    {7, 6, 2, -1, ""},
		    {6, 8, 2, -1, ""},
		    {9, 7, 2, -1, ""},
		    {9, 8, 3, 2, "special = 57; arg0 = 5; arg1 = 6; arg2 = 0; arg3 = 1;"},
		    {8, 10, 3, -1, ""},
		    {11, 9, 3, -1, ""},
		    {10, 11, 3, -1, ""},
		};
		const char *sectors[] = {
		    "heightfloor = 192; heightceiling = 320;", "heightfloor = 192; heightceiling = 320; id = 5;",
		    "heightfloor = 176; heightceiling = 192;", "heightfloor = 0; heightceiling = 192;"};
		return RoomsText(verts, sectors, walls, "64.0", "64.0");
	}

	// A room over a room, joined by linked plane portals (the lower room's ceiling, the upper
	// room's floor at 128): the upper room's east half is a ledge with a solid floor at 160, the
	// lower room's east half a pit with its floor at -64. The upper room lies 1000 units east.
	std::string LedgeOverStackedPitMap()
	{
		const double verts[][2] = {{0, 0},    {0, 128},    {64, 128},   {128, 128},  {128, 0},  {64, 0},
		                           {1000, 0}, {1000, 128}, {1064, 128}, {1128, 128}, {1128, 0}, {1064, 0}};
		const FWall walls[] = {
		    {0, 1, 0, -1, "special = 57; arg0 = 1; arg1 = 6; arg2 = 1; arg3 = 0;"},
		    {1, 2, 0, -1, ""},
		    {2, 3, 1, -1, ""},
		    {3, 4, 1, -1, ""},
		    {4, 5, 1, -1, ""},
		    {5, 0, 0, -1, "special = 57; arg0 = 2; arg1 = 6; arg2 = 0; arg3 = 1;"},
		    {2, 5, 0, 1, ""},
		    {6, 7, 2, -1, "special = 57; arg0 = 1; arg1 = 6; arg2 = 1; arg3 = 1;"},
		    {7, 8, 2, -1, ""},
		    {8, 9, 3, -1, ""},
		    {9, 10, 3, -1, ""},
		    {10, 11, 3, -1, ""},
		    {11, 6, 2, -1, "special = 57; arg0 = 2; arg1 = 6; arg2 = 0; arg3 = 0;"},
		    {8, 11, 2, 3, ""},
		};
		const char *sectors[] = {"heightfloor = 0; heightceiling = 128; id = 1;",
		                         "heightfloor = -64; heightceiling = 128; id = 1;",
		                         "heightfloor = 128; heightceiling = 256; id = 2;",
		                         "heightfloor = 160; heightceiling = 256;"};
		return RoomsText(verts, sectors, walls, "32.0", "100.0");
	}
} // namespace

TEST(PortalsBinary, AMapWithPortalsWarnsListsThemToScriptsAndDumpsItsOffsets)
{
	const std::string iwad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(iwad), iwad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_portals_");
	const auto r = RunPortalMap(home, PortalProbe, "", "wait 3; dumplinktable; dumpportals; quit\n");
	EXPECT_EQ(r.Status, 0) << r.Output;
	// Line 16 is C's portal wall, whose destination in D has no portal leading back.
	EXPECT_NE(r.Output.find("linked portal did not have matching reverse portal. Changing line 16 to "
	                        "teleport-portal!"),
	          std::string::npos)
	    << r.Output;
	// The two defaults, A's floor and D's ceiling as stacked sectors, and C's ceiling showing
	// the camera; the pair of linked portals and the demoted one.
	EXPECT_NE(
	    r.Output.find("sector portals 5: 0/1 0/1 1/0 1/0 0/0 line portals 3: 3/15 3/15 1/7 stack 3000.0"),
	    std::string::npos)
	    << r.Output;
	// The terminal drops the colour escapes.
	EXPECT_NE(r.Output.find("Portal displacements for MAP01:\n"
	                        "(     0,      0)(   872,      0)\n"
	                        "(  -872,      0)(     0,      0)\n"),
	          std::string::npos)
	    << r.Output;
	EXPECT_NE(r.Output.find("Portal groups for MAP01\n"), std::string::npos) << r.Output;
	if (!HasFailure()) std::filesystem::remove_all(home);
}

namespace
{
	// On the map above, room A's east wall (x 128) leads into room B's west wall (x 1000). A
	// player fires with a spawn offset that reaches past the wall, a zombie astride the wall fires
	// a rocket whose first advance crosses it, and a trailing rocket just inside B leaves its
	// smoke behind it, back across the wall in A.
	const char *const MissileProbe = R"(version "4.13"
class MissilePortalProbe : EventHandler
{
	Actor trailer;

	void Report(String what, Actor a)
	{
		if (a == null) Console.Printf("%s: none", what);
		else Console.Printf("%s: %.0f,%.0f in sector %d", what, a.pos.x, a.pos.y, a.CurSector.Index());
	}

	override void WorldTick()
	{
		let pawn = players[0].mo;
		if (pawn == null) return;
		if (level.maptime == 3)
		{
			pawn.SetOrigin((100, 32, 0), false);
			pawn.angle = 0;
			FTranslatedLineTarget t;
			Actor missile, spawned;
			[missile, spawned] = pawn.SpawnPlayerMissile("Rocket", 0, 40, 0, 0, t, true, true);
			Report("offset missile", spawned);
			let shooter = Actor.Spawn("ZombieMan", (120, 100, 0));
			Report("advanced missile", shooter.SpawnMissileAngleZSpeed(32, "Rocket", 0, 0, 20, shooter));
			trailer = Actor.Spawn("Rocket", (1005, 64, 32));
			trailer.bRocketTrail = true;
		}
		if (trailer != null && level.maptime > 3 && level.maptime < 12)
		{
			trailer.SetOrigin((1005, 64, 32), false);
			trailer.Vel = (20, 0, 0);
		}
		if (level.maptime == 12)
		{
			let it = ThinkerIterator.Create("RocketSmokeTrail");
			Actor puff;
			while ((puff = Actor(it.Next())) != null) Report("trail puff", puff);
		}
	}
}
)";
} // namespace

TEST(PortalsBinary, MissilesAndTheirTrailsSpawnAcrossALinkedLinePortal)
{
	const std::string iwad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(iwad), iwad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_missileportals_");
	const auto r = RunPortalMap(
	    home, MissileProbe, "gameinfo { AddEventHandlers = \"MissilePortalProbe\" }\n", "wait 15; quit\n");
	EXPECT_EQ(r.Status, 0) << r.Output;
	// Sector 2 is room B, 872 units east of A; sector 0 is A. The player's missile starts 40
	// east of x 100 (1012 in B) and advances half its speed; the zombie's starts at 120 and
	// advances 10 past the wall; the smoke lies 20 behind the rocket at 1005.
	EXPECT_NE(r.Output.find("offset missile: 1022,32 in sector 2\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("advanced missile: 1002,100 in sector 2\n"), std::string::npos) << r.Output;
	EXPECT_GE(testsupport::CountInOutput(r.Output, "trail puff: 113,64 in sector 0\n"), 1u) << r.Output;
	EXPECT_EQ(r.Output.find("trail puff: 985"), std::string::npos) << r.Output;
	if (!HasFailure()) std::filesystem::remove_all(home);
}

TEST(PortalsBinary, TheDropBesideAPortalHoleIsToTheFloorUnderTheHole)
{
	TARVEX_REQUIRE(std::filesystem::exists(std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	// A monster on the ledge measures its drop-off beyond the portal, where the floor under the
	// hole is 16 units down, not at the floor of the sector the portal's anchor is in; so it may
	// walk on into the hole.
	const std::string probe = R"(class Probe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 2) return;
		let zombie = Actor.Spawn("ZombieMan", (115, 64, 192));
		zombie.FindFloorCeiling();
		Console.Printf("floorz %.1f dropoffz %.1f", zombie.floorz, zombie.dropoffz);
		Console.Printf("steps into the hole %d", zombie.TryMove((140, 64), 0));
	}
}
)";
	const auto r =
	    testsupport::RunMapWithProbe("tarvex_portalhole_", LedgeOverPortalHoleMap(), probe, "wait 4");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("floorz 192.0 dropoffz 176.0\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("steps into the hole 1\n"), std::string::npos) << r.Output;
}

TEST(PortalsBinary, AFloorFoundOnALedgeKeepsTheFloorSearchFromThePitBelowThePortal)
{
	TARVEX_REQUIRE(std::filesystem::exists(std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	// An actor over the upper room's floor portal, its box reaching onto the ledge: the ledge
	// is its floor, 160 units above the room below the portal (its drop-off). Once the floor
	// stands that far above the drop-off, the search leaves the lines below the portal alone, so
	// the pit beside them does not deepen the drop-off to -64.
	const std::string probe =
	    R"(class Leaner : Actor { Default { Radius 16; Height 16; +NOGRAVITY } States { Spawn: TNT1 A -1; Stop; } }
class Probe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 2) return;
		let leaner = Actor.Spawn("Leaner", (1056, 64, 160));
		leaner.FindFloorCeiling();
		Console.Printf("floorz %d dropoffz %d", int(leaner.floorz), int(leaner.dropoffz));
	}
}
)";
	const auto r =
	    testsupport::RunMapWithProbe("tarvex_ledgepit_", LedgeOverStackedPitMap(), probe, "wait 4");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("floorz 160 dropoffz 0\n"), std::string::npos) << r.Output;
}
