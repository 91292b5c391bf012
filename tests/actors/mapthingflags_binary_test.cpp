// The flags of a map's things in the tarvex program: a thing placed as a friend leaves the
// level's monster count, once, and only when the count had it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "modrun.h"
#include "testfiles.h"

namespace
{
	class MapThingFlagsBinary : public FModRunTest
	{
	};

	// A room with three monsters: a zombieman and a monster friendly by its class, both placed
	// as friends, and a zombieman placed as a foe. Only the foe counts.
	TEST_F(MapThingFlagsBinary, AFriendPlacedOnAMapLeavesTheMonsterCountOnlyWhenItWasCounted)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		const std::string everywhere = " skill1 = true; skill2 = true; skill3 = true; skill4 = true; "
		                               "skill5 = true; single = true; coop = true; dm = true;";
		std::string map = "namespace = \"Korva\";\n";
		for (const char *v : {"0.0; y = 0.0", "0.0; y = 512.0", "512.0; y = 512.0", "512.0; y = 0.0"})
			map += std::string("vertex { x = ") + v + "; }\n";
		map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; textureceiling = "
		       "\"CEIL1_1\"; lightlevel = 160; }\n";
		for (int i = 0; i < 4; i++)
			map += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 4) +
			       "; sidefront = " + std::to_string(i) +
			       "; blocking = true; }\nsidedef { sector = 0; texturemiddle = \"STARTAN2\"; }\n";
		map += "thing { x = 64.0; y = 256.0; type = 1;" + everywhere + " }\n";
		map += "thing { x = 300.0; y = 100.0; type = 3004; friend = true;" + everywhere + " }\n";
		map += "thing { x = 300.0; y = 256.0; type = 20001; friend = true;" + everywhere + " }\n";
		map += "thing { x = 300.0; y = 400.0; type = 3004;" + everywhere + " }\n";
		testsupport::WriteWad(Home / "room.wad", {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}});
		Write("MAPINFO",
		      "GameInfo { AddEventHandlers = \"CountProbe\" }\nDoomEdNums { 20001 = BornFriend }\n");
		Write("KSCRIPT",
		      "version \"4.13\"\nclass BornFriend : Actor { Default { Health 20; Radius 20; Height 56; "
		      "+ISMONSTER +COUNTKILL +FRIENDLY +SOLID +SHOOTABLE } States { Spawn: POSS A -1; Stop; } "
		      "}\nclass CountProbe : EventHandler { override void WorldTick() { if (level.maptime "
		      "== 2) Console.Printf(\"monsters to kill %d\", level.total_monsters); } }\n");
		std::ofstream(Home / "run.cfg") << "wait 5; quit\n";
		const testsupport::FCommandResult r =
		    Run("'" + (Home / "room.wad").string() + "' -nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("monsters to kill 1\n"), std::string::npos) << r.Output;
	}
} // namespace
