// The game configuration file: defaults of a fresh file, section order on save, version
// migration, archive filters, alias and auto-exec sections, and the save and path commands.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/console/bindings.h"
#include "framework/platform/joystick.h"
#include "game/configcommands.h"
#include "game/gameconfigfile.h"
#include "framework/utility/printf.h"
#include "framework/utility/programargs.h"
#include "framework/utility/services/gamesessionservice.h"

namespace
{
	// A file that can't be opened gives an empty string, not an error, so a test that searches the
	// text for a section fails on its own expectation.
	std::string ReadText(const std::filesystem::path &path)
	{
		std::ifstream in(path);
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	}

	// Replaces what the file held. The stream closes when it goes out of scope, so the text is on
	// disk before the caller builds a config object from it. The folder must exist already; SetUp
	// makes the one for the user's ini.
	void WriteText(const std::filesystem::path &path, const std::string &text)
	{
		std::ofstream out(path);
		out << text;
	}

	// Lists the sections in the order the object holds them, which is what the ordering tests
	// compare. It walks the object's own section cursor, so a section selected before the call is
	// not selected afterwards.
	std::vector<std::string> SectionNames(FGameConfigFile &config)
	{
		std::vector<std::string> names;
		for (bool more = config.FirstSection(); more; more = config.NextSection())
			names.push_back(config.CurrentSectionName());
		return names;
	}

	// Gives the entries as "key=value" in file order and keeps repeated keys, since search
	// sections are lists of Path lines. A missing section and an empty one both give an empty
	// list; use LookupSection to tell them apart.
	std::vector<std::string> SectionValues(FGameConfigFile &config, const char *section)
	{
		std::vector<std::string> values;
		if (!config.SelectSection(section)) return values;
		const char *key;
		const char *value;
		while (config.NextEntry(key, value))
			values.push_back(std::string(key) + "=" + value);
		return values;
	}

	// Null means that either the section or the entry is absent; the net game test relies on this
	// for a section that was never written. The result points at the entry's own value, so it must
	// not outlive the config object.
	const char *EntryValue(FGameConfigFile &config, const char *section, const char *key)
	{
		FConfigFile::Entry *entry = config.LookupEntry(config.LookupSection(section), key);
		return entry != nullptr ? entry->Value : nullptr;
	}

	// A CVar with exactly the given flags, as if the engine had declared it.
	FBaseCVar *MakeCVar(const char *name, ECVarType type, uint32_t flags)
	{
		// The variable is created with no flags and then given the caller's set in one go, so
		// flags added by creation can't steer it into another section. CVF_IsDefault alone is
		// carried over, because it records the state of the value and not a property of the
		// variable.
		FBaseCVar *var = C_CreateCVar(name, type, 0);
		var->SetFlags(flags | (var->GetFlags() & CVF_IsDefault));
		return var;
	}

	// Console output since the last clear. Pieces are appended, so a message printed in several
	// calls still compares as one string.
	std::string Printed;
	int Capture(int, const char *text)
	{
		Printed += text;
		return 1;
	}

	// The platform's per-user paths under the test's own $HOME.
	std::filesystem::path ConfigFilePath;
	// The auto-exec path a newly made AutoExec section is expected to name. SetUp works out the
	// path without creating the file.
	std::string AutoexecPathText;

	// A game session whose answers each test sets.
	struct FTestSession : FNullGameSessionService
	{
		int GameType() override { return Type; }
		const char *GameConfigName() override { return ConfigName; }
		bool NetGame() override { return Net; }
		int ConsolePlayer() override { return Player; }
		int Type = 0;
		// Null stands for no game chosen yet; M_StoreDefaults then writes the global sections
		// alone.
		const char *ConfigName = nullptr;
		// Net and Player together decide the server section: in a net game player 0 writes
		// NetServerInfo and player 1 writes none.
		bool Net = false;
		int Player = 0;
	} TestSession;

	// Gives each test its own home folder, argument list, session, print hook and empty set of
	// CVars, and puts the process-wide state back afterwards. Tests either build an
	// FGameConfigFile locally or go through M_LoadDefaults, which fills the global ActiveConfig
	// that TearDown deletes.
	class GameConfig : public ::testing::Test
	{
	protected:
		std::filesystem::path Dir;
		FProgramArgs OldArgs;
		PrintStringFunc OldPrint = nullptr;
		std::string OldHome;
		// Tells an unset HOME from an empty one, so that TearDown can unset it again instead of
		// leaving an empty string.
		bool HadHome = false;
		bool HadDeclaredCVars = false;

		void SetUp() override
		{
			// The process id and the test's name keep test programs running at the same time out
			// of each other's folders.
			Dir = std::filesystem::temp_directory_path() /
			      ("tarvex_gcfg_" + std::to_string(getpid()) + "_" +
			       ::testing::UnitTest::GetInstance()->current_test_info()->name());
			// A run that was cut short may have left a folder of this name, and an old ini in it
			// would turn a fresh-file test into a read of an existing file.
			std::filesystem::remove_all(Dir);
			std::filesystem::create_directories(Dir);
			const char *home = getenv("HOME");
			HadHome = home != nullptr;
			OldHome = HadHome ? home : "";
			// Must happen before any config object is built, as the user paths are derived from
			// HOME; otherwise the tests would read and write the real user's settings.
			setenv("HOME", Dir.string().c_str(), 1);
			std::filesystem::create_directories(Dir / ".config" / "tarvex");
			ConfigFilePath = Dir / ".config" / "tarvex" / "tarvex.ini";
			AutoexecPathText = (Dir / ".config" / "tarvex" / "autoexec.cfg").string();
			OldArgs = ProgramArgs;
			// Starts from an empty argument list so that options given to the test program, such
			// as -config, can't redirect the file. The first argument takes the place of the
			// program's name.
			ProgramArgs = FProgramArgs();
			ProgramArgs.AppendArg("tarvex");
			// Resets the answers an earlier test changed. The session object is static, so the
			// pointer installed next stays valid between tests.
			TestSession = FTestSession();
			GameSessionService.Install(&TestSession);
			OldPrint = SetPrintStringHook(Capture);
			Printed.clear();
			// What is archived and written must be the test's own CVars alone, as in a program
			// that never declared the engine's: an earlier test of this one may have.
			HadDeclaredCVars = FindConsoleVariable("gennodes") != nullptr;
			// Has to follow the probe above, which would find nothing once the variables are gone.
			C_DeleteAllCVars();
		}

