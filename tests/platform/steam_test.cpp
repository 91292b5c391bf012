// The Steam library finder on config.vdf files written into a temporary HOME, and the two
// key-value helpers on text held in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/platform/steam.h"
#include "framework/utility/scanner.h"

namespace
{

	// Each test builds Steam libraries and a config.vdf under a temporary HOME, then compares the
	// folders that I_GetSteamPaths returns with an exact, ordered list. The fixture swaps HOME
	// before a test and puts it back afterwards, because the finder takes no path argument.
	// MakeGame creates game folders, Config wraps library entries in the nested sections and
	// WriteConfig stores the text. The two VdfHelpers tests need no files and run the scanner
	// helpers on strings.
	class SteamPathsTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			const char *old = getenv("HOME");
			hadHome = old != nullptr;
			// Copied at once, since the pointer from getenv may stop being valid when setenv
			// replaces the variable below.
			if (hadHome) savedHome = old;
			// A writable array, because mkdtemp replaces the X characters in place with the name
			// it created.
			char pattern[] = "/tmp/tarvex-steam-XXXXXX";
			ASSERT_NE(mkdtemp(pattern), nullptr);
			home = pattern;
			setenv("HOME", home.c_str(), 1);
		}

		void TearDown() override
		{
			std::error_code error;
			// The error_code overload reports a failed removal without throwing, so HOME is still
			// put back.
			std::filesystem::remove_all(home, error);
			if (hadHome)
				setenv("HOME", savedHome.c_str(), 1);
			else
				unsetenv("HOME");
		}

		void WriteConfig(const std::string &relative, const std::string &text)
		{
			std::filesystem::path path = home + "/" + relative;
			std::filesystem::create_directories(path.parent_path());
			// Mode "w" empties an existing file, so a test can call this repeatedly and each text
			// stands alone.
			FILE *f = fopen(path.c_str(), "w");
			ASSERT_NE(f, nullptr);
			fputs(text.c_str(), f);
			fclose(f);
		}

		void MakeGame(const std::string &library, const char *folder)
		{
			std::filesystem::create_directories(library + "/steamapps/common/" + folder);
		}

		static std::vector<std::string> Found()
		{
			std::vector<std::string> out;
			TDynArray<FString> paths = I_GetSteamPaths();
			for (unsigned i = 0; i < paths.Size(); i++)
			{
				out.push_back(paths[i].GetText());
			}
			return out;
		}

		// A config.vdf whose Steam section holds `steamBody`.
		static std::string Config(const std::string &steamBody)
		{
			// The body ends up four sections deep and is inserted unchanged, so it must bring its
			// own quotes and final newline.
			return "\"InstallConfigStore\"\n{\n\t\"Software\"\n\t{\n\t\t\"Valve\"\n\t\t{\n\t\t\t\"Steam\"\n"
			       "\t\t\t{\n" +
			       steamBody + "\t\t\t}\n\t\t}\n\t}\n}\n";
		}

		std::string home;
		std::string savedHome;
		// Tells a HOME that was unset from one that was empty; the two are restored differently.
		bool hadHome = false;
	};

	TEST_F(SteamPathsTest, ListedLibrariesComeFirstInFileOrderThenTheDefault)
	{
		std::string one = home + "/lib1", two = home + "/lib2", def = home + "/.steam/steam";
		MakeGame(one, "Hexen/base");
		MakeGame(two, "Doom 2/base");
		MakeGame(two, "Final Doom/base");
		MakeGame(def, "Strife");
		// A folder name the finder does not know: it exists on disk but must not appear in the
		// result.
		MakeGame(one, "Not A Game");
		WriteConfig(".steam/config/config.vdf", Config("\"BaseInstallFolder_1\" \"" + one +
		                                               "\"\n\"BaseInstallFolder_2\" \"" + two + "\"\n"));
		std::vector<std::string> expected = {
		    one + "/steamapps/common/Hexen/base",
		    two + "/steamapps/common/Doom 2/base",
		    two + "/steamapps/common/Final Doom/base",
		    def + "/steamapps/common/Strife",
		};
		EXPECT_EQ(Found(), expected);
	}

	TEST_F(SteamPathsTest, SecondConfigLocationKeysInAnyCaseAndNestedBlocksSkipped)
	{
		// The default library has no games here, so the single result can only come from the
		// config entry. That entry is found past an unrelated section, nested account blocks and
		// an empty block.
		std::string lib = home + "/games";
		MakeGame(lib, "Ultimate Doom/base");
		WriteConfig(".steam/steam/config/config.vdf",
		            "\"Other\" { \"x\" \"y\" }\n"
		            "\"installconfigstore\" { \"software\" { \"VALVE\" { \"steam\" {\n"
		            "\"Accounts\" { \"me\" { \"id\" \"1\" } \"you\" { } }\n"
		            "\"Rate\" \"30000\"\n"
		            "\"baseinstallfolder_7\" \"" +
		                lib +
		                "\"\n"
		                "} } } }\n");
		EXPECT_EQ(Found(), std::vector<std::string>{lib + "/steamapps/common/Ultimate Doom/base"});
	}

	TEST_F(SteamPathsTest, MissingFileOrSectionsGiveTheDefaultLibraryOnly)
	{
		std::string def = home + "/.steam/steam";
		MakeGame(def, "Doom 2/finaldoombase");
		// Created in the opposite order to the expected list, so the result cannot simply follow
		// creation order.
		MakeGame(def, "Doom 2/base");
		std::vector<std::string> expected = {def + "/steamapps/common/Doom 2/base",
		                                     def + "/steamapps/common/Doom 2/finaldoombase"};
		EXPECT_EQ(Found(), expected);
		WriteConfig(".steam/config/config.vdf", "\"InstallConfigStore\" { \"Software\" { } }\n");
		EXPECT_EQ(Found(), expected);
	}

	TEST_F(SteamPathsTest, MalformedContentGivesNothing)
	{
		// A game in the default library makes the empty result meaningful: malformed text discards
		// the default too, whereas absent sections keep it. The texts hold a number where a key
		// belongs, a block where a path belongs, and a section without its opening brace.
		MakeGame(home + "/.steam/steam", "Strife");
		const char *const bad[] = {
		    "\"InstallConfigStore\" { 12 }",
		    "\"InstallConfigStore\" { \"Software\" { \"Valve\" { \"Steam\" { \"BaseInstallFolder_1\" { } } } "
		    "} }",
		    "\"InstallConfigStore\" \"Software\" }",
		};
		for (const char *text : bad)
		{
			WriteConfig(".steam/config/config.vdf", text);
			EXPECT_TRUE(Found().empty()) << text;
		}
	}

	TEST_F(SteamPathsTest, NoHomeGivesNothing)
	{
		MakeGame(home + "/.steam/steam", "Strife");
		setenv("HOME", "", 1);
		EXPECT_TRUE(Found().empty());
		unsetenv("HOME");
		EXPECT_TRUE(Found().empty());
	}

	TEST(VdfHelpers, FindSectionStopsAtTheClosingBraceAndPutsItBack)
	{
		FScriptScanner sc;
		// The search passes the pair "a" "1" and the whole block of "b", then meets the unmatched
		// brace. That brace must still be the next token, so that a caller can see where its own
		// section ends.
		sc.OpenString("test", "\"a\" \"1\" \"b\" { \"c\" { } } } \"after\"");
		sc.SetCMode(true);
		EXPECT_FALSE(FindVdfSection(sc, "missing"));
		ASSERT_TRUE(sc.GetToken());
		EXPECT_EQ(sc.TokenKind, '}');
		ASSERT_TRUE(sc.GetToken());
		EXPECT_STREQ(sc.TokenText, "after");
	}

	TEST(VdfHelpers, SkipBlockCountsNestedPairs)
	{
		FScriptScanner sc;
		// Three braces open and three close in the block of "x". Stopping at the first closing
		// brace would give "y" as the next token instead of "next". Searching for "X" also shows
		// that section names match in any case.
		sc.OpenString("test", "\"x\" { { } \"y\" { \"z\" \"w\" } } \"next\"");
		sc.SetCMode(true);
		ASSERT_TRUE(FindVdfSection(sc, "X"));
		SkipVdfBlock(sc);
		ASSERT_TRUE(sc.GetToken());
		EXPECT_STREQ(sc.TokenText, "next");
	}

} // namespace
