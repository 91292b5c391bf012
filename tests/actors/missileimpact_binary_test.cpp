// Impacts in the tarvex program: a charging actor's victim is hurt and bleeds on the wall behind
// it, as one hit by a shot does; a missile that meets a floor or a ceiling wears its hit points;
// a script that spawns a missile at no target is stopped with the parameter's name.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "modrun.h"
#include "roommap.h"
#include "roommapprobe.h"

namespace
{
	class MissileImpactBinary : public FModRunTest
	{
	};

	// A charger flies east into a sturdy victim standing near the room's east wall; its slam
	// hurts it by at least 20, which always sends blood onto the wall behind it.
	TEST_F(MissileImpactBinary, ASlamLeavesTheVictimsBloodOnTheWallBehindIt)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		testsupport::WriteRoomMap(Home / "room.wad", 256, {{1, 32, 32, 0}});
		Write("MAPINFO", "GameInfo { AddEventHandlers = \"SlamCase\" }\n");
		Write("KSCRIPT",
		      "version \"4.13\"\n"
		      "class SlamCharger : Actor { Default { Radius 16; Height 32; Damage 20; Health 100; +SOLID; "
		      "+SHOOTABLE; +NOGRAVITY; } States { Spawn: TNT1 A -1; Stop; } }\n"
		      "class SlamVictim : Actor { Default { Radius 16; Height 56; Health 1000; +SOLID; +SHOOTABLE; } "
		      "States { Spawn: TNT1 A -1; Stop; } }\n"
		      "class SlamCase : EventHandler\n{\n"
		      "\tActor victim, charger;\n"
		      "\toverride void WorldTick()\n\t{\n"
		      "\t\tif (level.maptime == 2)\n\t\t{\n"
		      "\t\t\tvictim = Actor.Spawn(\"SlamVictim\", (216, 160, 0));\n"
		      "\t\t\tcharger = Actor.Spawn(\"SlamCharger\", (64, 160, 0));\n"
		      "\t\t\tcharger.bSkullFly = true;\n"
		      "\t\t\tcharger.Vel = (20, 0, 0);\n"
		      "\t\t}\n"
		      "\t\tif (level.maptime == 30)\n"
		      "\t\t\tConsole.Printf(\"slammed %d, victim health %d\", !charger.bSkullFly, victim.health);\n"
		      "\t}\n}\n");
		std::ofstream(Home / "run.cfg") << "wait 40; countdecals; quit\n";
		const testsupport::FCommandResult r =
		    Run("'" + (Home / "room.wad").string() + "' -nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
		const size_t slam = r.Output.find("slammed 1, victim health ");
		ASSERT_NE(slam, std::string::npos) << r.Output;
		int health = 0;
		ASSERT_EQ(std::sscanf(r.Output.c_str() + slam, "slammed 1, victim health %d", &health), 1);
		EXPECT_LE(health, 980) << r.Output;
		const size_t at = r.Output.find("MAP01: Counted ");
		ASSERT_NE(at, std::string::npos) << r.Output;
		int counted = 0;
		ASSERT_EQ(std::sscanf(r.Output.c_str() + at, "MAP01: Counted %d impact decals", &counted), 1);
		EXPECT_GT(counted, 0) << r.Output;
	}

