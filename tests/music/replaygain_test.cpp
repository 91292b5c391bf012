// The replay-gain analysis against an independent ReplayGain 1.0 implementation (libreplaygain)
// on tones, noise and rendered Freedoom songs, and against what the measure itself promises:
// pink noise at -20 dB full scale plays 6 dB below the 89 dB reference, the gain follows the level
// decibel for decibel, and rates, channel counts and short inputs it cannot measure are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

#include "framework/music/replaygainanalysis.h"
#include "kmusic/kmusic.h"
#include "musictest.h"
#include "skipunlessci.h"
#include "wavefile.h"

#ifdef TARVEX_HAVE_LIBREPLAYGAIN
#include <replaygain/gain_analysis.h>
#endif

namespace
{
	struct Signal
	{
		long Rate;
		std::vector<float> Left, Right; // Right empty for mono
	};

	double Analyse(const Signal &s)
	{
		FReplayGainState *state = ReplayGainAlloc();
		EXPECT_EQ(ReplayGainInit(state, s.Rate), 1);
		EXPECT_EQ(ReplayGainAnalyze(state, s.Left.data(), s.Right.empty() ? nullptr : s.Right.data(),
		                            s.Left.size(), s.Right.empty() ? 1 : 2),
		          1);
		double gain = ReplayGainTitle(state);
		ReplayGainFree(state);
		return gain;
	}

	Signal Tone(long rate, double hz, double amplitude, double seconds)
	{
		Signal s{rate, {}, {}};
		const size_t n = size_t(rate * seconds);
		for (size_t i = 0; i < n; ++i)
			s.Left.push_back(float(amplitude * std::sin(2 * M_PI * hz * double(i) / double(rate))));
		s.Right = s.Left;
		return s;
	}

	// White noise through a pink (1/f) filter of first-order sections, flat to within a tenth of a
	// decibel from 10 Hz up, scaled to the given RMS.
	std::vector<float> PinkNoise(size_t n, double rms, unsigned seed)
	{
		std::mt19937 rng(seed);
		std::normal_distribution<double> white(0, 1);
		double b[7] = {};
		std::vector<double> v(n);
		double sum = 0;
		for (size_t i = 0; i < n; ++i)
		{
			const double w = white(rng);
			b[0] = 0.99886 * b[0] + w * 0.0555179;
			b[1] = 0.99332 * b[1] + w * 0.0750759;
			b[2] = 0.96900 * b[2] + w * 0.1538520;
			b[3] = 0.86650 * b[3] + w * 0.3104856;
			b[4] = 0.55000 * b[4] + w * 0.5329522;
			b[5] = -0.7616 * b[5] - w * 0.0168980;
			v[i] = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362;
			b[6] = w * 0.115926;
			sum += v[i] * v[i];
		}
		const double scale = rms / std::sqrt(sum / double(n));
		std::vector<float> out(n);
		for (size_t i = 0; i < n; ++i)
			out[i] = float(v[i] * scale);
		return out;
	}

	Signal Pink(long rate, double rms, double seconds)
	{
		const size_t n = size_t(rate * seconds);
		return Signal{rate, PinkNoise(n, rms, 1), PinkNoise(n, rms, 2)};
	}

	// -20 dB of a full-scale sine's RMS.
	constexpr double MinusTwentyDbfs = 32767 * M_SQRT1_2 * 0.1;

	TEST(ReplayGainAnalysis, PinkNoiseAtMinusTwentyDbfsGetsSixDecibels)
	{
		// The reference sound level is 89 dB, and pink noise at -20 dB full scale is calibrated to
		// 83 dB: its gain is +6 dB. The 95th percentile of 50 ms windows and the fitted weighting
		// move the measure a little (6.6 dB here), so the result lies within a decibel.
		for (long rate : {44100L, 48000L})
			EXPECT_NEAR(Analyse(Pink(rate, MinusTwentyDbfs, 20)), 6.0, 1.0) << rate;
	}

