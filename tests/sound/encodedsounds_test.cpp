// Encoded sound files (WAV, FLAC, Ogg Vorbis, Opus, MP3) made by each format's own encoder from
// one Freedoom sound and decoded through the sound engine's decoder, against each format's own
// command-line decoder; the loop tags and the sounds the decoder refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/sound/soundrenderer.h"
#include "musictest.h"
#include "testfiles.h"

namespace
{
	using testsupport::TempDir;

	bool RunQuiet(const std::string &command)
	{
		return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
	}

	std::vector<int16_t> ReadRaw16(const std::string &path)
	{
		std::vector<uint8_t> bytes = testsupport::ReadBytes(path);
		std::vector<int16_t> out(bytes.size() / 2);
		for (size_t i = 0; i < out.size(); i++)
			out[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
		return out;
	}

	// Float samples (opusdec's, whose own 16-bit output is soft-clipped) at the engine's scale.
	std::vector<int16_t> ReadRawFloat(const std::string &path)
	{
		std::vector<uint8_t> bytes = testsupport::ReadBytes(path);
		std::vector<int16_t> out(bytes.size() / 4);
		for (size_t i = 0; i < out.size(); i++)
		{
			float v;
			memcpy(&v, &bytes[4 * i], 4);
			out[i] = int16_t(std::clamp(std::lrint(double(v) * 32768.0), -32768L, 32767L));
		}
		return out;
	}

	std::vector<int16_t> Samples16(const FDecodedSound &sound)
	{
		std::vector<int16_t> out(sound.Samples.size() / 2);
		for (size_t i = 0; i < out.size(); i++)
			out[i] = int16_t(sound.Samples[2 * i] | sound.Samples[2 * i + 1] << 8);
		return out;
	}

	class EncodedSounds : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			std::vector<uint8_t> lump =
			    musictest::Lump(std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad", "DSPISTOL");
			ASSERT_GT(lump.size(), 8u);
			Rate = lump[2] | lump[3] << 8;
			uint32_t count = lump[4] | lump[5] << 8 | lump[6] << 16 | uint32_t(lump[7]) << 24;
			Pistol.assign(lump.begin() + 8, lump.begin() + 8 + count);
		}

		// The pistol as a 16-bit WAVE file written by sox.
		std::string Wave()
		{
			std::string raw = Dir.File("pistol.u8", Pistol);
			std::string wav = (Dir.Path / "pistol.wav").string();
			if (!RunQuiet("sox -t u8 -r " + std::to_string(Rate) + " -c 1 " + raw + " -b 16 " + wav))
				return {};
			return wav;
		}
		// Runs `command` with {in} the pistol's WAVE file and {out} the path `name` in the folder.
		std::string Encode(const std::string &name, std::string command)
		{
			std::string wav = Wave(), out = (Dir.Path / name).string();
			if (wav.empty()) return {};
			for (auto [key, value] : {std::pair<std::string, std::string>{"{in}", wav}, {"{out}", out}})
			{
				for (size_t at; (at = command.find(key)) != std::string::npos;)
					command.replace(at, key.size(), value);
			}
			return RunQuiet(command) ? out : std::string();
		}

		static inline std::vector<uint8_t> Pistol;
		static inline int Rate = 0;
		TempDir Dir;
	};

	struct Format
	{
		const char *File, *Encoder, *Decoder;
		int Tolerance; // the largest difference of a sample; -1: the difference's power within -40 dB
		int Rate;
	};

