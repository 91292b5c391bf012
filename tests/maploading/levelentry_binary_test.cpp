// Entering a level in the running program: what the text map's sector and sidedef keys ask for
// (scrollers, thrusters, terrains), the game's lightmap defaults, and the level set-up's own
// steps (uncounted end-level monsters, forced water, the point-on-line compatibility mark).
#include <gtest/gtest.h>

#include "commandrun.h"
#include "profilerows.h"
#include "skipunlessci.h"
#include "testhome.h"
#include "roommapprobe.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
	using profilerows::HasProfileRow;
	using testsupport::ReplaceOnce;

	testsupport::FCommandResult RunMap(const char *prefix, const std::string &map, const std::string &kscript,
	                                   const std::string &commands, const std::string &args = "",
	                                   const std::string &gameinfo = "",
	                                   const std::vector<std::pair<std::string, std::string>> &lumps = {})
	{
		return testsupport::RunMapWithProbe(prefix, map, kscript, commands, args, lumps, gameinfo);
	}

	bool HaveFreedoom2()
	{
		return std::filesystem::exists(std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad");
	}

	const char *NoProbe = "class Probe : EventHandler {}\n";
} // namespace

TEST(LevelEntryBinary, TextMapScrollAndThrustKeysMakeTheirThinkers)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	std::string map = testsupport::RoomWithBoxesTextMap(
	    {}, "scroll_floor_x = 32.0; scrollfloormode = 1; xthrust = 2.0; thrustlocation = 1;");
	// The first sidedef scrolls its three parts at once; the second only its top, and its middle
	// apart: two scrollers.
	ReplaceOnce(map, "sidedef { sector = 0; texturemiddle = \"STARTAN2\"; }",
	            "sidedef { sector = 0; texturemiddle = \"STARTAN2\"; xscroll = 2.0; }");
	const std::string second = "sidedef { sector = 0; texturemiddle = \"STARTAN2\"; }";
	ReplaceOnce(map, second,
	            "sidedef { sector = 0; texturemiddle = \"STARTAN2\"; xscrolltop = 1.0; yscrollmid = 1.0; }");
	const auto r = RunMap("tarvex_udmfscroll_", map, NoProbe, "wait 3; profilethinkers c; wait 2");
	EXPECT_EQ(r.Status, 0) << r.Output;
	// One floor scroller and three side scrollers; one thruster.
	EXPECT_TRUE(HasProfileRow(r.Output, "Scroller", 4)) << r.Output;
	EXPECT_TRUE(HasProfileRow(r.Output, "Thruster", 1)) << r.Output;
}

TEST(LevelEntryBinary, TextMapTerrainKeysNameTheSectorsTerrain)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	std::string map =
	    testsupport::RoomWithBoxesTextMap({"", ""}, "floorterrain = \"Lava\"; ceilingterrain = \"Water\";");
	const std::string probe = R"(class Probe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 1) return;
		let room = level.sectors[0];
		Console.Printf("terrains %d %d %d", room.GetTerrain(0) != room.GetTerrain(1),
			room.GetTerrain(0) != level.sectors[1].GetTerrain(0), room.GetTerrain(1) != level.sectors[1].GetTerrain(1));
	}
}
)";
	const auto r = RunMap("tarvex_udmfterrain_", map, probe, "wait 3");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("terrains 1 1 1\n"), std::string::npos) << r.Output;
}

TEST(LevelEntryBinary, GameInfoForcesTheLevelsLightmaps)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	const std::string map = testsupport::RoomWithBoxesTextMap({});
	for (bool forced : {false, true})
	{
		const auto r = RunMap("tarvex_lightmapdefaults_", map, NoProbe, "wait 2; invalidatelightmap; wait 1",
		                      "", forced ? "forceenablelightmaps = true" : "");
		EXPECT_EQ(r.Status, 0) << r.Output;
		// Unforced, the command is refused: for lightmaps off, or (with no window) for no mesh at all.
		const bool refused = r.Output.find("Lightmap is not enabled in this level.\n") != std::string::npos ||
		                     r.Output.find("No level mesh.") != std::string::npos;
		EXPECT_EQ(refused, !forced) << r.Output;
	}
}

