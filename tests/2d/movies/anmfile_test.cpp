// The large-page animation reader on files the tests write: its refusals, each operation form,
// the palette's byte order, the frame steps forward and back, records past a page's bytes, and
// whole animations decoded frame for frame as ffmpeg decodes them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "framework/textures/anmfile.h"
#include "lpfwriter.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	constexpr size_t Picture = 320 * 200;

	std::vector<uint8_t> GreyPalette()
	{
		std::vector<uint8_t> palette(768);
		for (int i = 0; i < 256; i++)
			palette[3 * i] = uint8_t(i), palette[3 * i + 1] = uint8_t(255 - i),
			            palette[3 * i + 2] = uint8_t(i / 2);
		return palette;
	}

	// A record of `ops` followed by the end operation.
	LpfWriter::FRecord Ops(std::vector<uint8_t> ops)
	{
		ops.insert(ops.end(), {0x80, 0, 0});
		return {ops, {}};
	}

	std::vector<uint8_t> Frame(FAnmFile &anm, unsigned n)
	{
		const uint8_t *p = anm.DecodeFrame(n);
		return std::vector<uint8_t>(p, p + Picture);
	}

	bool HaveFfmpeg()
	{
		return system("ffmpeg -version >/dev/null 2>&1") == 0;
	}

	// ffmpeg's frames of a file as palette indices, each followed by its 1024-byte palette.
	std::vector<uint8_t> FfmpegPal8(const std::filesystem::path &file)
	{
		const std::string cmd = "ffmpeg -v error -i '" + file.string() + "' -f rawvideo -pix_fmt pal8 -";
		std::vector<uint8_t> out;
		FILE *p = popen(cmd.c_str(), "r");
		if (p == nullptr) return out;
		uint8_t buffer[65536];
		size_t n;
		while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0)
			out.insert(out.end(), buffer, buffer + n);
		pclose(p);
		return out;
	}
} // namespace

TEST(AnmFile, OpenRefusesShortFilesWrongMagicNoRecordsAndDescriptorsPastTheEnd)
{
	FAnmFile anm;
	std::vector<uint8_t> good = LpfWriter::Build(GreyPalette(), {Ops({0, 10, 7})});
	EXPECT_EQ(anm.Open(good.data(), int(good.size())), 0);
	EXPECT_EQ(anm.RecordCount(), 1);
	EXPECT_EQ(anm.Open(good.data(), 1023), -1);
	std::vector<uint8_t> magic = good;
	magic[3] = 'X';
	EXPECT_EQ(anm.Open(magic.data(), int(magic.size())), -1);
	std::vector<uint8_t> none = good;
	LpfWriter::Put16(none, 8, 0);
	EXPECT_EQ(anm.Open(none.data(), int(none.size())), -1);
	// Pages whose descriptors would lie past the buffer: the size check of the format, and the
	// palette and descriptors that must be inside it.
	std::vector<uint8_t> pages = good;
	LpfWriter::Put16(pages, 6, 200);
	EXPECT_EQ(anm.Open(pages.data(), 2000), -2);
	EXPECT_EQ(anm.Open(good.data(), 1100), -2);
}

TEST(AnmFile, EachOperationPaintsWhatItSaysAndThePaletteTurnsToRedGreenBlue)
{
	std::vector<uint8_t> palette(768, 0);
	palette[3 * 5] = 30, palette[3 * 5 + 1] = 20, palette[3 * 5 + 2] = 10;
	std::vector<LpfWriter::FRecord> records = {
	    // A fill of 3, a copy of 2, a short skip of 2, a long fill, a long copy, a long skip and a
	    // fill that shows the skip left its pixels alone.
	    Ops({0,    3,    9, 2, 1, 2,    0x82, 0x80, 0x05, 0xC0, 7, 0x80,
	         0x03, 0x80, 4, 5, 6, 0x80, 0x00, 0x01, 0,    2,    8}),
	};
	// Extra data of an odd length is passed over with its pad byte.
	records[0].Extra = {0x80, 0, 0};
	std::vector<uint8_t> file = LpfWriter::Build(palette, records);
	FAnmFile anm;
	ASSERT_EQ(anm.Open(file.data(), int(file.size())), 0);
	EXPECT_EQ(anm.Palette()[15], 30);
	EXPECT_EQ(anm.Palette()[16], 20);
	EXPECT_EQ(anm.Palette()[17], 10);
	const std::vector<uint8_t> frame = Frame(anm, 1);
	const std::vector<uint8_t> head(frame.begin(), frame.begin() + 15);
	EXPECT_EQ(head, (std::vector<uint8_t>{9, 9, 9, 1, 2, 0, 0, 7, 7, 7, 7, 7, 4, 5, 6}));
	EXPECT_EQ(frame[15 + 255], 0);
	EXPECT_EQ(frame[15 + 256], 8);
	EXPECT_EQ(frame[15 + 257], 8);
	EXPECT_EQ(frame[15 + 258], 0);
}

