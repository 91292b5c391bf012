// Map repairs and destructible geometry in the running program. A repair mod's LevelPostProcessor
// classes find freedoom2's MAP01 by its checksum name and by its map name, move a vertex, add a
// line ID and a sector tag, turn a zombieman into an imp and add a clip; the console's dumps show
// every change. A second mod gives two walls of MAP01 one health group and damages one of them.
#include <gtest/gtest.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"
#include "roommap.h"

namespace
{
	// Puts the options common to all runs in front of a test's own arguments. The tests name their
	// mods, wads and config files relative to the home directory, because that is where they write
	// them, so `home` must already hold those files when this is called.
	testsupport::FCommandResult RunTarvex(const std::filesystem::path &home, const std::string &args)
	{
		return testsupport::FProgramRun("-nosound -iwad freedoom2.wad +i_timescale 100000 " + args)
		    .Home(home)
		    .Run();
	}

	std::string Checksum(const std::string &output)
	{
		// The marker "MD5 = " is six characters long, so the 32 characters of the checksum start
		// at `at + 6`. Without the marker the result is empty, and output that breaks off early
		// gives a shorter string; the caller's length check catches both.
		const size_t at = output.find("MD5 = ");
		return at == std::string::npos ? "" : output.substr(at + 6, 32);
	}

	// A 512-square room whose first two walls share health group 9 at 100 hit points, with the
	// player's start in its middle and a probe thing of editor number `probe` at (x, y).
	std::string GroupedWallRoom(int probe, int x, int y)
	{
		std::string map = "namespace = \"Korva\";\n"
		                  "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 512.0; }\n"
		                  "vertex { x = 512.0; y = 512.0; } vertex { x = 512.0; y = 0.0; }\n"
		                  "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLAT\"; "
		                  "textureceiling = \"FLAT\"; }\n";
		for (int i = 0; i < 4; i++)
			map += "sidedef { sector = 0; texturemiddle = \"WALL\"; }\nlinedef { v1 = " + std::to_string(i) +
			       "; v2 = " + std::to_string((i + 1) % 4) + "; sidefront = " + std::to_string(i) +
			       "; blocking = true;" + (i < 2 ? " health = 100; healthgroup = 9;" : "") + " }\n";
		// Both things carry these flags, so the start and the probe appear in a single-player game
		// at whichever skill the run uses.
		const std::string everywhere =
		    "skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; "
		    "single = true;";
		map += "thing { x = 256.0; y = 256.0; type = 1; angle = 0; " + everywhere + " }\n" +
		       "thing { x = " + std::to_string(x) + ".0; y = " + std::to_string(y) +
		       ".0; type = " + std::to_string(probe) + "; " + everywhere + " }\n";
		return map;
	}
} // namespace

