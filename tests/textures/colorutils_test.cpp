// The colour utilities and the inverse palette tables: the tables of freedoom2's palette against a
// brute-force search, the palette-lump forms on lumps the test writes, and the rows whose values
// the utilities must give.
#include "texturetest.h"

#include <random>

#include "framework/textures/colorutils.h"

using namespace textest;

namespace
{
	class ColorUtils : public TextureEnv
	{
	};

	// The test's nearest-colour search over positions 1..254, the earlier entry winning ties.
	int Nearest(const uint32_t *pal, int r, int g, int b)
	{
		// The largest possible distance is 3 * 255 * 255 = 195075, which an int holds, so entry 1
		// always replaces INT32_MAX on the first pass.
		int best = 1, bestdist = INT32_MAX;
		for (int p = 1; p < 255; p++)
		{
			const int dr = r - int((pal[p] >> 16) & 255), dg = g - int((pal[p] >> 8) & 255),
			          db = b - int(pal[p] & 255);
			const int d = dr * dr + dg * dg + db * db;
			// The strict comparison is what keeps the earlier of two equally near entries; with <=
			// the later one would win and the tables would no longer match on ties.
			if (d < bestdist) best = p, bestdist = d;
		}
		return best;
	}
} // namespace

TEST_F(ColorUtils, InverseTablesOfFreedoom2EqualABruteForceSearch)
{
	ASSERT_TRUE(Mount(DataWad("freedoom2.wad")));
	V_InitPalette();
	const uint32_t *pal = GamePalette.BaseColors;
	// Each 5-bit level is widened by repeating its top bits, so that 0 stays 0 and 31 becomes 248
	// | 7 = 255; level 16 gives 128 | 4 = 132. Red is the slowest index of the cube and blue the
	// fastest.
	for (int r = 0; r < 32; r++)
		for (int g = 0; g < 32; g++)
			for (int b = 0; b < 32; b++)
				ASSERT_EQ(ColorCube32[r * 1024 + g * 32 + b],
				          Nearest(pal, r << 3 | r >> 2, g << 3 | g >> 2, b << 3 | b >> 2))
				    << r << "," << g << "," << b;
	const uint8_t *cube64 = GamePalette.ColorCube64();
	// The same check with 6-bit levels: 63 widens to 252 | 3 = 255 and 32 to 128 | 2 = 130.
	for (int r = 0; r < 64; r++)
		for (int g = 0; g < 64; g++)
			for (int b = 0; b < 64; b++)
				ASSERT_EQ(cube64[r * 4096 + g * 64 + b],
				          Nearest(pal, r << 2 | r >> 4, g << 2 | g >> 4, b << 2 | b >> 4))
				    << r << "," << g << "," << b;
	for (int k = 0; k < 256; k++)
	{
		const uint32_t c = pal[k], r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
		EXPECT_EQ(BlendColorTable[0][k], 0u);
		// A packed entry holds red from bit 20, blue from bit 10 and green from bit 0, in that
		// order. At weight 64 a channel is stored times 4, so 255 becomes 1020 and still fits its
		// ten bits.
		EXPECT_EQ(BlendColorTable[64][k], (r * 4) << 20 | (b * 4) << 10 | (g * 4));
		EXPECT_EQ(BlendColorRows[64], BlendColorTable[64]);
		// The mask clears bits 20 and 10, the lowest bits of red and blue, and leaves green's
		// lowest bit alone.
		EXPECT_EQ(BlendColorRows[17][k], BlendColorTable[17][k] & 0x3FEFFBFF);
		// Weight 16 stores the inverted channel unscaled. A channel of 200 gives 55; the mask
		// turns that into 54 for red and blue, while green keeps 55.
		EXPECT_EQ(InverseBlendColorTable[16][k],
		          ((255 - r) << 20 | (255 - b) << 10 | (255 - g)) & 0x3FEFFBFF);
	}
}

