// The position-check record in the running program: a script keeps one in a local, hands it to
// CheckPosition, CheckMove and TryMove on a room with a raised room beside it, and prints what the
// checks found; a ripper's record rips an actor once until ClearLastRipped forgets it; both actors of
// a meeting are asked whether they collide and a refused mover is told whom it met, a monster's
// step as often as it looks; a monster on a bridge steps along it, and a monster's step finds the
// floor as it was before a collision hook changed it, and one that may jump rises towards a ledge
// too high to step onto.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"
#include "roommap.h"

namespace
{
	// Room L (sector 0: x 0..256, floor 0, ceiling 128) beside room R (sector 1: x 256..512,
	// floor 16, ceiling 112).
	std::string StepMap()
	{
		std::string text = testsupport::TwoRoomTextMap("heightfloor = 0; heightceiling = 128;",
		                                               "heightfloor = 16; heightceiling = 112;",
		                                               "texturebottom = \"STARTAN2\";");
		const char *skills =
		    " skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true;";
		text += std::string("thing { x = 32.0; y = 32.0; type = 1;") + skills + " }\n";
		text += std::string("thing { x = 128.0; y = 100.0; type = 9001;") + skills + " }\n";
		return text;
	}

	const char *const Probe = R"(version "4.13"
class CheckPosMover : Actor { Default { Radius 16; Height 32; +SOLID } States { Spawn: TNT1 A -1; Stop; } }
class CheckPosPost : Actor { Default { Radius 16; Height 56; Health 1000; +SOLID +SHOOTABLE } States { Spawn: TNT1 A -1; Stop; } }
class CheckPosRipper : Actor { Default { Radius 8; Height 8; Damage 5; Projectile; +RIPPER } States { Spawn: TNT1 A -1; Stop; } }
class CheckPosGhostPost : CheckPosPost
{
	override bool CanCollideWith(Actor other, bool passive)
	{
		Console.Printf("ghost asked by %s passive %d", other.GetClassName(), passive);
		return false;
	}
}
class CheckPosPicky : CheckPosMover
{
	override bool CanCollideWith(Actor other, bool passive)
	{
		Console.Printf("picky asks of %s passive %d", other.GetClassName(), passive);
		return true;
	}
}
class CheckPosBumper : CheckPosMover
{
	override void CollidedWith(Actor other, bool passive)
	{
		Console.Printf("bumper collided with %s passive %d", other.GetClassName(), passive);
	}
}
class CheckPosProbe : MapSpot replaces MapSpot
{
	bool done;

	String Found(FCheckPosition tm)
	{
		return String.Format("floorz %d ceilingz %d dropoffz %d sectors %d %d %d",
		                     int(tm.floorz), int(tm.ceilingz), int(tm.dropoffz), tm.cursector ? tm.cursector.Index() : -1,
		                     tm.floorsector ? tm.floorsector.Index() : -1,
		                     tm.ceilingsector ? tm.ceilingsector.Index() : -1);
	}

