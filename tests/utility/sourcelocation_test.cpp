// FSourceLocation::Report and ParseHexNumber: the message forms and print levels, the warning
// and error counts, the developer gating and the strict flags. Prints are caught through the
// print hook of printf.h, so no console is needed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "framework/utility/sourcelocation.h"
#include "framework/utility/scanner.h"

namespace
{
	struct FCaught
	{
		int Level;
		std::string Text;
	};
	// The print hook has no context argument, so its record has to live at file scope. Tests that
	// read it must clear it first.
	std::vector<FCaught> Caught;

	int CatchPrint(int printlevel, const char *text)
	{
		// The text is copied into a std::string, so the record does not depend on the caller's
		// buffer after the hook returns.
		Caught.push_back({printlevel, text});
		return (int)strlen(text);
	}

	// The hook, counters, strict flags and developer level are globals. SetUp gives each test
	// known values, and TearDown puts the hook back and clears the flags and the level so that
	// later tests are not affected.
	class SourceLocationTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Caught.clear();
			OldHook = SetPrintStringHook(CatchPrint);
			ScriptWarningCount = 0;
			ScriptErrorCount = 0;
			ScriptStrictErrors = false;
			ScriptStrictDeclarations = false;
			DeveloperLevel = 0;
		}
		void TearDown() override
		{
			SetPrintStringHook(OldHook);
			ScriptStrictErrors = false;
			ScriptStrictDeclarations = false;
			DeveloperLevel = 0;
		}
		PrintStringFunc OldHook = nullptr;
		FSourceLocation Where{FString("actors/imp.txt"), 42};
	};

	// The two-character colour prefix stands before the heading and again before the message line.
	// The log-only form and the exception text carry no prefix.
	const std::string WarningText = "\x1cIScript warning, \"actors/imp.txt\" line 42:\n\x1cIno frames\n";
	const std::string ErrorText = "\x1cGScript error, \"actors/imp.txt\" line 42:\n\x1cGno frames\n";
	const std::string MessageText = "\x1c"
	                                "DScript message, \"actors/imp.txt\" line 42:\n\x1c"
	                                "Dno frames\n";
	const std::string PlainText = "Script message, \"actors/imp.txt\" line 42:\nno frames\n";
	const std::string RaisedText = "Script error, \"actors/imp.txt\" line 42:\nno frames\n";
} // namespace

TEST_F(SourceLocationTest, LevelsPrintCountAndGateAsTabled)
{
	enum Outcome
	{
		Nothing,
		Warning,
		Error,
		Message,
		Plain,
		Raise
	};
	struct Case
	{
		int Level;
		int Developer;
		bool StrictErrors;
		bool StrictDecls;
		Outcome Expect;
	};
	// Level 2 is an error that strict errors turn into an exception. Level 3 is a warning that
	// becomes an error under strict declarations, and an exception only when both flags are set.
	// Levels 4, 5 and 6 need developer 1, 2 and 3, and level 8 needs 3. Levels 10 and -1 lie
	// outside the table and stay silent even at developer 9.
	const Case cases[] = {
	    {0, 0, false, false, Warning}, {0, 0, true, true, Warning},    {1, 0, false, false, Raise},
	    {2, 0, false, false, Error},   {2, 0, true, false, Raise},     {3, 0, false, false, Warning},
	    {3, 0, true, false, Warning},  {3, 0, false, true, Error},     {3, 0, true, true, Raise},
	    {4, 0, false, false, Nothing}, {4, 1, false, false, Warning},  {5, 1, false, false, Nothing},
	    {5, 2, false, false, Warning}, {6, 2, false, false, Nothing},  {6, 3, false, false, Message},
	    {7, 0, false, false, Plain},   {8, 2, false, false, Nothing},  {8, 3, false, false, Plain},
	    {9, 0, false, false, Message}, {10, 9, false, false, Nothing}, {-1, 9, false, false, Nothing},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << "level " << c.Level << " developer " << c.Developer << " strict "
		                                << c.StrictErrors << c.StrictDecls);
		// Rows share the globals, so each one starts from an empty record and zero counts;
		// otherwise an earlier row's print would be taken for this one's.
		Caught.clear();
		ScriptWarningCount = ScriptErrorCount = 0;
		DeveloperLevel = c.Developer;
		ScriptStrictErrors = c.StrictErrors;
		ScriptStrictDeclarations = c.StrictDecls;

		bool raised = false;
		try
		{
			Where.Report(c.Level, "no %s", "frames");
		}
		catch (const CRecoverableError &err)
		{
			raised = true;
			EXPECT_EQ(RaisedText, err.what());
		}

		// At most one of the three results holds for a row. A raised error is not added to the
		// error count: a Raise row expects both counters to be 0.
		EXPECT_EQ(c.Expect == Raise, raised);
		EXPECT_EQ(c.Expect == Warning ? 1 : 0, ScriptWarningCount);
		EXPECT_EQ(c.Expect == Error ? 1 : 0, ScriptErrorCount);
		if (c.Expect == Nothing || c.Expect == Raise)
		{
			// An exception replaces the print, so a raised row must leave the record as empty as a
			// suppressed one. The continue keeps such rows away from Caught[0].
			EXPECT_TRUE(Caught.empty());
			continue;
		}
		ASSERT_EQ(1u, Caught.size());
		const std::string expected = c.Expect == Warning   ? WarningText
		                             : c.Expect == Error   ? ErrorText
		                             : c.Expect == Message ? MessageText
		                                                   : PlainText;
		EXPECT_EQ(expected, Caught[0].Text);
		EXPECT_EQ(c.Expect == Plain ? PRINT_LOGONLY : PRINT_DEFAULT, Caught[0].Level);
	}
}

