// A map thing's special on an item, in the tarvex program: walking over the item sets it off
// with the one who took it as the activator.
#include <gtest/gtest.h>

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
} // namespace
