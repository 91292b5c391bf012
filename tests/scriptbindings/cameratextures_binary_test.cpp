// Camera textures through the tarvex program: an ANIMDEFS camera texture bound by a script to
// the player is saved with the level and comes back when the game is loaded.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "modrun.h"

namespace
{
	class CameraTexturesBinary : public FModRunTest
	{
	};

	TEST_F(CameraTexturesBinary, ABoundCameraTextureIsSavedAndLoadedWithTheLevel)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("ANIMDEFS", "cameratexture CAMTEX 64 64\n");
		Write("KSCRIPT", "version \"4.13\"\n"
		                 "class CameraTestStarter : TechPillar replaces TechPillar\n{\n"
		                 "\tStates { Spawn: TNT1 A -1; Stop; }\n"
		                 "\toverride void Tick()\n\t{\n\t\tSuper.Tick();\n"
		                 "\t\tif (level.maptime != 2) return;\n"
		                 "\t\tTexMan.SetCameraToTexture(players[0].mo, \"CAMTEX\", 75);\n"
		                 "\t\tTexMan.SetCameraToTexture(self, \"STARTAN2\", 60);\n"
		                 "\t}\n}\n");
		// A command reaches the game after the command builder's lead, which follows the
		// machine's pace, so the steps are far apart.
		std::ofstream(Home / "run.cfg") << "wait 40; save s\nwait 100; quit\n";
		const testsupport::FCommandResult saved = Run("-nosound -savedir S +map MAP01 -exec run.cfg");
		EXPECT_EQ(saved.Status, 0) << saved.Output;
		const auto first =
		    testsupport::RunCommand("cd '" + Home.string() + "/S' && unzip -p s.kds map01.map.json");
		const size_t at = first.Output.find("\"canvastextures\"");
		ASSERT_NE(at, std::string::npos) << saved.Output;
		// One binding: the plain wall is no camera target.
		const std::string list = first.Output.substr(at, first.Output.find(']', at) - at);
		EXPECT_NE(list.find("\"fov\""), std::string::npos) << list;
		EXPECT_NE(list.find("75"), std::string::npos) << list;
		EXPECT_NE(list.find("CAMTEX"), std::string::npos) << list;
		EXPECT_EQ(list.find("STARTAN2"), std::string::npos) << list;

		// Loaded and saved again: the level's clock is past the script's binding tic, so the
		// binding came back from the savegame.
		std::ofstream(Home / "run.cfg") << "wait 3; load s\nwait 40; save t\nwait 100; quit\n";
		const testsupport::FCommandResult loaded = Run("-nosound -savedir S +map MAP01 -exec run.cfg");
		EXPECT_EQ(loaded.Status, 0) << loaded.Output;
		const auto second =
		    testsupport::RunCommand("cd '" + Home.string() + "/S' && unzip -p t.kds map01.map.json");
		const size_t again = second.Output.find("\"canvastextures\"");
		ASSERT_NE(again, std::string::npos) << loaded.Output;
		EXPECT_NE(second.Output.find("CAMTEX", again), std::string::npos);
	}
} // namespace