		void TearDown() override
		{
			// Tests that never loaded the defaults, or already stored them at exit, arrive here
			// with null, and deleting null does nothing.
			delete ActiveConfig;
			ActiveConfig = nullptr;
			C_ClearAliases();
			// The engine's declared CVars come back for the program's later tests, which read
			// them through their pointers (the map loader its node cache settings).
			C_DeleteAllCVars();
			// Registers the engine's variables again only if they were there at the start, and
			// after the test's own are deleted, so that none of those remain beside them.
			if (HadDeclaredCVars) RegisterDeclaredCVars();
			SetPrintStringHook(OldPrint);
			GameSessionService.Install(nullptr);
			UnbindAllTables();
			if (HadHome)
				setenv("HOME", OldHome.c_str(), 1);
			else
				unsetenv("HOME");
			ProgramArgs = OldArgs;
			std::filesystem::remove_all(Dir);
		}
	};

	// With no ini on disk the constructor fills three search sections itself. The test checks
	// their order, some of their entries, and the comments that Save writes above them.
	TEST_F(GameConfig, FreshFileHasSearchSectionsWithDefaultsAndComments)
	{
		FGameConfigFile config;
		EXPECT_FALSE(config.FileWasRead);
		// Writing is not yet allowed, but the Save below still succeeds because there is no file
		// whose contents could be lost.
		EXPECT_FALSE(config.WriteAllowed);
		EXPECT_STREQ(config.GetPathName(), ConfigFilePath.string().c_str());

		std::vector<std::string> expected = {"IWADSearch.Directories", "FileSearch.Directories",
		                                     "SoundfontSearch.Directories"};
		EXPECT_EQ(SectionNames(config), expected);

		std::vector<std::string> iwads = SectionValues(config, "IWADSearch.Directories");
		ASSERT_EQ(iwads.size(), 10u);
		EXPECT_EQ(iwads[0], "Path=.");
		EXPECT_EQ(iwads[1], "Path=$DOOMWADDIR");
		// The double slash is expected: the shared folder is listed with its own trailing slash,
		// as files[2] below shows, and "/games/doom" is added to it. Variables such as $DOOMWADDIR
		// stay unexpanded in the entries.
		EXPECT_EQ(iwads[9], "Path=/usr/local/share//games/doom");
		std::vector<std::string> files = SectionValues(config, "FileSearch.Directories");
		ASSERT_EQ(files.size(), 10u);
		EXPECT_EQ(files[2], "Path=/usr/local/share/");
		EXPECT_EQ(files[9], "Path=$DOOMWADDIR");
		std::vector<std::string> fonts = SectionValues(config, "SoundfontSearch.Directories");
		ASSERT_EQ(fonts.size(), 17u);
		EXPECT_EQ(fonts[0], "Path=$HOME/.config/tarvex/soundfonts");
		EXPECT_EQ(fonts[16], "Path=/usr/share/soundfonts");

		// A fresh file may be written before the bindings are read; its comments precede the headers.
		ASSERT_TRUE(config.Save());
		std::string text = ReadText(ConfigFilePath);
		// Finding the text at position 0 with rfind is a prefix test: the generated header must be
		// the very first thing in the file.
		EXPECT_EQ(text.rfind("# This file was generated by Tarvex ", 0), 0u);
		// Each search string runs from the comment into the section header, so it matches only if
		// the comment stands directly above its own section.
		size_t iwadComment = text.find("# These are the directories to automatically search for IWADs.\n"
		                               "# Each directory should be on a separate line, preceded by Path=\n"
		                               "[IWADSearch.Directories]\n");
		size_t fileComment = text.find("# as-is. Layout is the same as for IWADSearch.Directories\n"
		                               "[FileSearch.Directories]\n");
		size_t fontComment = text.find("let listed in the menu.\n# Layout is the same as for "
		                               "IWADSearch.Directories\n[SoundfontSearch.Directories]\n");
		ASSERT_NE(iwadComment, std::string::npos);
		ASSERT_NE(fileComment, std::string::npos);
		ASSERT_NE(fontComment, std::string::npos);
		EXPECT_LT(iwadComment, fileComment);
		EXPECT_LT(fileComment, fontComment);
	}

	TEST_F(GameConfig, ExistingSearchSectionKeepsUserEntries)
	{
		// The header is in lower case and the lookup below is not, so this also shows that section
		// names match without regard to case. One entry of the user's is enough to keep all the
		// defaults out.
		WriteText(ConfigFilePath, "[iwadsearch.directories]\nPath=/my/wads\n");
		FGameConfigFile config;
		EXPECT_TRUE(config.FileWasRead);
		EXPECT_EQ(SectionValues(config, "IWADSearch.Directories"), std::vector<std::string>{"Path=/my/wads"});
	}

	TEST_F(GameConfig, ConfigOptionChoosesTheFile)
	{
		std::filesystem::path other = Dir / "other.ini";
		// The named file need not exist. Both the path function and the constructor must follow
		// the option, or saving and reporting would disagree about the file.
		ProgramArgs.AppendArg("-config");
		ProgramArgs.AppendArg(other.string().c_str());
		EXPECT_STREQ(GetConfigPath(true).GetText(), other.string().c_str());
		FGameConfigFile config;
		EXPECT_STREQ(config.GetPathName(), other.string().c_str());
	}

