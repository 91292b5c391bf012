// The console print path: where each print-level word sends a text (terminal, scroll-back, notify
// lines, log), the log's colour-escape stripping, the colour table setter, DebugPrintf's gating
// and "echo". Terminal, screen and notify buffer are stand-ins that record what reaches them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/utility/engineerrors.h"
#include "framework/console/notifybuffer.h"
#include "framework/console/output.h"
#include "framework/console/scrollback.h"
#include "framework/utility/services/drawer2dservice.h"
#include "framework/console/terminalservice.h"

namespace
{
	// One entry per call to the terminal, so tests can tell one print from two.
	std::vector<std::string> Terminal;

	struct FCatchTerminal : FNullTerminalService
	{
		void Print(const char *text) override { Terminal.push_back(text); }
	} CatchTerminal;
	struct FHaveScreen : FNullDrawer2DService
	{
		bool ScreenExists() override { return true; }
	} HaveScreen;

	// Keeps the print-level word as it arrived, option bits included.
	struct FNotified
	{
		int Word;
		std::string Text;
	};

	class FRecordingNotify : public FNotifyBufferBase
	{
	public:
		// Overrides Print without calling AddLines, so no font is needed and nothing is broken
		// into lines.
		void Print(int printlevel, const FString &text) override
		{
			Seen.push_back({printlevel, text.GetText()});
		}
		void DrawLines() override {}
		std::vector<FNotified> Seen;
	};

	std::string ReadAll(FILE *f)
	{
		std::string out;
		// The log is still open for writing, and a stream has to be repositioned before it is
		// read. Reading on to the end leaves the position there, so later log output is appended
		// and a test may read the log several times.
		rewind(f);
		char buf[256];
		size_t n;
		while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
		{
			out.append(buf, n);
		}
		return out;
	}

	class ConsoleOutputTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Terminal.clear();
			TerminalService.Install(&CatchTerminal);
			Drawer2DService.Install(&HaveScreen);
			// Creates the scroll-back buffer that the tests read; the last argument makes the
			// console ready for notify lines.
			C_InitConsole(640, 480, true);
			C_SetNotifyBuffer(&Notify);
			Log = tmpfile();
			// Stops the setup before Logfile is set if no temporary file could be opened.
			ASSERT_NE(nullptr, Log);
			Logfile = Log;
			MessageLevel = 0;
			C_SetDeveloperLevel(0);
		}
		void TearDown() override
		{
			// Logfile is cleared before the file is closed, so no later print can write to a
			// closed stream.
			Logfile = nullptr;
			fclose(Log);
			// The notify buffer is a member of the fixture and dies with it, so the console must
			// not keep the pointer.
			C_SetNotifyBuffer(nullptr);
			C_DeleteScrollback();
			ConsoleReady = false;
			TerminalService.Install(nullptr);
			Drawer2DService.Install(nullptr);
			MessageLevel = 0;
			C_SetDeveloperLevel(0);
		}

		std::string LogText() { return ReadAll(Log); }
		// Both scroll-back helpers need an existing buffer, so they cannot be used between
		// C_DeleteScrollback and C_InitConsole.
		unsigned ScrollLines() const { return ConsoleScrollback->Lines.Count; }
		std::string ScrollLine(unsigned i) const { return ConsoleScrollback->Lines[i].GetText(); }

		FRecordingNotify Notify;
		FILE *Log = nullptr;
	};
} // namespace

TEST_F(ConsoleOutputTest, DefaultLevelReachesEveryDestination)
{
	// The result counts the characters printed, line feed included: 5 + 1 = 6.
	EXPECT_EQ(6, Printf("hello%c", '\n'));
	EXPECT_EQ((std::vector<std::string>{"hello\n"}), Terminal);
	ASSERT_EQ(1u, ScrollLines());
	// A stored line starts with an escape and the colour letter of its level and has no line feed.
	// The literal is split because "\x1cB" would be read as one longer hexadecimal escape.
	EXPECT_EQ("\x1c"
	          "Bhello",
	          ScrollLine(0));
	ASSERT_EQ(1u, Notify.Seen.size());
	EXPECT_EQ(2, Notify.Seen[0].Word);
	EXPECT_EQ("hello\n", Notify.Seen[0].Text);
	EXPECT_EQ("hello\n", LogText());
}

