// What the music library renders, against independent renders: FluidSynth's own command line for
// MIDI and MUS songs, the test's own samples for streamed songs (and sox's decode for lossy ones),
// looping from the loop tag sample for sample.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

	// Timidity and GUS play over WildMidi's patch synthesis: on timidity_config's patch set, and on
	// WildMidi's own (freepats) when the configuration names none, as the default "tarvex" does.
	TEST_F(MusicRender, TimidityAndGusPlayOverWildMidisPatchSynthesis)
	{
		const char *config = "/etc/timidity/freepats.cfg";
		TARVEX_REQUIRE(std::filesystem::exists(config), config << " is missing");
		std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		auto lump = musictest::Lump(wad, "D_RUNNIN");
		KMusicMIDISource source = KMusic_CreateMIDISource(lump.data(), lump.size(), KMUSIC_MIDI_SMF);
		ASSERT_NE(source, nullptr);
		auto dump = [&](int device, const char *font)
		{
			std::string out = (Folder() / "p.wav").string();
			EXPECT_TRUE(KMusic_MIDIDumpWave(source, device, font, out.c_str(), 0, 22050))
			    << KMusic_GetLastError();
			return testsupport::ReadWave(out);
		};
		auto wild = dump(KMUSIC_DEV_WILDMIDI, config);
		ASSERT_TRUE(wild.Valid);
		EXPECT_GT(wild.Frames(), size_t(22050 * 60));
		ChangeMusicSettingString(2006, nullptr, config);
		EXPECT_TRUE(dump(KMUSIC_DEV_TIMIDITY, nullptr).Samples == wild.Samples);
		ChangeMusicSettingString(2006, nullptr, "tarvex");
		EXPECT_TRUE(dump(KMUSIC_DEV_TIMIDITY, nullptr).Samples == wild.Samples);
		EXPECT_TRUE(dump(KMUSIC_DEV_GUS, nullptr).Samples == wild.Samples);
		KMusic_CloseMIDISource(source);
	}

	// The first seconds of what the library streams for a song on FluidSynth, as 16-bit-range
	// samples (the stream may be float or 16-bit), started twice on one opened song.
	std::pair<std::vector<float>, std::vector<float>> StreamStartTwice(const std::vector<uint8_t> &lump,
	                                                                   double seconds)
	{
		KMusicSong song = KMusic_OpenSong(musictest::ReaderOver(lump), KMUSIC_DEV_FLUIDSYNTH, Font);
		EXPECT_NE(song, nullptr) << KMusic_GetLastError();
		if (song == nullptr) return {};
		KMusicStreamInfo info;
		KMusic_GetStreamInfo(song, &info);
		const size_t want = size_t(seconds * info.SampleRate) * size_t(std::abs(info.NumChannels));
		std::vector<uint8_t> buffer(size_t(info.BufferSize));
		auto render = [&]
		{
			std::vector<float> out;
			EXPECT_TRUE(KMusic_Start(song, 0, false)) << KMusic_GetLastError();
			while (out.size() < want && KMusic_FillStream(song, buffer.data(), info.BufferSize))
			{
				if (info.NumChannels > 0)
				{
					const auto *f = reinterpret_cast<const float *>(buffer.data());
					for (size_t i = 0; i < buffer.size() / 4; ++i)
						out.push_back(f[i] * 32768.f);
				}
				else
				{
					const auto *h = reinterpret_cast<const int16_t *>(buffer.data());
					for (size_t i = 0; i < buffer.size() / 2; ++i)
						out.push_back(h[i]);
				}
			}
			KMusic_Stop(song);
			return out;
		};
		auto first = render();
		auto second = render();
		KMusic_Close(song);
		return {std::move(first), std::move(second)};
	}

	// Every song of Freedoom 2 plays: its first three seconds are heard, and a second start gives
	// the same samples. (Each song's whole render against fluidsynth's would take a minute; three
	// are compared whole above.)
	TEST_F(MusicRender, EverySongOfFreedoom2IsHeardFromItsStartAndTheSameTwice)
	{
		std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		int songs = 0;
		for (auto &lump : textmaptest::ReadWad(wad))
		{
			if (lump.name.rfind("D_", 0) != 0) continue;
			++songs;
			const auto [first, second] = StreamStartTwice(lump.data, 0.5);
			ASSERT_GE(first.size(), size_t(0.5 * 44100 * 2)) << lump.name;
			double energy = 0;
			for (float v : first)
				energy += double(v) * v;
			// Quiet openings included, every song is well above -60 dB of full scale.
			EXPECT_GT(std::sqrt(energy / double(first.size())), 30.0) << lump.name;
			EXPECT_TRUE(second == first) << lump.name;
		}
		EXPECT_EQ(songs, 35);
	}

	// With midi_dmxgus the GUS device plays the IWAD's instrument map: each instrument's patch for
	// the GUS memory size, drums as 128 + note. The test's map and folder of patches against
	// WildMidi over the configuration the map stands for, written by hand.
	TEST_F(MusicRender, TheGusDevicePlaysTheDmxGusInstrumentMap)
	{
		const std::string freepats = "/usr/share/midi/freepats/";
		TARVEX_REQUIRE(std::filesystem::exists(freepats + "Tone_000/009_Glockenspiel.pat"),
		               "freepats is missing");
		const auto folder = Folder() / "gus";
		std::filesystem::create_directories(folder);
		for (auto [name, patch] : {std::pair{"glocken", "Tone_000/009_Glockenspiel.pat"},
		                           std::pair{"epiano1", "Tone_000/004_Electric_Piano_1_Rhodes.pat"},
		                           std::pair{"synpiano", "Tone_000/000_Acoustic_Grand_Piano.pat"},
		                           std::pair{"kick1", "Drum_000/035_Kick_1.pat"}})
		{
			std::filesystem::remove(folder / (std::string(name) + ".pat"));
			std::filesystem::create_symlink(freepats + patch, folder / (std::string(name) + ".pat"));
		}
		// The patch set's own configuration, which the map replaces.
		std::ofstream(folder / "timidity.cfg")
		    << "dir " << folder.string() << "\nbank 0\n4 synpiano.pat\ndrumset 0\n35 kick1.pat\n";
		const std::string map = "# a test map\n"
		                        "2, 2, 2, 2, 2, synpiano\n"
		                        "9, 9, 9, 9, 9, glocken\n"
		                        "4, 9, 9, 9, 4, epiano1\n"
		                        "163, 163, 163, 163, 163, kick1\n"
		                        "5, 2, 2, 2, bad line\n";
		KMusic_SetDmxGus(reinterpret_cast<const uint8_t *>(map.data()), unsigned(map.size()));
		// Program 4 plays two notes, and a kick drum.
		const std::vector<uint8_t> smf = {'M', 'T', 'h',  'd', 0,   0,   0,    6,    0,   0,    0,    1,
		                                  0,   96,  'M',  'T', 'r', 'k', 0,    0,    0,   23,   0,    0xC0,
		                                  4,   0,   0x90, 60,  100, 0,   0x99, 35,   100, 0x60, 0x80, 60,
		                                  64,  0,   0x89, 35,  64,  0,   0xFF, 0x2F, 0};
		KMusicMIDISource source = KMusic_CreateMIDISource(smf.data(), smf.size(), KMUSIC_MIDI_SMF);
		ASSERT_NE(source, nullptr) << KMusic_GetLastError();
		auto dump = [&](int device, const std::string &config)
		{
			std::string out = (Folder() / "gus.wav").string();
			EXPECT_TRUE(KMusic_MIDIDumpWave(source, device, config.c_str(), out.c_str(), 0, 22050))
			    << KMusic_GetLastError();
			return testsupport::ReadWave(out);
		};
		auto handWritten = [&](const char *text)
		{
			std::ofstream((folder / "hand.cfg").string()) << "dir " << folder.string() << "\n" << text;
			return dump(KMUSIC_DEV_WILDMIDI, (folder / "hand.cfg").string());
		};
		const std::string own = (folder / "timidity.cfg").string();
		ChangeMusicSettingString(2005, nullptr, folder.string().c_str());
		ChangeMusicSettingInt(23, nullptr, 1, nullptr);
		// 256 KB: the electric piano borrows the glockenspiel.
		ChangeMusicSettingInt(25, nullptr, 1, nullptr);
		const auto small = dump(KMUSIC_DEV_GUS, own);
		ASSERT_TRUE(small.Valid);
		EXPECT_GT(testsupport::Rms(small, 0, 0, small.Frames()), 10.0);
		EXPECT_TRUE(small.Samples == handWritten("bank 0\n4 glocken.pat\ndrumset 0\n35 kick1.pat\n").Samples);
		// 1 MB: its own patch.
		ChangeMusicSettingInt(25, nullptr, 4, nullptr);
		const auto large = dump(KMUSIC_DEV_GUS, own);
		EXPECT_TRUE(large.Samples == handWritten("bank 0\n4 epiano1.pat\ndrumset 0\n35 kick1.pat\n").Samples);
		EXPECT_FALSE(large.Samples == small.Samples);
		// Without midi_dmxgus the patch set's own configuration plays. (WildMidi keeps a configuration
		// by its path, so the hand-written one is rewritten only after another was used.)
		ChangeMusicSettingInt(23, nullptr, 0, nullptr);
		const auto plain = dump(KMUSIC_DEV_GUS, own);
		const auto hand = handWritten("bank 0\n4 synpiano.pat\ndrumset 0\n35 kick1.pat\n");
		EXPECT_TRUE(plain.Samples == hand.Samples);
		ChangeMusicSettingInt(25, nullptr, 0, nullptr);
		ChangeMusicSettingString(2005, nullptr, "");
		KMusic_SetDmxGus(nullptr, 0);
		KMusic_CloseMIDISource(source);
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

	// An MP3 song with a loop tag in its ID3 comment: lame encodes it, mpg123's own decode (gapless,
	// as the library reads it) is the reference, and the loop goes on from the tagged sample.
	TEST_F(MusicRender, AnMp3SongLoopsLikeMpg123sDecodeOfIt)
	{
		TARVEX_REQUIRE(
		    testsupport::RunCommand("lame --version >/dev/null 2>&1 && mpg123 --version >/dev/null 2>&1")
		            .Status == 0,
		    "lame or mpg123 is missing");
		auto samples = Tone(40000);
		std::string wavPath = (Folder() / "m.wav").string(), mp3Path = (Folder() / "m.mp3").string(),
		            decoded = (Folder() / "m-decoded.wav").string();
		musictest::WriteFile(wavPath, Wav(samples, 22050, ""));
		auto r =
		    testsupport::RunCommand("lame --quiet -b 64 --tc 'LOOP_START=6000' '" + wavPath + "' '" +
		                            mp3Path + "' && mpg123 -q -w '" + decoded + "' '" + mp3Path + "' 2>&1");
		ASSERT_EQ(r.Status, 0) << r.Output;
		auto reference = testsupport::ReadWave(decoded);
		ASSERT_TRUE(reference.Valid);
		ASSERT_EQ(reference.Channels, 1);
		size_t length = reference.Frames();
		ASSERT_GT(length, 30000u);
		int channels = 0, rate = 0;
		auto played = Play(ReadAll(mp3Path), length * 2 + 1000, channels, rate);
		ASSERT_EQ(played.size(), length * 2 + 1000);
		EXPECT_EQ(channels, 1);
		EXPECT_EQ(rate, 22050);
		int mismatches = 0;
		for (size_t i = 0; i < played.size(); i++)
		{
			size_t from = i < length ? i : 6000 + (i - length) % (length - 6000);
			if (std::abs(played[i] * 32768 - reference.At(from, 0)) > 2 && mismatches++ < 5)
				ADD_FAILURE() << "frame " << i << ": " << played[i] * 32768
				              << " != " << reference.At(from, 0);
		}
		EXPECT_EQ(mismatches, 0);
	}

	// ---- modules and game music ----

	// Everything a song of 16-bit stereo makes until it ends (or `limit` frames), as samples.
	std::vector<int16_t> PlayToEnd(std::vector<uint8_t> file, int order, bool loop, size_t limit, int &rate)
	{
		KMusicSong song = KMusic_OpenSong(ReaderOver(std::move(file)), -1, "");
		EXPECT_NE(song, nullptr) << KMusic_GetLastError();
		if (song == nullptr) return {};
		EXPECT_TRUE(KMusic_Start(song, order, loop)) << KMusic_GetLastError();
		KMusicStreamInfo info;
		KMusic_GetStreamInfo(song, &info);
		EXPECT_EQ(info.NumChannels, -2);
		rate = info.SampleRate;
		std::vector<int16_t> out, buffer(size_t(info.BufferSize) / 2);
		while (out.size() < limit * 2 && KMusic_FillStream(song, buffer.data(), info.BufferSize))
			out.insert(out.end(), buffer.begin(), buffer.end());
		KMusic_Close(song);
		// The zeros after the song's end in its last buffer.
		while (!out.empty() && !loop && out.back() == 0)
			out.pop_back();
		out.resize(out.size() + (out.size() & 1));
		if (out.size() > limit * 2) out.resize(limit * 2);
		return out;
	}

	TEST_F(MusicRender, AProTrackerModuleMatchesXmpsOwnRender)
	{
		TARVEX_REQUIRE(testsupport::RunCommand("xmp --version >/dev/null 2>&1").Status == 0,
		               "xmp is missing");
		auto module = musictest::ProTrackerModule();
		std::string path = (Folder() / "t.mod").string(), ref = (Folder() / "t-ref.wav").string();
		musictest::WriteFile(path, module);
		// The library's settings: spline interpolation, libxmp's full stereo mix and default pan.
		auto r = testsupport::RunCommand("xmp --norc --nocmd -q -f 44100 -i spline -P 100 -p 100 -o '" + ref +
		                                 "' '" + path + "' < /dev/null 2>&1");
		ASSERT_EQ(r.Status, 0) << r.Output;
		auto reference = testsupport::ReadWave(ref);
		ASSERT_TRUE(reference.Valid);
		ASSERT_EQ(reference.Channels, 2);
		int rate = 0;
		auto ours = PlayToEnd(module, 0, false, 44100 * 60, rate);
		EXPECT_EQ(rate, 44100);
		ASSERT_GT(ours.size(), size_t(44100 * 2 * 5));
		// The module ends where xmp's render does, to the frame.
		EXPECT_EQ(ours.size(), reference.Samples.size());
		size_t common = std::min(ours.size(), reference.Samples.size());
		int mismatches = 0;
		double energy = 0;
		for (size_t i = 0; i < common; i++)
		{
			energy += double(ours[i]) * ours[i];
			if (std::abs(ours[i] - reference.Samples[i]) > 1 && mismatches++ < 5)
				ADD_FAILURE() << "sample " << i << ": " << ours[i] << " != " << reference.Samples[i];
		}
		EXPECT_EQ(mismatches, 0);
		EXPECT_GT(energy / double(common), 1e4);
		// Looped, it plays on past its end; started from order 1, it begins with the second pattern.
		auto looped = PlayToEnd(module, 0, true, ours.size() / 2 + 44100, rate);
		EXPECT_EQ(looped.size(), ours.size() + 44100 * 2);
		auto fromOrder1 = PlayToEnd(module, 1, false, 44100, rate);
		EXPECT_FALSE(std::equal(fromOrder1.begin(), fromOrder1.begin() + 20000, ours.begin()));
	}

	// The strongest frequency (1 Hz steps) of the left channel over a span of frames.
	int PeakFrequency(const std::vector<int16_t> &stereo, size_t from, size_t frames, int rate)
	{
		double best = 0;
		int peak = 0;
		for (int f = 100; f <= 2000; f++)
		{
			double w = 2 * M_PI * f / rate, s1 = 0, s2 = 0, c = 2 * std::cos(w);
			for (size_t i = 0; i < frames; i++)
			{
				double s0 = stereo[(from + i) * 2] + c * s1 - s2;
				s2 = s1;
				s1 = s0;
			}
			double power = s1 * s1 + s2 * s2 - c * s1 * s2;
			if (power > best) best = power, peak = f;
		}
		return peak;
	}

	// Module player 1 (mod_preferred_player, $modplayer dumb) is libdumb: the same module ends
	// where libxmp's render does, at about its level, renders the same twice and loops.
	TEST_F(MusicRender, ModulePlayerOneIsDumbAndEndsWithXmp)
	{
		auto module = musictest::ProTrackerModule();
		int rate = 0;
		auto xmp = PlayToEnd(module, 0, false, 44100 * 60, rate);
		ChangeMusicSettingInt(53, nullptr, 1, nullptr);
		KMusicSong probe = KMusic_OpenSong(ReaderOver(module), -1, "");
		ASSERT_NE(probe, nullptr);
		ASSERT_TRUE(KMusic_Start(probe, 0, false));
		EXPECT_EQ(std::string(KMusic_GetStats(probe)).rfind("module (DUMB)", 0), 0u)
		    << KMusic_GetStats(probe);
		KMusic_Close(probe);
		auto dumb = PlayToEnd(module, 0, false, 44100 * 60, rate);
		auto again = PlayToEnd(module, 0, false, 44100 * 60, rate);
		auto looped = PlayToEnd(module, 0, true, dumb.size() / 2 + 44100, rate);
		ChangeMusicSettingInt(53, nullptr, 0, nullptr);
		EXPECT_EQ(rate, 44100);
		EXPECT_TRUE(dumb == again);
		EXPECT_EQ(looped.size(), dumb.size() + 44100 * 2);
		// The same length to a twentieth of a second.
		EXPECT_NEAR(double(dumb.size()), double(xmp.size()), 44100 * 2 / 20.0);
		// Sound at a level near libxmp's (its notes hold on: no envelope to compare).
		auto rms = [](const std::vector<int16_t> &x)
		{
			double e = 0;
			for (int16_t v : x)
				e += double(v) * v;
			return std::sqrt(e / double(x.size()));
		};
		double levelDb = 20 * std::log10(rms(dumb) / rms(xmp));
		EXPECT_NEAR(levelDb, 0, 6);
		RecordProperty("dumb_level_db", std::to_string(levelDb));
	}

	// libgme's Game Boy player crashes on a GBS file whose code jumps into memory it left
	// unmapped, as this one's does through its stack: every GBS file is refused with a reason,
	// a harmless one too.
	TEST_F(MusicRender, GameBoySongsAreRefusedWithAReason)
	{
		auto gbs = [](uint16_t stack, std::vector<uint8_t> code)
		{
			std::vector<uint8_t> g(0x70, 0);
			memcpy(g.data(), "GBS\x01", 4);
			g[4] = 1, g[5] = 1; // one song, the first
			auto put16 = [&](size_t at, uint16_t v) { g[at] = uint8_t(v), g[at + 1] = uint8_t(v >> 8); };
			put16(6, 0x400), put16(8, 0x400), put16(10, 0x400), put16(12, stack);
			g.insert(g.end(), code.begin(), code.end());
			return g;
		};
		// HL = SP + 0, then a jump to HL: into the high page. And two returns.
		for (const auto &song : {gbs(0xFFFE, {0x21, 0, 0, 0x39, 0xE9}), gbs(0xFFFE, {0xC9, 0xC9})})
		{
			EXPECT_EQ(KMusic_OpenSong(ReaderOver(song), -1, ""), nullptr);
			EXPECT_STREQ(KMusic_GetLastError(), "game music: Game Boy (GBS) songs are not played");
		}
	}

	// libgme's PC Engine player read through an address a made-up header gave it (a file the
	// fuzzer found): every HES file is refused with a reason.
	TEST_F(MusicRender, PcEngineSongsAreRefusedWithAReason)
	{
		const std::vector<uint8_t> hes = {
		    0x48, 0x45, 0x53, 0x4d, 0x55, 0x53, 0x1a, 0x43, 0x41, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
		    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3e,
		    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xb7, 0xb7, 0xb7, 0xb7, 0xb7, 0xb7, 0xb7, 0xb7,
		    0xb7, 0xb7, 0xb7, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x00, 0x00, 0xe0, 0x08,
		    0x00, 0x00, 0x00, 0x50, 0x00, 0x8e, 0x50, 0x0f, 0x50, 0x90, 0x61, 0x3a, 0x11, 0x00, 0x00, 0x00,
		    0x00, 0x00, 0x00, 0x00, 0x00, 0x44, 0x00, 0x00, 0x00, 0x40, 0x00, 0x3e, 0x00, 0x00, 0x00, 0x00,
		    0x00, 0x00, 0x00, 0x00, 0xb7, 0xb7, 0xb7, 0xb7, 0xb7, 0xb7, 0xb7, 0xb7, 0xb7, 0xb7, 0xb7, 0xb7,
		    0xb7, 0xb7, 0xb7, 0xb7, 0xb7, 0xb7, 0xb7, 0xb7, 0xb7, 0xb7, 0xb7, 0xb7, 0xb7, 0xb7, 0xb7, 0xb7,
		    0xb7, 0xb7, 0xb7, 0xb7, 0xb7, 0xb7, 0xb7, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0c, 0xb7, 0xb7, 0x00,
		    0x00, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x00, 0x00, 0xe0, 0x08, 0x00, 0x00, 0x00, 0x50,
		    0x00, 0x8e, 0x50, 0x0f, 0x50, 0x90, 0x61, 0x3a, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
		    0x00, 0x44, 0x00, 0x00, 0x00, 0x40, 0x00, 0x3e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
		    0xb7, 0xb7, 0x00, 0x00, 0x00, 0x00, 0x00, 0xe0, 0x00, 0x00, 0x3b, 0x00, 0x00, 0x00, 0x50, 0x8e,
		    0x50, 0x0f, 0x50, 0x90, 0x61, 0x3a, 0x11, 0x66};
		EXPECT_EQ(KMusic_OpenSong(ReaderOver(hes), -1, ""), nullptr);
		EXPECT_STREQ(KMusic_GetLastError(), "game music: PC Engine (HES) songs are not played");
	}

	// A module cut short before its looped sample's data would make libxmp's player write through
	// the missing data: it is refused with a reason, by either module player.
	TEST_F(MusicRender, AModuleWhoseLoopedSampleLacksItsDataIsRefused)
	{
		const auto whole = musictest::ProTrackerModule();
		const std::vector<uint8_t> cut(whole.begin(), whole.end() - 32); // without the sample's data
		for (int player : {0, 1})
		{
			ChangeMusicSettingInt(53, nullptr, player, nullptr);
			EXPECT_EQ(KMusic_OpenSong(ReaderOver(cut), -1, ""), nullptr) << player;
			EXPECT_STREQ(KMusic_GetLastError(), "module: a looping sample without its data") << player;
		}
		ChangeMusicSettingInt(53, nullptr, 0, nullptr);
	}

	// An Impulse Tracker module with an initial tempo of 0 would make libdumb divide by it: with
	// module player 1 chosen it opens with libxmp instead, and the same module at tempo 125 with
	// libdumb; both render.
	TEST_F(MusicRender, AnItModuleAtTempoZeroIsLeftToXmpWhenDumbIsChosen)
	{
		std::vector<uint8_t> it(0xC0, 0);
		memcpy(it.data(), "IMPM", 4);
		it[0x20] = 1;               // one order
		it[0x28] = it[0x2A] = 0x14; // made by and for IT 2.14
		it[0x29] = it[0x2B] = 0x02;
		it[0x30] = 128, it[0x31] = 48; // global and mixing volume
		it[0x32] = 6;                  // speed
		for (int i = 0; i < 64; i++)
			it[0x40 + size_t(i)] = 32, it[0x80 + size_t(i)] = 64;
		it.push_back(0); // the order list: pattern 0
		ChangeMusicSettingInt(53, nullptr, 1, nullptr);
		for (uint8_t tempo : {0, 125})
		{
			it[0x33] = tempo;
			KMusicSong song = KMusic_OpenSong(ReaderOver(it), -1, "");
			ASSERT_NE(song, nullptr) << KMusic_GetLastError();
			ASSERT_TRUE(KMusic_Start(song, 0, false));
			const bool dumb = std::string(KMusic_GetStats(song)).rfind("module (DUMB)", 0) == 0;
			EXPECT_EQ(dumb, tempo != 0) << KMusic_GetStats(song);
			KMusicStreamInfo info;
			KMusic_GetStreamInfo(song, &info);
			std::vector<uint8_t> out(size_t(info.BufferSize));
			KMusic_FillStream(song, out.data(), info.BufferSize);
			KMusic_Close(song);
		}
		ChangeMusicSettingInt(53, nullptr, 0, nullptr);
	}

	TEST_F(MusicRender, AVgmSongPlaysItsProgrammedToneFrequencies)
	{
		int rate = 0;
		auto played = PlayToEnd(musictest::ToneVgm(), 0, false, 44100 * 10, rate);
		ASSERT_EQ(rate, 44100);
		// Two seconds of tones, then the track's end (with libgme's short fade).
		ASSERT_GE(played.size(), size_t(2 * 88200));
		EXPECT_LT(played.size(), size_t(2 * 44100 * 6));
		// The chip's divider rounds: 3579545 / (32 * 254) = 440.4 Hz, / (32 * 112) = 998.8 Hz.
		EXPECT_NEAR(PeakFrequency(played, 11025, 22050, rate), 440, 1);
		EXPECT_NEAR(PeakFrequency(played, 44100 + 11025, 22050, rate), 999, 1);
		// The track number past the file's one track is refused.
		KMusicSong song = KMusic_OpenSong(ReaderOver(musictest::ToneVgm()), -1, "");
		ASSERT_NE(song, nullptr);
		EXPECT_FALSE(KMusic_Start(song, 3, false));
		EXPECT_STREQ(KMusic_GetLastError(), "no track 3 in the song");
		KMusic_Close(song);
	}

	// VGMs that would hang or crash libgme's player are refused with a reason: a chip clock far
	// off any chip's (or flags with no clock), a sample read with no sample data, a stream that
	// runs off the file's end, a YM2612 write with no FM chip, a loop point past the end command
	// or inside a command. Each case's fix-up opens: the check refuses only what it must.
	TEST_F(MusicRender, DamagedVgmSongsAreRefusedWithAReason)
	{
		struct Case
		{
			size_t At;
			std::vector<uint8_t> Bytes;
			bool Truncate;
			const char *Error;
			std::vector<uint8_t> Tail = {};
		};
		const char *clock = "game music: a chip clock out of range";
		const char *stream = "game music: a VGM command stream this player cannot read safely";
		// The tone song's stream: three PSG writes from 0x40, a wait at 0x46, three more writes,
		// a wait at 0x4F and the end command at 0x52.
		const uint8_t ym2612Write[] = {0x52, 0x28, 0xF0, 0x62};
		for (const Case &c :
		     {Case{0x2C, {0, 0, 0, 0x27}, false, clock}, Case{0x0C, {0x50, 1, 0, 0}, false, clock},
		      Case{0x30, {0, 0, 0, 0x40}, false, clock}, Case{0x40, {0x80}, false, stream},
		      Case{0x40, {0xE0, 0x10, 0, 0, 0}, false, stream}, Case{0x40, {0x93}, false, stream},
		      Case{0, {}, true, stream}, Case{0x40, {0x52, 0x28, 0xF0, 0x62}, false, stream},
		      Case{0x40, {0x53, 0x28, 0xF0, 0x62}, false, stream},
		      Case{0x1C, {0x53 - 0x1C, 0, 0, 0}, false, stream, {0x61, 0x10, 0x00, 0x66}},
		      Case{0x1C, {0x41 - 0x1C, 0, 0, 0}, false, stream}})
		{
			auto vgm = musictest::ToneVgm();
			std::copy(c.Bytes.begin(), c.Bytes.end(), vgm.begin() + long(c.At));
			if (c.Truncate) vgm.pop_back(); // no end command
			vgm.insert(vgm.end(), c.Tail.begin(), c.Tail.end());
			EXPECT_EQ(KMusic_OpenSong(ReaderOver(vgm), -1, ""), nullptr) << c.At;
			EXPECT_STREQ(KMusic_GetLastError(), c.Error) << c.At;
		}
		// The same YM2612 write with an FM clock, and a loop onto the second wait, are played.
		auto fm = musictest::ToneVgm();
		std::copy(std::begin(ym2612Write), std::end(ym2612Write), fm.begin() + 0x40);
		const uint32_t ym2612Clock = 7670453;
		for (int i = 0; i < 4; i++)
			fm[0x2C + size_t(i)] = uint8_t(ym2612Clock >> (8 * i));
		auto looped = musictest::ToneVgm();
		looped[0x1C] = 0x4F - 0x1C;
		for (const auto &vgm : {fm, looped})
		{
			KMusicSong song = KMusic_OpenSong(ReaderOver(vgm), -1, "");
			ASSERT_NE(song, nullptr) << KMusic_GetLastError();
			EXPECT_TRUE(KMusic_Start(song, 0, true));
			KMusic_Close(song);
		}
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
