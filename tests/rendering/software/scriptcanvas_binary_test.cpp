// Script canvases through the tarvex program in the 8-bit software mode: a mod makes the texture
// of the corridor walls ahead of freedoom2's MAP01 start a canvas texture and a thing's script
// fills its canvas with red every tic; the saved game's picture shows red on those walls where
// the texture's black-and-white placeholder was. (The pixels themselves are checked in-process.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "savedpicture.h"

namespace
{
	class ScriptCanvasBinary : public FSavedPictureRun
	{
	public:
		// The picture's pixels (RGB) through its own palette.
		std::vector<uint8_t> SavedPicture()
		{
			const std::vector<uint8_t> png = SavedPng();
			const std::vector<uint8_t> indices = PaletteIndices(png);
			const std::string text(png.begin(), png.end());
			const size_t plte = text.find("PLTE");
			if (plte == std::string::npos || plte + 4 + 768 > png.size()) return {};
			std::vector<uint8_t> rgb;
			for (uint8_t i : indices)
				rgb.insert(rgb.end(), png.begin() + long(plte + 4 + i * 3u),
				           png.begin() + long(plte + 7 + i * 3u));
			return rgb;
		}
	};

	TEST_F(ScriptCanvasBinary, AScriptsFillOfTheCanvasShowsOnTheWallsInTheSavePicture)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("ANIMDEFS", "canvastexture AQPANL03 64 64\n");
		const std::vector<uint8_t> placeholder = SavedPicture();
		Write("KSCRIPT", "version \"4.13\"\n"
		                 "class CanvasTestPainter : TechPillar replaces TechPillar\n{\n"
		                 "\tStates { Spawn: TNT1 A -1; Stop; }\n"
		                 "\toverride void Tick()\n\t{\n\t\tSuper.Tick();\n"
		                 "\t\tCanvas c = TexMan.GetCanvas(\"AQPANL03\");\n"
		                 "\t\tif (c) c.Clear(0, 0, 64, 64, Color(255, 255, 0, 0));\n"
		                 "\t}\n}\n");
		const std::vector<uint8_t> painted = SavedPicture();
		ASSERT_EQ(placeholder.size(), painted.size());
		ASSERT_FALSE(placeholder.empty());
		// The corridor's walls, about a tenth of the picture, change from the placeholder's greys
		// to red through the light tables (whose dark rows take it to browns: still more red
		// than green or blue). The darkest rows take every colour to black or the grey beside it:
		// a change between those two shows nothing.
		auto nearBlack = [](const uint8_t *p) { return p[0] <= 7 && p[1] <= 7 && p[2] <= 7; };
		size_t changed = 0, red = 0;
		for (size_t i = 0; i + 2 < painted.size(); i += 3)
		{
			if (painted[i] == placeholder[i] && painted[i + 1] == placeholder[i + 1] &&
			    painted[i + 2] == placeholder[i + 2])
				continue;
			if (nearBlack(&painted[i]) && nearBlack(&placeholder[i])) continue;
			changed++;
			red += painted[i] > painted[i + 1] && painted[i] > painted[i + 2];
		}
		EXPECT_GT(changed, painted.size() / 3 / 25) << changed;
		EXPECT_LT(changed, painted.size() / 3 / 4) << changed;
		EXPECT_GE(red * 100, changed * 95) << red << " of " << changed;
	}
} // namespace
