// The Smacker decoder on movies the tests write: SMK2 and SMK4 frames of the four block kinds
// with runs, palettes and 8- and 16-bit, mono and stereo audio decoded as ffmpeg decodes them,
// with absent trees and escape leaves; and the rules the decoder keeps on its own: the frame
// rates, the ring frame, the present-bit chain, palette-only frames, bad packets, a cut file, and
// a whole movie with its audio taken on a second thread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "framework/drawing2d/movies/smackerdecoder.h"
#include "framework/utility/printf.h"
#include "commandrun.h"
#include "skipunlessci.h"
#include "smkwriter.h"
#include "testhome.h"

namespace
{
	using namespace SmkWriter;

	// Text from the print hook piles up here until a test clears it, so a test clears it before
	// the step whose exact output it compares.
	std::string Printed;
	int Capture(int, const char *text)
	{
		// Appending, not assigning, keeps a message that arrives in several pieces comparable as
		// one string.
		Printed += text;
		return 0;
	}

	FileReader Reader(const std::vector<uint8_t> &file)
	{
		FileReader reader;
		reader.OpenMemoryArray(FileData(file.data(), file.size()));
		return reader;
	}

	using testsupport::CommandOutputBytes;

	bool HaveFfmpeg()
	{
		// The output is discarded and the exit status decides: a shell that finds no ffmpeg
		// returns non-zero, which counts as not installed.
		return system("ffmpeg -version >/dev/null 2>&1") == 0;
	}

	// One frame's block symbols: random runs of the four kinds (no skips in the first frame, whose
	// earlier picture ffmpeg does not define), some runs longer than the blocks left.
	std::vector<FSymbol> RandomBlocks(std::mt19937 &rng, int blocks, bool smk4, bool first, bool mapAbsent,
	                                  bool coloursAbsent)
	{
		std::vector<FSymbol> out;
		// 0x0102 stands twice, so it is drawn two times in six. Such repeats soon meet a recent
		// value, which the writer then codes through an escape leaf.
		const uint32_t colours[] = {0x0102, 0x0304, 0x0506, 0x0102, 0x2020, 0x7F01};
		int left = blocks;
		while (left > 0)
		{
			// Kind 2, the skip, is left out here, so the first frame codes every block itself.
			static const int firstKinds[] = {0, 1, 3};
			const int kind = first ? firstKinds[rng() % 3] : int(rng() % 4);
			// One draw in eight takes a long run, index 59 to 63; the others take index 0 to 5,
			// runs of 1 to 6 blocks.
			const int index = rng() % 8 == 0 ? 59 + int(rng() % 5) : int(rng() % 6);
			static const int runs[] = {1, 2, 3, 4, 5, 6};
			// The long runs double with the index: 59 gives 128 blocks, 60 gives 256 and 63 gives
			// 2048.
			const int run = index >= 59 ? 128 << (index - 59) : runs[index];
			// The symbol below still announces the whole run, but data is written for these n
			// blocks alone. With 192 blocks left and a run of 256, the decoder has to stop after
			// 192 or it reads bits that are not there.
			const int n = std::min(run, left);
			// The kind takes bits 0-1, the run index bits 2-7 and a fill's colour the bits from 8
			// up: kind 3 with index 1 and colour 2 is 0x207.
			uint32_t type = uint32_t(kind | (index << 2));
			if (kind == 3) type |= uint32_t(rng() % 4) << 8;
			out.push_back({TYPE, type});
			if (kind == 0)
				for (int b = 0; b < n; b++)
				{
					out.push_back({MCLR, coloursAbsent ? 0 : colours[rng() % 6]});
					// An absent tree can code nothing but 0, and the writer throws on any other
					// value. With the tree present, about a quarter of the maps are 0xF0F0, so
					// that its counts are uneven.
					out.push_back({MMAP, mapAbsent ? 0 : uint32_t(rng() % 4 == 0 ? 0xF0F0 : rng() & 0xFFFF)});
				}
			else if (kind == 1)
			{
				int mode = 0;
				// SMK2 has no mode bits and stays at mode 0. In SMK4 the mode is written once for
				// the whole run, and since the writer puts the lowest bit first, the value 2 in
				// two bits comes out as 0 then 1.
				if (smk4)
				{
					mode = int(rng() % 3);
					// A 1 bit for mode 1; 0 then 1 for mode 2; two 0 bits for mode 0.
					out.push_back({RAW, mode == 1 ? 1u : mode == 2 ? 2u : 0u, mode == 1 ? 1 : 2});
				}
				// A code holds two pixels, so 8 codes fill the 16 pixels of a block; the other
				// modes repeat pixels and need 2 or 4. A wrong number here would shift every later
				// symbol of the frame.
				const int codes = mode == 0 ? 8 : mode == 1 ? 2 : 4;
				for (int b = 0; b < n * codes; b++)
					out.push_back({FULL, uint32_t(rng() % 40) * 0x0301 + (rng() % 3 == 0 ? 0x0100 : 0)});
			}
			left -= n;
		}
		return out;
	}

