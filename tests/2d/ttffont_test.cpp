// TrueType fonts on Debian's DejaVu Sans at 16 pixels: the metrics, advances and glyph boxes
// against the test's own reading of the font file's tables, the coverage pictures, the
// translations, and a file that is no font.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/drawing2d/fonts/fontmanager.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/drawing2d/fonts/ttffont.h"
#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/textureservices.h"
#include "framework/utility/engineerrors.h"
#include "testfiles.h"
#include "declaredcvars.h"

namespace
{
	const char *const DejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

	// The few tables of a TrueType file the expectations need, read big-endian from the bytes.
	struct FTrueTypeTables
	{
		std::vector<uint8_t> Bytes;
		uint32_t Head = 0, Hhea = 0, Hmtx = 0, Cmap = 0, Loca = 0, Glyf = 0;

		int U16(size_t at) const { return (Bytes.at(at) << 8) | Bytes.at(at + 1); }
		int S16(size_t at) const { return int16_t(uint16_t(U16(at))); }
		uint32_t U32(size_t at) const { return uint32_t(U16(at)) << 16 | uint32_t(U16(at + 2)); }

		explicit FTrueTypeTables(std::vector<uint8_t> bytes) : Bytes(std::move(bytes))
		{
			const int tables = U16(4);
			for (int i = 0; i < tables; i++)
			{
				const size_t entry = 12 + 16 * size_t(i);
				const std::string tag(reinterpret_cast<const char *>(&Bytes[entry]), 4);
				const uint32_t offset = U32(entry + 8);
				if (tag == "head") Head = offset;
				if (tag == "hhea") Hhea = offset;
				if (tag == "hmtx") Hmtx = offset;
				if (tag == "cmap") Cmap = offset;
				if (tag == "loca") Loca = offset;
				if (tag == "glyf") Glyf = offset;
			}
		}
		int UnitsPerEm() const { return U16(Head + 18); }
		int Ascender() const { return S16(Hhea + 4); }
		int Descender() const { return S16(Hhea + 6); }
		int LineGap() const { return S16(Hhea + 8); }
		int Advance(int glyph) const
		{
			const int metrics = U16(Hhea + 34);
			return U16(Hmtx + 4 * size_t(std::min(glyph, metrics - 1)));
		}
		// The glyph of a code through the Unicode format 4 subtable.
		int GlyphOf(int code) const
		{
			const int subtables = U16(Cmap + 2);
			for (int i = 0; i < subtables; i++)
			{
				const size_t sub = Cmap + U32(Cmap + 4 + 8 * size_t(i) + 4);
				if (U16(sub) != 4) continue;
				const int segments = U16(sub + 6) / 2;
				const size_t ends = sub + 14, starts = ends + 2 * size_t(segments) + 2;
				const size_t deltas = starts + 2 * size_t(segments), ranges = deltas + 2 * size_t(segments);
				for (int s = 0; s < segments; s++)
				{
					if (code > U16(ends + 2 * size_t(s)) || code < U16(starts + 2 * size_t(s))) continue;
					const int range = U16(ranges + 2 * size_t(s));
					if (range == 0) return (code + S16(deltas + 2 * size_t(s))) & 0xFFFF;
					const size_t at = ranges + 2 * size_t(s) + size_t(range) +
					                  2 * size_t(code - U16(starts + 2 * size_t(s)));
					const int g = U16(at);
					return g == 0 ? 0 : (g + S16(deltas + 2 * size_t(s))) & 0xFFFF;
				}
			}
			return 0;
		}
		// The glyph's box in font units: x min, y min, x max, y max.
		std::vector<int> Box(int glyph) const
		{
			const bool longOffsets = S16(Head + 50) != 0;
			const uint32_t start =
			    longOffsets ? U32(Loca + 4 * size_t(glyph)) : 2u * uint32_t(U16(Loca + 2 * size_t(glyph)));
			const size_t g = Glyf + start;
			return {S16(g + 2), S16(g + 4), S16(g + 6), S16(g + 8)};
		}
	};

	struct TrueTypeFontTest : ::testing::Test
	{
		testsupport::TempDir Dir;

		int Mount(const std::vector<uint8_t> &font)
		{
			testsupport::RegisterDeclaredCVarsOnce();
			TDynArray<FString> files;
			files.Push(FString((std::string(TARVEX_SOURCE_DIR) + "/resources/tarvex").c_str()));
			// A grey palette stands in for a game's.
			std::vector<uint8_t> palette(768);
			for (size_t i = 0; i < palette.size(); i++)
				palette[i] = uint8_t(i / 3);
			files.Push(
			    FString(Dir.File("font.wad", testsupport::BuildWad({{"PLAYPAL", palette}, {"DEJAVU", font}}))
			                .c_str()));
			EXPECT_TRUE(fileSystem.Initialize(files));
			V_InitPalette();
			R_InitTextureSystem();
			V_InitFontColors(fileSystem);
			BuildLuminosityRamps();
			return fileSystem.CheckNumForName("DEJAVU");
		}
		void TearDown() override
		{
			V_ClearFonts();
			TexMan.DeleteAll();
			R_UninstallTextureServices();
		}
	};

