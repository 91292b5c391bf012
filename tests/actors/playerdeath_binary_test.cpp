// A player's death in the tarvex program, on a room with two starts of player 1 (the first
// leaves a voodoo doll): the event handlers hear the player's number when the player's own body
// dies, and no player's number when the doll does.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "modrun.h"
#include "roommap.h"

namespace
{
	class PlayerDeathBinary : public FModRunTest
	{
	};

	TEST_F(PlayerDeathBinary, OnlyTheOwnBodysDeathNamesItsPlayer)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		testsupport::WriteRoomMap(Home / "room.wad", 1024, {{1, 128, 512, 0}, {1, 512, 512, 0}});
		Write("MAPINFO", "GameInfo { AddEventHandlers = \"DeathCase\" }\n");
		struct
		{
			const char *What, *Victim, *Expect;
		} cases[] = {
		    {"the voodoo doll", "p.player.mo != p", "died as player -1"},
		    {"the player's body", "p.player.mo == p", "died as player 0"},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.What);
			Write("KSCRIPT", std::string("version \"4.13\"\n"
			                             "class DeathCase : EventHandler {\n"
			                             "override void WorldTick() { if (level.maptime != 5) return;\n"
			                             "let it = ThinkerIterator.Create(\"PlayerPawn\"); PlayerPawn p;\n"
			                             "while ((p = PlayerPawn(it.Next())) != null) if (p.player && ") +
			                     c.Victim +
			                     ") p.DamageMobj(null, null, 1000, 'None'); }\n"
			                     "override void PlayerDied(PlayerEvent e) { Console.Printf(\"died as player "
			                     "%d\", e.PlayerNumber); }\n"
			                     "}\n");
			std::ofstream(Home / "run.cfg") << "wait 20; quit\n";
			const testsupport::FCommandResult r =
			    Run("'" + (Home / "room.wad").string() + "' -nosound +map MAP01 -exec run.cfg");
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
			EXPECT_NE(r.Output.find(c.Expect), std::string::npos) << r.Output;
			EXPECT_EQ(r.Output.find("died as player", r.Output.find(c.Expect) + 1), std::string::npos)
			    << "one death, one event\n"
			    << r.Output;
		}
	}
} // namespace