	TEST(ReplayGainAnalysis, TheGainFollowsTheLevelAndIgnoresHowTheSamplesArrive)
	{
		for (double hz : {100.0, 1000.0, 5000.0})
		{
			const Signal loud = Tone(44100, hz, 20000, 3);
			const Signal quiet = Tone(44100, hz, 2000, 3);
			const double g = Analyse(loud);
			EXPECT_NEAR(Analyse(quiet) - g, 20.0, 0.011) << hz;
			// Mono counts as the same signal on both sides.
			EXPECT_DOUBLE_EQ(Analyse(Signal{44100, loud.Left, {}}), g) << hz;
			// Fed in pieces of odd sizes, the filters and the windows carry over.
			FReplayGainState *state = ReplayGainAlloc();
			ASSERT_EQ(ReplayGainInit(state, 44100), 1);
			for (size_t at = 0; at < loud.Left.size(); at += 1237)
			{
				const size_t n = std::min<size_t>(1237, loud.Left.size() - at);
				ASSERT_EQ(ReplayGainAnalyze(state, loud.Left.data() + at, loud.Right.data() + at, n, 2), 1);
			}
			EXPECT_DOUBLE_EQ(ReplayGainTitle(state), g) << hz;
			// The title starts the next measure afresh.
			ASSERT_EQ(ReplayGainAnalyze(state, loud.Left.data(), loud.Right.data(), loud.Left.size(), 2), 1);
			EXPECT_DOUBLE_EQ(ReplayGainTitle(state), g) << hz;
			ReplayGainFree(state);
		}
		// Where the contour lies lower, the same level needs more gain.
		EXPECT_GT(Analyse(Tone(44100, 60, 20000, 3)), Analyse(Tone(44100, 3500, 20000, 3)) + 15);
	}

	TEST(ReplayGainAnalysis, OtherRatesChannelCountsAndShortInputsGiveNoGain)
	{
		FReplayGainState *state = ReplayGainAlloc();
		EXPECT_EQ(ReplayGainInit(state, 45000), 0);
		EXPECT_EQ(ReplayGainInit(state, 44100), 1);
		const Signal s = Tone(44100, 440, 10000, 0.04); // less than one 50 ms window
		EXPECT_EQ(ReplayGainAnalyze(state, s.Left.data(), s.Right.data(), s.Left.size(), 3), 0);
		EXPECT_EQ(ReplayGainAnalyze(state, s.Left.data(), s.Right.data(), s.Left.size(), 2), 1);
		EXPECT_EQ(ReplayGainTitle(state), REPLAYGAIN_NOT_ENOUGH_SAMPLES);
		ReplayGainFree(state);
		for (long rate : {96000L, 88200L, 64000L, 48000L, 49716L, 44100L, 32000L, 24000L, 22050L, 16000L,
		                  12000L, 11025L, 11111L, 8000L, 18900L, 37800L})
		{
			FEqualLoudnessFilter filter;
			ASSERT_TRUE(DesignEqualLoudnessFilter(rate, filter)) << rate;
			// The high-pass at 150 Hz blocks DC: its numerator sums to zero.
			EXPECT_NEAR(filter.Butter[0] + filter.Butter[2] + filter.Butter[4], 0, 1e-12) << rate;
			// Every design is usable: a tone's gain is finite and in the histogram's range.
			const double g = Analyse(Tone(rate, 1000, 10000, 1));
			EXPECT_TRUE(std::isfinite(g) && g > -56 && g < 65) << rate << " " << g;
		}
	}

#ifdef TARVEX_HAVE_LIBREPLAYGAIN
	// Debian's libreplaygain (the analysis as a library) reports the 95th-percentile loudness of
	// its title in dB; the gain is the 64.82 dB reference minus that.
	double Reference(const Signal &s)
	{
		EXPECT_EQ(gain_init_analysis(s.Rate), INIT_GAIN_ANALYSIS_OK);
		std::vector<double> l(s.Left.begin(), s.Left.end()), r(s.Right.begin(), s.Right.end());
		// It takes a few thousand samples a call.
		for (size_t at = 0; at < l.size(); at += 4096)
		{
			const size_t n = std::min<size_t>(4096, l.size() - at);
			EXPECT_EQ(gain_analyze_samples(l.data() + at, r.empty() ? nullptr : r.data() + at, n,
			                               r.empty() ? 1 : 2),
			          GAIN_ANALYSIS_OK);
		}
		return 64.82 - gain_get_title();
	}

