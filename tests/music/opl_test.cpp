// The OPL device: notes of an instrument the test writes measured against the chip's pitch and
// level rules (frequency of a note and its bend, 0.75 dB attenuation steps, the OPL3's output
// bits), and Freedoom's song through Freedoom's own GENMIDI on each core and chip count.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "kmusic/kmusic.h"
#include "musictest.h"
#include "skipunlessci.h"

namespace
{
	enum
	{
		KEY_OPL_NUMCHIPS = 15,
		KEY_OPL_CORE = 16,
		KEY_OPL_FULLPAN = 17,
	};
	const int Cores[] = {0, 1, 2}; // MAME, DOSBox, Nuked

	// GENMIDI after its header: every instrument a sine carrier at full level with a silent
	// modulator; percussion instruments (128 on) are fixed at note 57.
	std::vector<uint8_t> SineGenMidi()
	{
		std::vector<uint8_t> g(175 * 36 + 175 * 32, 0);
		for (int i = 0; i < 175; i++)
		{
			uint8_t *d = g.data() + i * 36;
			d[0] = i >= 128 ? 1 : 0; // fixed pitch
			d[2] = 128;
			d[3] = 57;
			uint8_t *v = d + 4;
			// modulator: multiple 1, level 63 (silent)
			v[0] = 0x01, v[1] = 0xF0, v[2] = 0x00, v[3] = 0, v[4] = 0, v[5] = 63;
			v[6] = 0x00; // FM connection, no feedback
			// carrier: sustained, multiple 1, fastest attack, no decay, sustain level 0, release 15
			v[7] = 0x21, v[8] = 0xF0, v[9] = 0x0F, v[10] = 0, v[11] = 0, v[12] = 0;
		}
		return g;
	}

	// A type 0 MIDI file at 96 ticks to the half second (the default tempo).
	struct MidiWriter
	{
		std::vector<uint8_t> Track;
		uint32_t Last = 0;
		void At(uint32_t tick, std::initializer_list<uint8_t> bytes)
		{
			uint32_t delta = tick - Last;
			Last = tick;
			uint8_t buf[5];
			int n = 0;
			buf[n++] = uint8_t(delta & 0x7F);
			while (delta >>= 7)
				buf[n++] = uint8_t(0x80 | (delta & 0x7F));
			while (n > 0)
				Track.push_back(buf[--n]);
			Track.insert(Track.end(), bytes);
		}
		std::vector<uint8_t> File()
		{
			std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
			At(Last, {0xFF, 0x2F, 0});
			uint32_t n = uint32_t(Track.size());
			f.insert(f.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
			f.insert(f.end(), Track.begin(), Track.end());
			return f;
		}
	};

	struct MemoryReader
	{
		std::vector<uint8_t> Data;
		size_t Pos = 0;
	};

	KMusicCustomReader *ReaderOver(std::vector<uint8_t> data)
	{
		auto *r = new KMusicCustomReader{};
		r->handle = new MemoryReader{std::move(data)};
		r->read = [](KMusicCustomReader *x, void *buf, int32_t n) -> long
		{
			auto *m = static_cast<MemoryReader *>(x->handle);
			size_t k = std::min(size_t(n), m->Data.size() - m->Pos);
			memcpy(buf, m->Data.data() + m->Pos, k);
			m->Pos += k;
			return long(k);
		};
		r->seek = [](KMusicCustomReader *, long, int) -> long { return -1; };
		r->tell = [](KMusicCustomReader *x) -> long
		{ return long(static_cast<MemoryReader *>(x->handle)->Pos); };
		r->gets = [](KMusicCustomReader *, char *, int) -> char * { return nullptr; };
		r->close = [](KMusicCustomReader *x)
		{
			delete static_cast<MemoryReader *>(x->handle);
			delete x;
		};
		return r;
	}

	// `seconds` of the song on the OPL device, interleaved float stereo at 44.1 kHz.
	std::vector<float> Render(const std::vector<uint8_t> &midi, double seconds)
	{
		KMusicSong song = KMusic_OpenSong(ReaderOver(midi), KMUSIC_DEV_OPL, "");
		EXPECT_NE(song, nullptr) << KMusic_GetLastError();
		if (song == nullptr) return {};
		EXPECT_TRUE(KMusic_IsMIDI(song));
		EXPECT_TRUE(KMusic_Start(song, 0, false)) << KMusic_GetLastError();
		KMusicStreamInfo info;
		KMusic_GetStreamInfo(song, &info);
		EXPECT_EQ(info.NumChannels, 2);
		EXPECT_EQ(info.SampleRate, 44100);
		std::vector<float> out, buffer(size_t(info.BufferSize) / 4);
		size_t want = size_t(seconds * 44100) * 2;
		while (out.size() < want && KMusic_FillStream(song, buffer.data(), info.BufferSize))
			out.insert(out.end(), buffer.begin(), buffer.end());
		KMusic_Close(song);
		out.resize(want);
		return out;
	}

