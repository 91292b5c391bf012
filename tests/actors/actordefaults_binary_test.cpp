// What an actor class starts from in the tarvex program: the defaults a monster that sets none of
// them has (how often it fires from afar, when it shows its wound, how far it looks for enemies
// when friendly).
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
} // namespace
