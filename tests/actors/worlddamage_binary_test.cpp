// The tarvex program on MAP01 with hits that the world deals through its damage service: a
// telefrag leaves its victim where it stood, since a blow of a million must not push, and a
// touchy thing set off by a hard landing dies even while invulnerable.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	const char *const WorldDamageProbe = R"(version "4.13"
class TelefragDummy : Actor
{
	Default { Health 100; Radius 16; Height 56; Mass 100; +SOLID +SHOOTABLE; }
	States { Spawn: TROO A -1; Stop; Death: TROO I -1; Stop; }
}
class ToughMine : Actor
{
	Default { Health 20; Radius 8; Height 16; +SHOOTABLE +SOLID +TOUCHY +INVULNERABLE; }
	States { Spawn: TROO A -1; Stop; See: TROO A -1; Stop; Death: TROO I -1; Stop; }
}
class WorldDamageProbe : EventHandler
{
	Actor mine;
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (level.maptime == 2)
		{
			let dummy = Actor.Spawn("TelefragDummy", mo.pos + (128, 0, 0));
			bool moved = mo.TeleportMove(dummy.pos, true, true);
			Console.Printf("telefrag moved %d dead %d speed %.1f", moved, dummy.health <= 0, dummy.Vel.Length());
			mine = Actor.Spawn("ToughMine", mo.pos + (96, 0, 64));
			mine.Vel.z = -20;
		}
		if (level.maptime == 20) Console.Printf("mine health %d", mine.health);
	}
}
)";

	TEST(WorldDamageBinary, ATelefragDoesNotFlingItsVictimAndASetOffTouchyThingDiesWhateverProtectsIt)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_worlddamage_");
		std::filesystem::create_directories(home / "fixture");
		std::ofstream(home / "fixture/KSCRIPT") << WorldDamageProbe;
		std::ofstream(home / "fixture/MAPINFO")
		    << "gameinfo\n{\n\tAddEventHandlers = \"WorldDamageProbe\"\n}\n";
		std::ofstream(home / "run.cfg") << "wait 30; quit\n";
		const testsupport::FCommandResult r = testsupport::FixtureMap01Run("", home).Run();
		std::filesystem::remove_all(home);
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("\ntelefrag moved 1 dead 1 speed 0.0\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("\nmine health 0\n"), std::string::npos) << r.Output;
	}
} // namespace
