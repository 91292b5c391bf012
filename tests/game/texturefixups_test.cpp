// The game's mends of composite texture definitions, made before a texture is built: Heretic's
// one-patch skies take their patch's height; Doom with episode maps loses the offsets of SKY1 and
// BIGDOOR7 that would show a seam; anything else is left as defined.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/enginemain.h"
#include "framework/textures/gametexture.h"
#include "game/lumpfixups.h"
#include "framework/textures/multipatchtexturebuilder.h"

namespace
{
	// Each table row sets the running game, builds a composite texture whose parts share one
	// patch, passes it to D_FixupTexture and compares the heights and part origins that come out.
	// The fixture puts the global game state back after each row.
	struct FFixupCase
	{
		const char *Name;
		int Game;
		uint32_t Flags;
		int Height;
		std::vector<int> OriginsY; // one part each
		int PatchHeight;
		int WantHeight;
		std::vector<int> WantOriginsY;
	};

	class TextureFixups : public ::testing::TestWithParam<FFixupCase>
	{
	protected:
		// Copied when the fixture is constructed, before the test body overwrites the type and
		// flags.
		FRunningGame Saved = RunningGame;
		void TearDown() override { RunningGame = Saved; }
	};

	TEST_P(TextureFixups, ADefinitionIsMendedOnlyInItsGameAndShape)
	{
		const FFixupCase &c = GetParam();
		RunningGame.GameType = c.Game;
		RunningGame.Flags = c.Flags;
		FTexture patch;
		patch.Width = 256;
		patch.Height = uint16_t(c.PatchHeight);
		FGameTexture game(nullptr, c.Name);
		game.TexelWidth = 256;
		game.TexelHeight = uint16_t(c.Height);
		game.SetDisplaySize(256, float(c.Height));
		FTextureBuildRecord record;
		record.Name = c.Name;
		record.Width = 256;
		record.Height = c.Height;
		// The record points at the game texture, so a new height has to reach both objects.
		record.Texture = &game;
		for (const int y : c.OriginsY)
		{
			FTexturePart part;
			part.Image = &patch;
			part.OriginY = int16_t(y);
			record.Parts.Push(part);
		}
		D_FixupTexture(record);
		EXPECT_EQ(record.Height, c.WantHeight);
		EXPECT_EQ(game.TexelHeight, c.WantHeight);
		// For SKY2 the record, texel and display heights all go from 128 to 200 and the scale
		// stays 1.
		EXPECT_EQ(game.DisplayHeight, float(c.WantHeight));
		EXPECT_EQ(game.ScaleY, 1.f);
		// Stops the test on a size mismatch, before the loop could index past the wanted origins.
		ASSERT_EQ(record.Parts.Size(), c.WantOriginsY.size());
		for (unsigned i = 0; i < record.Parts.Size(); i++)
			EXPECT_EQ(record.Parts[i].OriginY, c.WantOriginsY[i]) << i;
	}

	// Most rows change one condition of a mended row. Heretic's SKY2 grows to 200, and so does
	// sky3 in lower case, but SKY4, a height of 64, a second part or Hexen leaves the height
	// alone. Doom's SKY1 loses an offset of -8 but keeps -4, and BIGDOOR7 needs -4 on both parts.
	// GI_MAPxx turns both Doom mends off.
	INSTANTIATE_TEST_SUITE_P(
	    Definitions, TextureFixups,
	    ::testing::Values(FFixupCase{"SKY2", GAME_Heretic, 0, 128, {0}, 200, 200, {0}},
	                      FFixupCase{"sky3", GAME_Heretic, 0, 128, {0}, 200, 200, {0}},
	                      FFixupCase{"SKY4", GAME_Heretic, 0, 128, {0}, 200, 128, {0}},
	                      FFixupCase{"SKY1", GAME_Heretic, 0, 64, {0}, 200, 64, {0}},
	                      FFixupCase{"SKY1", GAME_Heretic, 0, 128, {0, 0}, 200, 128, {0, 0}},
	                      FFixupCase{"SKY1", GAME_Hexen, 0, 128, {0}, 200, 128, {0}},
	                      FFixupCase{"SKY1", GAME_Doom, 0, 128, {-8}, 128, 128, {0}},
	                      FFixupCase{"SKY1", GAME_Doom, GI_MAPxx, 128, {-8}, 128, 128, {-8}},
	                      FFixupCase{"SKY1", GAME_Doom, 0, 128, {-4}, 128, 128, {-4}},
	                      FFixupCase{"BIGDOOR7", GAME_Doom, 0, 128, {-4, -4}, 128, 128, {0, 0}},
	                      FFixupCase{"BIGDOOR7", GAME_Doom, 0, 128, {-4, 0}, 128, 128, {-4, 0}},
	                      FFixupCase{"BIGDOOR7", GAME_Doom, GI_MAPxx, 128, {-4, -4}, 128, 128, {-4, -4}},
	                      FFixupCase{"BIGDOOR7", GAME_Heretic, 0, 128, {-4, -4}, 128, 128, {-4, -4}}));
} // namespace
