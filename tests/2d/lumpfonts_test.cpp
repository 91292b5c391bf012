// Lump fonts: Freedoom's FON2 big font glyph by glyph against the test's own FON2 decoder over the
// WAD's bytes, and FON1, BMF and broken lumps the test writes; the hex font's glyph images against
// the test's own rendering of the digits.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/drawing2d/fonts/fontchar2.h"
#include "framework/drawing2d/fonts/fontmanager.h"
#include "framework/drawing2d/fonts/hexfont.h"
#include "framework/drawing2d/fonts/singlelumpfont.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/textureservices.h"
#include "framework/utility/engineerrors.h"
#include "fon2read.h"
#include "testfiles.h"
#include "declaredcvars.h"

namespace
{

	// Writes small font lumps, font folders and PNG pictures into a temporary directory, mounts
	// them behind the base archive and Freedoom, and checks the fonts V_GetFont returns down to
	// pixels, metrics and colour translations. A fixture test writes its files first and then
	// calls Mount, which sets up process-wide state; TearDown clears the fonts and textures again
	// so the next test can mount other files. Glyph pictures are compared as 32-bit colours
	// through GlyphPixels. The hex font tests run without the fixture: one compares palette
	// indexes with RenderHex and restores the shared HexFontData at its end, the other checks a
	// fatal error.
	std::string BaseArchive()
	{
		return std::string(TARVEX_SOURCE_DIR) + "/resources/tarvex";
	}

	using testsupport::DecodeFon2;
	using testsupport::RefFon2;
	using testsupport::RefGlyph;

	// The glyph's 32-bit picture, row by row, as the texture code gets it from the image source.
	std::vector<uint32_t> GlyphPixels(FGameTexture *tex)
	{
		// The buffer is local, so the pixels are copied out before it goes away. A pixel reads as
		// 0xAARRGGBB: opaque red is 0xFFFF0000, and a transparent one has 0 in its top byte.
		FPixelBuffer bmp = tex->GetTexture()->GetBgraBitmap(nullptr, nullptr);
		return std::vector<uint32_t>(bmp.Data(), bmp.Data() + size_t(bmp.Width) * size_t(bmp.Height));
	}

	std::string Freedoom2()
	{
		return std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	}

	// The temporary directory is a member, so the mounted files outlive TearDown and are removed
	// when the fixture object is destroyed.
	struct LumpFontTest : ::testing::Test
	{
		testsupport::TempDir Dir;

		// Callers put the Freedoom WAD first in the list and their own files after it, because the
		// IWAD index set here depends on that position.
		void Mount(const std::vector<std::string> &more)
		{
			testsupport::RegisterDeclaredCVarsOnce();
			TDynArray<FString> files;
			files.Push(FString(BaseArchive().c_str()));
			for (const std::string &f : more)
				files.Push(FString(f.c_str()));
			// The base archive is file 0, so the first entry of the list is file 1. First and last
			// are equal because the IWAD is a single file.
			fileSystem.IwadFirstFile = 1;
			fileSystem.IwadLastFile = 1;
			ASSERT_TRUE(fileSystem.Initialize(files));
			// These steps come after Initialize because they work from the mounted files;
			// V_InitFontColors is even handed the file system.
			V_InitPalette();
			R_InitTextureSystem();
			V_InitFontColors(fileSystem);
			BuildLuminosityRamps();
		}
		void TearDown() override
		{
			// Fonts go before the textures, since their glyphs hold pointers to game textures.
			V_ClearFonts();
			TexMan.DeleteAll();
			R_UninstallTextureServices();
		}
		std::string Wad(const std::vector<testsupport::WadLump> &lumps)
		{
			// The counter is static, so it runs on across tests and two WADs built in one test get
			// different names: fonts0.wad, then fonts1.wad.
			static int n = 0;
			return Dir.File("fonts" + std::to_string(n++) + ".wad", testsupport::BuildWad(lumps));
		}
	};

