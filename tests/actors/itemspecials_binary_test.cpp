// A map thing's special on an item, in the tarvex program: walking over the item sets it off
// with the one who took it as the activator, once, even when the item comes back.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "modrun.h"

namespace
{
	class ItemSpecialsBinary : public FModRunTest
	{
	};

	// A stimpack carrying DamageThing (10) heals 10 and the special takes 10 off again.
	TEST_F(ItemSpecialsBinary, ATakenItemSetsOffItsSpecialForTheTaker)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", R"(version "4.13"
class FixtureItemSpecialProbe : EventHandler
{
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (level.maptime == 3)
		{
			mo.A_SetHealth(50);
			let item = Actor.Spawn("Stimpack", mo.Vec3Angle(24, mo.angle));
			item.special = 73;
			item.args[0] = 10;
		}
		if (level.maptime == 20) Console.Printf("fixture health %d", mo.health);
	}
}
)");
		Write("MAPINFO", "gameinfo\n{\n\taddeventhandlers = \"FixtureItemSpecialProbe\"\n}\n");
		std::ofstream(Home / "run.cfg") << "wait 4; +forward; wait 10; -forward; wait 10; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("Picked up a small health pack."), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("fixture health 50"), std::string::npos) << r.Output;
	}

	// A counted item the player walks over is found: the level's count and the player's grow by
	// one, and the map's total stays. A stimpack, which does not count, changes neither.
	TEST_F(ItemSpecialsBinary, ATakenCountedItemIsFoundForTheLevelAndThePlayer)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", R"(version "4.13"
class FixtureItemCountProbe : EventHandler
{
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (level.maptime == 3)
		{
			Console.Printf("fixture before %d/%d %d", level.found_items, level.total_items, players[0].itemcount);
			mo.A_SetHealth(50);
			Actor.Spawn("HealthBonus", mo.Vec3Angle(24, mo.angle));
			Actor.Spawn("Stimpack", mo.Vec3Angle(24, mo.angle));
		}
		if (level.maptime == 30)
			Console.Printf("fixture after %d/%d %d", level.found_items, level.total_items, players[0].itemcount);
	}
}
)");
		Write("MAPINFO", "gameinfo\n{\n\taddeventhandlers = \"FixtureItemCountProbe\"\n}\n");
		std::ofstream(Home / "run.cfg") << "wait 4; +forward; wait 10; -forward; wait 20; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		ASSERT_NE(r.Output.find("Got a 1% health bonus."), std::string::npos) << r.Output;
		ASSERT_NE(r.Output.find("Picked up a small health pack."), std::string::npos) << r.Output;
		int found = -1, total = -1, mine = -1;
		const size_t before = r.Output.find("fixture before ");
		ASSERT_NE(before, std::string::npos) << r.Output;
		ASSERT_EQ(std::sscanf(r.Output.c_str() + before, "fixture before %d/%d %d", &found, &total, &mine),
		          3);
		EXPECT_EQ(found, 0);
		EXPECT_EQ(mine, 0);
		// The spawned bonus counts in the total from its spawn.
		const std::string after = "fixture after 1/" + std::to_string(total + 1) + " 1";
		EXPECT_NE(r.Output.find(after), std::string::npos) << after << "\n" << r.Output;
	}

	// Under item respawning the special goes off at the first pickup only: the stimpack that comes
	// back keeps the arguments but carries no special, so the second pickup heals and takes nothing.
	TEST_F(ItemSpecialsBinary, ARespawnedItemComesBackWithoutItsSpecial)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", R"(version "4.13"
class FixtureQuickStimpack : Stimpack
{
	Default { Inventory.RespawnTics 5; }
}
class FixtureRespawnProbe : EventHandler
{
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (level.maptime == 3)
		{
			mo.A_SetHealth(50);
			let item = Inventory(Actor.Spawn("FixtureQuickStimpack", mo.Vec3Angle(64, mo.angle)));
			item.special = 73;
			item.args[0] = 10;
			item.Touch(mo);
			Console.Printf("fixture first %d", mo.health);
		}
		if (level.maptime == 15)
		{
			let it = ThinkerIterator.Create("FixtureQuickStimpack");
			Inventory back;
			while ((back = Inventory(it.Next())) != null && back.Owner != null) {}
			if (back == null) { Console.Printf("fixture nothing came back"); return; }
			Console.Printf("fixture back special %d arg %d", back.special, back.args[0]);
			back.Touch(mo);
			Console.Printf("fixture second %d", mo.health);
		}
	}
}
)");
		Write("MAPINFO", "gameinfo\n{\n\taddeventhandlers = \"FixtureRespawnProbe\"\n}\n");
		std::ofstream(Home / "run.cfg") << "wait 20; quit\n";
		const testsupport::FCommandResult r =
		    Run("-nosound -nomonsters +set sv_itemrespawn 1 +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("fixture first 50"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("fixture back special 0 arg 10"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("fixture second 60"), std::string::npos) << r.Output;
	}
} // namespace
