// The font list and the font readers: the first font of a name wins, a font is found by its name
// with or without extension, an unknown name falls back to the first font and says so, search
// folders keep their latest order, and a SoundFont's files are opened only as the reader allows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/music/soundfonts.h"
#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/printf.h"
#include "commandrun.h"
#include "kmusic/kmusic.h"
#include "musictest.h"
#include "skipunlessci.h"
#include "declaredcvars.h"

namespace
{
	// Text from every captured print call is appended here, so a test can search for one message
	// among others. It outlives a single test, which is why SetUp empties it.
	std::string Printed;
	// Ignores the print level, so messages of every level that reach the hook are kept. Returns
	// the length of the text, as a print function does.
	int CapturePrint(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	// Gives each test an empty font list, a scratch folder with subfolders a and b, and a hook
	// that records printed text. SoundFonts and the print hook are shared by the whole program, so
	// both are put back in TearDown.
	class SoundFontsTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			if (!C_CVarCallbacksEnabled()) C_RunCVarCallbacks();
			// The process id in the name keeps test programs that run at the same time out of each
			// other's folders.
			Folder =
			    std::filesystem::temp_directory_path() / ("tarvex_soundfonts_" + std::to_string(getpid()));
			std::filesystem::create_directories(Folder / "a");
			std::filesystem::create_directories(Folder / "b");
			Old = SetPrintStringHook(CapturePrint);
			Printed.clear();
			SoundFonts.Clear();
		}
		void TearDown() override
		{
			SetPrintStringHook(Old);
			SoundFonts.Clear();
			std::filesystem::remove_all(Folder);
		}
		// Writes a small file that begins like a SoundFont: "RIFF", four size bytes, then "sfbk"
		// at offset 8. The folder part of `relative` must exist already, or the stream opens
		// nothing. The returned path is the full one, in the form CheckFile and OpenFont are
		// given.
		std::string Font(const std::string &relative)
		{
			std::string path = (Folder / relative).string();
			static const char header[] = "RIFF\x10\0\0\0sfbkLIST and some more bytes";
			// The header holds zero bytes, so its length comes from sizeof, less the closing zero;
			// strlen would stop after five bytes. The unnamed stream is closed at the end of this
			// statement, so the file is complete before the path is used.
			std::ofstream(path, std::ios::binary).write(header, sizeof(header) - 1);
			return path;
		}
		std::filesystem::path Folder;
		PrintStringFunc Old = nullptr;
	};

	TEST_F(SoundFontsTest, TheFirstFontOfANameWinsAndItIsFoundWithOrWithoutItsExtension)
	{
		SoundFonts.CheckFile(Font("a/tarvex.sf2").c_str());
		SoundFonts.CheckFile(Font("b/tarvex.sf2").c_str());
		SoundFonts.CheckFile(Font("b/other.sf2").c_str());
		std::ofstream(Folder / "b/notes.txt") << "not a font at all";
		SoundFonts.CheckFile((Folder / "b/notes.txt").string().c_str());
		// Four files were offered and two stay: a/tarvex.sf2 and b/other.sf2. The second tarvex is
		// a repeat of the name, and notes.txt has no font header.
		ASSERT_EQ(SoundFonts.GetList().Size(), 2u);
		const FSoundFontInfo *byName = SoundFonts.FindFont("tarvex", SF_SF2);
		ASSERT_NE(byName, nullptr);
		EXPECT_EQ(byName->Path, (Folder / "a/tarvex.sf2").string().c_str());
		// Compares pointers, not text: the upper-case name with its extension must lead to the
		// very same list entry as the bare name.
		EXPECT_EQ(SoundFonts.FindFont("TARVEX.SF2", SF_SF2), byName);
		EXPECT_EQ(SoundFonts.FindFont("other", SF_SF2)->FileName, "other.sf2");
		// The kind is a filter that comes before the fallback. With no WOPL font in the list there
		// is nothing to fall back to, so the result is null even though a SoundFont called "other"
		// exists.
		EXPECT_EQ(SoundFonts.FindFont("other", SF_WOPL), nullptr);
	}

	TEST_F(SoundFontsTest, AnUnknownNameFallsBackToTheFirstFontAndSaysSo)
	{
		FBaseCVar *developer = FindConsoleVariable("developer");
		developer->SetValue("3");
		SoundFonts.CheckFile(Font("a/first.sf2").c_str());
		const FSoundFontInfo *font = SoundFonts.FindFont("nosuchfont", SF_SF2);
		ASSERT_NE(font, nullptr);
		EXPECT_EQ(font->Name, "first");
		// The message quotes the name as it was asked for, but gives the replacement by its file
		// name with extension, "first.sf2", where the entry's Name is just "first".
		EXPECT_NE(Printed.find("Unable to find nosuchfont soundfont. Falling back to first.sf2\n"),
		          std::string::npos)
		    << Printed;
		developer->SetValue("0");
	}

	TEST_F(SoundFontsTest, ASearchPathAddedAgainMovesToTheEnd)
	{
		FSF2Reader reader(Font("a/x.sf2").c_str());
		// The stored form ends in one forward slash, so "dirA" becomes "dirA/" and "dirB\\"
		// becomes "dirB/". The later "dirA/" then equals the first entry, which is taken out and
		// put at the end, leaving dirB/, dirA/.
		reader.AddSearchPath("dirA");
		reader.AddSearchPath("dirB\\");
		reader.AddSearchPath("dirA/");
		// A SoundFont reader takes no absolute folders.
		reader.AddSearchPath("/etc");
		ASSERT_EQ(reader.Paths.Size(), 2u);
		EXPECT_EQ(reader.Paths[0], "dirB/");
		EXPECT_EQ(reader.Paths[1], "dirA/");
	}

	TEST_F(SoundFontsTest, ASoundFontReaderOpensItsOwnFileAndNothingElse)
	{
		std::string path = Font("a/y.sf2");
		// Nothing was passed to CheckFile, so the list is empty here and OpenFont has to work from
		// the path alone.
		FSoundFontReader *reader = SoundFonts.OpenFont(path.c_str(), SF_SF2);
		ASSERT_NE(reader, nullptr);
		FString name;
		// A null name asks for the reader's main configuration. No timidity.cfg was written to the
		// folder: the reader makes up a single line that names the font, and reports the file name
		// through `name`.
		FileReader config = reader->OpenNamed(nullptr, name);
		ASSERT_TRUE(config.isOpen());
		EXPECT_EQ(name, "timidity.cfg");
		// Zero-filled, and read with one byte to spare, so the text stays terminated whatever its
		// length.
		char text[256] = {};
		config.Read(text, sizeof(text) - 1);
		EXPECT_EQ(std::string(text), "soundfont \"" + path + "\"\n");
		FString found;
		EXPECT_TRUE(reader->FindFile(path.c_str(), found).isOpen());
		EXPECT_FALSE(reader->FindFile("/etc/passwd", found).isOpen());
		reader->Close();
		// A patch set named by a relative path is looked for in the system's Timidity folders.
		FPatchSetReader patches("no-such-config-anywhere.cfg");
		// When no configuration is found under the name, the path stays empty, which is how a
		// caller can tell.
		EXPECT_TRUE(patches.ConfigPath.IsEmpty());
		EXPECT_STREQ(PatchSetFolders[0], "/usr/local/lib/timidity");
		EXPECT_STREQ(PatchSetFolders[2], "/etc");
	}

	// The library's callbacks over the font list, as the music player installs them.
	const KMusicCallbacks RegistryCallbacks = {
	    nullptr,
	    nullptr,
	    [](const char *name, int kinds) -> void * { return SoundFonts.OpenFont(name, kinds); },
	    [](void *font, const char *name)
	    { return static_cast<FSoundFontReader *>(font)->MakeLibraryReader(name); },
	    [](void *font, const char *path) { static_cast<FSoundFontReader *>(font)->AddSearchPath(path); },
	    [](void *font) { static_cast<FSoundFontReader *>(font)->Close(); },
	    nullptr};

	// A patch set zipped up plays as it does from its folder: WildMidi reads the configuration
	// and a patch in a subfolder from the archive, by the archive's path and by its listed name.
	TEST_F(SoundFontsTest, AZippedPatchSetPlaysLikeItsFolder)
	{
		// WildMidi needs real instrument data to make a sound, so the test borrows an installed
		// patch. That and the zip program are checked before any files are built.
		const char *patch = "/usr/share/midi/freepats/Tone_000/000_Acoustic_Grand_Piano.pat";
		TARVEX_REQUIRE(std::filesystem::exists(patch), patch << " is missing");
		TARVEX_REQUIRE(testsupport::RunCommand("zip -v >/dev/null 2>&1").Status == 0, "zip is missing");
		std::filesystem::path set = Folder / "set";
		std::filesystem::create_directories(set / "Tone");
		std::filesystem::copy_file(patch, set / "Tone" / "piano.pat");
		// Program 0 of bank 0 is mapped to a path relative to the configuration, so the same text
		// works from the folder and from inside the archive.
		std::ofstream(set / "timidity.cfg") << "bank 0\n 0 Tone/piano.pat\n";
		std::string zip = (Folder / "b" / "patches.zip").string();
		// Changing into the folder first makes the entries "timidity.cfg" and "Tone/piano.pat";
		// with full paths in the archive the configuration's relative patch name would not match.
		auto r = testsupport::RunCommand("cd '" + set.string() + "' && zip -q -r '" + zip +
		                                 "' timidity.cfg Tone 2>&1");
		ASSERT_EQ(r.Status, 0) << r.Output;
		SoundFonts.CheckFile(zip.c_str());
		ASSERT_EQ(SoundFonts.GetList().Size(), 1u);
		EXPECT_EQ(SoundFonts.GetList()[0].Kind, SF_GUS);
		EXPECT_EQ(SoundFonts.GetList()[0].Name, "patches");

		// Two piano notes.
		std::vector<uint8_t> track = {0,    0xC0, 0,   0,    0x90, 60, 100, 0x60, 0x80, 60,   0, 0,
		                              0x90, 67,   100, 0x60, 0x80, 67, 0,   0,    0xFF, 0x2F, 0};
		// A format 0 file with one track and 96 ticks to a quarter note, so the 0x60 delta times
		// in the track are one quarter note each. The track length is written as three zero bytes
		// and one low byte, so the track must stay under 256 bytes; here it has 23.
		std::vector<uint8_t> midi = {'M', 'T', 'h', 'd', 0,   0,   0,   6, 0, 0, 0,
		                             1,   0,   96,  'M', 'T', 'r', 'k', 0, 0, 0, uint8_t(track.size())};
		midi.insert(midi.end(), track.begin(), track.end());
		KMusicMIDISource source = KMusic_CreateMIDISource(midi.data(), midi.size(), KMUSIC_MIDI_SMF);
		ASSERT_NE(source, nullptr) << KMusic_GetLastError();
		// The callbacks let the library resolve a name such as "patches" through SoundFonts. They
		// are global to the library, so they are taken out again once the renders are done.
		KMusic_SetCallbacks(&RegistryCallbacks);
		// Plays the source into out.wav and returns the file's bytes. The old file is removed
		// first, so a dump that fails gives an empty result and not the previous render. It uses
		// EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
		auto render = [&](const std::string &font)
		{
			std::string out = (Folder / "out.wav").string();
			std::filesystem::remove(out);
			EXPECT_TRUE(KMusic_MIDIDumpWave(source, KMUSIC_DEV_WILDMIDI, font.c_str(), out.c_str(), 0, 22050))
			    << font << ": " << KMusic_GetLastError();
			std::ifstream in(out, std::ios::binary);
			return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		};
		auto fromFolder = render((set / "timidity.cfg").string());
		auto fromZip = render(zip);
		auto byName = render("patches");
		KMusic_SetCallbacks(nullptr);
		KMusic_CloseMIDISource(source);
		// Two quarter notes at MIDI's default tempo last one second, which is 22050 frames of four
		// bytes. Without a lower bound, three empty files would compare as equal.
		ASSERT_GT(fromFolder.size(), 22050u * 4);
		EXPECT_TRUE(fromZip == fromFolder);
		EXPECT_TRUE(byName == fromFolder);
		long energy = 0;
		// Starts after the 44 bytes of a plain WAV header and takes two bytes a sample; the `i +
		// 1` test keeps an odd last byte from being read past.
		for (size_t i = 44; i + 1 < fromFolder.size(); i += 2)
		{
			// Low byte first. The casts to uint8_t stop a negative char from spreading its sign
			// over the high byte: FE FF gives 0xFFFE, which is -2.
			int16_t x = int16_t(uint8_t(fromFolder[i]) | uint8_t(fromFolder[i + 1]) << 8);
			energy += std::abs(x);
		}
		// The mean loudness of a sample. Equal files could all be silent, and this is what rules
		// that out.
		EXPECT_GT(energy / long(fromFolder.size() / 2), 50);
	}

	// A patch set inside the game's resource files: a configuration lump and the patch lump
	// beside it, found by their full names, play like the same files on disk.
	TEST_F(SoundFontsTest, APatchSetInsideAResourceFilePlaysLikeItsFolder)
	{
		const char *patch = "/usr/share/midi/freepats/Tone_000/000_Acoustic_Grand_Piano.pat";
		TARVEX_REQUIRE(std::filesystem::exists(patch), patch << " is missing");
		std::filesystem::path set = Folder / "pk3" / "patches";
		std::filesystem::create_directories(set / "tone");
		std::filesystem::copy_file(patch, set / "tone" / "piano.pat");
		std::ofstream(set / "mine.cfg") << "bank 0\n 0 tone/piano.pat\n";
		TDynArray<FString> files;
		// The parent folder "pk3" is mounted as a resource file, so names inside it start at
		// "patches/".
		files.Push(FString((Folder / "pk3").string().c_str()));
		ASSERT_TRUE(fileSystem.Initialize(files));
		// Checked apart from playback, so that a lump that was not listed is not mistaken for a
		// synthesizer failure.
		ASSERT_GE(fileSystem.CheckNumForFullName("patches/mine.cfg"), 0);

		std::vector<uint8_t> track = {0, 0xC0, 0, 0, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0, 0xFF, 0x2F, 0};
		std::vector<uint8_t> midi = {'M', 'T', 'h', 'd', 0,   0,   0,   6, 0, 0, 0,
		                             1,   0,   96,  'M', 'T', 'r', 'k', 0, 0, 0, uint8_t(track.size())};
		midi.insert(midi.end(), track.begin(), track.end());
		KMusicMIDISource source = KMusic_CreateMIDISource(midi.data(), midi.size(), KMUSIC_MIDI_SMF);
		ASSERT_NE(source, nullptr) << KMusic_GetLastError();
		KMusic_SetCallbacks(&RegistryCallbacks);
		auto render = [&](const std::string &font)
		{
			std::string out = (Folder / "out.wav").string();
			std::filesystem::remove(out);
			EXPECT_TRUE(KMusic_MIDIDumpWave(source, KMUSIC_DEV_WILDMIDI, font.c_str(), out.c_str(), 0, 22050))
			    << font << ": " << KMusic_GetLastError();
			std::ifstream in(out, std::ios::binary);
			return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		};
		// The first name exists as a lump and the second as a file on disk. Both must be rendered
		// while the callbacks and the file system are still set up.
		auto fromLumps = render("patches/mine.cfg");
		auto fromDisk = render((set / "mine.cfg").string());
		// Looped, every pass begins with the song's first note, sample for sample.
		std::vector<int16_t> looped;
		{
			KMusicSong song =
			    KMusic_OpenSong(musictest::ReaderOver(midi), KMUSIC_DEV_WILDMIDI, "patches/mine.cfg");
			ASSERT_NE(song, nullptr) << KMusic_GetLastError();
			ASSERT_TRUE(KMusic_Start(song, 0, true));
			std::vector<int16_t> buffer(4096);
			// fromDisk is counted in bytes and looped in samples, so the loop gathers about eight
			// times the dump's samples: a 100000-byte dump holds some 50000 samples and asks for
			// 400000. That leaves room for several passes.
			while (looped.size() < fromDisk.size() * 4)
			{
				// The size is passed in bytes, 8192 for 4096 samples. A looped song should not
				// end, so a false return fails the test.
				ASSERT_TRUE(KMusic_FillStream(song, buffer.data(), int(buffer.size() * 2)));
				looped.insert(looped.end(), buffer.begin(), buffer.end());
			}
			KMusic_Close(song);
		}
		KMusic_SetCallbacks(nullptr);
		KMusic_CloseMIDISource(source);
		fileSystem.Clear();
		ASSERT_GT(fromDisk.size(), 22050u * 2);
		EXPECT_TRUE(fromLumps == fromDisk);
		long energy = 0;
		for (size_t i = 44; i + 1 < fromDisk.size(); i += 2)
			energy += std::abs(int16_t(uint8_t(fromDisk[i]) | uint8_t(fromDisk[i + 1]) << 8));
		EXPECT_GT(energy / long(fromDisk.size() / 2), 50);
		// The passes: the song's length is where its unlooped stream ends.
		size_t length = 0;
		{
			// The callbacks and the file system are gone by now, so this song is opened from its
			// path on disk.
			KMusicSong song = KMusic_OpenSong(musictest::ReaderOver(midi), KMUSIC_DEV_WILDMIDI,
			                                  (set / "mine.cfg").string().c_str());
			ASSERT_NE(song, nullptr);
			ASSERT_TRUE(KMusic_Start(song, 0, false));
			std::vector<int16_t> buffer(4096), all;
			while (KMusic_FillStream(song, buffer.data(), int(buffer.size() * 2)))
				all.insert(all.end(), buffer.begin(), buffer.end());
			KMusic_Close(song);
			// Silence at the end is cut off, so the length marks the end of the sound and not of
			// the last buffer. Clearing the lowest bit keeps it even, 50001 becoming 50000, so
			// that it falls between sample pairs.
			while (!all.empty() && all.back() == 0)
				all.pop_back();
			length = all.size() & ~size_t(1);
		}
		ASSERT_GT(length, 22050u);
		// Both energy sums below index looped up to twice the length, so this has to hold first.
		ASSERT_GE(looped.size(), length * 2);
		// Sums the squared samples from `from` up to but not including `to`. The sum is a double
		// because a few full-scale squares, about a billion each, would overflow an int.
		auto energyOf = [&](size_t from, size_t to)
		{
			double e = 0;
			for (size_t i = from; i < to; i++)
				e += double(looped[i]) * looped[i];
			return e;
		};
		// A second pass that was silent, or had notes missing, would fall well below the first.
		// The margin of a fifth leaves room for small differences between passes.
		EXPECT_GT(energyOf(length, length * 2), 0.8 * energyOf(0, length));
	}
} // namespace