	TEST_F(LumpFontTest, FreedoomBigFontEqualsTheTestsFon2Decoding)
	{
		const std::string iwad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		Mount({iwad});
		FFont *font = V_GetFont("T", "DBIGFONT");
		ASSERT_NE(font, nullptr);
		EXPECT_EQ(font->GetKind(), FFont::KindFon2);
		const RefFon2 ref = DecodeFon2(testsupport::ReadWadLump(iwad, "DBIGFONT"));
		ASSERT_EQ(font->GetFirstCode(), ref.First);
		ASSERT_EQ(font->GetLastCode(), ref.Last);
		EXPECT_EQ(font->GetHeight(), ref.Height);
		int drawn = 0;
		for (int code = ref.First; code <= ref.Last; code++)
		{
			// The decoder's glyphs start at the font's first code, so the index is the distance
			// from it: with a first code of 33, code 65 is glyph 32.
			const RefGlyph &g = ref.Glyphs[size_t(code - ref.First)];
			const FFont::CharData *c = font->GlyphAt(code);
			ASSERT_NE(c, nullptr);
			EXPECT_EQ(c->Advance, g.Width) << code;
			// A glyph with no area still has its advance, checked above, but no picture to
			// compare.
			if (g.Width * g.Height == 0)
			{
				EXPECT_EQ(c->Picture, nullptr) << code;
				continue;
			}
			ASSERT_NE(c->Picture, nullptr) << code;
			const std::vector<uint32_t> got = GlyphPixels(c->Picture);
			ASSERT_EQ(got.size(), g.Pixels.size()) << code;
			// The reference holds palette indexes and the font gives colours, so each index goes
			// through the decoded palette before the comparison.
			for (size_t i = 0; i < got.size(); i++)
				ASSERT_EQ(got[i], ref.Palette[g.Pixels[i]]) << "code " << code << " pixel " << i;
			drawn++;
		}
		// Keeps the loop from passing on a font whose glyphs are nearly all empty.
		EXPECT_GT(drawn, 50);
		// The span comes from the palette; untranslated is 0, the rest are standard ramps.
		font->LoadTranslation();
		ASSERT_EQ(int(font->Translations().Size()), TextColorCount);
		EXPECT_EQ(font->Translations()[CR_UNTRANSLATED], 0);
		// Ramps are numbered in pairs, the standard one at twice the colour and the console one
		// right after it, so red's standard ramp is 2 * CR_RED.
		EXPECT_EQ(DecodeLuminosityTranslation(font->Translations()[CR_RED]).Ramp, 2 * CR_RED);
		// The aliases find the same font.
		EXPECT_EQ(V_GetFont("T"), font);
	}

	// Builds a FON1 lump: the magic, width and height as 16-bit little-endian numbers, then 256
	// run-length streams in code order. A code without a stream of its own gets a blank glyph. The
	// high bytes of the sizes are fixed at 0, so both must stay below 256.
	std::vector<uint8_t> Fon1(int w, int h, const std::vector<std::vector<uint8_t>> &streams)
	{
		std::vector<uint8_t> d;
		for (int b : {int('F'), int('O'), int('N'), int('1'), w, 0, h, 0})
			d.push_back(uint8_t(b));
		for (int code = 0; code < 256; code++)
		{
			if (size_t(code) < streams.size() && !streams[size_t(code)].empty())
				for (uint8_t b : streams[size_t(code)])
					d.push_back(b);
			else
			{
				// A negative count -n repeats the next byte n + 1 times. For 2 × 2 this writes -3
				// and 0, four zeros. One such run reaches 128 pixels at most, as -128 is the
				// no-op, so w * h must not exceed 128.
				d.push_back(uint8_t(-(w * h - 1))); // a run of w × h zeros
				d.push_back(0);
			}
		}
		return d;
	}

