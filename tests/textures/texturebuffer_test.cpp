// The precache of decoded pixels and the upload buffer of textures: borrowing and handing over
// cached pixels, borders, indexed buffers, translucency, edge bleeding, visible bands, trimming.
#include <gtest/gtest.h>

#include <functional>

#include "framework/console/cvars.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/imagesource.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "texturetest.h"
#include "declaredcvars.h"

namespace
{
	// A picture the test draws: `Pixel` gives each 32-bit pixel; the paletted pixels are the low
	// byte of each. Counts its decodes.
	class FTestImage : public FImageSource
	{
	public:
		// Called for each pixel on each decode, so it has to give the same answer for the same
		// position.
		std::function<uint32_t(int x, int y)> Pixel;
		// The two counters tell a cache hit from a fresh decode, and show which of the two
		// decoding routes was taken.
		int PalettedDecodes = 0;
		int ColorDecodes = 0;

		// The lump number -1 means no file stands behind the image; the size has to be set here
		// because both decoders use it.
		FTestImage(int w, int h, std::function<uint32_t(int, int)> pixel)
		    : FImageSource(-1), Pixel(std::move(pixel))
		{
			Width = w;
			Height = h;
		}
		// Paletted pixels are laid out by column, so a step down is 1 and a step right is Height.
		std::vector<uint8_t> CreatePalettedPixels(int) override
		{
			PalettedDecodes++;
			std::vector<uint8_t> out(size_t(Width) * Height);
			for (int x = 0; x < Width; x++)
				for (int y = 0; y < Height; y++)
					out[size_t(x) * Height + y] = uint8_t(Pixel(x, y));
			return out;
		}
		int CopyPixels(FPixelBuffer &out, int) override
		{
			ColorDecodes++;
			for (int y = 0; y < Height; y++)
				for (int x = 0; x < Width; x++)
					out.Pixels[size_t(y) * Width + x] = Pixel(x, y);
			// Reports the translucency as undecided; the bitmap cache test sees this value come
			// back through its trans argument.
			return -1;
		}
	};