	TEST_F(TrueTypeFontTest, DejaVuAtSixteenPixelsHasTheMetricsOfItsTables)
	{
		ASSERT_TRUE(std::filesystem::exists(DejaVu)) << "tools/install-deps.sh installs fonts-dejavu-core";
		const FTrueTypeTables ttf(testsupport::ReadBytes(DejaVu));
		const int lump = Mount(ttf.Bytes);
		ASSERT_GE(lump, 0);
		FFont *font = NewTTFFont("DejaVu16", 16, lump);
		ASSERT_NE(font, nullptr);
		EXPECT_EQ(font->GetName(), FName("DejaVu16"));

		const double scale = 16.0 / ttf.UnitsPerEm();
		const double ascender = ttf.Ascender() * scale, descender = ttf.Descender() * scale;
		const double gap = ttf.LineGap() * scale;
		EXPECT_EQ(font->GetHeight(), int(std::floor(ascender + descender + gap)) + 2);
		EXPECT_EQ(font->GetSpaceWidth(), int(std::lround(ttf.Advance(ttf.GlyphOf(' ')) * scale)));
		EXPECT_EQ(font->GetDefaultKerning(), 0);
		EXPECT_EQ(font->GetFirstCode(), 10);
		EXPECT_EQ(font->GetLastCode(), 255);

		for (int code : {int('A'), int('g'), int('W'), int('1'), 0xE9})
		{
			SCOPED_TRACE(code);
			const int glyph = ttf.GlyphOf(code);
			ASSERT_GT(glyph, 0);
			const FFont::CharData *c = font->GlyphAt(code);
			ASSERT_NE(c, nullptr);
			ASSERT_NE(c->Picture, nullptr);
			EXPECT_EQ(c->Advance, int(std::floor(ttf.Advance(glyph) * scale)) + 1);
			// The picture holds the glyph's pixel box and one more column and row, its width
			// raised to a multiple of 4; its top lies at the box's top.
			const std::vector<int> box = ttf.Box(glyph);
			const int x0 = int(std::floor(box[0] * scale)), x1 = int(std::ceil(box[2] * scale));
			const int y0 = int(std::floor(box[1] * scale)), y1 = int(std::ceil(box[3] * scale));
			const int width = (x1 - x0 + 1 + 3) & ~3, height = y1 - y0 + 1;
			EXPECT_EQ(c->Picture->TexelWidth, width);
			EXPECT_EQ(c->Picture->TexelHeight, height);
			EXPECT_EQ(c->Picture->TopOffset[0], y1 - int(std::lround(ascender + descender + 0.5 * gap)));
			// Coverage is white with the coverage as alpha: ink reaches the top row and the left
			// column, and the extra row at the foot stays clear.
			FPixelBuffer bmp = c->Picture->GetTexture()->GetBgraBitmap(nullptr, nullptr);
			ASSERT_EQ(bmp.Width, width);
			const uint32_t *px = bmp.Data();
			int top = 0, left = 0, foot = 0;
			for (int x = 0; x < width; x++)
			{
				top += int(px[x] >> 24);
				foot += int(px[size_t(height - 1) * size_t(width) + size_t(x)] >> 24);
			}
			for (int y = 0; y < height; y++)
				left += int(px[size_t(y) * size_t(width)] >> 24);
			EXPECT_GT(top, 0);
			EXPECT_GT(left, 0);
			EXPECT_EQ(foot, 0);
			for (int i = 0; i < width * height; i++)
			{
				if ((px[i] >> 24) != 0)
				{
					ASSERT_EQ(px[i] & 0xFFFFFF, 0xFFFFFFu);
				}
			}
		}
		// The space and the control codes have no ink.
		EXPECT_EQ(font->GlyphAt(' ')->Picture, nullptr);
		EXPECT_EQ(font->GlyphAt(10)->Picture, nullptr);

		font->LoadTranslation();
		ASSERT_EQ(int(font->Translations().Size()), TextColorCount);
		for (int i = 0; i < TextColorCount; i++)
			EXPECT_EQ(font->Translations()[unsigned(i)],
			          i == CR_UNTRANSLATED ? 0 : MakeLuminosityTranslation(2 * i, 0, 255));
	}

	TEST_F(TrueTypeFontTest, ALumpThatIsNoFontIsFatal)
	{
		const int lump = Mount(testsupport::Bytes("this is not a font file at all"));
		ASSERT_GE(lump, 0);
		try
		{
			NewTTFFont("Broken", 16, lump);
			FAIL() << "no error";
		}
		catch (const CFatalError &e)
		{
			EXPECT_STREQ(e.what(), "Could not load truetype font file");
		}
		HasFatalError = InFatalError = false;
	}

} // namespace