TEST(LevelEntryBinary, MonstersInAnEndLevelDamageSectorCountOnlyWithoutTheRule)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	// Sector type 11 of Doom: damage, god mode ends and the level ends at low health. Two zombies
	// stand in it, one in the box outside.
	std::string map = testsupport::RoomWithBoxesTextMap({""}, "special = 11;",
	                                                    {{1, 64, 64}, {3004, 256, 256}, {3004, 300, 300}});
	map += "thing { x = 632.0; y = 32.0; type = 3004; skill1 = true; skill2 = true; skill3 = true; skill4 = "
	       "true; skill5 = true; single = true; coop = true; dm = true; }\n";
	ReplaceOnce(map, "namespace = \"Korva\";", "namespace = \"doom\";");
	const std::string probe = R"(class Probe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime == 1) Console.Printf("monsters %d", level.total_monsters);
	}
}
)";
	for (int rule : {0, 1})
	{
		const auto r =
		    RunMap("tarvex_endmonst_", map, probe, "wait 3", "+sv_nocountendmonst " + std::to_string(rule));
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find(rule ? "monsters 1\n" : "monsters 3\n"), std::string::npos) << r.Output;
	}
}

TEST(LevelEntryBinary, ForceWaterFloodsHeightTransferSectorsUnlessASwimmableFloorRules)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	const std::string probe = R"(class Probe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime > 12) return;
		Console.Printf("tic %d room %d control %d", level.maptime, level.sectors[0].MoreFlags, level.sectors[1].MoreFlags);
	}
}
)";
	// Transfer_Heights from box 1 into the room.
	const std::string transfer = "special = 209; arg0 = 1;";
	{
		const auto r = RunMap("tarvex_forcewater_", testsupport::RoomWithBoxesTextMap({transfer}), probe,
		                      "wait 2; forcewater 0; wait 8", "+forcewater 1");
		EXPECT_EQ(r.Status, 0) << r.Output;
		// Forced under water (0x40) from the map's start; the CVar's change clears it in play.
		const size_t first = r.Output.find(" room 0 control ");
		ASSERT_NE(first, std::string::npos) << r.Output;
		const std::string forced = " room 0 control 64\n";
		EXPECT_EQ(r.Output.compare(first, forced.size(), forced), 0) << r.Output;
		EXPECT_NE(r.Output.find(" room 0 control 0\n", first), std::string::npos) << r.Output;
	}
	{
		// Box 2 puts a swimmable 3D floor into the room as well: the room ignores its
		// height-transfer sector (0x10), and forcewater no longer reaches the control sector.
		const auto r = RunMap(
		    "tarvex_forcewaterswim_",
		    testsupport::RoomWithBoxesTextMap({transfer, "special = 160; arg0 = 1; arg1 = 2; arg3 = 255;"}),
		    probe, "wait 2; forcewater 1; wait 8");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find(" room 16 control 0\n"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find(" control 64\n"), std::string::npos) << r.Output;
	}
}