	override void Tick()
	{
		Super.Tick();
		if (done) return;
		done = true;
		let mover = Spawn("CheckPosMover", (64, 64, 0));
		let post = Spawn("CheckPosPost", (400, 64, 16));
		FCheckPosition tm;
		bool ok = mover.CheckPosition((300, 64), false, tm);
		Console.Printf("inside %d %s thing %d pos %g,%g", ok, Found(tm), tm.thing == mover, tm.pos.x, tm.pos.y);
		ok = mover.CheckPosition((256, 64), false, tm);
		Console.Printf("straddling %d %s", ok, Found(tm));
		ok = mover.CheckPosition((390, 64), false, tm);
		Console.Printf("blocked %d blocker %d", ok, mover.BlockingMobj == post);
		ok = mover.CheckMove((300, 64), 0, tm);
		Console.Printf("checkmove %d %s at %g", ok, Found(tm), mover.pos.x);
		ok = mover.TryMove((300, 64), 0, false, tm);
		Console.Printf("trymove %d %s at %g", ok, Found(tm), mover.pos.x);
		ok = mover.TryMove((64, 64), 0);
		Console.Printf("trymove without a record %d at %g", ok, mover.pos.x);

		let ripper = Spawn("CheckPosRipper", (200, 64, 24));
		FCheckPosition rip;
		Console.Printf("fresh ripping %d step %d group %d push %d", rip.DoRipping, rip.portalstep, rip.portalgroup, rip.PushTime);
		rip.DoRipping = true;
		int before = post.health;
		ripper.CheckPosition((400, 64), false, rip);
		int first = post.health;
		ripper.CheckPosition((400, 64), false, rip);
		int second = post.health;
		rip.ClearLastRipped();
		ripper.CheckPosition((400, 64), false, rip);
		int third = post.health;
		Console.Printf("rips %d %d %d", first < before, second < first, third < second);
		ripper.Destroy();

		// Each side of a meeting is asked whether they collide, the mover first; a refusal by
		// either lets the move through.
		let ghost = Spawn("CheckPosGhostPost", (460, 64, 16));
		ok = mover.CheckPosition((460, 64), false, tm);
		Console.Printf("through the ghost %d", ok);
		let picky = Spawn("CheckPosPicky", (64, 100, 0));
		ok = picky.CheckPosition((400, 64), false, tm);
		Console.Printf("picky at the post %d", ok);
		ok = picky.CheckPosition((460, 64), false, tm);
		Console.Printf("picky through the ghost %d", ok);

		// A move refused by an actor tells the mover's class, which answers, whom it met.
		let bumper = Spawn("CheckPosBumper", (64, 30, 0));
		ok = bumper.TryMove((390, 64), 0);
		Console.Printf("bumper moved %d", ok);
	}
}
)";

	// A monster's step onto the spot of an actor that lets it through: the step's check asks the
	// actor, and so does the look for an actor in the way as the monster settles on its floor.
	const char *const StepProbe = R"(version "4.13"
class StepWalker : Actor { Default { Radius 16; Height 32; Speed 8; +SOLID } States { Spawn: TNT1 A -1; Stop; } }
class StepGhost : Actor
{
	Default { Radius 16; Height 56; +SOLID }
	States { Spawn: TNT1 A -1; Stop; }
	override bool CanCollideWith(Actor other, bool passive)
	{
		Console.Printf("ghost asked by %s passive %d", other.GetClassName(), passive);
		return false;
	}
}
class StepProbe : MapSpot replaces MapSpot
{
	bool done;

	override void Tick()
	{
		Super.Tick();
		if (done) return;
		done = true;
		let walker = Spawn("StepWalker", (64, 64, 0));
		Spawn("StepGhost", (100, 64, 0));
		// Exactly on the floor, as a monster that walks there stands.
		walker.SetZ(walker.floorz);
		walker.movedir = 0;
		Console.Printf("step begins");
		bool moved = walker.MonsterMove();
		Console.Printf("stepped %d to %g,%d", moved, walker.pos.x, int(walker.pos.z));
	}
}
)";

	// A monster standing on a bridge walks along it: the step's check meets the bridge, which
	// reads the floor found so far and gives the drop-off its top, so that the step is no drop.
	// Had the check met the bridge before finding the floor, the floor found after it would
	// stand for the bridge's top and the step would be refused as a drop of 64.
	const char *const BridgeProbe = R"(version "4.13"
class BridgeWalker : Actor { Default { Radius 16; Height 32; Speed 8; +SOLID +ISMONSTER } States { Spawn: TNT1 A -1; Stop; } }
class BridgeBlock : Actor { Default { Radius 32; Height 64; +SOLID +ACTLIKEBRIDGE } States { Spawn: TNT1 A -1; Stop; } }
class BridgeProbe : MapSpot replaces MapSpot
{
	bool done;

	override void Tick()
	{
		Super.Tick();
		if (done) return;
		done = true;
		Spawn("BridgeBlock", (80, 64, 0));
		let walker = Spawn("BridgeWalker", (64, 64, 64));
		walker.bOnMobj = true;
		walker.movedir = 0;
		bool moved = walker.MonsterMove();
		Console.Printf("along the bridge %d to %g,%d", moved, walker.pos.x, int(walker.pos.z));
	}
}
)";

	// A monster that may not leave its floor's texture steps past an actor whose collision hook
	// lets it through and, as it is asked, gives the room's floor another texture: the step's
	// check finds the floor as it was when the check began, so the step is on the same texture.
	const char *const RetextureProbe = R"(version "4.13"