	// The strongest frequency (0.25 Hz steps around a guess) of one channel over a span.
	double PeakFrequency(const std::vector<float> &stereo, int channel, double from, double length,
	                     double guess)
	{
		size_t first = size_t(from * 44100), frames = size_t(length * 44100);
		double best = 0, peak = 0;
		for (double f = guess * 0.9; f <= guess * 1.1; f += 0.25)
		{
			double w = 2 * M_PI * f / 44100, s1 = 0, s2 = 0, c = 2 * std::cos(w);
			for (size_t i = 0; i < frames; i++)
			{
				double s0 = stereo[(first + i) * 2 + size_t(channel)] + c * s1 - s2;
				s2 = s1;
				s1 = s0;
			}
			double power = s1 * s1 + s2 * s2 - c * s1 * s2;
			if (power > best) best = power, peak = f;
		}
		return peak;
	}

	double Rms(const std::vector<float> &stereo, int channel, double from, double length)
	{
		size_t first = size_t(from * 44100), frames = size_t(length * 44100);
		double sum = 0;
		for (size_t i = 0; i < frames; i++)
			sum +=
			    double(stereo[(first + i) * 2 + size_t(channel)]) * stereo[(first + i) * 2 + size_t(channel)];
		return std::sqrt(sum / double(frames));
	}