TEST_F(ConsoleOutputTest, TextIsConvertedToUtf8AndCountedInCharacters)
{
	// 0xE9 is a Latin-1 e acute; the converted text holds it as two bytes.
	EXPECT_EQ(5, PrintString(2, "caf\xe9\n"));
	ASSERT_EQ(1u, Terminal.size());
	EXPECT_EQ("caf\xc3\xa9\n", Terminal[0]);
	EXPECT_EQ("caf\xc3\xa9\n", LogText());
	EXPECT_EQ("caf\xc3\xa9\n", Notify.Seen.at(0).Text);
}

TEST_F(ConsoleOutputTest, LogOnlyLevel)
{
	EXPECT_EQ(8, PrintfEx(PRINT_LOGONLY, "%s", "for log\n"));
	EXPECT_TRUE(Terminal.empty());
	EXPECT_EQ(0u, ScrollLines());
	EXPECT_TRUE(Notify.Seen.empty());
	EXPECT_EQ("for log\n", LogText());

	// Without a log file a log-only text is dropped: it counts 0 characters and does not turn up
	// in any other destination.
	Logfile = nullptr;
	EXPECT_EQ(0, PrintfEx(PRINT_LOGONLY, "%s", "lost\n"));
	EXPECT_TRUE(Terminal.empty());
	EXPECT_EQ(0u, ScrollLines());
	Logfile = Log;
	EXPECT_EQ("for log\n", LogText());
}

TEST_F(ConsoleOutputTest, OptionBitsKeepTextOffNotifyOrLog)
{
	// Each option bit shuts off just one destination; the terminal and the scroll-back buffer get
	// both texts.
	PrintfEx(PRINT_NONOTIFY | 2, "quiet\n");
	EXPECT_EQ(1u, Terminal.size());
	EXPECT_EQ(1u, ScrollLines());
	EXPECT_TRUE(Notify.Seen.empty());
	EXPECT_EQ("quiet\n", LogText());

	PrintfEx(PRINT_NOLOG | 2, "secret\n");
	EXPECT_EQ(2u, Terminal.size());
	EXPECT_EQ(2u, ScrollLines());
	ASSERT_EQ(1u, Notify.Seen.size());
	EXPECT_EQ(PRINT_NOLOG | 2, Notify.Seen[0].Word); // the whole word goes to the notify buffer
	EXPECT_EQ("quiet\n", LogText());

	// The option bits do not change the level the scroll-back buffer colours by.
	PrintfEx(PRINT_NONOTIFY | PRINT_HIGHLIGHT, "marked\n");
	EXPECT_EQ("\x1c"
	          "Dmarked",
	          ScrollLine(2));
}

TEST_F(ConsoleOutputTest, MessageLevelFiltersTheNotifyLines)
{
	// The comparison includes the limit: at 3, level 2 is held back and level 3 passes. The
	// scroll-back buffer ignores the limit and gets both lines.
	MessageLevel = 3;
	PrintfEx(2, "minor\n");
	PrintfEx(3, "major\n");
	ASSERT_EQ(2u, ScrollLines());
	ASSERT_EQ(1u, Notify.Seen.size());
	EXPECT_EQ("major\n", Notify.Seen[0].Text);

	MessageLevel = -1; // signed comparison: every level passes
	PrintfEx(0, "any\n");
	EXPECT_EQ(2u, Notify.Seen.size());
}

TEST_F(ConsoleOutputTest, NotifyLinesNeedAReadyConsoleAScreenAndABuffer)
{
	// Each condition is taken away alone and then put back, so every print fails for one reason
	// only. The other destinations still get all three texts.
	ConsoleReady = false;
	Printf("a\n");
	ConsoleReady = true;
	Drawer2DService.Install(nullptr);
	Printf("b\n");
	Drawer2DService.Install(&HaveScreen);
	C_SetNotifyBuffer(nullptr);
	Printf("c\n");
	C_SetNotifyBuffer(&Notify);
	EXPECT_TRUE(Notify.Seen.empty());
	EXPECT_EQ(3u, ScrollLines());
	EXPECT_EQ("a\nb\nc\n", LogText());
}

