// A script's pointer to a player's own CVar in the tarvex program: saved with the level handler
// that holds it and, once the game is loaded and its players are back, pointing at that player's
// CVar again.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "modrun.h"

namespace
{
	class CVarPointersBinary : public FModRunTest
	{
	};

	TEST_F(CVarPointersBinary, ASavedPointerToAPlayersCVarComesBackFromTheSavegame)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// The handler looks the CVar up only when the map does not come from a savegame, so after
		// the load a pointer that is not null can only have come out of the save itself.
		Write("KSCRIPT", R"(version "4.13"
class CVarPointerProbe : EventHandler
{
	CVar Setting;
	override void WorldLoaded(WorldEvent e)
	{
		if (!e.IsSaveGame) Setting = CVar.GetCVar('name', players[consoleplayer]);
	}
	override void ConsoleProcess(ConsoleEvent e)
	{
		Console.Printf("cvp: %s %s", e.Name, Setting != null ? Setting.GetString() : "null");
	}
}
)");
		Write("MAPINFO", "gameinfo { AddEventHandlers = \"CVarPointerProbe\" }\n");
		// The pointer is printed once before the save, to show that it was good, and once after
		// the load. The waits in between let the save, the load and the player's return finish
		// before the next command.
		std::ofstream(Home / "run.cfg")
		    << "wait 5; event before; save probe; wait 40; load probe; wait 40; event after; wait 40; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +name Cvpplayer +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("cvp: before Cvpplayer"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("cvp: after Cvpplayer"), std::string::npos) << r.Output;
	}

	TEST_F(CVarPointersBinary, APointerToAPlayersCVarComesBackWithItsHubLevel)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// Setting is filled on the first visit to MAP01 only. On the return IsReopen is set and
		// the assignment is skipped, so the name printed then must come from the kept level.
		Write("KSCRIPT", R"(version "4.13"
class CVarPointerProbe : EventHandler
{
	CVar Setting;
	override void WorldLoaded(WorldEvent e)
	{
		if (level.MapName == "MAP01" && !e.IsReopen) Setting = CVar.GetCVar('name', players[consoleplayer]);
		Console.Printf("cvp: %s reopen %d %s", level.MapName, e.IsReopen, Setting != null ? Setting.GetString() : "null");
	}
}
)");
		// Both maps share a cluster marked as a hub, which makes the game keep MAP01 when the
		// player leaves it. Without that the second visit would start afresh and print reopen 0.
		Write("MAPINFO",
		      "gameinfo { AddEventHandlers = \"CVarPointerProbe\" }\ncluster 1 { hub }\nmap MAP01 \"One\" "
		      "{ cluster = 1 }\nmap MAP02 \"Two\" { cluster = 1 }\n");
		std::ofstream(Home / "run.cfg")
		    << "wait 5; changemap MAP02; wait 40; changemap MAP01; wait 40; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +name Hubplayer +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("cvp: MAP01 reopen 0 Hubplayer"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("cvp: MAP01 reopen 1 Hubplayer"), std::string::npos) << r.Output;
	}
} // namespace