	// Builds steps that cover the 256 entries exactly. The first frame gets Set steps alone, so
	// that no entry depends on a palette before it.
	std::vector<FPaletteStep> RandomPalette(std::mt19937 &rng, bool first)
	{
		std::vector<FPaletteStep> steps;
		int entry = 0;
		while (entry < 256)
		{
			const int choice = first ? 2 : int(rng() % 3);
			// Cut to the entries left: at entry 252 a step covers 4 at most. As count never
			// exceeds 8, a copy's source plus its count also stays within the 256 entries.
			const int count = std::min(256 - entry, 1 + int(rng() % 8));
			if (choice == 0)
				steps.push_back({FPaletteStep::Skip, count});
			else if (choice == 1)
				steps.push_back({FPaletteStep::Copy, count, int(rng() % (256 - count))});
			else
			{
				steps.push_back(
				    {FPaletteStep::Set, 1, 0, uint8_t(rng() % 64), uint8_t(rng() % 64), uint8_t(rng() % 64)});
				// A Set step covers one entry whatever count was drawn, so the addition at the end
				// of the loop must be passed over.
				entry++;
				continue;
			}
			entry += count;
		}
		return steps;
	}

	// A smooth signal with noise: interleaved, 16-bit signed or 8-bit unsigned.
	std::vector<int> RandomSamples(std::mt19937 &rng, int frames, bool stereo, bool sixteen, int phase)
	{
		std::vector<int> out;
		for (int i = 0; i < frames; i++)
			for (int ch = 0; ch < (stereo ? 2 : 1); ch++)
			{
				// The tone and noise stay within 0.625 of zero, so 16-bit samples keep within
				// 18750 and 8-bit ones between 66 and 190, and nothing overflows. The second
				// channel runs at another pitch, which gives its trees other differences than the
				// first's.
				const double v =
				    std::sin((i + phase) * (0.05 + 0.03 * ch)) * 0.6 + (int(rng() % 21) - 10) / 400.0;
				out.push_back(sixteen ? int(v * 30000) : 128 + int(v * 100));
			}
		return out;
	}

	// One kind of movie to generate; Name labels the failures of that case.
	struct FCase
	{
		const char *Name;
		bool Smk4, Stereo, Sixteen;
		uint32_t Flags;
		bool MapAbsent, ColoursAbsent;
		// Escape leaves of the FULL tree, 0 to 3; the other trees keep the writer's three.
		int FullEscapes;
	};