TEST_F(ConsoleOutputTest, EmptyTextPrintsNothing)
{
	EXPECT_EQ(0, Printf("%s", ""));
	EXPECT_EQ(0, PrintString(2, nullptr));
	EXPECT_TRUE(Terminal.empty());
	EXPECT_EQ(0u, ScrollLines());
	EXPECT_EQ("", LogText());
}

TEST_F(ConsoleOutputTest, NothingIsPrintedBeforeTheConsoleIsSetUp)
{
	// The scroll-back buffer marks the console as set up: without it even log-only text is
	// dropped, although Logfile is open.
	C_DeleteScrollback();
	EXPECT_EQ(0, Printf("early\n"));
	EXPECT_EQ(0, PrintfEx(PRINT_LOGONLY, "early\n"));
	EXPECT_TRUE(Terminal.empty());
	EXPECT_EQ("", LogText());
	AddToScrollback(2, "early\n"); // no buffer: nothing, and no crash

	C_InitConsole(320, 200, false);
	// The console is 16 narrower than the screen width it is given, so 320 gives 304.
	EXPECT_EQ(320 - 16, ConsoleWidth);
	EXPECT_EQ(4, Printf("late"));
	EXPECT_EQ(1u, Terminal.size());
	EXPECT_TRUE(Notify.Seen.empty()); // not ready for a real screen yet
}

TEST_F(ConsoleOutputTest, ColourEscapesAreLeftOutOfTheLog)
{
	// Holds three escape forms: a name in brackets, a single letter, and "-". Each one is removed
	// whole, and the text around it closes up.
	Printf("\x1c[Gold]Found\x1cG secret\x1c-!\n");
	EXPECT_EQ("Found secret!\n", LogText());
	// The terminal and the scroll-back buffer keep them.
	EXPECT_EQ("\x1c[Gold]Found\x1cG secret\x1c-!\n", Terminal.at(0));
	EXPECT_EQ("\x1c"
	          "B\x1c[Gold]Found\x1cG secret\x1c-!",
	          ScrollLine(0));
}

TEST_F(ConsoleOutputTest, WriteLogLineStripsEveryEscapeForm)
{
	struct Case
	{
		const char *Text;
		const char *Logged;
	};
	// An escape takes the next character with it, so in "\x1c\x1cx" the second escape counts as
	// the first one's colour and only "x" is left. An unclosed bracket swallows the rest of the
	// text, and an escape at the very end simply vanishes.
	const Case cases[] = {
	    {"plain\n", "plain\n"},
	    {"\x1cGred\n", "red\n"},
	    {"a\x1c[Dark Red]b", "ab"},
	    {"a\x1c[unclosed b c", "a"},
	    {"end\x1c", "end"},
	    {"\x1c\x1cx", "x"},
	    {"\x1c*star\x1c!bang\x1c+", "starbang"},
	    {"", ""},
	};
	for (const Case &c : cases)
	{
		// A new file for each row keeps the rows' output apart.
		FILE *f = tmpfile();
		ASSERT_NE(nullptr, f);
		WriteLogLine(f, c.Text);
		EXPECT_EQ(c.Logged, ReadAll(f)) << c.Text;
		fclose(f);
	}
	// A null file is allowed; the check is that the call returns.
	WriteLogLine(nullptr, "ignored");
}

TEST_F(ConsoleOutputTest, AddToScrollbackTouchesOnlyTheBuffer)
{
	// The text is converted to UTF-8 here too, without going through the print path. The colour
	// letter is 'A' plus the table entry of level 3.
	AddToScrollback(3, "caf\xe9\n");
	AddToScrollback(PRINT_NONOTIFY | 2, "raw level\n"); // not masked: no colour of its own
	EXPECT_TRUE(Terminal.empty());
	EXPECT_TRUE(Notify.Seen.empty());
	EXPECT_EQ("", LogText());
	ASSERT_EQ(2u, ScrollLines());
	EXPECT_EQ(std::string("\x1c") + char('A' + PrintColors[3]) + "caf\xc3\xa9", ScrollLine(0));
	EXPECT_EQ("\x1c"
	          "Braw level",
	          ScrollLine(1));
}

