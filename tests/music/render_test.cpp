// What the music library renders, against independent renders: FluidSynth's own command line for
// MIDI and MUS songs, the test's own samples for streamed songs (and sox's decode for lossy ones),
// looping from the loop tag sample for sample.
#include <gtest/gtest.h>

#include <filesystem>

#include "commandrun.h"
#include "kmusic/kmusic.h"
#include "musictest.h"
#include "skipunlessci.h"

namespace
{
	const char *const Font = "/usr/share/sounds/sf2/TimGM6mb.sf2";

	std::filesystem::path Folder()
	{
		static std::filesystem::path folder = []
		{
			auto f =
			    std::filesystem::temp_directory_path() / ("tarvex_musicrender_" + std::to_string(getpid()));
			std::filesystem::create_directories(f);
			return f;
		}();
		return folder;
	}

	// fluidsynth's render of a MIDI file with the settings the library's defaults match.
	testsupport::WaveData FluidSynthReference(const std::string &midi)
	{
		std::string ref = (Folder() / "ref.wav").string();
		std::filesystem::remove(ref);
		auto r = testsupport::RunCommand("fluidsynth -ni -F '" + ref + "' -r 44100 -g 0.5 -R 0 -C 0 '" +
		                                 Font + "' '" + midi + "' 2>&1");
		EXPECT_EQ(r.Status, 0) << r.Output;
		return testsupport::ReadWave(ref);
	}

	testsupport::WaveData Dump(const std::vector<uint8_t> &data)
	{
		int type = KMusic_IdentifyMIDIType(data.data(), data.size());
		KMusicMIDISource source = KMusic_CreateMIDISource(data.data(), data.size(), type);
		EXPECT_NE(source, nullptr) << KMusic_GetLastError();
		std::string out = (Folder() / "dump.wav").string();
		EXPECT_TRUE(KMusic_MIDIDumpWave(source, KMUSIC_DEV_FLUIDSYNTH, Font, out.c_str(), 0, 44100))
		    << KMusic_GetLastError();
		KMusic_CloseMIDISource(source);
		return testsupport::ReadWave(out);
	}