	// One ball flies straight up into the room's ceiling and one straight down onto its floor;
	// neither explodes with a blast, so only the hit itself can wear the planes down.
	TEST_F(MissileImpactBinary, AMissileHittingAFloorOrCeilingDamagesItsHitPoints)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		testsupport::WriteRoomMap(Home / "room.wad", 256, {{1, 32, 32, 0}});
		Write("MAPINFO", "GameInfo { AddEventHandlers = \"PlaneHitCase\" }\n");
		Write("KSCRIPT",
		      "version \"4.13\"\n"
		      "class PlaneHitBall : Actor { Default { Radius 4; Height 8; Speed 0; Damage 1; Projectile; } "
		      "States { Spawn: TNT1 A 1; Loop; Death: TNT1 A 1; Stop; } }\n"
		      "class PlaneHitCase : EventHandler\n{\n"
		      "\toverride void WorldTick()\n\t{\n"
		      "\t\tif (level.maptime == 2)\n\t\t{\n"
		      "\t\t\tlevel.Sectors[0].SetHealth(0, 100);\n"
		      "\t\t\tlevel.Sectors[0].SetHealth(1, 100);\n"
		      "\t\t\tActor.Spawn(\"PlaneHitBall\", (128, 64, 32)).Vel = (0, 0, 8);\n"
		      "\t\t\tActor.Spawn(\"PlaneHitBall\", (128, 192, 64)).Vel = (0, 0, -8);\n"
		      "\t\t}\n"
		      "\t\tif (level.maptime == 30)\n"
		      "\t\t\tConsole.Printf(\"planehit floor %d ceiling %d\", level.Sectors[0].GetHealth(0), "
		      "level.Sectors[0].GetHealth(1));\n"
		      "\t}\n}\n");
		std::ofstream(Home / "run.cfg") << "wait 40; quit\n";
		const testsupport::FCommandResult r =
		    Run("'" + (Home / "room.wad").string() + "' -nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
		const size_t at = r.Output.find("planehit ");
		ASSERT_NE(at, std::string::npos) << r.Output;
		int floor = 0, ceiling = 0;
		ASSERT_EQ(std::sscanf(r.Output.c_str() + at, "planehit floor %d ceiling %d", &floor, &ceiling), 2)
		    << r.Output;
		EXPECT_TRUE(floor >= 92 && floor < 100) << "one roll of 1..8: " << floor;
		EXPECT_TRUE(ceiling >= 92 && ceiling < 100) << "one roll of 1..8: " << ceiling;
	}
	// Each aimed spawn native refuses a null target with the VM's null-argument abort, which
	// names the parameter (quoted from the VM entry, bare from a direct call).
	TEST(MissileSpawnNativesBinary, ASpawnAtANullTargetAbortsNamingTheParameter)
	{
		TARVEX_REQUIRE(std::filesystem::exists(std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const struct
		{
			const char *call, *parameter;
		} cases[] = {
		    {"SpawnMissile(null, \"DoomImpBall\")", "dest"},
		    {"SpawnMissileXYZ(pos + (0, 0, 32), null, \"DoomImpBall\")", "dest"},
		    {"SpawnMissileZ(pos.z + 32, null, \"DoomImpBall\")", "dest"},
		    {"OldSpawnMissile(null, \"DoomImpBall\")", "dest"},
		    {"SpawnMissileZAimed(pos.z + 32, null, \"DoomImpBall\")", "dest"},
		    {"SpawnSubMissile(\"DoomImpBall\", null)", "target"},
		};
		const std::string map = testsupport::TwoRoomTextMap("heightfloor = 0; heightceiling = 128;",
		                                                    "heightfloor = 0; heightceiling = 128;") +
		                        "thing { x = 64.0; y = 64.0; type = 1; skill1 = true; skill2 = true; "
		                        "skill3 = true; skill4 = true; skill5 = true; single = true; }\n";
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.call);
			const std::string probe =
			    std::string("class Shooter : Actor { void Fire() { let mo = ") + c.call +
			    "; Console.Printf(\"spawned %d\", mo != null); } "
			    "States { Spawn: TNT1 A -1; Stop; } }\n"
			    "class Probe : EventHandler { override void WorldTick() { "
			    "if (level.maptime == 2) Shooter(Actor.Spawn(\"Shooter\", (128, 64, 0))).Fire(); "
			    "} }\n";
			const auto r = testsupport::RunMapWithProbe("tarvex_nulldest_", map, probe, "wait 6");
			const std::string lead = "In function parameter ";
			const bool named = r.Output.find(lead + "\"" + c.parameter + "\"") != std::string::npos ||
			                   r.Output.find(lead + c.parameter + "\n") != std::string::npos;
			EXPECT_TRUE(named) << r.Output;
			EXPECT_EQ(r.Output.find("spawned"), std::string::npos) << r.Output;
		}
	}
} // namespace
