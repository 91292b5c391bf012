// Camera textures through the tarvex program in the 8-bit software mode: with a camera bound to
// the texture of the corridor walls ahead of freedoom2's MAP01 start, the saved game's picture
// shows the camera's view on those walls instead of the texture's black-and-white placeholder.
// (What the camera's picture holds is checked in-process, against the harness's view.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "savedpicture.h"

namespace
{
	class CameraTextureBinary : public FSavedPictureRun
	{
	public:
		std::vector<uint8_t> SavedPicture() { return PaletteIndices(SavedPng()); }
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
