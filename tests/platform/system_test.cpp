// The pure parts of the system services: the os-release reader, terminal colour translation, the
// status bar text, and the helpers that must work without a shell.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>

#include "framework/platform/system.h"
#include "framework/utility/services/fontservice.h"

namespace
{

	// These tests feed fixed input to the system services and compare the exact text they return
	// or print. Formatting functions are called directly, with a small colour table installed in
	// the global FontService where colours matter. Functions that start helper programs run with
	// PATH pointing at a folder of recording scripts, so the arguments can be read back from a
	// file. Working directory, PATH and FontService are process-wide, so a test that changes one
	// restores it before the next test.
	TEST(OSRelease, PrettyNameWithShellQuotingUndone)
	{
		struct Case
		{
			const char *text;
			const char *name;
		};
		// Single quotes keep a dollar sign, double quotes undo a backslash before a quote or
		// dollar, and a bare value ends at the comment. The last assignment wins, and a commented
		// one does not count. Command substitutions stay plain text and are never run.
		const Case cases[] = {
		    {"NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
		     "Debian GNU/Linux 12 (bookworm)"},
		    {"PRETTY_NAME='Single $quoted'", "Single $quoted"},
		    {"PRETTY_NAME=Bare\\ word # comment\n", "Bare word"},
		    {"PRETTY_NAME=\"say \\\"hi\\\" \\$HOME\"\n", "say \"hi\" $HOME"},
		    {"# PRETTY_NAME=\"commented\"\nID=x\n", ""},
		    {"PRETTY_NAME=\"first\"\nPRETTY_NAME=\"second\"\n", "second"},
		    {"PRETTY_NAME=\"$(touch /tmp/never) `id`\"\n", "$(touch /tmp/never) `id`"},
		    {"", ""},
		};
		for (const Case &c : cases)
		{
			EXPECT_STREQ(I_ParseOSRelease(c.text).GetText(), c.name) << c.text;
		}
	}

	TEST(OSRelease, DescriptionTakesTheFirstExistingFileThenUname)
	{
		char pattern[] = "/tmp/tarvex-os-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		std::string dir = pattern;
		std::string second = dir + "/second", missing = dir + "/missing";
		FILE *f = fopen(second.c_str(), "w");
		ASSERT_NE(f, nullptr);
		fputs("PRETTY_NAME=\"Test OS 1\"\n", f);
		fclose(f);

		utsname info;
		ASSERT_EQ(uname(&info), 0);
		// Built from the running machine's own uname, so the expected text holds on any host.
		std::string unamePart = std::string(info.sysname) + " " + info.release + " on " + info.machine;

		// The first path does not exist and is passed over, giving "Test OS 1, " before the uname
		// part. With no readable file at all, the uname part stands alone, without a comma.
		const char *files[] = {missing.c_str(), second.c_str()};
		EXPECT_EQ(std::string(I_DescribeOS(files, 2).GetText()), "Test OS 1, " + unamePart);
		const char *none[] = {missing.c_str()};
		EXPECT_EQ(std::string(I_DescribeOS(none, 1).GetText()), unamePart);

		std::error_code error;
		std::filesystem::remove_all(dir, error);
	}

	// A stand-in for the font layer: 'g' is red, 'c' dark grey, anything else names no colour.
	int TestParseColor(const uint8_t *&text)
	{
		uint8_t code = *text;
		// The position must not move past the terminating zero, or a text ending in an escape
		// would be read beyond its end.
		if (code != 0) text++;
		return code == 'g' ? 1 : code == 'c' ? 2 : -1;
	}

	uint32_t TestColorRGB(int range)
	{
		return range == 1 ? 0xFF0000 : 0x404040;
	}

	// Replaces just the two colour calls of the null service. The object is global so that it
	// outlives each test that installs its address.
	struct FTestColorFonts : FNullFontService
	{
		int ParseColorEscape(const uint8_t *&text) override { return TestParseColor(text); }
		uint32_t ColorRangeRGB(int range) override { return TestColorRGB(range); }
	} TestColorFonts;

	class TerminalTextTest : public testing::Test
	{
	protected:
		void SetUp() override { FontService.Install(&TestColorFonts); }
		// Uninstalls the table so that later tests do not inherit these colours.
		void TearDown() override { FontService.Install(nullptr); }
	};