	class MusicRender : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			TARVEX_REQUIRE(std::filesystem::exists(Font), Font << " is missing");
			TARVEX_REQUIRE(testsupport::RunCommand("fluidsynth --version 2>&1").Status == 0,
			               "fluidsynth is missing");
			KMusic_SetCallbacks(nullptr);
			// fluidsynth's own interpolation, fourth order.
			ChangeMusicSettingInt(10, nullptr, 4, nullptr);
		}
		static void TearDownTestSuite()
		{
			ChangeMusicSettingInt(10, nullptr, 1, nullptr);
			std::filesystem::remove_all(Folder());
		}
	};

	// A song of each IWAD, D_RUNNIN first: the envelope of our render follows fluidsynth's, at the
	// same time and level. Dense songs differ a little more (D_DM2TTL: 0.987), in how the two
	// sequencers' voices overlap; no drift or level difference shows.
	TEST_F(MusicRender, FreedoomSongsMatchFluidSynthsOwnRender)
	{
		struct Song
		{
			const char *Wad, *Lump;
			double Correlation;
		};
		for (Song song : {Song{"freedoom2.wad", "D_RUNNIN", 0.99}, Song{"freedoom1.wad", "D_E1M1", 0.99},
		                  Song{"freedm.wad", "D_DM2TTL", 0.985}})
		{
			std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + song.Wad;
			TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
			auto lump = musictest::Lump(wad, song.Lump);
			ASSERT_FALSE(lump.empty()) << song.Lump;
			std::string midi = (Folder() / "song.mid").string();
			musictest::WriteFile(midi, lump);
			auto ref = FluidSynthReference(midi);
			auto ours = Dump(lump);
			ASSERT_TRUE(ref.Valid && ours.Valid) << song.Lump;
			EXPECT_EQ(ours.Rate, 44100);
			auto match = musictest::CompareEnvelopes(musictest::Envelope(ours), musictest::Envelope(ref), 10);
			EXPECT_GE(match.Correlation, song.Correlation) << song.Lump;
			EXPECT_EQ(match.Lag, 0) << song.Lump;
			EXPECT_NEAR(match.LevelDb, 0, 1.0) << song.Lump;
		}
	}

	// A render depends on nothing but the song and the settings: twice the same samples.
	TEST_F(MusicRender, RenderingASongTwiceGivesTheSameSamples)
	{
		std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		auto lump = musictest::Lump(wad, "D_RUNNIN");
		auto first = Dump(lump);
		auto second = Dump(lump);
		ASSERT_TRUE(first.Valid && second.Valid);
		EXPECT_GT(first.Frames(), size_t(44100 * 60));
		EXPECT_TRUE(first.Samples == second.Samples);
		double energy = 0;
		for (int16_t s : first.Samples)
			energy += double(s) * s;
		EXPECT_GT(energy / double(first.Samples.size()), 100.0);
	}

	// D_RUNNIN written as MUS by the test plays like fluidsynth's render of the original, as far as
	// MUS carries it: its bend-range settings and the low bits of its bends are lost.
	TEST_F(MusicRender, AMusSongMatchesFluidSynthsRenderOfTheOriginal)
	{
		std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		auto lump = musictest::Lump(wad, "D_RUNNIN");
		std::string midi = (Folder() / "runnin.mid").string();
		musictest::WriteFile(midi, lump);
		auto ref = FluidSynthReference(midi);
		auto ours = Dump(musictest::WriteMus(musictest::ReadMidi(lump)));
		ASSERT_TRUE(ref.Valid && ours.Valid);
		auto match = musictest::CompareEnvelopes(musictest::Envelope(ours), musictest::Envelope(ref), 10);
		EXPECT_GE(match.Correlation, 0.97);
		EXPECT_NEAR(match.LevelDb, 0, 1.0);
	}

	// WildMidi over freepats: the render follows wildmidi's own at its level (0.987 measured: the
	// command line mixes in blocks of its own), and is the same twice.
	TEST_F(MusicRender, WildMidiMatchesItsOwnCommandLine)
	{
		const char *config = "/etc/timidity/freepats.cfg";
		TARVEX_REQUIRE(std::filesystem::exists(config), config << " is missing");
		TARVEX_REQUIRE(testsupport::RunCommand("wildmidi --version 2>&1").Status == 0, "wildmidi is missing");
		std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		auto lump = musictest::Lump(wad, "D_RUNNIN");
		std::string midi = (Folder() / "w.mid").string(), ref = (Folder() / "w-ref.wav").string();
		musictest::WriteFile(midi, lump);
		auto r = testsupport::RunCommand("wildmidi -r 44100 -c '" + std::string(config) + "' -o '" + ref +
		                                 "' '" + midi + "' < /dev/null 2>&1");
		ASSERT_EQ(r.Status, 0) << r.Output;
		auto reference = testsupport::ReadWave(ref);
		KMusicMIDISource source = KMusic_CreateMIDISource(lump.data(), lump.size(), KMUSIC_MIDI_SMF);
		std::string out = (Folder() / "w.wav").string(), again = (Folder() / "w2.wav").string();
		ASSERT_TRUE(KMusic_MIDIDumpWave(source, KMUSIC_DEV_WILDMIDI, config, out.c_str(), 0, 44100))
		    << KMusic_GetLastError();
		ASSERT_TRUE(KMusic_MIDIDumpWave(source, KMUSIC_DEV_WILDMIDI, config, again.c_str(), 0, 44100));
		KMusic_CloseMIDISource(source);
		auto ours = testsupport::ReadWave(out);
		ASSERT_TRUE(reference.Valid && ours.Valid);
		EXPECT_TRUE(ours.Samples == testsupport::ReadWave(again).Samples);
		auto match =
		    musictest::CompareEnvelopes(musictest::Envelope(ours), musictest::Envelope(reference), 10);
		EXPECT_GE(match.Correlation, 0.985);
		EXPECT_NEAR(match.LevelDb, 0, 1.0);
	}

	// ---- streamed songs ----

	struct MemoryReader
	{
		std::vector<uint8_t> Data;
		size_t Pos = 0;
	};

	KMusicCustomReader *ReaderOver(std::vector<uint8_t> data)
	{
		auto *r = new KMusicCustomReader{};
		r->handle = new MemoryReader{std::move(data)};
		auto self = [](KMusicCustomReader *x) { return static_cast<MemoryReader *>(x->handle); };
		r->read = [](KMusicCustomReader *x, void *buf, int32_t n) -> long
		{
			auto *m = static_cast<MemoryReader *>(x->handle);
			size_t k = std::min(size_t(n), m->Data.size() - m->Pos);
			memcpy(buf, m->Data.data() + m->Pos, k);
			m->Pos += k;
			return long(k);
		};
		r->seek = [](KMusicCustomReader *x, long off, int whence) -> long
		{
			auto *m = static_cast<MemoryReader *>(x->handle);
			long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? long(m->Pos) : long(m->Data.size());
			if (base + off < 0 || size_t(base + off) > m->Data.size()) return -1;
			m->Pos = size_t(base + off);
			return 0;
		};
		r->tell = [](KMusicCustomReader *x) -> long
		{ return long(static_cast<MemoryReader *>(x->handle)->Pos); };
		r->gets = [](KMusicCustomReader *, char *, int) -> char * { return nullptr; };
		r->close = [](KMusicCustomReader *x)
		{
			delete static_cast<MemoryReader *>(x->handle);
			delete x;
		};
		(void)self;
		return r;
	}

	std::vector<uint8_t> ReadAll(const std::string &path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	}

	// A 16-bit mono WAV of the samples, with a chunk of its own carrying the loop tag.
	std::vector<uint8_t> Wav(const std::vector<int16_t> &samples, int rate, const std::string &tag)
	{
		std::vector<uint8_t> d;
		auto u32 = [&](uint32_t v)
		{
			for (int i = 0; i < 4; i++)
				d.push_back(uint8_t(v >> (8 * i)));
		};
		auto text = [&](const char *t) { d.insert(d.end(), t, t + 4); };
		std::string note = tag;
		if (note.size() & 1) note += ' ';
		text("RIFF");
		u32(uint32_t(4 + 24 + 8 + note.size() + 8 + samples.size() * 2));
		text("WAVE");
		text("fmt ");
		u32(16);
		d.insert(d.end(), {1, 0, 1, 0});
		u32(uint32_t(rate));
		u32(uint32_t(rate * 2));
		d.insert(d.end(), {2, 0, 16, 0});
		text("note");
		u32(uint32_t(note.size()));
		d.insert(d.end(), note.begin(), note.end());
		text("data");
		u32(uint32_t(samples.size() * 2));
		for (int16_t s : samples)
			d.insert(d.end(), {uint8_t(s), uint8_t(uint16_t(s) >> 8)});
		return d;
	}

	// Three passes' worth of the looped song, as floats.
	std::vector<float> Play(std::vector<uint8_t> file, size_t frames, int &channels, int &rate)
	{
		KMusicSong song = KMusic_OpenSong(ReaderOver(std::move(file)), -1, "");
		EXPECT_NE(song, nullptr) << KMusic_GetLastError();
		if (song == nullptr) return {};
		EXPECT_FALSE(KMusic_IsMIDI(song));
		EXPECT_TRUE(KMusic_Start(song, 0, true));
		KMusicStreamInfo info;
		KMusic_GetStreamInfo(song, &info);
		channels = info.NumChannels;
		rate = info.SampleRate;
		std::vector<float> out;
		std::vector<float> buffer(size_t(info.BufferSize) / 4);
		while (out.size() < frames)
		{
			EXPECT_TRUE(KMusic_FillStream(song, buffer.data(), info.BufferSize));
			out.insert(out.end(), buffer.begin(), buffer.end());
		}
		KMusic_Close(song);
		out.resize(frames);
		return out;
	}

	std::vector<int16_t> Tone(size_t n)
	{
		std::vector<int16_t> s(n);
		for (size_t i = 0; i < n; i++)
			s[i] = int16_t(std::lround(12000 * std::sin(i * 0.05) + 3000 * std::sin(i * 0.31)));
		return s;
	}

	TEST_F(MusicRender, WaveAndFlacSongsLoopFromTheirLoopStartSampleForSample)
	{
		auto samples = Tone(30000);
		auto wav = Wav(samples, 22050, "LOOP_START=7001");
		std::string wavPath = (Folder() / "loop.wav").string(), flacPath = (Folder() / "loop.flac").string();
		musictest::WriteFile(wavPath, wav);
		auto r = testsupport::RunCommand("sox '" + wavPath + "' --comment 'LOOP_START=7001' '" + flacPath +
		                                 "' 2>&1");
		ASSERT_EQ(r.Status, 0) << r.Output;
		for (const std::string &path : {wavPath, flacPath})
		{
			int channels = 0, rate = 0;
			auto played = Play(ReadAll(path), 80000, channels, rate);
			ASSERT_EQ(played.size(), 80000u) << path;
			EXPECT_EQ(channels, 1);
			EXPECT_EQ(rate, 22050);
			int mismatches = 0;
			for (size_t i = 0; i < played.size(); i++)
			{
				size_t from = i < 30000 ? i : 7001 + (i - 30000) % (30000 - 7001);
				if (played[i] != samples[from] / 32768.f && mismatches++ < 5)
					ADD_FAILURE() << path << " frame " << i << ": " << played[i] * 32768
					              << " != " << samples[from];
			}
			EXPECT_EQ(mismatches, 0) << path;
		}
	}

	TEST_F(MusicRender, AnOggSongLoopsLikeSoxsDecodeOfIt)
	{
		auto samples = Tone(30000);
		std::string wavPath = (Folder() / "o.wav").string(), oggPath = (Folder() / "o.ogg").string(),
		            decoded = (Folder() / "o-decoded.wav").string();
		musictest::WriteFile(wavPath, Wav(samples, 22050, ""));
		auto r = testsupport::RunCommand("sox '" + wavPath + "' --comment 'LOOP_START=5000' '" + oggPath +
		                                 "' && sox '" + oggPath + "' -b 16 '" + decoded + "' 2>&1");
		ASSERT_EQ(r.Status, 0) << r.Output;
		auto reference = testsupport::ReadWave(decoded);
		ASSERT_TRUE(reference.Valid);
		size_t length = reference.Frames();
		int channels = 0, rate = 0;
		auto played = Play(ReadAll(oggPath), length * 2, channels, rate);
		ASSERT_EQ(played.size(), length * 2);
		int mismatches = 0;
		for (size_t i = 0; i < played.size(); i++)
		{
			size_t from = i < length ? i : 5000 + (i - length) % (length - 5000);
			if (std::abs(played[i] * 32768 - reference.At(from, 0)) > 2 && mismatches++ < 5)
				ADD_FAILURE() << "frame " << i << ": " << played[i] * 32768
				              << " != " << reference.At(from, 0);
		}
		EXPECT_EQ(mismatches, 0);
	}

	TEST_F(MusicRender, BytesThatAreNoSongAreRefused)
	{
		EXPECT_EQ(KMusic_OpenSong(ReaderOver({1, 2, 3, 4, 5}), -1, ""), nullptr);
		EXPECT_STREQ(KMusic_GetLastError(), "unknown song format");
		// A MIDI song on a synthesiser this build does not have says which.
		std::vector<uint8_t> smf = {'M', 'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    1,    0,
		                            96,  'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
		EXPECT_EQ(KMusic_OpenSong(ReaderOver(smf), KMUSIC_DEV_ADL, ""), nullptr);
		EXPECT_STREQ(KMusic_GetLastError(), "the ADL synthesiser is not in this build");
		int count = 0;
		EXPECT_EQ(KMusic_GetADLBanks(&count), nullptr);
		EXPECT_EQ(count, 0);
	}
} // namespace