	TEST_F(LumpFontTest, Fon1RunsAndTheWindowsUpperHalf)
	{
		// 2 × 2 glyphs; 'A' is a no-op, then 0x7F (128 literals cut to the four the glyph takes is
		// not allowed) — here: -128, then a literal run of 4.
		std::vector<std::vector<uint8_t>> streams(256);
		streams['A'] = {0x80, 3, 1, 2, 3, 4};
		// Count -3 repeats the 9 four times, which fills the 2 × 2 glyph.
		streams[0x80] = {uint8_t(-3), 9};
		const std::string wad = Wad({{"MYFON1", Fon1(2, 2, streams)}});
		Mount({Freedoom2(), wad});
		FFont *font = V_GetFont("MYFON1");
		ASSERT_NE(font, nullptr);
		EXPECT_EQ(font->GetKind(), FFont::KindFon1);
		font->LoadTranslation();
		const FFont::CharData *a = font->GlyphAt('A');
		ASSERT_NE(a->Picture, nullptr);
		const std::vector<uint32_t> px = GlyphPixels(a->Picture);
		ASSERT_EQ(px.size(), 4u);
		// The expected FON1 colours are opaque greys whose level equals the pixel's index, so
		// index 1 is 0xFF010101.
		EXPECT_EQ(px[0], 0xFF010101u);
		EXPECT_EQ(px[1], 0xFF020202u);
		EXPECT_EQ(px[2], 0xFF030303u);
		EXPECT_EQ(px[3], 0xFF040404u);
		// In the Windows code page byte 0x80 is the euro sign, U+20AC. The glyph must leave its
		// old place as well as appear at the new one.
		EXPECT_EQ(font->GlyphAt(0x80)->Picture, nullptr) << "moved to the euro sign";
		ASSERT_NE(font->GlyphAt(0x20AC)->Picture, nullptr);
		EXPECT_EQ(GlyphPixels(font->GlyphAt(0x20AC)->Picture)[3], 0xFF090909u);
		// Entry 0 is colour 0, and 2 * 0 + 1 = 1 is its console ramp; the standard one would be 0.
		EXPECT_EQ(DecodeLuminosityTranslation(font->Translations()[0]).Ramp, 1)
		    << "FON1 uses the console ramps";
	}

	void Append(std::vector<uint8_t> &d, std::initializer_list<int> bytes)
	{
		for (int b : bytes)
			d.push_back(uint8_t(b));
	}

	// Builds a BMF lump around the given character records. A record is code, width, height, x
	// offset, y offset and advance, one byte each, then width * height pixel indexes.
	std::vector<uint8_t> Bmf(const std::vector<std::vector<uint8_t>> &records)
	{
		std::vector<uint8_t> d;
		// The values the tests look at are the line height 12, the spacing 0xFF, which is -1 as a
		// signed byte and becomes the default kerning, and the final 2, the number of colours that
		// follow.
		Append(d, {0xE1, 0xE6, 0xD5, 0x1A, 1, 12, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 2});
		Append(d, {63, 0, 0, 0, 63, 0}); // two colours, 6-bit
		// The title is stored as a length byte and its letters.
		Append(d, {3, 'b', 'm', 'f'});
		// The record count is 16-bit little-endian with its high byte fixed at 0, so at most 255
		// records fit.
		Append(d, {int(records.size()), 0});
		for (const auto &r : records)
			for (uint8_t b : r)
				d.push_back(b);
		return d;
	}

