// The image sources on pictures built in the test: tall patches, short flats, PNGs of every colour
// type and depth (interlaced equal to plain), and a table of hostile lumps that must be declined
// or read no further than their end.
#include "texturetest.h"

#include <memory>
#include <zlib.h>

#include "framework/utility/files.h"
#include "framework/textures/imagesource.h"
#include "framework/textures/formats/pngfile.h"
#include "framework/textures/formats/pngwrite.h"
#include "../2d/movies/lpfwriter.h"

using namespace textest;

namespace
{
	// ---- a PNG writer of the test's own (filter 0, optional Adam7) ----

	void PutBE(std::vector<uint8_t> &v, uint32_t value)
	{
		for (int i = 3; i >= 0; i--)
			v.push_back(uint8_t(value >> (8 * i)));
	}
	void Chunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data,
	           int64_t length = -1)
	{
		PutBE(out, length >= 0 ? uint32_t(length) : uint32_t(data.size()));
		std::vector<uint8_t> body(type, type + 4);
		body.insert(body.end(), data.begin(), data.end());
		out.insert(out.end(), body.begin(), body.end());
		PutBE(out, uint32_t(crc32(0, body.data(), uInt(body.size()))));
	}
	int Channels(int colortype)
	{
		return colortype == 2 ? 3 : colortype == 4 ? 2 : colortype == 6 ? 4 : 1;
	}
	// `samples`: width x height x channels values, each below 2^depth.
	std::vector<uint8_t> MakePNG(int w, int h, int depth, int colortype, bool interlace,
	                             const std::vector<int> &samples,
	                             const std::vector<std::vector<uint8_t>> &extra = {})
	{
		std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
		std::vector<uint8_t> ihdr;
		PutBE(ihdr, uint32_t(w));
		PutBE(ihdr, uint32_t(h));
		ihdr.insert(ihdr.end(), {uint8_t(depth), uint8_t(colortype), 0, 0, uint8_t(interlace ? 1 : 0)});
		Chunk(out, "IHDR", ihdr);
		for (const std::vector<uint8_t> &chunk : extra)
			out.insert(out.end(), chunk.begin(), chunk.end());
		const int ch = Channels(colortype);
		static const int passes[8][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
		                                 {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}, {0, 0, 1, 1}};
		std::vector<uint8_t> raw;
		for (int p = interlace ? 0 : 7; p < 8; p++)
		{
			const int x0 = passes[p][0], y0 = passes[p][1], dx = passes[p][2], dy = passes[p][3];
			if (x0 >= w || y0 >= h) continue;
			for (int y = y0; y < h; y += dy)
			{
				raw.push_back(0);
				int acc = 0, bits = 0;
				for (int x = x0; x < w; x += dx)
					for (int c = 0; c < ch; c++)
					{
						acc = (acc << depth) | samples[(size_t(y) * w + x) * ch + c];
						bits += depth;
						if (bits == 8)
						{
							raw.push_back(uint8_t(acc));
							acc = bits = 0;
						}
					}
				if (bits > 0) raw.push_back(uint8_t(acc << (8 - bits)));
			}
			if (!interlace) break;
		}
		uLongf size = compressBound(uLong(raw.size()));
		std::vector<uint8_t> packed(size);
		compress(packed.data(), &size, raw.data(), uLong(raw.size()));
		packed.resize(size);
		Chunk(out, "IDAT", packed);
		Chunk(out, "IEND", {});
		return out;
	}

	class ImageSources : public TextureEnv
	{
	protected:
		// Mounts a WAD of these lumps (with a palette) and returns the image source of lump `name`.
		FImageSource *Image(const std::vector<testsupport::WadLump> &lumps, const std::string &name,
		                    bool flat = false)
		{
			std::vector<testsupport::WadLump> all = lumps;
			std::vector<uint8_t> playpal(768);
			for (int i = 0; i < 256; i++)
				playpal[3 * i] = playpal[3 * i + 1] = playpal[3 * i + 2] = uint8_t(i);
			all.push_back({"PLAYPAL", playpal});
			TexMan.DeleteAll();
			TDynArray<FString> files;
			files.Push(FString(Wad(all, ("w" + std::to_string(Serial++) + ".wad").c_str()).c_str()));
			EXPECT_TRUE(fileSystem.Initialize(files));
			V_InitPalette();
			return GetImageForLump(fileSystem.CheckNumForName(name.c_str()), flat);
		}
		int Serial = 0;
	};
} // namespace

