// Build ART tiles in a resource file the test writes: the tile textures named after their folder
// and number, the 6-bit palette widened, the tile files read up to the first missing number, and
// the tiles' animations.
#include "texturetest.h"

#include "framework/textures/buildtiles.h"
#include "framework/textures/spriteframes.h"
#include "framework/textures/translationtables.h"
#include "fakegamedefinitions.h"

using namespace textest;

namespace
{
	class BuildTiles : public TextureEnv
	{
	};

	// An ART file of tiles first..first + n - 1, each {width, height, animation word, fill byte}.
	struct FTile
	{
		int W, H;
		uint32_t Anim;
		uint8_t Fill;
	};
	std::vector<uint8_t> Art(int first, const std::vector<FTile> &tiles)
	{
		std::vector<uint8_t> v;
		Put32(v, 1);
		Put32(v, uint32_t(tiles.size()));
		Put32(v, uint32_t(first));
		Put32(v, uint32_t(first + int(tiles.size()) - 1));
		for (const FTile &t : tiles)
			Put16(v, t.W);
		for (const FTile &t : tiles)
			Put16(v, t.H);
		for (const FTile &t : tiles)
			Put32(v, t.Anim);
		for (const FTile &t : tiles)
			if (t.W > 0 && t.H > 0)
				for (int i = 0; i < t.W * t.H; i++)
					v.push_back(uint8_t(t.Fill + i % 3));
		return v;
	}
} // namespace

TEST_F(BuildTiles, TilesOfAFolderBecomeTexturesWithTheirPaletteAndAnimations)
{
	ASSERT_TRUE(std::filesystem::exists(DataWad("freedoom2.wad")));
	// A 6-bit palette: colour i is (i / 4, 63 - i / 4, 10), all at most 63.
	std::vector<uint8_t> palette(768);
	for (int i = 0; i < 256; i++)
		palette[size_t(3 * i)] = uint8_t(i / 4), palette[size_t(3 * i + 1)] = uint8_t(63 - i / 4),
		                   palette[size_t(3 * i + 2)] = 10;
	// Tile 6 has no size and no pixels; tile 7 bounces over 3 frames at speed 2 and is offset.
	const uint32_t bounce = 3 | (1 << 6) | (uint32_t(uint8_t(-2)) << 8) | (5u << 16) | (2u << 24);
	const std::vector<uint8_t> tiles0 =
	    Art(5, {{2, 3, 0, 1}, {0, 4, 0, 0}, {4, 2, bounce, 20}, {1, 1, 0, 30}, {1, 1, 0, 40}, {-3, 2, 0, 0}});
	const std::vector<uint8_t> tiles2 = Art(100, {{1, 1, 0, 50}});
	const std::string pk3 = (Dir.Path / "tiles.pk3").string();
	ASSERT_TRUE(testsupport::MakeZip(Dir, pk3,
	                                 {{"art/palette.dat", palette, "stored"},
	                                  {"art/tiles000.art", tiles0, "stored"},
	                                  {"art/tiles002.art", tiles2, "stored"}}));
	ASSERT_TRUE(Mount(DataWad("freedoom2.wad"), {pk3}));
	StartTextures();

	const int seven = TexMan.CheckForTexture("art/BTIL0007", ETextureUse::Override);
	ASSERT_GT(seven, 0);
	FGameTexture *tex = TexMan.GetGameTexture(seven);
	EXPECT_EQ(tex->TexelWidth, 4);
	EXPECT_EQ(tex->TexelHeight, 2);
	EXPECT_EQ(tex->LeftOffset[0], 4 / 2 - 2);
	EXPECT_EQ(tex->TopOffset[0], 2 / 2 + 5);
	// The tile of no size got no texture and no pixels: tile 7's come right after tile 5's.
	EXPECT_LE(TexMan.CheckForTexture("art/BTIL0006", ETextureUse::Override), 0);
	const FPixelBuffer bitmap = tex->GetImageSource()->GetBitmap(ConvertNormal);
	auto widened = [](int c) { return (c << 2) | (c >> 4); };
	for (int x = 0; x < 4; x++)
		for (int y = 0; y < 2; y++)
		{
			const int index = 20 + (x * 2 + y) % 3;
			const uint32_t want = 0xFF000000u | uint32_t(widened(index / 4)) << 16 |
			                      uint32_t(widened(63 - index / 4)) << 8 | uint32_t(widened(10));
			EXPECT_EQ(bitmap.Pixels[size_t(y) * 4 + x], want) << x << "," << y;
		}
	// Its 8 bits are the game palette's nearest colours.
	const std::vector<uint8_t> paletted = tex->GetImageSource()->GetPalettedPixels(ConvertNormal);
	EXPECT_EQ(paletted[0], GamePalette.BestColor(widened(5), widened(58), widened(10)));
	// A negative size gives no tile; tiles002.art after a missing tiles001.art is not read.
	EXPECT_LE(TexMan.CheckForTexture("art/BTIL0010", ETextureUse::Override), 0);
	EXPECT_LE(TexMan.CheckForTexture("art/BTIL0100", ETextureUse::Override), 0);
	EXPECT_GT(TexMan.CheckForTexture("art/BTIL0005", ETextureUse::Override), 0);
	// The bounce: three frames of (1000 << 2) / 120 = 33 ms.
	const FTexAnimEntry *anim = nullptr;
	for (const FTexAnimEntry &a : TexAnim.Animations)
		if (a.Target == seven) anim = &a;
	ASSERT_NE(anim, nullptr);
	EXPECT_EQ(anim->FrameCount, 3);
	EXPECT_EQ(anim->Order, ANIM_BounceUp);
	ASSERT_EQ(anim->Timing.Size(), 1u);
	EXPECT_EQ(anim->Timing[0].MinMs, 33u);
	// The palette's translation follows the stock ones.
	EXPECT_GE(Translations.TranslationToTable(TRANSLATION(TRANSLATION_Standard, 8))->Remap[0], 1);
}