	TEST_F(LumpFontTest, BmfSpaceAdvanceOffsetsAndPalette)
	{
		// The space has no pixels and gives just its advance, 5. 'A' is 2 × 1 with offsets 1 and
		// -2, advance 3 and the pixels 1 and 2.
		const std::string wad =
		    Wad({{"MYBMF", Bmf({{' ', 0, 0, 0, 0, 5}, {'A', 2, 1, 1, uint8_t(-2), 3, 1, 2}})}});
		Mount({Freedoom2(), wad});
		FFont *font = V_GetFont("MYBMF");
		ASSERT_NE(font, nullptr);
		EXPECT_EQ(font->GetKind(), FFont::KindBmf);
		EXPECT_EQ(font->GetSpaceWidth(), 5);
		EXPECT_EQ(font->GetFirstCode(), ' ');
		EXPECT_EQ(font->GetLastCode(), 'A');
		EXPECT_EQ(font->GetDefaultKerning(), -1);
		EXPECT_EQ(font->GetHeight(), 12);
		const FFont::CharData *a = font->GlyphAt('A');
		ASSERT_NE(a->Picture, nullptr);
		EXPECT_EQ(a->Advance, 3);
		// The lump's offsets move the glyph, while a texture's offsets are subtracted from the
		// drawing position, so the signs flip: 1 becomes -1 and -2 becomes 2.
		EXPECT_EQ(a->Picture->LeftOffset[0], -1);
		EXPECT_EQ(a->Picture->TopOffset[0], 2);
		const std::vector<uint32_t> px = GlyphPixels(a->Picture);
		// Index 1 is the first stored colour, the red; index 0 is not in the lump's colour list.
		// Index 2 would be the green but is clamped to 2 - 1 = 1, so both pixels are red.
		EXPECT_EQ(px[0], 0xFFFF0000u) << "63 widens to 255";
		EXPECT_EQ(px[1], 0xFFFF0000u) << "BMF indexes are clamped to the palette size less one";
	}

	TEST_F(LumpFontTest, BrokenLumpFontsAreRecoverableErrors)
	{
		// FON2 with one 4 × 2 glyph whose stream gives ten literal pixels.
		std::vector<uint8_t> fon2 = {'F', 'O', 'N', '2', 2, 0, 'A', 'A', 0,   0, 1,
		                             0,   4,   0,   0,   0, 0, 255, 255, 255, 9};
		// The count byte 9 before these announces ten literals, two more than the 4 × 2 = 8 pixels
		// of the glyph.
		fon2.insert(fon2.end(), 10, 1);
		std::vector<uint8_t> wrong = {'F', 'O', 'N', '3', 0, 0, 0, 0};
		// The record has no size and no advance, so it does not count as a character.
		std::vector<uint8_t> empty = Bmf({{'A', 0, 0, 0, 0, 0}});
		const std::string wad = Wad({{"SHORT2", fon2}, {"FON3", wrong}, {"NOCHARS", empty}});
		Mount({Freedoom2(), wad});
		// Gives the message of the error, or an empty string when the font loads; an empty string
		// contains none of the expected texts, so a missing error fails the check too.
		auto error = [](const char *name)
		{
			try
			{
				V_GetFont(name);
			}
			catch (CRecoverableError &e)
			{
				return std::string(e.what());
			}
			return std::string();
		};
		EXPECT_NE(error("SHORT2").find("Overflow decompressing char 65 (A) of SHORT2"), std::string::npos);
		EXPECT_NE(error("FON3").find("FON3 is not a recognizable font"), std::string::npos);
		EXPECT_NE(error("NOCHARS").find("BMF font defines no characters"), std::string::npos);
		EXPECT_EQ(FFont::FindFont(FName("SHORT2")), nullptr) << "the broken font is not kept";
	}

	// A FON2 lump cut short inside a glyph's stream still makes the font: the pixels the lump does
	// not hold are transparent.
	TEST_F(LumpFontTest, AFon2GlyphCutShortByTheLumpsEndIsTransparentThere)
	{
		// One 4 × 2 glyph whose stream ends after two of its eight pixels.
		const std::vector<uint8_t> fon2 = {'F', 'O', 'N', '2', 2, 0,   'A', 'A', 0, 0, 1, 0,
		                                   4,   0,   0,   0,   0, 255, 255, 255, 1, 1, 1};
		// The last bytes of the lump are the count 1, for two literals, and two pixels of index 1,
		// the white entry of its two-colour palette. Nothing is left for the other six pixels.
		Mount({Freedoom2(), Wad({{"SHORT2", fon2}})});
		FFont *font = V_GetFont("SHORT2");
		ASSERT_NE(font, nullptr);
		const FFont::CharData *a = font->GlyphAt('A');
		ASSERT_NE(a->Picture, nullptr);
		EXPECT_EQ(a->Advance, 4);
		const std::vector<uint32_t> px = GlyphPixels(a->Picture);
		ASSERT_EQ(px.size(), 8u);
		EXPECT_EQ(px[0], 0xFFFFFFFFu);
		EXPECT_EQ(px[1], 0xFFFFFFFFu);
		for (size_t i = 2; i < px.size(); i++)
			EXPECT_EQ(px[i] >> 24, 0u) << "pixel " << i;
	}