	// Only the control characters go, while the letters of their sequences stay as harmless text:
	// without its escape byte, "]2;title" can no longer set a window title. The bytes c2 9b are
	// the UTF-8 form of a one-character control introducer. Tab and newline are kept. The literal
	// is split because the "2" of "2J" would otherwise be read as part of the hex escape.
	TEST_F(TerminalTextTest, TerminalControlsOfThePrintedTextNeverReachTheTerminal)
	{
		// The colours the terminal gets are this program's own; a printed text's controls go.
		EXPECT_STREQ(I_FormatTerminalText("\x1cg\x1b]2;title\x07 \xc2\x9b"
		                                  "2J\ttab\n",
		                                  true, false)
		                 .GetText(),
		             "\033[38;2;255;0;0m]2;title 2J\ttab\n");
	}

	// The second argument turns colours on and the third picks the 16-colour codes. Red, 0xFF0000,
	// becomes 38;2;255;0;0 in full colour and 91 in the short form.
	TEST_F(TerminalTextTest, ColourEscapesBecomeAnsiOrVanish)
	{
		EXPECT_STREQ(I_FormatTerminalText("\x1cgRed alert", true, false).GetText(),
		             "\033[38;2;255;0;0mRed alert");
		EXPECT_STREQ(I_FormatTerminalText("\x1cgRed alert", false, false).GetText(), "Red alert");
		// A colour by name vanishes whole, and one never closed takes the rest with it.
		EXPECT_STREQ(I_FormatTerminalText("\x1c[Red]hi \x1c[Gold]there", false, false).GetText(), "hi there");
		EXPECT_STREQ(I_FormatTerminalText("hi\x1c[Red", false, false).GetText(), "hi");
		// Split after the escape because "c" is itself a hex digit and would be taken into the
		// number.
		EXPECT_STREQ(I_FormatTerminalText("\x1cgRed \x1c"
		                                  "cgrey",
		                                  true, true)
		                 .GetText(),
		             "\033[91mRed \033[90mgrey");
		// A code that names no colour gives no sequence.
		EXPECT_STREQ(I_FormatTerminalText("a\x1czb", true, false).GetText(), "ab");
	}

	TEST_F(TerminalTextTest, ControlPairsAreDroppedAndATrailingEscapeEndsTheText)
	{
		// Each of these three control characters takes the character after it along, so x, y and z
		// vanish too.
		EXPECT_STREQ(I_FormatTerminalText("a\x1dxb\x1eyc\x1fzd", true, false).GetText(), "abcd");
		EXPECT_STREQ(I_FormatTerminalText("end\x1c", false, false).GetText(), "end");
		EXPECT_STREQ(I_FormatTerminalText("end\x1c", true, false).GetText(), "end");
		EXPECT_STREQ(I_FormatTerminalText("end\x1f", true, false).GetText(), "end");
	}

	TEST(AnsiColor, FourBitCodes)
	{
		struct Case
		{
			uint32_t rgb;
			const char *sequence;
		};
		// Full and half intensity differ: 0xFF0000 gives bright 91 and 0x800000 gives normal 31.
		// Black gives 90, the same code as dark grey, and not 30.
		const Case cases[] = {
		    {0xFF0000, "\033[91m"}, {0x800000, "\033[31m"}, {0x00FF00, "\033[92m"}, {0x0000FF, "\033[94m"},
		    {0xFFFF00, "\033[93m"}, {0x00FFFF, "\033[96m"}, {0xFF00FF, "\033[95m"}, {0x404040, "\033[90m"},
		    {0xA0A0A0, "\033[37m"}, {0xFFFFFF, "\033[97m"}, {0x000000, "\033[90m"},
		};
		for (const Case &c : cases)
		{
			EXPECT_STREQ(I_AnsiColorSequence(c.rgb, true).GetText(), c.sequence) << std::hex << c.rgb;
		}
		// Without the 16-colour form the bytes are written in decimal: 0x10, 0x20 and 0x30 become
		// 16, 32 and 48.
		EXPECT_STREQ(I_AnsiColorSequence(0x102030, false).GetText(), "\033[38;2;16;32;48m");
	}

