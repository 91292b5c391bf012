// The crouch sprite of a player body in the tarvex program: the game's own crouch sprite stays
// with the game's body sprite, and is dropped when an add-on brings its own body sprite without
// a crouch sprite to match.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "modrun.h"
#include "roommap.h"

namespace
{
	class CrouchSpriteBinary : public FModRunTest
	{
	};

	// A one-pixel picture in the Doom patch format.
	std::string TinyPatch()
	{
		const unsigned char bytes[] = {1, 0, 1, 0, 0, 0, 0, 0, 12, 0, 0, 0, 0, 1, 0, 4, 0, 0xFF};
		return std::string(reinterpret_cast<const char *>(bytes), sizeof(bytes));
	}

	TEST_F(CrouchSpriteBinary, AnAddOnsBodySpriteIsNotPairedWithTheGamesCrouchSprite)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		testsupport::WriteRoomMap(Home / "room.wad", 512, {{1, 64, 256, 0}});
		Write("MAPINFO", "GameInfo { AddEventHandlers = \"CrouchProbe\" }\n");
		Write("KSCRIPT", "version \"4.13\"\n"
		                 "class CrouchProbe : EventHandler { override void WorldTick() {\n"
		                 "if (level.maptime != 2) return; let mo = PlayerPawn(players[consoleplayer].mo);\n"
		                 "Console.Printf(mo.crouchsprite != 0 ? \"crouch sprite kept\" : \"crouch sprite "
		                 "dropped\"); } }\n");
		std::ofstream(Home / "run.cfg") << "wait 10; quit\n";
		struct
		{
			const char *What;
			std::vector<const char *> Sprites;
			const char *Expect;
		} cases[] = {
		    {"the game's own sprites", {}, "crouch sprite kept"},
		    {"an add-on's body sprite alone", {"PLAYA1"}, "crouch sprite dropped"},
		    {"an add-on's body and crouch sprites", {"PLAYA1", "PLYCA1"}, "crouch sprite kept"},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.What);
			std::vector<std::pair<std::string, std::string>> lumps = {{"S_START", ""}};
			for (const char *name : c.Sprites)
				lumps.emplace_back(name, TinyPatch());
			lumps.emplace_back("S_END", "");
			testsupport::WriteWad(Home / "sprites.wad", lumps);
			const testsupport::FCommandResult r =
			    Run("'" + (Home / "room.wad").string() + "' '" + (Home / "sprites.wad").string() +
			        "' -nosound +map MAP01 -exec run.cfg");
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
			EXPECT_NE(r.Output.find(c.Expect), std::string::npos) << r.Output;
		}
	}
} // namespace