TEST(AnmFile, FramesGoForwardRecordByRecordAndBackFromTheFirst)
{
	// Record 0 paints pixel 0 with 1; record r (1..3) adds r at pixel r and overwrites pixel 0.
	std::vector<LpfWriter::FRecord> records = {Ops({0, 4, 1})};
	for (uint8_t r = 1; r <= 3; r++)
		records.push_back(Ops({1, uint8_t(10 * r), uint8_t(0x80 | (r - 1)), 1, r}));
	// Three records to a page: record 3 is on the second page.
	std::vector<uint8_t> file = LpfWriter::Build(GreyPalette(), records, 3);
	FAnmFile anm;
	ASSERT_EQ(anm.Open(file.data(), int(file.size())), 0);
	auto head = [&](unsigned n)
	{
		const std::vector<uint8_t> f = Frame(anm, n);
		return std::vector<uint8_t>(f.begin(), f.begin() + 4);
	};
	EXPECT_EQ(head(1), (std::vector<uint8_t>{1, 1, 1, 1}));
	EXPECT_EQ(head(3), (std::vector<uint8_t>{20, 1, 2, 1}));
	EXPECT_EQ(head(4), (std::vector<uint8_t>{30, 1, 2, 3}));
	// Back to frame 2: record 0 paints all four again, then record 1.
	EXPECT_EQ(head(2), (std::vector<uint8_t>{10, 1, 1, 1}));
}

TEST(AnmFile, ARecordPastItsPagesBytesOrTheFilesEndPaintsNothing)
{
	std::vector<uint8_t> file = LpfWriter::Build(GreyPalette(), {Ops({0, 4, 1}), Ops({0, 4, 2})});
	// The page says its records hold only the first one's bytes.
	const unsigned first = 4 + 3 + 3;
	LpfWriter::Put16(file, 1280 + 4, first);
	FAnmFile anm;
	ASSERT_EQ(anm.Open(file.data(), int(file.size())), 0);
	EXPECT_EQ(Frame(anm, 2)[0], 1);
	// A file cut inside a record's operations stops it where the bytes end.
	std::vector<uint8_t> cut = LpfWriter::Build(GreyPalette(), {Ops({5, 1, 2, 3, 4, 5})});
	cut.resize(cut.size() - 6);
	FAnmFile cutanm;
	ASSERT_EQ(cutanm.Open(cut.data(), int(cut.size())), 0);
	const std::vector<uint8_t> frame = Frame(cutanm, 1);
	EXPECT_EQ(frame[0], 1);
	EXPECT_EQ(frame[1], 2);
	EXPECT_EQ(frame[2], 0);
	// A fill past the picture's end stops at it.
	std::vector<uint8_t> over =
	    LpfWriter::Build(GreyPalette(), {Ops({0x80, 0xFF, 0x7F, 0x80, 0x18, 0x79, 0x80, 0xF4, 0xC1, 9})});
	ASSERT_EQ(anm.Open(over.data(), int(over.size())), 0);
	EXPECT_EQ(Frame(anm, 1)[Picture - 1], 9);
}

TEST(AnmFile, WrittenAnimationsDecodeFrameForFrameAsFfmpegDecodesThem)
{
	TARVEX_REQUIRE(HaveFfmpeg(), "ffmpeg is not installed");
	std::mt19937 rng(89);
	std::vector<std::vector<uint8_t>> frames;
	std::vector<uint8_t> picture(Picture);
	// A first picture of noise, runs and bands; then frames that change stripes, blocks and single
	// pixels of it.
	for (size_t i = 0; i < Picture; i++)
		picture[i] = (i / 320) % 40 < 10 ? uint8_t(rng() % 256) : uint8_t((i / 777) % 256);
	frames.push_back(picture);
	for (int f = 1; f < 8; f++)
	{
		for (int k = 0; k < 40; k++)
		{
			const size_t at = rng() % (Picture - 700);
			const size_t length = 1 + rng() % 600;
			const uint8_t value = uint8_t(rng());
			for (size_t i = 0; i < length; i++)
				picture[at + i] = (k & 1) ? value : uint8_t(rng());
		}
		frames.push_back(picture);
	}
	std::vector<LpfWriter::FRecord> records;
	std::vector<uint8_t> before(Picture, 0);
	for (const std::vector<uint8_t> &frame : frames)
	{
		records.push_back({LpfWriter::EncodeDifference(before, frame), {}});
		before = frame;
	}
	std::vector<uint8_t> palette(768);
	for (size_t i = 0; i < palette.size(); i++)
		palette[i] = uint8_t(rng());
	const std::vector<uint8_t> file = LpfWriter::Build(palette, records, 2);

	const std::filesystem::path home = testsupport::MakeHome("tarvex_anmfile_");
	const std::filesystem::path path = home / "movie.anm";
	std::ofstream(path, std::ios::binary)
	    .write(reinterpret_cast<const char *>(file.data()), long(file.size()));
	const std::vector<uint8_t> theirs = FfmpegPal8(path);
	std::filesystem::remove_all(home);

	const size_t stride = Picture + 1024;
	ASSERT_EQ(theirs.size(), frames.size() * stride);
	FAnmFile anm;
	ASSERT_EQ(anm.Open(file.data(), int(file.size())), 0);
	for (size_t f = 0; f < frames.size(); f++)
	{
		const std::vector<uint8_t> mine = Frame(anm, unsigned(f + 1));
		EXPECT_EQ(mine, frames[f]) << "frame " << f + 1;
		const std::vector<uint8_t> indices(theirs.begin() + long(f * stride),
		                                   theirs.begin() + long(f * stride + Picture));
		EXPECT_EQ(mine, indices) << "frame " << f + 1;
		// ffmpeg's palette entries are blue, green, red, alpha.
		const uint8_t *pal = theirs.data() + f * stride + Picture;
		int wrong = 0;
		for (int i = 0; i < 256; i++)
			wrong += pal[4 * i + 2] != anm.Palette()[3 * i] || pal[4 * i + 1] != anm.Palette()[3 * i + 1] ||
			         pal[4 * i] != anm.Palette()[3 * i + 2];
		EXPECT_EQ(wrong, 0) << "frame " << f + 1;
	}
}