	TEST(StatusBar, HalfwayOnEightyColumns)
	{
		// After '[' in column 1, 79 cells fill columns 2 to 80. The cursor is then sent to column
		// 80, where ']' overwrites the last cell. The text starts by saving the cursor and ends by
		// restoring it, so ordinary output continues where it was.
		std::string bar(40, '=');
		bar += std::string(39, '.');
		std::string expected = "\0337\033[24;0H\033[2K[" + bar + "\033[24;80H]\0338";
		EXPECT_EQ(std::string(I_FormatStatusBar(24, 80, 5, 10).GetText()), expected);
	}

	TEST(StatusBar, FractionIsLimitedAndTinyTerminalsAreSafe)
	{
		// Cuts out the cells between the opening bracket and the next escape sequence. The marker
		// is five characters long, hence the step of 5; "none" means that no bar was drawn, unlike
		// an empty bar.
		auto barOf = [](int columns, int position, int maximum)
		{
			std::string out = I_FormatStatusBar(10, columns, position, maximum).GetText();
			size_t open = out.find("\033[2K[");
			if (open == std::string::npos) return std::string("none");
			open += 5;
			return out.substr(open, out.find('\033', open) - open);
		};
		// Ten columns give nine cells. A position of 20 out of 10 counts as full and -5 as empty,
		// and a maximum of 0 gives an empty bar instead of a division by zero. However wide the
		// terminal, the cells stop at 511.
		EXPECT_EQ(barOf(10, 20, 10), "=========");
		EXPECT_EQ(barOf(10, -5, 10), ".........");
		EXPECT_EQ(barOf(10, 3, 0), ".........");
		EXPECT_EQ(barOf(1, 1, 1), "");
		EXPECT_EQ(barOf(0, 1, 2), "none");
		EXPECT_EQ(barOf(1000, 1, 1).size(), 511u);
	}

	TEST(SystemServices, ProgramLookupNeedsNoShell)
	{
		EXPECT_TRUE(I_ProgramExists("sh"));
		EXPECT_FALSE(I_ProgramExists("tarvex-no-such-program"));
		// The whole string is looked up as one program name, so the part after the semicolon is
		// not executed.
		EXPECT_FALSE(I_ProgramExists("sh; touch /tmp/tarvex-never"));
		EXPECT_FALSE(I_ProgramExists(""));
	}

	TEST(SystemServices, WorkingDirectoryAndClipboard)
	{
		FString start = I_GetCWD();
		ASSERT_FALSE(start.IsEmpty());
		EXPECT_TRUE(I_ChangeDirectory("/"));
		EXPECT_STREQ(I_GetCWD().GetText(), "/");
		EXPECT_FALSE(I_ChangeDirectory("/no/such/folder"));
		// The working directory belongs to the whole process, so it is put back for the tests that
		// follow.
		EXPECT_TRUE(I_ChangeDirectory(start.GetText()));

		I_PutInClipboard("copied text");
		EXPECT_STREQ(I_GetFromClipboard().GetText(), "copied text");
	}

	TEST(SystemServices, OpeningAMissingFolderLeavesTheWorkingDirectory)
	{
		FString start = I_GetCWD();
		I_OpenShellFolder("/no/such/folder");
		EXPECT_STREQ(I_GetCWD().GetText(), start.GetText());
	}

