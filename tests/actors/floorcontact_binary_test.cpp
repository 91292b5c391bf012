// Floors and water under actors in the running program: an icy floor under any part of an
// actor's box keeps it sliding, an actor over the edge of a liquid floor sinks only as far as the
// shallowest floor under its box lets it, a map thing placed above a liquid floor keeps its feet,
// a splash of sound alone is heard where an actor landed, a surface over an actor's middle is
// only grazed, a swimmer that presses a move key holds its depth while one that lets go sinks, an
// actor whose own Tick leaves out the native one still runs its first state's no-delay action
// when it asks, a script asks whether a spot is liquid, and a walker makes the floor's step
// sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "roommap.h"
#include "roommapprobe.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"
#include "wavefile.h"

namespace
{
	bool HaveFreedoom2()
	{
		return std::filesystem::exists(std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad");
	}

	// The west room (x 0..256) has a liquid floor that hides 10 units of a wader's feet; the
	// east room (x 256..512) a dry one. Both floors are at 0.
	std::string WetAndDryRooms()
	{
		std::string map = testsupport::TwoRoomTextMap("heightfloor = 0; heightceiling = 128;",
		                                              "heightfloor = 0; heightceiling = 128;");
		const std::string wet = "texturefloor = \"FLOOR0_1\"";
		const size_t east = map.find(wet, map.find(wet) + wet.size());
		EXPECT_NE(east, std::string::npos);
		if (east != std::string::npos) map.replace(east, wet.size(), "texturefloor = \"FLOOR4_8\"");
		map += "thing { x = 64.0; y = 64.0; type = 1; skill1 = true; skill2 = true; skill3 = true; "
		       "skill4 = true; skill5 = true; single = true; }\n";
		return map;
	}

	const char *const Terrain = "terrain Wet { footclip 10 liquid }\nfloor FLOOR0_1 Wet\n";
} // namespace

TEST(FloorContactBinary, AnIcyFloorUnderAnyPartOfTheBoxKeepsASliderGoing)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	// The east room is made icy; sliders at rest get a push of 4 and are read a tic later.
	std::string map = testsupport::TwoRoomTextMap("heightfloor = 0; heightceiling = 128;",
	                                              "heightfloor = 0; heightceiling = 128; id = 1;");
	map += "thing { x = 64.0; y = 32.0; type = 1; skill1 = true; skill2 = true; skill3 = true; "
	       "skill4 = true; skill5 = true; single = true; }\n";
	const std::string probe =
	    R"(class Slider : Actor { Default { Radius 16; Height 32; } States { Spawn: TNT1 A -1; Stop; } }
class Probe : EventHandler
{
	Actor west, edge, east;

	override void WorldTick()
	{
		if (level.maptime == 1) level.ExecuteSpecial(219, null, null, false, 1, 200);
		if (level.maptime == 3)
		{
			west = Actor.Spawn("Slider", (128, 64, 0));
			edge = Actor.Spawn("Slider", (250, 64, 0));
			east = Actor.Spawn("Slider", (384, 64, 0));
			double f, mf;
			[f, mf] = west.GetFriction();
			double fe, mfe;
			[fe, mfe] = edge.GetFriction();
			double fi, mfi;
			[fi, mfi] = east.GetFriction();
			Console.Printf("friction plain %d edge as ice %d ice slippery %d", f == 0.90625, fe == fi, fi > 0.91);
			west.Vel.x = 4;
			edge.Vel.y = 4;
			east.Vel.x = 4;
		}
		if (level.maptime == 4)
			Console.Printf("kept %d %d %d", int(west.Vel.x * 1000), int(edge.Vel.y * 1000) == int(east.Vel.x * 1000),
			               east.Vel.x > 3.7);
	}
}
)";
	const auto r = testsupport::RunMapWithProbe("tarvex_icefloor_", map, probe, "wait 8");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("friction plain 1 edge as ice 1 ice slippery 1\n"), std::string::npos)
	    << r.Output;
	EXPECT_NE(r.Output.find("kept 3625 1 1\n"), std::string::npos) << r.Output;
}

