// The player's tic in the tarvex program, on a room of two halves, the west one a water zone
// (every body in it fully under water) and the east one dry: a player who stays under water
// past the level's air supply drowns, coming up gives the air back, poison wears off and hurts
// in its steps, the view eases back from a teleport's zoom, and an add-on's player class takes
// over single steps of the tic. Then the camera's revert at a button, a weapon's zoom of the
// view and the turn, the air of a player who cannot be hurt, and the crouch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modrun.h"
#include "roommap.h"
#include "testfiles.h"

namespace
{
	// West half x 0..256 (the water zone), east half x 256..512, both floor 0 and ceiling 128,
	// with the player start at (startX, 64) facing east.
	std::string WaterRoomMap(int startX)
	{
		std::string text =
		    testsupport::TwoRoomTextMap("heightfloor = 0; heightceiling = 128; waterzone = true;",
		                                "heightfloor = 0; heightceiling = 128;");
		text += "thing { x = " + std::to_string(startX) +
		        ".0; y = 64.0; type = 1; skill1 = true; skill2 = true; skill3 = true; skill4 = true; "
		        "skill5 = true; single = true; }\n";
		return text;
	}

	class PlayerTicBinary : public FModRunTest
	{
	protected:
		// The program on the room for `tics` tics, with the add-on of a KScript and a MAPINFO.
		testsupport::FCommandResult RunRoom(int startX, const std::string &kscript,
		                                    const std::string &mapinfo, const std::string &keys, int tics)
		{
			testsupport::WriteWad(Home / "room.wad",
			                      {{"MAP01", ""}, {"TEXTMAP", WaterRoomMap(startX)}, {"ENDMAP", ""}});
			Write("KSCRIPT", "version \"4.13\"\n" + kscript);
			Write("MAPINFO", mapinfo);
			std::ofstream(Home / "run.cfg") << keys << "wait " << tics << "; quit\n";
			return Run("-nosound -file room.wad +map MAP01 -exec run.cfg");
		}
	};

