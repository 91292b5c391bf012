// The composed image source: every freedoom2 wall in both pixel paths against the test's own
// composer over its own patch decoder, and a table of parts over pictures the test makes (styles,
// blends, colormaps, rotations, clipping, luminance, the raw-texture answer).
#include "texturetest.h"

#include <random>

#include "framework/textures/formats/multipatchtexture.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/imagesource.h"

using namespace textest;

namespace
{
	// The test's patch decoder: raw palette indices, -1 where no post draws.
	std::vector<int> DecodePatch(const uint8_t *p, size_t size, int &w, int &h)
	{
		w = Get16(p), h = Get16(p + 2);
		// The result is stored column by column, pixel (x, y) at x * h + y. Holes are -1 rather
		// than 0 because 0 is a real colour in a raw patch; the change to the game palette comes
		// later, in the wall test.
		std::vector<int> out(size_t(w) * h, -1);
		for (int x = 0; x < w; x++)
		{
			size_t at = Get32(p + 8 + 4 * x);
			int top = -1;
			// Both bytes of a post's header must lie inside the lump before they are read; 255 in
			// the first one ends the column.
			while (at + 1 < size && p[at] != 255)
			{
				const int delta = p[at], length = p[at + 1];
				// A start that is not below the previous post's start is taken relative to it,
				// which lets columns reach past row 254. After a post at 200, a delta of 100 means
				// row 300. Starting top at -1 makes a first delta of 0 absolute.
				top = delta > top ? delta : top + delta;
				for (int j = 0; j < length && top + j < h && at + 3 + j < size; j++)
					if (top + j >= 0) out[size_t(x) * h + top + j] = p[at + 3 + j];
				// Besides its pixels a post has four bytes: start, length and one unused byte on
				// each side of the pixels.
				at += length + 4;
			}
		}
		return out;
	}

	class Composition : public TextureEnv
	{
	};

	// A picture of palette indices given column by column (0 transparent).
	class FIndexImage : public FImageSource
	{
	public:
		std::vector<uint8_t> Columns;
		// The caller gives w * h indices, with pixel (x, y) at x * h + y; the size is not checked
		// here.
		FIndexImage(int w, int h, std::vector<uint8_t> columns)
		    : FImageSource(-1), Columns(std::move(columns))
		{
			Width = w;
			Height = h;
			UsesGamePalette = true;
		}
		std::vector<uint8_t> CreatePalettedPixels(int conversion) override
		{
			// The conversion works on a copy, so one picture can serve several compositions and
			// conversions.
			std::vector<uint8_t> out = Columns;
			if (conversion == ConvertLuminance)
				for (uint8_t &c : out)
					c = GamePalette.LuminanceRemap[c];
			return out;
		}
	};

	class ComposedParts : public ::testing::Test
	{
	protected:
		uint8_t Rgb[768];
		void SetUp() override
		{
			// Distinct colours, so that every colour's nearest entry is itself.
			std::mt19937 rng(5);
			// Red equals the index, which alone makes the 256 colours distinct; green and blue
			// come from a fixed seed, so each run sees the same palette.
			for (int i = 0; i < 256; i++)
			{
				Rgb[3 * i] = uint8_t(i);
				Rgb[3 * i + 1] = uint8_t(rng());
				Rgb[3 * i + 2] = uint8_t(rng());
			}
			GamePalette.Set(Rgb, nullptr, 0);
			Translations.Init(12);
			R_ScanColormaps();
		}
		void TearDown() override
		{
			// The textures were built on the image sources, so they are released before the
			// sources are deleted.
			for (FTexture *t : Held)
				t->Release();
			DeleteAllImageSources();
			R_DeinitColormaps();
			Translations.Clear();
		}
		// Makes a texture over an index picture and holds a reference to it in Held, so the
		// pointer stays good for the parts that use it until TearDown.
		FTexture *Picture(int w, int h, std::vector<uint8_t> columns)
		{
			FTexture *tex = new FImageTexture(NewImageSource<FIndexImage>(w, h, std::move(columns)));
			tex->AddRef();
			Held.push_back(tex);
			return tex;
		}
		// Builds the source under test. The tests read bitmaps from complex compositions and
		// palette indices mostly from plain ones; textual set to false stands for a TEXTURE1
		// definition. The result belongs to the image source list and goes with
		// DeleteAllImageSources.
		FMultiPatchTexture *Compose(int w, int h, std::vector<FTexturePart> parts, bool complex,
		                            bool textual = true)
		{
			TDynArray<FTexturePart> list;
			for (const FTexturePart &p : parts)
				list.Push(p);
			return NewImageSource<FMultiPatchTexture>(w, h, list, complex, textual);
		}
		// The bitmap is stored row by row, pixel (x, y) at y * Width + x, unlike the paletted
		// pixels, which run down the columns.
		static FPixelBuffer Bitmap(FImageSource *image, int conversion = ConvertNormal)
		{
			FPixelBuffer out(image->Width, image->Height);
			image->CopyPixels(out, conversion);
			return out;
		}
		uint32_t Color(int index) const { return GamePalette.BaseColors[index]; }
		std::vector<FTexture *> Held;
	};

