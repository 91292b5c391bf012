// The actor tic in the tarvex program, on a room map with an add-on whose event handler sets each
// case up and prints what the tic did: a carried item's effect run by its owner, a morphed form
// asked to change back, a wind sector's push, a floor that kills monsters, a destructible missile
// that explodes when killed, the centred view, the player's line-of-sight check, the speed limit
// of a wall-running player, a player crawling through sludge, the no-momentum cheat and a swimmer
// climbing out, a STEALTH actor's style and a charge that comes to rest; and the -debugfile
// lines of the player's think.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "modrun.h"
#include "roommap.h"

namespace
{
	struct FTicCase
	{
		const char *What;
		// Classes of the case and the members of its event handler "TicCase".
		const char *Classes;
		const char *Handler;
		// A line the run prints only when the tic does its part; and one it must not print.
		const char *Expect;
		const char *Absent;
		const char *Commands = "wait 40; quit";
		const char *Args = "";
	};

	// A push of 100 units a tic east on the player's body at tic 5, and how far the body went in
	// the two tics after it: a held-back move goes under 60 units, a free one near 190.
	constexpr const char *PushedPlayer =
	    "double startx; override void WorldTick() { let mo = players[consoleplayer].mo; if (level.maptime == "
	    "5) "
	    "{ startx = mo.pos.x; mo.vel = (100, 0, 0); } if (level.maptime == 7) Console.Printf(mo.pos.x - "
	    "startx < "
	    "60 ? \"held to the limit\" : \"ran free %f\", mo.pos.x - startx); }";