	FMovie RandomMovie(const FCase &c, uint32_t seed, int frames = 6)
	{
		// One generator feeds palettes, audio and blocks in turn, so a seed and a case give the
		// same movie on each run. An added or removed draw changes everything that comes after it.
		std::mt19937 rng(seed);
		FMovie movie;
		movie.Smk4 = c.Smk4;
		movie.Width = 64;
		movie.Height = 48;
		movie.Flags = c.Flags;
		movie.RateWords[0] = RateWord(22050, c.Stereo, c.Sixteen);
		// Trees must be marked absent before Build, which constructs and writes them by this flag;
		// RandomBlocks gets the same flags so that its symbols stay 0.
		movie.Trees[MMAP].Present = !c.MapAbsent;
		movie.Trees[MCLR].Present = !c.ColoursAbsent;
		movie.Trees[FULL].EscapeLeaves = c.FullEscapes;
		for (int f = 0; f < frames; f++)
		{
			FFrame frame;
			// Frame 0 has a palette in every movie; a later frame has one about half the time and
			// otherwise keeps the colours before it.
			if (f == 0 || rng() % 2) frame.Palette = PaletteRecord(RandomPalette(rng, f == 0));
			// The first packet is the longest: it sizes the track's buffer.
			frame.Audio[0] = AudioPacket(
			    RandomSamples(rng, f == 0 ? 900 : 700 + int(rng() % 200), c.Stereo, c.Sixteen, f * 900),
			    c.Stereo, c.Sixteen);
			// 64 x 48 pixels make 16 x 12 blocks of 4 x 4.
			frame.Video = RandomBlocks(rng, 16 * 12, c.Smk4, f == 0, c.MapAbsent, c.ColoursAbsent);
			movie.Frames.push_back(std::move(frame));
		}
		return movie;
	}

	std::filesystem::path WriteFile(const std::filesystem::path &home, const std::vector<uint8_t> &file)
	{
		const std::filesystem::path path = home / "movie.smk";
		// The stream is a temporary, destroyed at the end of this statement. That flushes and
		// closes the file before a command reads it.
		std::ofstream(path, std::ios::binary)
		    .write(reinterpret_cast<const char *>(file.data()), long(file.size()));
		return path;
	}
} // namespace