TEST_F(ImageSources, TallPatchDrawsTheSecondPostBelowTheFirst)
{
	// Posts at 200 then 100: the second one starts at row 300.
	const std::vector<uint8_t> patch = MakePatch(1, 320, {{{200, {7, 7}}, {100, {9, 9, 9}}}});
	FImageSource *image = Image({{"TALL", patch}}, "TALL");
	ASSERT_NE(image, nullptr);
	const std::vector<uint8_t> px = image->GetPalettedPixels(ConvertNormal);
	EXPECT_EQ(px[200], 7);
	EXPECT_EQ(px[201], 7);
	EXPECT_EQ(px[299], 0);
	EXPECT_EQ(px[300], 9);
	EXPECT_EQ(px[302], 9);
	EXPECT_EQ(px[303], 0);
}

// A large-page animation asked for as a picture shows its first frame: true colours from its own
// palette, and indices matched to the game's.
TEST_F(ImageSources, AnAnmLumpIsAPictureOfItsFirstFrame)
{
	std::vector<uint8_t> palette(768, 0);
	const uint8_t left[3] = {200, 40, 10}, right[3] = {10, 180, 60};
	memcpy(&palette[3], left, 3);
	memcpy(&palette[6], right, 3);
	std::vector<uint8_t> first(64000), second(64000, 1);
	for (size_t i = 0; i < first.size(); i++)
		first[i] = i % 320 < 160 ? 1 : 2;
	const std::vector<uint8_t> movie =
	    LpfWriter::Build(palette, {{LpfWriter::EncodeDifference(std::vector<uint8_t>(64000, 0), first), {}},
	                               {LpfWriter::EncodeDifference(first, second), {}}});
	FImageSource *image = Image({{"TITLEANM", movie}}, "TITLEANM");
	ASSERT_NE(image, nullptr);
	EXPECT_EQ(image->Width, 320);
	EXPECT_EQ(image->Height, 200);
	FPixelBuffer bitmap(320, 200);
	image->CopyPixels(bitmap, ConvertNormal);
	EXPECT_EQ(bitmap.Pixels[0], 0xFFC8280Au);
	EXPECT_EQ(bitmap.Pixels[199 * 320 + 319], 0xFF0AB43Cu);
	const std::vector<uint8_t> px = image->GetPalettedPixels(ConvertNormal);
	EXPECT_EQ(px[0], GamePalette.BestColor(200, 40, 10));
	EXPECT_EQ(px[319 * 200 + 199], GamePalette.BestColor(10, 180, 60));
	// Only a whole animation is one: the magic alone is not.
	EXPECT_EQ(Image({{"NOTANM", {'L', 'P', 'F', ' ', 1, 2, 3, 4, 5}}}, "NOTANM"), nullptr);
}

TEST_F(ImageSources, ShortFlatIsPaddedAndSizedByLength)
{
	FImageSource *image = Image({{"SHORT", std::vector<uint8_t>(4000, 5)}}, "SHORT", true);
	ASSERT_NE(image, nullptr);
	EXPECT_EQ(image->Width, 64);
	EXPECT_EQ(image->Height, 64);
	const std::vector<uint8_t> px = image->GetPalettedPixels(ConvertNormal);
	// Row 62, column 31 is byte 3999, the last one the lump holds; column 32 lies past it.
	EXPECT_EQ(px[31 * 64 + 62], 5);
	EXPECT_EQ(px[32 * 64 + 62], GamePalette.Remap[0xBB]);
	// Without the flat namespace a 4000-byte lump is no picture at all.
	EXPECT_EQ(Image({{"SHORT", std::vector<uint8_t>(4000, 5)}}, "SHORT", false), nullptr);
}

