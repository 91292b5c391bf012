// The 2D layer of the built tarvex on a private X server (run-with-display.sh) and lavapipe: the
// add-on tests/2d/draw_fixture draws its overlay on MAP01 of freedoom2 through the Screen, Shape2D,
// Font and BrokenLines script interface, and the screenshot equals, pixel for pixel, the picture
// this test composes itself: the IWAD's patches and palette read by its own readers, the base
// archive's glyph PNGs by its own PNG reader, Freedoom's FON2 big font by its own FON2 reader, the
// text colours from its own parse of the base TEXTCOLO through the luminosity ramp over the font's
// span. Without that server it is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "fon2read.h"
#include "pngread.h"
#include "testhome.h"
#include "privateserver.h"

namespace
{
	std::vector<uint8_t> ReadBytes(const std::filesystem::path &path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	int Le16(const uint8_t *p)
	{
		return int(int16_t(uint16_t(p[0] | (p[1] << 8))));
	}
	uint32_t Le32(const uint8_t *p)
	{
		return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
	}

	// The lumps of a WAD by name (the last of a name wins).
	std::map<std::string, std::vector<uint8_t>> ReadWad(const std::vector<uint8_t> &wad)
	{
		std::map<std::string, std::vector<uint8_t>> lumps;
		const uint32_t count = Le32(&wad[4]), dir = Le32(&wad[8]);
		for (uint32_t i = 0; i < count; i++)
		{
			const uint8_t *entry = &wad[dir + 16 * i];
			const uint32_t pos = Le32(entry), size = Le32(entry + 4);
			std::string name(reinterpret_cast<const char *>(entry + 8),
			                 strnlen(reinterpret_cast<const char *>(entry + 8), 8));
			lumps[name] = std::vector<uint8_t>(wad.begin() + pos, wad.begin() + pos + size);
		}
		return lumps;
	}

	// A glyph or picture: 0xAARRGGBB texels, rows from the top, with its offsets.
	struct FPic
	{
		int Width = 0, Height = 0, Left = 0, Top = 0;
		std::vector<uint32_t> Texels;
		uint32_t At(int x, int y) const { return Texels[size_t(y * Width + x)]; }
	};

	FPic DecodePatch(const std::vector<uint8_t> &lump, const uint8_t *palette)
	{
		FPic p;
		p.Width = Le16(&lump[0]);
		p.Height = Le16(&lump[2]);
		p.Left = Le16(&lump[4]);
		p.Top = Le16(&lump[6]);
		p.Texels.assign(size_t(p.Width * p.Height), 0);
		for (int x = 0; x < p.Width; x++)
		{
			size_t at = Le32(&lump[8 + 4 * size_t(x)]);
			int top = -1;
			while (lump[at] != 255)
			{
				// Tall patches: a start not below the last one adds to it.
				const int start = lump[at] <= top ? top + lump[at] : lump[at];
				top = start;
				const int length = lump[at + 1];
				for (int k = 0; k < length; k++)
				{
					const uint8_t index = lump[at + 3 + size_t(k)];
					if (start + k < p.Height)
						p.Texels[size_t((start + k) * p.Width + x)] =
						    0xFF000000u | (uint32_t(palette[3 * index]) << 16) |
						    (uint32_t(palette[3 * index + 1]) << 8) | palette[3 * index + 2];
				}
				at += size_t(length) + 4;
			}
		}
		return p;
	}

	// The base archive's glyphs are 8-bit RGBA PNGs.
	FPic DecodeGlyphPng(const std::vector<uint8_t> &file)
	{
		FPic p;
		const std::vector<uint8_t> px = testsupport::DecodeRgbaPng(file, p.Width, p.Height);
		EXPECT_FALSE(px.empty());
		for (size_t i = 0; i + 3 < px.size(); i += 4)
			p.Texels.push_back((uint32_t(px[i + 3]) << 24) | (uint32_t(px[i]) << 16) |
			                   (uint32_t(px[i + 1]) << 8) | px[i + 2]);
		return p;
	}

	int Luminosity(uint32_t c)
	{
		return (int((c >> 16) & 255) * 77 + int((c >> 8) & 255) * 143 + int(c & 255) * 37) >> 8;
	}

	// The standard gradient of each text colour of a TEXTCOLO text, in definition order, as 256
	// colours 0xRRGGBB.
	std::vector<std::vector<uint32_t>> StandardRamps(const std::string &text)
	{
		std::istringstream in(text);
		std::vector<std::string> tokens;
		for (std::string line; std::getline(in, line);)
		{
			const size_t comment = line.find("//");
			if (comment != std::string::npos) line.resize(comment);
			std::istringstream words(line);
			for (std::string w; words >> w;)
				tokens.push_back(w);
		}
		struct FRange
		{
			int First, Last;
			uint32_t From, To;
		};
		std::vector<std::vector<uint32_t>> ramps;
		for (size_t i = 0; i < tokens.size();)
		{
			while (tokens[i] != "{")
				i++;
			i++;
			std::vector<FRange> ranges;
			bool console = false;
			while (tokens[i] != "}")
			{
				if (tokens[i] == "Console:")
					console = true, i++;
				else if (tokens[i] == "Flat:")
					i += 2;
				else
				{
					FRange r{ranges.empty() ? 0 : ranges.back().Last + 1, 256,
					         uint32_t(strtoul(tokens[i].c_str() + 1, nullptr, 16)),
					         uint32_t(strtoul(tokens[i + 1].c_str() + 1, nullptr, 16))};
					i += 2;
					if (tokens[i][0] >= '0' && tokens[i][0] <= '9')
					{
						r.First = atoi(tokens[i].c_str());
						r.Last = atoi(tokens[i + 1].c_str());
						i += 2;
					}
					if (!console) ranges.push_back(r);
				}
			}
			i++;
			std::vector<uint32_t> ramp(256);
			for (int j = 0; j < 256; j++)
			{
				ramp[size_t(j)] = uint32_t(j) * 0x010101u;
				if (ranges.empty()) continue;
				size_t k = 0;
				while (k + 1 < ranges.size() && !(ranges[k].First <= j && j <= ranges[k].Last))
					k++;
				const FRange &r = ranges[k];
				const int t = ((j - r.First) << 8) / (r.Last - r.First);
				uint32_t c = 0;
				for (int shift = 16; shift >= 0; shift -= 8)
				{
					const int from = int((r.From >> shift) & 255), to = int((r.To >> shift) & 255);
					c |= uint32_t(std::clamp((from * 256 + t * (to - from)) >> 8, 0, 255)) << shift;
				}
				ramp[size_t(j)] = c;
			}
			ramps.push_back(ramp);
		}
		return ramps;
	}

	// A glyph's texel in a colour: the ramp entry of its luminosity over the font's span.
	uint32_t Colourise(uint32_t texel, const std::vector<uint32_t> *ramp, int minimum, int maximum)
	{
		if (ramp == nullptr) return texel;
		const int L = Luminosity(texel);
		const int p = std::clamp((L - minimum) * 255 / (maximum - minimum + 1), 0, 255);
		int ch[3] = {int(((*ramp)[size_t(p)] >> 16) & 255), int(((*ramp)[size_t(p)] >> 8) & 255),
		             int((*ramp)[size_t(p)] & 255)};
		for (int &c : ch)
			if (L < minimum && minimum != 0)
				c = c * L / minimum;
			else if (L > maximum && maximum != 0)
				c = std::min(255, c * L / maximum);
		return (texel & 0xFF000000u) | (uint32_t(ch[0]) << 16) | (uint32_t(ch[1]) << 8) | uint32_t(ch[2]);
	}

	// A font as the test sees it: its glyphs by code, the luminosity span of all of them and the
	// space's advance, half the width of 'N' rounded up.
	struct FFontModel
	{
		const std::map<int, FPic> &Glyphs;
		int Minimum = 255, Maximum = 0, SpaceWidth = 0, Kerning = 0;

		explicit FFontModel(const std::map<int, FPic> &glyphs) : Glyphs(glyphs)
		{
			for (const auto &[code, pic] : glyphs)
				for (uint32_t t : pic.Texels)
					if ((t >> 24) != 0)
					{
						Minimum = std::min(Minimum, Luminosity(t));
						Maximum = std::max(Maximum, Luminosity(t));
					}
			SpaceWidth = (glyphs.at('N').Width + 1) / 2;
		}
	};

	class FComposer
	{
	public:
		static constexpr int W = 800, H = 600;
		std::vector<uint32_t> Picture = std::vector<uint32_t>(size_t(W * H), 0);

		void Fill(int x, int y, int w, int h, uint32_t rgb)
		{
			for (int yy = std::max(y, 0); yy < std::min(y + h, H); yy++)
				for (int xx = std::max(x, 0); xx < std::min(x + w, W); xx++)
					Picture[size_t(yy * W + xx)] = rgb;
		}
		// Translucent: the colour at alpha a / 255 over what is there.
		void Blend(int x, int y, int w, int h, uint32_t rgb, int a)
		{
			for (int yy = y; yy < y + h; yy++)
				for (int xx = x; xx < x + w; xx++)
				{
					uint32_t &d = Picture[size_t(yy * W + xx)];
					uint32_t out = 0;
					for (int shift = 16; shift >= 0; shift -= 8)
					{
						const int s = int((rgb >> shift) & 255), t = int((d >> shift) & 255);
						out |= uint32_t((s * a + t * (255 - a) + 127) / 255) << shift;
					}
					d = out;
				}
		}
		// A picture at an integer scale with nearest sampling; clear texels leave the screen.
		void Draw(const FPic &pic, int x, int y, int scale, const std::vector<uint32_t> *ramp = nullptr,
		          int minimum = 0, int maximum = 255)
		{
			x -= pic.Left * scale;
			y -= pic.Top * scale;
			for (int v = 0; v < pic.Height * scale; v++)
				for (int u = 0; u < pic.Width * scale; u++)
				{
					const uint32_t t = pic.At(u / scale, v / scale);
					if ((t >> 24) == 0) continue;
					EXPECT_TRUE(x + u >= 0 && x + u < W && y + v >= 0 && y + v < H)
					    << "the fixture stays on screen";
					Picture[size_t((y + v) * W + x + u)] = Colourise(t, ramp, minimum, maximum) & 0xFFFFFF;
				}
		}
	};
} // namespace

TEST(VulkanDeviceBinary, TheDrawModsOverlayEqualsTheTestsOwnComposition)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::vector<uint8_t> wad = ReadBytes(TARVEX_TEST_DATA_DIR "/freedoom2.wad");
	ASSERT_GT(wad.size(), 12u);
	const auto lumps = ReadWad(wad);
	const uint8_t *palette = lumps.at("PLAYPAL").data();

