// Player bodies in the running program: "+map MAP01" gives the first player a body that the
// floor search of `ffcf` traces, and that body moves under scripted input, which the state
// digest of the test mod sees, the same way on every run.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
	// A test weapon handed to the first player at maptime 1, in place of the pistol it starts
	// with, and a printer of its weapon layer.
	const char *const WeaponMod = R"(version "4.13"
class TestGun : Weapon
{
	int fired;
	States
	{
	Spawn:
		TNT1 A -1;
		Stop;
	Select:
		TNT1 A 1 A_Raise;
		Loop;
	Deselect:
		TNT1 A 1 A_Lower;
		Loop;
	Ready:
		TNT1 A 1 A_WeaponReady;
		Loop;
	Fire:
		TNT1 A 2 { invoker.fired++; A_GunFlash(); }
		TNT1 A 1 A_ReFire;
		Goto Ready;
	Flash:
		TNT1 A 1;
		Stop;
	}
}
class GunStarter : TechPillar replaces TechPillar
{
	States { Spawn: TNT1 A -1; Stop; }
	override void Tick()
	{
		Super.Tick();
		let me = ThinkerIterator.Create("GunStarter");
		if (me.Next() != self) return;
		let pawn = PlayerPawn(ThinkerIterator.Create("PlayerPawn").Next());
		if (pawn == null) return;
		let player = pawn.player;
		if (level.maptime == 1)
		{
			let gun = TestGun(Spawn("TestGun", (pawn.pos.x, pawn.pos.y, pawn.pos.z)));
			gun.AttachToOwner(pawn);
			player.ReadyWeapon = gun;
			player.PendingWeapon = gun;
			pawn.BringUpWeapon();
		}
		let psp = player.FindPSprite(PSP_WEAPON);
		let gun = TestGun(player.ReadyWeapon);
		if (psp != null && gun != null && level.maptime < 90)
			Console.Printf("gun %d b %d st %d y %d fired %d flash %d", level.maptime, player.cmd.buttons, psp.Tics, int(psp.y), gun.fired, player.FindPSprite(PSP_FLASH) != null);
	}
}
)";

	// A printer of the first player's angle and turn counter each tic, after the players think.
	const char *const TurnWatchMod = R"(version "4.13"
class TurnWatcher : TechPillar replaces TechPillar
{
	States { Spawn: TNT1 A -1; Stop; }
	override void Tick()
	{
		Super.Tick();
		let me = ThinkerIterator.Create("TurnWatcher");
		if (me.Next() != self) return;
		let pawn = PlayerPawn(ThinkerIterator.Create("PlayerPawn").Next());
		if (pawn == null) return;
		Console.Printf("turn %d angle %.6f left %d", level.maptime, pawn.angle, pawn.player.turnticks);
	}
}
)";

	// A printer of the first player's weapon layer each tic: its height and whether the player
	// is dead.
	const char *const WeaponWatchMod = R"(version "4.13"
class WeaponWatcher : TechPillar replaces TechPillar
{
	States { Spawn: TNT1 A -1; Stop; }
	override void Tick()
	{
		Super.Tick();
		let me = ThinkerIterator.Create("WeaponWatcher");
		if (me.Next() != self) return;
		let pawn = PlayerPawn(ThinkerIterator.Create("PlayerPawn").Next());
		if (pawn == null) return;
		let psp = pawn.player.FindPSprite(PSP_WEAPON);
		Console.Printf("weapon %d dead %d y %d", level.maptime, pawn.health <= 0, psp != null ? int(psp.y) : -1);
	}
}
)";

	// A printer of the first player's body each tic, after it moved: where it is, its vertical
	// speed, the command's up and forward moves, whether it flies and the view's pitch.
	const char *const FlightWatchMod = R"(version "4.13"
