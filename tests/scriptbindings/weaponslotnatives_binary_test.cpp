// The weapon-slot natives in the tarvex program: a mod sets up slots through
// WeaponSlots.SetupWeaponSlots with a pawn, and only the pawn that is its player's body counts.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "modrun.h"
#include "roommap.h"

namespace
{
	class WeaponSlotNativesBinary : public FModRunTest
	{
	};

	// A voodoo doll of another class names the player too: set up through it, the player's slots
	// would become the doll class's (the chainsaw moved to slot 3). They stay the body's.
	TEST_F(WeaponSlotNativesBinary, AVoodooDollLeavesItsPlayersSlotsAsTheBodyHasThem)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		testsupport::WriteRoomMap(Home / "room.wad", 1024, {{1, 512, 512, 0}});
		Write("MAPINFO", "GameInfo { AddEventHandlers = \"DollSlots\" }\n");
		Write("KSCRIPT",
		      "version \"4.13\"\n"
		      "class SlotDoll : DoomPlayer\n"
		      "{ Default { Player.WeaponSlot 1, \"Fist\"; Player.WeaponSlot 3, \"Chainsaw\"; } }\n"
		      "class DollSlots : EventHandler\n{\n"
		      "\toverride void WorldTick()\n\t{\n"
		      "\t\tif (level.maptime != 2) return;\n"
		      "\t\tlet doll = PlayerPawn(Actor.Spawn(\"SlotDoll\", players[0].mo.pos + (64, 0, 0)));\n"
		      "\t\tdoll.player = players[0].mo.player;\n"
		      "\t\tWeaponSlots.SetupWeaponSlots(doll);\n"
		      "\t\tbool found; int slot, index;\n"
		      "\t\t[found, slot, index] = players[0].weapons.LocateWeapon(\"Chainsaw\");\n"
		      "\t\tConsole.Printf(\"chainsaw in slot %d\", slot);\n"
		      "\t}\n}\n");
		std::ofstream(Home / "run.cfg") << "wait 10; quit\n";
		const testsupport::FCommandResult r =
		    Run("'" + (Home / "room.wad").string() + "' -nosound +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("chainsaw in slot 1\n"), std::string::npos) << r.Output;
	}
} // namespace