	// Each file is made by its format's own encoder from sox's WAVE file and decoded again by
	// that format's own command-line decoder into raw samples ({out}). libopus decodes the same
	// packets a little differently at 24 kHz through libsndfile than opusdec does, so Opus is held
	// to the difference's power, not to each sample.
	TEST_F(EncodedSounds, EachFormatDecodesAsItsOwnDecoderDecodesIt)
	{
		const Format formats[] = {
		    {"copy.wav", "cp {in} {out}", "sox {in} -t s16 {out}", 0, Rate},
		    {"pistol.flac", "flac -s -o {out} {in}",
		     "flac -d -s -f --force-raw-format --endian=little --sign=signed -o {out} {in}", 0, Rate},
		    {"pistol.ogg", "oggenc -Q -o {out} {in}", "oggdec -Q -R -o {out} {in}", 1, Rate},
		    {"pistol.opus", "opusenc --quiet {in} {out}", "opusdec --quiet --float --rate 24000 {in} {out}",
		     -1, 24000},
		    {"pistol.mp3", "lame --quiet {in} {out}", "mpg123 -q -O {out} {in}", 1, Rate},
		};
		for (const Format &f : formats)
		{
			SCOPED_TRACE(f.File);
			std::string file = Encode(f.File, f.Encoder);
			ASSERT_FALSE(file.empty());
			std::string raw = (Dir.Path / "decoded.raw").string(), decode = f.Decoder;
			decode.replace(decode.find("{in}"), 4, file);
			decode.replace(decode.find("{out}"), 5, raw);
			ASSERT_TRUE(RunQuiet(decode));
			std::vector<uint8_t> bytes = testsupport::ReadBytes(file);
			FDecodedSound sound;
			ASSERT_TRUE(S_DecodeSound(bytes.data(), int(bytes.size()), -1, -1, sound));
			EXPECT_EQ(sound.Rate, f.Rate);
			EXPECT_EQ(sound.Channels, 1);
			EXPECT_EQ(sound.Bits, 16);
			std::vector<int16_t> ours = Samples16(sound);
			std::vector<int16_t> theirs = strstr(f.Decoder, "--float") ? ReadRawFloat(raw) : ReadRaw16(raw);
			ASSERT_EQ(ours.size(), theirs.size());
			int worst = 0;
			size_t where = 0;
			double error = 0, signal = 0;
			for (size_t i = 0; i < ours.size(); i++)
			{
				const int diff = std::abs(ours[i] - theirs[i]);
				if (diff > worst) where = i;
				worst = std::max(worst, diff);
				error += double(diff) * diff;
				signal += double(theirs[i]) * theirs[i];
			}
			if (f.Tolerance >= 0)
				EXPECT_LE(worst, f.Tolerance)
				    << "sample " << where << ": " << ours[where] << " against " << theirs[where];
			else
				EXPECT_LE(std::sqrt(error / signal), 0.01);
			// Untagged: the whole sound is its loop.
			EXPECT_TRUE(sound.HasLoop);
			EXPECT_EQ(sound.LoopStart, 0);
			EXPECT_EQ(sound.LoopEnd, int(ours.size()));
		}
	}

	TEST_F(EncodedSounds, AWaveFileHoldsTheDoomSamplesWidenedToSixteenBits)
	{
		std::vector<uint8_t> bytes = testsupport::ReadBytes(Wave());
		FDecodedSound sound;
		ASSERT_TRUE(S_DecodeSound(bytes.data(), int(bytes.size()), -1, -1, sound));
		std::vector<int16_t> ours = Samples16(sound);
		ASSERT_EQ(ours.size(), Pistol.size());
		for (size_t i = 0; i < ours.size(); i++)
			ASSERT_EQ(ours[i], (int(Pistol[i]) - 128) * 256) << i;
	}

	TEST_F(EncodedSounds, LoopTagsAreLoopPointsAndGivenPointsWin)
	{
		struct Case
		{
			const char *Tags;
			int GivenStart, GivenEnd;
			bool Loops;
			int Start, End; // -1: the sound's length
		};
		const Case cases[] = {
		    {"-c LOOP_START=100 -c LOOP_END=2000", -1, -1, true, 100, 2000},
		    {"-c LOOPSTART=300 -c LOOPLENGTH=500", -1, -1, true, 300, 800},
		    {"-c LOOP_START=250", -1, -1, true, 250, -1},
		    {"-c LOOP_START=99999999", -1, -1, true, 0, -1},
		    {"-c LOOP_START=100 -c LOOP_END=2000", 10, 20, true, 10, 20},
		    {"-c LOOP_START=2000 -c LOOP_END=100", -1, -1, false, 0, 0},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.Tags);
			std::vector<uint8_t> bytes = testsupport::ReadBytes(
			    Encode("tagged.ogg", std::string("oggenc -Q ") + c.Tags + " -o {out} {in}"));
			ASSERT_FALSE(bytes.empty());
			FDecodedSound sound;
			ASSERT_TRUE(S_DecodeSound(bytes.data(), int(bytes.size()), c.GivenStart, c.GivenEnd, sound));
			int frames = int(sound.Samples.size() / 2);
			EXPECT_EQ(sound.HasLoop, c.Loops);
			if (!c.Loops) continue;
			EXPECT_EQ(sound.LoopStart, c.Start);
			EXPECT_EQ(sound.LoopEnd, c.End < 0 ? frames : c.End);
		}
	}

	TEST_F(EncodedSounds, DataNoDecoderKnowsAndEmptyFilesGiveNoSound)
	{
		std::vector<uint8_t> noise(4000);
		for (size_t i = 0; i < noise.size(); i++)
			noise[i] = uint8_t(i * 2654435761u >> 13);
		FDecodedSound sound;
		EXPECT_FALSE(S_DecodeSound(noise.data(), int(noise.size()), -1, -1, sound));
		std::vector<uint8_t> empty = testsupport::ReadBytes(Encode("empty.wav", "sox {in} {out} trim 0 0"));
		ASSERT_FALSE(empty.empty());
		EXPECT_FALSE(S_DecodeSound(empty.data(), int(empty.size()), -1, -1, sound));
		// Three channels are none of the buffered formats.
		std::vector<uint8_t> bytes =
		    testsupport::ReadBytes(Encode("three.wav", "sox -M {in} {in} {in} {out}"));
		EXPECT_FALSE(S_DecodeSound(bytes.data(), int(bytes.size()), -1, -1, sound));
	}
} // namespace