	// Every hit the player takes, and the tic on which the player came up gasping; at tic 200
	// the player is put into the dry half.
	const char *const DrownWatch = R"(
class DrownWatch : EventHandler
{
	override void WorldThingDamaged(WorldEvent e)
	{
		if (e.Thing is "PlayerPawn") Console.Printf("hit %d %s at %d", e.Damage, e.DamageType, level.maptime);
	}
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (level.maptime == 200) mo.SetOrigin((384, 64, 0), false);
		if (level.maptime == 210)
			Console.Printf("air left %d health %d", players[0].air_finished - level.maptime, mo.health);
	}
}
class GaspingPlayer : DoomPlayer
{
	override bool ResetAirSupply(bool playgasp)
	{
		bool gasped = Super.ResetAirSupply(playgasp);
		if (gasped) Console.Printf("gasp at %d", level.maptime);
		return gasped;
	}
}
)";

	TEST_F(PlayerTicBinary, APlayerUnderWaterPastTheAirSupplyDrownsUntilComingUp)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		struct FCase
		{
			const char *What;
			int AirSupply;
			std::vector<std::string> Printed;
			std::vector<std::string> Absent;
		};
		// Two seconds of air run out at tic 70: the hits come on the tics that are multiples
		// of 32, a point harder each second since; the tic after the move into the dry half the
		// player gasps, once, and the air is full again (two seconds).
		const FCase cases[] = {
		    {"two seconds of air",
		     2,
		     {"hit 2 Drowning at 96\n", "hit 3 Drowning at 128\n", "hit 4 Drowning at 160\n",
		      "hit 5 Drowning at 192\n", "gasp at 201\n", "air left 70 health 86\n"},
		     {"hit 2 Drowning at 64\n", "gasp at 202\n"}},
		    {"no air supply", 0, {"air left", "health 100\n"}, {"hit ", "gasp at"}},
		};
		for (const FCase &c : cases)
		{
			SCOPED_TRACE(c.What);
			const testsupport::FCommandResult r =
			    RunRoom(64, DrownWatch,
			            "gameinfo { AddEventHandlers = \"DrownWatch\" PlayerClasses = \"GaspingPlayer\" }\n"
			            "map MAP01 \"Pool\" { airsupply = " +
			                std::to_string(c.AirSupply) + " }\n",
			            "", 215);
			ASSERT_EQ(r.Status, 0) << r.Output;
			for (const std::string &line : c.Printed)
				EXPECT_NE(r.Output.find(line), std::string::npos) << line << "\n" << r.Output;
			for (const std::string &line : c.Absent)
				EXPECT_EQ(r.Output.find(line), std::string::npos) << line << "\n" << r.Output;
		}
	}

	TEST_F(PlayerTicBinary, PoisonWearsOffFivePointsEachSixteenTicsWithAPointOfDamageAStep)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		const testsupport::FCommandResult r =
		    RunRoom(384, R"(
class PoisonWatch : EventHandler
{
	Actor source;
	override void WorldTick()
	{
		let p = players[0];
		if (level.maptime == 5)
		{
			source = Actor.Spawn("Candlestick", (450, 100, 0));
			p.PoisonPlayer(null, source, 12);
		}
		if (level.maptime == 17 || level.maptime == 40 || level.maptime == 80)
			Console.Printf("poison %d health %d by the poisoner %d at %d", p.poisoncount, p.mo.health,
				source != null && p.attacker == source, level.maptime);
	}
}
)",
		            "gameinfo { AddEventHandlers = \"PoisonWatch\" }\n", "", 85);
		ASSERT_EQ(r.Status, 0) << r.Output;
		// Steps at tics 16, 32 and 48: 12 to 7, 7 to 2, 2 to 0 (not below), a point each, dealt
		// by the one who poisoned the player.
		for (const char *line :
		     {"poison 7 health 99 by the poisoner 1 at 17\n", "poison 2 health 98 by the poisoner 1 at 40\n",
		      "poison 0 health 97 by the poisoner 1 at 80\n"})
			EXPECT_NE(r.Output.find(line), std::string::npos) << line << "\n" << r.Output;
	}

	// A teleport's zoom widens the view to 135 degrees for a moment, and the view comes back to
	// the player's 90 seven degrees a tic; the weapon in hand's FOVScale narrows it the same way.
	TEST_F(PlayerTicBinary, TheViewEasesBackToTheFieldAskedForScaledByTheWeapon)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		const testsupport::FCommandResult r =
		    RunRoom(384, R"(
class FovWatch : EventHandler
{
	override void WorldTick()
	{
		let p = players[0];
		if (level.maptime == 5) p.mo.Teleport(p.mo.pos, p.mo.angle, 1);
		if (level.maptime == 40) p.ReadyWeapon.FOVScale = 0.5;
		if (level.maptime >= 5 && level.maptime <= 60) Console.Printf("fov %.0f at %d", p.FOV, level.maptime);
	}
}
)",
		            "gameinfo { AddEventHandlers = \"FovWatch\" }\n", "", 65);
		ASSERT_EQ(r.Status, 0) << r.Output;
		for (const char *line :
		     {"fov 135 at 5\n", "fov 128 at 6\n", "fov 93 at 11\n", "fov 90 at 12\n", "fov 90 at 40\n",
		      "fov 83 at 41\n", "fov 48 at 46\n", "fov 45 at 47\n", "fov 45 at 60\n"})
			EXPECT_NE(r.Output.find(line), std::string::npos) << line << "\n" << r.Output;
	}

	// An add-on's class takes over the fire, the pitch, the air and the weapon switch of the tic
	// and leaves the rest as it was: the held trigger asks its FireWeapon and nothing is shot,
	// the pitch is its own, it never drowns on a level of one second's air, the fist it chose
	// never replaces the pistol, and it still turns with the keys.
	TEST_F(PlayerTicBinary, AnAddOnsPlayerClassTakesOverSingleStepsOfTheTic)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		const testsupport::FCommandResult r = RunRoom(64, R"(
class StepsPlayer : DoomPlayer
{
	int Fires, Airs;
	override void FireWeapon(State stat) { Fires++; }
	override void CheckPitch() { pitch = 12; }
	override void CheckAirSupply() { Airs++; }
	override void CheckWeaponChange() {}
	override void Tick()
	{
		Super.Tick();
		if (level.maptime == 2) player.PendingWeapon = Weapon(FindInventory("Fist"));
		if (level.maptime == 150)
			Console.Printf("steps fires %d ammo %d pitch %.0f airs %d health %d turned %d in hand %s", Fires > 0,
				CountInv("Clip"), pitch, Airs > 100, health, angle != 0, player.ReadyWeapon.GetClassName());
	}
}
)",
		                                              "gameinfo { PlayerClasses = \"StepsPlayer\" }\n"
		                                              "map MAP01 \"Pool\" { airsupply = 1 }\n",
		                                              "wait 5; +attack; +right\n", 155);
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("steps fires 1 ammo 50 pitch 12 airs 1 health 100 turned 1 in hand Pistol\n"),
		          std::string::npos)
		    << r.Output;
	}

	// At tic 5 a spot beside the player becomes its camera, by the line special or by the
	// action; the view is watched at tic 15, before any key, and at tic 80, after the key
	// pressed at about tic 30 (when the case presses one).
	const char *const CameraWatch = R"(