// A door-like box (sector 2) in a water-zone room: its floor one unit above the room's, three
// two-sided lines with no lower texture on the room's side and one solid wall, so that the
// see-through door check draws it through the room and clears the room's flags. A box that a
// Transfer_Heights line feeds is drawn through its transfer sector instead, and the check leaves
// it and the room alone.
TEST(LevelEntryBinary, ASectorFedByTransferHeightsTakesNoDoorTrick)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	const std::string probe = R"(class Probe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 1) return;
		let door = level.sectors[2];
		Console.Printf("room %d door through %d", level.sectors[0].MoreFlags & 0x20,
			door.heightsec ? door.heightsec.Index() : -1);
	}
}
)";
	const struct
	{
		const char *Box;
		const char *Expected;
	} cases[] = {
	    {"", "room 0 door through 0\n"},
	    {"special = 209; arg0 = 2;", "room 32 door through 1\n"},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.Box);
		std::string map = testsupport::RoomWithBoxesTextMap({c.Box}, "waterzone = true;");
		const int corners[4][2] = {{200, 200}, {200, 264}, {264, 264}, {264, 200}};
		for (const auto &at : corners)
			map += "vertex { x = " + std::to_string(at[0]) + ".0; y = " + std::to_string(at[1]) + ".0; }\n";
		// The room has vertices and sides 0-3, box 1 vertices and sides 4-7.
		int side = 8;
		for (int i = 0; i < 4; i++)
		{
			map += "linedef { v1 = " + std::to_string(8 + i) + "; v2 = " + std::to_string(8 + (i + 1) % 4) +
			       "; sidefront = " + std::to_string(side);
			if (i < 3)
			{
				map += "; sideback = " + std::to_string(side + 1) + "; twosided = true; }\n";
				map += "sidedef { sector = 2; }\nsidedef { sector = 0; texturetop = \"STARTAN2\"; }\n";
				side += 2;
			}
			else
			{
				map += "; blocking = true; }\nsidedef { sector = 2; texturemiddle = \"STARTAN2\"; }\n";
				side++;
			}
		}
		map += "sector { heightfloor = 1; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
		       "textureceiling = \"CEIL1_1\"; lightlevel = 160; id = 2; }\n";
		const auto r = RunMap("tarvex_doortrick_", map, probe, "wait 4");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find(c.Expected), std::string::npos) << r.Output;
	}
}

TEST(LevelEntryBinary, PointOnLineCompatibilityMarksEveryLine)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	const std::string probe = R"(class Probe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 1) return;
		int marked = 0;
		for (int i = 0; i < level.lines.Size(); i++)
			if (level.lines[i].flags & 0x800) marked++;
		Console.Printf("marked %d of %d", marked, level.lines.Size());
	}
}
)";
	for (int on : {0, 1})
	{
		const auto r = RunMap("tarvex_pointonline_", testsupport::RoomWithBoxesTextMap({}), probe, "wait 3",
		                      "+compat_pointonline " + std::to_string(on));
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find(on ? "marked 4 of 4\n" : "marked 0 of 4\n"), std::string::npos) << r.Output;
	}
}

TEST(LevelEntryBinary, ALevelStartsAtItsOwnMusicVolume)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	// The volume a script of the last level turned the music to goes with that level.
	const auto r = RunMap("tarvex_musicvolume_", testsupport::RoomWithBoxesTextMap({}), NoProbe,
	                      "wait 2; testmusicvol 0.25; testmusicvol; map MAP01; wait 2; testmusicvol");
	EXPECT_EQ(r.Status, 0) << r.Output;
	const size_t lowered = r.Output.find("Current relative volume is 0.25\n");
	ASSERT_NE(lowered, std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("Current relative volume is 1.00\n", lowered), std::string::npos) << r.Output;
}

TEST(LevelEntryBinary, ALevelChangeTakesTheMidScreenMessageDown)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	// The bar hears every mid-screen message, the empty one that takes the last one down too.
	const std::string probe = R"(class Probe : EventHandler {}
class ProbeBar : DoomStatusBar
{
	override bool ProcessMidPrint(Font fnt, String msg, bool bold)
	{
		Console.Printf("midprint [%s]", msg);
		return false;
	}
}
)";
	const auto r =
	    testsupport::RunMapWithProbe("tarvex_midprint_", testsupport::RoomWithBoxesTextMap({}), probe,
	                                 "wait 2; map MAP01; wait 2", "", {}, "statusbarclass = \"ProbeBar\"");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("midprint []\n"), std::string::npos) << r.Output;
}