TEST_F(BuildTiles, TilesDrawnFromSeveralSidesGetTheirSpriteFrames)
{
	ASSERT_TRUE(std::filesystem::exists(DataWad("freedoom2.wad")));
	// Tile 0: four pictures (tiles 0 to 3); tile 4: eight (tiles 4 to 11); tile 12: none.
	std::vector<FTile> tiles(13, FTile{2, 2, 0, 1});
	tiles[0].Anim = 1u << 28;
	tiles[4].Anim = 2u << 28;
	tiles[12].Anim = 5u << 28;
	const std::string pk3 = (Dir.Path / "views.pk3").string();
	ASSERT_TRUE(testsupport::MakeZip(Dir, pk3,
	                                 {{"palette.dat", std::vector<uint8_t>(768, 10), "stored"},
	                                  {"tiles000.art", Art(0, tiles), "stored"}}));
	ASSERT_TRUE(Mount(DataWad("freedoom2.wad"), {pk3}));
	StartTextures();
	FakeGameDefinitions.ResetSprites();
	R_BuildSpriteFrames();

	const int four = TexMan.CheckForTexture("BTIL0000", ETextureUse::Override);
	const int eight = TexMan.CheckForTexture("BTIL0004", ETextureUse::Override);
	ASSERT_GT(four, 0);
	ASSERT_GT(eight, 0);
	const FGameTexture *fourTex = TexMan.GetGameTexture(four), *eightTex = TexMan.GetGameTexture(eight);
	ASSERT_LT(fourTex->SpriteFrame, FakeGameDefinitions.Frames.size());
	ASSERT_LT(eightTex->SpriteFrame, FakeGameDefinitions.Frames.size());
	EXPECT_EQ(TexMan.GetGameTexture(TexMan.CheckForTexture("BTIL0012", ETextureUse::Override))->SpriteFrame,
	          65535);
	const FFakeSpriteFrame &a = FakeGameDefinitions.Frames[fourTex->SpriteFrame];
	const int step[16] = {0, 0, 1, 1, 2, 2, 3, 3, 0, 0, 3, 3, 2, 2, 1, 1};
	for (int k = 0; k < 16; k++)
		EXPECT_EQ(a.Texture[k], four + step[k]) << k;
	EXPECT_EQ(a.Flip, 0xFC);
	const FFakeSpriteFrame &b = FakeGameDefinitions.Frames[eightTex->SpriteFrame];
	const int back[16] = {0, 0, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1};
	for (int k = 0; k < 16; k++)
		EXPECT_EQ(b.Texture[k], eight + back[k]) << k;
	EXPECT_EQ(b.Flip, 0);
}
