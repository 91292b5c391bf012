// The DDS, PCX and TGA image sources on pictures the test makes at run time, with ImageMagick and
// with its own small encoders, decoded again by ImageMagick ("convert F rgba:-") and stb_image,
// and by the test's own reading of each format's rules where the independent decoders disagree
// with them (DXT rounding, 5-bit channels, 1-bit alpha, 8-bit forms).
#include "texturetest.h"

#include <cstdio>
#include <random>
#include <sys/wait.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#define QOI_IMPLEMENTATION
#include <qoi.h>
#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "framework/textures/imagesource.h"

using namespace textest;

namespace
{
	const char *const Magick = "/usr/bin/convert";

	bool RunCommand(const std::string &command, std::vector<uint8_t> *out = nullptr)
	{
		FILE *pipe = popen(command.c_str(), "r");
		if (pipe == nullptr) return false;
		uint8_t buffer[65536];
		for (size_t got; (got = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
			if (out != nullptr) out->insert(out->end(), buffer, buffer + got);
		const int status = pclose(pipe);
		return WIFEXITED(status) && WEXITSTATUS(status) == 0;
	}

	std::vector<uint8_t> ReadFile(const std::string &path)
	{
		std::vector<uint8_t> out;
		FILE *f = fopen(path.c_str(), "rb");
		if (f == nullptr) return out;
		uint8_t buffer[65536];
		for (size_t got; (got = fread(buffer, 1, sizeof(buffer), f)) > 0;)
			out.insert(out.end(), buffer, buffer + got);
		fclose(f);
		return out;
	}

	// A picture as bytes R, G, B, A per pixel, row by row.
	struct FRgba
	{
		int W = 0, H = 0;
		std::vector<uint8_t> Bytes;
		const uint8_t *At(int x, int y) const { return &Bytes[(size_t(y) * W + x) * 4]; }
	};

	FRgba RandomPicture(int w, int h, uint32_t seed, bool alpha)
	{
		std::mt19937 rng(seed);
		FRgba p{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
		for (size_t i = 0; i < p.Bytes.size(); i++)
			p.Bytes[i] = i % 4 == 3 && !alpha ? 255 : uint8_t(rng());
		return p;
	}

	struct FCase
	{
		std::string Name;
		std::vector<uint8_t> File;
		FRgba Expected; // what the engine must show
		int Tolerance;  // per channel
		FRgba Magick;   // ImageMagick's decode of the file, when it reads it
		FRgba Stb;      // stb_image's decode, when it reads it
		// The 8-bit form: each colour's colour-cube entry (true-colour formats), its nearest
		// palette entry (formats with their own palette) or its grey's entry (grey formats).
		enum
		{
			Cube,
			Nearest,
			Grey
		} EightBit = Cube;
	};

	class ImageFormats : public TextureEnv
	{
	protected:
		std::vector<FCase> Cases;

		std::string Path(const std::string &name) { return (Dir.Path / name).string(); }

		// The file ImageMagick writes from the picture with the options.
		std::vector<uint8_t> Write(const FRgba &p, const std::string &options, const std::string &file)
		{
			Dir.File("source.rgba", p.Bytes);
			const std::string cmd = std::string(Magick) + " -size " + std::to_string(p.W) + "x" +
			                        std::to_string(p.H) + " -depth 8 rgba:" + Path("source.rgba") + " " +
			                        options + " " + Path(file);
			EXPECT_TRUE(RunCommand(cmd)) << cmd;
			return ReadFile(Path(file));
		}
		// ImageMagick's reading of a file.
		// ImageMagick keeps a bottom-up TGA's rows in file order unless asked to orient it.
		FRgba MagickDecode(const std::vector<uint8_t> &file, const std::string &ext, int w, int h)
		{
			const std::string path = Dir.File("decode." + ext, file);
			FRgba p{w, h, {}};
			EXPECT_TRUE(RunCommand(std::string(Magick) + " " + ext + ":" + path +
			                           (ext == "tga" ? " -auto-orient" : "") + " -depth 8 rgba:-",
			                       &p.Bytes));
			return p;
		}
		// The engine shows an uncompressed DDS picture's first stored row at the bottom, as the
		// games' DDS files expect, where ImageMagick shows it at the top.
		static FRgba Flipped(FRgba p)
		{
			const size_t row = size_t(p.W) * 4;
			for (int y = 0; y < p.H / 2; y++)
				std::swap_ranges(p.Bytes.begin() + ptrdiff_t(y * row),
				                 p.Bytes.begin() + ptrdiff_t((y + 1) * row),
				                 p.Bytes.begin() + ptrdiff_t((p.H - 1 - y) * row));
			return p;
		}
		static FRgba StbDecode(const std::vector<uint8_t> &file)
		{
			int w, h, n;
			stbi_uc *pixels = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 4);
			FRgba p;
			if (pixels == nullptr) return p;
			p = FRgba{w, h, std::vector<uint8_t>(pixels, pixels + size_t(w) * h * 4)};
			stbi_image_free(pixels);
			return p;
		}

		void Mount()
		{
			std::vector<testsupport::WadLump> lumps;
			for (size_t i = 0; i < Cases.size(); i++)
				lumps.push_back({"PIC" + std::to_string(i), Cases[i].File});
			ASSERT_TRUE(textest::Mount(DataWad("freedoom2.wad"), {Wad(lumps)}));
			V_InitPalette();
		}
		FImageSource *Image(size_t i)
		{
			return GetImageForLump(fileSystem.CheckNumForName(("PIC" + std::to_string(i)).c_str()), false);
		}

		// Both pixels alike: equal within the tolerance, or both fully clear.
		static void ExpectSame(const FRgba &want, const FPixelBuffer &got, int tolerance,
		                       const std::string &what)
		{
			ASSERT_EQ(got.Width, want.W) << what;
			ASSERT_EQ(got.Height, want.H) << what;
			for (int y = 0; y < want.H; y++)
				for (int x = 0; x < want.W; x++)
				{
					const uint8_t *w = want.At(x, y);
					const uint32_t c = got.Data()[size_t(y) * want.W + x];
					const int g[4] = {int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255), int(c >> 24)};
					if (w[3] == 0 && g[3] == 0) continue;
					for (int k = 0; k < 4; k++)
						ASSERT_LE(std::abs(g[k] - w[k]), tolerance)
						    << what << " at " << x << "," << y << " channel " << k << ": " << g[k] << " vs "
						    << int(w[k]);
				}
		}

		void CheckAll()
		{
			Mount();
			for (size_t i = 0; i < Cases.size(); i++)
			{
				const FCase &c = Cases[i];
				FImageSource *image = Image(i);
				ASSERT_NE(image, nullptr) << c.Name;
				const FPixelBuffer bitmap = image->GetBitmap(ConvertNormal);
				ExpectSame(c.Expected, bitmap, c.Tolerance, c.Name + " against the rules");
				if (!c.Magick.Bytes.empty())
					ExpectSame(c.Magick, bitmap, c.Tolerance, c.Name + " against ImageMagick");
				if (!c.Stb.Bytes.empty())
					ExpectSame(c.Stb, bitmap, c.Tolerance, c.Name + " against stb_image");
				// The 8-bit form: the colour cube's entry of every pixel at least half opaque.
				const std::vector<uint8_t> paletted = image->CreatePalettedPixels(ConvertNormal);
				const std::vector<uint8_t> lum = image->CreatePalettedPixels(ConvertLuminance);
				ASSERT_EQ(paletted.size(), size_t(c.Expected.W) * c.Expected.H) << c.Name;
				for (int y = 0; y < c.Expected.H && c.Tolerance == 0; y++)
					for (int x = 0; x < c.Expected.W; x++)
					{
						const uint32_t px = bitmap.Data()[size_t(y) * c.Expected.W + x];
						const int r = (px >> 16) & 255, g = (px >> 8) & 255, b = px & 255, a = int(px >> 24);
						const size_t at = size_t(x) * c.Expected.H + y;
						// A picture's own palette is matched whatever the alpha.
						if (a < 128 && c.EightBit != FCase::Nearest)
						{
							ASSERT_EQ(paletted[at], 0) << c.Name << " at " << x << "," << y;
							continue;
						}
						const int want =
						    c.EightBit == FCase::Cube
						        ? GamePalette.ColorCube64()[(r >> 2) * 4096 + (g >> 2) * 64 + (b >> 2)]
						    : c.EightBit == FCase::Nearest ? GamePalette.BestColor(r, g, b)
						                                   : GamePalette.GrayToIndex[r];
						ASSERT_EQ(paletted[at], want) << c.Name << " at " << x << "," << y;
						if (a == 255)
						{
							ASSERT_EQ(lum[at], (r * 77 + g * 143 + b * 37) >> 8) << c.Name;
						}
					}
			}
		}
	};

	// ---- the test's own encoders ----

	std::vector<uint8_t> DDSHeader(int w, int h, uint32_t flags, int pitch, uint32_t pfFlags, uint32_t fourcc,
	                               int bits, const uint32_t masks[4])
	{
		std::vector<uint8_t> v;
		PutName(v, "DDS ", 4);
		Put32(v, 124);
		Put32(v, flags);
		Put32(v, uint32_t(h));
		Put32(v, uint32_t(w));
		Put32(v, uint32_t(pitch));
		v.resize(76, 0);
		Put32(v, 32);
		Put32(v, pfFlags);
		Put32(v, fourcc);
		Put32(v, uint32_t(bits));
		for (int k = 0; k < 4; k++)
			Put32(v, masks[k]);
		v.resize(128, 0);
		return v;
	}
	uint32_t Four(const char *s)
	{
		return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
		       uint32_t(uint8_t(s[3])) << 24;
	}

	int Expand(int v, int bits)
	{
		// Bit replication of a `bits`-wide channel to 8 bits.
		int out = v << (8 - bits);
		out |= out >> bits;
		return out & 255;
	}

	// A DXT picture of random blocks and its decoding by the block rules.
	struct FDxt
	{
		std::vector<uint8_t> File;
		FRgba Expected;
	};
	FDxt MakeDxt(const char *fourcc, int w, int h, uint32_t seed, int forceMode)
	{
		std::mt19937 rng(seed);
		const bool dxt1 = fourcc[3] == '1';
		const bool dxt3 = fourcc[3] == '2' || fourcc[3] == '3';
		const uint32_t none[4] = {};
		FDxt out;
		out.File = DDSHeader(w, h, 0x81007, 0, 4, Four(fourcc), 0, none);
		out.Expected = FRgba{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
		for (int by = 0; by < (h + 3) / 4; by++)
			for (int bx = 0; bx < (w + 3) / 4; bx++)
			{
				std::vector<uint8_t> block;
				int alpha[16];
				for (int &a : alpha)
					a = 255;
				if (dxt3)
				{
					for (int row = 0; row < 4; row++)
					{
						const int word = int(rng() & 0xFFFF);
						Put16(block, word);
						for (int col = 0; col < 4; col++)
							alpha[row * 4 + col] = ((word >> (4 * col)) & 15) * 17;
					}
				}
				else if (!dxt1)
				{
					int a0 = int(rng() & 255), a1 = int(rng() & 255);
					// Alternate blocks use the six-value set, a0 <= a1 (equal in some).
					if ((bx + by + forceMode) % 2 == 0) std::swap(a0, a1), a0 = a0 > a1 ? a1 : a0;
					if ((bx + by) % 3 == 0 && a0 <= a1) a1 = a0;
					block.push_back(uint8_t(a0));
					block.push_back(uint8_t(a1));
					uint64_t bits = 0;
					for (int i = 0; i < 16; i++)
						bits |= uint64_t(rng() & 7) << (3 * i);
					for (int k = 0; k < 6; k++)
						block.push_back(uint8_t(bits >> (8 * k)));
					int set[8];
					set[0] = a0, set[1] = a1;
					if (a0 > a1)
						for (int k = 2; k < 8; k++)
							set[k] = ((8 - k) * a0 + (k - 1) * a1 + 3) / 7;
					else
					{
						for (int k = 2; k < 6; k++)
							set[k] = ((6 - k) * a0 + (k - 1) * a1 + 2) / 5;
						set[6] = 0, set[7] = 255;
					}
					for (int i = 0; i < 16; i++)
						alpha[i] = set[(bits >> (3 * i)) & 7];
				}
				int c0 = int(rng() & 0xFFFF), c1 = int(rng() & 0xFFFF);
				// DXT1 blocks alternate between the four-colour and the three-colour sets.
				if (dxt1 && ((bx + by + forceMode) % 2 == 0) == (c0 > c1)) std::swap(c0, c1);
				if (dxt1 && bx == 0 && by == 0) c1 = c0;
				Put16(block, c0);
				Put16(block, c1);
				const uint32_t idx = uint32_t(rng());
				Put32(block, idx);
				out.File.insert(out.File.end(), block.begin(), block.end());
				int col[4][4];
				auto expand = [](int c, int *v) {
					v[0] = Expand(c >> 11, 5), v[1] = Expand((c >> 5) & 63, 6), v[2] = Expand(c & 31, 5),
					v[3] = 255;
				};
				expand(c0, col[0]);
				expand(c1, col[1]);
				for (int k = 0; k < 3; k++)
				{
					if (!dxt1 || c0 > c1)
					{
						col[2][k] = (2 * col[0][k] + col[1][k] + 1) / 3;
						col[3][k] = (col[0][k] + 2 * col[1][k] + 1) / 3;
					}
					else
					{
						col[2][k] = (col[0][k] + col[1][k]) / 2;
						col[3][k] = 0;
					}
				}
				col[2][3] = 255;
				col[3][3] = dxt1 && c0 <= c1 ? 0 : 255;
				for (int row = 0; row < 4; row++)
					for (int c = 0; c < 4; c++)
					{
						const int x = bx * 4 + c, y = by * 4 + row;
						if (x >= w || y >= h) continue;
						const int *pick = col[(idx >> (8 * row + 2 * c)) & 3];
						uint8_t *e = &out.Expected.Bytes[(size_t(y) * w + x) * 4];
						for (int k = 0; k < 3; k++)
							e[k] = uint8_t(pick[k]);
						e[3] = uint8_t(dxt1 ? pick[3] : alpha[row * 4 + c]);
					}
			}
		return out;
	}

	// A TGA of the picture: type 1, 2, 3 or 9, 10, 11, at `bits`, top-down or bottom-up.
	std::vector<uint8_t> MakeTga(const FRgba &p, int type, int bits, bool topDown, int alphaBits, int mapBits,
	                             std::vector<uint8_t> *indices = nullptr)
	{
		std::vector<uint8_t> v;
		const bool mapped = (type & 7) == 1;
		v.push_back(3); // an ID field of 3 bytes
		v.push_back(mapped ? 1 : 0);
		v.push_back(uint8_t(type));
		const int first = mapped ? 0 : 0, count = mapped ? 256 : 0;
		Put16(v, first);
		Put16(v, count);
		v.push_back(uint8_t(mapped ? mapBits : 0));
		Put16(v, 0);
		Put16(v, 0);
		Put16(v, p.W);
		Put16(v, p.H);
		v.push_back(uint8_t(bits));
		v.push_back(uint8_t(alphaBits | (topDown ? 0x20 : 0)));
		v.insert(v.end(), {'i', 'd', '!'});
		auto pixel = [&](const uint8_t *c, int depth, std::vector<uint8_t> &out)
		{
			if (depth == 15 || depth == 16)
				Put16(out, (c[0] >> 3) << 10 | (c[1] >> 3) << 5 | (c[2] >> 3));
			else if (depth == 24)
				out.insert(out.end(), {c[2], c[1], c[0]});
			else if (depth == 32)
				out.insert(out.end(), {c[2], c[1], c[0], c[3]});
			else
				out.push_back(c[0]);
		};
		if (mapped)
		{
			// The colour map is the picture's first 256 pixels (repeated); each pixel names one.
			for (int i = 0; i < 256; i++)
			{
				const size_t n = size_t(i) % (size_t(p.W) * p.H);
				pixel(&p.Bytes[n * 4], mapBits, v);
			}
		}
		std::vector<std::vector<uint8_t>> rows;
		for (int r = 0; r < p.H; r++)
		{
			const int y = topDown ? r : p.H - 1 - r;
			std::vector<uint8_t> row;
			for (int x = 0; x < p.W; x++)
			{
				const uint8_t *c = p.At(x, y);
				if (mapped)
					row.push_back(indices != nullptr ? (*indices)[size_t(y) * p.W + x] : uint8_t(0));
				else if ((type & 7) == 3)
					row.push_back(c[0]);
				else
					pixel(c, bits, row);
			}
			rows.push_back(row);
		}
		const int bpp = bits == 15 ? 2 : bits / 8;
		if (type < 9)
		{
			for (auto &row : rows)
				v.insert(v.end(), row.begin(), row.end());
			return v;
		}
		// Run-length packets over the whole stream: runs of equal pixels, raw packets between.
		std::vector<uint8_t> all;
		for (auto &row : rows)
			all.insert(all.end(), row.begin(), row.end());
		const size_t n = all.size() / bpp;
		for (size_t i = 0; i < n;)
		{
			size_t run = 1;
			while (i + run < n && run < 128 && memcmp(&all[i * bpp], &all[(i + run) * bpp], bpp) == 0)
				run++;
			if (run >= 2)
			{
				v.push_back(uint8_t(0x80 | (run - 1)));
				v.insert(v.end(), &all[i * bpp], &all[i * bpp] + bpp);
				i += run;
				continue;
			}
			size_t raw = 1;
			while (i + raw < n && raw < 128 &&
			       !(i + raw + 1 < n && memcmp(&all[(i + raw) * bpp], &all[(i + raw + 1) * bpp], bpp) == 0))
				raw++;
			v.push_back(uint8_t(raw - 1));
			v.insert(v.end(), &all[i * bpp], &all[i * bpp] + raw * bpp);
			i += raw;
		}
		return v;
	}
} // namespace

TEST_F(ImageFormats, DdsFilesEqualImageMagickAndTheBlockRules)
{
	const FRgba opaque = RandomPicture(9, 6, 1, false), clear = RandomPicture(8, 5, 2, true);
	// Uncompressed 32 and 24 bits from ImageMagick: exact.
	for (const auto &[what, pic, options] :
	     {std::tuple{"dds 32-bit", clear, "-define dds:compression=none -define dds:mipmaps=0"},
	      std::tuple{"dds 24-bit", opaque, "-alpha off -define dds:compression=none -define dds:mipmaps=0"}})
	{
		const std::vector<uint8_t> file = Write(pic, options, "x.dds");
		Cases.push_back({what, file, Flipped(pic), 0, Flipped(MagickDecode(file, "dds", pic.W, pic.H)), {}});
	}
	// DXT1 and DXT5 from ImageMagick, whose interpolated colours round differently: within 1.
	for (const auto &[what, options] :
	     {std::pair{"dds dxt1", "-alpha off -define dds:compression=dxt1 -define dds:mipmaps=0"},
	      std::pair{"dds dxt5", "-define dds:compression=dxt5 -define dds:mipmaps=0"}})
	{
		const std::vector<uint8_t> file = Write(clear, options, "y.dds");
		const FRgba magick = MagickDecode(file, "dds", clear.W, clear.H);
		Cases.push_back({what, file, magick, 1, magick, {}});
	}
	// 16-bit pictures the test writes: 5-6-5 and 1-5-5-5, whose set alpha bit shows as 192.
	for (int kind = 0; kind < 2; kind++)
	{
		// ImageMagick reads rows without their padding: its picture has none.
		const int w = kind == 0 ? 6 : 5, h = 3;
		const uint32_t m565[4] = {0xF800, 0x07E0, 0x001F, 0}, m1555[4] = {0x7C00, 0x03E0, 0x001F, 0x8000};
		std::vector<uint8_t> file =
		    DDSHeader(w, h, 0x100F, 12, kind == 0 ? 0x40 : 0x41, 0, 16, kind == 0 ? m565 : m1555);
		FRgba expected{w, h, std::vector<uint8_t>(w * h * 4)};
		std::mt19937 rng(3 + kind);
		for (int row = 0; row < h; row++)
		{
			for (int x = 0; x < w; x++)
			{
				const int v = int(rng() & 0xFFFF);
				Put16(file, v);
				uint8_t *e = &expected.Bytes[(size_t(h - 1 - row) * w + x) * 4];
				if (kind == 0)
					e[0] = uint8_t(Expand(v >> 11, 5)), e[1] = uint8_t(Expand((v >> 5) & 63, 6)),
					e[2] = uint8_t(Expand(v & 31, 5)), e[3] = 255;
				else
					e[0] = uint8_t(Expand((v >> 10) & 31, 5)), e[1] = uint8_t(Expand((v >> 5) & 31, 5)),
					e[2] = uint8_t(Expand(v & 31, 5)), e[3] = v & 0x8000 ? 192 : 0;
			}
			if (w == 5) Put16(file, 0); // the pitch of 12 pads each row
		}
		FRgba magick = Flipped(MagickDecode(file, "dds", w, h));
		// ImageMagick stretches a channel of n bits by 255 / (2^n - 1) rounding down, where the
		// engine repeats its bits; the test takes ImageMagick's channels back to their bits.
		for (size_t i = 0; i < magick.Bytes.size(); i++)
		{
			const int bits = i % 4 == 1 ? 6 : 5, top = (1 << bits) - 1;
			if (i % 4 != 3) magick.Bytes[i] = uint8_t(Expand((magick.Bytes[i] * top + 127) / 255, bits));
		}
		// ImageMagick shows a set 1-bit alpha as 255.
		if (kind == 1) magick = {};
		Cases.push_back({kind == 0 ? "dds 565" : "dds 1555", file, expected, 0, magick, {}});
	}
	// Every block kind against the block table, with sizes not a multiple of 4.
	for (const char *fourcc : {"DXT1", "DXT2", "DXT3", "DXT4", "DXT5"})
		for (int mode = 0; mode < 2; mode++)
		{
			const FDxt dxt = MakeDxt(fourcc, 10, 7, uint32_t(fourcc[3] * 7 + mode), mode);
			Cases.push_back({std::string("dds ") + fourcc + " table " + std::to_string(mode),
			                 dxt.File,
			                 dxt.Expected,
			                 0,
			                 {},
			                 {}});
		}
	CheckAll();
}

TEST_F(ImageFormats, PcxFilesEqualImageMagickAndTheLayoutRules)
{
	const FRgba opaque = RandomPicture(8, 5, 4, false);
	const std::vector<uint8_t> p24 = Write(opaque, "-type TrueColor", "t.pcx");
	Cases.push_back({"pcx 24-bit", p24, opaque, 0, MagickDecode(p24, "pcx", 8, 5), {}});
	const std::vector<uint8_t> p8 = Write(opaque, "-colors 200 -type Palette", "p.pcx");
	const FRgba p8m = MagickDecode(p8, "pcx", 8, 5);
	Cases.push_back({"pcx 8-bit", p8, p8m, 0, p8m, {}, FCase::Nearest});
	Write(opaque, "-type Bilevel", "b.bmp");
	ASSERT_TRUE(RunCommand(std::string(Magick) + " " + Path("b.bmp") + " " + Path("b.pcx")));
	const std::vector<uint8_t> p1 = ReadFile(Path("b.pcx"));
	ASSERT_EQ(p1[3], 1);
	// A 1-bit picture's bit 1 is white whatever its header's colours say; ImageMagick's writer
	// makes colour 0 white and ImageMagick's reader follows it.
	ASSERT_EQ(p1[16], 255);
	ASSERT_EQ(p1[19], 0);
	FRgba p1m = MagickDecode(p1, "pcx", 8, 5);
	for (size_t i = 0; i < p1m.Bytes.size(); i++)
		if (i % 4 != 3) p1m.Bytes[i] = uint8_t(255 - p1m.Bytes[i]);
	Cases.push_back({"pcx 1-bit", p1, p1m, 0, {}, {}, FCase::Grey});

	// 1 x 4 planar, odd width 7 with 2 bytes per line, written with both run forms.
	const int w = 7, h = 3;
	std::vector<uint8_t> file(128, 0);
	file[0] = 10, file[1] = 5, file[2] = 1, file[3] = 1, file[65] = 4;
	file[8] = w - 1, file[10] = h - 1, file[66] = 2;
	std::mt19937 rng(9);
	uint8_t pal[16][3];
	for (int i = 0; i < 16; i++)
		for (int k = 0; k < 3; k++)
			file[16 + 3 * i + k] = pal[i][k] = uint8_t(rng());
	FRgba expected{w, h, std::vector<uint8_t>(w * h * 4)};
	for (int y = 0; y < h; y++)
	{
		int index[8];
		for (int &i : index)
			i = int(rng() & 15);
		if (y == 0) index[0] = 5; // planes 0 and 2
		for (int k = 0; k < 4; k++)
		{
			uint8_t b = 0;
			for (int x = 0; x < 8; x++)
				b |= uint8_t(((index[x] >> k) & 1) << (7 - x));
			// Every byte as a run of one (0xC1), and the spare byte as a plain byte when it can be.
			file.push_back(0xC1);
			file.push_back(b);
			file.push_back(0xC1);
			file.push_back(0x00);
		}
		for (int x = 0; x < w; x++)
		{
			uint8_t *e = &expected.Bytes[(size_t(y) * w + x) * 4];
			e[0] = pal[index[x]][0], e[1] = pal[index[x]][1], e[2] = pal[index[x]][2], e[3] = 255;
		}
	}
	Cases.push_back(
	    {"pcx 1x4 planar", file, expected, 0, MagickDecode(file, "pcx", w, h), {}, FCase::Nearest});

	// 8 bits, one long run (0xFF 7: 63 sevens) over the 8-byte lines of a 7-wide picture.
	std::vector<uint8_t> runs(128, 0);
	runs[0] = 10, runs[1] = 5, runs[2] = 1, runs[3] = 8, runs[65] = 1;
	runs[8] = 6, runs[10] = 7, runs[66] = 8;
	runs.push_back(0xFF);
	runs.push_back(7);
	runs.push_back(0xC1);
	runs.push_back(7);
	runs.push_back(0xC0); // repeats nothing
	runs.push_back(9);
	runs.push_back(12);
	runs.push_back(0x0C);
	runs.push_back(0xC0);
	for (int i = 0; i < 256 * 3; i++)
		runs.push_back(uint8_t(i * 7));
	FRgba runsExpected{7, 8, std::vector<uint8_t>(7 * 8 * 4)};
	for (int i = 0; i < 7 * 8; i++)
	{
		// Byte 64 of the stream is pixel (0, 8): past the picture; the 64th is the spare byte.
		const int index = 7;
		for (int k = 0; k < 3; k++)
			runsExpected.Bytes[size_t(i) * 4 + k] = uint8_t((index * 3 + k) * 7);
		runsExpected.Bytes[size_t(i) * 4 + 3] = 255;
	}
	Cases.push_back({"pcx runs", runs, runsExpected, 0, {}, {}, FCase::Nearest});

	// 24 bits, 3 x 3 with 4-byte plane lines: a run across a plane's end, one across a line's
	// end, then the lump ends inside the second line; what it lacks is opaque black.
	std::vector<uint8_t> cut(128, 0);
	cut[0] = 10, cut[1] = 5, cut[2] = 1, cut[3] = 8, cut[65] = 3;
	cut[8] = 2, cut[10] = 2, cut[66] = 4;
	for (uint8_t b : {0x10, 0x20, 0x30, 0xC2, 0x40, 0x50, 0x60, 0xC7, 0x70, 0xC4, 0x80})
		cut.push_back(b);
	const uint8_t cutRgb[9][3] = {{0x10, 0x40, 0x70}, {0x20, 0x50, 0x70}, {0x30, 0x60, 0x70},
	                              {0x70, 0x80, 0},    {0x70, 0x80, 0},    {0x80, 0, 0},
	                              {0, 0, 0},          {0, 0, 0},          {0, 0, 0}};
	FRgba cutExpected{3, 3, std::vector<uint8_t>(3 * 3 * 4)};
	for (int i = 0; i < 9; i++)
	{
		memcpy(&cutExpected.Bytes[size_t(i) * 4], cutRgb[i], 3);
		cutExpected.Bytes[size_t(i) * 4 + 3] = 255;
	}
	Cases.push_back({"pcx 24-bit cut short", cut, cutExpected, 0, {}, {}});

	// 24 bits, written by the test: runs of 0 to 63 bytes (some across a plane's or a line's end),
	// single bytes of 0xC0 and above as runs of one, and plain bytes in between. The second picture
	// is mostly plain bytes and runs of one, as a photograph compresses, with now and then a longer
	// run or an empty one (code 0xC0), at every place of a 16-byte block.
	const auto addRuns = [&](const char *name, int bw, int bh, int bpl, unsigned seed, bool photo)
	{
		std::vector<uint8_t> stream(size_t(bpl) * 3 * bh);
		std::mt19937 rng(seed);
		std::vector<uint8_t> big(128, 0);
		big[0] = 10, big[1] = 5, big[2] = 1, big[3] = 8, big[65] = 3;
		big[8] = uint8_t((bw - 1) & 255), big[9] = uint8_t((bw - 1) >> 8), big[10] = uint8_t(bh - 1);
		big[66] = uint8_t(bpl & 255), big[67] = uint8_t(bpl >> 8);
		for (size_t i = 0; i < stream.size();)
		{
			const size_t longer = photo ? (rng() % 16 == 0 ? 63 : 1) : (rng() % 4 == 0 ? 63 : 3);
			const size_t n = std::min<size_t>(stream.size() - i, 1 + rng() % longer);
			const uint8_t v = uint8_t(rng() % 4 == 0 ? 0xC0 + rng() % 64 : rng());
			std::fill_n(stream.begin() + std::ptrdiff_t(i), n, v);
			i += n;
		}
		for (size_t i = 0; i < stream.size();)
		{
			size_t n = 1;
			while (i + n < stream.size() && n < 63 && stream[i + n] == stream[i])
				n++;
			if (photo && rng() % 32 == 0)
			{
				big.push_back(0xC0);
				big.push_back(uint8_t(rng()));
			}
			if (n == 1 && stream[i] < 0xC0)
				big.push_back(stream[i]);
			else
			{
				big.push_back(uint8_t(0xC0 + n));
				big.push_back(stream[i]);
			}
			i += n;
		}
		big.push_back(0xC5); // a run past the picture's end
		big.push_back(1);
		FRgba bigExpected{bw, bh, std::vector<uint8_t>(size_t(bw) * bh * 4)};
		for (int y = 0; y < bh; y++)
			for (int x = 0; x < bw; x++)
			{
				uint8_t *e = &bigExpected.Bytes[(size_t(y) * bw + x) * 4];
				for (int k = 0; k < 3; k++)
					e[k] = stream[(size_t(y) * 3 + k) * bpl + x];
				e[3] = 255;
			}
		Cases.push_back({name, big, bigExpected, 0, photo ? FRgba{} : MagickDecode(big, "pcx", bw, bh), {}});
	};
	addRuns("pcx 24-bit runs", 37, 9, 38, 17, false);
	addRuns("pcx 24-bit runs of one", 301, 13, 302, 5, true);
	CheckAll();
}

TEST_F(ImageFormats, TgaFilesEqualImageMagickStbAndTheDepthRules)
{
	const FRgba pic = RandomPicture(9, 5, 6, true);
	// Some equal neighbours so that the encoder writes runs.
	FRgba runs = pic;
	for (int x = 2; x < 7; x++)
		memcpy(&runs.Bytes[(size_t(1) * 9 + x) * 4], runs.At(1, 1), 4);
	for (const int type : {2, 10})
		for (const int bits : {15, 16, 24, 32})
			for (const bool topDown : {false, true})
			{
				const int alphaBits = bits == 32 ? 8 : 0;
				const std::vector<uint8_t> file = MakeTga(runs, type, bits, topDown, alphaBits, 0);
				FRgba expected = runs;
				for (size_t i = 0; i < expected.Bytes.size(); i++)
				{
					if (i % 4 == 3)
						expected.Bytes[i] = bits == 32 ? expected.Bytes[i] : 255;
					else if (bits < 24)
						expected.Bytes[i] = uint8_t(expected.Bytes[i] & 0xF8);
				}
				FRgba magick = MagickDecode(file, "tga", 9, 5), stb = StbDecode(file);
				// The independent decoders stretch 5-bit channels to 255; the engine scales them by 8.
				if (bits < 24)
					for (FRgba *p : {&magick, &stb})
						for (size_t i = 0; i < p->Bytes.size(); i++)
							if (i % 4 != 3) p->Bytes[i] = uint8_t(((p->Bytes[i] * 31 + 127) / 255) << 3);
				Cases.push_back({"tga type " + std::to_string(type) + " " + std::to_string(bits) +
				                     (topDown ? " top-down" : " bottom-up"),
				                 file, expected, 0, magick, stb});
			}
	// Colour-mapped with 24- and 32-bit maps, and grey.
	std::vector<uint8_t> indices(9 * 5);
	for (size_t i = 0; i < indices.size(); i++)
		indices[i] = uint8_t((i * 37) % 45);
	for (const int type : {1, 9})
		for (const int mapBits : {24, 32})
		{
			FRgba expected = runs;
			for (size_t i = 0; i < indices.size(); i++)
			{
				memcpy(&expected.Bytes[i * 4], &runs.Bytes[size_t(indices[i]) * 4], 4);
				if (mapBits == 24) expected.Bytes[i * 4 + 3] = 255;
			}
			const std::vector<uint8_t> file =
			    MakeTga(runs, type, 8, type == 9, mapBits == 32 ? 8 : 0, mapBits, &indices);
			Cases.push_back({"tga mapped " + std::to_string(type) + " " + std::to_string(mapBits), file,
			                 expected, 0, MagickDecode(file, "tga", 9, 5), StbDecode(file), FCase::Nearest});
		}
	for (const int type : {3, 11})
	{
		FRgba expected = runs;
		for (size_t i = 0; i < expected.Bytes.size(); i += 4)
			expected.Bytes[i + 1] = expected.Bytes[i + 2] = expected.Bytes[i], expected.Bytes[i + 3] = 255;
		const std::vector<uint8_t> file = MakeTga(runs, type, 8, false, 0, 0);
		Cases.push_back({"tga grey " + std::to_string(type), file, expected, 0,
		                 MagickDecode(file, "tga", 9, 5), StbDecode(file), FCase::Grey});
	}
	// 32 bits bottom-up, cut inside the second pixel of the top row: the bytes the lump lacks are
	// 0, and a picture without alpha bits is opaque there too.
	const FRgba small = RandomPicture(3, 2, 10, true);
	for (const int alphaBits : {8, 0})
	{
		std::vector<uint8_t> file = MakeTga(small, 2, 32, false, alphaBits, 0);
		file.resize(18 + 3 + 12 + 6);
		FRgba expected = small;
		uint8_t *top = expected.Bytes.data();
		top[4] = 0, top[7] = 0; // the second pixel keeps its blue and green
		memset(top + 8, 0, 4);  // the third has nothing
		for (size_t i = 3; alphaBits == 0 && i < expected.Bytes.size(); i += 4)
			expected.Bytes[i] = 255;
		Cases.push_back(
		    {"tga 32 cut short, alpha bits " + std::to_string(alphaBits), file, expected, 0, {}, {}});
	}
	// ImageMagick's own TGA writer, plain and run-length encoded.
	// ImageMagick's writer stores the rows top-down under a bottom-up descriptor, so stb_image's
	// reading stands for the picture.
	for (const char *options : {"", "-compress RLE"})
	{
		const std::vector<uint8_t> file = Write(pic, options, "m.tga");
		const FRgba stb = StbDecode(file);
		Cases.push_back({std::string("tga by ImageMagick ") + options, file, stb, 0,
		                 MagickDecode(file, "tga", 9, 5), stb});
	}
	CheckAll();
}

TEST_F(ImageFormats, ProbesRefuseWhatTheyCannotReadAndEdgesOfEachFormat)
{
	// 32 bits with no alpha bits: opaque, translucency 0.
	FRgba pic = RandomPicture(3, 2, 8, true);
	Cases.push_back({"tga 32 no alpha", MakeTga(pic, 2, 32, true, 0, 0), {}, 0, {}, {}});
	// A TGA 2049 wide, one with the right-to-left bit, a PCX whose right edge is left of its left.
	std::vector<uint8_t> wide = MakeTga(pic, 2, 24, true, 0, 0);
	wide[12] = 0x01, wide[13] = 0x08;
	std::vector<uint8_t> rtl = MakeTga(pic, 2, 24, true, 0, 0);
	rtl[17] |= 0x10;
	std::vector<uint8_t> pcx(128 + 10, 0);
	pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[65] = 1, pcx[4] = 5, pcx[8] = 2, pcx[66] = 0;
	// A DDS whose second word is "DDS ", and one whose pitch runs past the lump.
	const uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0};
	std::vector<uint8_t> ddsMagic2 = DDSHeader(2, 2, 0x100F, 8, 0x40, 0, 32, masks);
	ddsMagic2[4] = 'D', ddsMagic2[5] = 'D', ddsMagic2[6] = 'S', ddsMagic2[7] = ' ';
	ddsMagic2.resize(128 + 16, 0x80);
	std::vector<uint8_t> ddsPitch = DDSHeader(2, 2, 0x100F, 4000, 0x40, 0, 32, masks);
	ddsPitch.resize(128 + 16, 0x80);
	// A channel whose mask is the whole 32-bit word has no lower bits to fill in.
	const uint32_t wholeWord[4] = {0xFFFFFFFF, 0xFF00, 0xFF, 0};
	std::vector<uint8_t> ddsWholeWord = DDSHeader(2, 2, 0x100F, 8, 0x40, 0, 32, wholeWord);
	ddsWholeWord.resize(128 + 16, 0x80);
	Cases.push_back({"wide", wide, {}, 0, {}, {}});
	Cases.push_back({"rtl", rtl, {}, 0, {}, {}});
	Cases.push_back({"pcx inverted", pcx, {}, 0, {}, {}});
	Cases.push_back({"dds magic twice", ddsMagic2, {}, 0, {}, {}});
	Cases.push_back({"dds pitch", ddsPitch, {}, 0, {}, {}});
	Cases.push_back({"dds whole-word mask", ddsWholeWord, {}, 0, {}, {}});
	Mount();
	FImageSource *opaque = Image(0);
	ASSERT_NE(opaque, nullptr);
	int translucency = -2;
	const FPixelBuffer b = opaque->GetBitmap(ConvertNormal, &translucency);
	EXPECT_EQ(translucency, 0);
	for (uint32_t c : b.Pixels)
		EXPECT_EQ(c >> 24, 255u);
	// The refused lumps are no TGA, PCX or DDS picture (a later format may still read them).
	for (const auto &[i, width] : {std::pair{1, 2049}, std::pair{2, 3}, std::pair{3, 65534}, std::pair{5, 2}})
	{
		FImageSource *image = Image(size_t(i));
		EXPECT_TRUE(image == nullptr || image->Width != width) << Cases[size_t(i)].Name;
	}
	FImageSource *twice = Image(4);
	ASSERT_NE(twice, nullptr);
	EXPECT_EQ(twice->Width, 2);
	EXPECT_EQ(twice->GetBitmap(ConvertNormal).Pixels[0], 0xFF808080u);
	FImageSource *whole = Image(6);
	ASSERT_NE(whole, nullptr);
	for (uint32_t c : whole->GetBitmap(ConvertNormal).Pixels)
		EXPECT_EQ(c, 0xFF808080u);
}

TEST_F(ImageFormats, LibraryFormatsEqualImageMagickAndStb)
{
	const FRgba clear = RandomPicture(9, 6, 11, true), opaque = RandomPicture(9, 6, 12, false);
	struct FWritten
	{
		const char *What, *Options, *File;
		const FRgba &Picture;
		int MagickTolerance;
	};
	// 16-bit PNGs through stb_image, which keeps each channel's high byte where ImageMagick rounds;
	// interlaced 8-bit PNGs through the engine's own decoder.
	const FWritten written[] = {
	    {"bmp 32", "", "a.bmp", clear, 0},
	    {"bmp 24", "-alpha off -type TrueColor", "b.bmp", opaque, 0},
	    {"gif", "-colors 64", "c.gif", opaque, 0},
	    {"png 16-bit", "-depth 16", "d.png", clear, 1},
	    {"png 16-bit opaque", "-alpha off -depth 16", "e.png", opaque, 1},
	    {"png interlaced", "-interlace PNG -define png:color-type=6", "f.png", clear, 0},
	    {"jpeg", "-quality 90", "g.jpg", opaque, 255},
	};
	for (const FWritten &w : written)
	{
		const std::vector<uint8_t> file = Write(w.Picture, w.Options, w.File);
		const std::string ext = std::string(w.File).substr(2);
		const FRgba stb = StbDecode(file);
		ASSERT_FALSE(stb.Bytes.empty()) << w.What;
		FRgba magick = MagickDecode(file, ext, w.Picture.W, w.Picture.H);
		if (w.MagickTolerance > 1) magick = {};
		Cases.push_back({w.What, file, stb, w.MagickTolerance == 1 ? 0 : 0, {}, stb});
		if (!magick.Bytes.empty())
		{
			Cases.back().Magick = magick;
			Cases.back().Tolerance = w.MagickTolerance;
		}
	}
	// QOI from libqoi's encoder at 4 and 3 channels, with runs, against qoi_decode.
	for (const int channels : {4, 3})
	{
		FRgba pic = RandomPicture(9, 6, 13, channels == 4);
		for (int x = 0; x < 9; x++)
			memcpy(&pic.Bytes[size_t(2 * 9 + x) * 4], pic.At(0, 2), 4);
		std::vector<uint8_t> source;
		for (size_t i = 0; i < pic.Bytes.size(); i++)
			if (channels == 4 || i % 4 != 3) source.push_back(pic.Bytes[i]);
		qoi_desc desc{9, 6, uint8_t(channels), 0};
		int length = 0;
		void *encoded = qoi_encode(source.data(), &desc, &length);
		ASSERT_NE(encoded, nullptr);
		const std::vector<uint8_t> file(static_cast<uint8_t *>(encoded),
		                                static_cast<uint8_t *>(encoded) + length);
		free(encoded);
		qoi_desc back;
		void *decoded = qoi_decode(file.data(), int(file.size()), &back, 4);
		ASSERT_NE(decoded, nullptr);
		FRgba reference{9, 6,
		                std::vector<uint8_t>(static_cast<uint8_t *>(decoded),
		                                     static_cast<uint8_t *>(decoded) + 9 * 6 * 4)};
		free(decoded);
		Cases.push_back({"qoi " + std::to_string(channels), file, reference, 0, {}, {}});
	}
	// WebP from libwebp: lossy with alpha, lossless, against WebPDecodeBGRA.
	for (const bool lossless : {false, true})
	{
		uint8_t *encoded = nullptr;
		const size_t length = lossless ? WebPEncodeLosslessRGBA(clear.Bytes.data(), 9, 6, 36, &encoded)
		                               : WebPEncodeRGBA(clear.Bytes.data(), 9, 6, 36, 80, &encoded);
		ASSERT_GT(length, 0u);
		const std::vector<uint8_t> file(encoded, encoded + length);
		WebPFree(encoded);
		int w, h;
		uint8_t *bgra = WebPDecodeBGRA(file.data(), file.size(), &w, &h);
		ASSERT_NE(bgra, nullptr);
		FRgba reference{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
		for (size_t i = 0; i < reference.Bytes.size(); i += 4)
			reference.Bytes[i] = bgra[i + 2], reference.Bytes[i + 1] = bgra[i + 1],
			reference.Bytes[i + 2] = bgra[i], reference.Bytes[i + 3] = bgra[i + 3];
		WebPFree(bgra);
		Cases.push_back({lossless ? "webp lossless" : "webp lossy", file, reference, 0, {}, {}});
	}
	CheckAll();
	// A JPEG's 8-bit pixels are all opaque palette indices.
	for (size_t i = 0; i < Cases.size(); i++)
	{
		if (Cases[i].Name != "jpeg") continue;
		for (uint8_t v : Image(i)->CreatePalettedPixels(ConvertNormal))
			ASSERT_NE(v, 0);
	}
	// The 3-channel QOI is neither masked nor translucent.
	for (size_t i = 0; i < Cases.size(); i++)
		if (Cases[i].Name == "qoi 3")
		{
			EXPECT_FALSE(Image(i)->Masked);
			int translucency = -2;
			Image(i)->GetBitmap(ConvertNormal, &translucency);
			EXPECT_EQ(translucency, 0);
		}
}

TEST_F(ImageFormats, QoiRowsAndWebPGrabOffsets)
{
	auto qoi = [](int w, int h, int channels, std::vector<uint8_t> body)
	{
		std::vector<uint8_t> f = {
		    'q', 'o', 'i', 'f', 0, 0, 0, uint8_t(w), 0, 0, 0, uint8_t(h), uint8_t(channels), 0};
		for (uint8_t b : body)
			f.push_back(b);
		for (uint8_t b : {0, 0, 0, 0, 0, 0, 0, 1})
			f.push_back(b);
		return f;
	};
	Cases.push_back({"fe then c0", qoi(2, 1, 4, {0xFE, 10, 20, 30, 0xC0}), {}, 0, {}, {}});
	Cases.push_back({"7b", qoi(2, 1, 4, {0xFE, 10, 20, 30, 0x7B}), {}, 0, {}, {}});
	// grAb chunks through libwebp's muxer: none, 2 bytes, and (65531, 3).
	uint8_t *encoded = nullptr;
	const FRgba pic = RandomPicture(4, 4, 14, false);
	const size_t length = WebPEncodeLosslessRGBA(pic.Bytes.data(), 4, 4, 16, &encoded);
	const std::vector<uint8_t> plain(encoded, encoded + length);
	WebPFree(encoded);
	auto withGrab = [&](std::vector<uint8_t> grab)
	{
		WebPData image = {plain.data(), plain.size()};
		WebPMux *mux = WebPMuxCreate(&image, 1);
		WebPData chunk = {grab.data(), grab.size()};
		EXPECT_EQ(WebPMuxSetChunk(mux, "grAb", &chunk, 1), WEBP_MUX_OK);
		WebPData out;
		EXPECT_EQ(WebPMuxAssemble(mux, &out), WEBP_MUX_OK);
		std::vector<uint8_t> file(out.bytes, out.bytes + out.size);
		WebPDataClear(&out);
		WebPMuxDelete(mux);
		return file;
	};
	Cases.push_back({"no grab", plain, {}, 0, {}, {}});
	Cases.push_back({"short grab", withGrab({5, 0}), {}, 0, {}, {}});
	Cases.push_back({"grab", withGrab({0xFB, 0xFF, 3, 0}), {}, 0, {}, {}});
	Mount();
	const FPixelBuffer two = Image(0)->GetBitmap(ConvertNormal);
	EXPECT_EQ(two.Pixels, (std::vector<uint32_t>{0xFF0A141Eu, 0xFF0A141Eu}));
	EXPECT_EQ(Image(1)->GetBitmap(ConvertNormal).Pixels, (std::vector<uint32_t>{0xFF0A141Eu, 0xFF0B141Fu}));
	for (size_t i : {2, 3})
	{
		ASSERT_NE(Image(i), nullptr);
		EXPECT_EQ(Image(i)->LeftOffset, 0) << Cases[i].Name;
		EXPECT_EQ(Image(i)->TopOffset, 0) << Cases[i].Name;
	}
	ASSERT_NE(Image(4), nullptr);
	EXPECT_EQ(Image(4)->LeftOffset, 65531);
	EXPECT_EQ(int16_t(Image(4)->LeftOffset), -5);
	EXPECT_EQ(Image(4)->TopOffset, 3);
	EXPECT_EQ(Image(4)->GetBitmap(ConvertNormal).Pixels, Image(2)->GetBitmap(ConvertNormal).Pixels);
}