	const FTicCase TicCases[] = {
	    {"a carried item's effect comes from its owner's tic, even past an empty Tick",
	     "class QuietItem : Inventory { override void Tick() {} override void DoEffect() { if (level.maptime "
	     "== 5) "
	     "Console.Printf(\"effect from the owner\"); } }",
	     "override void PlayerEntered(PlayerEvent e) { "
	     "players[e.PlayerNumber].mo.GiveInventory(\"QuietItem\", 1); }",
	     "effect from the owner", nullptr},
	    {"a morphed form asks its script whether to change back",
	     "class StowedForm : Actor { States { Spawn: TNT1 A -1; Stop; } }\n"
	     "class MorphedForm : Actor { States { Spawn: TNT1 A -1; Stop; } override bool CheckUnmorph() { if "
	     "(level.maptime == 5) Console.Printf(\"asked to unmorph\"); return false; } }",
	     "override void WorldLoaded(WorldEvent e) { let a = Actor.Spawn(\"StowedForm\", (900, 900, 0)); let "
	     "b = "
	     "Actor.Spawn(\"MorphedForm\", (1000, 1000, 0)); b.alternative = a; }",
	     "asked to unmorph", nullptr},
	    {"a wind sector pushes a WINDTHRUST actor its way",
	     "class WindBlown : Actor { Default { +WINDTHRUST; Radius 8; Height 16; } States { Spawn: TNT1 A -1; "
	     "Stop; "
	     "} }",
	     "Actor blown; override void WorldLoaded(WorldEvent e) { blown = Actor.Spawn(\"WindBlown\", (1024, "
	     "1024, "
	     "0)); blown.CurSector.special = 42; } override void WorldTick() { if (level.maptime == 20) "
	     "Console.Printf(blown.pos.x > 1034 && blown.pos.y == 1024 ? \"wind pushed east\" : \"wind left it "
	     "%f\", blown.pos.x); }",
	     "wind pushed east", "wind left it"},
	    {"a floor that kills monsters kills a shootable thing standing on it",
	     "class Victim : Actor { Default { Health 10; +SHOOTABLE; Radius 8; Height 16; } States { Spawn: "
	     "TNT1 A "
	     "-1; Stop; Death: TNT1 A -1 A_Log(\"the floor killed it\"); Stop; } }",
	     "override void WorldLoaded(WorldEvent e) { let v = Actor.Spawn(\"Victim\", (1024, 1024, 0)); "
	     "v.CurSector.Flags |= 0x4000; }",
	     "the floor killed it", nullptr},
	    {"a destructible missile killed in flight explodes",
	     "class DyingShot : Actor { Default { Health 1; Radius 4; Height 4; Speed 0; +MISSILE; +SHOOTABLE; "
	     "+NOGRAVITY; +NOBLOCKMAP; } States { Spawn: TNT1 A 1 A_Die; TNT1 A 1 A_Log(\"STILL IN SPAWN\"); "
	     "Loop; "
	     "Death: TNT1 A -1 A_Log(\"SHOT EXPLODED\"); Stop; } }",
	     "override void WorldLoaded(WorldEvent e) { Actor.Spawn(\"DyingShot\", (1024, 1024, 64)); }",
	     "SHOT EXPLODED", nullptr},
	    {"centerview brings a raised view back level", "",
	     "override void WorldTick() { let mo = players[consoleplayer].mo; if (level.maptime == 1) mo.pitch = "
	     "30; "
	     "if (level.maptime == 60) Console.Printf(\"pitch %.2f\", mo.pitch); }",
	     "pitch 0.00", nullptr, "wait 10; centerview; wait 80; quit"},
	    {"a player's line-of-sight check aims over 2048 units straight ahead",
	     "class FarTarget : Actor { Default { Health 100; Radius 16; Height 56; +SHOOTABLE; +SOLID; } States "
	     "{ "
	     "Spawn: TNT1 A -1; Stop; } }",
	     "override void WorldLoaded(WorldEvent e) { Actor.Spawn(\"FarTarget\", (1564, 1024, 0)); } override "
	     "void "
	     "WorldTick() { if (level.maptime == 5) Console.Printf(\"in sight %d\", "
	     "players[consoleplayer].mo.CheckIfTargetInLOS()); }",
	     "in sight 1", nullptr},
	    {"the no-momentum cheat stops the body at once", "",
	     "override void WorldTick() { let mo = players[consoleplayer].mo; if (level.maptime == 5) { "
	     "players[consoleplayer].cheats |= 4; mo.vel = (10, 0, 0); } if (level.maptime == 7) "
	     "Console.Printf(\"momentum %.2f\", mo.vel.x); }",
	     "momentum 0.00", nullptr},
	    {"a player pressing on through thick sludge keeps its crawl", "",
	     "override void WorldLoaded(WorldEvent e) { let s = players[consoleplayer].mo.CurSector; s.friction "
	     "= "
	     "0.5; s.movefactor = 0.0005; s.Flags |= 0x10; } override void WorldTick() { if (level.maptime == "
	     "50) "
	     "Console.Printf(players[consoleplayer].mo.vel.x > 0.04 ? \"crawls on\" : \"stopped dead\"); }",
	     "crawls on", "stopped dead", "wait 5; +forward; wait 60; quit"},
	    {"a STEALTH actor's style gives up drawing at full opacity, so that its fading shows",
	     "class Sneak : Actor { Default { +STEALTH } States { Spawn: TNT1 A -1; Stop; } }",
	     "Actor sneak; override void WorldLoaded(WorldEvent e) { sneak = Actor.Spawn(\"Sneak\", (512, 1024, "
	     "0)); } override void WorldTick() { if (level.maptime == 5) Console.Printf(\"stealth style %d\", "
	     "sneak.GetRenderStyle()); }",
	     "stealth style 6", nullptr},
	    {"a charge that comes to rest goes to See, or Idle without one; a dormant charger stays idle",
	     // Frames tell the states apart: A spawn, B see, C idle.
	     "class Hunter : Actor { States { Spawn: TNT1 A 5; Loop; See: TNT1 B 5; Loop; Idle: TNT1 C 5; Loop; "
	     "} "
	     "}\nclass Lurker : Actor { States { Spawn: TNT1 A 5; Loop; Idle: TNT1 C 5; Loop; } }",
	     "Actor hunter, lurker, sleeper; Actor Charger(Class<Actor> type, double y, bool dormant) { let a = "
	     "Actor.Spawn(type, (512, y, 0)); a.bSkullFly = true; a.bDormant = dormant; a.Vel = (0, 0, 0); "
	     "return a; } override void WorldTick() { if (level.maptime == 5) { hunter = Charger(\"Hunter\", "
	     "900, false); lurker = Charger(\"Lurker\", 1000, false); sleeper = Charger(\"Hunter\", 1100, "
	     "true); } if (level.maptime == 7) Console.Printf(\"stopped %d%d%d frames %d %d %d sleeper tics "
	     "%d\", hunter.bSkullFly, lurker.bSkullFly, sleeper.bSkullFly, hunter.frame, lurker.frame, "
	     "sleeper.frame, sleeper.tics); }",
	     "stopped 000 frames 1 2 2 sleeper tics -1", nullptr},
	    {"a player's body the water covers whole is fully under, though its eyes are above its top", "",
	     "override void WorldTick() { let mo = players[consoleplayer].mo; if (level.maptime == 3) { "
	     "mo.CurSector.MoreFlags |= 0x20; mo.A_SetSize(-1, 16); } if (level.maptime == 6) "
	     "Console.Printf(\"water level %d\", mo.waterlevel); }",
	     "water level 3", nullptr},
	    // Last: the rule is kept in the configuration for the runs after it.
	    {"compat_wallrun holds a player's body to the step limit on dry land", "", PushedPlayer,
	     "held to the limit", "ran free", "wait 40; quit", "+compat_wallrun 1"},
	};