	// Runs with PATH naming only a folder of fake helper programs that record their arguments.
	class FakeHelpersTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			char pattern[] = "/tmp/tarvex-helpers-XXXXXX";
			ASSERT_NE(mkdtemp(pattern), nullptr);
			dir = pattern;
			const char *path = getenv("PATH");
			savedPath = path != nullptr ? path : "";
			// From here on only programs made by FakeProgram can be found by name; with none made,
			// every helper counts as not installed.
			setenv("PATH", dir.c_str(), 1);
		}
		void TearDown() override
		{
			setenv("PATH", savedPath.c_str(), 1);
			std::error_code error;
			std::filesystem::remove_all(dir, error);
		}
		void FakeProgram(const char *name)
		{
			std::string path = dir + "/" + name;
			// Writes the argument count and then one argument per line, so a single argument "a"
			// is recorded as "1", "a". The script names its shell by full path because PATH no
			// longer leads to one. The temporary stream closes at the end of this statement,
			// before the file is made executable.
			std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << dir << "/args\"\n";
			chmod(path.c_str(), 0755);
		}
		std::string Recorded()
		{
			// Gives an empty string while no helper has written the file yet, which lets a test
			// poll it.
			std::ifstream in(dir + "/args");
			std::stringstream text;
			text << in.rdbuf();
			return text.str();
		}
		std::string dir;
		std::string savedPath;
	};

	TEST_F(FakeHelpersTest, FolderReachesTheOpenerAsOneArgument)
	{
		FakeProgram("xdg-open");
		std::string folder = dir + "/my saves; $(touch x) `id`";
		ASSERT_TRUE(std::filesystem::create_directory(folder));
		FString start = I_GetCWD();
		I_OpenShellFolder(folder.c_str());
		EXPECT_STREQ(I_GetCWD().GetText(), start.GetText());
		// A count of 1 proves that spaces, semicolon and substitutions arrived unsplit. The record
		// is read without polling, so the opener must have finished by the time the call returns.
		EXPECT_EQ(Recorded(), "1\n" + folder + "\n");
		EXPECT_FALSE(std::filesystem::exists(dir + "/x"));
	}

	TEST_F(FakeHelpersTest, FatalErrorWithoutADialogProgramGoesToStandardError)
	{
		testing::internal::CaptureStderr();
		I_ShowFatalError("it broke");
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nit broke\n");
	}

	TEST_F(FakeHelpersTest, FatalErrorTextReachesTheDialogAsOneArgumentAndStandardError)
	{
		FakeProgram("kdialog");
		testing::internal::CaptureStderr();
		I_ShowFatalError("line one\n$(reboot) 'quoted'");
		// Standard error has it as well as the dialog.
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nline one\n$(reboot) 'quoted'\n");
		// The dialog is not waited for.
		for (int i = 0; i < 200 && Recorded().find("quoted") == std::string::npos; i++)
		{
			usleep(10000);
		}
		std::string args = Recorded();
		// Four arguments in all. The message spans two lines of the record, but the count shows
		// that its newline did not split it.
		EXPECT_EQ(args.substr(0, 2), "4\n");
		EXPECT_NE(args.find("\n--msgbox\nline one\n$(reboot) 'quoted'\n"), std::string::npos) << args;
	}

	TEST(SystemServices, PipedTerminalTextHasNoColourSequences)
	{
		FontService.Install(&TestColorFonts);
		// Captured output is not a terminal, so the colour escape is dropped and the status bar
		// call must print nothing at all.
		testing::internal::CaptureStdout();
		I_PrintToTerminal("\x1cgRed\n");
		I_UpdateStatusBar(5, 10);
		std::string out = testing::internal::GetCapturedStdout();
		FontService.Install(nullptr);
		EXPECT_EQ(out, "Red\n");
	}

	TEST(SystemServices, ConfigSaveFailureAnswersFalse)
	{
		testing::internal::CaptureStdout();
		// Set after the capture starts, because starting it makes system calls that could change
		// errno, and the message is built from this value.
		errno = ENOSPC;
		bool result = I_ReportConfigSaveFailure("/x/tarvex.ini");
		std::string out = testing::internal::GetCapturedStdout();
		EXPECT_FALSE(result);
		EXPECT_EQ(out, std::string("The config file /x/tarvex.ini could not be saved:\n") + strerror(ENOSPC) +
		                   "\n");
	}

	TEST(SystemServices, CalibrationLeavesConsistentValues)
	{
		I_CalibrateCPUTimer();
		// Both outcomes are valid and depend on the machine. Without a usable timer both factors
		// must be exactly zero, not left over from a partial measurement.
		if (CycleTimerAvailable)
		{
			EXPECT_GT(SecondsPerCycle, 0);
			EXPECT_DOUBLE_EQ(MillisecondsPerCycle, SecondsPerCycle * 1000);
		}
		else
		{
			EXPECT_EQ(SecondsPerCycle, 0);
			EXPECT_EQ(MillisecondsPerCycle, 0);
		}
	}

} // namespace