TEST_F(ImageSources, PNGsOfEveryColourTypeAndDepthInterlacedEqualPlain)
{
	struct Case
	{
		int ColorType, Depth;
	};
	const Case cases[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {2, 8}, {3, 1},
	                      {3, 2}, {3, 4}, {3, 8}, {4, 8}, {6, 8}};
	for (const Case &c : cases)
	{
		SCOPED_TRACE("colour type " + std::to_string(c.ColorType) + " depth " + std::to_string(c.Depth));
		const int w = 13, h = 11, ch = Channels(c.ColorType);
		std::vector<int> samples(size_t(w) * h * ch);
		for (size_t i = 0; i < samples.size(); i++)
			samples[i] = int((i * 7 + i / 5) % (1u << c.Depth));
		std::vector<std::vector<uint8_t>> extra;
		if (c.ColorType == 3)
		{
			std::vector<uint8_t> plte;
			for (int i = 0; i < (1 << c.Depth); i++)
				plte.insert(plte.end(), {uint8_t(i * 3), uint8_t(i * 5), uint8_t(255 - i)});
			std::vector<uint8_t> chunk;
			Chunk(chunk, "PLTE", plte);
			extra.push_back(chunk);
		}
		FImageSource *plain = Image({{"PLAIN", MakePNG(w, h, c.Depth, c.ColorType, false, samples, extra)},
		                             {"LACED", MakePNG(w, h, c.Depth, c.ColorType, true, samples, extra)}},
		                            "PLAIN");
		ASSERT_NE(plain, nullptr);
		FImageSource *laced = GetImageForLump(fileSystem.CheckNumForName("LACED"), false);
		ASSERT_NE(laced, nullptr);
		EXPECT_EQ(plain->Width, w);
		EXPECT_EQ(plain->Height, h);
		const FPixelBuffer a = plain->GetBitmap(ConvertNormal), b = laced->GetBitmap(ConvertNormal);
		EXPECT_EQ(a.Pixels, b.Pixels);
		EXPECT_EQ(plain->GetPalettedPixels(ConvertNormal), laced->GetPalettedPixels(ConvertNormal));
		// The first pixel as the file stores it.
		const uint32_t first = a.Pixels[0];
		if (c.ColorType == 0)
		{
			const int scale = c.Depth == 1 ? 255 : c.Depth == 2 ? 85 : c.Depth == 4 ? 17 : 1;
			EXPECT_EQ(first & 255, uint32_t(samples[0] * scale));
		}
		else if (c.ColorType == 2 || c.ColorType == 6)
		{
			EXPECT_EQ((first >> 16) & 255, uint32_t(samples[0]));
			EXPECT_EQ((first >> 8) & 255, uint32_t(samples[1]));
			EXPECT_EQ(first & 255, uint32_t(samples[2]));
		}
		// Pixel (5, 3) too, which an Adam7 pass other than the first carries.
		const size_t at = size_t(3) * w + 5;
		if (c.ColorType == 3)
		{
			EXPECT_EQ(a.Pixels[at] & 255, uint32_t(255 - samples[at]));
		}
	}
}