TEST(FloorContactBinary, AnActorsOwnTickRunsItsNoDelayActionThroughCheckNoDelay)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	const std::string probe = R"(class Sleeper : Actor
{
	States { Spawn: TNT1 A -1 NoDelay { Console.Printf("woke up"); } Stop; }
	override void Tick()
	{
		Console.Printf("first asks %d", CheckNoDelay());
		Console.Printf("second asks %d", CheckNoDelay());
		Destroy();
	}
}
class Probe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime == 2) Actor.Spawn("Sleeper", (64, 64, 0));
	}
}
)";
	const auto r = testsupport::RunMapWithProbe("tarvex_checknodelay_", WetAndDryRooms(), probe, "wait 6");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("woke up\nfirst asks 1\nsecond asks 1\n"), std::string::npos) << r.Output;
}

TEST(FloorContactBinary, AnActorOverTheEdgeOfALiquidFloorTakesTheShallowestClip)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	const std::string probe =
	    R"(class Wader : Actor { Default { Radius 16; Height 32; +FLOORCLIP } States { Spawn: TNT1 A -1; Stop; } }
class Probe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 2) return;
		// Its centre is over the liquid either way; the second one's box reaches the dry floor.
		let inside = Actor.Spawn("Wader", (128, 64, 0));
		let edge = Actor.Spawn("Wader", (250, 64, 0));
		Console.Printf("clips %d %d", int(inside.Floorclip), int(edge.Floorclip));
	}
}
)";
	const auto r = testsupport::RunMapWithProbe("tarvex_floorclipedge_", WetAndDryRooms(), probe, "wait 6",
	                                            "", {{"TERRAIN", Terrain}});
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("clips 10 0\n"), std::string::npos) << r.Output;
}

// An add-on asks whether a spot is water: the liquid west floor says yes, the dry east one no.
TEST(FloorContactBinary, AScriptAsksHitWaterWhetherASpotIsLiquid)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	const std::string probe =
	    R"(class Dipper : Actor { Default { Radius 16; Height 32; } States { Spawn: TNT1 A -1; Stop; } }
class Probe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 2) return;
		let wet = Actor.Spawn("Dipper", (128, 64, 0));
		let dry = Actor.Spawn("Dipper", (384, 64, 0));
		Console.Printf("liquid %d %d", wet.HitWater(wet.CurSector, wet.pos, false, false, true),
			dry.HitWater(dry.CurSector, dry.pos));
		// Checked from above, a surface at the dipper's feet is met; one over its middle (16 up)
		// is only grazed.
		Console.Printf("surface %d %d", wet.HitWater(wet.CurSector, (128, 64, 0), true),
			wet.HitWater(wet.CurSector, (128, 64, 64), true));
	}
}
)";
	const auto r = testsupport::RunMapWithProbe("tarvex_hitwater_", WetAndDryRooms(), probe, "wait 6", "",
	                                            {{"TERRAIN", Terrain}});
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("liquid 1 0\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("surface 1 0\n"), std::string::npos) << r.Output;
}

TEST(FloorContactBinary, ASwimmerPressingAMoveKeyHoldsItsDepth)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	// The player's body in deep water, above its floor and at rest, falls for one tic with the
	// keys as given: the water slows a fall to an eighth, and a swimmer that moves does not fall.
	const std::string probe = R"(class Probe : EventHandler
{
	double Fall(int forward, int side)
	{
		let mo = players[0].mo;
		mo.SetOrigin((64, 64, 64), false);
		mo.waterlevel = 2;
		mo.Vel = (0, 0, 0);
		players[0].cmd.forwardmove = forward;
		players[0].cmd.sidemove = side;
		mo.FallAndSink(0.25, mo.floorz);
		players[0].cmd.forwardmove = 0;
		players[0].cmd.sidemove = 0;
		return mo.Vel.z;
	}

	override void WorldTick()
	{
		if (level.maptime != 2) return;
		Console.Printf("falls %.5f %.5f %.5f", Fall(0, 0), Fall(3200, 0), Fall(0, -2560));
	}
}
)";
	const auto r = testsupport::RunMapWithProbe("tarvex_swimfall_", WetAndDryRooms(), probe, "wait 6");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("falls -0.03125 0.00000 0.00000\n"), std::string::npos) << r.Output;
}