	TEST_F(GameConfig, AutoloadSectionsAreOrderedAfterSearchAndAutoExec)
	{
		FGameConfigFile config;
		TDynArray<FString> autonames;
		// The names come out in reverse: heretic is pushed last but its section stands before the
		// doom ones. Each dotted name gives a section for every leading part, so
		// "doom.id.doom2.commercial" makes four, from doom.Autoload to the full name.
		autonames.Push("doom.id.doom2.commercial");
		autonames.Push("heretic");
		config.SetupAutoloadSections(autonames);

		std::vector<std::string> expected = {
		    "IWADSearch.Directories",
		    "FileSearch.Directories",
		    "SoundfontSearch.Directories",
		    "Doom.AutoExec",
		    "Heretic.AutoExec",
		    "Hexen.AutoExec",
		    "Strife.AutoExec",
		    "Chex.AutoExec",
		    "Global.Autoload",
		    "heretic.Autoload",
		    "doom.Autoload",
		    "doom.id.Autoload",
		    "doom.id.doom2.Autoload",
		    "doom.id.doom2.commercial.Autoload",
		};
		EXPECT_EQ(SectionNames(config), expected);
		EXPECT_STREQ(EntryValue(config, "Strife.AutoExec", "Path"), AutoexecPathText.c_str());

		ASSERT_TRUE(config.Save());
		std::string text = ReadText(ConfigFilePath);
		// Whether a blank line separates the comment from the header is part of the check: there
		// is one before Doom.AutoExec and doom.Autoload, and none before Global.Autoload.
		EXPECT_NE(text.find("preceded by Path=\n\n[Doom.AutoExec]\n"), std::string::npos);
		EXPECT_NE(text.find("# by Path=\n[Global.Autoload]\n"), std::string::npos);
		EXPECT_NE(text.find("only when playing doom2.wad.\n\n[doom.Autoload]\n"), std::string::npos);
	}

	// One rename check: a file last written by the given version holds OldName, and the entry must
	// turn up under NewName.
	struct RenameCase
	{
		const char *LastRun; // null: no "LastRun" section
		const char *OldName;
		const char *NewName; // null: left alone
	};

	TEST_F(GameConfig, OldAutoloadSectionsAreRenamedByVersion)
	{
		// Two rename tables apply at different versions. FreeDM is renamed at 210 but not at 211,
		// and doom.doom1.bfg at 217 but not at 218. At 210 the bfg name stays as it is, so a file
		// that old goes through the first table alone. A file without a version counts as old
		// here.
		const RenameCase cases[] = {
		    {nullptr, "Doom2.Autoload", "doom.id.doom2.commercial.Autoload"},
		    {"210", "FreeDM.Autoload", "doom.freedoom.freedm.Autoload"},
		    {"211", "FreeDM.Autoload", nullptr},
		    {"217", "doom.doom1.bfg.Autoload", "doom.id.doom1.bfg.Autoload"},
		    {"218", "doom.doom1.bfg.Autoload", nullptr},
		    {"210", "doom.doom1.bfg.Autoload", nullptr},
		};
		for (const RenameCase &c : cases)
		{
			SCOPED_TRACE(std::string(c.LastRun ? c.LastRun : "none") + " " + c.OldName);
			std::string text = std::string("[") + c.OldName + "]\nPath=mine.wad\n";
			if (c.LastRun != nullptr) text += std::string("[LastRun]\nVersion=") + c.LastRun + "\n";
			WriteText(ConfigFilePath, text);
			FGameConfigFile config;
			// No game names are passed, which shows that renaming depends on the sections in the
			// file and not on the game being played.
			config.SetupAutoloadSections(TDynArray<FString>());
			const char *kept = c.NewName != nullptr ? c.NewName : c.OldName;
			EXPECT_STREQ(EntryValue(config, kept, "Path"), "mine.wad");
			if (c.NewName != nullptr)
			{
				// The section must be moved and not copied, or the old name would stay in the file
				// beside the new one.
				EXPECT_EQ(config.LookupSection(c.OldName), nullptr);
			}
		}
	}

	TEST_F(GameConfig, SavedFileReadsBackWithHeaderAndVersion)
	{
		MakeCVar("test_global", CVAR_Int, CVF_Archive | CVF_GlobalConfig)->SetValue("42");
		{
			// The first object is gone before the second one reads the file, so the values below
			// can only have travelled through the disk.
			FGameConfigFile config;
			config.ArchiveGlobalSections();
			ASSERT_TRUE(config.Save());
		}
		std::string text = ReadText(ConfigFilePath);
		EXPECT_EQ(text.rfind("# This file was generated by Tarvex ", 0), 0u);
		EXPECT_NE(text.find("[LastRun]\nVersion=225\n\n[GlobalSettings]\n"), std::string::npos);

		// Changes the live value first; otherwise 42 would still be there even if DoGlobalSetup
		// read nothing.
		FindConsoleVariable("test_global")->SetValue("1");
		FGameConfigFile again;
		EXPECT_TRUE(again.FileWasRead);
		again.DoGlobalSetup();
		EXPECT_EQ(FindConsoleVariable("test_global")->GetValueAs(CVAR_Int).Int, 42);
		EXPECT_STREQ(EntryValue(again, "LastRun", "Version"), "225");
		std::vector<std::string> names = SectionNames(again);
		// Asserted because the lines below index the list directly, up to names[5].
		ASSERT_GE(names.size(), 6u);
		EXPECT_EQ(names[0], "IWADSearch.Directories");
		EXPECT_EQ(names[3], "LastRun");
		EXPECT_EQ(names[4], "GlobalSettings");
		EXPECT_EQ(names[5], "GlobalSettings.Unknown");
	}