// Each case is built in memory, written out for ffmpeg, and decoded by both. Pictures and palettes
// are compared frame by frame, then the audio as one run of bytes.
TEST(SmackerDecoder, WrittenMoviesDecodeFrameForFrameAndSampleForSampleAsFfmpegDecodesThem)
{
	TARVEX_REQUIRE(HaveFfmpeg(), "ffmpeg is not installed");
	const FCase cases[] = {
	    {"SMK2 stereo 16-bit", false, true, true, 0, false, false, 3},
	    {"SMK4 stereo 16-bit", true, true, true, 0, false, false, 3},
	    {"SMK4 mono 8-bit, ring frame", true, false, false, 1, false, false, 1},
	    {"SMK2 stereo 8-bit, absent map and colour trees", false, true, false, 0, true, true, 0},
	    {"SMK4 mono 16-bit", true, false, true, 0, false, false, 2},
	};
	// Each case takes the next seed, so reordering the cases changes their movies. The seed has
	// already moved on when a seed file is named, which makes the names 1.smk to 5.smk.
	uint32_t seed = 115;
	for (const FCase &c : cases)
	{
		SCOPED_TRACE(c.Name);
		FMovie movie = RandomMovie(c, seed++);
		const std::vector<uint8_t> file = movie.Build();
		// These files are the fuzzer's seeds (fuzz/seeds/smacker), written again when this is set.
		if (const char *seeds = getenv("TARVEX_WRITE_SMK_SEEDS"))
			std::ofstream(std::filesystem::path(seeds) / (std::to_string(seed - 115) + ".smk"),
			              std::ios::binary)
			    .write(reinterpret_cast<const char *>(file.data()), long(file.size()));
		const std::filesystem::path home = testsupport::MakeHome("tarvex_smk_");
		const std::filesystem::path path = WriteFile(home, file);
		// With pal8, ffmpeg writes a frame as its colour indices followed by a palette of 256
		// entries of 4 bytes.
		const std::vector<uint8_t> frames =
		    CommandOutputBytes("ffmpeg -v error -i '" + path.string() + "' -an -f rawvideo -pix_fmt pal8 -");
		// Asking for s16le turns 8-bit tracks into 16-bit samples, the form in which our decoder
		// hands them out too.
		const std::vector<uint8_t> samples =
		    CommandOutputBytes("ffmpeg -v error -i '" + path.string() + "' -vn -f s16le -");
		// Removed before the first assertion, so a failure below leaves no directory behind.
		std::filesystem::remove_all(home);

		SmkRef smk = SmkOpenReader(Reader(file));
		ASSERT_TRUE(smk.valid);
		ASSERT_EQ(SmkFrameCount(smk), int(movie.Frames.size()));
		// 3072 indices and 1024 palette bytes make 4096 bytes a frame, 24576 for six frames.
		const size_t size = 64 * 48, stride = size + 1024;
		ASSERT_EQ(frames.size(), movie.Frames.size() * stride);
		std::vector<uint8_t> pixels(size), palette(768);
		for (size_t f = 0; f < movie.Frames.size(); f++)
		{
			ASSERT_EQ(SmkNextFrame(smk), int(f));
			SmkFramePixels(smk, pixels.data());
			SmkPalette(smk, palette.data());
			ASSERT_TRUE(std::equal(pixels.begin(), pixels.end(), frames.begin() + long(f * stride)))
			    << "frame " << f;
			for (int i = 0; i < 256; i++)
			{
				// ffmpeg's entries lie in memory as blue, green, red, alpha and ours as red,
				// green, blue, hence the crossed indices below.
				const uint8_t *theirs = frames.data() + f * stride + size + i * 4;
				ASSERT_EQ(palette[size_t(i * 3)], theirs[2]) << "frame " << f << " entry " << i;
				ASSERT_EQ(palette[size_t(i * 3 + 1)], theirs[1]);
				ASSERT_EQ(palette[size_t(i * 3 + 2)], theirs[0]);
			}
		}
		uint32_t rate, bufferSize;
		uint8_t channels;
		SmkTrackInfo(smk, 0, rate, channels, bufferSize);
		EXPECT_EQ(rate, 22050u);
		EXPECT_EQ(channels, c.Stereo ? 2 : 1);
		std::vector<uint8_t> packet(bufferSize), ours;
		// The audio is taken after all pictures were decoded and still starts at the first packet.
		// Every frame here carries a valid packet, so a return of 0 means the end of the track.
		while (uint32_t n = SmkAudio(smk, 0, packet.data()))
			ours.insert(ours.end(), packet.begin(), packet.begin() + n);
		// Guards the comparison below, which two empty results would pass.
		EXPECT_GT(ours.size(), 1000u);
		EXPECT_TRUE(ours == samples) << ours.size() << " bytes against ffmpeg's " << samples.size();
		SmkClose(smk);
		EXPECT_FALSE(smk.valid);
	}
}

TEST(SmackerRules, FrameRatesAndTheRingFrameComeFromTheHeader)
{
	const struct
	{
		// A positive field is milliseconds a frame, a negative one hundredths of a millisecond,
		// and 0 means 10 frames a second. So 40 gives 1000 / 40 = 25, and -6667 gives 100000 /
		// 6667 = 14.99, cut to 14.
		int32_t Field;
		int Fps;
	} rates[] = {{0, 10}, {-6667, 14}, {40, 25}, {100, 10}, {-10000, 10}};
	for (const auto &r : rates)
	{
		FMovie movie;
		movie.Rate = r.Field;
		movie.Frames.resize(2);
		// A single fill does not cover the 16 blocks of the default picture, which is enough here
		// as no frame is decoded.
		movie.Frames[0].Video = {{TYPE, 3}};
		movie.Frames[1].Video = {{TYPE, 3}};
		SmackerDecoder decoder;
		ASSERT_TRUE(decoder.Open(Reader(movie.Build())));
		EXPECT_EQ(decoder.FramesPerSecond(), r.Fps) << r.Field;
		EXPECT_EQ(decoder.FrameCount(), 2u);
	}
	// Flag bit 0: the header counts one frame less than the file holds.
	FMovie ring;
	ring.Flags = 1;
	ring.Frames.resize(3);
	for (FFrame &f : ring.Frames)
		f.Video = {{TYPE, 3 | (1 << 8)}};
	std::vector<uint8_t> file = ring.Build();
	// Signature, width and height take bytes 0 to 11, so byte 12 is the low byte of the frame
	// count: 3 - 1 = 2. The decoder has to add the ring frame back.
	EXPECT_EQ(file[12], 2);
	SmackerDecoder decoder;
	ASSERT_TRUE(decoder.Open(Reader(file)));
	EXPECT_EQ(decoder.FrameCount(), 3u);
}