class RetextureWalker : Actor { Default { Radius 16; Height 32; Speed 8; +SOLID +CANTLEAVEFLOORPIC } States { Spawn: TNT1 A -1; Stop; } }
class RetextureGhost : Actor
{
	Default { Radius 16; Height 56; +SOLID }
	States { Spawn: TNT1 A -1; Stop; }
	override bool CanCollideWith(Actor other, bool passive)
	{
		level.Sectors[0].SetTexture(0, TexMan.CheckForTexture("FLOOR4_8", TexMan.Type_Flat));
		return false;
	}
}
class RetextureProbe : MapSpot replaces MapSpot
{
	bool done;

	override void Tick()
	{
		Super.Tick();
		if (done) return;
		done = true;
		let walker = Spawn("RetextureWalker", (64, 64, 0));
		Spawn("RetextureGhost", (100, 64, 0));
		walker.movedir = 0;
		bool moved = walker.MonsterMove();
		Console.Printf("past the retexturer %d to %g", moved, walker.pos.x);
	}
}
)";

	// A monster that may jump, facing a ledge too high to step onto, rises towards it as a floater
	// would; one that may neither jump nor float stays where it is.
	const char *const JumpProbe = R"(version "4.13"
class LedgeJumper : Actor { Default { Radius 16; Height 32; Speed 8; FloatSpeed 4; MaxStepHeight 8; +SOLID +CANJUMP } States { Spawn: TNT1 A -1; Stop; } }
class LedgeWalker : LedgeJumper { Default { -CANJUMP } }
class JumpProbe : MapSpot replaces MapSpot
{
	bool done;

	void Try(Class<Actor> cls)
	{
		let walker = Spawn(cls, (236, 64, 0));
		walker.movedir = 0;
		bool moved = walker.MonsterMove();
		Console.Printf("%s at the ledge %d to %g,%d", walker.GetClassName(), moved, walker.pos.x, int(walker.pos.z));
		walker.Destroy();
	}

	override void Tick()
	{
		Super.Tick();
		if (done) return;
		done = true;
		Try("LedgeJumper");
		Try("LedgeWalker");
	}
}
)";

	// The program on the room and its raised neighbour, with `probe` as a mod, for three tics.
	testsupport::FCommandResult RunOnStepMap(const std::filesystem::path &home, const char *probe)
	{
		testsupport::WriteWad(home / "step.wad", {{"MAP01", ""}, {"TEXTMAP", StepMap()}, {"ENDMAP", ""}});
		std::filesystem::create_directories(home / "probe");
		std::ofstream(home / "probe/KSCRIPT") << probe;
		std::ofstream(home / "run.cfg") << "wait 3; quit\n";
		return testsupport::FProgramRun(
		           "-nosound -iwad freedoom2.wad -file step.wad probe +map MAP01 -exec run.cfg")
		    .Home(home)
		    .Run();
	}

	// Runs `probe` on the step map in a home of its own and expects its output to hold `printed`.
	void ExpectStepMapPrints(const char *homePrefix, const char *probe, const std::string &printed)
	{
		const std::string iwad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(iwad), iwad << " is missing");
		const std::filesystem::path home = testsupport::MakeHome(homePrefix);
		const auto r = RunOnStepMap(home, probe);
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find(printed), std::string::npos) << r.Output;
		if (!::testing::Test::HasFailure()) std::filesystem::remove_all(home);
	}
	// The line between the rooms blocks monsters; the player's pawn asks to cross it as its class
	// has it (NOBLOCKMONST) and then without the flag, by a check and by a walk.
	const char *const PawnLineProbe = R"(version "4.13"
class PawnLineProbe : MapSpot replaces MapSpot
{
	bool done;

