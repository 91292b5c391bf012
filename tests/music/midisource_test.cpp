// MIDI sources of the music library, checked against the tests' own MIDI reader and MUS writer:
// MUS fixtures translate to the events MUS means, every Freedoom song written as MUS comes back
// as its own events within MUS's 1/140 s and 8-bit bend, and damaged data is refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "kmusic/kmusic.h"
#include "musictest.h"
#include "skipunlessci.h"

namespace
{
	std::vector<musictest::Event> ThroughLibrary(const std::vector<uint8_t> &data,
	                                             std::string *error = nullptr)
	{
		int type = KMusic_IdentifyMIDIType(data.data(), data.size());
		KMusicMIDISource source = KMusic_CreateMIDISource(data.data(), data.size(), type);
		if (source == nullptr)
		{
			if (error != nullptr) *error = KMusic_GetLastError();
			return {};
		}
		std::string path =
		    (std::filesystem::temp_directory_path() / ("tarvex_mus_" + std::to_string(getpid()) + ".mid"))
		        .string();
		EXPECT_TRUE(KMusic_WriteSMF(source, path.c_str(), 1));
		KMusic_CloseMIDISource(source);
		std::ifstream in(path, std::ios::binary);
		std::vector<uint8_t> smf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		std::filesystem::remove(path);
		EXPECT_EQ(memcmp(smf.data(), "MThd", 4), 0);
		return musictest::ReadMidi(smf);
	}

	std::vector<uint8_t> MusOf(std::initializer_list<uint8_t> score, size_t padding = 0)
	{
		std::vector<uint8_t> s(score);
		size_t start = 16 + padding;
		std::vector<uint8_t> mus = {'M',
		                            'U',
		                            'S',
		                            0x1a,
		                            uint8_t(s.size()),
		                            uint8_t(s.size() >> 8),
		                            uint8_t(start),
		                            uint8_t(start >> 8),
		                            1,
		                            0,
		                            0,
		                            0,
		                            0,
		                            0,
		                            0,
		                            0};
		// The bytes before the score look like events, so a reader that ignored the offset would
		// play them.
		mus.resize(start, 0x10);
		mus.insert(mus.end(), s.begin(), s.end());
		return mus;
	}

	TEST(MusConversion, PercussionPlaysOnMidiChannelNineAtOneHundredFortyTicksASecond)
	{
		// Channel 15 plays note 36 at volume 100, 70 ticks later releases it; channel 9 moves up
		// to MIDI channel 10.
		auto events = ThroughLibrary(MusOf({0x9F, 0x80 | 36, 100, 70, 0x0F, 36, 0x19, 40, 0x60}));
		ASSERT_EQ(events.size(), 3u);
		EXPECT_EQ(events[0].Status, 0x99);
		EXPECT_EQ(events[0].A, 36);
		EXPECT_EQ(events[0].B, 100);
		EXPECT_EQ(events[1].Status, 0x89);
		EXPECT_NEAR(events[1].Seconds, 0.5, 1e-9);
		// A note without a volume takes the channel's last one, 127 at first.
		EXPECT_EQ(events[2].Status, 0x9A);
		EXPECT_EQ(events[2].B, 127);
		EXPECT_NEAR(events[2].Seconds, 0.5, 1e-9);
	}

	TEST(MusConversion, ControllersSystemEventsAndBendMapToTheirMidiForms)
	{
		auto events = ThroughLibrary(MusOf({0x42, 0, 30,  // program 30
		                                    0x42, 3, 90,  // volume
		                                    0x42, 4, 200, // pan, clamped to 127
		                                    0x32, 11,     // all notes off
		                                    0x22, 192,    // bend up by half
		                                    0x60},
		                                   40));
		ASSERT_EQ(events.size(), 5u);
		EXPECT_EQ(events[0].Status, 0xC2);
		EXPECT_EQ(events[0].A, 30);
		EXPECT_EQ(events[1].Status, 0xB2);
		EXPECT_EQ(events[1].A, 7);
		EXPECT_EQ(events[1].B, 90);
		EXPECT_EQ(events[2].A, 10);
		EXPECT_EQ(events[2].B, 127);
		EXPECT_EQ(events[3].A, 123);
		EXPECT_EQ(events[4].Status, 0xE2);
		EXPECT_EQ(events[4].A | events[4].B << 7, 192 * 64);
	}

	TEST(MusConversion, AnEmptyScoreIsASongWithoutEvents)
	{
		std::string error;
		auto events = ThroughLibrary(MusOf({0x60}), &error);
		EXPECT_TRUE(events.empty()) << error;
		// Not even a score-end byte: the score length is 0.
		events = ThroughLibrary(MusOf({}), &error);
		EXPECT_TRUE(events.empty()) << error;
	}

