// The texture start-up of the tarvex program on every Freedoom IWAD, and a broken definition
// lump of a mod stopping start-up with the lump and line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "commandrun.h"

namespace
{
	using RunResult = testsupport::FCommandResult;

	// Runs the program through a shell from inside the given folder, with HOME set to that folder
	// and DOOMWADDIR removed, so neither variable carries over from the caller's environment.
	// Error output is merged into the captured text, which lets a test search one string for
	// either stream. The args go in unquoted, so callers quote their own paths.
	RunResult RunProgram(const std::filesystem::path &home, const std::string &args)
	{
		const std::string cmd = "cd '" + home.string() + "' && env -u DOOMWADDIR HOME='" + home.string() +
		                        "' '" TARVEX_BINARY "' " + args + " 2>&1";
		return testsupport::RunCommand(cmd);
	}

	class TextureStartupBinary : public ::testing::Test
	{
	protected:
		std::filesystem::path Home;
		void SetUp() override
		{
			// The test name and process id keep test processes running side by side out of each
			// other's folders. Ids get reused, so leftovers are removed before the folder is
			// created.
			Home = std::filesystem::temp_directory_path() /
			       ("tarvex_tex_" +
			        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
			        std::to_string(getpid()));
			std::filesystem::remove_all(Home);
			std::filesystem::create_directories(Home);
		}
		void TearDown() override { std::filesystem::remove_all(Home); }
	};
} // namespace

TEST_F(TextureStartupBinary, EveryFreedoomIwadStartsTheTextureManagerCleanly)
{
	for (const char *wad : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
	{
		SCOPED_TRACE(wad);
		// An exit status keeps only its low 8 bits, so 1337 arrives as 57.
		const RunResult r =
		    RunProgram(Home, "-iwad '" TARVEX_TEST_DATA_DIR "/" + std::string(wad) + "' -norun");
		// -norun ends start-up with its own exit status.
		EXPECT_EQ(r.Status, 1337 % 256) << r.Output;
		EXPECT_NE(r.Output.find("Texman.Init: Init texture manager.\n"), std::string::npos) << r.Output;
		// The status alone would not reveal these messages, since start-up can print a warning and
		// still end with 57.
		for (const char *bad : {"Invalid data encountered", "Unresolved textures remain", "has unknown type"})
			EXPECT_EQ(r.Output.find(bad), std::string::npos) << bad << "\n" << r.Output;
	}
}

TEST_F(TextureStartupBinary, ABrokenDefinitionLumpStopsWithItsLumpAndLine)
{
	const std::pair<const char *, const char *> cases[] = {
	    {"ANIMDEFS", "flat optional NUKAGE1 range NUKAGE3 tics 8\nbogus\n"},
	    {"TEXTURES", "walltexture FOO, 64, 64\n{\n  Patch WALL00, 0, 0 { rotate 45 }\n}\n"},
	};
	for (const auto &[lump, text] : cases)
	{
		SCOPED_TRACE(lump);
		std::filesystem::create_directories(Home / "mod");
		// Without this the broken ANIMDEFS.txt of the first case would still be mounted during the
		// second.
		std::filesystem::remove_all(Home / "mod");
		std::filesystem::create_directories(Home / "mod");
		// The unnamed stream closes at the end of this statement, so the text is on disk before
		// the program starts.
		std::ofstream(Home / "mod" / (std::string(lump) + ".txt")) << text;
		const RunResult r =
		    RunProgram(Home, "-iwad '" TARVEX_TEST_DATA_DIR "/freedoom2.wad' -file mod -norun");
		EXPECT_NE(r.Status, 1337 % 256) << r.Output;
		std::string where = std::string(lump) + ".txt";
		// The lump is written as ANIMDEFS.txt, but the message is expected to name it
		// animdefs.txt.
		for (char &c : where)
			c = char(tolower(c));
		EXPECT_NE(r.Output.find(where), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find(std::string(lump) == "ANIMDEFS" ? "line 2:\nBad syntax."
		                                                        : "line 3:\nRotation must be"),
		          std::string::npos)
		    << r.Output;
	}
}

// A Blend colour that is no colour is a warning at the mod's lump and line, and start-up goes on.
TEST_F(TextureStartupBinary, ABadBlendColourWarnsWithItsLumpAndLine)
{
	std::filesystem::create_directories(Home / "mod");
	std::ofstream(Home / "mod" / "textures.txt")
	    << "walltexture FOO, 64, 64\n{\n  Patch WALL00_1, 0, 0\n  {\n    Blend \"nosuchcolour\"\n  }\n}\n";
	const RunResult r = RunProgram(Home, "-iwad '" TARVEX_TEST_DATA_DIR "/freedoom2.wad' -file mod -norun");
	EXPECT_EQ(r.Status, 1337 % 256) << r.Output;
	EXPECT_NE(r.Output.find("Script warning, \"mod:textures.txt\" line 5:\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("Bad hex number: no"), std::string::npos) << r.Output;
}
