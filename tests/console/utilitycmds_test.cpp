// The general console commands: leaving the program through CExitEvent, version output, errors
// on request, string-table look-ups, exec files, the log file, directory and lump listings and
// MD5 sums. Each test builds its files in a fresh temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/console/dispatch.h"
#include "framework/console/utilitycommands.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/md5.h"
#include "testfiles.h"
#include "framework/filesystem/filesystem.h"
#include "framework/console/output.h"
#include "framework/utility/paths.h"
#include "framework/utility/printf.h"
#include "framework/utility/stringtable.h"
#include "framework/console/terminalservice.h"
#include "framework/utility/version.h"

namespace
{
	using Prints = std::vector<std::pair<int, std::string>>;
	// Filled by the print hook and emptied by Run, so after a Run it holds that command's prints
	// with their levels.
	Prints Captured;

	// Records each print with its level and hands it on to the console, so that the log file
	// receives what the console would write to it.
	int CaptureAndForward(int printlevel, const char *text)
	{
		// The mask removes any flag bits, so tests can compare plain levels.
		Captured.emplace_back(printlevel & PRINT_LEVELMASK, text);
		return C_PrintString(printlevel, text);
	}

	std::string ReadAll(const std::string &path)
	{
		// A file that cannot be opened reads as an empty string, the same as an empty file.
		std::ifstream in(path, std::ios::binary);
		std::stringstream ss;
		ss << in.rdbuf();
		return ss.str();
	}

	void WriteAll(const std::string &path, const std::string &data)
	{
		// Opening truncates an existing file, and the stream closes on return, so the data is
		// written before a command reads the file.
		std::ofstream out(path, std::ios::binary);
		out << data;
	}

	// Puts a silent terminal, a capturing print hook and a level game state in place for each
	// test, and gives it its own folder. TearDown restores the globals that later tests share.
	class UtilityCommandsTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// Remembered before the console is set up, so that TearDown deletes the scrollback
			// only when there was none before this test.
			HadScrollback = ConsoleScrollback != nullptr;
			TerminalService.Install(&Silent);
			C_InitConsole(640, 480, false);
			// The hook goes in after the console is set up, and the one it replaces is kept for
			// TearDown.
			OldHook = SetPrintStringHook(CaptureAndForward);
			Captured.clear();
			OldState = gamestate;
			gamestate = GameState_Level;
			UnsafeContext = false;

