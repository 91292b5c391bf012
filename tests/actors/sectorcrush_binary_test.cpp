// Sector height changes in the tarvex program: a 3D middle texture riding a lowering floor
// re-fits the things of the sectors it joins without running the fake-floor actions of the
// sectors that take their water from one of them, and water a floor raises runs them for the
// things it rises over.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "modrun.h"
#include "roommap.h"

namespace
{
	class SectorCrushBinary : public FModRunTest
	{
	};

	struct FWall
	{
		int From, To, Sector;
		const char *Keys;
	};

	// A Korva text map of the vertices, the sectors (each its own keys, with the room's
	// ceiling, flats and light) and the one-sided walls (clockwise, each facing into its
	// sector), with the player start in the room 0 and a SecActEyesDive there whose
	// Light_ChangeToValue lights the room (tag 1) to 255.
	std::string WaterRoomMap(const std::vector<std::pair<int, int>> &vertices,
	                         const std::vector<const char *> &sectors, const std::vector<FWall> &walls,
	                         int &side)
	{
		std::string map = "namespace = \"Korva\";\n";
		for (const auto &[x, y] : vertices)
			map += "vertex { x = " + std::to_string(x) + ".0; y = " + std::to_string(y) + ".0; }\n";
		for (const char *keys : sectors)
			map += std::string("sector { ") + keys +
			       " heightceiling = 128; texturefloor = \"FLOOR0_1\"; textureceiling = \"CEIL1_1\"; "
			       "lightlevel = 160; }\n";
		side = 0;
		for (const FWall &w : walls)
		{
			map += "linedef { v1 = " + std::to_string(w.From) + "; v2 = " + std::to_string(w.To) +
			       "; sidefront = " + std::to_string(side++) + "; blocking = true;" + w.Keys + " }\n";
			map += "sidedef { sector = " + std::to_string(w.Sector) + "; texturemiddle = \"STARTAN2\"; }\n";
		}
		const std::string everywhere =
		    " skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = "
		    "true; single = true; coop = true; dm = true;";
		map += "thing { x = 64.0; y = 128.0; type = 1; angle = 0;" + everywhere + " }\n";
		map += "thing { x = 128.0; y = 128.0; type = 9993; special = 112; arg0 = 1; arg1 = 255;" +
		       everywhere + " }\n";
		return map;
	}