TEST_F(ConsoleOutputTest, DebugPrintfFollowsTheDeveloperLevel)
{
	// A message is printed when its level is not above the developer level: level 1 is silent at 0
	// and printed at 1, level 2 is silent at 1 and printed at 3.
	EXPECT_EQ(0, DebugPrintf(1, "dev %d\n", 1));
	EXPECT_TRUE(Terminal.empty());
	C_SetDeveloperLevel(1);
	EXPECT_EQ(6, DebugPrintf(1, "dev %d\n", 1));
	EXPECT_EQ(0, DebugPrintf(2, "dev %d\n", 2));
	C_SetDeveloperLevel(3);
	EXPECT_EQ(6, DebugPrintf(2, "dev %d\n", 2));
	EXPECT_EQ((std::vector<std::string>{"dev 1\n", "dev 2\n"}), Terminal);
	EXPECT_EQ(3, DeveloperLevel);
}

TEST_F(ConsoleOutputTest, EchoPrintsEachArgumentSeparately)
{
	// The first entry is the command's name and is not printed. Each argument is a print of its
	// own, followed by a space or, after the last, a line feed; the scroll-back buffer joins them
	// into one line.
	const char *args[] = {"echo", "a", "b"};
	C_Echo(3, args);
	EXPECT_EQ((std::vector<std::string>{"a ", "b\n"}), Terminal);
	ASSERT_EQ(1u, ScrollLines());
	EXPECT_EQ("\x1c"
	          "Ba b",
	          ScrollLine(0));
	EXPECT_EQ("a b\n", LogText());

	Terminal.clear();
	// With the name alone there are no arguments, so not even a line feed is printed.
	C_Echo(1, args);
	EXPECT_TRUE(Terminal.empty());

	// The argument holds a backslash and a "t" as two characters, which echo turns into a real
	// tab.
	const char *escaped[] = {"echo", "tab\\there"};
	C_Echo(2, escaped);
	EXPECT_EQ((std::vector<std::string>{"tab\there\n"}), Terminal);
}

TEST(PrintColorsTest, SetterKeepsOnlyColourRanges)
{
	// The colour table is global, so its seven entries are copied here and written back after the
	// checks.
	int saved[7];
	memcpy(saved, PrintColors, sizeof(saved));
	struct Case
	{
		int Value;
		int Stored;
	};
	// Values from 0 to 25 are stored as they are; anything outside, such as 26 or -1, is stored as
	// 0.
	const Case cases[] = {{30, 0}, {-1, 0}, {26, 0}, {25, 25}, {0, 0}, {7, 7}};
	for (const Case &c : cases)
	{
		C_SetPrintColor(2, c.Value);
		EXPECT_EQ(c.Stored, PrintColors[2]) << c.Value;
	}
	// The table has indexes 0 to 6. One past either end must be ignored, so the entries at both
	// ends are compared with the saved ones.
	C_SetPrintColor(7, 5);
	C_SetPrintColor(-1, 5);
	EXPECT_EQ(saved[0], PrintColors[0]);
	EXPECT_EQ(saved[6], PrintColors[6]);
	memcpy(PrintColors, saved, sizeof(saved));

	EXPECT_STREQ("msg2color", PrintColorSettings[2].Name);
	EXPECT_EQ(4, PrintColorSettings[6].Default);
}

TEST(TerminalTextTest, EscapesBecomeAnsiColoursOrVanish)
{
	// With false as the second argument, the escapes are dropped and no ANSI codes are put in.
	EXPECT_EQ("red and plain",
	          std::string(C_TerminalText("\x1cGred\x1c- and\x1c[Gold] plain", false).GetText()));
	// "G" becomes a bright red code and "[X]" becomes "\033[0;0m". A closing reset follows, so the
	// colour does not run on into later output.
	EXPECT_EQ("\033[0;91mred\033[0;0m!\033[0m",
	          std::string(C_TerminalText("\x1cGred\x1c[X]!", true).GetText()));
	// Text without escapes gets no closing reset, even with colours on.
	EXPECT_EQ("no escapes", std::string(C_TerminalText("no escapes", true).GetText()));
}

