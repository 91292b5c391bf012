// Freedoom's music as the tarvex program plays it: MAP01's D_RUNNIN heard through OpenAL Soft's
// wave writer follows fluidsynth's own render of the lump (read from the IWAD by the test) at the
// level the volume chain predicts, and the music commands answer in the program.
#include <gtest/gtest.h>

#include <filesystem>

#include "musictest.h"
#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	const char *const Font = "/usr/share/sounds/sf2/TimGM6mb.sf2";

	TEST(MusicBinary, MapOneSoundsItsSongAtTheVolumeChainsLevel)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		TARVEX_REQUIRE(std::filesystem::exists(Font), Font << " is missing");
		TARVEX_REQUIRE(testsupport::RunCommand("fluidsynth --version 2>&1").Status == 0,
		               "fluidsynth is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_music_");
		auto conf = testsupport::WriteWaveConfig(home, true, 44100, 32, home / "out.wav");
		// Twenty seconds of the level, then the commands.
		std::ofstream(home / "t.cfg")
		    << "wait 700; changemus; currentmusic; snd_listmididevices; "
		       "writemidi D_RUNNIN runnin.mid; writewave D_RUNNIN opl.wav 0 22050 OPL; "
		       "changemus t.mod; wait 5; currentmusic; changemus t.vgm; wait 5; "
		       "currentmusic; quit\n";
		musictest::WriteFile((home / "t.mod").string(), musictest::ProTrackerModule());
		musictest::WriteFile((home / "t.vgm").string(), musictest::ToneVgm());
		const auto r =
		    testsupport::FProgramRun(std::string("-iwad freedoom2.wad +map MAP01 +set fluid_patchset '") +
		                             Font + "' +set fluid_interp 4 -exec t.cfg")
		        .TimeLimit(120)
		        .Home(home)
		        .SoundDrivers("wave")
		        .Environment("ALSOFT_CONF='" + conf.string() + "'")
		        .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("currently playing D_RUNNIN\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("Currently playing music 'D_RUNNIN'\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("-5. FluidSynth : SWSYNTH"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("-3. OPL Synth Emulation : FMSYNTH"), std::string::npos) << r.Output;
		// A module and a game-music file play from disk; the OPL device renders with the IWAD's
		// GENMIDI.
		EXPECT_NE(r.Output.find("Currently playing music 't.mod'\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("Currently playing music 't.vgm'\n"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("Unable to"), std::string::npos) << r.Output;
		auto opl = testsupport::ReadWave((home / "opl.wav").string());
		ASSERT_TRUE(opl.Valid);
		EXPECT_EQ(opl.Rate, 22050);
		EXPECT_GT(opl.Frames(), size_t(22050 * 60));
		double oplEnergy = 0;
		for (int16_t x : opl.Samples)
			oplEnergy += double(x) * x;
		EXPECT_GT(oplEnergy / double(opl.Samples.size()), 1e4);

		// writemidi gives the lump itself.
		auto lump = musictest::Lump(wad, "D_RUNNIN");
		std::ifstream in(home / "runnin.mid", std::ios::binary);
		std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		EXPECT_EQ(written, lump);

		musictest::WriteFile((home / "ref.mid").string(), lump);
		auto f = testsupport::RunCommand("fluidsynth -ni -F '" + (home / "ref.wav").string() +
		                                 "' -r 44100 -g 0.5 -R 0 -C 0 '" + Font + "' '" +
		                                 (home / "ref.mid").string() + "' 2>&1");
		ASSERT_EQ(f.Status, 0) << f.Output;
		auto heard = testsupport::ReadWave((home / "out.wav").string());
		auto ref = testsupport::ReadWave((home / "ref.wav").string());
		ASSERT_TRUE(heard.Valid && ref.Valid);
		ASSERT_GT(heard.Frames(), size_t(44100 * 15));
		// The song starts when the level does, some time into the output: both are cut at their
		// first sound, then fifteen seconds of 50 ms windows are compared.
		auto trim = [](testsupport::WaveData w)
		{
			size_t onset = 0;
			while (onset < w.Frames() && std::abs(w.At(onset, 0)) < 100 && std::abs(w.At(onset, 1)) < 100)
				onset++;
			w.Samples.erase(w.Samples.begin(), w.Samples.begin() + long(onset * size_t(w.Channels)));
			return w;
		};
		auto song = musictest::Envelope(trim(heard)), b = musictest::Envelope(trim(ref));
		ASSERT_GT(song.size(), 300u);
		auto match = musictest::CompareEnvelopes(song, b, 2, 300);
		EXPECT_GE(match.Correlation, 0.98);
		EXPECT_EQ(match.Lag, 0);
		// snd_musicvolume 0.65 times the master volume's 0.75, over fluidsynth's same gain.
		EXPECT_NEAR(match.LevelDb, 20 * std::log10(0.65 * 0.75), 1.0);
		RecordProperty("correlation", std::to_string(match.Correlation));
		RecordProperty("lag_windows", match.Lag);
		std::filesystem::remove_all(home);
	}
} // namespace

namespace
{
	// The song a savegame keeps is the one playing: after changemus, not the level's own. With
	// replay gain on, each song's missing gain is measured as it starts and kept in the user's
	// replaygain.ini.
	TEST(MusicBinary, ASaveAfterChangemusKeepsThatSongAndReplayGainMeasuresEachSong)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_musicsave_");
		std::ofstream(home / "t.cfg") << "wait 3; changemus D_STALKS\nwait 40; save s1\nwait 140; quit\n";
		const auto r = testsupport::FProgramRun(
		                   "-iwad freedoom2.wad -savedir S +set mus_usereplaygain 1 +map MAP01 -exec t.cfg")
		                   .Home(home)
		                   .SoundDrivers("null")
		                   .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		for (const char *song : {"D_RUNNIN", "D_STALKS"})
			EXPECT_NE(r.Output.find(std::string("Calculated replay gain for ") + song + " ("),
			          std::string::npos)
			    << song << r.Output;
		std::ifstream gains(home / ".config/tarvex/replaygain.ini");
		const std::string table((std::istreambuf_iterator<char>(gains)), std::istreambuf_iterator<char>());
		EXPECT_NE(table.find("[Gains]"), std::string::npos) << table;
		// Two MIDI songs on FluidSynth with its default font: two keys "size:digest:4:tarvex".
		size_t keys = 0;
		for (size_t at = table.find(":4:tarvex="); at != std::string::npos;
		     at = table.find(":4:tarvex=", at + 1))
			++keys;
		EXPECT_EQ(keys, 2u) << table;
		const auto json =
		    testsupport::RunCommand("cd '" + home.string() + "/S' && unzip -p s1.kds map01.map.json");
		EXPECT_NE(json.Output.find("\"musicname\":\"D_STALKS\""), std::string::npos)
		    << json.Output.substr(0, 2000) << r.Output;
		EXPECT_NE(json.Output.find("\"musicorder\":0"), std::string::npos);
		std::filesystem::remove_all(home);
	}
} // namespace