	int R(uint32_t c)
	{
		return int((c >> 16) & 255);
	}
	int G(uint32_t c)
	{
		return int((c >> 8) & 255);
	}
	int B(uint32_t c)
	{
		return int(c & 255);
	}
	// The channels are neither masked nor clamped, so each argument must be within 0..255; a
	// larger one would spill into the channel above it.
	uint32_t Argb(int a, int r, int g, int b)
	{
		return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
	}
} // namespace

TEST_F(Composition, EveryFreedoom2WallEqualsTheTestsComposerInBothPaths)
{
	ASSERT_TRUE(std::filesystem::exists(DataWad("freedoom2.wad"))) << "the Freedoom WADs are required";
	ASSERT_TRUE(Mount(DataWad("freedoom2.wad")));
	StartTextures();
	const WadFile wad(DataWad("freedoom2.wad"));
	const uint8_t *pn = wad.Data(*wad.Find("PNAMES"));
	std::vector<std::string> pnames;
	for (uint32_t i = 0; i < Get32(pn); i++)
	{
		// A name that uses all 8 bytes has no terminating zero in the lump, hence the ninth,
		// zeroed byte.
		char name[9] = {};
		memcpy(name, pn + 4 + 8 * i, 8);
		std::string upper(name);
		for (char &c : upper)
			c = char(toupper(c));
		pnames.push_back(upper);
	}
	std::map<std::string, bool> seen;
	int walls = 0;
	for (const char *dirname : {"TEXTURE1", "TEXTURE2"})
	{
		const WadEntry *dir = wad.Find(dirname);
		if (dir == nullptr) continue;
		const uint8_t *d = wad.Data(*dir);
		for (uint32_t i = 0; i < Get32(d); i++)
		{
			const uint8_t *e = d + Get32(d + 4 + 4 * i);
			char tname[9] = {};
			memcpy(tname, e, 8);
			std::string upper(tname);
			for (char &c : upper)
				c = char(toupper(c));
			// The first definition of a name counts, across both directories. The name is marked
			// before the first wall is skipped, so a later wall of that name is skipped too.
			if (seen[upper]) continue;
			seen[upper] = true;
			// The first wall stands for no texture.
			if (i == 0 && strcmp(dirname, "TEXTURE1") == 0) continue;
			const int w = Get16(e + 12), h = Get16(e + 14), count = Get16(e + 20);
			std::vector<int> expected(size_t(w) * h, 0);
			for (int p = 0; p < count; p++)
			{
				const uint8_t *patch = e + 22 + 10 * p;
				// Origins are signed: 0xFFF8 must become -8, or a patch hanging over the left or
				// top edge would land far outside the wall.
				const int ox = int16_t(Get16(patch)), oy = int16_t(Get16(patch + 2));
				const WadEntry *lump = wad.Find(pnames[Get16(patch + 4)]);
				ASSERT_NE(lump, nullptr) << tname;
				int pw, ph;
				const std::vector<int> pixels = DecodePatch(wad.Data(*lump), lump->Size, pw, ph);
				for (int x = 0; x < pw; x++)
					for (int y = 0; y < ph; y++)
					{
						const int v = pixels[size_t(x) * ph + y];
						const int tx = ox + x, ty = oy + y;
						// Holes leave the earlier patches visible, and pixels beyond the wall's
						// edges are dropped. Later patches overwrite earlier ones, so the patch
						// order matters.
						if (v < 0 || tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
						expected[size_t(tx) * h + ty] = GamePalette.Remap[v];
					}
			}
			FGameTexture *tex = TexMan.GetGameTexture(TexMan.CheckForTexture(tname, ETextureUse::Wall));
			ASSERT_NE(tex, nullptr) << tname;
			FImageSource *image = tex->GetImageSource();
			ASSERT_NE(image, nullptr) << tname;
			const std::vector<uint8_t> paletted = image->CreatePalettedPixels(ConvertNormal);
			FPixelBuffer bitmap(w, h);
			image->CopyPixels(bitmap, ConvertNormal);
			// The size must agree before the loops below index the paletted pixels.
			ASSERT_EQ(paletted.size(), expected.size()) << tname;
			for (int x = 0; x < w; x++)
				for (int y = 0; y < h; y++)
				{
					const int want = expected[size_t(x) * h + y];
					ASSERT_EQ(paletted[size_t(x) * h + y], want) << tname << " at " << x << "," << y;
					// Index 0 is transparent and must give a pixel of all zero bits, alpha
					// included, not the palette's colour 0.
					ASSERT_EQ(bitmap.Pixels[size_t(y) * w + x], want == 0 ? 0u : GamePalette.BaseColors[want])
					    << tname << " at " << x << "," << y;
				}
			walls++;
		}
	}
	// 903 definitions, of which the first stands for no texture.
	EXPECT_EQ(walls, 902);
}

TEST_F(ComposedParts, StylesCombineEachPartWithWhatLiesBelow)
{
	FTexture *base = Picture(1, 1, {200}), *top = Picture(1, 1, {60});
	const uint32_t d = Color(200), c = Color(60);
	// Applies one formula to red, green and blue in turn, with s from the upper picture and t from
	// the lower one; the result is opaque.
	auto each = [&](auto &&f) { return Argb(255, f(R(c), R(d)), f(G(c), G(d)), f(B(c), B(d))); };
	// Alpha is a fixed-point fraction of 65536, so 32768 is one half and ia is the share left to
	// the picture below.
	const int al = 32768, ia = 65536 - al;
	// The entries are in the order of the style numbers. Red equals the palette index here, so
	// with 60 over 200 at half alpha, styles 1 to 5 give red 130, 230, 170, 0 (clamped from -170)
	// and 47. Style 7 keeps the upper colour and carries the alpha itself: 255 * 32768 >> 16 =
	// 127.
	const uint32_t expected[9] = {
	    c,
	    each([&](int s, int t) { return (t * ia + s * al) >> 16; }),
	    each([&](int s, int t) { return std::min(255, ((t << 16) + s * al) >> 16); }),
	    each([&](int s, int t) { return std::max(0, ((t << 16) - s * al) >> 16); }),
	    each([&](int s, int t) { return std::max(0, (s * al - (t << 16)) >> 16); }),
	    each([&](int s, int t) { return s * t / 255; }),
	    c,
	    (c & 0xFFFFFF) | 127u << 24,
	    c,
	};
	for (int op = 0; op < 9; op++)
	{
		FTexturePart under, over;
		under.Image = base;
		over.Image = top;
		over.op = uint8_t(op);
		over.Alpha = al;
		FMultiPatchTexture *image = Compose(1, 1, {under, over}, op != 0);
		EXPECT_EQ(Bitmap(image).Pixels[0], expected[op]) << "style " << op;
		// Any style but Copy composes in true colour even when not marked complex.
		FMultiPatchTexture *plain = Compose(1, 1, {under, over}, false);
		const uint8_t index = plain->CreatePalettedPixels(ConvertNormal)[0];
		// Copy hands the index through untouched. The other styles are reduced through the
		// 64-level cube, where an 8-bit channel loses its low two bits: red 130 looks up level 32.
		// Alpha plays no part in this lookup.
		const uint32_t e = expected[op];
		if (op == 0)
			EXPECT_EQ(index, 60);
		else
			EXPECT_EQ(index, GamePalette.ColorCube64()[(R(e) >> 2) * 4096 + (G(e) >> 2) * 64 + (B(e) >> 2)])
			    << "style " << op;
	}
}

TEST_F(ComposedParts, BlendsAndColormapsOnBothPaths)
{
	// Index 0 is left out because it is transparent, so palette index i sits at position i - 1 in
	// all the results. The strip is one pixel high, which makes column order and row order the
	// same.
	std::vector<uint8_t> indices;
	for (int i = 1; i < 256; i++)
		indices.push_back(uint8_t(i));
	FTexture *strip = Picture(255, 1, indices);
	auto part = [&](int32_t blend)
	{
		FTexturePart p;
		p.Image = strip;
		p.Blend = blend;
		return p;
	};
	struct Case
	{
		const char *What;
		int32_t Blend;
		std::function<uint8_t(int)> Paletted;   // index of palette index i
		std::function<uint32_t(uint32_t)> Full; // colour of colour c
	};
	// The weights add up to 256, so white stays exactly 255.
	auto grey = [](uint32_t c) { return (77 * R(c) + 143 * G(c) + 36 * B(c)) >> 8; };
	const Case cases[] = {
	    {"multiply red", int32_t(0xFFFF0000u),
	     [&](int i) { return uint8_t(GamePalette.BestColor(R(Color(i)), 0, 0)); },
	     [](uint32_t c) { return Argb(255, R(c), 0, 0); }},
	    {"mix red 128", int32_t(0x80FF0000u),
	     [&](int i)
	     {
		     const uint32_t c = Color(i);
		     return uint8_t(
		         GamePalette.BestColor((R(c) * 127 + 255 * 128) / 255, G(c) * 127 / 255, B(c) * 127 / 255));
	     },
	     [](uint32_t c)
	     {
		     // The true-colour path mixes with a fixed-point factor, 128 * 65536 / 255 = 32896,
		     // and shifts, whereas the paletted path divides by 255. Each expectation follows the
		     // arithmetic of its own path.
		     const int f = 128 * 65536 / 255;
		     return Argb(255, (R(c) * (65536 - f) + 255 * f) >> 16, (G(c) * (65536 - f)) >> 16,
		                 (B(c) * (65536 - f)) >> 16);
	     }},
	    {"desaturate 1", 2,
	     [&](int i) { return uint8_t(GamePalette.BestColor(R(Color(i)), G(Color(i)), B(Color(i)))); },
	     [&](uint32_t c)
	     {
		     const int g = grey(c);
		     return Argb(255, (R(c) * 30 + g) / 31, (G(c) * 30 + g) / 31, (B(c) * 30 + g) / 31);
	     }},
	};
	for (const Case &c : cases)
	{
		// Each case is composed twice, once marked complex for the bitmap and once plain for the
		// indices, because the two paths round differently.
		FMultiPatchTexture *image = Compose(255, 1, {part(c.Blend)}, true, false);
		FMultiPatchTexture *plainPath = Compose(255, 1, {part(c.Blend)}, false, false);
		const std::vector<uint8_t> paletted = plainPath->CreatePalettedPixels(ConvertNormal);
		const FPixelBuffer full = Bitmap(image);
		for (int i = 1; i < 256; i++)
		{
			ASSERT_EQ(paletted[size_t(i - 1)], c.Paletted(i)) << c.What << " index " << i;
			ASSERT_EQ(full.Pixels[size_t(i - 1)], c.Full(Color(i))) << c.What << " index " << i;
		}
	}
	// The TEXTURES translations gold, red, green, blue and inverse are special colormaps 1 to 5.
	ASSERT_GE(SpecialColormapTable.Size(), 6u);
	// Each row holds the red, green and blue at the dark end and then at the bright end, with 1
	// standing for 255. Values above 1 saturate before full brightness.
	const float ramps[5][6] = {{0, 0, 0, 1.5f, 0.75f, 0},
	                           {0, 0, 0, 1.5f, 0, 0},
	                           {0, 0, 0, 1.25f, 1.5f, 1},
	                           {0, 0, 0, 0, 0, 1.5f},
	                           {1, 1, 1, 0, 0, 0}};
	for (int n = 1; n <= 5; n++)
	{
		FMultiPatchTexture *plainPath = Compose(255, 1, {part(33 + n)}, false, false);
		FMultiPatchTexture *image = Compose(255, 1, {part(33 + n)}, true, false);
		const std::vector<uint8_t> paletted = plainPath->CreatePalettedPixels(ConvertNormal);
		const FPixelBuffer full = Bitmap(image);
		const float *f = ramps[n - 1];
		// For gold at brightness 200, red is 300 clamped to 255, green 150 and blue 0. For
		// inverse, 200 * (0 - 1) + 255 = 55.
		auto ramp = [&](double l, int k)
		{ return std::clamp(int(l * (double(f[3 + k]) - f[k]) + f[k] * 255.), 0, 255); };
		for (int i = 1; i < 256; i++)
		{
			const uint32_t c = Color(i);
			// The paletted path weighs blue by 37 and keeps the fraction, while the true-colour
			// path below uses grey's 36 and whole numbers. The two must stay separate or near
			// colours will fail to match.
			const double l = (R(c) * 77. + G(c) * 143. + B(c) * 37.) / 256.;
			ASSERT_EQ(paletted[size_t(i - 1)], GamePalette.BestColor(ramp(l, 0), ramp(l, 1), ramp(l, 2)))
			    << "colormap " << n << " index " << i;
			const int g = grey(c);
			ASSERT_EQ(full.Pixels[size_t(i - 1)], Argb(255, ramp(g, 0), ramp(g, 1), ramp(g, 2)))
			    << "colormap " << n << " index " << i;
		}
	}
}

TEST_F(ComposedParts, RotationsClippingAndHolesPlaceEveryPixel)
{
	// Unequal sides make a rotation that fails to swap width and height show up, and the different
	// values in the cells reveal any misplaced pixel.
	const int W = 3, H = 2;
	std::vector<uint8_t> cols(W * H);
	for (int x = 0; x < W; x++)
		for (int y = 0; y < H; y++)
			cols[size_t(x) * H + y] = uint8_t(10 + 10 * x + y);
	cols[1] = 0; // a hole at (0, 1)
	FTexture *pic = Picture(W, H, cols);
	FTexture *under = Picture(5, 5, std::vector<uint8_t>(25, 7));
	auto at = [&](int x, int y) { return int(cols[size_t(x) * H + y]); };
	for (int code = 0; code < 8; code++)
		for (int ox : {-1, 0, 3})
		{
			FTexturePart bottom, p;
			bottom.Image = under;
			p.Image = pic;
			// With -1 the picture is cut at the left edge. With 3 its unrotated width of 3 runs
			// past the right edge at 5, while the turned width of 2 just fits.
			p.OriginX = int16_t(ox);
			p.OriginY = 1;
			p.Rotate = uint8_t(code);
			FMultiPatchTexture *image = Compose(5, 5, {bottom, p}, false);
			FMultiPatchTexture *full = Compose(5, 5, {bottom, p}, true);
			const std::vector<uint8_t> paletted = image->CreatePalettedPixels(ConvertNormal);
			const FPixelBuffer bitmap = Bitmap(full);
			// Odd codes are quarter turns, which swap the sides: the 3 by 2 picture covers 2 by 3
			// pixels.
			const bool swap = (code & 1) != 0;
			const int rw = swap ? H : W, rh = swap ? W : H;
			for (int x = 0; x < 5; x++)
				for (int y = 0; y < 5; y++)
				{
					const int sx = x - ox, sy = y - 1;
					int want = 7;
					if (sx >= 0 && sx < rw && sy >= 0 && sy < rh)
					{
						int v = 0;
						// Each case maps a target pixel back to its source. Codes 0 to 3 are that
						// many quarter turns clockwise; 4 to 7 mirror left to right first and then
						// turn in the same way. For code 1, target (0, 0) reads source (0, 1),
						// which is the hole, and target (1, 0) reads (0, 0), which is 10.
						switch (code)
						{
						case 0:
							v = at(sx, sy);
							break;
						case 1:
							v = at(sy, H - 1 - sx);
							break;
						case 2:
							v = at(W - 1 - sx, H - 1 - sy);
							break;
						case 3:
							v = at(W - 1 - sy, sx);
							break;
						case 4:
							v = at(W - 1 - sx, sy);
							break;
						case 5:
							v = at(W - 1 - sy, H - 1 - sx);
							break;
						case 6:
							v = at(sx, H - 1 - sy);
							break;
						case 7:
							v = at(sy, sx);
							break;
						}
						// Through the hole the lower picture's 7 must show in both paths.
						if (v != 0) want = v;
					}
					ASSERT_EQ(paletted[size_t(x) * 5 + y], want) << code << " " << ox << " " << x << "," << y;
					ASSERT_EQ(bitmap.Pixels[size_t(y) * 5 + x], Color(want)) << code << " " << ox;
				}
		}
}

TEST_F(ComposedParts, LuminanceRawAnswerAndEmptyCompositions)
{
	FTexture *pic = Picture(2, 1, {40, 90});
	FTexturePart p;
	p.Image = pic;
	// Game-palette parts give their own luminance indices; a complex composition is reduced.
	FMultiPatchTexture *plain = Compose(2, 1, {p}, false);
	EXPECT_EQ(plain->CreatePalettedPixels(ConvertLuminance),
	          (std::vector<uint8_t>{GamePalette.LuminanceRemap[40], GamePalette.LuminanceRemap[90]}));
	FTexturePart blended = p;
	// Full-strength green multiplies red and blue down to zero, so brightness depends on green
	// alone.
	blended.Blend = int32_t(0xFF00FF00u);
	FMultiPatchTexture *complex = Compose(2, 1, {blended}, true);
	const std::vector<uint8_t> lum = complex->CreatePalettedPixels(ConvertLuminance);
	for (int i = 0; i < 2; i++)
	{
		const int g = G(Color(i == 0 ? 40 : 90));
		// With red and blue gone, luminance is the green weight of 143 out of 256: a green of 200
		// gives 28600 >> 8 = 111.
		EXPECT_EQ(lum[size_t(i)], (g * 143) >> 8);
	}
	// Only a single part shifted down in a TEXTURE1 definition has no pixels of its own.
	FTexturePart shifted = p;
	shifted.OriginY = 1;
	EXPECT_FALSE(Compose(2, 2, {shifted}, false, false)->HasOwnPixels());
	// This check and the next two each change one condition of the case above: the kind of
	// definition, the shift and the number of parts. Each change alone must turn the answer to
	// true.
	EXPECT_TRUE(Compose(2, 2, {shifted}, false, true)->HasOwnPixels());
	EXPECT_TRUE(Compose(2, 2, {p}, false, false)->HasOwnPixels());
	EXPECT_TRUE(Compose(2, 2, {shifted, p}, false, false)->HasOwnPixels());
	EXPECT_FALSE(Compose(2, 2, {p}, false, true)->SupportsRemap0());
	// No parts: transparent in both forms.
	FMultiPatchTexture *empty = Compose(3, 2, {}, false);
	EXPECT_EQ(empty->CreatePalettedPixels(ConvertNormal), std::vector<uint8_t>(6, 0));
	EXPECT_EQ(Bitmap(empty).Pixels, std::vector<uint32_t>(6, 0));
}