TEST(TerminalTextTest, TerminalControlsVanishButTabsAndLineEndsStay)
{
	// Only the control bytes go; what followed them stays as plain text, so "\x1b[2J" becomes
	// "[2J" and can no longer clear the screen. Tab, carriage return and line feed are kept.
	const struct
	{
		const char *Text, *Plain;
	} cases[] = {
	    {"\x1b]2;title\x07"
	     "after",
	     "]2;titleafter"},
	    {"a\x1b[2Jb\x7f\x08"
	     "c",
	     "a[2Jbc"},
	    {"tab\tline\r\n", "tab\tline\r\n"},
	    {"\xc2\x9b"
	     "2J \xc2\xa9",
	     "2J \xc2\xa9"}, // C1 as UTF-8 goes; other text stays
	    {"\x1cGred\x1b", "red"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.Plain, std::string(C_TerminalText(c.Text, false).GetText())) << c.Text;
	// The escape byte inside the word is dropped while the colour codes around it are still
	// written.
	EXPECT_EQ("\033[0;91mred\033[0m", std::string(C_TerminalText("\x1cGr\x1b"
	                                                             "ed",
	                                                             true)
	                                                  .GetText()));
}

TEST(ConsoleOutputFatalTest, FatalErrorSilencesPrintingForGood)
{
	// The block runs in a child process, so the fatal-error flag and the console set up there do
	// not reach the other tests. The child's exit code is the result: 0 only if both prints
	// returned 0, the log stayed empty and no line was stored.
	EXPECT_EXIT(
	    {
		    C_InitConsole(640, 480, true);
		    FILE *log = tmpfile();
		    Logfile = log;
		    HasFatalError = true;
		    int printed = Printf("after\n") + PrintfEx(PRINT_LOGONLY, "after\n");
		    long logged = ftell(log);
		    _exit(printed == 0 && logged == 0 && ConsoleScrollback->Lines.Count == 0 ? 0 : 1);
	    },
	    ::testing::ExitedWithCode(0), "");
}

EXTERN_CVAR(Int, con_buffersize);

TEST_F(ConsoleOutputTest, TheTickerTrimsTheScrollbackToItsConfiguredSize)
{
	// The pointer is null if no earlier test in this process has registered the declared CVars.
	if (con_buffersize == nullptr)
	{
		RegisterDeclaredCVars();
	}
	ASSERT_NE(con_buffersize, nullptr);
	C_RunCVarCallbacks();
	for (int i = 0; i < 300; i++)
	{
		Printf("line %d\n", i);
	}
	// The default keeps every line.
	C_Ticker();
	EXPECT_EQ(ScrollLines(), 300u);

	// Fewer than 128 lines is raised to 128.
	*con_buffersize = 50;
	// The raised value is written back to the CVar itself, before any trimming takes place.
	EXPECT_EQ(con_buffersize->GetValue(), 128);
	C_Ticker();
	// The newest lines are kept: of 0 to 299 the last 128 start at 299 - 127 = 172.
	ASSERT_EQ(ScrollLines(), 128u);
	EXPECT_NE(ScrollLine(127).find("line 299"), std::string::npos);
	EXPECT_NE(ScrollLine(0).find("line 172"), std::string::npos);

	*con_buffersize = 200;
	Printf("one more\n");
	C_Ticker();
	// 128 + 1 = 129 lines are below the limit of 200, so the ticker removes nothing.
	EXPECT_EQ(ScrollLines(), 129u);

	*con_buffersize = -1;
	for (int i = 0; i < 100; i++)
	{
		Printf("kept %d\n", i);
	}
	C_Ticker();
	// -1 is not raised to 128 but turns trimming off: 129 + 100 = 229 lines stay, more than either
	// earlier limit allowed.
	EXPECT_EQ(ScrollLines(), 229u);
}