TEST_F(ImageSources, HostileLumpsAreDeclinedOrReadOnlyInside)
{
	// A patch column table pointing past the lump, a patch 65535 wide, one 0 high.
	std::vector<uint8_t> pastEnd = MakePatch(2, 4, {{{0, {1, 2}}}, {{0, {3}}}});
	pastEnd[12] = 0xFF, pastEnd[13] = 0xFF;
	std::vector<uint8_t> wide = MakePatch(2, 4, {{{0, {1}}}, {{0, {1}}}});
	wide[0] = wide[1] = 0xFF;
	std::vector<uint8_t> flat0 = MakePatch(2, 4, {{{0, {1}}}, {{0, {1}}}});
	flat0[2] = flat0[3] = 0;
	struct Case
	{
		const char *What;
		std::vector<uint8_t> Lump;
	};
	for (const Case &c :
	     {Case{"column past the lump", pastEnd}, Case{"65535 wide", wide}, Case{"0 high", flat0}})
	{
		SCOPED_TRACE(c.What);
		EXPECT_EQ(PatchImage_TryCreate(c.Lump.data(), c.Lump.size(), 0), nullptr);
	}

	// A post longer than what is left of the lump draws what lies inside.
	std::vector<uint8_t> cut = MakePatch(1, 64, {{{0, std::vector<uint8_t>(40, 6)}}});
	cut.resize(cut.size() - 20);
	FImageSource *image = Image({{"CUT", cut}}, "CUT");
	ASSERT_NE(image, nullptr);
	const std::vector<uint8_t> px = image->GetPalettedPixels(ConvertNormal);
	int drawn = 0;
	for (uint8_t p : px)
		drawn += p == 6;
	EXPECT_GT(drawn, 0);
	EXPECT_LT(drawn, 40);

	// PNGs: too wide, a tEXt chunk claiming 4 GiB, an IDAT longer than the file, colour type 5.
	const std::vector<int> one(70000 * 1, 1);
	std::vector<uint8_t> huge = MakePNG(70000, 1, 8, 0, false, one);
	std::vector<uint8_t> text;
	Chunk(text, "tEXt", {'a', 0, 'b'}, 0xFFFFFFFF);
	std::vector<uint8_t> liar = MakePNG(4, 4, 8, 0, false, std::vector<int>(16, 9), {text});
	std::vector<uint8_t> longIdat = MakePNG(4, 4, 8, 0, false, std::vector<int>(16, 9));
	// The IDAT length field follows the 33 bytes of signature and IHDR.
	longIdat[33] = 0x7F;
	std::vector<uint8_t> type5 = MakePNG(4, 4, 8, 0, false, std::vector<int>(16, 9));
	type5[25] = 5;
	Captured().clear();
	PrintStringFunc old = SetPrintStringHook(CapturePrint);
	FImageSource *h =
	    Image({{"HUGE", huge}, {"LIAR", liar}, {"LONGIDAT", longIdat}, {"TYPE5", type5}}, "HUGE");
	FImageSource *l = GetImageForLump(fileSystem.CheckNumForName("LIAR"), false);
	FImageSource *li = GetImageForLump(fileSystem.CheckNumForName("LONGIDAT"), false);
	FImageSource *t5 = GetImageForLump(fileSystem.CheckNumForName("TYPE5"), false);
	SetPrintStringHook(old);
	EXPECT_EQ(h, nullptr);
	EXPECT_EQ(t5, nullptr);
	EXPECT_NE(Captured().find("the colortype (5) is not supported!"), std::string::npos) << Captured();
	// The lying tEXt ends the chunk walk: no image data is found, and nothing is read past the end.
	if (l != nullptr)
	{
		EXPECT_EQ(l->GetPalettedPixels(ConvertNormal).size(), 16u);
	}
	ASSERT_NE(li, nullptr);
	EXPECT_EQ(li->GetPalettedPixels(ConvertNormal).size(), 16u);
	EXPECT_EQ(li->GetBitmap(ConvertNormal).Pixels.size(), 16u);
}

TEST_F(ImageSources, HeadersAskingForMorePixelsThanTheirDataCanHoldAreDeclined)
{
	// Found by fuzzing: 40 bytes of IMGZ claiming 20617 x 20048 pixels took seconds per request.
	auto imgz = [](int w, int h, std::vector<uint8_t> data, uint8_t packed)
	{
		std::vector<uint8_t> out = {'I', 'M', 'G', 'Z'};
		Put16(out, w);
		Put16(out, h);
		out.resize(24, 0);
		out[12] = packed;
		out.insert(out.end(), data.begin(), data.end());
		return out;
	};
	const std::vector<uint8_t> giant = imgz(0x5089, 0x4E50, std::vector<uint8_t>(16, 0xFF), 1);
	EXPECT_EQ(IMGZImage_TryCreate(giant.data(), giant.size(), 0), nullptr);
	// 128 pixels from each two bytes is the most packing gives; a lump cut short within that pads.
	const std::vector<uint8_t> full = imgz(16, 16, {0x81, 7, 0x81, 7}, 1);
	FImageSource *packed = IMGZImage_TryCreate(full.data(), full.size(), 0);
	ASSERT_NE(packed, nullptr);
	const std::vector<uint8_t> cut = imgz(10, 10, {0x01, 7, 7}, 1);
	FImageSource *padded = Image({{"CUTIMGZ", cut}}, "CUTIMGZ");
	ASSERT_NE(padded, nullptr);
	const std::vector<uint8_t> px = padded->GetPalettedPixels(ConvertLuminance);
	ASSERT_EQ(px.size(), 100u);
	EXPECT_EQ(px[0], 7); // (0, 0) and (1, 0), the two literal bytes
	EXPECT_EQ(px[10], 7);
	EXPECT_EQ(px[99], 0); // beyond the data: transparent
	delete packed;

	// A PNG whose rows the whole file could not inflate to (deflate packs at most 1032 to 1).
	const std::vector<int> few(16, 1);
	std::vector<uint8_t> big = MakePNG(4, 4, 8, 0, false, few);
	big[16] = 0, big[17] = 0, big[18] = 0x40, big[19] = 0; // 16384 wide
	big[20] = 0, big[21] = 0, big[22] = 0x40, big[23] = 0; // and high
	EXPECT_EQ(PNGImage_TryCreate(big.data(), big.size(), 0), nullptr);
	std::vector<uint8_t> plausible = MakePNG(64, 64, 8, 0, false, std::vector<int>(64 * 64, 3));
	std::unique_ptr<FImageSource> accepted(PNGImage_TryCreate(plausible.data(), plausible.size(), 0));
	EXPECT_NE(accepted, nullptr);
}