class FlightWatcher : TechPillar replaces TechPillar
{
	States { Spawn: TNT1 A -1; Stop; }
	override void Tick()
	{
		Super.Tick();
		let me = ThinkerIterator.Create("FlightWatcher");
		if (me.Next() != self) return;
		let pawn = PlayerPawn(ThinkerIterator.Create("PlayerPawn").Next());
		if (pawn == null) return;
		Console.Printf("flight %d x %.9f y %.9f z %.9f top %.9f vz %.9f up %d fwd %d fly %d pitch %.9f", level.maptime, pawn.pos.x, pawn.pos.y, pawn.pos.z, pawn.ceilingz - pawn.Height, pawn.Vel.z, pawn.player.cmd.upmove, pawn.player.cmd.forwardmove, pawn.bFly && pawn.bNoGravity, pawn.pitch);
	}
}
)";

	struct FFlightLine
	{
		int maptime;
		double x, y, z, top, vz;
		int up, forward, flying;
		double pitch;
	};

	std::vector<FFlightLine> FlightLines(const std::string &output)
	{
		std::vector<FFlightLine> lines;
		std::istringstream in(output);
		for (std::string line; std::getline(in, line);)
		{
			FFlightLine l;
			if (sscanf(line.c_str(),
			           "flight %d x %lf y %lf z %lf top %lf vz %lf up %d fwd %d fly %d pitch %lf", &l.maptime,
			           &l.x, &l.y, &l.z, &l.top, &l.vz, &l.up, &l.forward, &l.flying, &l.pitch) == 10)
				lines.push_back(l);
		}
		return lines;
	}

	struct FTurnLine
	{
		int maptime;
		double angle;
		int left;
	};

	std::vector<FTurnLine> TurnLines(const std::string &output)
	{
		std::vector<FTurnLine> lines;
		std::istringstream in(output);
		for (std::string line; std::getline(in, line);)
		{
			FTurnLine l;
			if (sscanf(line.c_str(), "turn %d angle %lf left %d", &l.maptime, &l.angle, &l.left) == 3)
				lines.push_back(l);
		}
		return lines;
	}

	// The angle turned from one line to the next, between -180 and 180.
	double Turned(const FTurnLine &from, const FTurnLine &to)
	{
		return std::remainder(to.angle - from.angle, 360.0);
	}

	class PlayerPawnBinary : public ::testing::Test
	{
	protected:
		std::filesystem::path Home;

		void SetUp() override
		{
			const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
			TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
			Home = testsupport::MakeHome("tarvex_pawn_");
		}
		void TearDown() override { std::filesystem::remove_all(Home); }

		testsupport::FCommandResult Run(const std::string &args, const std::string &script)
		{
			std::ofstream(Home / "run.cfg") << script << "\n";
			return testsupport::FProgramRun("-iwad freedoom2.wad -nosound " + args + " -exec run.cfg")
			    .Home(Home)
			    .Run();
		}

		// The digest lines of the test mod on MAP01 with the input of `script`, with the clock as
		// far ahead and the seed as fixed as tools/digest-run.sh keeps them, so that input lands on
		// the same tic and the things draw the same first tics every run.
		std::vector<std::string> Digests(const std::string &script, const std::string &extra = "")
		{
			return DigestLines(Run("-rngseed 1 -file '" TARVEX_SOURCE_DIR
			                       "/tests/game/digest_fixture' +map MAP01 +i_timescale 100000" +
			                           extra,
			                       script));
		}

		std::vector<std::string> DigestLines(const testsupport::FCommandResult &r)
		{
			EXPECT_EQ(r.Status, 0) << r.Output;
			std::vector<std::string> lines;
			std::istringstream in(r.Output);
			for (std::string line; std::getline(in, line);)
			{
				if (line.rfind("digest ", 0) == 0) lines.push_back(line);
			}
			return lines;
		}
	};

	TEST_F(PlayerPawnBinary, Map01GivesTheFirstPlayerABodyWhoseFloorSearchFfcfTraces)
	{
		const testsupport::FCommandResult r = Run("+map MAP01 +i_timescale 20", "wait 3; ffcf\nwait 6; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("Starting with ceilingz = "), std::string::npos) << r.Output;
	}

	TEST_F(PlayerPawnBinary, ScriptedInputMovesTheBodyAndChangesTheDigestAlikeOnEveryRun)
	{
		const std::string still = "wait 140; quit";
		const std::string moving = "wait 20; +forward; +right\nwait 60; -right\nwait 140; quit";
		const std::vector<std::string> idle = Digests(still);
		const std::vector<std::string> first = Digests(moving, " -record moving");
		// A live game's key commands land after the command builder's lead, which follows the
		// machine's pace; the same game again is its recording played back.
		const std::vector<std::string> second = DigestLines(
		    Run("-file '" TARVEX_SOURCE_DIR "/tests/game/digest_fixture' -timedemo moving.lmp", ""));
		ASSERT_GE(idle.size(), 4u);
		ASSERT_EQ(first.size(), idle.size());
		// Nothing has moved at maptime 0; by maptime 35 the body has.
		EXPECT_EQ(first[0], idle[0]);
		for (size_t i = 1; i < first.size(); i++)
			EXPECT_NE(first[i], idle[i]) << first[i];
		// The playback prints one more line, at the tic the recording stopped.
		ASSERT_GE(second.size(), first.size() - 1);
		for (size_t i = 0; i + 1 < first.size(); i++)
			EXPECT_EQ(second[i], first[i]) << i;
	}

	// With chasedemo on, a demo is watched through the chase camera from its first tic: the
	// body the demo's level gives the player already has the chase-camera cheat alone.
	TEST_F(PlayerPawnBinary, AChaseDemoIsWatchedThroughTheChaseCameraFromItsFirstBody)
	{
		std::filesystem::create_directories(Home / "chasemod");
		std::ofstream(Home / "chasemod/KSCRIPT")
		    << "version \"4.13\"\nclass ChaseProbe : EventHandler { override void PlayerEntered(PlayerEvent "
		       "e) { Console.Printf(\"entered with cheats %x\", players[e.PlayerNumber].cheats); } }\n";
		std::ofstream(Home / "chasemod/MAPINFO") << "GameInfo { AddEventHandlers = \"ChaseProbe\" }\n";
		const std::string mod = "-file '" + (Home / "chasemod").string() + "' ";
		const testsupport::FCommandResult recorded =
		    Run(mod + "+map MAP01 +i_timescale 100000 -record chase", "wait 10; quit");
		ASSERT_EQ(recorded.Status, 0) << recorded.Output;
		EXPECT_NE(recorded.Output.find("entered with cheats 0\n"), std::string::npos) << recorded.Output;
		const testsupport::FCommandResult played = Run(mod + "+chasedemo 1 -playdemo chase", "wait 30; quit");
		EXPECT_EQ(played.Status, 0) << played.Output;
		EXPECT_NE(played.Output.find("entered with cheats 20\n"), std::string::npos) << played.Output;
	}

	TEST_F(PlayerPawnBinary, ATestWeaponRisesSixUnitsATicAndFiresWithItsFlashWhileAttackIsHeld)
	{
		std::filesystem::create_directories(Home / "gunmod");
		std::ofstream(Home / "gunmod/KSCRIPT") << WeaponMod;
		const testsupport::FCommandResult r =
		    Run("-file '" + (Home / "gunmod").string() + "' +map MAP01 +i_timescale 100000",
		        "wait 10; +attack\nwait 60; -attack\nwait 90; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		std::vector<int> heights;
		int fired = 0, flashes = 0;
		std::istringstream in(r.Output);
		for (std::string line; std::getline(in, line);)
		{
			int tic, buttons, tics, y, count, flash;
			if (sscanf(line.c_str(), "gun %d b %d st %d y %d fired %d flash %d", &tic, &buttons, &tics, &y,
			           &count, &flash) != 6)
				continue;
			heights.push_back(y);
			fired = count;
			flashes += flash;
		}
		ASSERT_GE(heights.size(), 20u) << r.Output;
		// BringUpWeapon's select state already raised it once at maptime 1.
		for (int i = 0; i < 16; i++)
			EXPECT_EQ(heights[size_t(i)], std::max(122 - 6 * i, 32)) << i;
		EXPECT_EQ(heights[16], 32);
		EXPECT_GT(fired, 5) << r.Output;
		EXPECT_GT(flashes, 5) << r.Output;
	}

	// A player who dies lowers the weapon six units a tic until it is out of sight at the bottom
	// of the view, and it stays there while the body lies dead.
	TEST_F(PlayerPawnBinary, DeathLowersTheWeaponOutOfSightAndKeepsItDown)
	{
		std::filesystem::create_directories(Home / "watchmod");
		std::ofstream(Home / "watchmod/KSCRIPT") << WeaponWatchMod;
		const testsupport::FCommandResult r =
		    Run("-file '" + (Home / "watchmod").string() + "' +map MAP01 +i_timescale 100000",
		        "wait 40; kill\nwait 120; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		std::vector<int> deadHeights;
		int aliveHeight = -1;
		std::istringstream in(r.Output);
		for (std::string line; std::getline(in, line);)
		{
			int tic, dead, y;
			if (sscanf(line.c_str(), "weapon %d dead %d y %d", &tic, &dead, &y) != 3) continue;
			if (dead)
				deadHeights.push_back(y);
			else
				aliveHeight = y;
		}
		EXPECT_EQ(aliveHeight, 32) << "raised before the death\n" << r.Output;
		ASSERT_GE(deadHeights.size(), 40u) << r.Output;
		// The tic of death already took the first steps down.
		EXPECT_GT(deadHeights[0], 32);
		for (size_t i = 1; i < deadHeights.size(); i++)
			EXPECT_EQ(deadHeights[i], std::min(deadHeights[i - 1] + 6, 128)) << "tic " << i << " of death";
		EXPECT_EQ(deadHeights.back(), 128);
	}

	// "turn180" swings the body half a circle in eight equal steps of as many tics and turns it
	// no further; a game saved during the swing finishes it after loading, tic for tic as the
	// unbroken game did.
	TEST_F(PlayerPawnBinary, Turn180SwingsTheBodyRoundInEightTicsAndASaveMidSwingFinishesIt)
	{
		std::filesystem::create_directories(Home / "turnmod");
		std::ofstream(Home / "turnmod/KSCRIPT") << TurnWatchMod;
		const std::string mod = "-file '" + (Home / "turnmod").string() + "' ";
		// Both requests go out in the same tic command, whose tic runs the save's command before
		// the players think and saves at the start of the next: after the swing's first step.
		const testsupport::FCommandResult first = Run(mod + "-savedir S +map MAP01 +i_timescale 100000",
		                                              "wait 10; turn180; save s1\nwait 60; quit");
		ASSERT_EQ(first.Status, 0) << first.Output;
		EXPECT_NE(first.Output.find("Game saved."), std::string::npos) << first.Output;
		const std::vector<FTurnLine> lines = TurnLines(first.Output);
		ASSERT_GE(lines.size(), 40u) << first.Output;
		std::vector<size_t> turning;
		for (size_t i = 1; i < lines.size(); i++)
		{
			const double turned = Turned(lines[i - 1], lines[i]);
			if (turned == 0) continue;
			EXPECT_EQ(turned, 22.5) << "maptime " << lines[i].maptime;
			turning.push_back(i);
		}
		ASSERT_EQ(turning.size(), 8u) << first.Output;
		EXPECT_EQ(turning.back() - turning.front(), 7u) << "one step a tic, one after another";
		EXPECT_EQ(lines[turning.front()].left, 7);
		EXPECT_EQ(lines[turning.back()].left, 0);
		EXPECT_EQ(std::abs(Turned(lines.front(), lines.back())), 180) << "facing the other way";

		const testsupport::FCommandResult second =
		    Run(mod + "-savedir S -loadgame s1 +i_timescale 100000", "wait 30; quit");
		ASSERT_EQ(second.Status, 0) << second.Output;
		const std::vector<FTurnLine> after = TurnLines(second.Output);
		ASSERT_GE(after.size(), 20u) << second.Output;
		EXPECT_EQ(after.front().maptime, lines[turning.front()].maptime + 1) << second.Output;
		for (const FTurnLine &line : after)
		{
			const auto same = std::find_if(lines.begin(), lines.end(),
			                               [&](const FTurnLine &l) { return l.maptime == line.maptime; });
			ASSERT_NE(same, lines.end()) << "maptime " << line.maptime;
			EXPECT_EQ(line.angle, same->angle) << "maptime " << line.maptime;
			EXPECT_EQ(line.left, same->left) << "maptime " << line.maptime;
		}
	}

	// With the fly cheat on, or a flight power held, the fly keys' up move lifts the body by
	// 1/128 of the move each tic it is held; let go below the ceiling, it coasts on its braked
	// speed; "land" ends the flight, and the body falls back to the floor; the fly keys take it
	// up again.
	// A level whose MAPINFO keeps flight going holds a flight power at its time, so it never runs
	// out; elsewhere a 10-tic power is gone long before tic 40.
	TEST_F(PlayerPawnBinary, AFlightPowerNeverRunsOutOnALevelWithInfiniteFlight)
	{
		std::filesystem::create_directories(Home / "flight");
		std::ofstream(Home / "flight/KSCRIPT") << R"(version "4.13"
class ShortFlight : PowerFlight { Default { Powerup.Duration 10; } }
class FlightClock : EventHandler
{
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (mo == null) return;
		if (level.maptime == 2) mo.GiveInventory("ShortFlight", 1);
		if (level.maptime == 40)
		{
			let power = Powerup(mo.FindInventory("ShortFlight"));
			Console.Printf("flight at 40: %s %d", power != null ? "held" : "gone", power != null ? power.EffectTics : 0);
		}
	}
}
)";
		for (const auto &[flag, line] : {std::pair{"infiniteflightpowerup", "flight at 40: held 10"},
		                                 std::pair{"", "flight at 40: gone 0"}})
		{
			std::ofstream(Home / "flight/MAPINFO") << "gameinfo { AddEventHandlers = \"FlightClock\" }\n"
			                                       << "map MAP01 \"x\" { " << flag << " }\n";
			const testsupport::FCommandResult r =
			    Run("-nomonsters -file '" + (Home / "flight").string() + "' +map MAP01 +i_timescale 100000",
			        "wait 45; quit");
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_EQ(testsupport::CountInOutput(r.Output, std::string(line) + "\n"), 1u) << flag << "\n"
			                                                                              << r.Output;
		}
	}

	TEST_F(PlayerPawnBinary, TheFlyKeysLiftAFlyingBodyAndLandEndsTheFlight)
	{
		std::filesystem::create_directories(Home / "flymod");
		std::ofstream(Home / "flymod/KSCRIPT") << FlightWatchMod;
		for (const char *takeoff : {"fly", "give PowerFlight"})
		{
			SCOPED_TRACE(takeoff);
			// Each line waits from the start of the file, not from the line before it.
			const testsupport::FCommandResult r =
			    Run("-file '" + (Home / "flymod").string() +
			            "' +map MAP01 +i_timescale 100000 +fviewbob 0 +cl_run 0",
			        std::string("wait 5; ") + takeoff +
			            "\nwait 40; +moveup\nwait 60; -moveup\nwait 90; land\nwait 130; +moveup\n"
			            "wait 160; -moveup\nwait 180; quit");
			ASSERT_EQ(r.Status, 0) << r.Output;
			const std::vector<FFlightLine> lines = FlightLines(r.Output);
			ASSERT_GE(lines.size(), 60u) << r.Output;
			int lifted = 0;
			size_t landed = 0, grounded = 0, again = 0;
			for (size_t i = 1; i < lines.size(); i++)
			{
				const FFlightLine &was = lines[i - 1], &is = lines[i];
				SCOPED_TRACE("maptime " + std::to_string(is.maptime));
				if (is.up == -32768)
				{
					EXPECT_EQ(is.flying, 0);
					if (landed == 0) landed = i;
					continue;
				}
				if (landed != 0 && grounded == 0 && is.z == 0 && !is.flying) grounded = i;
				if (grounded != 0 && again == 0 && is.flying) again = i;
				if (!was.flying || !is.flying || is.z >= is.top) continue;
				if (is.up != 0)
				{
					EXPECT_NEAR(is.z - was.z, is.up / 128., 1e-8);
					lifted++;
				}
				else if (was.vz > 0)
				{
					EXPECT_NEAR(is.z - was.z, was.vz, 1e-8);
					EXPECT_NEAR(is.vz, was.vz * 0.91796875, 1e-8);
				}
			}
			EXPECT_GE(lifted, 3) << r.Output;
			ASSERT_GT(landed, 0u) << r.Output;
			EXPECT_GT(lines[landed].z, 0) << "still up when it landed";
			ASSERT_GT(grounded, 0u) << "back on the floor\n" << r.Output;
			ASSERT_GT(again, 0u) << "flying again\n" << r.Output;
			EXPECT_GT(lines[again].up, 0);
			EXPECT_GT(lines.back().z, 0);
		}
	}

	// Flying forward goes where the view looks, climbing with a raised view, unless the player
	// flies the classic way, level whatever the view; both thrusts are the same.
	TEST_F(PlayerPawnBinary, AFlyingBodyFollowsTheViewsPitchUnlessClassicFlight)
	{
		std::filesystem::create_directories(Home / "flymod");
		std::ofstream(Home / "flymod/KSCRIPT") << FlightWatchMod;
		struct FFirstStep
		{
			double along, up, pitch;
			std::vector<double> heights;
		};
		auto firstStep = [&](bool classic)
		{
			SCOPED_TRACE(classic ? "classic" : "by the view");
			const testsupport::FCommandResult r = Run(
			    "-file '" + (Home / "flymod").string() +
			        "' +map MAP01 +i_timescale 100000 +fviewbob 0 +classicflight " + (classic ? "1" : "0"),
			    "wait 5; fly\nwait 20; +lookup\nwait 40; -lookup\nwait 60; +forward\nwait 80; -forward\n"
			    "wait 100; quit");
			EXPECT_EQ(r.Status, 0) << r.Output;
			const std::vector<FFlightLine> lines = FlightLines(r.Output);
			FFirstStep step{0, 0, 0, {}};
			for (size_t i = 1; i < lines.size(); i++)
			{
				const FFlightLine &was = lines[i - 1], &is = lines[i];
				if (is.forward == 0 || !is.flying) continue;
				if (step.heights.empty())
				{
					EXPECT_EQ(was.vz, 0) << "from rest";
					step.along = std::hypot(is.x - was.x, is.y - was.y);
					step.up = is.z - was.z;
					step.pitch = is.pitch;
				}
				step.heights.push_back(is.z);
			}
			EXPECT_GE(step.heights.size(), 3u) << r.Output;
			EXPECT_LT(step.pitch, -10) << "the view was raised\n" << r.Output;
			return step;
		};
		const FFirstStep level = firstStep(true), byView = firstStep(false);
		ASSERT_GT(level.along, 0);
		for (double z : level.heights)
			EXPECT_EQ(z, 0);
		const double pitch = byView.pitch * M_PI / 180;
		EXPECT_NEAR(byView.along, level.along * std::cos(pitch), 1e-6);
		EXPECT_NEAR(byView.up, -level.along * std::sin(pitch), 1e-6);
		EXPECT_GT(byView.heights.back(), byView.heights.front());
	}
	// The player's own view bob and weapon switch settings: a probe prints how far the eye sways
	// while the player stands still, the bob of the first tic of walking, and the weapon the
	// player changes to on picking up a shotgun.
	const char *const PlayerSettingsMod = R"(version "4.13"
class MeleeProbeGun : Weapon { Default { +WEAPON.MELEEWEAPON; } }
class AimlessProbeGun : Weapon { Default { +WEAPON.NOAUTOAIM; } }
class SettingsProbe : EventHandler
{
	bool Walked, Reported;
	double Sway;
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (mo == null) return;
		let player = mo.player;
		if (level.maptime < 60) Sway = max(Sway, abs(player.viewz - mo.pos.z - player.viewheight));
		if (level.maptime == 60) Console.Printf("settings still sway %.2f", Sway);
		if (level.maptime == 2) Actor.Spawn("Shotgun", mo.pos);
		if (level.maptime == 2)
			Console.Printf("settings flags %x %x", GetDefaultByType("MeleeProbeGun").WeaponFlags,
				GetDefaultByType("AimlessProbeGun").WeaponFlags);
		if (!Reported && mo.FindInventory("Shotgun") != null)
		{
			Reported = true;
			Console.Printf("settings pickup changes to %s",
				player.PendingWeapon == WP_NOCHANGE ? 'nothing' : player.PendingWeapon.GetClassName());
		}
		if (!Walked && mo.vel.xy.Length() > 4)
		{
			Walked = true;
			Console.Printf("settings walking bob %.3f", player.bob);
		}
	}
}
)";

	TEST_F(PlayerPawnBinary, ThePlayersBobAndPickupSettingsReachTheBody)
	{
		std::filesystem::create_directories(Home / "settings");
		std::ofstream(Home / "settings/KSCRIPT") << PlayerSettingsMod;
		std::ofstream(Home / "settings/MAPINFO")
		    << "gameinfo\n{\n\tAddEventHandlers = \"SettingsProbe\"\n}\n";
		std::string Flags;
		// The probe's lines, in the order printed: the weapon flags, the still sway, the pickup,
		// the walking bob.
		auto lines = [&](const std::string &settings)
		{
			const testsupport::FCommandResult r = Run("-nomonsters -file '" + (Home / "settings").string() +
			                                              "' +map MAP01 +i_timescale 100000 " + settings,
			                                          "wait 62; +forward; wait 20; -forward; quit");
			EXPECT_EQ(r.Status, 0) << r.Output;
			std::vector<std::string> found;
			std::istringstream in(r.Output);
			for (std::string line; std::getline(in, line);)
				if (line.rfind("settings ", 0) == 0) found.push_back(line);
			if (!found.empty()) Flags = found.front();
			EXPECT_EQ(found.size(), 4u) << r.Output;
			found.resize(4);
			found.erase(found.begin());
			return found;
		};
		const std::vector<std::string> defaults = lines("");
		EXPECT_EQ(Flags, "settings flags 8000 4000") << "the melee and no-auto-aim bits the engine reads";
		EXPECT_EQ(defaults[1], "settings pickup changes to Shotgun");
		EXPECT_EQ(defaults[2].rfind("settings walking bob ", 0), 0u);
		EXPECT_GT(std::atof(defaults[2].c_str() + 21), 1.0) << defaults[2];
		const std::vector<std::string> own = lines("+movebob 0 +neverswitchonpickup 1");
		// The pistol the player starts with stays in hand: no change is pending.
		EXPECT_EQ(own[1], "settings pickup changes to nothing");
		EXPECT_EQ(own[2], "settings walking bob 0.000");
		// A weapon that a patch marks as never switched to stays down as well (the settings of the
		// last run are kept in the configuration).
		std::ofstream(Home / "noswitch.deh")
		    << "Patch File for DeHackEd v3.0\nDoom version = 2021\nPatch format = 6\n\n"
		       "Weapon 2\nMBF21 Bits = NOAUTOSWITCHTO\n";
		EXPECT_EQ(lines("+neverswitchonpickup 0 -deh '" + (Home / "noswitch.deh").string() + "'")[1],
		          "settings pickup changes to nothing");
	}
} // namespace