	class OPLDevice : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			KMusic_SetCallbacks(nullptr);
			Bank = SineGenMidi();
			KMusic_SetGenMidi(Bank.data());
		}
		void TearDown() override
		{
			ChangeMusicSettingInt(KEY_OPL_CORE, nullptr, 0, nullptr);
			ChangeMusicSettingInt(KEY_OPL_NUMCHIPS, nullptr, 2, nullptr);
			KMusic_SetGenMidi(nullptr);
		}
		std::vector<uint8_t> Bank;
	};

	// A note's pitch is 440 * 2^((n - 69) / 12) within the f-number's rounding (under 0.1%), a full
	// bend up raises it two semitones, percussion plays its instrument's fixed note; velocity 32
	// is 32 steps of 0.75 dB (40 log10 of 32/127) below 127; pan 0 plays on the left output only
	// (with opl_fullpan on, on both without it).
	TEST_F(OPLDevice, NotesSoundAtTheirPitchLevelAndSide)
	{
		MidiWriter w;
		w.At(0, {0xC0, 0});
		w.At(0, {0x90, 69, 127}); // 0.0 s
		w.At(96, {0x80, 69, 0});
		w.At(96, {0x90, 81, 127}); // 0.5 s
		w.At(192, {0x80, 81, 0});
		w.At(192, {0xE0, 0x7F, 0x7F}); // 1.0 s: bent up
		w.At(192, {0x90, 69, 127});
		w.At(288, {0x80, 69, 0});
		w.At(288, {0xE0, 0, 0x40});
		w.At(288, {0x99, 60, 127}); // 1.5 s: percussion
		w.At(384, {0x89, 60, 0});
		w.At(384, {0x90, 69, 32}); // 2.0 s: quieter
		w.At(480, {0x80, 69, 0});
		w.At(480, {0xB0, 10, 0}); // 2.5 s: panned left
		w.At(480, {0x90, 69, 127});
		w.At(576, {0x80, 69, 0});
		auto midi = w.File();
		for (int core : Cores)
		{
			ChangeMusicSettingInt(KEY_OPL_CORE, nullptr, core, nullptr);
			auto out = Render(midi, 3.0);
			ASSERT_EQ(out.size(), size_t(3 * 44100 * 2));
			EXPECT_NEAR(PeakFrequency(out, 0, 0.1, 0.35, 440), 440.0, 0.5) << "core " << core;
			EXPECT_NEAR(PeakFrequency(out, 0, 0.6, 0.35, 880), 880.0, 1.0) << "core " << core;
			EXPECT_NEAR(PeakFrequency(out, 0, 1.1, 0.35, 493.9), 493.9, 0.5) << "core " << core;
			EXPECT_NEAR(PeakFrequency(out, 0, 1.6, 0.35, 220), 220.0, 0.5) << "core " << core;
			double loud = Rms(out, 0, 0.1, 0.35), quiet = Rms(out, 0, 2.1, 0.35);
			ASSERT_GT(loud, 0.01) << "core " << core;
			EXPECT_NEAR(20 * std::log10(quiet / loud), -24.0, 1.0) << "core " << core;
			if (core != 0)
			{
				EXPECT_GT(Rms(out, 0, 2.6, 0.35), 0.01) << "core " << core;
				EXPECT_LT(Rms(out, 1, 2.6, 0.35), 1e-4) << "core " << core;
				// Without opl_fullpan every voice sounds on both sides.
				ChangeMusicSettingInt(KEY_OPL_FULLPAN, nullptr, 0, nullptr);
				auto centred = Render(midi, 3.0);
				ChangeMusicSettingInt(KEY_OPL_FULLPAN, nullptr, 1, nullptr);
				EXPECT_NEAR(Rms(centred, 1, 2.6, 0.35), Rms(centred, 0, 2.6, 0.35), 1e-3) << "core " << core;
			}
		}
	}

	// The power of one channel at one frequency over a span, relative to the span's energy.
	double PowerAt(const std::vector<float> &stereo, double f, double from, double length)
	{
		size_t first = size_t(from * 44100), frames = size_t(length * 44100);
		double w = 2 * M_PI * f / 44100, s1 = 0, s2 = 0, c = 2 * std::cos(w), energy = 0;
		for (size_t i = 0; i < frames; i++)
		{
			double x = stereo[(first + i) * 2];
			energy += x * x;
			double s0 = x + c * s1 - s2;
			s2 = s1;
			s1 = s0;
		}
		return (s1 * s1 + s2 * s2 - c * s1 * s2) / (energy * double(frames));
	}

	// One chip holds 18 notes at once on the OPL3 cores (both register banks) and 9 on the OPL2:
	// every note of a chord that size sounds, and a note past it takes the oldest voice.
	TEST_F(OPLDevice, AChipPlaysAsManyNotesAsItHasVoices)
	{
		ChangeMusicSettingInt(KEY_OPL_NUMCHIPS, nullptr, 1, nullptr);
		for (int core : Cores)
		{
			int voices = core == 0 ? 9 : 18;
			ChangeMusicSettingInt(KEY_OPL_CORE, nullptr, core, nullptr);
			MidiWriter w;
			for (int i = 0; i < voices; i++)
				w.At(0, {uint8_t(0x90 | (i % 8)), uint8_t(40 + i * 2), 100});
			w.At(96, {0x90, 100, 100});
			w.At(192, {0x80, 100, 0});
			auto out = Render(w.File(), 1.0);
			for (int i = 0; i < voices; i++)
			{
				double f = 440 * std::pow(2.0, (40 + i * 2 - 69) / 12.0);
				EXPECT_GT(PowerAt(out, f, 0.1, 0.35), 0.01) << "core " << core << ", note " << i;
				// The first note gave its voice to the late one; the second still sounds.
				if (i == 0)
				{
					EXPECT_LT(PowerAt(out, f, 0.6, 0.35), 0.001) << "core " << core;
				}
				else if (i == 1)
				{
					EXPECT_GT(PowerAt(out, f, 0.6, 0.35), 0.01) << "core " << core;
				}
			}
			EXPECT_LT(PowerAt(out, 440 * std::pow(2.0, 1.0 / 24), 0.1, 0.35), 0.001) << "core " << core;
		}
	}

	// Freedoom 2's D_RUNNIN through Freedoom 2's GENMIDI on every core with 1, 2 and 6 chips:
	// sound, and the same samples on a second render.
	TEST_F(OPLDevice, FreedoomsSongPlaysOnEveryCoreAndChipCount)
	{
		std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		auto genmidi = musictest::Lump(wad, "GENMIDI");
		ASSERT_GE(genmidi.size(), 6308u);
		ASSERT_EQ(memcmp(genmidi.data(), "#OPL_II#", 8), 0);
		KMusic_SetGenMidi(genmidi.data() + 8);
		auto song = musictest::Lump(wad, "D_RUNNIN");
		for (int core : Cores)
			for (int chips : {1, 2, 6})
			{
				ChangeMusicSettingInt(KEY_OPL_CORE, nullptr, core, nullptr);
				ChangeMusicSettingInt(KEY_OPL_NUMCHIPS, nullptr, chips, nullptr);
				auto first = Render(song, 4.0);
				auto second = Render(song, 4.0);
				EXPECT_TRUE(first == second) << "core " << core << ", " << chips << " chips";
				double rms = Rms(first, 0, 0, 4.0);
				EXPECT_GT(rms, 0.005) << "core " << core << ", " << chips << " chips";
				EXPECT_LT(rms, 0.7) << "core " << core << ", " << chips << " chips";
			}
	}

	TEST_F(OPLDevice, WithoutGenMidiASongIsRefusedWithAReason)
	{
		KMusic_SetGenMidi(nullptr);
		MidiWriter w;
		w.At(0, {0x90, 60, 100});
		KMusicSong song = KMusic_OpenSong(ReaderOver(w.File()), KMUSIC_DEV_OPL, "");
		ASSERT_NE(song, nullptr);
		EXPECT_FALSE(KMusic_Start(song, 0, false));
		EXPECT_STREQ(KMusic_GetLastError(), "no GENMIDI instruments for the OPL synthesiser");
		KMusic_Close(song);
	}
} // namespace