TEST_F(ImageSources, WrittenPNGsReadBackInEveryLayout)
{
	const int w = 5, h = 3;
	uint8_t palette[1024];
	for (int i = 0; i < 256; i++)
	{
		palette[4 * i] = uint8_t(i);           // blue
		palette[4 * i + 1] = uint8_t(255 - i); // green
		palette[4 * i + 2] = uint8_t(i / 2);   // red
		palette[4 * i + 3] = 0;
	}
	std::vector<uint8_t> indices(w * h), rgb(w * h * 3), bgra(w * h * 4);
	for (int i = 0; i < w * h; i++)
	{
		indices[i] = uint8_t(i * 11);
		rgb[3 * i] = uint8_t(i * 3), rgb[3 * i + 1] = uint8_t(i * 5), rgb[3 * i + 2] = uint8_t(i * 7);
		bgra[4 * i] = uint8_t(i * 7), bgra[4 * i + 1] = uint8_t(i * 5), bgra[4 * i + 2] = uint8_t(i * 3),
		         bgra[4 * i + 3] = 9;
	}
	std::vector<testsupport::WadLump> lumps;
	const char *names[] = {"PAL", "RGB", "BGRA", "UPSIDE", "DUMMY"};
	for (int k = 0; k < 5; k++)
	{
		FileSys::BufferWriter out;
		bool ok;
		if (k == 0)
			ok = M_CreatePNG(&out, indices.data(), palette, SS_PAL, w, h, w, 1.f);
		else if (k == 1)
			ok = M_CreatePNG(&out, rgb.data(), nullptr, SS_RGB, w, h, w * 3, 1.f);
		else if (k == 2)
			ok = M_CreatePNG(&out, bgra.data(), nullptr, SS_BGRA, w, h, w * 4, 1.f);
		else if (k == 3)
			ok = M_CreatePNG(&out, rgb.data() + (h - 1) * w * 3, nullptr, SS_RGB, w, h, -w * 3, 1.f);
		else
			ok = M_WriteDummyPNG(&out);
		ASSERT_TRUE(ok && M_AppendPNGText(&out, "Software", "Tarvex") && M_FinishPNG(&out)) << names[k];
		lumps.push_back({names[k], std::vector<uint8_t>(out.Bytes.begin(), out.Bytes.end())});
		if (k == 4)
		{
			// The dummy, one text chunk of 8 + 1 + 6 bytes, and IEND.
			EXPECT_EQ(out.Bytes.Size(), 55u + 12u + 15u + 12u);
		}
	}
	Image(lumps, "PAL");
	auto pixels = [](const char *name)
	{
		FImageSource *image = GetImageForLump(fileSystem.CheckNumForName(name), false);
		EXPECT_NE(image, nullptr) << name;
		return image != nullptr ? image->GetBitmap(ConvertNormal).Pixels : std::vector<uint32_t>();
	};
	const std::vector<uint32_t> pal = pixels("PAL"), fromRgb = pixels("RGB"), fromBgra = pixels("BGRA"),
	                            upside = pixels("UPSIDE"), dummy = pixels("DUMMY");
	ASSERT_EQ(pal.size(), size_t(w * h));
	for (int i = 0; i < w * h; i++)
	{
		const int p = indices[i];
		EXPECT_EQ(pal[i], 0xFF000000u | (uint32_t(p / 2) << 16) | (uint32_t(255 - p) << 8) | uint32_t(p));
		EXPECT_EQ(fromRgb[i],
		          0xFF000000u | (uint32_t(i * 3) << 16) | (uint32_t(i * 5) << 8) | uint32_t(i * 7));
	}
	EXPECT_EQ(fromBgra, fromRgb);
	// Rows given bottom-up come out in the order of the pitch: the first row read is the top one.
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
			EXPECT_EQ(upside[y * w + x], fromRgb[(h - 1 - y) * w + x]);
	ASSERT_EQ(dummy.size(), 1u);
	EXPECT_EQ(dummy[0], 0xFF000000u);
}