TEST(FloorContactBinary, ASplashOfSoundAloneIsHeardWhereTheActorLanded)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	// The liquid's splash has a sound and no actors; a stone dropped into it is the only sound of
	// the run, mixed by OpenAL Soft's wave writer.
	const std::string terrain = "splash Hiss { sound weapons/pistol smallsound weapons/pistol }\n"
	                            "terrain Wet { splash Hiss liquid }\nfloor FLOOR0_1 Wet\n";
	const std::string probe =
	    R"(class Stone : Actor { Default { Radius 8; Height 8; Mass 100; } States { Spawn: TNT1 A -1; Stop; } }
class Probe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 10) return;
		let stone = Actor.Spawn("Stone", (128, 64, 64));
		stone.Vel.z = -10;
	}
}
)";
	for (const bool splash : {true, false})
	{
		const std::filesystem::path home = testsupport::MakeHome("tarvex_splashsound_");
		testsupport::WriteWad(home / "level.wad",
		                      {{"MAP01", ""}, {"TEXTMAP", WetAndDryRooms()}, {"ENDMAP", ""}});
		std::filesystem::create_directories(home / "probe");
		std::ofstream(home / "probe/KSCRIPT") << "version \"4.13\"\n" << probe;
		std::ofstream(home / "probe/MAPINFO") << "gameinfo { AddEventHandlers = \"Probe\" }\n";
		std::ofstream(home / "probe/TERRAIN") << (splash ? terrain : std::string());
		std::ofstream(home / "run.cfg") << "wait 80; quit\n";
		const auto conf = testsupport::WriteWaveConfig(home, false, 22050, 8, home / "out.wav");
		const auto r = testsupport::FProgramRun(
		                   "-nomusic -iwad freedoom2.wad -file level.wad probe +map MAP01 -exec run.cfg")
		                   .TimeLimit(120)
		                   .Home(home)
		                   .Environment("ALSOFT_DRIVERS=wave ALSOFT_CONF='" + conf.string() + "'")
		                   .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		const testsupport::WaveData wave = testsupport::ReadWave((home / "out.wav").string());
		ASSERT_TRUE(wave.Valid) << r.Output;
		int loudest = 0;
		for (const int16_t sample : wave.Samples)
			loudest = std::max(loudest, std::abs(int(sample)));
		// Without a splash the landing is silent; the control run shows nothing else is heard.
		EXPECT_EQ(loudest > 1000, splash) << loudest;
		if (!HasFailure()) std::filesystem::remove_all(home);
	}
}

// A terrain's step sounds are made by the player walking on it, left and right in turn, each
// walking step time (0.5 s: 17 tics); standing still makes none.
TEST(FloorContactBinary, ThePlayerWalkingOnATerrainWithStepsMakesItsStepSounds)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	const std::string terrain =
	    "terrain Gravel { stepvolume 0.5 walkingsteptime 0.5 runningsteptime 0.25 "
	    "leftstepsounds step/left rightstepsounds step/right }\nfloor FLOOR0_1 Gravel\n";
	const std::string probe = R"(class Probe : EventHandler
{
	int Lefts, Rights, Still;
	bool WasLeft, WasRight;
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (mo == null) return;
		bool left = mo.IsActorPlayingSound(CHAN_AUTO, "step/left");
		bool right = mo.IsActorPlayingSound(CHAN_AUTO, "step/right");
		if (left && !WasLeft) Lefts++;
		if (right && !WasRight) Rights++;
		if ((left || right) && level.maptime < 20) Still++;
		WasLeft = left;
		WasRight = right;
		if (level.maptime == 75) Console.Printf("steps still %d left %d right %d", Still, Lefts, Rights);
	}
}
)";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_stepsounds_");
	testsupport::WriteWad(
	    home / "level.wad",
	    {{"MAP01", ""}, {"TEXTMAP", testsupport::RoomTextMap(2048, {{1, 64, 1024}})}, {"ENDMAP", ""}});
	std::filesystem::create_directories(home / "probe");
	std::ofstream(home / "probe/KSCRIPT") << "version \"4.13\"\n" << probe;
	std::ofstream(home / "probe/MAPINFO") << "gameinfo { AddEventHandlers = \"Probe\" }\n";
	std::ofstream(home / "probe/TERRAIN") << terrain;
	std::ofstream(home / "probe/SNDINFO") << "step/left dspistol\nstep/right dsshotgn\n";
	std::ofstream(home / "run.cfg") << "wait 20; +forward\nwait 70; -forward\nwait 80; quit\n";
	const auto conf = testsupport::WriteWaveConfig(home, false, 22050, 8, home / "out.wav");
	const auto r = testsupport::FProgramRun("-nomusic -iwad freedoom2.wad -file level.wad probe +cl_run 0 "
	                                        "+map MAP01 -exec run.cfg")
	                   .TimeLimit(120)
	                   .Home(home)
	                   .Environment("ALSOFT_DRIVERS=wave ALSOFT_CONF='" + conf.string() + "'")
	                   .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	// Walking from tic 20 to 70, steps fall on the tics that are multiples of 17: 34 (left), 51
	// (right) and 68 (left).
	EXPECT_NE(r.Output.find("steps still 0 left 2 right 1\n"), std::string::npos) << r.Output;
	if (!HasFailure()) std::filesystem::remove_all(home);
}