	TEST(MidiReading, DamagedDataIsRefusedWithAReason)
	{
		struct Case
		{
			const char *What;
			std::vector<uint8_t> Data;
		};
		std::vector<uint8_t> header = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
		auto track = [&](std::vector<uint8_t> body)
		{
			std::vector<uint8_t> d = header;
			d.insert(d.end(), {0, 0, 0, uint8_t(body.size())});
			d.insert(d.end(), body.begin(), body.end());
			return d;
		};
		std::vector<Case> cases = {
		    {"running status with no status", track({0, 0x40, 0x40})},
		    {"a variable-length number of five bytes", track({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 100})},
		    {"a meta event longer than its track", track({0, 0xFF, 0x01, 0x7F, 'a'})},
		    {"a note cut by the end of the track", track({0, 0x90, 60})},
		    {"HMI", {'H', 'M', 'I', '-', 'M', 'I', 'D', 'I', 'S', 'O', 'N', 'G', '0', '6', '1', '5',
		             '9', '5', 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0}},
		    {"MUS with its score beyond the data",
		     {'M', 'U', 'S', 0x1a, 4, 0, 0xff, 0x7f, 0, 0, 0, 0, 0, 0, 0, 0}},
		};
		for (const Case &c : cases)
		{
			int type = KMusic_IdentifyMIDIType(c.Data.data(), c.Data.size());
			EXPECT_NE(type, 0) << c.What;
			KMusicMIDISource source = KMusic_CreateMIDISource(c.Data.data(), c.Data.size(), type);
			EXPECT_EQ(source, nullptr) << c.What;
			EXPECT_STRNE(KMusic_GetLastError(), "") << c.What;
			KMusic_CloseMIDISource(source);
		}
		EXPECT_STREQ(
		    (KMusic_CreateMIDISource(cases[4].Data.data(), cases[4].Data.size(), 3), KMusic_GetLastError()),
		    "unsupported MIDI format");
		// A tempo of 0 is passed over, not a reason to refuse the song.
		auto zeroTempo = track({0, 0xFF, 0x51, 3, 0, 0, 0, 0, 0x90, 60, 100, 96, 0x80, 60, 0});
		KMusicMIDISource source = KMusic_CreateMIDISource(zeroTempo.data(), zeroTempo.size(), 1);
		EXPECT_NE(source, nullptr) << KMusic_GetLastError();
		KMusic_CloseMIDISource(source);
	}

	// Every song of the three IWADs is a Standard MIDI file; as MUS each comes back as the events
	// MUS can carry, at times within 1/140 s and bends within MUS's 8 bits.
	TEST(MusConversion, EveryFreedoomSongRoundTripsThroughMus)
	{
		int songs = 0, tooLong = 0;
		for (const char *iwad : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
		{
			std::string path = std::string(TARVEX_TEST_DATA_DIR "/") + iwad;
			TARVEX_REQUIRE(std::filesystem::exists(path), path << " is missing");
			for (const auto &lump : textmaptest::ReadWad(path))
			{
				if (lump.name.rfind("D_", 0) != 0 || lump.data.size() < 4) continue;
				ASSERT_EQ(memcmp(lump.data.data(), "MThd", 4), 0) << lump.name;
				auto original = musictest::ReadMidi(lump.data);
				std::vector<musictest::Event> expected;
				for (const auto &e : original)
				{
					if (musictest::Representable(e)) expected.push_back(e);
				}
				auto mus = musictest::WriteMus(original);
				if (mus.size() - 16 > 65535)
				{
					tooLong++;
					continue;
				}
				songs++;
				auto back = ThroughLibrary(mus);
				ASSERT_EQ(back.size(), expected.size()) << iwad << " " << lump.name;
				// Events of one tick may come in another order across channels; compare per tick.
				auto key = [](const musictest::Event &e)
				{ return std::make_tuple(std::lround(e.Seconds * 140), e.Status, e.A, e.B); };
				std::vector<std::tuple<long, int, int, int>> a, b;
				for (size_t i = 0; i < back.size(); i++)
				{
					const auto &x = expected[i];
					musictest::Event y = x;
					if ((x.Status & 0xF0) == 0x80) y.B = 64;
					if ((x.Status & 0xF0) == 0xE0)
					{
						int v = (x.A | x.B << 7) & ~63;
						y.A = v & 0x7f;
						y.B = v >> 7;
					}
					if ((x.Status & 0xF0) == 0xC0) y.B = 0;
					a.push_back(key(y));
					b.push_back(key(back[i]));
					EXPECT_NEAR(back[i].Seconds, std::lround(back[i].Seconds * 140) / 140.0, 1e-6);
				}
				std::sort(a.begin(), a.end());
				std::sort(b.begin(), b.end());
				EXPECT_EQ(a, b) << iwad << " " << lump.name;
			}
		}
		EXPECT_GT(songs, 60);
		RecordProperty("songs_too_long_for_mus", tooLong);
	}
} // namespace