namespace
{
	// A savegame picture: the writer's PNG with its texts, opened from memory.
	std::vector<uint8_t> SavePicture(int layout, int w, int h, const std::vector<uint8_t> &pixels,
	                                 const uint8_t *palette)
	{
		FileSys::BufferWriter out;
		const int pitch = layout == SS_PAL ? w : w * 3;
		EXPECT_TRUE(M_CreatePNG(&out, pixels.data(), palette, layout, w, h, pitch, 1.f));
		EXPECT_TRUE(M_AppendPNGText(&out, "Title", "A saved game"));
		EXPECT_TRUE(M_AppendPNGText(&out, "Current Map", "MAP07"));
		EXPECT_TRUE(M_FinishPNG(&out));
		return std::vector<uint8_t>(out.Bytes.begin(), out.Bytes.end());
	}

	FPNGHandle *Open(const std::vector<uint8_t> &bytes, FileReader &reader)
	{
		reader.OpenMemory(bytes.data(), int64_t(bytes.size()));
		return M_OpenPNG(reader);
	}
} // namespace

TEST_F(ImageSources, SavegamePicturesBecomeTexturesOfTheirFile)
{
	const int w = 4, h = 3;
	uint8_t palette[1024] = {};
	for (int i = 0; i < 256; i++)
		palette[4 * i] = uint8_t(i), palette[4 * i + 1] = uint8_t(i / 3), palette[4 * i + 2] = uint8_t(200);
	std::vector<uint8_t> indices(w * h), rgb(w * h * 3);
	for (int i = 0; i < w * h; i++)
	{
		indices[i] = uint8_t(i * 20);
		rgb[3 * i] = uint8_t(i), rgb[3 * i + 1] = uint8_t(2 * i), rgb[3 * i + 2] = uint8_t(3 * i);
	}
	for (int layout : {SS_PAL, SS_RGB})
	{
		SCOPED_TRACE(layout);
		const std::vector<uint8_t> bytes =
		    SavePicture(layout, w, h, layout == SS_PAL ? indices : rgb, palette);
		FileReader reader;
		FPNGHandle *png = Open(bytes, reader);
		ASSERT_NE(png, nullptr);
		EXPECT_FALSE(reader.isOpen()); // taken over
		char text[32];
		ASSERT_TRUE(M_LookupPNGText(png, "Current Map", text, sizeof(text)));
		EXPECT_STREQ(text, "MAP07");
		EXPECT_FALSE(M_LookupPNGText(png, "Comment", text, sizeof(text)));
		EXPECT_EQ(M_SeekPNGChunk(png, PNGChunkID("tEXt")), 5u + 1u + 12u);
		EXPECT_EQ(M_SeekNextPNGChunk(png, PNGChunkID("tEXt")), 11u + 1u + 5u);
		EXPECT_EQ(M_SeekNextPNGChunk(png, PNGChunkID("tEXt")), 0u);

		FGameTexture *tex = MakePNGFileTexture(png, "ignored");
		delete png;
		ASSERT_NE(tex, nullptr);
		EXPECT_TRUE(tex->Name.IsEmpty());
		EXPECT_EQ(tex->UseType, ETextureUse::Override);
		EXPECT_EQ(tex->TexelWidth, w);
		EXPECT_EQ(tex->TexelHeight, h);
		FPixelBuffer pixels = tex->Base->GetBgraBitmap(nullptr, nullptr);
		ASSERT_EQ(pixels.Pixels.size(), size_t(w * h));
		for (int i = 0; i < w * h; i++)
		{
			const uint32_t want =
			    layout == SS_PAL
			        ? 0xFF000000u | (200u << 16) | (uint32_t(indices[i] / 3) << 8) | uint32_t(indices[i])
			        : 0xFF000000u | (uint32_t(i) << 16) | (uint32_t(2 * i) << 8) | uint32_t(3 * i);
			EXPECT_EQ(pixels.Pixels[i], want) << i;
		}
		// Asked again, the file is read again.
		EXPECT_EQ(tex->Base->GetBgraBitmap(nullptr, nullptr).Pixels, pixels.Pixels);
		delete tex;
	}
}