class CameraWatch : EventHandler
{
	override void WorldTick()
	{
		let p = players[0];
		if (level.maptime == 5)
		{
			let spot = Actor.Spawn("MapSpot", (450, 100, 32));
			spot.ChangeTid(7);
			int how = HOW;
			if (how >= 2) p.mo.SetCamera(spot, how == 3);
			else level.ExecuteSpecial(237, p.mo, null, false, 7, 0, how);
		}
		if (level.maptime == 15 || level.maptime == 80)
			Console.Printf("view on the %s, revert %d at %d", p.camera == p.mo ? "body" : "camera",
				(p.cheats & CF_REVERTPLEASE) != 0, level.maptime);
	}
}
class CheatlessPlayer : DoomPlayer
{
	override void CheckCheats() {}
}
)";

	// A camera taken with the revert flag gives the view back to the body at the first button
	// pressed, and only then; always-run is no press; without the flag the view stays; an
	// add-on's own cheats step takes the revert away.
	TEST_F(PlayerTicBinary, ACameraWithRevertGivesTheViewBackAtTheFirstButton)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		struct FCase
		{
			const char *What;
			int How; // 0, 1: the special's revert argument; 2, 3: the action without, with revert
			const char *Keys;
			const char *PlayerClass;
			const char *AtEnd;
		};
		const FCase cases[] = {
		    {"special with revert, use pressed", 1, "wait 30; +use\n", "DoomPlayer",
		     "view on the body, revert 0 at 80\n"},
		    {"action with revert, use pressed", 3, "wait 30; +use\n", "DoomPlayer",
		     "view on the body, revert 0 at 80\n"},
		    {"special without revert, use pressed", 0, "wait 30; +use\n", "DoomPlayer",
		     "view on the camera, revert 0 at 80\n"},
		    {"action without revert, use pressed", 2, "wait 30; +use\n", "DoomPlayer",
		     "view on the camera, revert 0 at 80\n"},
		    {"special with revert, always-run and no key", 1, "cl_run 1\n", "DoomPlayer",
		     "view on the camera, revert 1 at 80\n"},
		    {"special with revert, an add-on's cheats step", 1, "wait 30; +use\n", "CheatlessPlayer",
		     "view on the camera, revert 1 at 80\n"},
		};
		for (const FCase &c : cases)
		{
			SCOPED_TRACE(c.What);
			std::string kscript = CameraWatch;
			kscript.replace(kscript.find("HOW"), 3, std::to_string(c.How));
			const testsupport::FCommandResult r =
			    RunRoom(384, kscript,
			            std::string("gameinfo { AddEventHandlers = \"CameraWatch\" PlayerClasses = \"") +
			                c.PlayerClass + "\" }\n",
			            c.Keys, 90);
			ASSERT_EQ(r.Status, 0) << r.Output;
			const std::string before =
			    std::string("view on the camera, revert ") + (c.How & 1 ? "1" : "0") + " at 15\n";
			EXPECT_NE(r.Output.find(before), std::string::npos) << before << "\n" << r.Output;
			EXPECT_NE(r.Output.find(c.AtEnd), std::string::npos) << c.AtEnd << "\n" << r.Output;
		}
	}

	// At tic 10 the weapon in hand zooms by the case's factor and flags, with the turn-right key
	// held from tic 5; the field of view is watched over the next tics and the turn between
	// tics 30 and 50 (the running key speed by then: 1280 units, 7.03125 degrees, a tic).
	const char *const ZoomWatch = R"(