	TEST_F(GameConfig, ExistingFileIsNotOverwrittenBeforeBindingsAreRead)
	{
		const std::string original = "[LastRun]\nVersion=225\n";
		WriteText(ConfigFilePath, original);
		FGameConfigFile config;
		config.ArchiveGlobalSections();
		// Save answers true although it left the file alone. Until ReadBindings has run, the
		// object doesn't hold the bindings on disk, and writing it out would drop them.
		EXPECT_TRUE(config.Save());
		EXPECT_EQ(ReadText(ConfigFilePath), original);
		config.ReadBindings("Doom");
		EXPECT_TRUE(config.Save());
		EXPECT_NE(ReadText(ConfigFilePath), original);
	}

	// One migration check: the version and hqresize value written to the file, followed by the
	// value each variable must have after DoGlobalSetup.
	struct MigrationCase
	{
		const char *Version; // null: no "LastRun" section
		int HQResize;
		int LightMode;
		float SensitivityX;
		int ScaleMode;
		int HQMode;
		int HQMult;
		bool Pause;
		int Channels;
	};

	TEST_F(GameConfig, OlderVersionsAreMigratedStepByStep)
	{
		// File values: gl_lightmode 16, m_sensitivity_x 2, vid_scalemode 3, i_soundinbackground
		// false, snd_channels 32 (default 128), hqresize as given; hqresize mode/mult default 7/7.
		const MigrationCase cases[] = {
		    {nullptr, 5, 16, 2.0f, 3, 7, 7, false, 32}, {"225", 5, 16, 2.0f, 3, 7, 7, false, 32},
		    {"224", 5, 2, 2.0f, 3, 7, 7, false, 32},    {"223", 5, 2, 1.0f, 3, 7, 7, false, 32},
		    {"222", 5, 2, 1.0f, 3, 7, 7, true, 32},     {"218", 5, 2, 1.0f, 3, 7, 7, true, 32},
		    {"217", 5, 2, 1.0f, 3, 7, 7, true, 32},     {"216", 5, 2, 1.0f, 2, 7, 7, true, 32},
		    {"215", 5, 2, 1.0f, 2, 2, 3, true, 32},     {"215", 24, 2, 1.0f, 2, 6, 6, true, 32},
		    {"215", 25, 2, 1.0f, 2, 0, 1, true, 32},    {"215", 0, 2, 1.0f, 2, 0, 1, true, 32},
		    {"213", 5, 2, 1.0f, 2, 2, 3, true, 32},     {"212", 5, 2, 1.0f, 2, 2, 3, true, 128},
		};
		for (const MigrationCase &c : cases)
		{
			SCOPED_TRACE(std::string(c.Version ? c.Version : "none") + " hq " + std::to_string(c.HQResize));
			// Removes the last case's variables so that neither their values nor their defaults
			// carry over. Pointers from the previous turn of the loop are dead after this.
			C_DeleteCVars(CVF_Created | CVF_Archive);
			const uint32_t global = CVF_Archive | CVF_GlobalConfig;
			FBaseCVar *lightmode = MakeCVar("gl_lightmode", CVAR_Int, global);
			FBaseCVar *sens = MakeCVar("m_sensitivity_x", CVAR_Float, global);
			FBaseCVar *scalemode = MakeCVar("vid_scalemode", CVAR_Int, global);
			MakeCVar("gl_texture_hqresize", CVAR_Int, global);
			FBaseCVar *hqmode = MakeCVar("gl_texture_hqresizemode", CVAR_Int, global);
			FBaseCVar *hqmult = MakeCVar("gl_texture_hqresizemult", CVAR_Int, global);
			// None of the migrated results in the table is 7, so a 7 afterwards means the split
			// step did not run. When it runs, hqresize 5 becomes mode 2 and multiplier 3, 24
			// becomes 6 and 6, and both 0 and 25 become 0 and 1.
			hqmode->SetValue("7");
			hqmult->SetValue("7");
			MakeCVar("i_soundinbackground", CVAR_Bool, global);
			// This variable is not in the file. It takes the opposite of i_soundinbackground when
			// the step runs, so the stored false turns into true.
			FBaseCVar *pause = MakeCVar("i_pauseinbackground", CVAR_Bool, global);
			FBaseCVar *channels = MakeCVar("snd_channels", CVAR_Int, global);
			UCVarValue def;
			def.Int = 128;
			// The default must differ from the file's 32; otherwise a reset to the default would
			// look the same as no change.
			channels->SetDefaultFrom(def, CVAR_Int);

			std::string text = "[GlobalSettings]\ngl_lightmode=16\nm_sensitivity_x=2\nvid_scalemode=3\n"
			                   "i_soundinbackground=false\nsnd_channels=32\ngl_texture_hqresize=" +
			                   std::to_string(c.HQResize) + "\n";
			if (c.Version != nullptr) text += std::string("[LastRun]\nVersion=") + c.Version + "\n";
			WriteText(ConfigFilePath, text);

			FGameConfigFile config;
			config.DoGlobalSetup();
			EXPECT_EQ(lightmode->GetValueAs(CVAR_Int).Int, c.LightMode);
			EXPECT_FLOAT_EQ(sens->GetValueAs(CVAR_Float).Float, c.SensitivityX);
			EXPECT_EQ(scalemode->GetValueAs(CVAR_Int).Int, c.ScaleMode);
			EXPECT_EQ(hqmode->GetValueAs(CVAR_Int).Int, c.HQMode);
			EXPECT_EQ(hqmult->GetValueAs(CVAR_Int).Int, c.HQMult);
			EXPECT_EQ(pause->GetValueAs(CVAR_Bool).Bool != 0, c.Pause);
			EXPECT_EQ(channels->GetValueAs(CVAR_Int).Int, c.Channels);
		}
	}