	// The test's rendering of a hex glyph: glyph pixels y + 2, a shadow of 1 to the lower right.
	std::vector<uint8_t> RenderHex(const std::string &digits, bool outlined, int &w, int &h)
	{
		// A glyph has 16 rows, two digits to a byte: 32 digits are 16 bytes, one per row and 8
		// pixels wide; 64 digits are 32 bytes, 16 wide.
		const int bytes = int(digits.size()) / 2, size = bytes / 16;
		std::vector<int> bits;
		for (int i = 0; i < bytes; i++)
			bits.push_back(std::stoi(digits.substr(size_t(2 * i), 2), nullptr, 16));
		// The outline needs a pixel on either side, 8 + 2 = 10; the plain form has one spare
		// column per 8 pixels for the shadow, 9. At double width both come to 18.
		w = outlined ? size * 8 + 2 : size * 9;
		h = outlined ? 18 : 16;
		std::vector<uint8_t> img(size_t(w * h), 0);
		auto set = [&](int x, int y, int v)
		{
			if (x < w && y < h) img[size_t(y * w + x)] = uint8_t(v);
		};
		// The top bit of a byte is its leftmost pixel: x = 10 in a 16-wide glyph is bit 5 of the
		// row's second byte.
		auto on = [&](int x, int y) { return (bits[size_t(y * size + x / 8)] >> (7 - x % 8)) & 1; };
		// The outline takes two passes because the ring around a later pixel would otherwise
		// overwrite the body of its neighbour.
		for (int pass = 0; pass < (outlined ? 2 : 1); pass++)
			for (int y = 0; y < 16; y++)
				for (int x = 0; x < size * 8; x++)
					if (on(x, y))
					{
						if (!outlined)
						{
							set(x, y, y + 2);
							// The shadow falls on a pixel the loop has not reached yet, so a set
							// glyph pixel there overwrites it: with (0,0) and (1,1) both set,
							// (1,1) first gets 1 and then 3.
							if (y < 15) set(x + 1, y + 1, 1);
						}
						else if (pass == 0)
						{
							for (int dy = 0; dy < 3; dy++)
								for (int dx = 0; dx < 3; dx++)
									if (dx != 1 || dy != 1) set(x + dx, y + dy, 1);
						}
						else
							set(x + 1, y + 1, 14);
					}
		return img;
	}

