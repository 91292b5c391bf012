// The deathmatch and item rules of "dmflags", from the tarvex program on Freedoom 2's MAP01: the
// kinds of pickup a deathmatch leaves off the map, and shots that cost nothing. An event handler
// the level loads counts what the map spawned and reports the ammunition left at the first puff.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	// Every report starts with "rules ", which is how the tests pick it out of the program's
	// output. Players enter with 150 health, above the usual maximum, and Last starts equal to it,
	// so a health line appears only on a change and at most twice. Reported keeps the clip line to
	// the first puff. The first barrel found is blown up at tic 1; a barrel spawned after tic 0 is
	// taken as its return and reported once it is shootable. One handler serves all tests, so a
	// run may also print lines that its test has to filter out.
	const char *const RuleProbe = R"(version "4.13"
class RuleCharm : Inventory
{
	Default
	{
		+INVENTORY.INVBAR;
	}
	override bool Use(bool pickup)
	{
		Console.Printf("rules charm used with %d", Amount);
		return true;
	}
}
class RuleProbe : EventHandler
{
	bool Reported, KeyGiven, KeyShared, BarrelBack;
	Actor Barrel, Comer;
	int BlewAt;
	int Falls, Last;
	override void PlayerEntered(PlayerEvent e)
	{
		let mo = players[e.PlayerNumber].mo;
		mo.health = mo.player.health = Last = 150;
		mo.GiveInventory("RuleCharm", 1);
	}
	override void WorldThingDied(WorldEvent e)
	{
		if (e.Thing == Barrel) BlewAt = level.maptime;
		if (e.Thing.bBossSpawned) Console.Printf("rules the boss's monster died");
	}
	override void PlayerRespawned(PlayerEvent e)
	{
		Console.Printf("rules respawned %d", e.PlayerNumber);
	}
	override void WorldTick()
	{
		let mo = players[0].mo;
		// The charm is used at the first two tics, as long as the player still has it.
		let charm = mo != null && level.maptime < 2 ? mo.FindInventory("RuleCharm") : null;
		if (charm != null) mo.UseInventory(charm);
		// On the hardest skill the probe stands in for the brain: a monster its cubes brought,
		// then its death.
		if (level.maptime == 1 && CVar.FindCVar('skill').GetInt() == 4 && players[0].mo != null)
		{
			let imp = Actor.Spawn("DoomImp", players[0].mo.Vec3Angle(256, players[0].mo.angle));
			if (imp != null)
			{
				imp.bBossSpawned = true;
				imp.A_BrainDie();
			}
		}
		if (level.maptime == 1)
		{
			let it = ThinkerIterator.Create("ExplosiveBarrel");
			Barrel = Actor(it.Next());
			if (Barrel != null) Barrel.DamageMobj(null, null, 1000, 'None');
		}
		else if (Comer != null && !BarrelBack && Comer.bShootable)
		{
			BarrelBack = true;
			Console.Printf("rules barrel back %d tics after it blew", level.maptime - BlewAt);
		}
		let partner = playeringame[1] ? players[1].mo : null;
		if (!KeyGiven && partner != null && mo != null)
		{
			KeyGiven = true;
			// Touched, as a key lying on the map is taken. In a network game the key stays
			// lying for the others: it goes, so that the partner gets one only by the rule.
			let key = Actor.Spawn("BlueCard", mo.pos);
			if (key != null) key.Touch(mo);
			if (key != null && !key.bDestroyed && Inventory(key).Owner == null) key.Destroy();
		}
		if (!KeyShared && partner != null && partner.FindInventory("BlueCard") != null)
		{
			KeyShared = true;
			Console.Printf("rules partner has the blue card");
		}
		if (Falls == 2 || mo == null || mo.health == Last) return;
		Falls++;
		Last = mo.health;
		Console.Printf("rules health fell to %d at tic %d", mo.health, level.maptime);
	}
	override void WorldLoaded(WorldEvent e)
	{
		Console.Printf("rules health %d armor %d powerups %d weapons %d", Count("Health") + Count("Berserk"),
			Count("Armor"), Count("PowerupGiver"), Count("Weapon"));
	}
	override void WorldThingSpawned(WorldEvent e)
	{
		if (e.Thing is "ExplosiveBarrel" && level.maptime > 0) Comer = e.Thing;
		if (e.Thing is "Weapon" && level.maptime > 0) Console.Printf("rules weapon fell %s", e.Thing.GetClassName());
		if (Reported || !(e.Thing is "BulletPuff") || players[0].mo == null) return;
		Reported = true;
		Console.Printf("rules clip %d", players[0].mo.CountInv("Clip"));
	}
	// Pickups lying on the map, not those a player carries.
	int Count(Name cls)
	{
		int n = 0;
		let it = ThinkerIterator.Create(cls);
		Inventory item;
		while ((item = Inventory(it.Next())) != null)
			if (item.Owner == null) n++;
		return n;
	}
}
)";

	// What one run of the program leaves behind for a test to look at.
	struct FRuleRun
	{
		// The whole text, shown when a check fails and searched directly where a test expects a
		// line to be absent.
		std::string Output;
		std::vector<std::string> Lines; // the "rules " lines, in order
	};

	// Runs MAP01 with the probe loaded. The settings go to the program's command line, the script
	// is executed as console commands. The default script holds the trigger for 60 tics, which is
	// what makes the puff that the clip report waits for.
	FRuleRun RunWithRules(const std::string &settings,
	                      const char *script = "wait 5; +attack; wait 60; -attack; quit\n")
	{
		// A new home for each run keeps one run's saved settings from reaching the next; it is
		// deleted before returning, so the text in the result is all that remains.
		const std::filesystem::path home = testsupport::MakeHome("tarvex_gamerules_");
		std::filesystem::create_directories(home / "fixture");
		std::ofstream(home / "fixture/KSCRIPT") << RuleProbe;
		// Without this entry the handler class would be compiled but not started, and no "rules "
		// line would appear.
		std::ofstream(home / "fixture/MAPINFO") << "gameinfo\n{\n\tAddEventHandlers = \"RuleProbe\"\n}\n";
		std::ofstream(home / "run.cfg") << script;
		std::filesystem::create_directories(home / ".config/tarvex");
		// Gives "addbot" a bot to bring in; the respawn and shared key tests need a second player.
		std::ofstream(home / ".config/tarvex/bots.cfg") << "{\n\tname Partner\n}\n";
		FRuleRun run;
		run.Output = testsupport::FixtureMap01Run(settings, home).Run().Output;
		std::filesystem::remove_all(home);
		std::istringstream in(run.Output);
		// A search from position 0 backwards can match only at the start of the line, so text that
		// merely contains "rules " is left out.
		for (std::string line; std::getline(in, line);)
			if (line.rfind("rules ", 0) == 0) run.Lines.push_back(line);
		return run;
	}

	bool HaveIwad()
	{
		return std::filesystem::exists(std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad");
	}

	TEST(GameRulesBinary, DeathmatchLeavesTheChosenKindsOfPickupOffTheMap)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// Flag 1 takes the health from 22 to 0 and flag 512 the armor from 16 to 0, each leaving
		// the other count alone; 515 is 512 + 2 + 1 and does both. The last row has its own
		// totals, 19 health and 2 weapons, because a map marks its things for single, cooperative
		// or deathmatch play.
		struct
		{
			const char *Settings;
			const char *Counts;
		} cases[] = {
		    {"-deathmatch +dmflags 0", "rules health 22 armor 16 powerups 0 weapons 15"},
		    {"-deathmatch +dmflags 1", "rules health 0 armor 16 powerups 0 weapons 15"},
		    {"-deathmatch +dmflags 512", "rules health 22 armor 0 powerups 0 weapons 15"},
		    {"-deathmatch +dmflags 515", "rules health 0 armor 0 powerups 0 weapons 15"},
		    // The rules are for deathmatch: a game alone keeps everything.
		    {"+dmflags 515", "rules health 19 armor 16 powerups 0 weapons 2"},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.Settings);
			const FRuleRun run = RunWithRules(c.Settings);
			// Stops here when the handler printed nothing, since the next line reads the first
			// element. That element is the count because it is printed while the level loads,
			// before any tic.
			ASSERT_FALSE(run.Lines.empty()) << run.Output;
			EXPECT_EQ(run.Lines[0], c.Counts) << run.Output;
		}
	}

	TEST(GameRulesBinary, InfiniteAmmunitionLeavesThePistolsClipFull)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// The first shot takes one bullet of 50, leaving 49, unless ammunition is free. Later
		// shots of the held trigger do not matter, as the report is made once.
		struct
		{
			const char *Settings;
			const char *Clip;
		} cases[] = {
		    {"+dmflags 0", "rules clip 49"},
		    {"+dmflags 2048", "rules clip 50"},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.Settings);
			const FRuleRun run = RunWithRules(c.Settings);
			std::vector<std::string> clips;
			for (const std::string &line : run.Lines)
				if (line.rfind("rules clip", 0) == 0) clips.push_back(line);
			// Comparing whole lists also fails on a run where no shot made a puff, or where the
			// report came twice.
			EXPECT_EQ(clips, std::vector<std::string>{c.Clip}) << run.Output;
		}
	}

	TEST(GameRulesBinary, DegenerationWearsHealthAboveTheMaximumOffAPointASecond)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		const FRuleRun worn = RunWithRules("+dmflags2 128");
		std::vector<std::string> falls;
		for (const std::string &line : worn.Lines)
			if (line.rfind("rules health fell", 0) == 0) falls.push_back(line);
		// The first point goes at tic 0 and the next 35 tics, one second, later. The handler stops
		// after two falls, so the list ends here however long the run lasts.
		const std::vector<std::string> expected = {"rules health fell to 149 at tic 0",
		                                           "rules health fell to 148 at tic 35"};
		EXPECT_EQ(falls, expected) << worn.Output;
		// The same run without the rule shows that nothing else on the way wears the health down.
		const FRuleRun kept = RunWithRules("+dmflags2 0");
		EXPECT_EQ(kept.Output.find("rules health fell"), std::string::npos) << kept.Output;
	}

	TEST(GameRulesBinary, TheRespawnRulesForceOrForbidTheWayBack)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// A bot makes the game a network one, where a dead player comes back in the same level; a
		// game alone starts the level again, and each start prints the counts.
		const char *const waitDead = "wait 3; addbot; wait 20; kill; wait 120; quit\n";
		// Use is pressed only after the kill and held for 120 tics, so it counts as a dead
		// player's wish to come back.
		const char *const useDead = "wait 3; addbot; wait 20; kill; +use; wait 120; -use; quit\n";
		const char *const aloneDead = "wait 20; kill; wait 120; quit\n";
		// Flag 256 brings the player back with no key pressed; without it the use key is needed.
		// Flag 16384 of dmflags2 blocks the key and also wins over 256 when both are set. In the
		// last row nobody presses use, so the level is not started again either and Starts stays
		// at 1.
		struct
		{
			const char *Settings;
			const char *Script;
			size_t Starts, Respawns;
		} cases[] = {
		    {"+dmflags 256", waitDead, 1, 1},
		    {"+dmflags 0", waitDead, 1, 0},
		    {"+dmflags 0", useDead, 1, 1},
		    {"+dmflags2 16384", useDead, 1, 0},
		    {"+dmflags 256 +dmflags2 16384", waitDead, 1, 0},
		    {"+dmflags 256", aloneDead, 1, 0}, // the rules are those of network games
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(std::string(c.Settings) + " / " + c.Script);
			const FRuleRun run = RunWithRules(c.Settings, c.Script);
			size_t starts = 0, respawns = 0;
			for (const std::string &line : run.Lines)
			{
				// The kill itself makes a "rules health fell to" line with the same beginning,
				// which must not be taken for a level start.
				if (line.rfind("rules health ", 0) == 0 && line.find("fell") == std::string::npos) starts++;
				// Only player 0, the one the script kills, is counted; the bot would print another
				// number.
				if (line == "rules respawned 0") respawns++;
			}
			EXPECT_EQ(starts, c.Starts) << run.Output;
			EXPECT_EQ(respawns, c.Respawns) << run.Output;
		}
	}

	// The handler reports weapons spawned after tic 0 only, so those placed on the map never enter
	// the list. The player still holds the starting pistol when killed at about tic 20.
	TEST(GameRulesBinary, WeaponDropLeavesTheWeaponInHandWithTheBody)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		for (const bool drop : {false, true})
		{
			SCOPED_TRACE(drop);
			const FRuleRun run =
			    RunWithRules(drop ? "+dmflags2 2" : "+dmflags2 0", "wait 20; kill; wait 60; quit\n");
			std::vector<std::string> fell;
			for (const std::string &line : run.Lines)
				if (line.rfind("rules weapon fell", 0) == 0) fell.push_back(line);
			// With the rule exactly one weapon must fall, without it none.
			EXPECT_EQ(fell, drop ? std::vector<std::string>{"rules weapon fell Pistol"}
			                     : std::vector<std::string>{})
			    << run.Output;
		}
	}

	// The player gets one charm on entering, and the handler uses it at tics 0 and 1 if it is
	// still carried. Normally the first use takes it away, giving one line; under the rule it is
	// found again at tic 1, giving two.
	TEST(GameRulesBinary, InfiniteInventoryKeepsAUsedItem)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		for (const bool infinite : {false, true})
		{
			SCOPED_TRACE(infinite);
			const FRuleRun run = RunWithRules(infinite ? "+dmflags2 65536" : "+dmflags2 0");
			size_t uses = 0;
			for (const std::string &line : run.Lines)
				if (line == "rules charm used with 1") uses++;
			EXPECT_EQ(uses, infinite ? 2u : 1u) << run.Output;
		}
	}

	TEST(GameRulesBinary, ACooperativeKeyGoesToEveryoneUnderSharedKeys)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// The bot joins by a net command, which the fast clock may run a ring's length of tics
		// after the console's line.
		const char *const takeKey = "wait 3; addbot; wait 100; quit\n";
		for (const bool shared : {false, true})
		{
			SCOPED_TRACE(shared);
			// The handler has player 0 touch a key as soon as the bot has a body, then removes
			// what is left lying. The partner can hold the card only if the rule handed it over.
			const FRuleRun run = RunWithRules(shared ? "+dmflags3 2" : "+dmflags3 0", takeKey);
			const bool partnerHasIt = std::find(run.Lines.begin(), run.Lines.end(),
			                                    "rules partner has the blue card") != run.Lines.end();
			EXPECT_EQ(partnerHasIt, shared) << run.Output;
		}
	}

	// The time is counted from the barrel's death, not from the end of its explosion, so the blast
	// is part of it: 35 tics plus 30 seconds of 35 tics is 1085.
	TEST(GameRulesBinary, ABarrelComesBackHalfAMinuteAfterItBlewUnderBarrelRespawn)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// The barrel blows at tic 1, so even the latest accepted return, 1110 tics on, falls
		// within these 1200.
		const char *const longWait = "wait 1200; quit\n";
		const FRuleRun back = RunWithRules("+dmflags2 512", longWait);
		// Stays -1 when no barrel came back, which fails the lower bound below.
		int after = -1;
		// The prefix is 18 characters long, and the number conversion stops at the space before
		// "tics".
		for (const std::string &line : back.Lines)
			if (line.rfind("rules barrel back ", 0) == 0) after = std::stoi(line.substr(18));
		// Its 35 tics of blast and the wait of a taken item, then the first moment its spot is
		// clear.
		EXPECT_GE(after, 1085) << back.Output;
		// The 25 tics of slack are for the spot to become clear.
		EXPECT_LE(after, 1110) << back.Output;
		const FRuleRun gone = RunWithRules("+dmflags2 0", longWait);
		EXPECT_EQ(gone.Output.find("rules barrel"), std::string::npos) << gone.Output;
	}

	TEST(GameRulesBinary, TheBrainsMonstersDieWithItUnderKillBossMonsters)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		for (const bool kill : {false, true})
		{
			SCOPED_TRACE(kill);
			// The command line counts skills from 1, so 5 here is the value 4 that the handler
			// looks for before it spawns its imp. All of it happens at tic 1, well inside the ten
			// tics of the script.
			const FRuleRun run = RunWithRules(kill ? "-skill 5 +dmflags2 33554432" : "-skill 5 +dmflags2 0",
			                                  "wait 10; quit\n");
			const bool died = std::find(run.Lines.begin(), run.Lines.end(),
			                            "rules the boss's monster died") != run.Lines.end();
			// The run without the flag shows that the brain's death alone leaves the imp alive.
			EXPECT_EQ(died, kill) << run.Output;
		}
	}
} // namespace
