// The tarvex program with add-on monsters that give A_Chase only its flags, as released add-ons
// write it (A_Chase(flags: CHF_FASTCHASE)): the flags act, and the monsters still attack with
// their class's own states.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	TEST(ChaseFlagsBinary, FlagsGivenWithoutLabelsActAndTheClassStatesStillAttack)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_chaseflags_");
		std::filesystem::create_directories(home / "fixture");
		std::ofstream(home / "fixture/KSCRIPT") << R"(version "4.13"
class ChaseTester : Actor
{
	Default { Health 1000; Radius 20; Height 56; Speed 8; +SOLID +SHOOTABLE +ISMONSTER }
}
class StayingChaser : ChaseTester
{
	States { Spawn: TROO A 2 A_Chase(flags: CHF_DONTMOVE); Loop; }
}
class StrafingChaser : ChaseTester
{
	int Shots;
	double Fastest;
	override void Tick()
	{
		Super.Tick();
		Fastest = max(Fastest, Vel.xy.Length());
	}
	States
	{
	Spawn: TROO A 2 A_Chase(flags: CHF_FASTCHASE); Loop;
	Missile: TROO A 2 { Shots++; } Goto Spawn;
	}
}
class ChaseProbe : EventHandler
{
	Actor Staying;
	StrafingChaser Strafing;
	vector2 Start;
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (level.maptime == 2 && mo != null)
		{
			Staying = Actor.Spawn("StayingChaser", mo.Vec3Angle(300, mo.angle + 180));
			Strafing = StrafingChaser(Actor.Spawn("StrafingChaser", mo.Vec3Angle(192, mo.angle)));
			if (Staying != null) Start = Staying.pos.xy;
			if (Staying != null) Staying.target = mo;
			if (Strafing != null) Strafing.target = mo;
		}
		if (level.maptime == 300 && Staying != null && Strafing != null)
			Console.Printf("staying moved %.1f, strafing peak speed %.0f, shots %d",
				(Staying.pos.xy - Start).Length(), Strafing.Fastest, Strafing.Shots);
	}
}
)";
		std::ofstream(home / "fixture/MAPINFO") << "gameinfo\n{\n\tAddEventHandlers = \"ChaseProbe\"\n}\n";
		std::ofstream(home / "run.cfg") << "god; wait 320; quit\n";
		const testsupport::FCommandResult r = testsupport::FixtureMap01Run("", home).Run();
		std::filesystem::remove_all(home);
		EXPECT_EQ(r.Status, 0) << r.Output;
		const size_t at = r.Output.find("staying moved ");
		ASSERT_NE(at, std::string::npos) << r.Output;
		double moved = -1, peak = -1;
		int shots = -1;
		ASSERT_EQ(std::sscanf(r.Output.c_str() + at, "staying moved %lf, strafing peak speed %lf, shots %d",
		                      &moved, &peak, &shots),
		          3)
		    << r.Output;
		// CHF_DONTMOVE keeps the monster on its spot however long it chases.
		EXPECT_EQ(moved, 0.0) << r.Output;
		// CHF_FASTCHASE throws the monster sideways at 13 units a tic; walking gives it no speed.
		EXPECT_GE(peak, 12.0) << r.Output;
		// The labels left out stand for the class's own melee and missile states.
		EXPECT_GT(shots, 0) << r.Output;
	}
} // namespace