class ZoomWatch : EventHandler
{
	double from;
	override void WorldTick()
	{
		let p = players[0];
		if (level.maptime == 10) p.mo.A_ZoomFactor(ZOOM, FLAGS);
		if (level.maptime >= 10 && level.maptime <= 20) Console.Printf("fov %.0f at %d", p.FOV, level.maptime);
		if (level.maptime == 30) from = p.mo.angle;
		if (level.maptime == 50) Console.Printf("turned %.4f", abs(Actor.deltaangle(from, p.mo.angle)));
	}
}
)";

	// A zoom eases the view to the narrower field over the next tics, seven degrees a tic, and
	// slows the turn by its factor; ZOOM_INSTANT narrows it at once, ZOOM_NOSCALETURNING keeps
	// the turn's speed.
	TEST_F(PlayerTicBinary, AZoomNarrowsTheViewAtOnceWhenInstantAndSlowsTheTurnUnlessAsked)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		struct FCase
		{
			const char *What;
			const char *Zoom;
			const char *Flags;
			std::vector<std::string> Printed;
		};
		const FCase cases[] = {
		    {"no zoom", "1", "0", {"fov 90 at 10\n", "fov 90 at 20\n", "turned 140.6250\n"}},
		    {"eased",
		     "2",
		     "0",
		     {"fov 90 at 10\n", "fov 83 at 11\n", "fov 48 at 16\n", "fov 45 at 17\n", "turned 70.3125\n"}},
		    {"instant",
		     "2",
		     "ZOOM_INSTANT",
		     {"fov 45 at 10\n", "fov 45 at 11\n", "fov 45 at 20\n", "turned 70.3125\n"}},
		    {"turning not scaled",
		     "2",
		     "ZOOM_NOSCALETURNING",
		     {"fov 90 at 10\n", "fov 83 at 11\n", "fov 45 at 17\n", "turned 140.6250\n"}},
		    {"both",
		     "2",
		     "ZOOM_INSTANT | ZOOM_NOSCALETURNING",
		     {"fov 45 at 10\n", "fov 45 at 20\n", "turned 140.6250\n"}},
		};
		for (const FCase &c : cases)
		{
			SCOPED_TRACE(c.What);
			std::string kscript = ZoomWatch;
			kscript.replace(kscript.find("ZOOM,"), 4, c.Zoom);
			kscript.replace(kscript.find("FLAGS"), 5, c.Flags);
			const testsupport::FCommandResult r =
			    RunRoom(384, kscript, "gameinfo { AddEventHandlers = \"ZoomWatch\" }\n",
			            "cl_run 1; wait 5; +right\n", 55);
			ASSERT_EQ(r.Status, 0) << r.Output;
			for (const std::string &line : c.Printed)
				EXPECT_NE(r.Output.find(line), std::string::npos) << line << "\n" << r.Output;
		}
	}

	// From tic 1 the player under water cannot be hurt, by the case's means: the air stays full
	// (the level's two seconds) however long the head is under, where it would have run out.
	TEST_F(PlayerTicBinary, APlayerWhoCannotBeHurtKeepsTheAirFullUnderWater)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		struct FCase
		{
			const char *What;
			const char *Means;
			const char *Printed;
		};
		const FCase cases[] = {
		    {"nothing", "", "air left -80\n"},
		    {"god mode", "p.cheats |= CF_GODMODE;", "air left 70\n"},
		    {"the second god mode", "p.cheats |= CF_GODMODE2;", "air left 70\n"},
		    {"invulnerability power", "p.mo.GiveInventory(\"PowerInvulnerable\", 1);", "air left 70\n"},
		    {"invulnerable body", "p.mo.bInvulnerable = true;", "air left 70\n"},
		    // The suit fills the air in its owner's tic, after this tic's watch has printed.
		    {"radiation suit", "p.mo.GiveInventory(\"RadSuit\", 1);", "air left 69\n"},
		};
		for (const FCase &c : cases)
		{
			SCOPED_TRACE(c.What);
			const testsupport::FCommandResult r = RunRoom(64, std::string(R"(
class AirWatch : EventHandler
{
	override void WorldTick()
	{
		let p = players[0];
		if (level.maptime == 1) { )") + c.Means + R"( }
		if (level.maptime == 150) Console.Printf("air left %d", p.air_finished - level.maptime);
	}
}
)",
			                                              "gameinfo { AddEventHandlers = \"AirWatch\" }\n"
			                                              "map MAP01 \"Pool\" { airsupply = 2 }\n",
			                                              "", 155);
			ASSERT_EQ(r.Status, 0) << r.Output;
			EXPECT_NE(r.Output.find(c.Printed), std::string::npos) << c.Printed << "\n" << r.Output;
		}
	}

	// Each netevent prints, under its name, the player's body height, eye height and place.
	const char *const CrouchWatch = R"(
