// Camera textures through the tarvex program in the 8-bit software mode: with a camera bound to
// the texture of the corridor walls ahead of freedoom2's MAP01 start, the saved game's picture
// shows the camera's view on those walls instead of the texture's black-and-white placeholder.
// (What the camera's picture holds is checked in-process, against the harness's view.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modrun.h"
#include "pngread.h"

namespace
{
	class CameraTextureBinary : public FModRunTest
	{
	public:
		// The 216 x 162 palette indices of the picture of a game saved a few tics after the start.
		std::vector<uint8_t> SavedPicture()
		{
			std::ofstream(Home / "run.cfg") << "wait 10; save s\nwait 30; quit\n";
			const testsupport::FCommandResult run =
			    Run("-nosound -savedir S +vid_rendermode 0 +cl_capfps 1 +map MAP01 -exec run.cfg");
			EXPECT_NE(run.Output.find("Game saved."), std::string::npos) << run.Output;
			const auto png =
			    testsupport::RunCommand("cd '" + Home.string() + "/S' && unzip -p s.kds savepic.png");
			int w = 0, h = 0;
			std::vector<uint8_t> rows = testsupport::DecodePngRows(
			    std::vector<uint8_t>(png.Output.begin(), png.Output.end()), w, h, 3, 1);
			EXPECT_EQ(w, 216);
			EXPECT_EQ(h, 162);
			std::filesystem::remove_all(Home / "S");
			return rows;
		}
	};

	TEST_F(CameraTextureBinary, ABoundCamerasViewReplacesThePlaceholderOnTheWalls)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("ANIMDEFS", "cameratexture AQPANL03 64 64\n");
		const std::vector<uint8_t> placeholder = SavedPicture();
		Write("KSCRIPT",
		      "version \"4.13\"\n"
		      "class CameraTestStarter : TechPillar replaces TechPillar\n{\n"
		      "\tStates { Spawn: TNT1 A -1; Stop; }\n"
		      "\toverride void Tick()\n\t{\n\t\tSuper.Tick();\n"
		      "\t\tif (level.maptime == 2) TexMan.SetCameraToTexture(players[0].mo, \"AQPANL03\", 90);\n"
		      "\t}\n}\n");
		const std::vector<uint8_t> viewed = SavedPicture();
		ASSERT_EQ(placeholder.size(), viewed.size());
		ASSERT_FALSE(placeholder.empty());
		// The corridor's walls, about a twelfth of the picture, change; the rest stays.
		size_t changed = 0;
		for (size_t i = 0; i < viewed.size(); i++)
			changed += viewed[i] != placeholder[i];
		EXPECT_GT(changed, viewed.size() / 25) << changed;
		EXPECT_LT(changed, viewed.size() / 4) << changed;
	}
} // namespace