	TEST_F(GameConfig, OldFilesLoseWeaponSlotsAndGetHexenArtifactKeys)
	{
		// Version 207 is old enough for both steps. Hexen's key 5 already has a binding, to show
		// that the new artifact keys overwrite it, while key 6 is simply added.
		WriteText(ConfigFilePath,
		          "[Doom.WeaponSlots]\nSlot[1]=Fist\n[Hexen.Bindings]\n5=old\n[.WeaponSlots]\n"
		          "[LastRun]\nVersion=207\n");
		FGameConfigFile config;
		config.DoGlobalSetup();
		EXPECT_EQ(config.LookupSection("Doom.WeaponSlots"), nullptr);
		EXPECT_NE(config.LookupSection(".WeaponSlots"), nullptr); // too short to be a slot section
		EXPECT_STREQ(EntryValue(config, "Hexen.Bindings", "6"), "use ArtiPork");
		EXPECT_STREQ(EntryValue(config, "Hexen.Bindings", "5"), "use ArtiInvulnerability2");
	}

	// One variable's flags and the single section it must be archived in.
	struct FilterCase
	{
		const char *Name;
		uint32_t Flags;
		const char *Section; // null: written nowhere
	};

	TEST_F(GameConfig, CVarsArchiveIntoSectionsByFilter)
	{
		// The flags add up bit by bit: 1025 goes to GlobalSettings, and 256 more, 1281, moves it
		// to GlobalSettings.Unknown. In the same way 262401 and 270593 differ by 8192, which moves
		// the entry to the ".Mod" section. Adding 4096 to an archived variable keeps it out of the
		// file.
		const FilterCase cases[] = {
		    {"test_global", 1025, "GlobalSettings"},
		    {"test_globalunknown", 1281, "GlobalSettings.Unknown"},
		    {"test_user", 3, "Doom.Player"},
		    {"test_usermod", 8451, "Doom.Player.Mod"},
		    {"test_archived", 1, "Doom.ConsoleVariables"},
		    {"test_server", 5, "Doom.LocalServerInfo"},
		    {"test_servermod", 8453, "Doom.LocalServerInfo.Mod"},
		    {"test_configonly", 262401, "Doom.ConfigOnlyVariables"},
		    {"test_configonlymod", 270593, "Doom.ConfigOnlyVariables.Mod"},
		    {"test_unknown", 257, "Doom.UnknownConsoleVariables"},
		    {"test_notsaved", 1 | 4096, nullptr},
		    {"test_notarchived", CVF_Cheat, nullptr},
		    {"test_hiddenarchived", 1 | CVF_Hidden | CVF_Cheat, "Doom.ConsoleVariables"},
		};
		for (const FilterCase &c : cases)
			MakeCVar(c.Name, CVAR_String, c.Flags)->SetValue("v");

		FGameConfigFile config;
		// Needed before archiving: without it the ".Mod" sections are not written and the rows
		// that name them would fail.
		config.ReadModCVarSections("Doom");
		config.ArchiveGlobalSections();
		config.ArchiveGameSections("Doom");
		std::vector<std::string> sections = SectionNames(config);
		for (const FilterCase &c : cases)
		{
			SCOPED_TRACE(c.Name);
			// Looks in each section and not just the expected one, so a variable written twice or
			// under the wrong heading is caught as well.
			for (const std::string &section : sections)
			{
				bool expected = c.Section != nullptr && section == c.Section;
				EXPECT_EQ(EntryValue(config, section.c_str(), c.Name) != nullptr, expected) << section;
			}
		}
		EXPECT_EQ(config.LookupSection("Doom.NetServerInfo"), nullptr);
		// The alias section is made even though there are no aliases here.
		EXPECT_NE(config.LookupSection("Doom.ConsoleAliases"), nullptr);
	}

	TEST_F(GameConfig, ModSectionsAreWrittenOnlyAfterModCVarsWereRead)
	{
		MakeCVar("test_usermod", CVAR_String, 8451)->SetValue("v");
		FGameConfigFile config;
		// Archives without calling ReadModCVarSections first, although a variable with mod flags
		// is waiting. No ".Mod" section may appear for it.
		config.ArchiveGameSections("Doom");
		EXPECT_EQ(config.LookupSection("Doom.Player.Mod"), nullptr);
		EXPECT_EQ(config.LookupSection("Doom.ConfigOnlyVariables.Mod"), nullptr);
	}

	TEST_F(GameConfig, NetGameWritesServerSectionOnlyOnPlayerZero)
	{
		MakeCVar("test_server", CVAR_String, 5)->SetValue("v");
		TestSession.Net = true;
		for (int player : {0, 1})
		{
			SCOPED_TRACE(player);
			TestSession.Player = player;
			FGameConfigFile config;
			config.ReadModCVarSections("Doom");
			config.ArchiveGameSections("Doom");
			// Neither player touches the local section in a net game, so the settings of the
			// session's host don't replace the ones kept for local play.
			EXPECT_EQ(config.LookupSection("Doom.LocalServerInfo"), nullptr);
			EXPECT_EQ(config.LookupSection("Doom.LocalServerInfo.Mod"), nullptr);
			EXPECT_EQ(EntryValue(config, "Doom.NetServerInfo", "test_server") != nullptr, player == 0);
			EXPECT_EQ(config.LookupSection("Doom.NetServerInfo.Mod") != nullptr, player == 0);
		}
	}