	// Freedoom's small font: the STCFN patches at their codes (STCFN121 is the bar, which
	// STCFN124 replaces), and the base archive's glyphs for the codes Freedoom has not: Doom's
	// own filter folder first, then the plain folder.
	std::map<int, FPic> glyphs;
	for (int code = 33; code < 256; code++)
	{
		const std::string name = "STCFN" + std::string(code < 100 ? "0" : "") + std::to_string(code);
		if (code != 121 && lumps.count(name)) glyphs[code] = DecodePatch(lumps.at(name), palette);
	}
	const std::filesystem::path archive = std::filesystem::path(TARVEX_SOURCE_DIR) / "resources/tarvex";
	for (const char *folder : {"filter/game-Doom/fonts/defsmallfont", "fonts/defsmallfont"})
		for (const auto &entry : std::filesystem::directory_iterator(archive / folder))
		{
			const int code = int(strtol(entry.path().stem().c_str(), nullptr, 16));
			if (!glyphs.count(code)) glyphs[code] = DecodeGlyphPng(ReadBytes(entry.path()));
		}
	// The big font: Freedoom's FON2 lump, in the colours of its own palette. Its span is that
	// palette's, and its kerning follows every character, spaces too.
	const testsupport::RefFon2 fon2 = testsupport::DecodeFon2(lumps.at("DBIGFONT"));
	std::map<int, FPic> big;
	for (int code = fon2.First; code <= fon2.Last; code++)
	{
		const testsupport::RefGlyph &g = fon2.Glyphs[size_t(code - fon2.First)];
		FPic &p = big[code];
		p.Width = g.Width;
		p.Height = g.Height;
		for (uint8_t index : g.Pixels)
			p.Texels.push_back(fon2.Palette[index]);
	}
	FFontModel small{glyphs}, bigfont{big};
	bigfont.Kerning = fon2.Kerning;
	if (fon2.First <= ' ' && fon2.Last >= ' ') bigfont.SpaceWidth = big.at(' ').Width;
	double lo = 1e9, hi = 0;
	for (size_t i = 1; i < fon2.Palette.size(); i++)
	{
		const uint32_t p = fon2.Palette[i];
		const double l = 0.299 * ((p >> 16) & 255) + 0.587 * ((p >> 8) & 255) + 0.114 * (p & 255);
		lo = std::min(lo, l);
		hi = std::max(hi, l);
	}
	bigfont.Minimum = int(lo);
	bigfont.Maximum = int(hi);
	std::ifstream textcolo(std::filesystem::path(TARVEX_SOURCE_DIR) / "resources/tarvex/textcolo.txt");
	const auto ramps = StandardRamps(std::string(std::istreambuf_iterator<char>(textcolo), {}));
	ASSERT_GE(ramps.size(), 12u);