TEST_F(ColorUtils, PaletteLumpsInTheirThreeForms)
{
	// A PNG with 100 palette entries, a PNG without, a JASC-PAL text, a bad one, and raw bytes.
	auto chunk = [](std::vector<uint8_t> &v, const char *type, const std::vector<uint8_t> &data)
	{
		// A PNG chunk starts with its data length, high byte first, followed by the type and the
		// data. The four checksum bytes are left zero, so these lumps can be read only if the
		// checksum is not verified.
		for (int s = 24; s >= 0; s -= 8)
			v.push_back(uint8_t(data.size() >> s));
		v.insert(v.end(), type, type + 4);
		v.insert(v.end(), data.begin(), data.end());
		v.insert(v.end(), {0, 0, 0, 0});
	};
	std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
	chunk(png, "IHDR", std::vector<uint8_t>(13, 0));
	std::vector<uint8_t> plte(300);
	// The values wrap at 256, so the last byte, number 299, is 299 - 256 = 43.
	for (size_t i = 0; i < plte.size(); i++)
		plte[i] = uint8_t(i);
	// The copy must be taken here, after IHDR and before PLTE is appended, so that it has a valid
	// start but no palette.
	std::vector<uint8_t> nopal = png;
	// A chunk ahead of PLTE makes the reader step over it by its length.
	chunk(png, "tEXt", {'a', 0, 'b'});
	chunk(png, "PLTE", plte);
	chunk(png, "IEND", {});
	chunk(nopal, "IDAT", {1, 2});
	const std::string jasc = "JASC-PAL\n0100\n2\n1 2 3\n250 251 252\n";
	const std::string badJasc = "JASC-PAL\n0100\n2\n1 2 3\n4 256 6\n";
	std::vector<uint8_t> raw(300);
	for (size_t i = 0; i < raw.size(); i++)
		raw[i] = uint8_t(255 - i);
	ASSERT_TRUE(Mount(DataWad("freedoom2.wad"), {Wad({{"PNGPAL", png},
	                                                  {"NOPAL", nopal},
	                                                  {"JASCPAL", testsupport::Bytes(jasc)},
	                                                  {"BADJASC", testsupport::Bytes(badJasc)},
	                                                  {"RAWPAL", raw}})}));
	uint8_t buffer[768];
	EXPECT_EQ(ReadPalette(fileSystem.CheckNumForName("PNGPAL"), buffer), 100);
	EXPECT_EQ(buffer[299], 43);
	EXPECT_EQ(buffer[300], 0);
	EXPECT_EQ(ReadPalette(fileSystem.CheckNumForName("JASCPAL"), buffer), 2);
	// The buffer still holds the PNG's colours, whose byte 6 was 6, so the final 0 shows that the
	// unused rest is cleared on each read.
	EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 7), (std::vector<uint8_t>{1, 2, 3, 250, 251, 252, 0}));
	// Raw lumps report 256 colours even though 300 bytes fill just 100 of them; the others come
	// out black.
	EXPECT_EQ(ReadPalette(fileSystem.CheckNumForName("RAWPAL"), buffer), 256);
	EXPECT_EQ(buffer[299], 255 - 299 + 256);
	EXPECT_EQ(buffer[300], 0);
	EXPECT_EQ(ReadPalette(-1, buffer), 0);
	const std::string noPalette = Capture([&] { ReadPalette(fileSystem.CheckNumForName("NOPAL"), buffer); });
	EXPECT_NE(noPalette.find("contains no palette"), std::string::npos) << noPalette;
	const std::string outOfRange =
	    Capture([&] { ReadPalette(fileSystem.CheckNumForName("BADJASC"), buffer); });
	EXPECT_NE(outOfRange.find("Color 256 value out of range."), std::string::npos) << outOfRange;
	EXPECT_NE(outOfRange.find("BADJASC"), std::string::npos) << outOfRange;
}

TEST(ColorUtilities, RowsOfTheBlendAverageMatchAndHsvUtilities)
{
	uint32_t pal[256];
	std::mt19937 rng(17);
	for (uint32_t &c : pal)
		c = uint32_t(rng()) & 0xFFFFFF;
	pal[7] = 0x102030;
	pal[9] = 0x102030;
	// Exact colours take their entry, the rest the nearest of 1..254; a clear use flag gives 0.
	const uint32_t colors[4] = {0x102030, 0x112131, pal[255], pal[40]};
	// The fourth colour is an exact match for entry 40, yet its clear flag must win. Entry 255
	// lies outside the nearest search, so the third can reach it just by being exact.
	const bool used[4] = {true, true, true, false};
	uint8_t out[4] = {99, 99, 99, 99};
	MatchColorsToPalette(pal, colors, out, used, 4);
	EXPECT_TRUE(out[0] == 7 || out[0] == 9);
	EXPECT_EQ(out[1], Nearest(pal, 0x11, 0x21, 0x31));
	EXPECT_EQ(out[2], 255);
	EXPECT_EQ(out[3], 0);

	uint32_t from[5] = {0, 0, 0, 0, 0x00FFFFFF}, to[5];
	BlendPaletteEntries(from, to, 5, 255, 255, 255, 128);
	// 255 * 128 >> 8 = 127, or 0x7F, in each channel. An amount of 256 replaces the colour
	// entirely.
	EXPECT_EQ(to[0], 0x007F7F7Fu);
	EXPECT_EQ(to[4], 0x00FFFFFFu);
	BlendPaletteEntries(from, to, 5, 1, 2, 3, 256);
	EXPECT_EQ(to[2], 0x00010203u);

	EXPECT_EQ(AverageColor(nullptr, 0, 255), 0x00FFFFFFu);
	const uint32_t pixels[2] = {0xFF640000 | (100 << 8), 0xFF640000};
	// The averages are red 100, green 50 and blue 0. Scaling the largest to 255 gives green 50 *
	// 255 / 100 = 127.
	EXPECT_EQ(AverageColor(pixels, 2, 255), 0xFFFF7F00u);

	float h, s, v, r, g, b;
	RGBtoHSV(0.5f, 0.5f, 0.5f, &h, &s, &v);
	EXPECT_EQ(h, 0.f);
	EXPECT_EQ(s, 0.f);
	EXPECT_EQ(v, 0.5f);
	RGBtoHSV(0.f, 0.f, 1.f, &h, &s, &v);
	EXPECT_FLOAT_EQ(h, 240.f);
	HSVtoRGB(&r, &g, &b, 240.f, 1.f, 1.f);
	EXPECT_FLOAT_EQ(b, 1.f);
	EXPECT_FLOAT_EQ(r, 0.f);
	RGBtoHSV(1.f, 0.f, 0.5f, &h, &s, &v);
	// The raw hue is 60 * (0 - 0.5) = -30 degrees, which must be brought into range by adding 360.
	EXPECT_FLOAT_EQ(h, 330.f);

	// The power search: an exact match ends the scan; with reverse lookup later ties win.
	uint32_t twins[4] = {0x808080, 0x101010, 0x101010, 0x202020};
	EXPECT_EQ(FindNearestColorPow(twins, 0x10, 0x10, 0x10, false, 0, 2.f, 4), 1);
	EXPECT_EQ(FindNearestColorPow(twins, 0x10, 0x10, 0x10, true, 0, 2.f, 4), 2);
	// 0x1A lies 10 from the twins and 6 from 0x20, so entry 3 is nearest at this power as well.
	EXPECT_EQ(FindNearestColorPow(twins, 0x1A, 0x1A, 0x1A, false, 0, 0.5f, 4), 3);
}