TEST(LevelEntryBinary, TheNextMapKeepsNoCustomKeysOfTheLast)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	std::string first = testsupport::RoomWithBoxesTextMap({});
	ReplaceOnce(first, "v1 = 0; v2 = 1;", "v1 = 0; v2 = 1; user_mark = 7;");
	const std::vector<uint8_t> second =
	    testsupport::BuildWad({{"MAP02", {}},
	                           {"TEXTMAP", testsupport::Bytes(testsupport::RoomWithBoxesTextMap({}))},
	                           {"ENDMAP", {}}});
	const std::string probe = R"(class Probe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime == 1) Console.Printf("%s mark %d", level.MapName, level.GetUDMFInt(0, 0, 'user_mark'));
	}
}
)";
	const auto r = RunMap("tarvex_userkeys_", first, probe, "wait 2; map MAP02; wait 10", "", "",
	                      {{"maps/map02.wad", std::string(second.begin(), second.end())}});
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("MAP01 mark 7\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("MAP02 mark 0\n"), std::string::npos) << r.Output;
}

// Add-ons name the kind of element whose custom key they read, or ask the element itself; either
// finds the key where it was stored.
TEST(LevelEntryBinary, AddonsNameTheKindOfElementWhoseCustomKeyTheyRead)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	std::string map = testsupport::RoomWithBoxesTextMap({"user_count = 3;"}, "user_speed = 2.75;");
	ReplaceOnce(map, "sidedef { sector = 0;", "sidedef { user_tag = \"0x10\"; sector = 0;");
	const std::string probe = R"(class Probe : EventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		Console.Printf("kinds %d %d %d line %d side %d sector %.2f", LevelLocals.UDMF_Line,
			LevelLocals.UDMF_Side, LevelLocals.UDMF_Sector,
			level.GetUDMFInt(LevelLocals.UDMF_Line, 4, 'user_count'),
			level.GetUDMFInt(LevelLocals.UDMF_Side, 0, 'user_tag'),
			level.GetUDMFFloat(LevelLocals.UDMF_Sector, 0, 'user_speed'));
		Console.Printf("own line %d side %s sector %.2f", level.Lines[4].GetUDMFInt('user_count'),
			level.Sides[0].GetUDMFString('user_tag'), level.Sectors[0].GetUDMFFloat('user_speed'));
	}
}
)";
	const auto r = RunMap("tarvex_udmfkinds_", map, probe, "wait 2");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("kinds 0 1 2 line 3 side 16 sector 2.75\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("own line 3 side 0x10 sector 2.75\n"), std::string::npos) << r.Output;
}