TEST_F(SourceLocationTest, NullFormatReportsBadSyntax)
{
	// A null format is replaced by a fixed text, and the report still goes out in the normal
	// warning form.
	Where.Report(MSG_Warning, nullptr);
	ASSERT_EQ(1u, Caught.size());
	EXPECT_EQ("\x1cIScript warning, \"actors/imp.txt\" line 42:\n\x1cI"
	          "Bad syntax.\n",
	          Caught[0].Text);
}

TEST_F(SourceLocationTest, SuppressedMessageIsNotFormatted)
{
	// Formatting this argument would read through a wild pointer.
	const char *wild = reinterpret_cast<const char *>(uintptr_t(16));
	// SetUp left the developer level at 0, so both calls are below their thresholds. The level
	// check has to come before the arguments are formatted.
	Where.Report(MSG_DebugWarning, "%s", wild);
	Where.Report(MSG_DebugLogMessage, "%s", wild);
	EXPECT_TRUE(Caught.empty());
	EXPECT_EQ(0, ScriptWarningCount);
}

TEST_F(SourceLocationTest, LocationKeepsNameAndLine)
{
	FSourceLocation loc(FString("DECORATE"), 7);
	EXPECT_STREQ("DECORATE", loc.FileName.GetChars());
	// Names compare without regard to case, although GetChars gave back the capitals.
	EXPECT_EQ(FName("decorate"), loc.FileName);
	EXPECT_EQ(7, loc.Line);
}

TEST_F(SourceLocationTest, ParseHexNumberValues)
{
	struct Case
	{
		const char *Text;
		int Value;
	};
	// "ffffffff" fills all 32 bits and reads as -1 in a signed int. With nine digits, the leading
	// 1 of "123456789" is dropped. Empty text is 0 and counts as valid, so it gives no warning.
	const Case cases[] = {
	    {"ff", 255},      {"FF00", 65280},           {"", 0}, {"0", 0}, {"aBcD", 0xABCD},
	    {"ffffffff", -1}, {"123456789", 0x23456789}, // only the last eight digits count
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(c.Value, ParseHexNumber(c.Text)) << c.Text;
		EXPECT_EQ(c.Value, ParseHexNumber(c.Text, &Where)) << c.Text;
	}
	// Null is treated like empty text: the result is 0 and nothing is printed.
	EXPECT_EQ(0, ParseHexNumber(nullptr));
	EXPECT_TRUE(Caught.empty());
	EXPECT_EQ(0, ScriptWarningCount);
}