	TEST_F(GameConfig, UnknownEntryBecomesRunTimeCVarAndIsWrittenBack)
	{
		WriteText(ConfigFilePath, "[Doom.ConsoleVariables]\ntest_nosuch=abc\n[Doom.ConsoleVariables.Junk]\n");
		FGameConfigFile config;
		config.ReadCVars("Doom");
		FBaseCVar *var = FindConsoleVariable("test_nosuch");
		ASSERT_NE(var, nullptr);
		EXPECT_EQ(var->GetRealType(), CVAR_String);
		// The mask covers the eight bits by which the filter table above tells its sections apart;
		// other flags may be set too. 257 is the table's value for Doom.UnknownConsoleVariables,
		// where the entry is then written back.
		EXPECT_EQ(var->GetFlags() & 0x43507u, 257u);
		EXPECT_STREQ(var->GetValueAs(CVAR_String).String, "abc");

		config.ArchiveGameSections("Doom");
		EXPECT_STREQ(EntryValue(config, "Doom.UnknownConsoleVariables", "test_nosuch"), "abc");
		EXPECT_EQ(EntryValue(config, "Doom.ConsoleVariables", "test_nosuch"), nullptr);
	}

	TEST_F(GameConfig, GameTypeChangesDefaultsAndOldAutomapColours)
	{
		// These three colours are the old set that ReadCVars looks for. When all of them match,
		// they are replaced by the new ones expected below.
		WriteText(ConfigFilePath,
		          "[Heretic.ConsoleVariables]\nam_wallcolor=2c 18 08\nam_fdwallcolor=88 70 58\n"
		          "am_cdwallcolor=4c 38 20\n");
		for (int type : {2, 4})
		{
			SCOPED_TRACE(type);
			C_DeleteCVars(CVF_Created | CVF_Archive | CVF_Cheat);
			FBaseCVar *wall = MakeCVar("am_wallcolor", CVAR_Color, CVF_Archive);
			FBaseCVar *fdwall = MakeCVar("am_fdwallcolor", CVAR_Color, CVF_Archive);
			FBaseCVar *cdwall = MakeCVar("am_cdwallcolor", CVAR_Color, CVF_Archive);
			FBaseCVar *color = MakeCVar("color", CVAR_Color, CVF_Archive | CVF_UserInfo);
			FBaseCVar *colorset = MakeCVar("am_colorset", CVAR_Int, CVF_Archive);
			TestSession.Type = type;
			FGameConfigFile config;
			config.ReadCVars("Heretic");
			EXPECT_EQ(wall->GetValueAs(CVAR_Int).Int, 0x543B17);
			EXPECT_EQ(fdwall->GetValueAs(CVAR_Int).Int, 0xD0B085);
			EXPECT_EQ(cdwall->GetValueAs(CVAR_Int).Int, 0x734323);
			// The player colour depends on the game type, with type 2 getting its own and type 4
			// getting 0, while the colour set is 3 for both.
			EXPECT_EQ(color->GetValueAs(CVAR_Int).Int, type == 2 ? 0x3F6040 : 0);
			EXPECT_EQ(colorset->GetValueAs(CVAR_Int).Int, 3);
		}

		// A colour the user chose is kept.
		C_DeleteCVars(CVF_Created | CVF_Archive | CVF_Cheat);
		WriteText(ConfigFilePath,
		          "[Heretic.ConsoleVariables]\nam_wallcolor=11 22 33\nam_fdwallcolor=88 70 58\n"
		          "am_cdwallcolor=4c 38 20\n");
		FBaseCVar *wall = MakeCVar("am_wallcolor", CVAR_Color, CVF_Archive);
		FBaseCVar *fdwall = MakeCVar("am_fdwallcolor", CVAR_Color, CVF_Archive);
		MakeCVar("am_cdwallcolor", CVAR_Color, CVF_Archive);
		TestSession.Type = 2;
		FGameConfigFile config;
		config.ReadCVars("Heretic");
		EXPECT_EQ(wall->GetValueAs(CVAR_Int).Int, 0x112233);
		// The replacement is all or nothing: 88 70 58 is still the old value, yet it stays because
		// the wall colour beside it was changed.
		EXPECT_EQ(fdwall->GetValueAs(CVAR_Int).Int, 0x887058);
	}

	TEST_F(GameConfig, AliasesNeedANameBeforeTheirCommand)
	{
		// The first Command has no Name before it and is dropped. A Name serves one Command, so
		// the second command after test_a is ignored and "echo hi" stays.
		WriteText(ConfigFilePath, "[Doom.ConsoleAliases]\nCommand=orphan\nName=test_a\nCommand=echo hi\n"
		                          "Command=echo again\n");
		FGameConfigFile config;
		config.ReadCVars("Doom");
		FConsoleCommand *alias = FindConsoleCommand("test_a");
		ASSERT_NE(alias, nullptr);
		EXPECT_TRUE(alias->IsAlias());

		config.ArchiveGameSections("Doom");
		std::vector<std::string> expected = {"Name=test_a", "Command=echo hi"};
		EXPECT_EQ(SectionValues(config, "Doom.ConsoleAliases"), expected);
	}

	TEST_F(GameConfig, AutoExecFilesThatExistAreAdded)
	{
		WriteText(Dir / "a.cfg", "echo a\n");
		WriteText(Dir / "b.cfg", "echo b\n");
		setenv("TEST_CFGDIR", Dir.string().c_str(), 1);
		// Five lines give two files. The variable in the first is expanded, the empty path and the
		// missing file are skipped, the lower-case "path" counts like "Path", and "Other" is
		// ignored although its file exists.
		WriteText(ConfigFilePath,
		          "[Doom.AutoExec]\nPath=$TEST_CFGDIR/a.cfg\nPath=\nPath=" + (Dir / "missing.cfg").string() +
		              "\npath=" + (Dir / "b.cfg").string() + "\nOther=" + (Dir / "a.cfg").string() + "\n");
		FGameConfigFile config;
		TDynArray<FString> list;
		config.AddAutoExecFiles(list, "Doom");
		ASSERT_EQ(list.Size(), 2u);
		EXPECT_STREQ(list[0].GetText(), (Dir / "a.cfg").string().c_str());
		EXPECT_STREQ(list[1].GetText(), (Dir / "b.cfg").string().c_str());

		// A game without the section gets one naming the auto-exec file.
		config.AddAutoExecFiles(list, "Heretic");
		// The count stays at 2 because the auto-exec file named by the new section does not exist
		// in the test's home folder.
		EXPECT_EQ(list.Size(), 2u);
		EXPECT_STREQ(EntryValue(config, "Heretic.AutoExec", "Path"), AutoexecPathText.c_str());
		unsetenv("TEST_CFGDIR");
	}

