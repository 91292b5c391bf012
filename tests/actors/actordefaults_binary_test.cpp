// What an actor class starts from in the tarvex program: the defaults a monster that sets none of
// them has (how often it fires from afar, when it shows its wound, how far it looks for enemies
// when friendly), and the blood its BloodType property names.
#include <gtest/gtest.h>

#include <string>

#include "modrun.h"

namespace
{
	class ActorDefaultsBinary : public FModRunTest
	{
	};

	TEST_F(ActorDefaultsBinary, AMonsterStartsFromTheGamesDefaults)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", R"(version "4.13"
class DefaultsProbe : StaticEventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		let imp = Actor.Spawn("DoomImp", (0, 0, 0));
		Console.Printf("imp defaults: %.2f %d %d", imp.MissileChanceMult, imp.WoundHealth, imp.FriendlySeeBlocks);
		let cyber = Actor.Spawn("Cyberdemon", (0, 0, 0));
		Console.Printf("cyberdemon chance: %.2f", cyber.MissileChanceMult);
	}
}
)");
		Write("MAPINFO", "gameinfo\n{\n\tAddEventHandlers = \"DefaultsProbe\"\n}\n");
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		for (const char *line : {"imp defaults: 1.00 6 10", "cyberdemon chance: 0.50"})
			EXPECT_NE(r.Output.find(line), std::string::npos) << line << "\n" << r.Output;
	}
	TEST_F(ActorDefaultsBinary, ABloodTypeNamesTheBloodAHitSpills)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", R"(version "4.13"
class ProbeBlood : Blood {}
class Bleeder : Actor
{
	Default { BloodType "ProbeBlood"; Health 100; +SHOOTABLE; Radius 16; Height 56; }
	States { Spawn: TNT1 A -1; Stop; }
}
class BloodProbe : StaticEventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		let b = Actor.Spawn("Bleeder", (0, 0, 0));
		b.SpawnBlood(b.pos + (0, 0, 20), 0, 10);
		let imp = Actor.Spawn("DoomImp", (0, 0, 0));
		imp.SpawnBlood(imp.pos + (0, 0, 20), 0, 10);
		int own = 0, plain = 0;
		foreach (Actor a : ThinkerIterator.Create("Blood"))
		{
			if (a is "ProbeBlood") own++;
			else plain++;
		}
		Console.Printf("blood: %d own %d plain", own, plain);
	}
}
)");
		Write("MAPINFO", "gameinfo\n{\n\tAddEventHandlers = \"BloodProbe\"\n}\n");
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_NE(r.Output.find("blood: 1 own 1 plain"), std::string::npos) << r.Output;
	}
} // namespace