			std::string templ = ::testing::TempDir() + "test_utilXXXXXX";
			// mkdtemp writes the final name over the X characters, so it needs a writable buffer
			// ending in a null byte.
			std::vector<char> buffer(templ.begin(), templ.end());
			buffer.push_back(0);
			ASSERT_NE(mkdtemp(buffer.data()), nullptr);
			Dir = buffer.data();
			// With the slash at the end, tests can append a file name directly.
			Dir += "/";
		}

		void TearDown() override
		{
			// A test that stops at a failed assertion can leave its log open, so it is closed here
			// before the folder is removed.
			if (Logfile != nullptr)
			{
				fclose(Logfile);
				Logfile = nullptr;
			}
			UnsafeContext = false;
			gamestate = OldState;
			SetPrintStringHook(OldHook);
			TerminalService.Install(nullptr);
			if (!HadScrollback)
			{
				C_DeleteScrollback();
			}
			// The quotes keep a path with spaces in one piece.
			std::string command = "rm -rf '" + Dir + "'";
			ASSERT_EQ(system(command.c_str()), 0);
		}

		// Runs one command and returns everything it printed, joined.
		static std::string Run(const std::string &text)
		{
			// Clearing first limits the result to this command. An exception from the command
			// passes through to the test, and what was printed until then stays in Captured.
			Captured.clear();
			ExecuteCommandText(text.c_str());
			return Printed();
		}

		static std::string Printed()
		{
			// The levels are dropped here; a test that cares about them compares Captured itself.
			std::string all;
			for (const auto &print : Captured)
			{
				all += print.second;
			}
			return all;
		}

		std::string Dir;
		bool HadScrollback = false;
		// Overrides Print to do nothing, so console output does not mix with the test report.
		struct FSilentTerminal : FNullTerminalService
		{
			void Print(const char *) override {}
		} Silent;
		PrintStringFunc OldHook = nullptr;
		int OldState = 0;
	};

	// ---- leaving the program ----

	TEST_F(UtilityCommandsTest, QuitAndExitThrowTheExitEventWithCodeZero)
	{
		// Arguments are ignored: "exit 5" still leaves with code 0. The last two texts put a
		// second command behind the first, which must not run.
		for (const char *text : {"quit", "exit", "quit now please", "exit 5", "quit; echo x", "exit; echo x"})
		{
			SCOPED_TRACE(text);
			Captured.clear();
			try
			{
				// The event leaves through this very call, so the line after it is reached only
				// when nothing was thrown.
				QueueCommandString(text);
				ADD_FAILURE() << "no exit event";
			}
			catch (const CExitEvent &event)
			{
				EXPECT_EQ(event.ExitCode, 0);
				EXPECT_STREQ(event.what(), "The game wants to exit");
			}
			// Nothing is printed, and the "echo" after it never ran.
			EXPECT_EQ(Printed(), "");
		}
	}

	TEST_F(UtilityCommandsTest, ExitEventIsAStandardException)
	{
		try
		{
			// Code 3 differs from the 0 of the commands, so this shows that the event carries the
			// code it was given.
			throw CExitEvent(3);
		}
		catch (const std::exception &error)
		{
			EXPECT_STREQ(error.what(), "The game wants to exit");
			// A cast to a reference throws when the type does not match, so a wrong type cannot
			// pass unnoticed.
			EXPECT_EQ(dynamic_cast<const CExitEvent &>(error).ExitCode, 3);
		}
	}

	// ---- version and errors ----

	TEST_F(UtilityCommandsTest, GameVersionPrintsTheThreeVersionTexts)
	{
		// Built from the same functions the command prints, so the test checks the layout and
		// holds for any version.
		std::string expected = std::string(GetVersionString()) + " @ " + GetVersionExtraString() +
		                       "\nCommit " + GetRevisionString() + "\n";
		EXPECT_EQ(Run("gameversion"), expected);
	}

	TEST_F(UtilityCommandsTest, ErrorWithoutTextPrintsUsage)
	{
		EXPECT_EQ(Run("error"), "Usage: error <error text>\n");
		EXPECT_EQ(Run("error_fatal"), "Usage: error_fatal <error text>\n");
	}

	TEST_F(UtilityCommandsTest, ErrorThrowsARecoverableErrorWithTheTextVerbatim)
	{
		// The text is an argument of the format, never the format itself.
		try
		{
			// The quotes keep the three words in one argument. Were the text used as a format, %s
			// and %n would be read as directives and what() would differ.
			ExecuteCommandText("error \"100% sure %s%n\"");
			ADD_FAILURE() << "no error";
		}
		catch (const CRecoverableError &error)
		{
			EXPECT_STREQ(error.what(), "100% sure %s%n");
		}
	}

	TEST_F(UtilityCommandsTest, ErrorFatalThrowsAFatalError)
	{
		// A fatal error marks the process for good, so it is raised in a child.
		EXPECT_EXIT(
		    {
			    try
			    {
				    ExecuteCommandText("error_fatal \"it broke\"");
			    }
			    catch (const CFatalError &error)
			    {
				    // The exit code carries the result out of the child: 7 for the right error and
				    // text, 1 for another text, 2 when nothing was thrown.
				    _exit(strcmp(error.what(), "it broke") == 0 ? 7 : 1);
			    }
			    _exit(2);
		    },
		    ::testing::ExitedWithCode(7), "");
	}

	TEST_F(UtilityCommandsTest, CrashoutEndsTheProgramAbnormally)
	{
		std::string style = GTEST_FLAG_GET(death_test_style);
		// In this style the child runs the test program afresh instead of going on from a bare
		// fork. The flag is global, so the old value is put back afterwards.
		GTEST_FLAG_SET(death_test_style, "threadsafe");
		// The empty pattern accepts any error output; only the abnormal end counts.
		EXPECT_DEATH(ExecuteCommandText("crashout"), "");
		GTEST_FLAG_SET(death_test_style, style);
	}

	TEST_F(UtilityCommandsTest, UnsafeCommandsAreRefusedInTheUnsafeState)
	{
		std::string log = Dir + "refused.log";
		WriteAll(Dir + "cmds.cfg", "echo ran\n");
		const std::string commands[] = {
		    "exec " + Dir + "cmds.cfg", "logfile " + log, "error_fatal boom", "crashout", "dir " + Dir,
		};
		// From here on the listed commands must only print a refusal. If "crashout" were let
		// through, it would end the whole test program.
		UnsafeContext = true;
		for (const std::string &text : commands)
		{
			SCOPED_TRACE(text);
			// The refusal names the command without its arguments, so the text is cut at the first
			// space; "crashout" has none and stays whole.
			std::string name = text.substr(0, text.find(' '));
			// The literals are split so that the 'F' is not read as a further hex digit of the
			// escape before it.
			EXPECT_EQ(Run(text), "\x1c"
			                     "GCannot execute unsafe command "
			                     "\x1c"
			                     "F" +
			                         name + "\n");
		}
		EXPECT_EQ(Logfile, nullptr);
		// A refused "logfile" must not even create the file.
		EXPECT_FALSE(FileExists(log.c_str()));
		// The safe ones still run.
		EXPECT_EQ(Run("error"), "Usage: error <error text>\n");
		EXPECT_THROW(ExecuteCommandText("quit"), CExitEvent);
	}

	// ---- string table ----

	class StringTableCommandsTest : public UtilityCommandsTest
	{
	protected:
		void SetUp() override
		{
			// The base goes first, since the commands need its console and hook; TearDown runs in
			// the opposite order.
			UtilityCommandsTest::SetUp();
			OldLanguage = GStringTable.LanguageCode;
			// One name gets a different text in each language, so the printed word tells which
			// language answered.
			GStringTable.InsertString(0, MakeLanguageId('e', 'n', 'u'), FName("TEST_GREETING"), "Hello");
			GStringTable.InsertString(0, MakeLanguageId('f', 'r'), FName("TEST_GREETING"), "Bonjour");
			GStringTable.InsertString(0, MakeLanguageId('d', 'e', 'u'), FName("TEST_GREETING"), "Hallo");
			// English becomes the current language, the one used when a command names none.
			GStringTable.UpdateLanguage("enu");
		}
		void TearDown() override
		{
			GStringTable.DeleteString(MakeLanguageId('e', 'n', 'u'), FName("TEST_GREETING"));
			GStringTable.DeleteString(MakeLanguageId('f', 'r'), FName("TEST_GREETING"));
			GStringTable.DeleteString(MakeLanguageId('d', 'e', 'u'), FName("TEST_GREETING"));
			// The test strings are removed first, and then the language that was current before is
			// selected again.
			GStringTable.UpdateLanguage(OldLanguage.GetText());
			UtilityCommandsTest::TearDown();
		}
		FString OldLanguage;
	};

	TEST_F(StringTableCommandsTest, PrintAndPrintLocalized)
	{
		const char *usage = "print <name>: Print a string from the string table\n";
		// "print" wants exactly one name and finds it in any case. For an unknown name it says so,
		// while "printlocalized" prints the name itself, or "null" when a language was given that
		// has no such text.
		const std::pair<const char *, const char *> cases[] = {
		    {"print", usage},
		    {"print TEST_GREETING TEST_GREETING", usage},
		    {"print TEST_GREETING", "Hello\n"},
		    {"print test_greeting", "Hello\n"},
		    {"print TEST_NOSUCH", "TEST_NOSUCH unknown\n"},
		    {"printlocalized", ""},
		    {"printlocalized TEST_GREETING", "Hello\n"},
		    {"printlocalized TEST_NOSUCH", "TEST_NOSUCH\n"},
		    {"printlocalized TEST_GREETING fr", "Bonjour\n"},
		    {"printlocalized TEST_GREETING FR", "Bonjour\n"},
		    {"printlocalized TEST_GREETING DEU", "Hallo\n"},
		    // Only three letters make the code.
		    {"printlocalized TEST_GREETING deutsch", "Hallo\n"},
		    // One letter is no language: the current one answers.
		    {"printlocalized TEST_GREETING f", "Hello\n"},
		    {"printlocalized TEST_GREETING es", "null\n"},
		    {"printlocalized TEST_NOSUCH fr", "null\n"},
		};
		for (const auto &[text, expected] : cases)
		{
			SCOPED_TRACE(text);
			EXPECT_EQ(Run(text), expected);
		}
	}

	// ---- exec and logfile ----

	TEST_F(UtilityCommandsTest, ExecStopsAtTheFirstFileThatCannotRun)
	{
		WriteAll(Dir + "one.cfg", "echo first\n");
		WriteAll(Dir + "three.cfg", "echo third\n");
		std::string missing = Dir + "two.cfg";
		// The missing file stands between two good ones: the first must run, and the third must
		// not.
		std::string out = Run("exec " + Dir + "one.cfg " + missing + " " + Dir + "three.cfg");
		EXPECT_NE(out.find("first\n"), std::string::npos) << out;
		EXPECT_NE(out.find("Could not exec \"" + missing + "\"\n"), std::string::npos) << out;
		EXPECT_EQ(out.find("third"), std::string::npos) << out;
		// Without a file name the command does nothing and prints nothing.
		EXPECT_EQ(Run("exec"), "");
	}

	TEST_F(UtilityCommandsTest, LogfileTruncatesAppendsAndStops)
	{
		std::string log = Dir + "console.log";
		struct Case
		{
			// What follows the file name, with its leading space. Any further argument means
			// append, not just the word "append".
			const char *args;
			bool keepsOld;
		};
		for (const Case &c : {Case{"", false}, Case{" append", true}, Case{" x y", true}})
		{
			SCOPED_TRACE(c.args);
			// Written anew in each round, so every case starts with the same old text to keep or
			// lose.
			WriteAll(log, "older text\n");
			EXPECT_NE(Run("logfile " + log + c.args).find("Log started: "), std::string::npos);
			ASSERT_NE(Logfile, nullptr);
			// Covers both forms of colour code, the single letter and the name in brackets. The
			// log must hold the text without either. The first literal is split because 'A' is a
			// hex digit.
			Printf("\x1c"
			       "Ared "
			       "\x1c"
			       "[Green]and plain\n");
			std::string stopped = Run("logfile");
			// Searching backwards from position 0 can match only at the start, so this is a
			// "begins with" test, as in the checks below.
			EXPECT_EQ(stopped.rfind("Log stopped: ", 0), 0u) << stopped;
			EXPECT_EQ(Logfile, nullptr);
			Printf("after the log\n");

			std::string text = ReadAll(log);
			// Compares two truth values: the old text must be there exactly when the case expects
			// it.
			EXPECT_EQ(text.rfind("older text\n", 0) == 0, c.keepsOld) << text;
			EXPECT_NE(text.find("Log started: "), std::string::npos) << text;
			EXPECT_NE(text.find("red and plain\n"), std::string::npos) << text;
			// The stop line still reaches the old log; nothing after it does.
			EXPECT_NE(text.find("Log stopped: "), std::string::npos) << text;
			EXPECT_EQ(text.find("after the log"), std::string::npos) << text;
			EXPECT_EQ(text.find('\x1c'), std::string::npos) << text;
		}
	}

	TEST_F(UtilityCommandsTest, LogfileClosesTheOldLogBeforeOpeningTheNewOne)
	{
		std::string first = Dir + "first.log", second = Dir + "second.log";
		Run("logfile " + first);
		// Starting the second log while the first is open closes the first, which still receives
		// its stop line.
		Run("logfile " + second);
		Printf("only in the second\n");
		Run("logfile");
		std::string a = ReadAll(first), b = ReadAll(second);
		EXPECT_NE(a.find("Log stopped: "), std::string::npos) << a;
		EXPECT_EQ(a.find("only in the second"), std::string::npos) << a;
		EXPECT_NE(b.find("only in the second\n"), std::string::npos) << b;
	}

	TEST_F(UtilityCommandsTest, LogfileThatCannotOpenLeavesNoLog)
	{
		std::string old = Dir + "old.log";
		Run("logfile " + old);
		// The folder does not exist, so the file cannot be opened. The old log is already closed
		// by then and is not taken up again.
		std::string out = Run("logfile " + Dir + "no/such/folder/x.log");
		EXPECT_EQ(out.rfind("Log stopped: ", 0), 0u) << out;
		EXPECT_NE(out.find("Could not start log\n"), std::string::npos) << out;
		EXPECT_EQ(Logfile, nullptr);
		// With no log open there is nothing to stop, so not even a stop line is printed.
		EXPECT_EQ(Run("logfile"), "");
	}

	TEST_F(UtilityCommandsTest, StartLogFileOpensAndReports)
	{
		std::string log = Dir + "start.log";
		WriteAll(log, "kept\n");
		Captured.clear();
		StartLogFile(log.c_str(), true);
		ASSERT_NE(Logfile, nullptr);
		EXPECT_EQ(Printed().rfind("Log started: ", 0), 0u);
		// A second start replaces the stream instead of leaking it.
		StartLogFile(log.c_str(), true);
		ASSERT_NE(Logfile, nullptr);
		// Closing writes out what the stream still buffers; without it the file could be read too
		// early.
		fclose(Logfile);
		Logfile = nullptr;
		std::string text = ReadAll(log);
		// Both starts append, so the old line stays first and is followed by the line of the first
		// start.
		EXPECT_EQ(text.rfind("kept\nLog started: ", 0), 0u) << text;

		Captured.clear();
		StartLogFile((Dir + "missing/start.log").c_str(), false);
		EXPECT_EQ(Logfile, nullptr);
		EXPECT_EQ(Printed(), "Could not start log\n");
	}

	// ---- md5sum ----

	TEST_F(UtilityCommandsTest, Md5sumPrintsDigestsAndGoesOnPastErrors)
	{
		WriteAll(Dir + "empty", "");
		WriteAll(Dir + "abc", "abc");
		// Longer than one read block, so the blocks must chain.
		WriteAll(Dir + "long", std::string(10000, 'a'));
		mkdir((Dir + "folder").c_str(), 0755);

		EXPECT_EQ(Run("md5sum"), "Usage: md5sum <file> ...\n");
		// A good file gives its digest, a space, an asterisk and the path as typed. A bad one
		// gives the path and the system's error text.
		const std::pair<std::string, std::string> cases[] = {
		    {"empty", "d41d8cd98f00b204e9800998ecf8427e *" + Dir + "empty\n"},
		    {"abc", "900150983cd24fb0d6963f7d28e17f72 *" + Dir + "abc\n"},
		    {"long", "0d0c9c4db6953fee9e03f528cafd7d3e *" + Dir + "long\n"},
		    {"nothere", Dir + "nothere: No such file or directory\n"},
		    {"folder", Dir + "folder: Is a directory\n"},
		};
		// Collects the five paths into one command and their expected lines into one text.
		std::string all = "md5sum", expected;
		for (const auto &[name, line] : cases)
		{
			SCOPED_TRACE(name);
			EXPECT_EQ(Run("md5sum " + Dir + name), line);
			all += " " + Dir + name;
			expected += line;
		}
		// The folder comes after the missing file, so its line shows that the command went on past
		// the first error.
		EXPECT_EQ(Run(all), expected);
	}

	TEST_F(UtilityCommandsTest, Md5sumHashesAFileWhoseSizeIsNotKnownInAdvance)
	{
		// The system reports a size of 0 for its /proc files, though they read as text.
		const char *path = "/proc/version";
		std::ifstream in(path, std::ios::binary);
		ASSERT_TRUE(in) << "no " << path;
		std::stringstream text;
		text << in.rdbuf();
		const std::string data = text.str();
		ASSERT_FALSE(data.empty());
		// The text differs from system to system, so no digest can be written down here; it is
		// worked out from the bytes just read.
		MD5Context md5;
		md5.Update(reinterpret_cast<const uint8_t *>(data.data()), data.size());
		uint8_t digest[16];
		md5.Final(digest);
		std::string hex;
		for (uint8_t byte : digest)
		{
			// Two hex digits and the closing null. The format pads with a zero, so a byte of 10
			// gives "0a" and the 16 bytes always make 32 digits.
			char pair[3];
			snprintf(pair, sizeof(pair), "%02x", byte);
			hex += pair;
		}
		EXPECT_EQ(Run(std::string("md5sum ") + path), hex + " *" + path + "\n");
	}

	// ---- dir ----

	// Dot files count as hidden nowhere on this platform, so they are listed; what lies inside
	// a subfolder never is.
	TEST_F(UtilityCommandsTest, DirListsMatchingEntriesOfOneFolder)
	{
		WriteAll(Dir + "a.wad", "x");
		WriteAll(Dir + "b.wad", "x");
		WriteAll(Dir + "c.txt", "x");
		// Created last of the files but listed first, as the listing is sorted by name and '.'
		// comes before the letters.
		WriteAll(Dir + ".dot.wad", "x");
		mkdir((Dir + "sub").c_str(), 0755);
		WriteAll(Dir + "sub/inner.wad", "x");
		// Without the slash the path names the folder itself, and the command then lists
		// everything in it.
		std::string folder = Dir.substr(0, Dir.size() - 1);

		EXPECT_EQ(Run("dir " + Dir + "*.wad"), "Listing of " + Dir + "*.wad:\n.dot.wad\na.wad\nb.wad\n");
		EXPECT_EQ(Run("dir " + Dir + "?.txt"), "Listing of " + Dir + "?.txt:\nc.txt\n");
		EXPECT_EQ(Run("dir " + folder),
		          "Listing of " + folder + ":\n.dot.wad\na.wad\nb.wad\nc.txt\nsub <dir>\n");
		// Directories are printed highlighted, files at the default level.
		Prints expectedLevels = {
		    {PRINT_DEFAULT, "Listing of " + folder + ":\n"},
		    {PRINT_DEFAULT, ".dot.wad\n"},
		    {PRINT_DEFAULT, "a.wad\n"},
		    {PRINT_DEFAULT, "b.wad\n"},
		    {PRINT_DEFAULT, "c.txt\n"},
		    {PRINT_HIGHLIGHT, "sub <dir>\n"},
		};
		// Captured still holds the prints of the Run just above, so no other Run may come between
		// the two.
		EXPECT_EQ(Captured, expectedLevels);
		EXPECT_EQ(Run("dir " + Dir + "*.zip"), "Nothing matching " + Dir + "*.zip\n");
		EXPECT_EQ(Run("dir " + Dir + "nothere"), "Nothing matching " + Dir + "nothere\n");
	}

	TEST_F(UtilityCommandsTest, DirDefaultsToTheWorkingDirectory)
	{
		WriteAll(Dir + "a.wad", "x");
		WriteAll(Dir + "c.txt", "x");
		// Given a null buffer, getcwd allocates the result, which is why both paths are freed at
		// the end.
		char *cwd = getcwd(nullptr, 0);
		ASSERT_NE(cwd, nullptr);
		ASSERT_EQ(chdir(Dir.c_str()), 0);
		// Asked from the system instead of taken from Dir: it has no slash at the end, and it can
		// differ when the temporary folder is reached through a link.
		char *here = getcwd(nullptr, 0);
		std::string plain = Run("dir");
		// A bare pattern scans the working directory too.
		std::string pattern = Run("dir *.wad");
		// The working directory belongs to the whole process, so it is restored before the results
		// are checked and the folder is removed.
		EXPECT_EQ(chdir(cwd), 0);
		EXPECT_EQ(plain, std::string("Listing of ") + here + ":\na.wad\nc.txt\n");
		EXPECT_EQ(pattern, "Listing of *.wad:\na.wad\n");
		free(here);
		free(cwd);
	}

	TEST_F(UtilityCommandsTest, DirExpandsEnvironmentVariables)
	{
		WriteAll(Dir + "a.wad", "x");
		setenv("TEST_DIR_VARIABLE", Dir.c_str(), 1);
		// The '*' cannot be part of a variable name, so the name ends there. The value ends in a
		// slash, which makes the result a pattern inside the folder.
		std::string out = Run("dir $TEST_DIR_VARIABLE*.wad");
		unsetenv("TEST_DIR_VARIABLE");
		EXPECT_EQ(out, "Listing of " + Dir + "*.wad:\na.wad\n");
	}

	// ---- wdir ----

	// A WAD file of named lumps, each holding as many bytes as given.
	void WriteWad(const std::string &path, const std::vector<std::pair<std::string, int>> &lumps)
	{
		// The contents do not matter to a listing, so each lump is filled with as many 'z' bytes
		// as its size asks for.
		std::vector<std::pair<std::string, std::string>> list;
		for (const auto &lump : lumps)
			list.push_back({lump.first, std::string(size_t(lump.second), 'z')});
		// A failed assertion leaves only this helper, not the test that called it.
		ASSERT_TRUE(testsupport::WriteWad(path, list)) << path;
	}

	TEST_F(UtilityCommandsTest, WdirListsTheLumpsOfOneFileOrOfAll)
	{
		WriteWad(Dir + "first.wad", {{"ALPHA", 3}, {"BETA", 0}});
		WriteWad(Dir + "second.wad", {{"GAMMA", 12345}, {"DELTA", 7}});
		// The files are listed in the order they are added here, which the cases without a name
		// rely on.
		TDynArray<FString> files;
		files.Push(FString((Dir + "first.wad").c_str()));
		files.Push(FString((Dir + "second.wad").c_str()));
		ASSERT_TRUE(fileSystem.Initialize(files));

		// Each line has the size set to the right in ten columns, a space and the lump name: 12345
		// gets five spaces before it, 7 gets nine.
		const std::string second = "     12345 GAMMA\n         7 DELTA\n";
		const std::string first = "         3 ALPHA\n         0 BETA\n";
		// A file is found by its bare name in any case or by its full path. Several names are
		// listed one after the other.
		const std::pair<std::string, std::string> cases[] = {
		    {"wdir second.wad", second},
		    {"wdir SECOND.WAD", second},
		    {"wdir " + Dir + "first.wad", first},
		    {"wdir third.wad", "third.wad must be loaded to view its directory.\n"},
		    {"wdir", first + second},
		    {"wdir first.wad second.wad", first + second},
		};
		for (const auto &[text, expected] : cases)
		{
			SCOPED_TRACE(text);
			EXPECT_EQ(Run(text), expected);
		}
		// The file system is global, so it is emptied for the tests that follow.
		fileSystem.Clear();
	}

	TEST_F(UtilityCommandsTest, WdirFindsAMountedFolderByItsName)
	{
		ASSERT_EQ(mkdir((Dir + "mymod").c_str(), 0755), 0);
		// The temporary stream closes at the end of this statement, so the four bytes are in the
		// file before the folder is mounted.
		std::ofstream(Dir + "mymod/notes.txt") << "four";
		WriteWad(Dir + "other.wad", {{"ALPHA", 3}});
		TDynArray<FString> files;
		files.Push(FString((Dir + "mymod").c_str()));
		files.Push(FString((Dir + "other.wad").c_str()));
		ASSERT_TRUE(fileSystem.Initialize(files));

		const std::string folder = "         4 notes.txt\n";
		// A folder is found like a file, with or without a slash at the end. Part of its name is
		// not enough: "mymo" does not find "mymod".
		const std::pair<std::string, std::string> cases[] = {
		    {"wdir mymod", folder},
		    {"wdir MYMOD", folder},
		    {"wdir " + Dir + "mymod", folder},
		    {"wdir " + Dir + "mymod/", folder},
		    {"wdir mymo", "mymo must be loaded to view its directory.\n"},
		    {"wdir other.wad", "         3 ALPHA\n"},
		};
		for (const auto &[text, expected] : cases)
		{
			SCOPED_TRACE(text);
			EXPECT_EQ(Run(text), expected);
		}
		fileSystem.Clear();
	}
} // namespace