// The game's own numbers for the things that shape a level: a three-sided room whose corners'
// floor and ceiling heights two things set, a square room tilted by a thing's angle and tilt, and
// a marker for the automap.
TEST(LevelEntryBinary, TheSlopeThingsAndTheMapMarkerHaveTheirEditorNumbers)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	std::string map =
	    "namespace = \"Korva\";\n"
	    "vertex { x = 0.0; y = 0.0; }\nvertex { x = 512.0; y = 0.0; }\nvertex { x = 0.0; y = 512.0; }\n"
	    "vertex { x = 600.0; y = 0.0; }\nvertex { x = 600.0; y = 512.0; }\n"
	    "vertex { x = 1112.0; y = 512.0; }\nvertex { x = 1112.0; y = 0.0; }\n";
	auto line = [&](int a, int b, int side)
	{
		map += "linedef { v1 = " + std::to_string(a) + "; v2 = " + std::to_string(b) +
		       "; sidefront = " + std::to_string(side) + "; blocking = true; }\n";
	};
	line(0, 2, 0);
	line(2, 1, 1);
	line(1, 0, 2);
	line(3, 4, 3);
	line(4, 5, 4);
	line(5, 6, 5);
	line(6, 3, 6);
	for (int s = 0; s < 7; s++)
		map +=
		    std::string("sidedef { sector = ") + (s < 3 ? "0" : "1") + "; texturemiddle = \"STARTAN2\"; }\n";
	for (int s = 0; s < 2; s++)
		map += "sector { heightfloor = 0; heightceiling = 256; texturefloor = \"FLAT1\"; "
		       "textureceiling = \"FLAT1\"; lightlevel = 160; }\n";
	const std::string everywhere =
	    "skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true; }\n";
	map += "thing { x = 100.0; y = 100.0; type = 1; " + everywhere;
	map += "thing { x = 512.0; y = 0.0; height = 64.0; type = 1504; " + everywhere;
	map += "thing { x = 0.0; y = 512.0; height = 200.0; type = 1505; " + everywhere;
	map += "thing { x = 856.0; y = 256.0; angle = 0; arg0 = 45; type = 9502; " + everywhere;
	map += "thing { x = 200.0; y = 200.0; type = 9040; " + everywhere;
	const std::string probe = R"(class Probe : EventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		let tri = level.Sectors[0], square = level.Sectors[1];
		Console.Printf("corners %.2f %.2f %.2f", tri.floorplane.ZatPoint((400, 50)),
			tri.ceilingplane.ZatPoint((50, 400)), tri.floorplane.ZatPoint((50, 50)));
		Console.Printf("tilted %.2f %.2f", abs(square.floorplane.ZatPoint((856, 256))),
			square.floorplane.ZatPoint((956, 256)) - square.floorplane.ZatPoint((756, 256)));
		int markers = 0;
		let it = ThinkerIterator.Create("MapMarker", Thinker.STAT_MAPMARKER);
		while (it.Next() != null) markers++;
		Console.Printf("markers %d", markers);
	}
}
)";
	const testsupport::FCommandResult r = RunMap("tarvex_slopethings_", map, probe, "wait 2");
	EXPECT_EQ(r.Status, 0) << r.Output;
	// The floor rises to 64 at the corner (512, 0): an eighth of x. The ceiling falls to 200 at
	// (0, 512): 56/512 of y below 256. A 45-degree tilt towards the angle's direction rises as much
	// as it goes across.
	for (const char *expected : {"corners 50.00 212.25 6.25\n", "tilted 0.00 -200.00\n", "markers 1\n"})
		EXPECT_NE(r.Output.find(expected), std::string::npos) << expected << r.Output;
	EXPECT_EQ(r.Output.find("Unknown type"), std::string::npos) << r.Output;
}

// The Doom monsters' stealth forms and the armed marines by their numbers: a stealth imp is an
// unseen imp that fades in to attack, a shotgun marine holds its shotgun from the start.
TEST(LevelEntryBinary, StealthMonstersAndArmedMarinesHaveTheirEditorNumbers)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	const std::string probe = R"(class Probe : EventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		let it = ThinkerIterator.Create("Actor");
		Actor mo;
		while ((mo = Actor(it.Next())) != null)
		{
			if (mo is "DoomImp")
				Console.Printf("imp %s stealth %d alpha %.2f counted %d", mo.GetClassName(), mo.bStealth,
					mo.Alpha, mo.bCountKill);
			let marine = ScriptedMarine(mo);
			if (marine != null) Console.Printf("marine %s weapon %d", mo.GetClassName(), marine.MarineWeapon);
		}
	}
}
)";
	const testsupport::FCommandResult r =
	    RunMap("tarvex_doomextras_",
	           testsupport::RoomWithBoxesTextMap({}, "", {{1, 64, 64}, {9057, 400, 400}, {9105, 400, 100}}),
	           probe, "wait 2");
	EXPECT_EQ(r.Status, 0) << r.Output;
	for (const char *expected :
	     {"imp StealthDoomImp stealth 1 alpha 0.00 counted 1\n", "marine MarineShotgun weapon 5\n"})
		EXPECT_NE(r.Output.find(expected), std::string::npos) << expected << r.Output;
	EXPECT_EQ(r.Output.find("Unknown type"), std::string::npos) << r.Output;
}