TEST(FloorContactBinary, AMapThingPlacedAboveALiquidFloorKeepsItsFeet)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	std::string map = WetAndDryRooms();
	for (const char *height : {"0.0", "32.0"})
		map += std::string("thing { x = 128.0; y = 64.0; height = ") + height +
		       "; type = 20001; skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; "
		       "single = true; }\n";
	const char *const probe = R"(version "4.13"
class Wader : Actor { Default { Radius 16; Height 32; +FLOORCLIP +NOGRAVITY } States { Spawn: TNT1 A -1; Stop; } }
class Probe : EventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		let it = ThinkerIterator.Create("Wader");
		Actor wader;
		while ((wader = Actor(it.Next())) != null)
			Console.Printf("wader at %d clipped %d", int(wader.pos.z), int(wader.Floorclip));
	}
}
)";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_mapthingclip_");
	testsupport::WriteWad(home / "level.wad", {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}});
	std::filesystem::create_directories(home / "probe");
	std::ofstream(home / "probe/KSCRIPT") << probe;
	std::ofstream(home / "probe/MAPINFO") << "gameinfo { AddEventHandlers = \"Probe\" }\n"
	                                         "doomednums { 20001 = Wader }\n";
	std::ofstream(home / "probe/TERRAIN") << Terrain;
	std::ofstream(home / "run.cfg") << "wait 3; quit\n";
	const auto r = testsupport::FProgramRun(
	                   "-nosound -iwad freedoom2.wad -file level.wad probe +map MAP01 -exec run.cfg")
	                   .Home(home)
	                   .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("wader at 0 clipped 10\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("wader at 32 clipped 0\n"), std::string::npos) << r.Output;
	if (!HasFailure()) std::filesystem::remove_all(home);
}

TEST(FloorContactBinary, AMapThingPlacedOnABridgeOfMiddleTextureStaysOnIt)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	// The line between the rooms is a bridge: its 128-unit middle texture stands on the floor and
	// is solid. A crate is placed 128 units up on the bridge, straddling the line.
	std::string map =
	    testsupport::TwoRoomTextMap("heightfloor = 0; heightceiling = 256;",
	                                "heightfloor = 0; heightceiling = 256;", "texturemiddle = \"STARTAN2\";");
	testsupport::ReplaceOnce(map, "sidedef { sector = 0; }",
	                         "sidedef { sector = 0; texturemiddle = \"STARTAN2\"; }");
	testsupport::ReplaceOnce(map, "twosided = true;",
	                         "twosided = true; midtex3d = true; dontpegbottom = true;");
	const char *skills =
	    " skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true;";
	map += std::string("thing { x = 32.0; y = 32.0; type = 1;") + skills + " }\n";
	map += std::string("thing { x = 256.0; y = 64.0; height = 128.0; type = 20001;") + skills + " }\n";
	const std::string probe =
	    R"(class Crate : Actor { Default { Radius 16; Height 16; +SOLID } States { Spawn: TNT1 A -1; Stop; } }
class Probe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 20) return;
		let it = ThinkerIterator.Create("Crate");
		Actor crate;
		while ((crate = Actor(it.Next())) != null)
			Console.Printf("crate at %d on %d", int(crate.pos.z), int(crate.floorz));
	}
}
)";
	const auto r = testsupport::RunMapWithProbe(
	    "tarvex_bridgething_", map, probe, "wait 25", "",
	    {{"MAPINFO", "gameinfo { AddEventHandlers = \"Probe\" }\ndoomednums { 20001 = Crate }\n"}});
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("crate at 128 on 128\n"), std::string::npos) << r.Output;
}
