// The tarvex program on MAP01 with a player who carries a reflection power: a monster that hurts
// the player takes back the share the power sends, of the type Reflection unless the power keeps
// the type of the hit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	const char *const ReflectionProbe = R"(version "4.13"
class ReflectedDummy : Actor
{
	Default { Health 1000; Radius 16; Height 56; +SOLID +SHOOTABLE +ISMONSTER; PainChance 0; }
	States { Spawn: TROO A -1; Stop; }
}
// Half of each hit goes back, and none of the rest: the item's damage factor is 0.
class HalfMirror : PowerReflection { Default { Powerup.Duration -60; Powerup.Strength 0.5; DamageFactor 0; } }
class ReflectionProbe : EventHandler
{
	override void WorldThingDamaged(WorldEvent e)
	{
		if (e.Thing is "ReflectedDummy") Console.Printf("reflected %d %s", e.Damage, e.DamageType);
	}
	override void WorldTick()
	{
		if (level.maptime != 2) return;
		let mo = players[0].mo;
		let source = Actor.Spawn("ReflectedDummy", mo.pos + (200, 0, 0));
		mo.GiveInventory("HalfMirror", 1);
		mo.DamageMobj(null, source, 20, 'Fire');
		PowerReflection(mo.FindInventory("HalfMirror")).ReflectType = true;
		mo.DamageMobj(null, source, 20, 'Fire');
		Console.Printf("healths %d %d", mo.health, source.health);
	}
}
)";

	TEST(DamageReflectionBinary, AReflectedHitIsOfTheTypeReflectionUnlessThePowerKeepsTheHitsType)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_reflection_");
		std::filesystem::create_directories(home / "fixture");
		std::ofstream(home / "fixture/KSCRIPT") << ReflectionProbe;
		std::ofstream(home / "fixture/MAPINFO")
		    << "gameinfo\n{\n\tAddEventHandlers = \"ReflectionProbe\"\n}\n";
		std::ofstream(home / "run.cfg") << "wait 10; quit\n";
		const testsupport::FCommandResult r = testsupport::FixtureMap01Run("", home).Run();
		std::filesystem::remove_all(home);
		ASSERT_EQ(r.Status, 0) << r.Output;
		const size_t plain = r.Output.find("reflected 10 Reflection\n");
		const size_t typed = r.Output.find("reflected 10 Fire\n");
		EXPECT_NE(plain, std::string::npos) << r.Output;
		EXPECT_NE(typed, std::string::npos) << r.Output;
		EXPECT_LT(plain, typed) << r.Output;
		// The player takes both hits whole; the monster takes half of each.
		EXPECT_NE(r.Output.find("healths 60 980\n"), std::string::npos) << r.Output;
	}
} // namespace