	// A room (sector 0, tag 1) takes deep water 56 high from sector 2, which a 3D middle texture
	// joins to sector 1; the texture rides the floor of a closed sector 3 (tag 5). The player
	// stands in the room with its eyes under the water, and an eyes-dive action there would
	// light the room. The floor drops 64 in steps of 16: the texture's sectors are re-fitted,
	// but nobody's eyes crossed the water, so the room stays at its light.
	TEST_F(SectorCrushBinary, AMiddleTextureRidingAFloorRunsNoFakeFloorActions)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// Sector 2's east wall gives the room its water; sector 3's west wall fixes the texture
		// (line 7) to its floor.
		int side = 0;
		std::string map = WaterRoomMap(
		    {{0, 0},
		     {0, 256},
		     {256, 256},
		     {256, 0},
		     {400, 0},
		     {400, 128},
		     {464, 128},
		     {528, 128},
		     {528, 0},
		     {464, 0},
		     {600, 0},
		     {600, 64},
		     {664, 64},
		     {664, 0}},
		    {"heightfloor = 0; id = 1;", "heightfloor = 0;", "heightfloor = 56;", "heightfloor = 0; id = 5;"},
		    {{0, 1, 0, ""},
		     {1, 2, 0, ""},
		     {2, 3, 0, ""},
		     {3, 0, 0, ""},
		     {4, 5, 1, ""},
		     {5, 6, 1, ""},
		     {9, 4, 1, ""},
		     {6, 7, 2, ""},
		     {7, 8, 2, " special = 209; arg0 = 1;"},
		     {8, 9, 2, ""},
		     {10, 11, 3, " special = 48; arg0 = 7;"},
		     {11, 12, 3, ""},
		     {12, 13, 3, ""},
		     {13, 10, 3, ""}},
		    side);
		// Line 14: the 3D middle texture between sectors 1 (front) and 2.
		map += "linedef { v1 = 6; v2 = 9; sidefront = " + std::to_string(side) +
		       "; sideback = " + std::to_string(side + 1) +
		       "; twosided = true; midtex3d = true; id = 7; }\n"
		       "sidedef { sector = 1; texturemiddle = \"MIDGRATE\"; }\n"
		       "sidedef { sector = 2; texturemiddle = \"MIDGRATE\"; }\n";
		testsupport::WriteWad(Home / "midtex.wad", {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}});
		Write("MAPINFO", "GameInfo { AddEventHandlers = \"RideCase\" }\n");
		// Floor_LowerByValue of sector 3: speed 128 (16 a tic), by 64.
		Write("KSCRIPT",
		      "version \"4.13\"\n"
		      "class RideCase : EventHandler\n{\n"
		      "\toverride void WorldTick()\n\t{\n"
		      "\t\tif (level.maptime == 5) level.ExecuteSpecial(20, null, null, false, 5, 128, 64);\n"
		      "\t\tif (level.maptime != 30) return;\n"
		      "\t\tdouble offset = 0;\n"
		      "\t\tfor (int i = 0; i < level.Sectors[1].Lines.Size(); i++)\n"
		      "\t\t\tif (level.Sectors[1].Lines[i].sidedef[1] != null)\n"
		      "\t\t\t\toffset = level.Sectors[1].Lines[i].sidedef[0].GetTextureYOffset(1);\n"
		      "\t\tConsole.Printf(\"texture at %d, room light %d\", int(offset), "
		      "level.Sectors[0].lightlevel);\n"
		      "\t}\n}\n");
		std::ofstream(Home / "run.cfg") << "wait 40; quit\n";
		const testsupport::FCommandResult r =
		    Run("'" + (Home / "midtex.wad").string() + "' -nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("\ntexture at -64, room light 160\n"), std::string::npos) << r.Output;
	}

	// The room takes its water from sector 1, 40 high, under the standing player's eyes at 41.
	// Raising that floor to 56 puts the eyes under water without the player moving: the rising
	// water is an eyes-dive as much as a step down into it would be, and it lights the room.
	TEST_F(SectorCrushBinary, WaterRisingOverAStandingPlayersEyesIsAnEyesDive)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		int side = 0;
		const std::string map =
		    WaterRoomMap({{0, 0}, {0, 256}, {256, 256}, {256, 0}, {400, 0}, {400, 64}, {464, 64}, {464, 0}},
		                 {"heightfloor = 0; id = 1;", "heightfloor = 40; id = 2;"},
		                 {{0, 1, 0, ""},
		                  {1, 2, 0, ""},
		                  {2, 3, 0, ""},
		                  {3, 0, 0, ""},
		                  {4, 5, 1, " special = 209; arg0 = 1;"},
		                  {5, 6, 1, ""},
		                  {6, 7, 1, ""},
		                  {7, 4, 1, ""}},
		                 side);
		testsupport::WriteWad(Home / "water.wad", {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}});
		Write("MAPINFO", "GameInfo { AddEventHandlers = \"RiseCase\" }\n");
		// Floor_RaiseByValue of sector 1: speed 128 (16 a tic), by 16.
		Write("KSCRIPT",
		      "version \"4.13\"\n"
		      "class RiseCase : EventHandler\n{\n"
		      "\toverride void WorldTick()\n\t{\n"
		      "\t\tif (level.maptime == 5) level.ExecuteSpecial(23, null, null, false, 2, 128, 16);\n"
		      "\t\tif (level.maptime != 30) return;\n"
		      "\t\tConsole.Printf(\"water at %d, room light %d\", "
		      "int(level.Sectors[1].floorplane.ZAtPoint((432, 32))), "
		      "level.Sectors[0].lightlevel);\n"
		      "\t}\n}\n");
		std::ofstream(Home / "run.cfg") << "wait 40; quit\n";
		const testsupport::FCommandResult r =
		    Run("'" + (Home / "water.wad").string() + "' -nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("\nwater at 56, room light 255\n"), std::string::npos) << r.Output;
	}
	// A crushed corpse tells the event handlers once it is ground: a monster's bleeding corpse
	// through the generic crush state, which it already shows when they hear of it, and a
	// player's corpse, which turns into gibs, with no state.
	TEST_F(SectorCrushBinary, EveryGroundCorpseIsReportedToTheEventHandlers)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		testsupport::WriteRoomMap(Home / "room.wad", 512, {{1, 64, 256, 0}});
		Write("MAPINFO", "GameInfo { AddEventHandlers = \"GroundProbe\" }\n");
		Write("KSCRIPT",
		      "version \"4.13\"\nclass GroundProbe : EventHandler { Actor zombie; override void "
		      "WorldTick() { let mo = players[0].mo; if (level.maptime == 3) { zombie = "
		      "Actor.Spawn(\"ZombieMan\", (300, 256, 0)); zombie.DamageMobj(null, null, 1000, 'None'); "
		      "mo.DamageMobj(null, null, 1000, 'None'); } if (level.maptime == 60) { zombie.Grind(true); "
		      "mo.Grind(true); } } override void WorldThingGround(WorldEvent e) { "
		      "Console.Printf(\"ground %s shows its crush %d named %d\", e.Thing.GetClassName(), "
		      "e.CrushedState != null && e.Thing.curstate == e.CrushedState, e.CrushedState != null); } "
		      "}\n");
		std::ofstream(Home / "run.cfg") << "wait 70; quit\n";
		const testsupport::FCommandResult r =
		    Run("'" + (Home / "room.wad").string() + "' -nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("ground ZombieMan shows its crush 1 named 1\n"), std::string::npos)
		    << r.Output;
		EXPECT_NE(r.Output.find("ground DoomPlayer shows its crush 0 named 0\n"), std::string::npos)
		    << r.Output;
	}

	// A ring-shaped room (sector 0, tag 5) around a closed box (sector 1) whose ceiling is lower
	// than the thing standing in it is tall. The ring's ceiling lowering by 32 takes no notice of
	// the thing: it lies inside the ring's bounds but touches only the box.
	TEST_F(SectorCrushBinary, ACeilingMovesPastAStuckThingThatOnlyLiesWithinItsBounds)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		std::string map = "namespace = \"Korva\";\n";
		for (const auto &[x, y] : std::vector<std::pair<int, int>>{
		         {0, 0}, {0, 512}, {512, 512}, {512, 0}, {192, 192}, {192, 320}, {320, 320}, {320, 192}})
			map += "vertex { x = " + std::to_string(x) + ".0; y = " + std::to_string(y) + ".0; }\n";
		map += "sector { heightfloor = 0; heightceiling = 128; id = 5; texturefloor = \"FLOOR0_1\"; "
		       "textureceiling = \"CEIL1_1\"; lightlevel = 160; }\n"
		       "sector { heightfloor = 0; heightceiling = 40; texturefloor = \"FLOOR0_1\"; "
		       "textureceiling = \"CEIL1_1\"; lightlevel = 160; }\n";
		int side = 0;
		for (int i = 0; i < 4; i++)
		{
			map += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 4) +
			       "; sidefront = " + std::to_string(side++) +
			       "; blocking = true; }\n"
			       "sidedef { sector = 0; texturemiddle = \"STARTAN2\"; }\n";
		}
		for (int i = 0; i < 4; i++)
		{
			map += "linedef { v1 = " + std::to_string(4 + i) + "; v2 = " + std::to_string(4 + (i + 1) % 4) +
			       "; sidefront = " + std::to_string(side) + "; sideback = " + std::to_string(side + 1) +
			       "; twosided = true; }\n"
			       "sidedef { sector = 1; texturetop = \"STARTAN2\"; }\nsidedef { sector = 0; }\n";
			side += 2;
		}
		const std::string everywhere =
		    " skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = "
		    "true; single = true; coop = true; dm = true;";
		map += "thing { x = 64.0; y = 64.0; type = 1; angle = 0;" + everywhere + " }\n";
		map += "thing { x = 256.0; y = 256.0; type = 30003;" + everywhere + " }\n";
		testsupport::WriteWad(Home / "ring.wad", {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}});
		Write("MAPINFO", "GameInfo { AddEventHandlers = \"RingCase\" }\nDoomEdNums { 30003 = TallPost }\n");
		// Ceiling_LowerByValue of the ring: speed 8 (a unit a tic), by 32.
		Write("KSCRIPT",
		      "version \"4.13\"\n"
		      "class TallPost : Actor { Default { Radius 16; Height 56; Health 1000; +SOLID +SHOOTABLE } "
		      "States { Spawn: TROO A -1; "
		      "Stop; } }\n"
		      "class RingCase : EventHandler\n{\n"
		      "\toverride void WorldTick()\n\t{\n"
		      "\t\tif (level.maptime == 5) level.ExecuteSpecial(40, null, null, false, 5, 8, 32);\n"
		      "\t\tif (level.maptime == 60) Console.Printf(\"ring ceiling %d\", "
		      "int(level.Sectors[0].ceilingplane.ZAtPoint((64, 64))));\n"
		      "\t}\n}\n");
		std::ofstream(Home / "run.cfg") << "wait 70; quit\n";
		const testsupport::FCommandResult r =
		    Run("'" + (Home / "ring.wad").string() + "' -nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("\nring ceiling 96\n"), std::string::npos) << r.Output;
	}
} // namespace
