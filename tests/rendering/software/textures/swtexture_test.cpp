// Software textures over a made-up texture: sizes and bit counts, the mipmap chain, the span
// lists of both pixel kinds, separate 8-bit styles, the style refresh per run, the warps at
// frame time 0 and a camera texture's placeholder and update.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/palette.h"
#include "presentation/swrenderer/drawers.h"
#include "framework/textures/texturemanager.h"
#include "presentation/swrenderer/swpalettetexture.h"
#include "presentation/swrenderer/swtexture.h"
#include "presentation/swrenderer/swwarptexture.h"
#include "declaredcvars.h"

namespace
{
	// A texture whose pixels the test gives: indices column by column and BGRA row by row.
	class MadeTexture : public FTexture
	{
	public:
		// Each pixel set starts with its own flat value, so a test can tell which one it was
		// served: index 1, luminance 200 or opaque 0xFF102030. Tests that need a picture overwrite
		// the vectors before the software texture reads them.
		MadeTexture(int w, int h, bool masked)
		{
			Width = uint16_t(w);
			Height = uint16_t(h);
			Masked = masked;
			Indices.assign(size_t(w) * h, 1);
			Luminance.assign(size_t(w) * h, 200);
			Bgra.assign(size_t(w) * h, 0xFF102030);
		}
		std::vector<uint8_t> GetPalettedPixels(bool luminance) override
		{
			return luminance ? Luminance : Indices;
		}
		FPixelBuffer GetBgraBitmap(const uint32_t *, int *) override
		{
			FPixelBuffer b(Width, Height);
			b.Pixels = Bgra;
			return b;
		}
		std::vector<uint8_t> Indices, Luminance;
		std::vector<uint32_t> Bgra;
	};

	// The canvas aspect pointer is all that sets this apart from MadeTexture; GetSoftwareTexture
	// gives an FSWCanvasTexture for it.
	class Camera : public MadeTexture
	{
	public:
		using MadeTexture::MadeTexture;
		float Aspect = 1;
		float *CanvasAspectRatio() override { return &Aspect; }
	};

	// Owns the game texture, and through it a hold on the base: a test that still needs the base
	// after this goes out of scope takes its own reference first.
	struct Made
	{
		MadeTexture *base;
		FGameTexture *game;
		Made(MadeTexture *b, int w, int h) : base(b), game(new FGameTexture(b, "MADE"))
		{
			// Texel and display sizes agree, so the picture is shown at scale 1.
			game->TexelWidth = uint16_t(w);
			game->TexelHeight = uint16_t(h);
			game->DisplayWidth = float(w);
			game->DisplayHeight = float(h);
		}
		~Made() { delete game; }
	};

	class SoftwareTextures : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			testsupport::RegisterDeclaredCVarsOnce();
			uint8_t rgb[768];
			// The products wrap at 256: entry 0 is (0, 37, 74) and entry 1 is (111, 148, 185), so
			// entry 0 is not black here.
			for (int i = 0; i < 768; i++)
				rgb[i] = uint8_t(i * 37);
			GamePalette.Set(rgb, nullptr, 0);
			swrenderer::InitDrawerColorTables();
		}
	};
} // namespace

TEST_F(SoftwareTextures, SizesBitCountsAndTheMipChain)
{
	Made t(new MadeTexture(100, 100, false), 100, 100);
	FSoftwareTexture *s = GetSoftwareTexture(t.game);
	// The two directions round differently: a width of 100 goes down to 64 (6 bits), a height of
	// 100 goes up to 128 (7 bits).
	EXPECT_EQ(s->widthBits, 6);
	EXPECT_EQ(s->widthMask, 63);
	EXPECT_EQ(s->heightBits, 7);
	// 4096 + 1024 + 256 + 64 + 16 + 4 + 1 texels, down to the 1 x 1 level.
	EXPECT_EQ(FSoftwareTexture::MipChainSize(64, 64), 5461u);
	// The longer side sets the count: 256 halves eight times to reach 1, which makes nine levels
	// with the full-size one.
	EXPECT_EQ(FSoftwareTexture::MipLevelCount(256, 4), 9);
	EXPECT_EQ(FSoftwareTexture::MipLevelCount(64, 128), 8);
	// The short side stays at 1 once it gets there: 1024 + 256 + 64 + 16 + 4 (4 x 1) + 2 (2 x 1) +
	// 1.
	EXPECT_EQ(FSoftwareTexture::MipChainSize(64, 16), 1367u);
	Made one(new MadeTexture(1, 1, false), 1, 1);
	FSoftwareTexture *s1 = GetSoftwareTexture(one.game);
	EXPECT_EQ(s1->widthBits, 0);
	EXPECT_EQ(s1->heightBits, 0);
	// The same game texture always gives the same software texture.
	EXPECT_EQ(GetSoftwareTexture(t.game), s);
}