// Sky boxes placed by their numbers: the camera without a thing ID becomes the default sky box
// that every sky shows; a picker gives its sector's ceiling the camera of its thing ID, and goes.
TEST(LevelEntryBinary, ASkyViewpointIsTheDefaultSkyBoxAndAPickerChoosesAnother)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	std::string map = testsupport::RoomWithBoxesTextMap({"", ""});
	const std::string everywhere =
	    "skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true; }\n";
	map += "thing { x = 632.0; y = 32.0; z = 8.0; type = 9080; " + everywhere;
	map += "thing { x = 732.0; y = 32.0; z = 8.0; id = 5; type = 9080; " + everywhere;
	map += "thing { x = 256.0; y = 256.0; type = 9081; arg0 = 5; arg1 = 2; " + everywhere;
	const std::string probe = R"(class Probe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 1) return;
		let room = level.Sectors[0];
		let def = level.sectorPortals[0].mSkybox;
		let chosen = level.sectorPortals[room.Portals[1]].mSkybox;
		Console.Printf("default %s in %d, ceiling %s tid %d, floor portal %d",
			def != null ? def.GetClassName() : 'None', def != null ? def.CurSector.Index() : -1,
			chosen != null ? chosen.GetClassName() : 'None', chosen != null ? chosen.tid : -1,
			room.Portals[0]);
		int pickers = 0;
		let it = ThinkerIterator.Create("SkyPicker");
		while (it.Next() != null) pickers++;
		Console.Printf("pickers left %d", pickers);
	}
}
)";
	const testsupport::FCommandResult r = RunMap("tarvex_skyboxes_", map, probe, "wait 3");
	EXPECT_EQ(r.Status, 0) << r.Output;
	for (const char *expected :
	     {"default SkyViewpoint in 1, ceiling SkyViewpoint tid 5, floor portal 0\n", "pickers left 0\n"})
		EXPECT_NE(r.Output.find(expected), std::string::npos) << expected << r.Output;
	EXPECT_EQ(r.Output.find("Unknown type"), std::string::npos) << r.Output;
}

namespace
{
	const std::string Everywhere =
	    "skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true; }\n";

	// A thing of `type` at (x, y) with the further keys `keys`.
	std::string Thing(int type, int x, int y, const std::string &keys = "")
	{
		return "thing { x = " + std::to_string(x) + ".0; y = " + std::to_string(y) +
		       ".0; type = " + std::to_string(type) + "; " + keys + " " + Everywhere;
	}
} // namespace

// The sector setters work on the sector they stand in, or a tagged one, once, and go: the light
// colour with its desaturation, the fog colour, and the flags without the secret bits.
TEST(LevelEntryBinary, TheSectorSettersColourFogAndFlagTheirSectorsThenGo)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	std::string map = testsupport::RoomWithBoxesTextMap({"", ""});
	// The colour setter stands in the first box but names the room's tag.
	map += Thing(9038, 632, 32, "arg0 = 255; arg1 = 128; arg2 = 16; arg3 = 64; arg4 = 1;");
	map += Thing(9039, 256, 256, "arg0 = 10; arg1 = 20; arg2 = 200;");
	map += Thing(9041, 732, 32, "arg0 = 1073741826;");
	map += Thing(9038, 300, 300, "arg0 = 1; arg4 = 99;");
	const std::string probe = R"(class Probe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 1) return;
		for (int i = 0; i < 3; i++)
		{
			let s = level.Sectors[i];
			Console.Printf("sector %d light %06x desat %d fade %06x flags %x", i,
				s.LightColor & 0xffffff, s.Desaturation, s.FadeColor & 0xffffff, s.Flags);
		}
		int left = 0;
		let it = ThinkerIterator.Create("SectorSetter");
		while (it.Next() != null) left++;
		Console.Printf("setters left %d", left);
	}
}
)";
	const testsupport::FCommandResult r = RunMap("tarvex_setters_", map, probe, "wait 200");
	EXPECT_EQ(r.Status, 0) << r.Output;
	for (const char *expected : {"sector 0 light ff8010 desat 64 fade 0a14c8 flags 0\n",
	                             "sector 1 light ffffff desat 0 fade 000000 flags 0\n",
	                             "sector 2 light ffffff desat 0 fade 000000 flags 2\n", "setters left 0\n",
	                             "ColorSetter: no sector has tag 99\n"})
		EXPECT_NE(r.Output.find(expected), std::string::npos) << expected << r.Output;
	EXPECT_EQ(r.Output.find("Unknown type"), std::string::npos) << r.Output;
}