TEST(SmackerRules, BlockKindsRunsAndAbsentTreesDecodeAsWritten)
{
	// 8 x 2 blocks: a fill run of 3 past nothing, a two-colour block from absent trees (colour 0
	// everywhere, reading no bits), a run of 2048 fills that stops at the last block.
	FMovie movie;
	movie.Width = 32;
	movie.Height = 8;
	movie.Trees[MMAP].Present = false;
	movie.Trees[MCLR].Present = false;
	movie.Frames.resize(2);
	// The first symbol, 0x70B, is kind 3, run index 2 (3 blocks) and colour 7; the last, 0x9FF, is
	// kind 3, run index 63 and colour 9. The two zeros between them add no bits to the stream.
	movie.Frames[0].Video = {
	    {TYPE, 3 | (2 << 2) | (7 << 8)}, {TYPE, 0}, {MCLR, 0}, {MMAP, 0}, {TYPE, 3 | (63 << 2) | (9 << 8)}};
	// Frame 1: skip 15 blocks, then one full SMK2 block: rows take pixels 2-3 from the first code.
	movie.Frames[1].Video = {{TYPE, 2 | (14 << 2)}, {TYPE, 1}};
	for (int r = 0; r < 4; r++)
	{
		// The low byte is the left pixel of a pair: row 0 codes 0x20, 0x21 and row 3 codes 0x26,
		// 0x27. Sixteen different values make any swap of pairs, bytes or rows visible.
		movie.Frames[1].Video.push_back({FULL, uint32_t(0x2120 + r * 0x202)});
		movie.Frames[1].Video.push_back({FULL, uint32_t(0x1110 + r * 0x202)});
	}
	SmackerDecoder decoder;
	ASSERT_TRUE(decoder.Open(Reader(movie.Build())));
	decoder.AdvanceFrame();
	// Taken once and read again after the second AdvanceFrame, so the test counts on the decoder
	// drawing both frames into the same buffer.
	const uint8_t *p = decoder.Pixels();
	for (int y = 0; y < 8; y++)
		for (int x = 0; x < 32; x++)
		{
			// Blocks count left to right, then down: pixel (13, 2) lies in block 3, the two-colour
			// one, and must be 0.
			const int block = (y / 4) * 8 + x / 4;
			const int want = block < 3 ? 7 : block == 3 ? 0 : 9;
			ASSERT_EQ(p[y * 32 + x], want) << x << "," << y;
		}
	decoder.AdvanceFrame();
	for (int r = 0; r < 4; r++)
	{
		// Block 15 is the last of the second block row: its corner is x 28, y 4.
		const uint8_t *row = p + (4 + r) * 32 + 28;
		EXPECT_EQ(row[0], 0x10 + r * 2);
		EXPECT_EQ(row[1], 0x11 + r * 2);
		EXPECT_EQ(row[2], 0x20 + r * 2);
		EXPECT_EQ(row[3], 0x21 + r * 2);
	}
	// Skipped blocks keep frame 0's pixels: block 0 its 7 and block 8 its 9.
	EXPECT_EQ(p[0], 7);
	EXPECT_EQ(p[4 * 32], 9);
}