	TEST(HexFont, DigitsShadowOutlineAndTheRules)
	{
		// The digits of the base archive's file, read by the test itself.
		const std::string text = testsupport::ReadText(BaseArchive() + "/newconsolefont.hex");
		HexFontData.Parse("newconsolefont.hex", text.data(), text.size());
		for (int code = '0'; code <= '9'; code++)
		{
			// The leading newline ties the match to the start of a line, so digits inside another
			// glyph's data cannot match. "\n0030:" is six characters, hence the offset of 6 below,
			// and fits the buffer with its terminator.
			char key[8];
			snprintf(key, sizeof(key), "\n%04X:", code);
			const size_t at = text.find(key);
			ASSERT_NE(at, std::string::npos);
			const std::string digits = text.substr(at + 6, 32);
			for (bool outlined : {false, true})
			{
				const uint8_t *glyph = GetHexFontGlyph(code);
				ASSERT_NE(glyph, nullptr);
				// The first byte of a stored glyph is the length of its data, and the rows follow
				// it; a length of 16 divided by 16 rows gives a width of one byte.
				FHexFontChar image(glyph + 1, glyph[0] / 16, outlined);
				const std::vector<uint8_t> columns = image.CreatePalettedPixels(0);
				int w, h;
				const std::vector<uint8_t> want = RenderHex(digits, outlined, w, h);
				ASSERT_EQ(image.Width, w);
				ASSERT_EQ(image.Height, h);
				// The image is stored column by column and the reference row by row, so the two
				// indexes differ.
				for (int y = 0; y < h; y++)
					for (int x = 0; x < w; x++)
						ASSERT_EQ(columns[size_t(x * h + y)], want[size_t(y * w + x)])
						    << char(code) << (outlined ? " outlined" : "") << " at " << x << "," << y;
			}
		}
		// A 16-wide glyph is 18 wide in both fonts; an empty 0041 is skipped.
		const std::string small = "0041:00000000000000000000000000000000\n"
		                          "0042:FFFF0000000000000000000000000000000000000000000000000000000000FF\n";
		HexFontData.Parse("test.hex", small.data(), small.size());
		EXPECT_EQ(GetHexFontGlyph('A'), nullptr);
		ASSERT_NE(GetHexFontGlyph('B'), nullptr);
		// The width is given as 2 bytes here because 64 digits make 32 bytes for 16 rows.
		FHexFontChar wide(GetHexFontGlyph('B') + 1, 2, false), wide2(GetHexFontGlyph('B') + 1, 2, true);
		EXPECT_EQ(wide.Width, 18);
		EXPECT_EQ(wide2.Width, 18);
		// Glyph pixels use the indexes y + 2, so 2 is the colour of the top row and 17 that of the
		// bottom row.
		EXPECT_EQ(HexFontData.ConsolePalette[2] & 255, 127u);
		EXPECT_EQ(HexFontData.ConsolePalette[17] & 255, 240u);
		EXPECT_EQ(HexFontData.SmallPalette[17] & 255, 255u);
		// The base file again, for whoever runs after.
		HexFontData.Parse("newconsolefont.hex", text.data(), text.size());
	}

} // namespace

#include <zlib.h>

namespace
{

	void PutBE(std::vector<uint8_t> &v, uint32_t value)
	{
		for (int i = 3; i >= 0; i--)
			v.push_back(uint8_t(value >> (8 * i)));
	}

