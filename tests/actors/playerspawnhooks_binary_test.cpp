// A player body's script hooks in the running program: a fixture pawn class prints when its air
// supply, deathmatch inventory and respawn hooks run, and when it and a carried medal arrive in
// another level, so that the order of a spawn, what a cooperative rebirth keeps, what a
// deathmatch body is given and what a level change brings over show in the log. The pawn acts
// on its own clock (it dies at maptime 70 and asks for a new body at 90), never on a command
// that lands at the machine's pace.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
	const char *const HookMod = R"(version "4.13"
class HookMarine : DoomPlayer
{
	override void Tick()
	{
		Super.Tick();
		if (player == null || player.mo != self) return;
		if (level.maptime == 2) player.PendingWeapon = Weapon(FindInventory("Fist"));
		let respawn = CVar.FindCVar("sv_singleplayerrespawn");
		if (level.maptime == 70 && health > 0 && respawn != null && respawn.GetInt() != 0)
		{
			let ready = player.ReadyWeapon;
			Console.Printf("hook dies holding %s", ready != null ? ready.GetClassName() : 'none');
			DamageMobj(null, null, 1000, 'None');
		}
	}
	override void DeathThink()
	{
		Super.DeathThink();
		if (level.maptime >= 90) player.playerstate = 2; // reborn
	}
	int Count(Class<Actor> cls)
	{
		int n = 0;
		let it = ThinkerIterator.Create(cls);
		while (it.Next() != null) n++;
		return n;
	}
	// The tic's air step gives the air back each tic the head is above water; only the spawns'
	// calls of ResetAirSupply are of interest here.
	override void CheckAirSupply() {}
	override bool ResetAirSupply(bool playgasp)
	{
		Console.Printf("hook air %s %d", level.MapName, playgasp);
		return Super.ResetAirSupply(playgasp);
	}
	override void GiveDeathmatchInventory()
	{
		Console.Printf("hook deathmatch");
		GiveInventory("HookMedal", 1);
	}
	override void OnRespawn()
	{
		// Nothing is pending once the weapon in hand is up, unless the rebirth put a remembered
		// weapon back.
		let weapon = player.PendingWeapon;
		Console.Printf("hook respawn %s medals %d of %d weapon %s", level.MapName, CountInv("HookMedal"),
			Count("HookMedal"), weapon == WP_NOCHANGE ? 'nochange' : weapon != null ? weapon.GetClassName() : 'none');
		GiveInventory("HookMedal", 1);
	}
	override void Travelled()
	{
		Console.Printf("hook travelled %s medals %d pawns %d on floor %d", level.MapName,
			CountInv("HookMedal"), Count("PlayerPawn"), pos.z == floorz);
	}
}
class HookMedal : Inventory
{
	Default { Inventory.MaxAmount 5; }
	override void Travelled() { Console.Printf("hook medal travelled %s", level.MapName); }
}
class HookWatcher : EventHandler
{
	override void PlayerSpawned(PlayerEvent e) { Console.Printf("hook event spawned %d", e.PlayerNumber); }
	override void PlayerRespawned(PlayerEvent e) { Console.Printf("hook event respawned %d", e.PlayerNumber); }
}
)";

	struct FHookCase
	{
		const char *Name;
		const char *Settings;
		const char *Script;
		std::vector<std::string> Lines; // the "hook " lines, in order, from the first
	};

	class PlayerSpawnHooksBinary : public ::testing::TestWithParam<FHookCase>
	{
	};

	std::vector<std::string> HookLines(const std::string &output)
	{
		std::vector<std::string> lines;
		std::istringstream in(output);
		for (std::string line; std::getline(in, line);)
		{
			if (line.rfind("hook ", 0) == 0) lines.push_back(line);
		}
		return lines;
	}

	TEST_P(PlayerSpawnHooksBinary, TheBodysHooksRunInTheSpawnsOrder)
	{
		const FHookCase &c = GetParam();
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_spawnhooks_");
		std::filesystem::create_directories(home / "fixture");
		std::ofstream(home / "fixture/KSCRIPT") << HookMod;
		std::ofstream(home / "fixture/MAPINFO")
		    << "gameinfo\n{\n\tplayerclasses = \"HookMarine\"\n\tAddEventHandlers = \"HookWatcher\"\n}\n";
		std::ofstream(home / "run.cfg") << c.Script << "\n";
		const std::string cmd = testsupport::FProgramRun(
		                            "-iwad freedoom2.wad -file fixture -nosound -nomonsters " +
		                            std::string(c.Settings) + " +map MAP01 +i_timescale 100000 -exec run.cfg")
		                            .TimeLimit(120)
		                            .Home(home)
		                            .Command();
		const testsupport::FCommandResult r = testsupport::RunCommand(cmd);
		std::filesystem::remove_all(home);
		EXPECT_EQ(r.Status, 0) << r.Output;
		std::vector<std::string> lines = HookLines(r.Output);
		// A deathmatch game of one player restarts the level at each death: only the first
		// spawns are compared.
		if (lines.size() > c.Lines.size()) lines.resize(c.Lines.size());
		EXPECT_EQ(lines, c.Lines) << r.Output;
	}

	INSTANTIATE_TEST_SUITE_P(
	    Spawns, PlayerSpawnHooksBinary,
	    ::testing::Values(
	        // The old body's medal is destroyed with it (none lies about), and the base filter
	        // keeps nothing of the old items.
	        FHookCase{"ACooperativeRebirthKeepsNoneOfTheOldItems",
	                  "+set sv_singleplayerrespawn 1",
	                  "wait 200; quit",
	                  {"hook air MAP01 0", "hook respawn MAP01 medals 0 of 0 weapon nochange",
	                   "hook event spawned 0", "hook dies holding Fist", "hook air MAP01 0",
	                   "hook respawn MAP01 medals 0 of 0 weapon nochange", "hook event respawned 0"}},
	        // The filter is given the weapon held at the death and puts it back in hand.
	        FHookCase{"ARememberedWeaponIsPutBackInHand",
	                  "+set sv_singleplayerrespawn 1 +set sv_rememberlastweapon 1",
	                  "wait 200; quit",
	                  {"hook air MAP01 0", "hook respawn MAP01 medals 0 of 0 weapon nochange",
	                   "hook event spawned 0", "hook dies holding Fist", "hook air MAP01 0",
	                   "hook respawn MAP01 medals 0 of 0 weapon Fist", "hook event respawned 0"}},
	        FHookCase{"ADeathmatchBodyIsGivenItsItemsBeforeItsRespawnHook",
	                  "+set deathmatch 1",
	                  "wait 60; quit",
	                  {"hook air MAP01 0", "hook deathmatch",
	                   "hook respawn MAP01 medals 1 of 1 weapon nochange", "hook event spawned 0"}},
	        // MAP02's start spawns a body as any map's does; the stand-in after it takes its
	        // fresh air but fires no event; the traveller replaces both and arrives on the floor,
	        // alone, with its medal, the medal hearing it first. The statistics screen between
	        // the maps goes on by itself.
	        FHookCase{"ATravellerArrivesThroughAStandInWithItsItems",
	                  "+wi_autoadvance 1",
	                  "wait 10; changemap MAP02; wait 450; quit",
	                  {"hook air MAP01 0", "hook respawn MAP01 medals 0 of 0 weapon nochange",
	                   "hook event spawned 0", "hook air MAP02 0", "hook event spawned 0", "hook air MAP02 0",
	                   "hook medal travelled MAP02", "hook travelled MAP02 medals 1 pawns 1 on floor 1"}}),
	    [](const ::testing::TestParamInfo<FHookCase> &info) { return std::string(info.param.Name); });
} // namespace