	FComposer c;
	c.Fill(10, 10, 200, 100, 0xC82828);
	c.Blend(20, 20, 60, 40, 0x0000FF, 127);
	const int fx = 240, fy = 20, fw = 100, fh = 60, t = 3;
	c.Fill(fx, fy - t, fw, t, 0x00FF00);
	c.Fill(fx - t, fy - t, t, fh + 2 * t, 0x00FF00);
	c.Fill(fx, fy + fh, fw, t, 0x00FF00);
	c.Fill(fx + fw, fy - t, t, fh + 2 * t, 0x00FF00);
	c.Fill(400, 10, 50, 50, 0xFFFF00);
	c.Fill(500, 20, 40, 30, 0x00C8FF);
	c.Draw(glyphs.at('A'), 20, 150, 2);
	auto text = [&](const FFontModel &font, const std::string &s, int x, int y, int scale, int colour)
	{
		const std::vector<uint32_t> *ramp = colour == 11 ? nullptr : &ramps[size_t(colour)];
		for (char ch : s)
		{
			if (ch == ' ')
			{
				x += (font.SpaceWidth + font.Kerning) * scale;
				continue;
			}
			const FPic &g = font.Glyphs.at(ch);
			if (g.Width * g.Height > 0) c.Draw(g, x, y, scale, ramp, font.Minimum, font.Maximum);
			x += (g.Width + font.Kerning) * scale;
		}
	};
	const std::string fox = "THE QUICK BROWN FOX 0123456789!?";
	text(small, fox, 20, 200, 2, 11);
	text(small, fox, 20, 230, 3, 6); // red
	text(small, fox, 20, 270, 2, 5); // gold
	text(small, fox, 20, 300, 3, 3); // green
	text(bigfont, "THE QUICK 0123!?", 20, 360, 2, 5);
	text(bigfont, "BROWN FOX 89", 20, 400, 3, 11);
	// The broken text: words while they fit 60 pixels, the breaking space dropped.
	auto width = [&](const std::string &s)
	{
		int w = 0;
		for (char ch : s)
			w += ch == ' ' ? small.SpaceWidth : glyphs.at(ch).Width;
		return w;
	};
	std::vector<std::string> lines{""};
	for (const std::string word : {"HELLO", "WORLD", "AGAIN"})
	{
		const std::string joined = lines.back().empty() ? word : lines.back() + " " + word;
		if (!lines.back().empty() && width(joined) > 60)
			lines.push_back(word);
		else
			lines.back() = joined;
	}
	ASSERT_GE(lines.size(), 2u);
	for (size_t i = 0; i < lines.size(); i++)
		text(small, lines[i], 600, 150 + 10 * int(i), 1, 11);