	TEST(ReplayGainAnalysis, TonesAndNoiseGetTheReferenceAnalysissGain)
	{
		std::mt19937 rng(3);
		std::normal_distribution<double> white(0, 3000);
		for (long rate : {44100L, 48000L, 32000L})
		{
			for (double hz : {30.0, 100.0, 440.0, 1000.0, 3000.0, 6000.0, 10000.0, 15000.0})
				EXPECT_NEAR(Analyse(Tone(rate, hz, 12000, 2)), Reference(Tone(rate, hz, 12000, 2)), 0.011)
				    << rate << " Hz, a tone of " << hz;
			Signal noise{rate, {}, {}};
			for (long i = 0; i < rate * 5; ++i)
			{
				noise.Left.push_back(float(white(rng)));
				noise.Right.push_back(float(white(rng)));
			}
			EXPECT_NEAR(Analyse(noise), Reference(noise), 0.011) << rate << " Hz, white noise";
			const Signal pink = Pink(rate, MinusTwentyDbfs, 10);
			EXPECT_NEAR(Analyse(pink), Reference(pink), 0.011) << rate << " Hz, pink noise";
			const Signal mono{rate, pink.Left, {}};
			EXPECT_NEAR(Analyse(mono), Reference(mono), 0.011) << rate << " Hz, mono pink noise";
		}
	}

	// Freedoom's songs as FluidSynth renders them: the same gain as the reference analysis of the
	// same samples.
	TEST(ReplayGainAnalysis, FreedoomSongsGetTheReferenceAnalysissGain)
	{
		const char *font = "/usr/share/sounds/sf2/TimGM6mb.sf2";
		TARVEX_REQUIRE(std::filesystem::exists(font), font << " is missing");
		KMusic_SetCallbacks(nullptr);
		struct Song
		{
			const char *Wad, *Lump;
		};
		for (Song song : {Song{"freedoom2.wad", "D_RUNNIN"}, Song{"freedoom1.wad", "D_E1M1"},
		                  Song{"freedm.wad", "D_DM2TTL"}})
		{
			const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + song.Wad;
			TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
			const auto lump = musictest::Lump(wad, song.Lump);
			ASSERT_FALSE(lump.empty()) << song.Lump;
			// The first minute of each, as the player streams it: the gain of a song's opening is
			// as good a check as the whole, and the unoptimised build renders slowly.
			KMusicSong playing = KMusic_OpenSong(musictest::ReaderOver(lump), KMUSIC_DEV_FLUIDSYNTH, font);
			ASSERT_NE(playing, nullptr) << KMusic_GetLastError();
			ASSERT_TRUE(KMusic_Start(playing, 0, false));
			KMusicStreamInfo info;
			KMusic_GetStreamInfo(playing, &info);
			ASSERT_EQ(std::abs(info.NumChannels), 2);
			Signal s{info.SampleRate, {}, {}};
			std::vector<uint8_t> buffer(size_t(info.BufferSize));
			while (s.Left.size() < size_t(info.SampleRate) * 60 &&
			       KMusic_FillStream(playing, buffer.data(), info.BufferSize))
			{
				const auto *f = reinterpret_cast<const float *>(buffer.data());
				const auto *h = reinterpret_cast<const int16_t *>(buffer.data());
				const size_t values = buffer.size() / (info.NumChannels > 0 ? 4 : 2);
				for (size_t i = 0; i + 1 < values; i += 2)
				{
					s.Left.push_back(info.NumChannels > 0 ? f[i] * 32768.f : h[i]);
					s.Right.push_back(info.NumChannels > 0 ? f[i + 1] * 32768.f : h[i + 1]);
				}
			}
			KMusic_Close(playing);
			EXPECT_NEAR(Analyse(s), Reference(s), 0.011) << song.Lump;
		}
	}
#endif
} // namespace