class CrouchWatch : EventHandler
{
	override void NetworkProcess(ConsoleEvent e)
	{
		let mo = players[0].mo;
		// An add-on that crouches the player itself: it sets the factor and moves the body in
		// under the low ceiling.
		if (e.Name == "squat")
		{
			players[0].crouchfactor = 0.5;
			players[0].viewheight *= 0.5;
			mo.SetOrigin((384, 64, 0), false);
			return;
		}
		// A script that stands the player up at once, as a new view height from a script does.
		if (e.Name == "standnow")
		{
			players[0].crouchfactor = 1;
			players[0].crouching = players[0].crouchdir = 0;
			players[0].crouchviewdelta = 0;
			players[0].viewheight = 41;
			return;
		}
		if (e.Name == "freeze")
		{
			players[0].cheats |= CF_TOTALLYFROZEN;
			return;
		}
		if (e.Name == "bodyfreeze")
		{
			mo.freezetics = 60;
			return;
		}
		if (e.Name == "morph" || e.Name == "crouchablemorph")
		{
			mo.Morph(mo, e.Name == "morph" ? "MorphedPlayer" : "CrouchableMorphedPlayer", null);
			return;
		}
		if (e.Name == "fly")
		{
			mo.bFly = mo.bNoGravity = true;
			return;
		}
		Console.Printf("%s: height %.1f view %.1f %s", e.Name, mo.Height, players[0].viewheight,
			mo.pos.x > 256 ? "under the low ceiling" : "in the open");
	}
}
class MorphedPlayer : DoomPlayer {}
class CrouchableMorphedPlayer : DoomPlayer
{
	Default
	{
		+PlayerPawn.CrouchableMorph
	}
}
)";

	// A room whose east half has a ceiling of 32, too low to stand in (a body is 56 high) but
	// not to crouch in (28). The held button lowers the player in steps to half height, lets
	// it walk in under the low ceiling and keeps it down there when let go, and it stands up
	// again once back out; a body an add-on crouched by its factor is as low as the factor
	// says, and one a script stands up at once is full height again; the toggle crouches
	// and stands. A level or server that forbids
	// crouching leaves the player standing, and so does a frozen, flying or morphed one (unless
	// its class may crouch); the server's
	// permission overrides the level's.
	TEST_F(PlayerTicBinary, ThePlayerCrouchesUnderALowCeilingAndStandsUpOnceOut)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		std::string map = testsupport::TwoRoomTextMap("heightfloor = 0; heightceiling = 128;",
		                                              "heightfloor = 0; heightceiling = 32;");
		map += "thing { x = 64.0; y = 64.0; type = 1; skill1 = true; skill2 = true; skill3 = true; "
		       "skill4 = true; skill5 = true; single = true; }\n";
		testsupport::WriteWad(Home / "room.wad", {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}});
		Write("KSCRIPT", std::string("version \"4.13\"\n") + CrouchWatch);
		const std::string gameinfo = "gameinfo { AddEventHandlers = \"CrouchWatch\" }\n";
		std::ofstream(Home / "walk.cfg")
		    << "wait 3; +crouch; wait 2; netevent midway; wait 20; netevent down; +forward; wait 45; "
		       "-forward; -crouch; wait 20; netevent letgo; +back; wait 60; -back; wait 20; "
		       "netevent out; netevent squat; wait 10; netevent squatted; +back; wait 60; -back; wait 20; "
		       "crouch; wait 20; netevent toggled; crouch; wait 20; netevent again; crouch; wait 20; "
		       "netevent standnow; wait 3; netevent stood; wait 2; quit\n";

		Write("MAPINFO", gameinfo);
		const testsupport::FCommandResult r = Run("-nosound -file room.wad +map MAP01 -exec walk.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		for (const char *line :
		     {"down: height 28.0 view 20.5 in the open\n",
		      "letgo: height 28.0 view 20.5 under the low ceiling\n",
		      "out: height 56.0 view 41.0 in the open\n",
		      "squatted: height 28.0 view 20.5 under the low ceiling\n",
		      "toggled: height 28.0 view 20.5 in the open\n", "again: height 56.0 view 41.0 in the open\n",
		      "stood: height 56.0 view 41.0 in the open\n"})
			EXPECT_NE(r.Output.find(line), std::string::npos) << line << "\n" << r.Output;
		// The crouch goes down in steps, not at once.
		EXPECT_EQ(r.Output.find("midway: height 28.0"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("midway: height 56.0"), std::string::npos) << r.Output;

		struct FCase
		{
			const char *What;
			const char *Level;
			int Dmflags;
			const char *Before;
			const char *Printed;
		};
		const FCase cases[] = {
		    {"the level forbids", "nocrouch", 0, "", "down: height 56.0 view 41.0"},
		    {"the server forbids", "", 4194304, "", "down: height 56.0 view 41.0"},
		    {"the server allows what the level forbids", "nocrouch", 8388608, "",
		     "down: height 28.0 view 20.5"},
		    {"a frozen player", "", 0, "netevent freeze; wait 2;", "down: height 56.0 view 41.0"},
		    {"a flying player", "", 0, "netevent fly; wait 2;", "down: height 56.0 view 41.0"},
		    {"a morphed player", "", 0, "netevent morph; wait 2;", "down: height 56.0 view 41.0"},
		    {"a morph that may crouch", "", 0, "netevent crouchablemorph; wait 2;",
		     "down: height 28.0 view 20.5"},
		};
		for (const FCase &c : cases)
		{
			SCOPED_TRACE(c.What);
			Write("MAPINFO", gameinfo + "map MAP01 \"Room\" { " + c.Level + " }\n");
			std::ofstream(Home / "hold.cfg")
			    << "wait 3; " << c.Before << " +crouch; wait 20; netevent down; wait 2; quit\n";
			const testsupport::FCommandResult held =
			    Run("-nosound -file room.wad +dmflags " + std::to_string(c.Dmflags) +
			        " +map MAP01 -exec hold.cfg");
			ASSERT_EQ(held.Status, 0) << held.Output;
			EXPECT_NE(held.Output.find(c.Printed), std::string::npos) << c.Printed << "\n" << held.Output;
		}
	}

	// The crouch toggle of a player who may not move is dropped, not kept until the player may:
	// a body held by its own freeze stands when the freeze ends.
	TEST_F(PlayerTicBinary, ACrouchToggleWhileTheBodyIsFrozenIsDropped)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		testsupport::WriteWad(Home / "room.wad",
		                      {{"MAP01", ""}, {"TEXTMAP", WaterRoomMap(384)}, {"ENDMAP", ""}});
		Write("KSCRIPT", std::string("version \"4.13\"\n") + CrouchWatch);
		Write("MAPINFO", "gameinfo { AddEventHandlers = \"CrouchWatch\" }\n");
		std::ofstream(Home / "run.cfg")
		    << "wait 3; netevent bodyfreeze; wait 2; crouch; wait 100; netevent thawed; "
		       "wait 2; crouch; wait 30; netevent toggled; wait 2; quit\n";
		const testsupport::FCommandResult r = Run("-nosound -file room.wad +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("thawed: height 56.0 view 41.0"), std::string::npos) << r.Output;
		// Once the freeze is over the toggle crouches again.
		EXPECT_NE(r.Output.find("toggled: height 28.0 view 20.5"), std::string::npos) << r.Output;
	}

	// A map with no player start (only a map spot) gives the single player no body: the first
	// tic stops the game with the error naming the missing start, back at the console, which
	// goes on.
	TEST_F(PlayerTicBinary, AMapWithoutTheSinglePlayersStartStopsTheGameNamingIt)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		std::string map = testsupport::TwoRoomTextMap("heightfloor = 0; heightceiling = 128;",
		                                              "heightfloor = 0; heightceiling = 128;");
		map += "thing { x = 64.0; y = 64.0; type = 9001; skill1 = true; skill2 = true; skill3 = true; "
		       "skill4 = true; skill5 = true; single = true; coop = true; }\n";
		testsupport::WriteWad(Home / "room.wad", {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}});
		std::ofstream(Home / "run.cfg") << "wait 10; echo still here; quit\n";
		const testsupport::FCommandResult r = Run("-nosound -file room.wad +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		const size_t error = r.Output.find("No player 1 start\n");
		ASSERT_NE(error, std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("still here", error), std::string::npos) << r.Output;
	}
} // namespace
