// Items under the deathmatch and network-game rules, from the tarvex program: a test mod's
// watcher puts an item before the player, has the player touch it and counts its own item
// classes lying in view or hidden in the world. Item respawning hides the taken item's spot and shows it
// again after thirty seconds; weapon stay leaves the weapon lying and gives the player a copy; with neither
// the item is simply gone. (Summoning in a deathmatch needs sv_cheats.)
#include <gtest/gtest.h>

#include <cstdio>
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
	// The watcher puts the item in front of the player and has the player touch it, on its own
	// clock, so that nothing depends on when the console's summon reached the game; then it
	// reports what lies in the world at its 35th tic and at its 1,190th.
	const char *const WatcherMod = R"(version "4.13"
class TestPellets : Clip {}
class TestShotgun : Shotgun {}
class TestCard : BlueCard {}
class TestWatcher : Actor
{
	int Age;
	Inventory Item;
	Default { +NOBLOCKMAP +NOGRAVITY +NOSECTOR }
	virtual Class<Inventory> ItemClass() { return "TestPellets"; }
	override void Tick()
	{
		Super.Tick();
		Age++;
		let mo = players[consoleplayer].mo;
		if (mo == null) return;
		if (Age == 1) Item = Inventory(Spawn(ItemClass(), mo.pos + (cos(mo.angle) * 64, sin(mo.angle) * 64, 0)));
		if (Age == 5 && Item != null) Item.Touch(mo);
		if (Age != 35 && Age != 1190) return;
		int lying = 0, hidden = 0;
		let it = ThinkerIterator.Create("Inventory");
		Inventory item;
		while ((item = Inventory(it.Next())) != null)
		{
			if (item.Owner != null) continue;
			Name kind = item.GetClassName();
			if (kind != 'TestPellets' && kind != 'TestShotgun' && kind != 'TestCard') continue;
			if (item.renderflags & ACTRF_INVISIBLE) hidden++; else lying++;
		}
		Console.Printf("watch %d lying %d hidden %d shotgun %d card %d", Age, lying, hidden,
			mo.FindInventory("TestShotgun") != null, mo.FindInventory("TestCard") != null);
	}
	States { Spawn: TNT1 A -1; Stop; }
}
class TestShotgunWatcher : TestWatcher
{
	override Class<Inventory> ItemClass() { return "TestShotgun"; }
}
class TestCardWatcher : TestWatcher
{
	override Class<Inventory> ItemClass() { return "TestCard"; }
}
)";

	struct FItemRuleCase
	{
		const char *Name;
		const char *Settings;
		const char *Item;  // the watcher class, which names the item
		const char *Early; // soon after the touch
		const char *Late;  // past the respawn wait
	};

	class ItemRulesBinary : public ::testing::TestWithParam<FItemRuleCase>
	{
	};

	TEST_P(ItemRulesBinary, TheTakenItemStaysGoesOrComesBackAsTheGameRulesSay)
	{
		const FItemRuleCase &c = GetParam();
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_itemrules_");
		std::filesystem::create_directories(home / "fixture");
		std::ofstream(home / "fixture/KSCRIPT") << WatcherMod;
		// No monsters: their shots would push the player into the spot and take the item again.
		std::ofstream(home / "run.cfg") << "wait 35; summon " << c.Item << "; wait 1400; quit\n";
		const std::string cmd = testsupport::FProgramRun(
		                            "-iwad freedoom2.wad -file fixture -nosound -nomonsters " +
		                            std::string(c.Settings) + " +map MAP01 +i_timescale 100000 -exec run.cfg")
		                            .TimeLimit(120)
		                            .Home(home)
		                            .Command();
		const testsupport::FCommandResult r = testsupport::RunCommand(cmd);
		std::filesystem::remove_all(home);
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find(std::string("watch 35 ") + c.Early), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find(std::string("watch 1190 ") + c.Late), std::string::npos) << r.Output;
	}

	INSTANTIATE_TEST_SUITE_P(
	    Rules, ItemRulesBinary,
	    ::testing::Values(
	        FItemRuleCase{"RespawnHidesThenShowsTheSpot", "+set sv_itemrespawn 1", "TestWatcher",
	                      "lying 0 hidden 1 shotgun 0", "lying 1 hidden 0 shotgun 0"},
	        FItemRuleCase{"AltDeathmatchRespawns", "+set deathmatch 2 +set sv_cheats 1", "TestWatcher",
	                      "lying 0 hidden 1 shotgun 0", "lying 1 hidden 0 shotgun 0"},
	        FItemRuleCase{"PlainGameTakesTheItemAway", "", "TestWatcher", "lying 0 hidden 0 shotgun 0",
	                      "lying 0 hidden 0 shotgun 0"},
	        FItemRuleCase{"WeaponStayLeavesTheWeaponAndGivesACopy", "+set sv_weaponstay 1",
	                      "TestShotgunWatcher", "lying 1 hidden 0 shotgun 1", "lying 1 hidden 0 shotgun 1"},
	        FItemRuleCase{"PlainGameTakesTheWeapon", "", "TestShotgunWatcher", "lying 0 hidden 0 shotgun 1",
	                      "lying 0 hidden 0 shotgun 1"},
	        // A key stays for the other players of a network game, and goes in a game of one.
	        FItemRuleCase{"ANetworkGameLeavesTheKeyLying", "-host 1 +set sv_cheats 1", "TestCardWatcher",
	                      "lying 1 hidden 0 shotgun 0 card 1", "lying 1 hidden 0 shotgun 0 card 1"},
	        FItemRuleCase{"PlainGameTakesTheKey", "", "TestCardWatcher", "lying 0 hidden 0 shotgun 0 card 1",
	                      "lying 0 hidden 0 shotgun 0 card 1"}),
	    [](const ::testing::TestParamInfo<FItemRuleCase> &info) { return std::string(info.param.Name); });

	// The level's item counts around a touch of a counted item: before it, soon after and past
	// the respawn wait.
	const char *const CountMod = R"(
