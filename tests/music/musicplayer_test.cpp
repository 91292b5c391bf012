// The music player's rules, on songs the tests write to disk and with no sound back end: the
// same song is not restarted, a silent volume remembers the song, "file://" names a path, a
// missing song says so, and the settings CVars keep what the library accepts.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "framework/music/replaygain.h"
#include "framework/music/replaygainanalysis.h"
#include "framework/music/musicplayer.h"
#include "framework/sound/oalsound/oalsoundrenderer.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/utility/printf.h"
#include "musictest.h"
#include "declaredcvars.h"

namespace
{
	std::string Printed;
	int CapturePrint(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	FBaseCVar &Var(const char *name)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		EXPECT_NE(var, nullptr) << name;
		return *var;
	}

	class MusicPlayer : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			testsupport::RegisterDeclaredCVarsOnce();
			// Every setting goes to the library once, as at start-up.
			if (!C_CVarCallbacksEnabled()) C_RunCVarCallbacks();
			gamestate = GameState_FullConsole;
			Folder =
			    std::filesystem::temp_directory_path() / ("tarvex_musicplayer_" + std::to_string(getpid()));
			std::filesystem::create_directories(Folder);
			// A second of silence: a streamed song.
			std::vector<uint8_t> wav = {'R', 'I', 'F',  'F',  0x68, 0xAC, 0,    0,    'W',  'A', 'V',
			                            'E', 'f', 'm',  't',  ' ',  16,   0,    0,    0,    1,   0,
			                            1,   0,   0x22, 0x56, 0,    0,    0x44, 0xAC, 0,    0,   2,
			                            0,   16,  0,    'd',  'a',  't',  'a',  0x44, 0xAC, 0,   0};
			wav.resize(wav.size() + 44100, 0);
			Song = (Folder / "song.wav").string();
			musictest::WriteFile(Song, wav);
			S_SetReplayGainFile((Folder / "replaygain.ini").string().c_str());
		}
		static void TearDownTestSuite() { std::filesystem::remove_all(Folder); }
		void SetUp() override
		{
			Printed.clear();
			Old = SetPrintStringHook(CapturePrint);
			Var("snd_musicvolume").SetValue("0.65");
			C_DoCommand("stopmus");
		}
		void TearDown() override
		{
			S_StopMusic(true);
			SetPrintStringHook(Old);
		}
		static inline std::filesystem::path Folder;
		static inline std::string Song;
		PrintStringFunc Old = nullptr;
	};

	TEST_F(MusicPlayer, TheSameSongIsNotStartedAgain)
	{
		ASSERT_TRUE(S_ChangeMusic(Song.c_str(), 0, true, false)) << Printed;
		KMusicSong first = CurrentMusic.Handle.load();
		ASSERT_NE(first, nullptr);
		EXPECT_TRUE(S_ChangeMusic(Song.c_str(), 0, true, false));
		EXPECT_EQ(CurrentMusic.Handle.load(), first);
		// Another loop flag is another song request.
		EXPECT_TRUE(S_ChangeMusic(Song.c_str(), 0, false, false));
		EXPECT_FALSE(CurrentMusic.Loop);
		FString name;
		EXPECT_EQ(S_GetMusic(name), 0);
		EXPECT_EQ(name, Song.c_str());
	}

	TEST_F(MusicPlayer, AtVolumeZeroTheSongIsRememberedAndRaisingTheVolumeStartsIt)
	{
		Var("snd_musicvolume").SetValue("0");
		EXPECT_TRUE(S_ChangeMusic(Song.c_str(), 0, true, false));
		EXPECT_EQ(CurrentMusic.Handle.load(), nullptr);
		EXPECT_EQ(CurrentMusic.PreviousName, Song.c_str());
		Var("snd_musicvolume").SetValue("0.5");
		EXPECT_NE(CurrentMusic.Handle.load(), nullptr);
		EXPECT_EQ(CurrentMusic.Name, Song.c_str());
		EXPECT_TRUE(CurrentMusic.Loop);
	}

	TEST_F(MusicPlayer, AFileUrlNamesThePathAndAMissingSongSaysSo)
	{
		EXPECT_TRUE(S_ChangeMusic(("file://" + Song).c_str(), 0, true, false));
		EXPECT_EQ(CurrentMusic.Name, Song.c_str());
		EXPECT_FALSE(S_ChangeMusic("D_NOSUCH", 0, true, false));
		EXPECT_NE(Printed.find("Music \"D_NOSUCH\" not found\n"), std::string::npos) << Printed;
		// The song before still plays.
		EXPECT_EQ(CurrentMusic.Name, Song.c_str());
		C_DoCommand("currentmusic");
		EXPECT_NE(Printed.find("Currently playing music '" + Song + "'\n"), std::string::npos) << Printed;
	}

	TEST_F(MusicPlayer, APlaylistOfNothingPlayableSaysSoAndStopmusEndsIt)
	{
		std::string list = (Folder / "list.m3u").string();
		std::ofstream(list) << (Folder / "missing1.ogg").string() << "\n"
		                    << (Folder / "missing2.ogg").string() << "\n";
		C_DoCommand(("playlist " + list).c_str());
		EXPECT_NE(Printed.find("Cannot play anything in the playlist.\n"), std::string::npos) << Printed;
		std::ofstream(list) << Song << "\n";
		C_DoCommand(("playlist " + list).c_str());
		EXPECT_EQ(CurrentMusic.Name, Song.c_str());
		// While the playlist plays, the game's own requests are accepted and ignored.
		EXPECT_TRUE(S_ChangeMusic("D_NOSUCH", 0, true, false));
		EXPECT_EQ(CurrentMusic.Name, Song.c_str());
		C_DoCommand("stopmus");
		EXPECT_EQ(CurrentMusic.Handle.load(), nullptr);
		EXPECT_FALSE(S_ChangeMusic("D_NOSUCH", 0, true, false));
	}

	TEST_F(MusicPlayer, SettingsKeepWhatTheLibraryAccepts)
	{
		Var("mod_samplerate").SetValue("32000");
		EXPECT_STREQ(Var("mod_samplerate").GetValueText(-1), "0");
		Var("mod_samplerate").SetValue("44100");
		EXPECT_STREQ(Var("mod_samplerate").GetValueText(-1), "44100");
		Var("mod_samplerate").SetValue("0");
		Var("fluid_voices").SetValue("100000");
		EXPECT_STREQ(Var("fluid_voices").GetValueText(-1), "4096");
		Var("fluid_voices").SetValue("128");
		Printed.clear();
		Var("snd_mididevice").SetValue("7");
		EXPECT_NE(Printed.find("ID out of range. Using default device.\n"), std::string::npos) << Printed;
		EXPECT_STREQ(Var("snd_mididevice").GetValueText(-1), "-5");
		Printed.clear();
		Var("snd_mididevice").SetValue("0");
		EXPECT_EQ(Printed, "");
		EXPECT_STREQ(Var("snd_mididevice").GetValueText(-1), "-5");
		C_DoCommand("snd_listmididevices");
		EXPECT_NE(Printed.find("-5. FluidSynth : SWSYNTH"), std::string::npos) << Printed;
	}

	// A MIDI song's replay-gain key names its device and that device's configuration: FluidSynth
	// and the OPL device give the same song two keys (and two gains).
	TEST_F(MusicPlayer, FluidSynthAndOplGiveAMidiSongTwoGainKeys)
	{
		static const char smf[] = "MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\4\0\xFF\x2F\0";
		FileReader reader;
		ASSERT_TRUE(reader.OpenMemory(smf, sizeof(smf) - 1));
		Var("snd_mididevice").SetValue("-5");
		FString fluid = S_ReplayGainKey(reader, -1, "");
		Var("snd_mididevice").SetValue("-3");
		FString opl = S_ReplayGainKey(reader, -1, "");
		Var("snd_mididevice").SetValue("-5");
		EXPECT_EQ(fluid.Left(3), "26:");
		EXPECT_NE(fluid, opl);
		EXPECT_EQ(fluid.Mid(fluid.Length() - 9), ":4:tarvex") << fluid.GetText();
		EXPECT_EQ(opl.Mid(opl.Length() - 4), ":1:0") << opl.GetText();
		EXPECT_EQ(reader.Tell(), 0);
	}

	TEST_F(MusicPlayer, SetreplaygainStoresAtMostTenForTheSongsKey)
	{
		C_DoCommand("setreplaygain 3");
		EXPECT_NE(Printed.find("setreplaygain needs some music playing\n"), std::string::npos);
		Var("mus_usereplaygain").SetValue("1");
		ASSERT_TRUE(S_ChangeMusic(Song.c_str(), 0, true, false));
		EXPECT_EQ(CurrentMusic.GainKey.Left(6), "44144:");
		C_DoCommand("setreplaygain 20");
		EXPECT_FLOAT_EQ(CurrentMusic.GainFactor.load(), float(std::pow(10.0, 0.5)));
		// The table went to the file and serves the next start.
		S_StopMusic(true);
		CurrentMusic.GainFactor.store(1.f);
		S_SetReplayGainFile((Folder / "replaygain.ini").string().c_str());
		ASSERT_TRUE(S_ChangeMusic(Song.c_str(), 0, true, false));
		EXPECT_FLOAT_EQ(CurrentMusic.GainFactor.load(), float(std::pow(10.0, 0.5)));
		std::ifstream in(Folder / "replaygain.ini");
		std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		EXPECT_NE(text.find("[Gains]"), std::string::npos) << text;
		EXPECT_NE(text.find("=10.000000"), std::string::npos) << text;
		Var("mus_usereplaygain").SetValue("0");
	}

	// A 16-bit stereo WAV of a tone, the left side at full amplitude, the right at half.
	std::vector<uint8_t> ToneWave(int rate, double seconds, double hz, double amplitude)
	{
		const uint32_t frames = uint32_t(rate * seconds);
		std::vector<uint8_t> w;
		auto put = [&](uint32_t v, int n)
		{
			for (int i = 0; i < n; ++i)
				w.push_back(uint8_t(v >> (8 * i)));
		};
		w.insert(w.end(), {'R', 'I', 'F', 'F'});
		put(36 + frames * 4, 4);
		w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
		put(16, 4), put(1, 2), put(2, 2), put(uint32_t(rate), 4), put(uint32_t(rate) * 4, 4), put(4, 2),
		    put(16, 2);
		w.insert(w.end(), {'d', 'a', 't', 'a'});
		put(frames * 4, 4);
		for (uint32_t i = 0; i < frames; ++i)
		{
			const double v = amplitude * std::sin(2 * M_PI * hz * i / rate);
			put(uint16_t(int16_t(std::lround(v))), 2);
			put(uint16_t(int16_t(std::lround(v / 2))), 2);
		}
		return w;
	}

	// A song without a stored gain is measured once as it starts (ten seconds of it, rendered
	// through the library), the gain stored under its key and applied; the next start reads the
	// table. The measure equals the analysis of the song's own samples.
	TEST_F(MusicPlayer, AMissingGainIsMeasuredOnceAndStored)
	{
		const std::string song = (Folder / "tone.wav").string();
		musictest::WriteFile(song, ToneWave(44100, 10, 440, 12000));
		const std::string table = (Folder / "measured.ini").string();
		S_SetReplayGainFile(table.c_str());
		Var("mus_usereplaygain").SetValue("1");
		Var("mus_calcgain").SetValue("1");
		ASSERT_TRUE(S_ChangeMusic(song.c_str(), 0, true, false)) << Printed;
		const size_t said = Printed.find("Calculated replay gain for " + song + " (");
		ASSERT_NE(said, std::string::npos) << Printed;
		const double gain = atof(Printed.c_str() + Printed.find(" at ", said) + 4);
		FReplayGainState *state = ReplayGainAlloc();
		ASSERT_EQ(ReplayGainInit(state, 44100), 1);
		std::vector<float> left, right;
		for (int i = 0; i < 441000; ++i)
		{
			const double v = 12000 * std::sin(2 * M_PI * 440 * i / 44100);
			left.push_back(float(std::lround(v)));
			right.push_back(float(std::lround(v / 2)));
		}
		ASSERT_EQ(ReplayGainAnalyze(state, left.data(), right.data(), left.size(), 2), 1);
		EXPECT_NEAR(gain, ReplayGainTitle(state), 0.0000011);
		ReplayGainFree(state);
		EXPECT_FLOAT_EQ(CurrentMusic.GainFactor.load(), float(std::pow(10.0, gain / 20)));
		EXPECT_EQ(CurrentMusic.GainKey.Left(7), "1764044");
		std::ifstream in(table);
		std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		EXPECT_NE(text.find(CurrentMusic.GainKey.GetText()), std::string::npos) << text;

		S_StopMusic(true);
		S_SetReplayGainFile(table.c_str());
		Printed.clear();
		ASSERT_TRUE(S_ChangeMusic(song.c_str(), 0, true, false));
		EXPECT_EQ(Printed.find("Calculated replay gain"), std::string::npos) << Printed;
		EXPECT_NEAR(CurrentMusic.GainFactor.load(), std::pow(10.0, gain / 20), 1e-5);

		// Without mus_calcgain a song with no stored gain plays at factor 1.
		S_StopMusic(true);
		Var("mus_calcgain").SetValue("0");
		const std::string other = (Folder / "other.wav").string();
		musictest::WriteFile(other, ToneWave(44100, 1, 880, 12000));
		ASSERT_TRUE(S_ChangeMusic(other.c_str(), 0, true, false));
		EXPECT_EQ(CurrentMusic.GainFactor.load(), 1.f);
		Var("mus_calcgain").SetValue("1");
		Var("mus_usereplaygain").SetValue("0");
		S_SetReplayGainFile((Folder / "replaygain.ini").string().c_str());
	}

	// The analysis has no filter for 45000 Hz: such a song is not measured and plays at factor 1.
	TEST_F(MusicPlayer, ASongAt45000HzGetsNoGain)
	{
		const std::string song = (Folder / "odd.wav").string();
		musictest::WriteFile(song, ToneWave(45000, 2, 440, 12000));
		const std::string table = (Folder / "odd.ini").string();
		S_SetReplayGainFile(table.c_str());
		Var("mus_usereplaygain").SetValue("1");
		ASSERT_TRUE(S_ChangeMusic(song.c_str(), 0, true, false)) << Printed;
		EXPECT_EQ(Printed.find("Calculated replay gain"), std::string::npos) << Printed;
		EXPECT_EQ(CurrentMusic.GainFactor.load(), 1.f);
		EXPECT_FALSE(std::filesystem::exists(table));
		Var("mus_usereplaygain").SetValue("0");
		S_SetReplayGainFile((Folder / "replaygain.ini").string().c_str());
	}
} // namespace