	// Each test runs with the grey palette and precaching open. TearDown closes precaching and
	// empties the global texture and translation stores, so image ids and cache counts do not
	// carry over to the next test.
	class TextureBufferTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			textest::SetGreyPalette();
			BeginPrecaching();
		}
		void TearDown() override
		{
			EndPrecaching();
			TexMan.DeleteAll();
			Translations.Clear();
		}
		FTestImage *Image(int w, int h, std::function<uint32_t(int, int)> pixel)
		{
			return NewImageSource<FTestImage>(w, h, std::move(pixel));
		}
		// A texture over the image, held by the test.
		FImageTexture *Texture(FImageSource *image)
		{
			// The extra reference keeps the texture alive until the fixture's destructor, which
			// gtest runs after TearDown, and so after DeleteAll.
			FImageTexture *tex = new FImageTexture(image);
			tex->AddRef();
			Held.push_back(tex);
			return tex;
		}
		~TextureBufferTest() override
		{
			for (FTexture *tex : Held)
				tex->Release();
		}
		std::vector<FTexture *> Held;
	};

	uint32_t Opaque(int x, int y)
	{
		// The colour is different for each position in the small pictures used here, and its low
		// byte, the paletted index, is not 0 there. Pixel (1, 1) gives 16 + 1 + 1 = 18.
		return 0xFF000000u | uint32_t(x * 16 + y + 1);
	}

	TEST_F(TextureBufferTest, PalettedPixelsCountedThreeTimesAreDecodedOnce)
	{
		FTestImage *image = Image(4, 4, Opaque);
		for (int i = 0; i < 3; i++)
			CollectForPrecache(image, false);
		ASSERT_NE(PrecacheCountsOf(image->ImageId), nullptr);
		EXPECT_EQ(PrecacheCountsOf(image->ImageId)->second, 3);

		// Three uses were announced, so the first two fetches borrow from the cache and the third,
		// being the last, takes the pixels out of it.
		PalettedPixels first = image->FetchPalettedPixels(ConvertNormal);
		EXPECT_FALSE(first.OwnsPixels());
		EXPECT_EQ(PalettedCacheSize(), 1);
		PalettedPixels second = image->FetchPalettedPixels(ConvertNormal);
		EXPECT_FALSE(second.OwnsPixels());
		EXPECT_EQ(second.Data(), first.Data());
		PalettedPixels third = image->FetchPalettedPixels(ConvertNormal);
		EXPECT_TRUE(third.OwnsPixels());
		EXPECT_EQ(third.Data(), first.Data()); // the last user takes the very pixels over
		EXPECT_EQ(PalettedCacheSize(), 0);
		EXPECT_EQ(image->PalettedDecodes, 1);

		// The announced uses are spent, so this fetch decodes again and leaves the cache alone.
		PalettedPixels fourth = image->FetchPalettedPixels(ConvertNormal);
		EXPECT_TRUE(fourth.OwnsPixels());
		EXPECT_EQ(image->PalettedDecodes, 2);
		EXPECT_EQ(std::vector<uint8_t>(fourth.Data(), fourth.Data() + fourth.Length), third.Store);
		// Other conversions and uncounted images never enter the cache.
		image->FetchPalettedPixels(ConvertLuminance);
		EXPECT_EQ(PalettedCacheSize(), 0);
	}

	TEST_F(TextureBufferTest, BitmapCacheSharesConversionsAndSkipsRemaps)
	{
		FTestImage *image = Image(4, 4, Opaque);
		CollectForPrecache(image, true);
		CollectForPrecache(image, true);
		uint32_t remap[256];
		for (int i = 0; i < 256; i++)
			remap[i] = 0xFF000000u | uint32_t(255 - i);
		// A remapped bitmap belongs to one translation, so it bypasses the cache and uses up no
		// announced use. Pixel (0, 0) has index 1 and becomes 255 - 1 = 254.
		FPixelBuffer translated = image->GetCachedBitmap(remap, ConvertNormal);
		EXPECT_TRUE(translated.OwnsPixels());
		EXPECT_EQ(BitmapCacheSize(), 0);
		EXPECT_EQ(translated.Pixels[0], 0xFF000000u | uint32_t(255 - 1));

		// Any value other than -1 would do: it shows that the call writes its answer here.
		int trans = 5;
		FPixelBuffer first = image->GetCachedBitmap(nullptr, ConvertLuminance, &trans);
		EXPECT_FALSE(first.OwnsPixels());
		EXPECT_EQ(trans, -1);
		EXPECT_EQ(BitmapCacheSize(), 1);
		// Frame 1 of a still image is frame 0: the same entry.
		FPixelBuffer second = image->GetCachedBitmap(nullptr, ConvertNormal, nullptr, 1);
		EXPECT_TRUE(second.OwnsPixels());
		EXPECT_EQ(second.Data(), first.Data());
		EXPECT_EQ(BitmapCacheSize(), 0);
		// The remapped fetch is not counted here because it worked from the paletted pixels.
		EXPECT_EQ(image->ColorDecodes, 1);
		EXPECT_EQ(second.Pixels[5], Opaque(1, 1));
	}

	// A picture composed of others, as a multipatch texture is: it decodes its parts through the
	// cache while its own entry is being made.
	class FComposedTestImage : public FTestImage
	{
	public:
		std::vector<FTestImage *> Parts;
		FComposedTestImage(int w, int h) : FTestImage(w, h, Opaque) {}
		int CopyPixels(FPixelBuffer &out, int how) override
		{
			// These nested fetches add entries to the bitmap cache while the entry of the whole is
			// still being filled. A reference held into the cache across this call could be left
			// dangling when the cache grows.
			for (FTestImage *part : Parts)
				part->GetCachedBitmap(nullptr, ConvertNormal);
			return FTestImage::CopyPixels(out, how);
		}
	};

	TEST_F(TextureBufferTest, AComposedImageDecodingItsCachedPartsKeepsItsOwnEntry)
	{
		FComposedTestImage *whole = NewImageSource<FComposedTestImage>(4, 4);
		CollectForPrecache(whole, true);
		CollectForPrecache(whole, true);
		// Enough parts, each counted twice, that their entries grow the cache past its room.
		for (int i = 0; i < 40; i++)
		{
			FTestImage *part = Image(2, 2, Opaque);
			CollectForPrecache(part, true);
			CollectForPrecache(part, true);
			whole->Parts.push_back(part);
		}
		FPixelBuffer first = whole->GetCachedBitmap(nullptr, ConvertNormal);
		FPixelBuffer second = whole->GetCachedBitmap(nullptr, ConvertNormal);
		EXPECT_EQ(whole->ColorDecodes, 1);
		EXPECT_EQ(second.Pixels[5], Opaque(1, 1));
		// Each part was announced twice but fetched once, during the single decode of the whole,
		// so its entry stays. The entry of the whole is gone because its second fetch took it
		// over.
		EXPECT_EQ(BitmapCacheSize(), 40);
	}

	TEST_F(TextureBufferTest, EndPrecachingDropsWhatIsLeftAndIdsRestartAfterDeleteAll)
	{
		FTestImage *image = Image(2, 2, Opaque);
		// Gives two paletted and two bitmap uses; one fetch of each below leaves one use open, so
		// both caches still hold an entry.
		for (int i = 0; i < 4; i++)
			CollectForPrecache(image, i % 2 == 0);
		image->FetchPalettedPixels(ConvertNormal);
		image->GetCachedBitmap(nullptr, ConvertNormal);
		EXPECT_EQ(PalettedCacheSize(), 1);
		EXPECT_EQ(BitmapCacheSize(), 1);
		EndPrecaching();
		EXPECT_EQ(PalettedCacheSize(), 0);
		EXPECT_EQ(BitmapCacheSize(), 0);

		TexMan.DeleteAll();
		// Ids start again at 1, so an id kept from before DeleteAll could now name a different
		// image.
		EXPECT_EQ(Image(1, 1, Opaque)->ImageId, 1);
		EXPECT_EQ(GetImageForLump(-1, false), nullptr);
	}

	TEST_F(TextureBufferTest, IndexedBuffersAreRowOrdered)
	{
		FImageTexture *tex =
		    Texture(Image(3, 2, [](int x, int y) { return uint32_t(0xFF000000u | (10 * y + x + 1)); }));
		FUploadBuffer buffer = tex->CreateTexBuffer(0, CTF_Indexed);
		ASSERT_EQ(buffer.Indexed.size(), 6u);
		// The upload buffer goes row by row, while the paletted pixels on the next line hold the
		// same picture column by column.
		EXPECT_EQ(buffer.Indexed, (std::vector<uint8_t>{1, 2, 3, 11, 12, 13}));
		EXPECT_EQ(tex->GetPalettedPixels(false), (std::vector<uint8_t>{1, 11, 2, 12, 3, 13}));
		EXPECT_TRUE(buffer.OwnsBuffer);
		EXPECT_EQ(buffer.ContentId, 0u);
	}

	TEST_F(TextureBufferTest, BorderAddsATransparentRingAndMarksTheContentId)
	{
		FTestImage *image = Image(8, 8, Opaque);
		FImageTexture *tex = Texture(image);
		// The one-pixel ring makes an 8 x 8 image 10 x 10, and the image pixel (x, y) moves to (x
		// + 1, y + 1).
		FUploadBuffer buffer = tex->CreateTexBuffer(0, CTF_AddBorder);
		ASSERT_EQ(buffer.Width, 10);
		ASSERT_EQ(buffer.Height, 10);
		for (int y = 0; y < 10; y++)
			for (int x = 0; x < 10; x++)
			{
				const uint32_t p = buffer.Pixels()[y * 10 + x];
				if (x == 0 || y == 0 || x == 9 || y == 9)
					EXPECT_EQ(p, 0u) << x << "," << y;
				else
					EXPECT_EQ(p, Opaque(x - 1, y - 1));
			}
		// Bit 48 marks the border, so a bordered and a plain upload of the same image do not share
		// an id.
		EXPECT_EQ(buffer.ContentId, (uint64_t(1) << 48) | uint64_t(image->ImageId));
		EXPECT_EQ(tex->CreateTexBuffer(0, CTF_SizeOnly).Buffer, nullptr);
	}

	TEST_F(TextureBufferTest, TranslucencyIsDecidedOnceAndNeverByATranslatedBuffer)
	{
		// The left column is half transparent, so an untranslated buffer must find the texture
		// translucent.
		FImageTexture *tex =
		    Texture(Image(2, 2, [](int x, int) { return x == 0 ? 0x80FFFFFFu : 0xFF101010u; }));
		FColorRemap remap;
		remap.MakeIdentity();
		ASSERT_TRUE(remap.AddToTranslation("1:255=255:1"));
		const int32_t handle = Translations.AddTranslation(2, &remap);
		FUploadBuffer translated = tex->CreateTexBuffer(handle, 0);
		// A translation may change what is seen, so its buffer leaves the texture's own answer at
		// -1, undecided.
		EXPECT_EQ(tex->Translucent, -1);
		// Bits 32 to 47 of the id carry the translation's table index, which keeps differently
		// translated uploads apart.
		EXPECT_EQ((translated.ContentId >> 32) & 0xFFFF,
		          uint64_t(Translations.TranslationToTable(handle)->Index));
		// The paletted pixels (0x10) go through the translation: 255 - 16 + 1.
		EXPECT_EQ(translated.Pixels()[1], 0xFF000000u | 0xF0F0F0u);

		tex->CreateTexBuffer(0, 0);
		EXPECT_EQ(tex->Translucent, 1);
		EXPECT_TRUE(tex->DetermineTranslucency());
	}

	TEST_F(TextureBufferTest, EdgeBleedingCopiesOpaqueNeighboursOnly)
	{
		// A picture one row high is refused, although its clear pixel has opaque neighbours on
		// both sides.
		std::vector<uint32_t> flat = {0xFF112233u, 0, 0xFF445566u};
		EXPECT_FALSE(BleedEdgeColors(flat.data(), 3, 1));
		EXPECT_EQ(flat[1], 0u);

		// 3 x 3: the centre is transparent; its first opaque neighbour in order is the one above.
		std::vector<uint32_t> square = {0xFF000001u, 0xFF000002u, 0xFF000003u, 0x00000000u, 0x00000000u,
		                                0xFF000006u, 0xFF000007u, 0x00000000u, 0xFF000009u};
		EXPECT_TRUE(BleedEdgeColors(square.data(), 3, 3));
		EXPECT_EQ(square[3], 0x000001u); // left edge: up first
		EXPECT_EQ(square[4], 0x000002u); // interior: up
		// The pixel above now has the colour 2 but still alpha 0. Opacity must be judged by alpha,
		// or bled colours would spread on from pixel to pixel.
		EXPECT_EQ(square[7], 0x000007u); // bottom edge: up is a bled pixel (alpha 0), then left

		// With no clear pixel there is nothing to fill, and the result false says so;
		// post-processing uses this case to drop the Masked flag.
		std::vector<uint32_t> solid(4, 0xFFFFFFFFu);
		EXPECT_FALSE(BleedEdgeColors(solid.data(), 2, 2));
	}

	TEST_F(TextureBufferTest, VisibleBandsMergeAcrossSixteenEmptyRows)
	{
		auto bands = [&](int h, std::function<bool(int)> visible, FImageTexture *&tex)
		{
			// The texture is new on each call because a texture searches for its bands only once;
			// it is handed back through the reference so the caller can read them.
			tex = Texture(Image(4, h, [=](int, int y) { return visible(y) ? 0xFF000001u : 0u; }));
			std::vector<uint32_t> rows(size_t(4) * h);
			for (int y = 0; y < h; y++)
				for (int x = 0; x < 4; x++)
					rows[size_t(y) * 4 + x] = visible(y) ? 0xFF000001u : 0u;
			return tex->FindVisibleBands(rows.data(), 4, h);
		};
		FImageTexture *tex;
		EXPECT_TRUE(bands(
		    64, [](int y) { return y < 10 || (y >= 26 && y < 30); }, tex));
		// Rows 10 to 25 are 16 empty rows, which still joins the two parts into one band of 30
		// rows. The next case leaves 17 empty rows, 10 to 26, and gets two bands.
		ASSERT_EQ(tex->BandCount, 1);
		EXPECT_FLOAT_EQ(tex->Bands[0].Top, 0.f);
		EXPECT_FLOAT_EQ(tex->Bands[0].Height, 30.f / 64.f);

		EXPECT_TRUE(bands(
		    64, [](int y) { return y < 10 || (y >= 27 && y < 28); }, tex));
		ASSERT_EQ(tex->BandCount, 2);
		EXPECT_FLOAT_EQ(tex->Bands[1].Top, 27.f / 64.f);
		EXPECT_FLOAT_EQ(tex->Bands[1].Height, 2.f / 64.f);   // a one-row band counts two
		// The null pixels show that a second call returns before it reads any.
		EXPECT_FALSE(tex->FindVisibleBands(nullptr, 4, 64)); // searched once only

		// A texture 513 rows high is not searched, and its count stays at -1, which differs from
		// the 0 of a searched but empty one.
		EXPECT_FALSE(bands(
		    513, [](int y) { return y < 5; }, tex));
		EXPECT_EQ(tex->BandCount, -1);
		EXPECT_FALSE(bands(
		    64, [](int) { return true; }, tex));
		EXPECT_FALSE(bands(
		    200, [](int y) { return y % 40 == 0; }, tex)); // a fifth band
		// An entirely clear picture counts as a success with no bands, so callers must tell this
		// from the failures above, where the whole picture is to be drawn.
		EXPECT_TRUE(bands(
		    8, [](int) { return false; }, tex));
		EXPECT_EQ(tex->BandCount, 0);
		EXPECT_TRUE(tex->Bands.empty());
	}

	TEST_F(TextureBufferTest, TrimRectangleIsTheVisiblePart)
	{
		uint16_t rect[4];
		FImageTexture *dot =
		    Texture(Image(8, 8, [](int x, int y) { return x == 3 && y == 5 ? 0xFF000001u : 0u; }));
		ASSERT_TRUE(dot->ComputeTrimRect(rect));
		// The order is left, top, width, height, with the last visible row and column included:
		// columns 2 to 5 of the next picture give a width of 4.
		EXPECT_EQ(std::vector<uint16_t>(rect, rect + 4), (std::vector<uint16_t>{3, 5, 1, 1}));

		FImageTexture *box = Texture(Image(
		    8, 8, [](int x, int y) { return x >= 2 && x <= 5 && y >= 1 && y <= 6 ? 0xFF000001u : 0u; }));
		ASSERT_TRUE(box->ComputeTrimRect(rect));
		EXPECT_EQ(std::vector<uint16_t>(rect, rect + 4), (std::vector<uint16_t>{2, 1, 4, 6}));

		FImageTexture *empty = Texture(Image(8, 8, [](int, int) { return 0u; }));
		ASSERT_TRUE(empty->ComputeTrimRect(rect));
		// An empty picture still gets one pixel, so the width and height are not 0.
		EXPECT_EQ(std::vector<uint16_t>(rect, rect + 4), (std::vector<uint16_t>{0, 0, 1, 1}));
	}

	// A sprite of 8 x 8 whose visible part is (2, 1, 4, 6), with offsets (4, 8) and (3, 7).
	FGameTexture *BoxSprite(FImageTexture *base)
	{
		// The texture belongs to the caller, who must delete it or add it to TexMan, but not both.
		auto *game = new FGameTexture(base, "BOXSPRT");
		game->UseType = ETextureUse::Sprite;
		game->LeftOffset[0] = 4, game->TopOffset[0] = 8;
		game->LeftOffset[1] = 3, game->TopOffset[1] = 7;
		return game;
	}

	void SetSpriteAdjust(const char *value)
	{
		testsupport::RegisterDeclaredCVarsOnce();
		// The console variable works through its callback, which sets the two offset choices and
		// places the managed sprites again. Callbacks are off until run once, and SetValue would
		// then change nothing else.
		if (!C_CVarCallbacksEnabled()) C_RunCVarCallbacks();
		FBaseCVar *adjust = FindConsoleVariable("r_spriteadjust");
		ASSERT_NE(adjust, nullptr);
		adjust->SetValue(value);
	}

	TEST_F(TextureBufferTest, SpritesArePlacedFramedAndTrimmedByTheChosenOffsets)
	{
		FImageTexture *box = Texture(Image(
		    8, 8, [](int x, int y) { return x >= 2 && x <= 5 && y >= 1 && y <= 6 ? 0xFF000001u : 0u; }));
		FGameTexture *game = BoxSprite(box);
		SetSpriteAdjust("2");
		EXPECT_EQ(SpriteAdjustSoftware, 0);
		EXPECT_EQ(SpriteAdjustHardware, 1);
		game->SetupSpriteData();
		ASSERT_NE(game->SpriteData, nullptr);
		// Entry 0 is the sprite at its plain size, entry 1 the one with a border. The references
		// are read again after the setting changes, so SpriteData must be refilled in place and
		// not reallocated.
		const FSpritePositioning &plain = game->SpriteData[0], &framed = game->SpriteData[1];
		// The second offset pair: (3, 7).
		EXPECT_EQ(plain.Rect.Left, -3);
		EXPECT_EQ(plain.Rect.Top, -7);
		EXPECT_EQ(plain.Rect.Width, 8);
		EXPECT_EQ(plain.Rect.Height, 8);
		EXPECT_EQ(framed.Width, 10);
		EXPECT_EQ(framed.Height, 10);
		ASSERT_TRUE(framed.Trimmed);
		// Framed at (-4, -8, 10, 10), then cut to the visible part.
		EXPECT_EQ(framed.Rect.Left, -2);
		EXPECT_EQ(framed.Rect.Top, -7);
		// The visible part is 4 x 6 and keeps one clear pixel on each side, which gives 6 x 8. In
		// the 10 x 10 frame that spans columns 2 to 8 and rows 1 to 9, hence the coordinates 0.2
		// to 0.8 and 0.1 to 0.9.
		EXPECT_EQ(framed.Rect.Width, 6);
		EXPECT_EQ(framed.Rect.Height, 8);
		EXPECT_FLOAT_EQ(framed.U[0], 0.2f);
		EXPECT_FLOAT_EQ(framed.V[0], 0.1f);
		EXPECT_FLOAT_EQ(framed.U[1], 0.8f);
		EXPECT_FLOAT_EQ(framed.V[1], 0.9f);

		// Changing the choice places the sprite again, by the first pair, with the same edges.
		TexMan.AddGameTexture(game);
		SetSpriteAdjust("1");
		EXPECT_EQ(SpriteAdjustSoftware, 1);
		EXPECT_EQ(SpriteAdjustHardware, 0);
		EXPECT_EQ(plain.Rect.Left, -4);
		EXPECT_EQ(plain.Rect.Top, -8);
		// The first pair puts the frame at -4 - 1 = -5, and trimming moves it 2 to the right.
		EXPECT_EQ(framed.Rect.Left, -3);
		EXPECT_FLOAT_EQ(framed.U[1], 0.8f);
		EXPECT_FLOAT_EQ(framed.V[1], 0.9f);
		SetSpriteAdjust("2");
	}

	TEST_F(TextureBufferTest, ASpriteWithABrightmapOfAnotherSizeIsNeverFramed)
	{
		FImageTexture *box = Texture(Image(8, 8, Opaque));
		FGameTexture *game = BoxSprite(box);
		FImageTexture *bright = Texture(Image(4, 4, Opaque));
		FGameTexture::SetLayer(game->Brightmap, bright);
		// A border of one pixel would cover a different share of a 4 x 4 brightmap than of an 8 x
		// 8 base, so the two layers would no longer line up.
		EXPECT_FALSE(game->MayExpandSprite());
		game->SetupSpriteData();
		EXPECT_EQ(game->SpriteData[1].Width, 8);
		EXPECT_FALSE(game->SpriteData[1].Trimmed);
		FGameTexture *same = BoxSprite(Texture(Image(8, 8, Opaque)));
		FGameTexture::SetLayer(same->Brightmap, Texture(Image(8, 8, Opaque)));
		EXPECT_TRUE(same->MayExpandSprite());
		// The shader is changed only after the first question, to show that the answer is stored
		// and not worked out again.
		same->ShaderIndex = 15;
		EXPECT_TRUE(same->MayExpandSprite()) << "decided once";
		delete game;
		delete same;
	}

	TEST_F(TextureBufferTest, AGlowingTextureWithABlackAverageStopsGlowing)
	{
		FGameTexture *black = BoxSprite(Texture(Image(4, 4, [](int, int) { return 0xFF000000u; })));
		black->Flags |= GTexf_Glowing;
		float colour[3] = {1, 1, 1};
		black->GetGlowColor(colour);
		// Clearing the flag means that the average is not computed again for a texture with
		// nothing to glow.
		EXPECT_FALSE(black->Flags & GTexf_Glowing);
		EXPECT_EQ(colour[0], 0);
		FGameTexture *red = BoxSprite(Texture(Image(4, 4, [](int, int) { return 0xFFC00000u; })));
		red->Flags |= GTexf_Glowing;
		red->GetGlowColor(colour);
		EXPECT_TRUE(red->Flags & GTexf_Glowing);
		EXPECT_GT(colour[0], 0);
		EXPECT_EQ(colour[1], 0);
		EXPECT_EQ(colour[2], 0);
		delete black;
		delete red;
	}

	TEST_F(TextureBufferTest, PostProcessingBleedsAndFindsBandsOfMaskedTextures)
	{
		FImageTexture *tex =
		    Texture(Image(4, 40, [](int, int y) { return y < 4 || y > 30 ? 0xFF000001u : 0u; }));
		tex->Masked = true;
		FUploadBuffer buffer = tex->CreateTexBuffer(0, CTF_PostProcess);
		EXPECT_TRUE(tex->Masked);
		// Rows 4 to 30 are clear, 27 in a row and more than the 16 that would be bridged.
		EXPECT_EQ(tex->BandCount, 2);
		EXPECT_EQ(buffer.Pixels()[4 * 4], 0x000001u); // bled from the row above, still clear

		FImageTexture *solid = Texture(Image(4, 4, Opaque));
		solid->Masked = true;
		solid->CreateTexBuffer(0, CTF_PostProcess);
		// Nothing in the picture is clear, so the masked mark, wrong for it, is taken away.
		EXPECT_FALSE(solid->Masked);
	}
} // namespace

namespace
{
	TEST_F(TextureBufferTest, ATextureWiderThanItsImageGetsClearColumns)
	{
		FImageTexture *tex = Texture(Image(4, 4, Opaque));
		// Only the texture is widened; the image stays 4 wide, so the rows must be copied one by
		// one into rows of 6, with columns 4 and 5 left clear.
		tex->Width = 6;
		FUploadBuffer bgra = tex->CreateTexBuffer(0, 0);
		ASSERT_EQ(bgra.Width, 6);
		ASSERT_TRUE(bgra.OwnsBuffer);
		EXPECT_EQ(bgra.Pixels()[3], Opaque(3, 0));
		EXPECT_EQ(bgra.Pixels()[4], 0u);
		EXPECT_EQ(bgra.Pixels()[6 * 3 + 5], 0u);
		FUploadBuffer indexed = tex->CreateTexBuffer(0, CTF_Indexed);
		// Six columns by four rows: the indexed buffer also follows the texture's width and not
		// the image's.
		ASSERT_EQ(indexed.Indexed.size(), 24u);
	}
} // namespace