namespace
{
	// The MIDI device an exec file sets at start-up is the library's from the start: a song
	// dumped without a synthesizer word renders through the default device, here the OPL one the
	// exec file's first line chose, so it is the OPL render of the same song byte for byte.
	TEST(MusicBinary, TheStartUpsMidiDeviceRendersTheFirstSongs)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_musicdevice_");
		std::ofstream(home / "t.cfg") << "snd_mididevice -3\nwait 3; writewave D_RUNNIN default.wav 0 11025; "
		                                 "writewave D_RUNNIN opl.wav 0 11025 OPL; quit\n";
		const auto r = testsupport::FProgramRun("-iwad freedoom2.wad -nomusic -exec t.cfg")
		                   .Home(home)
		                   .SoundDrivers("null")
		                   .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		auto bytes = [&](const char *name)
		{
			std::ifstream in(home / name, std::ios::binary);
			return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		};
		const std::vector<char> opl = bytes("opl.wav");
		ASSERT_GT(opl.size(), 44u) << r.Output;
		EXPECT_TRUE(bytes("default.wav") == opl) << "the default device is not the exec file's";
		std::filesystem::remove_all(home);
	}

	// Another MIDI device chosen while a MIDI song plays starts the song again on that device, also
	// when a playlist chose the song. The replay gain, keyed by the device, is measured anew for the
	// song on the OPL device (1).
	TEST(MusicBinary, ChoosingAnotherMidiDeviceStartsThePlayingSongOnIt)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		struct Case
		{
			const char *what, *start;
			bool playlist;
		};
		const Case cases[] = {{"a song", "changemus D_RUNNIN", false},
		                      {"a playlist's song", "playlist songs.m3u", true}};
		for (const Case &c : cases)
		{
			// A home of its own for each run: the device chosen is saved with the configuration.
			const std::filesystem::path home = testsupport::MakeHome("tarvex_devicechange_");
			const std::string file = (home / "runnin.mid").string();
			musictest::WriteFile(file, musictest::Lump(wad, "D_RUNNIN"));
			std::ofstream(home / "songs.m3u") << file << "\n";
			const std::string song = c.playlist ? file : "D_RUNNIN";
			std::ofstream(home / "t.cfg") << "mus_usereplaygain 1; wait 3; " << c.start
			                              << "; wait 5; snd_mididevice -3; wait 5; currentmusic; quit\n";
			const auto r = testsupport::FProgramRun("-iwad freedoom2.wad -exec t.cfg")
			                   .Home(home)
			                   .SoundDrivers("null")
			                   .Run();
			EXPECT_EQ(r.Status, 0) << c.what << "\n" << r.Output;
			const std::string measured = "Calculated replay gain for " + song + " (";
			const size_t first = r.Output.find(measured);
			ASSERT_NE(first, std::string::npos) << c.what << "\n" << r.Output;
			const size_t again = r.Output.find(measured, first + 1);
			ASSERT_NE(again, std::string::npos) << c.what << ": the song did not start again\n" << r.Output;
			EXPECT_NE(r.Output.find(":1:0) at ", again), std::string::npos) << c.what << "\n" << r.Output;
			EXPECT_NE(r.Output.find("Currently playing music '" + song + "'", again), std::string::npos)
			    << c.what << "\n"
			    << r.Output;
			std::filesystem::remove_all(home);
		}
	}
} // namespace