	const std::filesystem::path home = testsupport::MakeHome("tarvex_drawmod_");
	{
		std::ofstream ini(home / ".config/tarvex/tarvex.ini", std::ios::app);
		ini << "[GlobalSettings]\ngl_texture_filter=0\n";
	}
	// The notify lines would lie over the top of the picture.
	std::ofstream(home / "run.cfg") << "con_notifylines 0; wait 35; screenshot; wait 5; quit\n";
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun("-iwad '" TARVEX_TEST_DATA_DIR "/freedoom2.wad' -file '" TARVEX_SOURCE_DIR
	                             "/tests/2d/draw_fixture' -nosound +map MAP01 -exec run.cfg")
	        .TimeLimit(120)
	        .Home(home)
	        .KeepDisplay()
	        .WadDir({})
	        .Run();
	ASSERT_EQ(r.Status, 0) << r.Output;
	std::filesystem::path shot;
	for (const auto &entry : std::filesystem::recursive_directory_iterator(home))
		if (entry.path().extension() == ".png") shot = entry.path();
	ASSERT_FALSE(shot.empty()) << r.Output;
	int w = 0, h = 0;
	const std::vector<uint8_t> rgb = testsupport::DecodeRgbPng(ReadBytes(shot), w, h);
	ASSERT_EQ(w, FComposer::W);
	ASSERT_EQ(h, FComposer::H);
	int wrong = 0;
	std::string first;
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
		{
			const uint8_t *got = &rgb[size_t(y * w + x) * 3];
			const uint32_t want = c.Picture[size_t(y * w + x)];
			bool same = true;
			for (int k = 0; k < 3; k++)
				same &= std::abs(int(got[k]) - int((want >> (16 - 8 * k)) & 255)) <= 1;
			if (same) continue;
			if (wrong++ == 0)
			{
				char text[96];
				snprintf(text, sizeof(text), "(%d, %d): %02x%02x%02x, expected %06x", x, y, got[0], got[1],
				         got[2], want);
				first = text;
			}
		}
	EXPECT_EQ(wrong, 0) << "first at " << first << "\n" << r.Output;
	std::filesystem::remove_all(home);
}