// Needs two runs of the program: the first only prints the map's checksum, the second loads a mod
// that has this checksum written into its script. The checksum is thus never fixed in the test and
// follows the installed wad.
TEST(LevelPostProcessorBinary, AModsRepairsOfFreedoomMap01ShowInTheLoadedLevel)
{
	const std::string iwad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(iwad), iwad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_postprocess_");
	// The stream is a temporary, closed at the end of the statement, so the file is complete on
	// disk before the program starts.
	std::ofstream(home / "quit.cfg") << "wait 2; quit\n";
	// The map's checksum as the loader names it.
	const auto probe = RunTarvex(home, "+developer 3 +map MAP01 -exec quit.cfg");
	const std::string md5 = Checksum(probe.Output);
	// Stops here because a missing or short checksum would go into the script, never match, and
	// show up later only as repairs that did not happen.
	ASSERT_EQ(md5.size(), 32u) << probe.Output;

	std::filesystem::create_directories(home / "mod");
	// The first class acts on the checksum alone and the second on the name alone, so each way of
	// finding the map is shown by its own changes. The second compares with "map01" in small
	// letters and must still match. The third asks for MAP02 and must do nothing. AddThing's
	// result is passed to SetThingID, which ties the new clip to TID 77.
	std::ofstream(home / "mod" / "KSCRIPT")
	    << "version \"4.13\"\n"
	       "class GeomChecksumFix : LevelPostProcessor\n"
	       "{\n"
	       "	void Apply(Name checksum, String mapname)\n"
	       "	{\n"
	       "		if (checksum != '"
	    << md5
	    << "') return;\n"
	       "		SetVertex(0, -225.5, -256);\n"
	       "		AddLineID(0, 4321);\n"
	       "		SetThingEdNum(4, 3001);\n"
	       "		int added = AddThing(2007, (-192, -208, 0), 0, 0xffff, 0x700);\n"
	       "		SetThingID(added, 77);\n"
	       "	}\n"
	       "}\n"
	       "class GeomMapNameFix : LevelPostProcessor\n"
	       "{\n"
	       "	void Apply(Name checksum, String mapname) { if (mapname ~== \"map01\") AddSectorTag(0, "
	       "4444); }\n"
	       "}\n"
	       "class GeomOtherMapFix : LevelPostProcessor\n"
	       "{\n"
	       "	void Apply(Name checksum, String mapname) { if (mapname ~== \"MAP02\") AddSectorTag(0, "
	       "5555); }\n"
	       "}\n";
	// The dumps must stand between the wait and the quit: the level has to be loaded before them,
	// and nothing after the quit would run.
	std::ofstream(home / "dump.cfg")
	    << "wait 2; dumptags; actorlist DoomImp; actorlist Clip; dumpgeometry; quit\n";
	const auto r = RunTarvex(home, "-file mod +logfile geo.log +map MAP01 -exec dump.cfg");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("Line 0, ID 4321\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("Sector 0, tag 4444\n"), std::string::npos) << r.Output;
	// Tag 5555 belongs to the class for MAP02, so its absence shows that the name test also keeps
	// repairs off other maps.
	EXPECT_EQ(r.Output.find("tag 5555"), std::string::npos) << r.Output;
	// The text ends before the height, which is left unchecked here; the clip below is checked
	// with its height, as the script gave it.
	EXPECT_NE(r.Output.find("DoomImp at (352.000000,224.000000"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("Clip at (-192.000000,-208.000000,0.000000) (TID:77)"), std::string::npos)
	    << r.Output;
	EXPECT_EQ(r.Output.find("level compatibility object ignored"), std::string::npos) << r.Output;
	// The geometry dump is looked for in the log file, not in the captured output. The program has
	// ended by now, so the log is complete.
	std::ifstream log(home / "geo.log");
	// The extra parentheses around the first argument keep this from being parsed as a function
	// declaration. A log that could not be opened gives an empty string, and the next check fails.
	const std::string geometry((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
	// The first point is what SetVertex was given, -225.5 and -256, printed with four decimals;
	// the script does not touch the second. Finding it as the end of a seg shows that the move
	// came before the segs were made.
	EXPECT_NE(geometry.find("(-225.5000, -256.0000), (-224.0000, -192.0000) - seg"), std::string::npos)
	    << "the nodes were built over the moved vertex";
	std::filesystem::remove_all(home);
}

TEST(LevelPostProcessorBinary, AHitOnOneGroupedWallOfAMapLeavesBothAtTheGroupsHealth)
{
	const std::string iwad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(iwad), iwad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_healthgroups_");
	// The three lumps are the map's marker, its text and its end marker, in that order. No nodes
	// are supplied, so the program has to build them when it loads the room.
	testsupport::WriteWad(home / "walls.wad",
	                      {{"MAP01", ""}, {"TEXTMAP", GroupedWallRoom(15000, 300, 300)}, {"ENDMAP", ""}});
	std::filesystem::create_directories(home / "mod");
	// Spawned with the map's things, once the groups are built, the probe hits the first wall for
	// 30 through the natives.
	std::ofstream(home / "mod" / "MAPINFO") << "DoomEdNums\n{\n\t15000 = GeomWallProbe\n}\n";
	// The damage is given straight to the line, so the probe's distance from the wall does not
	// matter. The probe prints before it destroys itself.
	std::ofstream(home / "mod" / "KSCRIPT")
	    << "version \"4.13\"\n"
	       "class GeomWallProbe : Actor\n"
	       "{\n"
	       "	override void PostBeginPlay()\n"
	       "	{\n"
	       "		Destructible.DamageLinedef(level.Lines[0], self, 30, 'None', 0, pos, false);\n"
	       "		HealthGroup g = level.FindHealthGroup(9);\n"
	       "		Console.Printf(\"walls %d %d group %d of %d lines\", level.Lines[0].GetHealth(),\n"
	       "			level.Lines[1].GetHealth(), g.health, g.lines.Size());\n"
	       "		Destroy();\n"
	       "	}\n"
	       "	States { Spawn: TNT1 A -1; Stop; }\n"
	       "}\n";
	std::ofstream(home / "quit.cfg") << "wait 2; quit\n";
	const auto r = RunTarvex(home, "-file walls.wad mod +map MAP01 -exec quit.cfg");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("walls 70 70 group 70 of 2 lines"), std::string::npos) << r.Output;
	// A failed run keeps its home directory, with the wad, the mod and the config files still in
	// place to be looked at.
	if (!HasFailure()) std::filesystem::remove_all(home);
}

TEST(LevelPostProcessorBinary, AnExplosionByAGroupedWallDamagesTheGroupOnceFromItsNearestLine)
{
	const std::string iwad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(iwad), iwad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_blastgroups_");
	// The probe explodes 64 units from the first wall and 448 from the second, so the group takes
	// 64 x (1 - 64/128) = 32 once.
	testsupport::WriteWad(home / "walls.wad",
	                      {{"MAP01", ""}, {"TEXTMAP", GroupedWallRoom(15001, 64, 64)}, {"ENDMAP", ""}});
	std::filesystem::create_directories(home / "mod");
	std::ofstream(home / "mod" / "MAPINFO") << "DoomEdNums\n{\n\t15001 = GeomBlastProbe\n}\n";
	// The north wall is 448 units away, outside the radius of 128, and gets its loss only through
	// the group: 100 - 32 = 68 on both. Taking the 32 once for each wall would leave 36. The south
	// wall is also 64 units away but has no health.
	std::ofstream(home / "mod" / "KSCRIPT") << "version \"4.13\"\n"
	                                           "class GeomBlastProbe : Actor\n"
	                                           "{\n"
	                                           "	override void PostBeginPlay()\n"
	                                           "	{\n"
	                                           "		A_Explode(64, 128, 0);\n"
	                                           "		Console.Printf(\"walls %d %d\", "
	                                           "level.Lines[0].GetHealth(), level.Lines[1].GetHealth());\n"
	                                           "		Destroy();\n"
	                                           "	}\n"
	                                           "	States { Spawn: TNT1 A -1; Stop; }\n"
	                                           "}\n";
	std::ofstream(home / "quit.cfg") << "wait 2; quit\n";
	const auto r = RunTarvex(home, "-file walls.wad mod +map MAP01 -exec quit.cfg");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("walls 68 68"), std::string::npos) << r.Output;
	if (!HasFailure()) std::filesystem::remove_all(home);
}

TEST(LevelPostProcessorBinary, ABouncingMissileDamagesADestructibleWallOnceAndStops)
{
	const std::string iwad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(iwad), iwad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_bouncewall_");
	// The room's first wall raises the room's light by 10 each time it is damaged; a ball that
	// may bounce three times flies into it from 40 units away.
	std::string map = GroupedWallRoom(15002, 64, 300);
	const std::string wall = "blocking = true; health = 100; healthgroup = 9;";
	map.replace(map.find(wall), wall.size(),
	            "blocking = true; health = 100; damagespecial = true; special = 110; arg0 = 3; arg1 = 10;");
	const std::string room = "textureceiling = \"FLAT\";";
	// The id 3 is the one named by the wall's arg0, and 160 is the level from which the light is
	// counted.
	map.replace(map.find(room), room.size(), room + " id = 3; lightlevel = 160;");
	testsupport::WriteWad(home / "walls.wad", {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}});
	std::filesystem::create_directories(home / "mod");
	std::ofstream(home / "mod" / "MAPINFO") << "DoomEdNums\n{\n\t15002 = GeomBounceProbe\n}\n";
	// The ball starts with its centre at x = 40 and moves 10 units a tic; with a radius of 4 it
	// meets the wall on its fourth move, long before tic 30. This probe must stay alive to print
	// then, so it does not destroy itself.
	std::ofstream(home / "mod" / "KSCRIPT") << R"(version "4.13"
class GeomBounceBall : Actor
{
	Default { Radius 4; Height 8; Speed 10; Damage 1; Projectile; +BOUNCEONWALLS; BounceCount 3; }
	States { Spawn: TNT1 A 1; Loop; Death: TNT1 A 1; Stop; }
}
class GeomBounceProbe : Actor
{
	Actor ball;
	override void PostBeginPlay()
	{
		ball = Spawn("GeomBounceBall", (40, 300, 32));
		ball.target = self;
		ball.Vel = (-10, 0, 0);
	}
	override void Tick()
	{
		Super.Tick();
		if (level.maptime == 30)
			Console.Printf("wall %d light %d ball gone %d", level.Lines[0].GetHealth(), level.Sectors[0].GetLightLevel(),
				ball == null || ball.bouncecount == 0);
	}
	States { Spawn: TNT1 A -1; Stop; }
}
)";
	// The wait has to outlast tic 30, when the probe prints.
	std::ofstream(home / "quit.cfg") << "wait 40; quit\n";
	const auto r = RunTarvex(home, "-file walls.wad mod +map MAP01 -exec quit.cfg");
	EXPECT_EQ(r.Status, 0) << r.Output;
	const size_t at = r.Output.find("wall ");
	// Must stop the test when nothing was found, because `at` is added to a pointer below.
	ASSERT_NE(at, std::string::npos) << r.Output;
	int health = 0, light = 0, gone = 0;
	ASSERT_EQ(sscanf(r.Output.c_str() + at, "wall %d light %d ball gone %d", &health, &light, &gone), 3)
	    << r.Output;
	// Health alone does not prove a single hit, since two small rolls, say 1 and 2, would leave 97
	// and pass too. The light settles it: one hit gives 160 + 10 = 170, two would give 180.
	EXPECT_TRUE(health >= 92 && health < 100) << "one roll of 1..8: " << health;
	EXPECT_EQ(light, 170) << "the wall was damaged once";
	EXPECT_EQ(gone, 1);
	if (!HasFailure()) std::filesystem::remove_all(home);
}