TEST_F(ImageSources, PNGFilesThatCannotBeShownOrOpenedAreRefused)
{
	// Savegame pictures are 8-bit RGB or paletted and not interlaced.
	struct Case
	{
		const char *What;
		std::vector<uint8_t> Bytes;
	};
	const std::vector<int> grey(16, 100), rgb(48, 7);
	const Case refused[] = {
	    {"interlaced", MakePNG(4, 4, 8, 2, true, rgb)},
	    {"grey", MakePNG(4, 4, 8, 0, false, grey)},
	    {"4 bits", MakePNG(4, 4, 4, 3, false, std::vector<int>(16, 3), {})},
	};
	for (const Case &c : refused)
	{
		SCOPED_TRACE(c.What);
		FileReader reader;
		FPNGHandle *png = Open(c.Bytes, reader);
		ASSERT_NE(png, nullptr);
		EXPECT_EQ(MakePNGFileTexture(png, ""), nullptr);
		delete png;
	}

	std::vector<uint8_t> noEnd = MakePNG(4, 4, 8, 2, false, rgb);
	noEnd.resize(noEnd.size() - 12);
	std::vector<uint8_t> noData;
	noData.insert(noData.end(), noEnd.begin(), noEnd.begin() + 33);
	Chunk(noData, "IEND", {});
	std::vector<uint8_t> hugeText(noEnd.begin(), noEnd.begin() + 33);
	Chunk(hugeText, "tEXt", {'a', 0, 'b'}, 0xFFFFFFFFu);
	std::vector<uint8_t> longIEND = MakePNG(4, 4, 8, 2, false, rgb);
	longIEND[longIEND.size() - 9] = 1;
	const Case unopened[] = {
	    {"no IEND", noEnd},
	    {"no IDAT", noData},
	    {"tEXt longer than the file", hugeText},
	    {"IEND with data", longIEND},
	    {"not a PNG", std::vector<uint8_t>(64, 'x')},
	};
	for (const Case &c : unopened)
	{
		SCOPED_TRACE(c.What);
		FileReader reader;
		EXPECT_EQ(Open(c.Bytes, reader), nullptr);
		// The reader stays with the caller, still usable.
		ASSERT_TRUE(reader.isOpen());
		EXPECT_EQ(reader.Seek(0, SEEK_SET), 0);
		uint8_t first = 0;
		EXPECT_EQ(reader.Read(&first, 1), 1);
		EXPECT_EQ(first, c.Bytes[0]);
	}
}

TEST_F(ImageSources, APalettedPNGKeepsTheGamePalettesExactColoursEvenTheLast)
{
	// The test's game palette is a grey ramp, so every grey is one of its entries; 255 is the one
	// the nearest-colour search never picks. Entry 3 of the file's palette is fully transparent.
	const uint8_t greys[4] = {255, 254, 7, 200};
	std::vector<uint8_t> plte;
	for (uint8_t g : greys)
		plte.insert(plte.end(), {g, g, g});
	plte.insert(plte.end(), {100, 101, 99});
	std::vector<uint8_t> chunk, trns;
	Chunk(chunk, "PLTE", plte);
	Chunk(trns, "tRNS", {255, 255, 255, 0, 255});
	FImageSource *image =
	    Image({{"PICTURE", MakePNG(5, 1, 8, 3, false, {0, 1, 2, 3, 4}, {chunk, trns})}}, "PICTURE");
	ASSERT_NE(image, nullptr);
	const std::vector<uint8_t> px = image->GetPalettedPixels(ConvertNormal);
	ASSERT_EQ(px.size(), 5u);
	EXPECT_EQ(px[0], 255);
	EXPECT_EQ(px[1], 254);
	EXPECT_EQ(px[2], 7);
	EXPECT_EQ(px[3], 0);
	EXPECT_EQ(px[4], 100); // no exact entry: the nearest grey
}
