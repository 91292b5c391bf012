// Player skins through the tarvex program: S_SKIN lumps in a -file WAD become skins the `skins`
// command lists (a repeated name renamed, a skin with one frame dropped), a player with `skin`
// set wears the skin's sprite, and scripts reach TRNSLATE names and make and write translations.
// The sprite start-up reads VOXELDEF on the way.
#include <gtest/gtest.h>

#include "modrun.h"
#include "testfiles.h"

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
	// A 1 x 1 Doom picture of palette index `color`.
	std::string TinyPatch(uint8_t color)
	{
		const uint8_t bytes[] = {1, 0, 1, 0, 0, 0, 0, 0, 12, 0, 0, 0, 0, 1, 0, color, 0, 0xFF};
		return std::string(reinterpret_cast<const char *>(bytes), sizeof(bytes));
	}

	class SkinsBinary : public FModRunTest
	{
	protected:
		void WriteSkins()
		{
			std::vector<std::pair<std::string, std::string>> lumps = {
			    {"S_SKIN", "name = Tester\nsprite = TSKN\ngender = female\nscale = 0.5\ndsoof = DSNOWAY\n"},
			    {"TSKNA0", TinyPatch(112)},
			    {"TSKNB0", TinyPatch(113)},
			    {"S_SKIN", "name = tester\nsprite = TSKN\n"},
			    {"TSKNC0", TinyPatch(114)},
			    {"S_SKIN", "name = Lonely\nsprite = LONE\n"},
			    {"LONEA0", TinyPatch(115)},
			};
			// A skin needs lumps after its own: the reader passes over one among the last 23.
			for (int i = 0; i < 24; i++)
				lumps.push_back({"PAD" + std::to_string(i), "x"});
			testsupport::WriteWad(Home / "skins.wad", lumps);
		}
	};

	TEST_F(SkinsBinary, SkinLumpsListRenameAndDropAndThePawnWearsTheSkin)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		WriteSkins();
		Write("TRNSLATE", "SkinTestRed = \"112:127=176:191\"\n");
		Write("VOXELDEF", "PLAY = \"novoxel\"\n");
		// Inside an actor `Translation` is the actor's field, so the struct is used from a plain class.
		Write("KSCRIPT", "version \"4.13\"\n"
		                 "class SkinTestTranslations\n{\n"
		                 "\tstatic void Report()\n\t{\n"
		                 "\t\tConsole.Printf(\"named %x\", Translation.GetID('SkinTestRed'));\n"
		                 "\t\tTranslation t;\n"
		                 "\t\tfor (int i = 0; i < 256; i++) t.colors[i] = 0xff000000 | (i << 16);\n"
		                 "\t\tConsole.Printf(\"made %x\", t.AddTranslation());\n"
		                 "\t\tConsole.Printf(\"player 8 %d, player 0 %d\",\n"
		                 "\t\t\tTranslation.SetPlayerTranslation(4, 0, 8, PlayerClasses[0]),\n"
		                 "\t\t\tTranslation.SetPlayerTranslation(4, 0, 0, PlayerClasses[0]));\n"
		                 "\t}\n}\n"
		                 "class SkinTestStarter : TechPillar replaces TechPillar\n{\n"
		                 "\tStates { Spawn: TNT1 A -1; Stop; }\n"
		                 "\toverride void Tick()\n\t{\n\t\tSuper.Tick();\n"
		                 "\t\tlet pawn = players[0].mo;\n"
		                 // Back in the class's own sprite from a state of another sprite, the body
		                 // shows its skin again.
		                 "\t\tif (level.maptime == 3)\n\t\t{\n"
		                 "\t\t\tpawn.SetState(SpawnState);\n"
		                 "\t\t\tpawn.SetState(pawn.SpawnState);\n"
		                 "\t\t\tConsole.Printf(\"back in skin %d\", pawn.sprite != GetSpriteIndex('PLAY'));\n"
		                 "\t\t}\n"
		                 "\t\tif (level.maptime != 2) return;\n"
		                 "\t\tConsole.Printf(\"skin sprite %d\", pawn.sprite != GetSpriteIndex('PLAY'));\n"
		                 "\t\tConsole.Printf(\"pawn translation %x\", pawn.Translation);\n"
		                 "\t\tSkinTestTranslations.Report();\n"
		                 "\t}\n}\n");
		const testsupport::FCommandResult r =
		    Run("-file skins.wad -nosound +skin tester +map MAP01 +skins -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("Voxel \"novoxel\" not found.\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("Skin tester duplicated as skin2\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("Skin Lonely (#3) has no frames. Removing.\n"), std::string::npos)
		    << r.Output;
		EXPECT_NE(r.Output.find("  0 Base\n  1 Tester\n  2 skin2\n"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("Lonely\n"), std::string::npos) << r.Output;
		// "tester" names the first skin case-insensitively, whose sprite is not the class's.
		EXPECT_NE(r.Output.find("skin sprite 1\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("back in skin 1\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("pawn translation 10000\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("named a0000\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("made b0000\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("player 8 0, player 0 1\n"), std::string::npos) << r.Output;
	}
	// A player's user info goes into a demo with the skin's name, so the playback dresses the
	// player as recorded whatever skin the watching user wears; playerinfo names the skin too.
	TEST_F(SkinsBinary, ADemoPlaysBackInTheSkinItWasRecordedIn)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		WriteSkins();
		std::ofstream(Home / "record.cfg") << "wait 5; playerinfo 0; stop; wait 2; quit\n";
		const testsupport::FCommandResult recorded =
		    Run("-file skins.wad -nosound +skin tester +map MAP01 -record skinned -exec record.cfg");
		ASSERT_EQ(recorded.Status, 0) << recorded.Output;
		ASSERT_NE(recorded.Output.find("Demo skinned.lmp recorded\n"), std::string::npos) << recorded.Output;
		EXPECT_NE(recorded.Output.find("Skin: Tester (1)\n"), std::string::npos) << recorded.Output;
		std::ofstream(Home / "play.cfg") << "wait 2; playerinfo 0; wait 2; quit\n";
		const testsupport::FCommandResult played =
		    Run("-file skins.wad -nosound +skin base -playdemo skinned -exec play.cfg");
		EXPECT_EQ(played.Status, 0) << played.Output;
		EXPECT_NE(played.Output.find("Skin: Tester (1)\n"), std::string::npos) << played.Output;
	}

	// A skin chosen during play dresses the body at once, though it stands in its spawn state,
	// which lasts for ever; and the base skin undresses it again.
	TEST_F(SkinsBinary, ASkinChosenDuringPlayDressesTheStandingBodyAtOnce)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		WriteSkins();
		Write("MAPINFO", "gameinfo { AddEventHandlers = \"SkinProbe\" }\n");
		Write("KSCRIPT",
		      "version \"4.13\"\n"
		      "class SkinProbe : StaticEventHandler\n{\n"
		      "\toverride void NetworkProcess(ConsoleEvent e)\n\t{\n"
		      "\t\tlet pawn = players[0].mo;\n"
		      "\t\tConsole.Printf(\"%s skinned %d\", e.Name, pawn.sprite != Actor.GetSpriteIndex('PLAY'));\n"
		      "\t}\n}\n");
		std::ofstream(Home / "run.cfg")
		    << "wait 5; netevent before; wait 2; skin tester; wait 3; netevent "
		       "after; wait 2; skin base; wait 3; netevent undone; wait 2; quit\n";
		const testsupport::FCommandResult r =
		    Run("-file skins.wad -nosound +skin base +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("before skinned 0\nafter skinned 1\nundone skinned 0\n"), std::string::npos)
		    << r.Output;
	}

	// A DeHackEd patch that renames the player's sprite PLAY dresses a class whose body is drawn
	// as PLAY in the sprite of the new name: here a class drawn with TROO, which the same patch
	// renames PLAY.
	TEST_F(SkinsBinary, ABodyDrawnAsPlayWearsTheSpriteAPatchRenamedThePlayersTo)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("DEHACKED", "Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n\n"
		                  "Text 4 4\nPLAYPLYR\n\nText 4 4\nTROOPLAY\n");
		Write("MAPINFO", "gameinfo { PlayerClasses = \"TrooperPlayer\" }\n");
		Write("KSCRIPT", "version \"4.13\"\n"
		                 "class TrooperPlayer : DoomPlayer\n{\n"
		                 "\tStates { Spawn: TROO A -1; Stop; }\n"
		                 "\toverride void Tick()\n\t{\n\t\tSuper.Tick();\n"
		                 "\t\tif (level.maptime != 2) return;\n"
		                 "\t\tConsole.Printf(\"wears renamed %d own %d\", sprite == GetSpriteIndex('PLYR'),\n"
		                 "\t\t\tsprite == SpawnState.sprite);\n"
		                 "\t}\n}\n");
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("wears renamed 1 own 0\n"), std::string::npos) << r.Output;
	}
} // namespace