	TEST_F(GameConfig, BindingSectionsReplaceTheirTables)
	{
		// Bindings that are not in the file. Reading a section must clear its table first, so both
		// have to be gone afterwards.
		Bindings.SetBind(KeyCodeForName("x"), "stale");
		AutomapBindings.SetBind(KeyCodeForName("y"), "stale");
		WriteText(ConfigFilePath, "[Doom.AutomapBindings]\nm=togglemap\n[Doom.Bindings]\nw=+forward\n");
		FGameConfigFile config;
		config.ReadBindings("Doom");
		EXPECT_STREQ(Bindings.GetBinding(KeyCodeForName("w")).GetText(), "+forward");
		EXPECT_STREQ(Bindings.GetBinding(KeyCodeForName("x")).GetText(), "");
		EXPECT_STREQ(AutomapBindings.GetBinding(KeyCodeForName("m")).GetText(), "togglemap");
		EXPECT_STREQ(AutomapBindings.GetBinding(KeyCodeForName("y")).GetText(), "");
		// The same key in the double-click table stays empty: each section fills its own table.
		EXPECT_STREQ(DoubleBindings.GetBinding(KeyCodeForName("w")).GetText(), "");
		// Reading the bindings is what allows an existing file to be overwritten from now on.
		EXPECT_TRUE(config.WriteAllowed);

		// The tables go back into their sections.
		Bindings.SetBind(KeyCodeForName("s"), "+back");
		config.ArchiveGameSections("Doom");
		EXPECT_STREQ(EntryValue(config, "Doom.Bindings", "w"), "+forward");
		EXPECT_STREQ(EntryValue(config, "Doom.Bindings", "s"), "+back");
		EXPECT_STREQ(EntryValue(config, "Doom.AutomapBindings", "m"), "togglemap");
		UnbindAllTables();
	}

	// Commands typed during start-up wait for it to end; these run as in a level.
	class ConfigCommands : public GameConfig
	{
	protected:
		int OldState = 0;
		void SetUp() override
		{
			GameConfig::SetUp();
			OldState = gamestate;
			// Set after the base class has prepared everything, so that C_DoCommand runs its
			// command at once and the tests can check the result on the next line.
			gamestate = GameState_Level;
		}
		void TearDown() override
		{
			gamestate = OldState;
			GameConfig::TearDown();
		}
	};

	TEST_F(ConfigCommands, WriteIniWithPathWritesThereOnce)
	{
		TestSession.ConfigName = "Doom";
		MakeCVar("test_archived", CVAR_String, CVF_Archive)->SetValue("kept");
		M_LoadDefaults();
		ASSERT_NE(ActiveConfig, nullptr);
		// A game has started: its bindings were read, so its sections are saved too.
		ActiveConfig->ReadBindings("Doom");

		std::filesystem::path other = Dir / "other.ini";
		C_DoCommand(("writeini " + other.string()).c_str());
		EXPECT_EQ(Printed, "Config saved.\n");
		EXPECT_TRUE(std::filesystem::exists(other));
		// The path given to the command is used for that one save; the user's own file must not be
		// written along with it.
		EXPECT_FALSE(std::filesystem::exists(ConfigFilePath));
		EXPECT_NE(ReadText(other).find("[Doom.ConsoleVariables]\ntest_archived=kept\n"), std::string::npos);

		Printed.clear();
		C_DoCommand("writeini");
		EXPECT_EQ(Printed, "Config saved.\n");
		EXPECT_TRUE(std::filesystem::exists(ConfigFilePath));
		// The config object has its own path back, so later saves go to the usual place.
		EXPECT_STREQ(ActiveConfig->GetPathName(), ConfigFilePath.string().c_str());
	}

	TEST_F(ConfigCommands, WithoutAGameOnlyGlobalSectionsAreWritten)
	{
		MakeCVar("test_archived", CVAR_String, CVF_Archive)->SetValue("v");
		M_LoadDefaults();
		// Null means the object's own path. No bindings were read, but the file is new, so the
		// save goes ahead.
		ASSERT_TRUE(M_StoreDefaults(nullptr));
		std::string text = ReadText(ConfigFilePath);
		EXPECT_NE(text.find("[GlobalSettings.Unknown]"), std::string::npos);
		// The shorter word is searched for on purpose, as it also matches inside
		// "UnknownConsoleVariables".
		EXPECT_EQ(text.find("ConsoleVariables"), std::string::npos);
	}

	TEST_F(ConfigCommands, WriteFailureIsReported)
	{
		M_LoadDefaults();
		// None of these folders exist and saving doesn't create them, so opening the file fails.
		std::filesystem::path bad = Dir / "no" / "such" / "dir" / "x.ini";
		C_DoCommand(("writeini " + bad.string()).c_str());
		EXPECT_EQ(Printed.rfind("Writing config failed: ", 0), 0u) << Printed;
		// The reason comes from the system's error code, which must be taken before another call
		// resets it; a lost code would print as "Success".
		EXPECT_NE(Printed, "Writing config failed: Success\n");
		// The command must restore the usual path after a failed save too, or the next plain
		// writeini would fail in the same way.
		EXPECT_STREQ(ActiveConfig->GetPathName(), ConfigFilePath.string().c_str());
	}

	TEST_F(ConfigCommands, CommandsBeforeLoadingReportSuccessWithoutWriting)
	{
		C_DoCommand("writeini");
		EXPECT_EQ(Printed, "Config saved.\n");
		EXPECT_FALSE(std::filesystem::exists(ConfigFilePath));
		M_StoreDefaultsAtExit(); // nothing to do
		EXPECT_EQ(ActiveConfig, nullptr);
	}