TEST(SmackerRules, APaletteOnlyFrameChangesThePaletteAndLeavesThePicture)
{
	FMovie movie;
	movie.Frames.resize(2);
	// A skip step covers 128 entries at most, so the 255 entries after the first take two steps.
	movie.Frames[0].Palette = PaletteRecord(
	    {{FPaletteStep::Set, 1, 0, 63, 16, 1}, {FPaletteStep::Skip, 127}, {FPaletteStep::Skip, 128}});
	movie.Frames[0].Video = {{TYPE, 3 | (63 << 2) | (5 << 8)}};
	// Entry 0 keeps its colour, entries 1 and 2 copy the old entries 0 and 1.
	movie.Frames[1].Palette = PaletteRecord({{FPaletteStep::Skip, 1},
	                                         {FPaletteStep::Copy, 2, 0},
	                                         {FPaletteStep::Skip, 128},
	                                         {FPaletteStep::Skip, 125}});
	// The writer then adds no video bytes at all, which differs from a frame whose blocks are all
	// skips.
	movie.Frames[1].NoVideo = true;
	SmackerDecoder decoder;
	ASSERT_TRUE(decoder.Open(Reader(movie.Build())));
	decoder.AdvanceFrame();
	// Six-bit colours widen to eight as v * 4 + v / 16: 63 gives 255, 16 gives 65 and 1 gives 4.
	EXPECT_EQ(decoder.Palette()[0], 255);
	EXPECT_EQ(decoder.Palette()[1], 65);
	EXPECT_EQ(decoder.Palette()[2], 4);
	EXPECT_EQ(decoder.Palette()[3], 0);
	decoder.AdvanceFrame();
	EXPECT_EQ(decoder.CurrentFrame(), 2u);
	EXPECT_EQ(decoder.Palette()[0], 255);
	EXPECT_EQ(decoder.Palette()[3], 255);
	EXPECT_EQ(decoder.Palette()[5], 4);
	// Entry 2 takes the old entry 1, which was black. A copy that read the palette while it was
	// being changed would find 255 here, since entry 1 has just received entry 0's colour.
	EXPECT_EQ(decoder.Palette()[6], 0);
	EXPECT_EQ(decoder.Pixels()[100], 5);
}

TEST(SmackerRules, AudioTracksFollowThePresentChainAndRefuseBadPackets)
{
	FMovie movie;
	// Track 1 lacks the present bit, so track 2 counts as absent though it has it.
	movie.RateWords[0] = RateWord(11025, false, true);
	// Clears the present bit alone; the rate and format bits stay as they were.
	movie.RateWords[1] = RateWord(11025, false, true) & ~0x40000000u;
	movie.RateWords[2] = RateWord(11025, false, true);
	std::mt19937 rng(7);
	const std::vector<int> mono = RandomSamples(rng, 100, false, true, 0);
	const std::vector<int> stereo = RandomSamples(rng, 100, true, true, 0);
	movie.Frames.resize(4);
	movie.Frames[0].Audio[0] = AudioPacket(mono, false, true);
	movie.Frames[0].Audio[2] = AudioPacket(mono, false, true);
	// A stereo packet on a track whose rate word says mono.
	movie.Frames[1].Audio[0] = AudioPacket(stereo, true, true);
	// Without data the writer stops after the 32-bit size and the clear bit, which makes 5 bytes.
	movie.Frames[2].Audio[0] = AudioPacket(mono, false, true, false);
	// Also 5 bytes, but with the data bit set: it promises samples and has no room for them.
	movie.Frames[3].Audio[0] = {4, 0, 0, 0, 1};
	for (FFrame &f : movie.Frames)
		f.Video = {{TYPE, 3}};
	SmackerDecoder decoder;
	ASSERT_TRUE(decoder.Open(Reader(movie.Build())));
	EXPECT_EQ(decoder.TrackCount(), 1);
	std::vector<uint8_t> out(4096);
	EXPECT_EQ(decoder.TakeAudio(2, out.data()), 0u);
	Printed.clear();
	const PrintStringFunc old = SetPrintStringHook(Capture);
	// 100 mono samples of 2 bytes.
	EXPECT_EQ(decoder.TakeAudio(0, out.data()), 200u);
	// The second sample is the first one coded as a difference; the one before it is stored whole
	// as the base.
	EXPECT_EQ(int16_t(out[2] | (out[3] << 8)), mono[1]);
	// A refused packet is still used up, so each call here meets the next frame's packet.
	EXPECT_EQ(decoder.TakeAudio(0, out.data()), 0u);
	EXPECT_NE(Printed.find("SmackerDecoder::DecodeAudio() - Channels mismatch\n"), std::string::npos);
	Printed.clear();
	// The data bit clear: nothing, and no complaint.
	EXPECT_EQ(decoder.TakeAudio(0, out.data()), 0u);
	EXPECT_EQ(Printed, "");
	EXPECT_EQ(decoder.TakeAudio(0, out.data()), 0u);
	EXPECT_EQ(Printed, "SmackerDecoder::DecodeAudio() - Packet is too small\n");
	SetPrintStringHook(old);
	EXPECT_EQ(decoder.TakeAudio(0, nullptr), 0u);
}

