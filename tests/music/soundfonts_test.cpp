// The font list and the font readers: the first font of a name wins, a font is found by its name
// with or without extension, an unknown name falls back to the first font and says so, search
// folders keep their latest order, and a SoundFont's files are opened only as the reader allows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/audio/music/soundfonts.h"
#include "common/console/c_cvars.h"
#include "common/utility/printf.h"

namespace
{
	std::string Printed;
	int CapturePrint(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	class SoundFontsTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			if (FindConsoleVariable("developer") == nullptr) RegisterDeclaredCVars();
			if (!C_CVarCallbacksEnabled()) C_RunCVarCallbacks();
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
		std::string Font(const std::string &relative)
		{
			std::string path = (Folder / relative).string();
			static const char header[] = "RIFF\x10\0\0\0sfbkLIST and some more bytes";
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
		ASSERT_EQ(SoundFonts.GetList().Size(), 2u);
		const FSoundFontInfo *byName = SoundFonts.FindFont("tarvex", SF_SF2);
		ASSERT_NE(byName, nullptr);
		EXPECT_EQ(byName->Path, (Folder / "a/tarvex.sf2").string().c_str());
		EXPECT_EQ(SoundFonts.FindFont("TARVEX.SF2", SF_SF2), byName);
		EXPECT_EQ(SoundFonts.FindFont("other", SF_SF2)->FileName, "other.sf2");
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
		EXPECT_NE(Printed.find("Unable to find nosuchfont soundfont. Falling back to first.sf2\n"),
		          std::string::npos)
		    << Printed;
		developer->SetValue("0");
	}

	TEST_F(SoundFontsTest, ASearchPathAddedAgainMovesToTheEnd)
	{
		FSF2Reader reader(Font("a/x.sf2").c_str());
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
		FSoundFontReader *reader = SoundFonts.OpenFont(path.c_str(), SF_SF2);
		ASSERT_NE(reader, nullptr);
		FString name;
		FileReader config = reader->OpenNamed(nullptr, name);
		ASSERT_TRUE(config.isOpen());
		EXPECT_EQ(name, "timidity.cfg");
		char text[256] = {};
		config.Read(text, sizeof(text) - 1);
		EXPECT_EQ(std::string(text), "soundfont \"" + path + "\"\n");
		FString found;
		EXPECT_TRUE(reader->FindFile(path.c_str(), found).isOpen());
		EXPECT_FALSE(reader->FindFile("/etc/passwd", found).isOpen());
		reader->Close();
		// A patch set named by a relative path is looked for in the system's Timidity folders.
		FPatchSetReader patches("no-such-config-anywhere.cfg");
		EXPECT_TRUE(patches.ConfigPath.IsEmpty());
		EXPECT_STREQ(PatchSetFolders[0], "/usr/local/lib/timidity");
		EXPECT_STREQ(PatchSetFolders[2], "/etc");
	}
} // namespace