TEST_F(SourceLocationTest, BadHexDigitWarns)
{
	// One bad digit discards the whole number: "fg" gives 0, not the 15 of its leading f. Without
	// a location the complaint is a plain line and the warning counter stays put.
	EXPECT_EQ(0, ParseHexNumber("fg"));
	ASSERT_EQ(1u, Caught.size());
	EXPECT_EQ("Bad hex number: fg\n", Caught[0].Text);
	EXPECT_EQ(PRINT_DEFAULT, Caught[0].Level);
	EXPECT_EQ(0, ScriptWarningCount);

	Caught.clear();
	// A blank is a bad digit too. With a location the same complaint goes through Report, which
	// adds the file and line and counts a warning.
	EXPECT_EQ(0, ParseHexNumber("12 34", &Where));
	ASSERT_EQ(1u, Caught.size());
	EXPECT_EQ("\x1cIScript warning, \"actors/imp.txt\" line 42:\n\x1cI"
	          "Bad hex number: 12 34\n",
	          Caught[0].Text);
	EXPECT_EQ(1, ScriptWarningCount);
}

TEST(PrintfTest, NothingIsPrintedWithoutAnOutputRoutine)
{
	// The previous hook is kept and put back at the end, because this test does not use the
	// fixture that would restore it.
	PrintStringFunc old = SetPrintStringHook(nullptr);
	EXPECT_EQ(0, Printf("lost %d\n", 1));
	EXPECT_EQ(0, PrintString(PRINT_DEFAULT, "lost\n"));
	SetPrintStringHook(old);
}

TEST(PrintfTest, FormatsAndPassesTheLevelWord)
{
	Caught.clear();
	PrintStringFunc old = SetPrintStringHook(CatchPrint);
	int oldDeveloper = DeveloperLevel;
	// The result is what the hook returned, here the length of "ab=12" plus its line break.
	EXPECT_EQ(6, Printf("%s=%d\n", "ab", 12));
	// Flag bits and the low level number reach the hook together and unchanged.
	EXPECT_EQ(3, PrintfEx(PRINT_NOLOG | 3, "%c%c%c", 'x', 'y', 'z'));
	DeveloperLevel = 0;
	// A debug message appears when its level is not above DeveloperLevel; a hidden one returns 0
	// and does not reach the hook.
	EXPECT_EQ(0, DebugPrintf(1, "hidden\n"));
	DeveloperLevel = 1;
	EXPECT_EQ(8, DebugPrintf(1, "shown %d\n", 1));
	EXPECT_EQ(0, DebugPrintf(2, "hidden\n"));
	// The globals are restored before the fatal check below, which would leave the test early and
	// skip the restoring.
	DeveloperLevel = oldDeveloper;
	SetPrintStringHook(old);

	ASSERT_EQ(3u, Caught.size());
	EXPECT_EQ("ab=12\n", Caught[0].Text);
	EXPECT_EQ(PRINT_DEFAULT, Caught[0].Level);
	EXPECT_EQ("xyz", Caught[1].Text);
	EXPECT_EQ(PRINT_NOLOG | 3, Caught[1].Level);
	EXPECT_EQ("shown 1\n", Caught[2].Text);
	EXPECT_EQ(PRINT_DEFAULT, Caught[2].Level);
}

// A location taken from a scanner names its source and the line of the token it last read, or of
// the token it handed back.
TEST(SourceLocation, TakesTheScannersNameAndMessageLine)
{
	FScriptScanner sc;
	sc.OpenString("DECORATE", "one\n\ntwo\n");
	ASSERT_TRUE(sc.GetString());
	ASSERT_TRUE(sc.GetString());
	FSourceLocation loc(sc);
	EXPECT_STREQ(loc.FileName.GetChars(), "DECORATE");
	EXPECT_EQ(loc.Line, 3);

	sc.OpenString("MAPINFO", "a\nb\n");
	sc.GetString();
	sc.GetString();
	sc.UnGet();
	// Assigning a scanner refreshes both the name and the line of an existing location. The
	// expected line comes from GetMessageLine, which ties the location to what the scanner reports
	// after UnGet.
	loc = sc;
	EXPECT_STREQ(loc.FileName.GetChars(), "MAPINFO");
	EXPECT_EQ(loc.Line, sc.GetMessageLine());
}