TEST(SmackerRules, BadHeadersAndACutFileEndWithTheirMessages)
{
	Printed.clear();
	const PrintStringFunc old = SetPrintStringHook(Capture);
	FMovie movie;
	movie.Frames.resize(3);
	for (FFrame &f : movie.Frames)
		f.Video = {{TYPE, 3 | (63 << 2) | (1 << 8)}};
	std::vector<uint8_t> file = movie.Build();
	std::vector<uint8_t> bad = file;
	// The last byte of the signature, which tells SMK2 from SMK4.
	bad[3] = '3';
	EXPECT_FALSE(SmkOpenReader(Reader(bad)).valid);
	EXPECT_EQ(Printed, "SmackerDecoder::Open() - Unknown Smacker signature\n");
	Printed.clear();
	bad = file;
	// Bytes 12 to 15 now count 16,777,215 frames, and the ring flag in byte 20 adds one more.
	bad[12] = 0xFF, bad[13] = 0xFF, bad[14] = 0xFF, bad[15] = 0;
	bad[20] = 1;
	EXPECT_FALSE(SmkOpenReader(Reader(bad)).valid);
	EXPECT_EQ(Printed, "SmackerDecoder::Open() - Too many frames\n");
	// A side over the pictures' bound is refused before anything is allocated.
	bad = file;
	// Byte 6 is the third byte of the width, which grows from 16 to 65,552.
	bad[6] = 0x01;
	EXPECT_FALSE(SmkOpenReader(Reader(bad)).valid);
	// The last frame cut short ends the movie after the frames that are whole.
	Printed.clear();
	bad = file;
	// The size table still gives the last frame its full length, so reading it whole must fail.
	bad.resize(bad.size() - 2);
	SmackerDecoder decoder;
	ASSERT_TRUE(decoder.Open(Reader(bad)));
	// The third call is the one that fails. The frame count stays at 2 and the message appears
	// once.
	for (int f = 0; f < 3; f++)
		decoder.AdvanceFrame();
	EXPECT_EQ(decoder.CurrentFrame(), 2u);
	EXPECT_TRUE(decoder.Truncated());
	EXPECT_EQ(Printed, "Failed reading next frame\n");
	SetPrintStringHook(old);
}