// A silencer quiets its sector while it exists, but leaves one silent that the map made so or
// another silencer keeps so; a sound environment gives its zone its reverb at the start unless
// dormant and again when activated, and a water zone the underwater one. An environment that
// doesn't exist leaves the zone without one and says so.
TEST(LevelEntryBinary, TheSoundThingsSilenceTheirSectorAndSetTheirZonesReverb)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	// The room is silent by the map; the first box has one silencer, the second two.
	std::string map = testsupport::RoomWithBoxesTextMap({"", "", ""}, "silent = true;");
	map += Thing(9082, 256, 256);
	map += Thing(9082, 650, 20);
	map += Thing(9082, 750, 20);
	map += Thing(9082, 720, 50);
	map += Thing(9048, 632, 32, "arg0 = 3;");
	map += Thing(9048, 640, 40, "id = 7; arg0 = 5; dormant = true;");
	map += Thing(9045, 732, 32);
	map += Thing(9048, 832, 32, "arg0 = 200; arg1 = 200;");
	const std::string probe = R"(class Probe : EventHandler
{
	void Report()
	{
		String line = String.Format("at %d", level.maptime);
		for (int i = 0; i < 4; i++)
			line.AppendFormat(" %d:%d/%d", i, level.Sectors[i].Flags & Sector.SECF_SILENT,
				level.Sectors[i].GetEnvironmentID());
		Console.Printf("%s", line);
	}
	override void WorldTick()
	{
		if (level.maptime == 1)
		{
			Report();
			level.CreateActorIterator(7).Next().Activate(null);
			// One silencer of each sector goes.
			Array<Sector> done;
			let it = ThinkerIterator.Create("SectorSilencer");
			Actor silencer;
			while ((silencer = Actor(it.Next())) != null)
			{
				if (done.Find(silencer.CurSector) != done.Size()) continue;
				done.Push(silencer.CurSector);
				silencer.Destroy();
			}
		}
		else if (level.maptime == 2)
		{
			Report();
		}
	}
}
)";
	const testsupport::FCommandResult r = RunMap("tarvex_soundthings_", map, probe, "wait 200");
	EXPECT_EQ(r.Status, 0) << r.Output;
	for (const char *expected :
	     {"at 1 0:1/0 1:1/768 2:1/5632 3:0/-1\n", "at 2 0:1/0 1:0/1280 2:1/5632 3:0/-1\n",
	      "SoundEnvironment: no sound environment 200, 200\n"})
		EXPECT_NE(r.Output.find(expected), std::string::npos) << expected << r.Output;
	EXPECT_EQ(r.Output.find("Unknown type"), std::string::npos) << r.Output;
}