	class ActorTicBinary : public FModRunTest
	{
	};

	TEST_F(ActorTicBinary, EachStepOfTheTicActsInTheGame)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// A 2048-unit room, the player at its west side facing east.
		testsupport::WriteRoomMap(Home / "room.wad", 2048, {{1, 64, 1024, 0}});
		Write("MAPINFO", "GameInfo { AddEventHandlers = \"TicCase\" }\n");
		for (const FTicCase &c : TicCases)
		{
			SCOPED_TRACE(c.What);
			Write("KSCRIPT", std::string("version \"4.13\"\n") + c.Classes +
			                     "\nclass TicCase : EventHandler { " + c.Handler + " }\n");
			std::ofstream(Home / "run.cfg") << c.Commands << "\n";
			const testsupport::FCommandResult r = Run("'" + (Home / "room.wad").string() + "' -nosound " +
			                                          c.Args + " +map MAP01 -exec run.cfg");
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
			EXPECT_NE(r.Output.find(c.Expect), std::string::npos) << r.Output;
			if (c.Absent != nullptr)
			{
				EXPECT_EQ(r.Output.find(c.Absent), std::string::npos) << r.Output;
			}
		}
	}

	// A swimmer pressing forward against the line of a ledge too high to step onto rises at its
	// climbing speed and gets out onto it.
	TEST_F(ActorTicBinary, ASwimmerPressingAgainstALedgeClimbsOutOfTheWater)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// A pool (x 0..256, floor 0, tag 1) under deep water 40 high, which a control sector
		// (x 600..664) gives it, beside a ledge (x 256..512, floor 48); the player in the pool
		// faces the ledge.
		std::string map = "namespace = \"Korva\";\n";
		for (const char *v :
		     {"0.0; y = 0.0", "256.0; y = 0.0", "512.0; y = 0.0", "512.0; y = 256.0", "256.0; y = 256.0",
		      "0.0; y = 256.0", "600.0; y = 0.0", "600.0; y = 64.0", "664.0; y = 64.0", "664.0; y = 0.0"})
			map += std::string("vertex { x = ") + v + "; }\n";
		for (const char *floor : {"0; id = 1", "48", "40"})
			map += std::string("sector { heightfloor = ") + floor +
			       "; heightceiling = 256; texturefloor = \"FLOOR0_1\"; textureceiling = \"CEIL1_1\"; "
			       "lightlevel = "
			       "160; }\n";
		// Clockwise, so that each wall faces into its sector; the control sector's first line
		// (Transfer_Heights, under water) makes the pool's water.
		const int walls[][3] = {{0, 5, 0}, {5, 4, 0}, {4, 3, 1}, {3, 2, 1}, {2, 1, 1},
		                        {1, 0, 0}, {6, 7, 2}, {7, 8, 2}, {8, 9, 2}, {9, 6, 2}};
		int side = 0;
		for (const auto &w : walls)
		{
			map += "linedef { v1 = " + std::to_string(w[0]) + "; v2 = " + std::to_string(w[1]) +
			       "; sidefront = " + std::to_string(side++) + "; blocking = true;" +
			       (w[0] == 6 ? " special = 209; arg0 = 1; arg1 = 8;" : "") + " }\n";
			map += "sidedef { sector = " + std::to_string(w[2]) + "; texturemiddle = \"STARTAN2\"; }\n";
		}
		map += "linedef { v1 = 4; v2 = 1; sidefront = " + std::to_string(side) +
		       "; sideback = " + std::to_string(side + 1) +
		       "; twosided = true; }\n"
		       "sidedef { sector = 0; texturebottom = \"STARTAN2\"; } sidedef { sector = 1; }\n"
		       "thing { x = 200; y = 128; type = 1; angle = 0; skill1 = true; skill2 = true; skill3 = true; "
		       "skill4 = true; skill5 = true; single = true; coop = true; dm = true; }\n";
		testsupport::WriteWad(Home / "pool.wad", {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}});
		Write("MAPINFO", "GameInfo { AddEventHandlers = \"TicCase\" }\n");
		Write("KSCRIPT",
		      "version \"4.13\"\nclass TicCase : EventHandler { override void WorldTick() { let mo "
		      "= players[consoleplayer].mo; if (level.maptime == 60) Console.Printf(mo.pos.x > 256 && "
		      "mo.pos.z >= 48 ? \"climbed out\" : \"still in the pool at %f %f\", mo.pos.x, mo.pos.z); } "
		      "}\n");
		std::ofstream(Home / "run.cfg") << "wait 5; +forward; wait 80; quit\n";
		const testsupport::FCommandResult r =
		    Run("'" + (Home / "pool.wad").string() + "' -nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("climbed out"), std::string::npos) << r.Output;
	}

	// A swimmer in water whose floor has a terrain of its own friction is held by that friction,
	// across and down, as a walker on that floor would be: 0.5 in the terrain's units keeps about
	// 0.86 of the speed a tic, where plain water keeps 0.90625.
	TEST_F(ActorTicBinary, WaterOverAFloorOfTerrainFrictionHoldsASwimmerByIt)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		testsupport::WriteRoomMap(Home / "room.wad", 1024, {{1, 64, 512, 0}});
		Write("TERRAIN", "terrain Mud\n{\n\tfriction 0.5\n}\nfloor FLOOR0_1 Mud\n");
		Write("MAPINFO", "GameInfo { AddEventHandlers = \"TicCase\" }\n");
		// The whole room under water from tic 3; at tic 5 the body swims east at the water's
		// limit of 7.5 and sinks at 5, and the next tic shows what one tic of friction left.
		Write("KSCRIPT",
		      "version \"4.13\"\nclass TicCase : EventHandler { override void WorldTick() { let mo = "
		      "players[consoleplayer].mo; if (level.maptime == 3) mo.CurSector.MoreFlags |= 0x20; if "
		      "(level.maptime == 5) { mo.SetZ(40); mo.vel = (7.5, 0, -5); } if (level.maptime == 6) "
		      "Console.Printf(mo.waterlevel == 3 && mo.vel.x < 6.6 && mo.vel.z > -4.4 ? \"held by the "
		      "mud\" : \"slipped by %d %f %f\", mo.waterlevel, mo.vel.x, mo.vel.z); } }\n");
		std::ofstream(Home / "run.cfg") << "wait 10; quit\n";
		const testsupport::FCommandResult r =
		    Run("'" + (Home / "room.wad").string() + "' -nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("held by the mud"), std::string::npos) << r.Output;
	}

	// -debugfile's file follows each player's think: its tic, position, angle and command.
	TEST_F(ActorTicBinary, TheDebugFileTakesALineForEveryThinkOfThePlayer)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		testsupport::WriteRoomMap(Home / "room.wad", 512, {{1, 64, 256, 0}});
		std::ofstream(Home / "run.cfg") << "wait 10; quit\n";
		const testsupport::FCommandResult r =
		    Run("'" + (Home / "room.wad").string() + "' -nosound -debugfile +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		std::ifstream in(Home / "debug0.txt");
		const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		// The body stands at its start, facing east, and the command moves nothing.
		EXPECT_NE(text.find("tic 1 for pl 0: (64.000000, 256.000000, "), std::string::npos) << text;
		EXPECT_NE(text.find(", 0.000000) b:2000000 p:0 y:0 f:0 s:0 u:0\n"), std::string::npos) << text;
	}
} // namespace