	// Writes one PNG chunk. The length counts the data alone, while the checksum covers the type
	// letters and the data, which is why those two are joined first. IEND thus has length 0 and a
	// checksum over four bytes.
	void Chunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data)
	{
		PutBE(out, uint32_t(data.size()));
		std::vector<uint8_t> body(type, type + 4);
		body.insert(body.end(), data.begin(), data.end());
		out.insert(out.end(), body.begin(), body.end());
		PutBE(out, uint32_t(crc32(0, body.data(), uInt(body.size()))));
	}

	// A w × h RGBA picture of one colour.
	std::vector<uint8_t> Png(int w, int h, uint32_t rgba)
	{
		std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
		std::vector<uint8_t> ihdr;
		PutBE(ihdr, uint32_t(w));
		PutBE(ihdr, uint32_t(h));
		// Eight bits per channel and colour type 6, RGBA; the zeros are the standard compression
		// and filter methods and no interlacing.
		for (int b : {8, 6, 0, 0, 0})
			ihdr.push_back(uint8_t(b));
		Chunk(out, "IHDR", ihdr);
		std::vector<uint8_t> raw;
		for (int y = 0; y < h; y++)
		{
			// PNG rows begin with a filter type, and 0 means unfiltered. A 3 × 5 picture is
			// therefore 5 * (1 + 3 * 4) = 65 bytes before compression.
			raw.push_back(0);
			for (int x = 0; x < w; x++)
				for (int s = 24; s >= 0; s -= 8)
					raw.push_back(uint8_t(rgba >> s));
		}
		uLongf size = compressBound(uLong(raw.size()));
		std::vector<uint8_t> packed(size);
		// The size goes in as the room available and comes back as the bytes used, so the buffer
		// is cut to it before it becomes chunk data.
		compress(packed.data(), &size, raw.data(), uLong(raw.size()));
		packed.resize(size);
		Chunk(out, "IDAT", packed);
		Chunk(out, "IEND", {});
		return out;
	}

	TEST_F(LumpFontTest, FolderFontsReadTheirGlyphsAndFontInf)
	{
		const std::string mod = Dir.Folder("mod");
		Dir.File("mod/fonts/MyFont/0041.png", Png(3, 5, 0xFFFFFFFF));
		// The name has a second part before its extension, and the code must still be read from
		// the leading 0042.
		Dir.File("mod/fonts/MyFont/0042.x.png", Png(4, 5, 0x808080FF));
		Dir.File("mod/fonts/MyFont/zz.png", Png(6, 5, 0xFFFFFFFF));
		Dir.File("mod/fonts/MyFont/font.inf",
		         testsupport::Bytes("Kerning 2\nSpaceWidth 7\nTranslationtype console\n"));
		Mount({Freedoom2(), mod});
		FFont *font = V_GetFont("MyFont");
		ASSERT_NE(font, nullptr);
		EXPECT_EQ(font->GetKind(), FFont::KindFolder);
		EXPECT_EQ(font->GetFirstCode(), 'A');
		EXPECT_EQ(font->GetLastCode(), 'B') << "zz.png is no code";
		EXPECT_EQ(font->GlyphAt('A')->Advance, 3);
		EXPECT_EQ(font->GlyphAt('B')->Advance, 4);
		EXPECT_EQ(font->GetDefaultKerning(), 2);
		EXPECT_EQ(font->GetSpaceWidth(), 7);
		EXPECT_EQ(font->GetHeight(), 5);
		font->LoadTranslation();
		const FLuminosityTranslation red = DecodeLuminosityTranslation(font->Translations()[CR_RED]);
		EXPECT_EQ(red.Ramp, 2 * CR_RED + 1) << "console ramps";
		// The darkest glyph is grey 128. The weights add up to 257, so 128 * 257 = 32896 and the
		// shift gives 128; the white glyph gives 65535 >> 8 = 255, the maximum.
		EXPECT_EQ(red.Minimum, (128 * 77 + 128 * 143 + 128 * 37) >> 8);
		EXPECT_EQ(red.Maximum, 255);
	}

	// A glyph-list font that keeps some palette indexes in every colour draws its colours through
	// remaps the palette set resolves.
	TEST_F(LumpFontTest, AGlyphListFontKeepingIndexesIsColouredThroughTheTranslationTables)
	{
		Mount({Freedoom2(),
		       Wad({{"FONTDEFS", testsupport::Bytes("Kept\n{\n  A STCFN065\n  NOTRANSLATION 0 4\n}\n")}})});
		// Mount does not read font definitions, so they must be parsed before the font is asked
		// for by name.
		ParseFontDefinitions();
		FFont *font = V_GetFont("Kept");
		ASSERT_NE(font, nullptr);
		font->LoadTranslation();
		// Translation 0 is the untranslated table, kept to show that the colours below resolve to
		// tables of their own.
		const FColorRemap *identity = Translations.TranslationToTable(0);
		for (int color : {int(CR_RED), int(CR_GOLD)})
		{
			const int id = font->Translations()[unsigned(color)];
			const FColorRemap *remap = Translations.TranslationToTable(id);
			ASSERT_NE(remap, nullptr) << color;
			EXPECT_NE(remap, identity) << "colour " << color << " draws untranslated";
			// The two indexes named by NOTRANSLATION map to themselves, while the identity check
			// below demands that some other index does change.
			EXPECT_EQ(remap->Remap[4], 4) << color;
			EXPECT_EQ(remap->Remap[0], 0) << color;
			EXPECT_FALSE(remap->IsIdentity()) << color;
		}
		EXPECT_EQ(font->Translations()[CR_UNTRANSLATED], 0);
	}

	TEST_F(LumpFontTest, BadFontInfIsAScriptError)
	{
		const struct
		{
			const char *text, *message;
		} cases[] = {
		    {"Scale 0\n", "Scale must be at least 1/64"},
		    {"Scale 2, -1\n", "Scale must be at least 1/64"},
		    {"CellSize 0, 8\n", "CellSize must be at least 1"},
		    {"Translationtype bogus\n", "Unknown translation type bogus"},
		};
		int n = 0;
		for (const auto &c : cases)
		{
			// The temporary directory lasts for the whole test, so a folder per case keeps one
			// case's files out of the next.
			const std::string folder = "bad" + std::to_string(n++);
			const std::string mod = Dir.Folder(folder);
			Dir.File(folder + "/fonts/BadFont/0041.png", Png(3, 5, 0xFFFFFFFF));
			Dir.File(folder + "/fonts/BadFont/font.inf", testsupport::Bytes(c.text));
			Mount({Freedoom2(), mod});
			std::string error;
			try
			{
				V_GetFont("BadFont");
			}
			catch (CRecoverableError &e)
			{
				error = e.what();
			}
			EXPECT_NE(error.find(c.message), std::string::npos) << c.text << error;
			EXPECT_NE(error.find("font.inf\" line 1"), std::string::npos) << error;
			// The next case mounts again, so the state is cleared here in TearDown's order;
			// TearDown then repeats it once more after the last case.
			V_ClearFonts();
			TexMan.DeleteAll();
			R_UninstallTextureServices();
		}
	}

	TEST_F(LumpFontTest, ASheetInCellsGivesOneCodePerCell)
	{
		const std::string mod = Dir.Folder("sheet");
		Dir.File("sheet/fonts/SheetFont/0020.png", Png(160, 96, 0xC0C0C0FF));
		Dir.File("sheet/fonts/SheetFont/font.inf", testsupport::Bytes("CellSize 16, 16\n"));
		Mount({Freedoom2(), mod});
		FFont *font = V_GetFont("SheetFont");
		ASSERT_NE(font, nullptr);
		EXPECT_EQ(font->GetKind(), FFont::KindFolder);
		EXPECT_EQ(font->GetFirstCode(), 0x20);
		// The sheet holds 160 / 16 = 10 columns and 96 / 16 = 6 rows, 60 cells in all. Counting
		// from 0x20, the last code is 32 + 59 = 91, or 0x5B.
		EXPECT_EQ(font->GetLastCode(), 0x5B);
		EXPECT_EQ(font->GetHeight(), 16);
		EXPECT_EQ(font->GetSpaceWidth(), 16);
		const FFont::CharData *g = font->GlyphAt(0x5B);
		ASSERT_NE(g->Picture, nullptr);
		EXPECT_EQ(g->Advance, 16);
		const std::vector<uint32_t> px = GlyphPixels(g->Picture);
		ASSERT_EQ(px.size(), 256u);
		EXPECT_EQ(px[0], 0xFFC0C0C0u);
	}

	TEST(HexFont, AnArchiveWithoutTheFileIsFatal)
	{
		testsupport::TempDir dir;
		const std::string folder = dir.Folder("base");
		dir.File("base/other.txt", testsupport::Bytes("x"));
		try
		{
			V_LoadHexFontFromFile(folder.c_str());
			FAIL() << "no error";
		}
		catch (const CFatalError &e)
		{
			EXPECT_EQ(std::string(e.what()), "Unable to find newconsolefont.hex in " + folder);
		}
		// These flags are global and outlive the test, so they are put back for the tests that
		// follow in the same process.
		HasFatalError = InFatalError = false;
	}

} // namespace