	override void Tick()
	{
		Super.Tick();
		if (done) return;
		done = true;
		for (int i = 0; i < level.lines.Size(); i++)
			if (level.lines[i].backsector) level.lines[i].flags |= Line.ML_BLOCKMONSTERS;
		let mo = players[0].mo;
		mo.SetOrigin((230, 64, 0), false);
		bool free = mo.CheckMove((270, 64));
		mo.bNoBlockMonst = false;
		bool held = !mo.CheckMove((270, 64)) && !mo.TryMove((270, 64), 0);
		Console.Printf("pawn crosses %d held without the flag %d at %d", free, held, mo.pos.x);
	}
}
)";
} // namespace

TEST(CheckPositionBinary, AMonstersStepAsksAScriptCollisionHookAgainWhenSettlingOnItsFloor)
{
	const std::string asked = "ghost asked by StepWalker passive 1\n";
	ExpectStepMapPrints("tarvex_monsterstep_", StepProbe,
	                    "step begins\n" + asked + asked + "stepped 1 to 72,0\n");
}

TEST(CheckPositionBinary, AMonsterOnABridgeStepsAlongItWithoutADropOff)
{
	ExpectStepMapPrints("tarvex_bridgestep_", BridgeProbe, "along the bridge 1 to 72,64\n");
}

TEST(CheckPositionBinary, AMonstersStepFindsTheFloorAsItWasBeforeACollisionHookChangedIt)
{
	ExpectStepMapPrints("tarvex_retexture_", RetextureProbe, "past the retexturer 1 to 72\n");
}

TEST(CheckPositionBinary, AScriptRecordGetsTheChecksFindingsForgetsItsRipsAndBothSidesAreAsked)
{
	const std::string iwad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(iwad), iwad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_checkposition_");
	const auto r = RunOnStepMap(home, Probe);
	EXPECT_EQ(r.Status, 0) << r.Output;
	const char *const expected[] = {
	    "inside 1 floorz 16 ceilingz 112 dropoffz 16 sectors 1 1 1 thing 1 pos 300,64\n",
	    // Across the step the highest floor and lowest ceiling win; the drop-off is the low side.
	    "straddling 1 floorz 16 ceilingz 112 dropoffz 0 sectors 0 1 1\n",
	    "blocked 0 blocker 1\n",
	    // CheckMove fills the record and leaves the mover where it was; TryMove moves it.
	    "checkmove 1 floorz 16 ceilingz 112 dropoffz 16 sectors 1 1 1 at 64\n",
	    "trymove 1 floorz 16 ceilingz 112 dropoffz 16 sectors 1 1 1 at 300\n",
	    "trymove without a record 1 at 64\n",
	    "fresh ripping 0 step 0 group 0 push 0\n",
	    // The second check finds the post among those already ripped; the cleared record rips it again.
	    "rips 1 0 1\n",
	    "ghost asked by CheckPosMover passive 1\nthrough the ghost 1\n",
	    "picky asks of CheckPosPost passive 0\npicky at the post 0\n",
	    "picky asks of CheckPosGhostPost passive 0\nghost asked by CheckPosPicky passive 1\n"
	    "picky through the ghost 1\n",
	    "bumper collided with CheckPosPost passive 0\nbumper moved 0\n",
	};
	for (const char *line : expected)
		EXPECT_NE(r.Output.find(line), std::string::npos) << line << r.Output;
	if (!HasFailure()) std::filesystem::remove_all(home);
}

TEST(CheckPositionBinary, AMonsterThatMayJumpRisesTowardsALedgeTooHighToStepOnto)
{
	ExpectStepMapPrints("tarvex_ledgejump_", JumpProbe,
	                    "LedgeJumper at the ledge 1 to 236,4\nLedgeWalker at the ledge 0 to 236,0\n");
}

// A monster-blocking line holds a player's pawn whose class lacks NOBLOCKMONST, as it holds a
// monster; the flag of the base pawn is what lets players through.
TEST(CheckPositionBinary, AMonsterBlockingLineHoldsAPawnWithoutNoBlockMonst)
{
	ExpectStepMapPrints("tarvex_pawnline_", PawnLineProbe, "pawn crosses 1 held without the flag 1 at 230\n");
}