TEST_F(SoftwareTextures, ThirtyTwoBitPixelsAreColumnMajorWithTheWholeChain)
{
	auto *base = new MadeTexture(4, 2, false);
	// Each texel carries its own place, x in the green byte and y in the blue. Texel (1, 0) is
	// word 1 of this row-major source and must turn up as word 2 of the column-major result, since
	// a column is two texels high.
	for (int y = 0; y < 2; y++)
		for (int x = 0; x < 4; x++)
			base->Bgra[size_t(y) * 4 + x] = 0xFF000000u | uint32_t(x << 8 | y);
	Made t(base, 4, 2);
	FSoftwareTexture *s = GetSoftwareTexture(t.game);
	const uint32_t *p = s->GetPixelsBgra();
	for (int x = 0; x < 4; x++)
		for (int y = 0; y < 2; y++)
			EXPECT_EQ(p[x * 2 + y], 0xFF000000u | uint32_t(x << 8 | y));
	EXPECT_EQ(s->pixelsBgra.Size(), FSoftwareTexture::MipChainSize(4, 2));
	// A flat colour survives the gamma-correct filter.
	Made flat(new MadeTexture(8, 8, false), 8, 8);
	const uint32_t *f = GetSoftwareTexture(flat.game)->GetPixelsBgra();
	// Level 0 takes words 0 to 63; the 21 words after it are the 4 x 4, 2 x 2 and 1 x 1 levels.
	for (size_t i = 64; i < FSoftwareTexture::MipChainSize(8, 8); i++)
		EXPECT_EQ(f[i], 0xFF102030u) << i;
}

namespace
{
	// Level 0 of a chain with every channel varied, so each filter step shows in the levels.
	std::vector<uint32_t> PatternChain(int w, int h)
	{
		// The words past level 0 stay zero here, so what the lower levels hold afterwards comes
		// from GenerateMipmaps.
		std::vector<uint32_t> chain(FSoftwareTexture::MipChainSize(w, h), 0);
		uint32_t state = 12345;
		for (size_t i = 0; i < size_t(w) * h; i++)
		{
			// Unsigned arithmetic wraps at 32 bits, so the sequence is the same on every run,
			// which the fixed digests depend on. The shift mixes high bits into the low ones,
			// which repeat quickly in a generator of this kind.
			state = state * 1103515245u + 12345u;
			chain[i] = state ^ (state >> 13);
		}
		return chain;
	}

	uint64_t Digest(const std::vector<uint32_t> &v)
	{
		// 64-bit FNV-1a over the bytes of each word, lowest first, so the result does not depend
		// on the machine's byte order.
		uint64_t hash = 14695981039346656037ull;
		for (uint32_t x : v)
			for (int b = 0; b < 4; b++)
				hash = (hash ^ ((x >> (8 * b)) & 255)) * 1099511628211ull;
		return hash;
	}