// The bridges are solid and unseen: a barrel dropped on one comes to rest on its top, at the
// height its arguments give or else its class's own.
TEST(LevelEntryBinary, TheInvisibleBridgesCarryWhatFallsOnThem)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	std::string map = testsupport::RoomWithBoxesTextMap({""});
	map += Thing(5061, 128, 384, "arg0 = 40; arg1 = 24;");
	map += Thing(5061, 256, 384);
	map += Thing(5065, 384, 384);
	map += Thing(9991, 384, 128);
	const std::string probe = R"(class Probe : EventHandler
{
	Array<Actor> barrels;
	override void WorldTick()
	{
		if (level.maptime == 1)
		{
			let it = ThinkerIterator.Create("InvisibleBridge");
			Actor bridge;
			while ((bridge = Actor(it.Next())) != null)
			{
				Console.Printf("%s radius %d height %d solid %d", bridge.GetClassName(), bridge.radius,
					bridge.Height, bridge.bSolid);
				// Only what can pass over things stands on them.
				let barrel = Actor.Spawn("ExplosiveBarrel", (bridge.pos.xy, 80));
				barrel.bCanPass = true;
				barrels.Push(barrel);
			}
		}
		else if (level.maptime == 70)
		{
			for (int i = 0; i < barrels.Size(); i++)
				Console.Printf("barrel %d at %d", i, barrels[i].pos.z);
		}
	}
}
)";
	const testsupport::FCommandResult r = RunMap("tarvex_bridges_", map, probe, "wait 200");
	EXPECT_EQ(r.Status, 0) << r.Output;
	for (const char *expected :
	     {"InvisibleBridge radius 40 height 24 solid 1\n", "InvisibleBridge radius 32 height 4 solid 1\n",
	      "InvisibleBridge16 radius 16 height 8 solid 1\n", "CustomBridge radius 32 height 2 solid 1\n"})
		EXPECT_NE(r.Output.find(expected), std::string::npos) << expected << r.Output;
	for (const char *expected : {"barrel 0 at 24\n", "barrel 1 at 4\n", "barrel 2 at 8\n", "barrel 3 at 2\n"})
		EXPECT_NE(r.Output.find(expected), std::string::npos) << expected << r.Output;
	EXPECT_EQ(r.Output.find("Unknown type"), std::string::npos) << r.Output;
}

// Each fountain runs in its own colour from the start unless dormant, and activating and
// deactivating switch it; a spark throws its shower when activated.
TEST(LevelEntryBinary, TheFountainsRunInTheirColoursAndSwitchOnAndOff)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	std::string map = testsupport::RoomWithBoxesTextMap({""});
	for (int type = 9027; type <= 9033; type++)
		map += Thing(type, 64 + (type - 9027) * 48, 384);
	map += Thing(9027, 64, 200, "id = 3; dormant = true;");
	map += Thing(9026, 256, 256, "id = 4; arg0 = 20;");
	const std::string probe = R"(class Probe : EventHandler
{
	void Report()
	{
		String colours = "";
		let it = ThinkerIterator.Create("ParticleFountain");
		Actor f;
		while ((f = Actor(it.Next())) != null)
			colours.AppendFormat(" %s=%d", f.GetClassName(), f.fountaincolor);
		Console.Printf("at %d%s", level.maptime, colours);
	}
	override void WorldTick()
	{
		if (level.maptime == 1)
		{
			Report();
			level.CreateActorIterator(3).Next().Activate(null);
			level.CreateActorIterator(4).Next().Activate(null);
			Actor(ThinkerIterator.Create("WhiteParticleFountain").Next()).Deactivate(null);
		}
		else if (level.maptime == 2)
		{
			Report();
		}
	}
}
)";
	const testsupport::FCommandResult r = RunMap("tarvex_fountains_", map, probe, "wait 200");
	EXPECT_EQ(r.Status, 0) << r.Output;
	const std::string lit = "RedParticleFountain=1 GreenParticleFountain=2 BlueParticleFountain=3 "
	                        "YellowParticleFountain=4 PurpleParticleFountain=5 BlackParticleFountain=6 ";
	for (const std::string &expected : {"at 1 " + lit + "WhiteParticleFountain=7 RedParticleFountain=0\n",
	                                    "at 2 " + lit + "WhiteParticleFountain=0 RedParticleFountain=1\n"})
		EXPECT_NE(r.Output.find(expected), std::string::npos) << expected << r.Output;
	EXPECT_EQ(r.Output.find("Unknown type"), std::string::npos) << r.Output;
}