namespace
{
	// A thousand song changes with the stream thread filling the music stream all along: every
	// close stops and deletes the stream before the song goes (run it under the sanitizers).
	TEST_F(MusicPlayer, AThousandSongChangesWhileTheStreamThreadPlays)
	{
		ASSERT_TRUE(LoadOpenALModule());
		auto *renderer = new OpenALSoundRenderer;
		ASSERT_TRUE(renderer->IsValid()) << Printed;
		SoundBackEnd = renderer;
		std::string other = (Folder / "other.wav").string();
		std::filesystem::copy_file(Song, other, std::filesystem::copy_options::overwrite_existing);
		for (int i = 0; i < 1000; i++)
		{
			ASSERT_TRUE(S_ChangeMusic((i & 1) ? other.c_str() : Song.c_str(), 0, true, false))
			    << i << Printed;
			ASSERT_NE(S_GetMusicStream(), nullptr) << i;
			if (i % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
			S_UpdateMusic();
		}
		EXPECT_FALSE(S_GetMusicStream()->IsEnded());
		S_StopMusic(true);
		EXPECT_EQ(S_GetMusicStream(), nullptr);
		SoundBackEnd = nullptr;
		delete renderer;
	}
} // namespace

namespace
{
	// A new patch set is heard only by a MIDI song started again: the MIDI song restarts, a
	// streamed one plays on.
	TEST_F(MusicPlayer, ChangingThePatchSetRestartsAMidiSongButNotAStream)
	{
		const char *font = "/usr/share/sounds/sf2/TimGM6mb.sf2";
		if (!std::filesystem::exists(font)) GTEST_SKIP() << font << " is missing";
		std::string link = (Folder / "same.sf2").string();
		std::filesystem::remove(link);
		std::filesystem::create_symlink(font, link);
		Var("fluid_patchset").SetValue(font);
		std::vector<uint8_t> midi = {'M', 'T', 'h', 'd',  0,   0,   0, 6,    0,    0,  0, 1,
		                             0,   96,  'M', 'T',  'r', 'k', 0, 0,    0,    12, 0, 0x90,
		                             60,  100, 96,  0x80, 60,  0,   0, 0xFF, 0x2F, 0};
		std::string song = (Folder / "note.mid").string();
		musictest::WriteFile(song, midi);
		ASSERT_TRUE(S_ChangeMusic(song.c_str(), 0, true, false)) << Printed;
		KMusicSong first = CurrentMusic.Handle.load();
		ASSERT_NE(first, nullptr);
		Var("fluid_patchset").SetValue(link.c_str());
		EXPECT_NE(CurrentMusic.Handle.load(), first);
		EXPECT_NE(CurrentMusic.Handle.load(), nullptr) << Printed;
		EXPECT_EQ(CurrentMusic.Name, song.c_str());

		ASSERT_TRUE(S_ChangeMusic(Song.c_str(), 0, true, false));
		KMusicSong stream = CurrentMusic.Handle.load();
		Var("fluid_patchset").SetValue(font);
		EXPECT_EQ(CurrentMusic.Handle.load(), stream);
		Var("fluid_patchset").SetValue("tarvex");
	}
} // namespace