	// The process's peak resident size in KiB since the last reset.
	long PeakResidentKiB()
	{
		FILE *f = fopen("/proc/self/status", "r");
		if (f == nullptr) return -1;
		char line[256];
		// Stays -1 when the status file has no such line, the same answer as when it cannot be
		// opened.
		long kib = -1;
		while (fgets(line, sizeof(line), f) != nullptr)
			if (sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
		fclose(f);
		return kib;
	}

	bool ResetPeakResident()
	{
		FILE *f = fopen("/proc/self/clear_refs", "w");
		if (f == nullptr) return false;
		// The text is buffered, so a refused write may show only when the file is closed. The
		// close comes first in the condition below so that it happens even after a failed fputs.
		const bool ok = fputs("5", f) >= 0;
		return fclose(f) == 0 && ok;
	}
} // namespace

TEST_F(SoftwareTextures, MipmapLevelsKeepTheirGammaCorrectSharpenedValues)
{
	// Odd sizes, a power of two, and one-texel-wide pictures: the levels' wrap and clamp edges.
	const struct
	{
		// The digest covers the whole chain, level 0 included, and changes with a single bit: a
		// different rounding step in the filter is enough to fail the test.
		int w, h;
		uint64_t digest;
	} cases[] = {{37, 23, 2901797029282681508ull},
	             {16, 8, 11784138769513265077ull},
	             {1, 9, 5085876216998159065ull},
	             {5, 1, 16187040912333514018ull},
	             {2, 2, 12350693916900449766ull}};
	for (const auto &c : cases)
	{
		std::vector<uint32_t> chain = PatternChain(c.w, c.h);
		FSoftwareTexture::GenerateMipmaps(chain.data(), c.w, c.h);
		EXPECT_EQ(Digest(chain), c.digest) << c.w << "x" << c.h;
	}
}

TEST_F(SoftwareTextures, MipmapGenerationNeedsMemoryInProportionToThePicture)
{
	// A 2048 x 2048 picture's chain is 22 MB; a float copy of the whole chain was seven times that.
	constexpr int side = 2048;
	// Filled before the peak is reset, so the chain's own pages are already resident and count in
	// the starting figure, not in the extra.
	std::vector<uint32_t> chain = PatternChain(side, side);
	if (!ResetPeakResident()) GTEST_SKIP() << "the peak resident size cannot be reset here";
	const long before = PeakResidentKiB();
	FSoftwareTexture::GenerateMipmaps(chain.data(), side, side);
	const long extra = PeakResidentKiB() - before;
	// At most eight bytes a texel of level 0 besides the chain.
	EXPECT_LT(extra, long(side) * side * 8 / 1024) << extra << " KiB";
	// The last level is the mean of a picture of noise: grey, not black.
	EXPECT_NE(chain.back(), 0u);
}

TEST_F(SoftwareTextures, MaskedColumnSpansAndTheSharedOpaqueList)
{
	auto *base = new MadeTexture(2, 5, true);
	// Two columns of five. The first has index 0 as its holes, giving a span of two at row 1 and a
	// span of one at row 4; a span of length 0 ends the list. The second has no hole and is one
	// span of five.
	base->Indices = {0, 5, 5, 0, 7, 1, 1, 1, 1, 1};
	Made t(base, 2, 5);
	FSoftwareTexture *s = GetSoftwareTexture(t.game);
	s->RefreshStyle(0, 1);
	const FSoftwareTextureSpan *const *spans = s->StyleSpans(0);
	ASSERT_NE(spans, nullptr);
	EXPECT_EQ(spans[0][0].TopOffset, 1);
	EXPECT_EQ(spans[0][0].Length, 2);
	EXPECT_EQ(spans[0][1].TopOffset, 4);
	EXPECT_EQ(spans[0][1].Length, 1);
	EXPECT_EQ(spans[0][2].Length, 0);
	EXPECT_EQ(spans[1][0].Length, 5);

	Made opaque(new MadeTexture(3, 9, false), 3, 9);
	FSoftwareTexture *o = GetSoftwareTexture(opaque.game);
	o->RefreshStyle(2, 1);
	// Without a mask the columns have the same single full-height span, so columns 0 and 2 point
	// at one list.
	EXPECT_EQ(o->StyleSpans(2)[0], o->StyleSpans(2)[2]);
	EXPECT_EQ(o->StyleSpans(2)[0][0].Length, 9);

	// 32-bit: alpha 0 is transparent whatever the colour.
	auto *b32 = new MadeTexture(1, 2, true);
	// White with alpha 0 is a hole, while black with alpha 1 counts as drawn, so the only span
	// starts at row 1.
	b32->Bgra = {0x00FFFFFF, 0x01000000};
	Made m32(b32, 1, 2);
	FSoftwareTexture *s32 = GetSoftwareTexture(m32.game);
	s32->RefreshStyle(2, 1);
	EXPECT_EQ(s32->StyleSpans(2)[0][0].TopOffset, 1);
	EXPECT_EQ(s32->StyleSpans(2)[0][0].Length, 1);
}

TEST_F(SoftwareTextures, TheTwoEightBitStylesKeepTheirOwnPixels)
{
	Made t(new MadeTexture(2, 2, false), 2, 2);
	FSoftwareTexture *s = GetSoftwareTexture(t.game);
	// Style 0 takes the indices and style 1 the luminance. The second argument is the run number
	// the pixels are then current for: 3 is current, 4 would need another refresh.
	s->RefreshStyle(0, 3);
	s->RefreshStyle(1, 3);
	EXPECT_EQ(static_cast<const uint8_t *>(s->StylePixels(0))[0], 1);
	EXPECT_EQ(static_cast<const uint8_t *>(s->StylePixels(1))[0], 200);
	EXPECT_TRUE(s->IsCurrent(0, 3));
	EXPECT_FALSE(s->IsCurrent(0, 4));
	s->Unload();
	EXPECT_FALSE(s->IsCurrent(0, 3));
	EXPECT_EQ(s->StylePixels(0), nullptr);
}

TEST_F(SoftwareTextures, RefreshFromManyThreadsGivesOnePixelSet)
{
	Made t(new MadeTexture(16, 16, true), 16, 16);
	std::vector<std::thread> threads;
	// Sized beforehand so that each thread writes its own element and the vector never moves under
	// them.
	std::vector<const void *> seen(6);
	for (int i = 0; i < 6; i++)
		threads.emplace_back(
		    [&, i]
		    {
			    // Both steps are contended: the first use that makes the software texture, and the
			    // refresh of style 2 for run 9.
			    FSoftwareTexture *s = GetSoftwareTexture(t.game);
			    seen[size_t(i)] = s->PixelsForRun(2, 9);
		    });
	for (auto &th : threads)
		th.join();
	for (const void *p : seen)
		EXPECT_EQ(p, seen[0]);
}

TEST_F(SoftwareTextures, WarpsAtFrameTimeZero)
{
	const int W = 64, H = 64;
	std::vector<uint32_t> src(W * H), dst(W * H);
	// Each source texel holds its own coordinates, so a warped texel tells where it was fetched
	// from.
	for (int x = 0; x < W; x++)
		for (int y = 0; y < H; y++)
			src[size_t(x) * H + y] = uint32_t(x << 16 | y);
	FWarpTexture::Warp(2, dst.data(), src.data(), W, H, 128, 128, 1.0f, 0);
	auto at = [&](int x, int y) { return dst[size_t(x) * H + y]; };
	EXPECT_EQ(at(0, 0), uint32_t(1 << 16 | 2));
	EXPECT_EQ(at(1, 0), uint32_t(2 << 16 | 2));
	EXPECT_EQ(at(3, 0), uint32_t(5 << 16 | 2));
	EXPECT_EQ(at(5, 7), uint32_t(7 << 16 | 9));

	// Type 1: rows shift by 0, 0, 1, 2, 3, 3, then columns rotate by 7, 7, 7, 7, 7, 6.
	FWarpTexture::Warp(1, dst.data(), src.data(), W, H, 128, 128, 1.0f, 0);
	const int16_t *S = FWarpTexture::SineTable();
	// The table swings between -16384 and 16384, so the shift by 11 leaves -8 to 8. Adding W after
	// the first remainder brings a negative shift into range: -8 becomes 56.
	auto rowShift = [&](int y) { return ((S[(128 * y >> 2) & 2047] >> 11) % W + W) % W; };
	auto colShift = [&](int x) { return ((S[(128 * (x + 17) >> 2) & 2047] >> 11) % H + H) % H; };
	const int rows[6] = {0, 0, 1, 2, 3, 3}, cols[6] = {7, 7, 7, 7, 7, 6};
	for (int i = 0; i < 6; i++)
	{
		EXPECT_EQ(rowShift(i), rows[i]);
		EXPECT_EQ(colShift(i), cols[i]);
	}
	for (int x = 0; x < W; x++)
		for (int y = 0; y < H; y++)
		{
			// Traced back from the result, the column rotation is undone first, and the row shift
			// is that of the source row it leads to. For (0, 0) the column shift 7 gives row 7,
			// whose shift of 5 gives source texel (5, 7).
			const int sy = (y + colShift(x)) % H;
			const int sx = (x + rowShift(sy)) % W;
			ASSERT_EQ(at(x, y), uint32_t(sx << 16 | sy)) << x << "," << y;
		}
	EXPECT_EQ(FWarpTexture::SineTable()[512], 16384);
	EXPECT_EQ(FWarpTexture::SineTable()[1536], -16384);
	// Any other type copies.
	FWarpTexture::Warp(7, dst.data(), src.data(), W, H, 128, 128, 1.0f, 0);
	EXPECT_EQ(dst, src);
}

TEST_F(SoftwareTextures, WarpedTexturesKeepTheirPixelsWithinAFrameTime)
{
	V_InitDummyFrameBuffer();
	Made t(new MadeTexture(96, 64, false), 96, 64);
	// Set before the first GetSoftwareTexture, which picks the warping class and then keeps
	// returning the same object.
	t.game->WarpEffect = 1;
	FSoftwareTexture *s = GetSoftwareTexture(t.game);
	auto *warp = dynamic_cast<FWarpTexture *>(s);
	ASSERT_NE(warp, nullptr);
	EXPECT_EQ(warp->columnPhaseStep, 170);
	EXPECT_EQ(warp->rowPhaseStep, 128);
	RenderDevice->frameStartMs = 1000;
	s->RefreshStyle(2, 1);
	const FSoftwareTextureSpan *const *spans8 = nullptr;
	s->RefreshStyle(0, 1);
	spans8 = s->StyleSpans(0);
	const uint32_t *first = s->GetPixelsBgra();
	EXPECT_EQ(s->GetPixelsBgra(), first);
	EXPECT_EQ(warp->warpedPixelsBgra.Size(), FSoftwareTexture::MipChainSize(96, 64));
	// A new frame time warps style 2 again and leaves style 0's spans alone.
	RenderDevice->frameStartMs = 2000;
	s->RefreshStyle(2, 2);
	EXPECT_EQ(s->StyleSpans(0), spans8);
	EXPECT_NE(s->StyleSpans(2), nullptr);
}

TEST_F(SoftwareTextures, ACameraTextureShowsItsPlaceholderThenItsView)
{
	auto *base = new Camera(4, 2, false);
	Made t(base, 4, 2);
	FSoftwareTexture *s = GetSoftwareTexture(t.game);
	auto *cam = dynamic_cast<FSWCanvasTexture *>(s);
	ASSERT_NE(cam, nullptr);
	EXPECT_EQ(FindSWCanvasTexture(base), cam);
	EXPECT_FALSE(s->Mipmapped());
	const uint8_t *p = s->GetPixels(0);
	// Columns are two texels high, so bytes 0 to 3 are the left half of the placeholder and bytes
	// 4 to 7 the right half.
	EXPECT_EQ(p[0], 0);
	EXPECT_EQ(p[3], 0);
	EXPECT_EQ(p[4], 255);
	EXPECT_EQ(p[7], 255);
	// The paletted view: index 0 is remapped so the picture has no hole.
	DCanvas *canvas = cam->GetCanvas(false);
	ASSERT_NE(canvas, nullptr);
	std::fill(canvas->GetPixels(), canvas->GetPixels() + canvas->GetBufferSize(), uint8_t(0));
	canvas->GetPixels()[1] = 9; // pixel (1, 0)
	cam->UpdatePixels(false, 1);
	EXPECT_EQ(p[0], GamePalette.Remap[0]);
	EXPECT_NE(p[0], 0);
	// The canvas is stored by rows and the texture by columns: canvas byte 1 lands at byte 2.
	EXPECT_EQ(p[1 * 2 + 0], 9);
	// True colour: the top five bits of each channel choose the index.
	s->GetPixelsBgra();
	DCanvas *bgra = cam->GetCanvas(true);
	reinterpret_cast<uint32_t *>(bgra->GetPixels())[0] = 0x00F80000;
	cam->UpdatePixels(true, 2);
	// Red 0xF8 keeps 31 after losing its low three bits and sits above five bits each of green and
	// blue, hence 31 * 1024. The true-colour view thus reaches the paletted style as well.
	EXPECT_EQ(static_cast<const uint8_t *>(s->StylePixels(0))[0], swrenderer::Rgb15ToPalette[31 * 1024]);
}

TEST_F(SoftwareTextures, ADestroyedCameraTextureLeavesTheRegistry)
{
	auto *base = new Camera(2, 2, false);
	// Keeps the base alive past its game texture, so the lookup below still has a valid pointer to
	// ask about.
	base->AddRef();
	{
		Made t(base, 2, 2);
		GetSoftwareTexture(t.game);
		EXPECT_NE(FindSWCanvasTexture(base), nullptr);
	}
	EXPECT_EQ(FindSWCanvasTexture(base), nullptr);
	base->Release();
}

TEST_F(SoftwareTextures, ThePaletteTextureIsMadeOnceAndOpaque)
{
	const int id = SW_FindOrCreatePaletteTexture();
	ASSERT_GE(id, 0);
	EXPECT_EQ(SW_FindOrCreatePaletteTexture(), id);
	FGameTexture *palette = TexMan.GetGameTexture(id);
	ASSERT_NE(palette, nullptr);
	EXPECT_EQ(palette->UseType, ETextureUse::Special);
	FSWPaletteTexture source;
	FPixelBuffer pixels(256, 1);
	source.CopyPixels(pixels, 0);
	// The alpha is forced on for every entry, including entry 0, which masked pictures treat as a
	// hole.
	for (int i = 0; i < 256; i++)
		ASSERT_EQ(pixels.Pixels[size_t(i)], GamePalette.BaseColors[i] | 0xFF000000u) << i;
	EXPECT_EQ(pixels.Pixels[0] >> 24, 0xFFu);
}