TEST(SmackerRules, GotoFrameRewindsToThatFramesPicture)
{
	FMovie movie;
	movie.Frames.resize(4);
	// Each frame fills the whole picture with a colour of its own, 10 to 13, so one pixel tells
	// which frame is shown.
	for (int f = 0; f < 4; f++)
		movie.Frames[size_t(f)].Video = {{TYPE, 3 | (63 << 2) | uint32_t((10 + f) << 8)}};
	SmackerDecoder decoder;
	ASSERT_TRUE(decoder.Open(Reader(movie.Build())));
	for (int f = 0; f < 4; f++)
		decoder.AdvanceFrame();
	// Frame 1 lies behind the play position, so the decoder has to go back and decode up to it.
	// The current frame then reads 2, the number of frames decoded.
	decoder.GotoFrame(1);
	EXPECT_EQ(decoder.Pixels()[0], 11);
	EXPECT_EQ(decoder.CurrentFrame(), 2u);
}

TEST(SmackerThreads, AWholeMoviePlaysWithItsAudioTakenOnASecondThread)
{
	const FCase c = {"threads", true, true, true, 0, false, false, 3};
	FMovie movie = RandomMovie(c, 9, 24);
	const std::vector<uint8_t> file = movie.Build();
	// The audio of a decoder that plays it alone.
	std::vector<uint8_t> alone;
	{
		// AdvanceFrame is never called here: the audio is read without the video being decoded.
		SmackerDecoder decoder;
		ASSERT_TRUE(decoder.Open(Reader(file)));
		// The largest packet is 900 stereo 16-bit frames, 3600 bytes, so 8192 holds any of them.
		std::vector<uint8_t> packet(8192);
		while (uint32_t n = decoder.TakeAudio(0, packet.data()))
			alone.insert(alone.end(), packet.begin(), packet.begin() + n);
	}
	SmkRef smk = SmkOpenReader(Reader(file));
	ASSERT_TRUE(smk.valid);
	std::vector<uint8_t> taken;
	// From here both threads use the same movie, this one for audio and the main one for pictures.
	// The captured vectors are left alone by the main thread until the join.
	std::thread audio(
	    [&]()
	    {
		    std::vector<uint8_t> packet(8192);
		    while (uint32_t n = SmkAudio(smk, 0, packet.data()))
			    taken.insert(taken.end(), packet.begin(), packet.begin() + n);
	    });
	for (int f = 0; f < 24; f++)
		SmkNextFrame(smk);
	// Must come before taken is compared and before the movie is closed, since the thread uses
	// both.
	audio.join();
	EXPECT_EQ(SmkCurrentFrame(smk), 24);
	EXPECT_TRUE(taken == alone);
	SmkClose(smk);
}

TEST(SmackerRules, AudioTreesWithCodesLongerThanTheLookupDecodeTheirSamples)
{
	// Differences of k appear 2^(16 - k) times: a tree 16 codes deep.
	std::vector<int> samples = {128};
	// Each difference comes about half as often as the one before: 0 comes 32,769 times, 1 comes
	// 16,385 times, 15 twice and 16 once. The rarest thus end up deepest in the tree. Samples wrap
	// within a byte, as the writer's differences do, so a step from 255 to 0 still counts as 1.
	for (int k = 0; k <= 16; k++)
		for (int n = 0; n < (1 << (16 - k)) / 2 + 1; n++)
			samples.push_back((samples.back() + k) & 0xFF);
	FMovie movie;
	movie.RateWords[0] = RateWord(22050, false, false);
	movie.Frames.resize(1);
	movie.Frames[0].Audio[0] = AudioPacket(samples, false, false);
	movie.Frames[0].Video = {{TYPE, 3}};
	SmackerDecoder decoder;
	ASSERT_TRUE(decoder.Open(Reader(movie.Build())));
	// 8-bit samples come out as 16-bit ones, two bytes each.
	std::vector<uint8_t> out(samples.size() * 2);
	ASSERT_EQ(decoder.TakeAudio(0, out.data()), samples.size() * 2);
	// Unsigned samples are centred on 128 and scaled: 128 becomes 0, 129 becomes 256 and 0 becomes
	// -32768.
	for (size_t i = 0; i < samples.size(); i++)
		ASSERT_EQ(int16_t(out[i * 2] | (out[i * 2 + 1] << 8)), (samples[i] - 128) * 256) << i;
}