	TEST_F(ConfigCommands, OpenConfigSavesThenOpensTheFolder)
	{
		// The platform's opener is the desktop's "xdg-open"; a stand-in on PATH records its argument.
		std::filesystem::create_directories(Dir / "bin");
		// The script writes its first argument to a file beside itself. It adds no newline, so the
		// text can be compared with the path directly.
		WriteText(Dir / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/opened\"\n");
		std::filesystem::permissions(Dir / "bin" / "xdg-open", std::filesystem::perms::owner_all);
		const std::string oldPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
		// The test's folder goes in front so that its opener is found first. The old list stays
		// behind it because the script still needs dirname.
		setenv("PATH", ((Dir / "bin").string() + ":" + oldPath).c_str(), 1);
		M_LoadDefaults();
		C_DoCommand("openconfig");
		// Restored before the checks, since a failing ASSERT leaves the function at once and would
		// leave the changed PATH to later tests.
		setenv("PATH", oldPath.c_str(), 1);
		EXPECT_TRUE(std::filesystem::exists(ConfigFilePath));
		ASSERT_TRUE(std::filesystem::exists(Dir / "bin" / "opened"));
		// The temporary folder may be reached through a symbolic link. The command passes the
		// resolved path, so the expected one is resolved as well.
		EXPECT_EQ(ReadText(Dir / "bin" / "opened"),
		          std::filesystem::canonical(ConfigFilePath.parent_path()).string());
	}

	TEST_F(ConfigCommands, WhereIsIniPrintsTheUserPath)
	{
		// The defaults are never loaded here: the path comes from the platform's user folder and
		// needs no config object.
		C_DoCommand("whereisini");
		EXPECT_EQ(Printed, ConfigFilePath.string() + "\n");
	}

	TEST_F(ConfigCommands, StoreAtExitSavesAndDeletes)
	{
		M_LoadDefaults();
		M_StoreDefaultsAtExit();
		EXPECT_EQ(ActiveConfig, nullptr);
		EXPECT_NE(ReadText(ConfigFilePath).find("[LastRun]\nVersion=225\n"), std::string::npos);
	}

	// The joysticks' settings live in the run's configuration, as the game's session hands it over.
	struct FJoystickSession : FTestSession
	{
		// Returns the current ActiveConfig on each call, so the joystick code sees null until
		// M_LoadDefaults has run.
		FConfigFile *GameConfig() override { return ActiveConfig; }
	};

	// What the joystick menu changed is in the file a save writes, and stays when the menu is
	// rebuilt from the configuration (as every restart does); a device whose settings were never
	// read leaves the ones the file has.
	TEST_F(ConfigCommands, AJoystickSettingChangedInItsMenuIsSavedAndKeptWhenTheMenuIsRebuilt)
	{
		FJoystickSession session;
		GameSessionService.Install(&session);
		// Hints take effect when SDL starts, so this must come before the init call. It keeps SDL
		// from installing its own signal handlers in the test program.
		SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
		ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
		SDL_VirtualJoystickDesc desc{};
		desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
		desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
		desc.naxes = 2;
		desc.nbuttons = 4;
		desc.name = "Tarvex Test Stick";
		const int index = SDL_JoystickAttachVirtualEx(&desc);
		ASSERT_GE(index, 0) << SDL_GetError();
		session.ConfigName = "Doom";
		M_LoadDefaults();
		ASSERT_NE(ActiveConfig, nullptr);
		// A game has started: its bindings were read, so the file is written again on each save.
		ActiveConfig->ReadBindings("Doom");
		// The section is named after the device's index, so index 0 gives "Joy:JS:0". Real
		// joysticks on the machine can push the index up, hence no fixed name.
		const std::string section = "Joy:JS:" + std::to_string(index);
		// The second argument creates the section, as a fresh configuration has none for this
		// device.
		ASSERT_TRUE(ActiveConfig->SelectSection(section.c_str(), true));
		ActiveConfig->SetValue("Axis0deadzone", "0.4");
		I_StartJoystickLayer();

		// This save comes before the joysticks are listed, so the device has not read its
		// settings. The 0.4 in the file must survive and not be replaced by the device's own
		// defaults.
		C_DoCommand("writeini");
		EXPECT_NE(ReadText(ConfigFilePath).find("[" + section + "]\nAxis0deadzone=0.4\n"), std::string::npos);

		TDynArray<IJoystickConfig *> list;
		I_ListJoysticks(list);
		IJoystickConfig *joy = nullptr;
		// Other joysticks may be attached to the machine, so the test's device is picked by its id
		// and not by its place in the list.
		for (IJoystickConfig *device : list)
			if (device->GetConfigId() == ("JS:" + std::to_string(index)).c_str()) joy = device;
		ASSERT_NE(joy, nullptr);
		EXPECT_FLOAT_EQ(joy->GetAxisDeadZone(0), 0.4f);
		joy->SetAxisDeadZone(0, 0.5f);
		C_DoCommand("writeini");
		EXPECT_NE(ReadText(ConfigFilePath).find("[" + section + "]\nAxis0deadzone=0.5\n"), std::string::npos);
		// Listing again rebuilds the menu's devices from the configuration. The value must be the
		// changed 0.5 and not the 0.4 first read, and the earlier pointer must still be the same
		// device.
		I_ListJoysticks(list);
		EXPECT_FLOAT_EQ(joy->GetAxisDeadZone(0), 0.5f);

		// Undone in the reverse order of the set-up: the input layer lets go first, then the
		// virtual device is removed, and SDL's joystick part closes last.
		I_ShutdownInput();
		SDL_JoystickDetachVirtual(index);
		SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
	}
} // namespace