class TestBonus : HealthBonus {}
class TestCountedGun : Shotgun { Default { +COUNTITEM } }
class TestCountWatcher : Actor
{
	int Age;
	Inventory Item;
	Default { +NOBLOCKMAP +NOGRAVITY +NOSECTOR }
	virtual Class<Inventory> ItemClass() { return "TestBonus"; }
	override void Tick()
	{
		Super.Tick();
		Age++;
		let mo = players[consoleplayer].mo;
		if (mo == null) return;
		if (Age == 1) Item = Inventory(Spawn(ItemClass(), mo.pos + (cos(mo.angle) * 64, sin(mo.angle) * 64, 0)));
		if (Age == 5 && Item != null) Item.Touch(mo);
		if (Age == 4 || Age == 35 || Age == 1190)
			Console.Printf("count %d total %d found %d", Age, level.total_items, level.found_items);
	}
	States { Spawn: TNT1 A -1; Stop; }
}
class TestCountedGunWatcher : TestCountWatcher
{
	override Class<Inventory> ItemClass() { return "TestCountedGun"; }
}
)";

	struct FItemCountCase
	{
		const char *Name;
		const char *Settings;
		const char *Watcher;
		int Found; // the items found by the touch
	};

	class ItemCountBinary : public ::testing::TestWithParam<FItemCountCase>
	{
	};

	// An item that comes back, or a weapon that stays and gives a copy, was counted once when it
	// first lay there: neither the copy nor the item that comes back adds to the level's total.
	TEST_P(ItemCountBinary, ARespawnedOrCopiedItemIsNotCountedAgain)
	{
		const FItemCountCase &c = GetParam();
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_itemcount_");
		std::filesystem::create_directories(home / "fixture");
		std::ofstream(home / "fixture/KSCRIPT") << WatcherMod << CountMod;
		std::ofstream(home / "run.cfg") << "wait 35; summon " << c.Watcher << "; wait 1400; quit\n";
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -file fixture -nosound -nomonsters " +
		                             std::string(c.Settings) +
		                             " +map MAP01 +i_timescale 100000 -exec run.cfg")
		        .TimeLimit(120)
		        .Home(home)
		        .Run();
		std::filesystem::remove_all(home);
		ASSERT_EQ(r.Status, 0) << r.Output;
		int total[3] = {-1, -1, -1}, found[3] = {-1, -1, -1};
		const int ages[3] = {4, 35, 1190};
		for (int i = 0; i < 3; i++)
		{
			const std::string head = "count " + std::to_string(ages[i]) + " total ";
			const size_t at = r.Output.find(head);
			ASSERT_NE(at, std::string::npos) << head << "\n" << r.Output;
			ASSERT_EQ(sscanf(r.Output.c_str() + at + head.size(), "%d found %d", &total[i], &found[i]), 2);
		}
		EXPECT_EQ(total[1], total[0]) << r.Output;
		EXPECT_EQ(total[2], total[0]) << r.Output;
		EXPECT_EQ(found[1], found[0] + c.Found) << r.Output;
		EXPECT_EQ(found[2], found[1]) << r.Output;
	}

	INSTANTIATE_TEST_SUITE_P(
	    Counts, ItemCountBinary,
	    ::testing::Values(FItemCountCase{"ItemRespawn", "+set sv_itemrespawn 1", "TestCountWatcher", 1},
	                      FItemCountCase{"AltDeathmatch", "+set deathmatch 2 +set sv_cheats 1",
	                                     "TestCountWatcher", 1},
	                      FItemCountCase{"WeaponStay", "+set sv_weaponstay 1", "TestCountedGunWatcher", 0}),
	    [](const ::testing::TestParamInfo<FItemCountCase> &info) { return std::string(info.param.Name); });
} // namespace
