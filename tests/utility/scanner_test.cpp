// The script scanner object: opening, the read cycle with push-back, numbers and values,
// symbols, positions and brace blocks, version numbers and the error messages.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <gtest/gtest.h>

#include "scanner_helpers.h"
#include "framework/utility/sourcelocation.h"

using namespace sctest;

namespace
{
	// ---- opening ----

	TEST(Scanner, ByteOrderMarkIsDroppedOnlyFromLongerTexts)
	{
		// The literal is split after the mark because a hex escape swallows every hex digit that
		// follows: joined up, the a, b and c of "abc" would become part of the last escape.
		EXPECT_EQ(Strings("\xEF\xBB\xBF"
		                  "abc def",
		                  false),
		          (std::vector<std::string>{"abc", "def"}));
		// A text that is just the three mark bytes keeps them and reads back as one string.
		EXPECT_EQ(Strings("\xEF\xBB\xBF", false), (std::vector<std::string>{"\xEF\xBB\xBF"}));
	}

	TEST(Scanner, TextAlwaysEndsInALineFeed)
	{
		FScriptScanner sc;
		// The explicit 0 makes sizeof 4, so the terminator is part of the length handed to
		// OpenMem. The expected "a b\n" shows it replaced by the line feed, not kept in front of
		// it.
		const char withNul[] = {'a', ' ', 'b', 0};
		sc.OpenMem("t", withNul, sizeof(withNul));
		EXPECT_EQ(std::string(sc.SourceText.GetText(), sc.SourceText.Length()), "a b\n");
		// A text that already ends in a line feed gets no second one, so its length stays 2.
		sc.OpenMem("t", "a\n", 2);
		EXPECT_EQ(sc.SourceText.Length(), 2u);
		sc.OpenString("t", "a");
		EXPECT_STREQ(sc.SourceText.GetText(), "a\n");
	}

	TEST(Scanner, EmptyTextGivesNoStringAndEndOnTheSecondRead)
	{
		FScriptScanner sc;
		OpenText(sc, "");
		// The first failing read leaves End false and the second sets it. A caller has to go by
		// the return value, as End lags one read behind.
		EXPECT_FALSE(sc.GetString());
		EXPECT_FALSE(sc.End);
		EXPECT_FALSE(sc.GetString());
		EXPECT_TRUE(sc.End);
	}

	TEST(Scanner, ReadsBeforeOpenAreRefused)
	{
		FScriptScanner sc;
		EXPECT_EQ(ErrorOf([&] { sc.GetString(); }), "SC_ call before SC_Open().");
		OpenText(sc, "a");
		// Closing puts the scanner back into the state that refuses reads, and TokenText then
		// points to an empty string that can still be compared, not to null.
		sc.Close();
		EXPECT_EQ(ErrorOf([&] { sc.GetToken(); }), "SC_ call before SC_Open().");
		EXPECT_STREQ(sc.TokenText, "");
	}

	TEST(Scanner, OpenFileReadsAWholeFile)
	{
		// mkstemp writes the generated name over the X characters, so the path has to be a
		// writable array and not a pointer to a literal.
		char path[] = "/tmp/scanner_testXXXXXX";
		int fd = mkstemp(path);
		ASSERT_GE(fd, 0);
		ASSERT_EQ(write(fd, "alpha beta", 10), 10);
		close(fd);

		FScriptScanner sc;
		ASSERT_TRUE(sc.OpenFile(path));
		EXPECT_EQ(sc.SourceName, path);
		EXPECT_EQ(sc.LumpIndex, -1);
		sc.MustGetString();
		EXPECT_STREQ(sc.TokenText, "alpha");
		unlink(path);
		// With the file gone the open fails, and the failure also discards the text opened before:
		// nothing of "alpha beta" can be read by mistake afterwards.
		EXPECT_FALSE(sc.OpenFile(path));
		EXPECT_FALSE(sc.IsOpen);
		EXPECT_TRUE(sc.SourceText.IsEmpty());
	}

	TEST(Scanner, ReopeningResetsModesButKeepsSettings)
	{
		FScannerSymbolTable external;
		// A table passed in takes the place of the scanner's own for AddSymbol: the counts at the
		// end show one symbol in the outer table and none in the inner.
		FScriptScanner sc(&external);
		OpenText(sc, "a");
		sc.SetCMode(true);
		sc.SetEscape(false);
		sc.SetStateParsing(true);
		sc.SetNoOctals(true);
		sc.SetNoFatalErrors(true);
		sc.SetPrependMessage("P: ");
		sc.LanguageVersion = {4, 1, 0};
		sc.AddSymbol("sym", 3);
		// This second open divides the state. C mode, escapes and state parsing return to their
		// defaults, so they must be set after each open, while the octal and error settings, the
		// prefix, the language version and the symbols carry over.
		OpenText(sc, "b");
		EXPECT_FALSE(sc.CMode);
		EXPECT_TRUE(sc.Escape);
		EXPECT_EQ(sc.StateWords, 0);
		EXPECT_FALSE(sc.StateOptionKeywords);
		EXPECT_TRUE(sc.NoOctals);
		EXPECT_TRUE(sc.NoFatalErrors);
		EXPECT_EQ(sc.PrependMessage, "P: ");
		EXPECT_EQ(sc.LanguageVersion.minor, 1);
		EXPECT_EQ(external.CountUsed(), 1u);
		EXPECT_EQ(sc.SymbolTable.CountUsed(), 0u);
	}

	// ---- the read cycle ----

	TEST(Scanner, PushedBackStringIsScannedAgainAsAToken)
	{
		FScriptScanner sc;
		OpenText(sc, "  a+b c");
		// Outside C mode "a+b" is one string. After the push-back GetToken scans again from the
		// start of that word and stops at the plus sign, giving just "a".
		ASSERT_TRUE(sc.GetString());
		EXPECT_STREQ(sc.TokenText, "a+b");
		sc.UnGet();
		ASSERT_TRUE(sc.GetToken());
		EXPECT_EQ(sc.TokenKind, TK_Identifier);
		EXPECT_STREQ(sc.TokenText, "a");
		// A pushed-back token is handed out as the string.
		sc.UnGet();
		ASSERT_TRUE(sc.GetString());
		EXPECT_STREQ(sc.TokenText, "a");
		// Reading continues right behind the token, so the rest of the former word, "+b", comes
		// out as a string of its own.
		ASSERT_TRUE(sc.GetString());
		EXPECT_STREQ(sc.TokenText, "+b");
	}

	TEST(Scanner, PushedBackLineIsWhereTheReadBegan)
	{
		FScriptScanner sc;
		OpenText(sc, "a\n\nb");
		sc.MustGetString();
		sc.MustGetString();
		EXPECT_EQ(sc.Line, 3);
		sc.UnGet();
		EXPECT_EQ(sc.GetMessageLine(), 1);
		EXPECT_EQ(ErrorOf([&] { sc.ScriptError("x"); }), "Script error, \"test\" line 1:\nx\n");
		sc.MustGetString();
		EXPECT_STREQ(sc.TokenText, "b");
		EXPECT_EQ(sc.GetMessageLine(), 3);

		// A location taken from the scanner carries the same line.
		sc.UnGet();
		FSourceLocation where(sc.SourceName, sc.GetMessageLine());
		EXPECT_EQ(where.Line, 1);
	}

	TEST(Scanner, UnGetBeforeAnyReadIsHarmless)
	{
		FScriptScanner sc;
		OpenText(sc, "x");
		// Nothing has been read yet, so there is nothing to hand out again, and the next read has
		// to scan "x" as usual.
		sc.UnGet();
		ASSERT_TRUE(sc.GetToken());
		EXPECT_STREQ(sc.TokenText, "x");
	}

	TEST(Scanner, HandedOutAgainStringConstantIsNotUnescapedTwice)
	{
		FScriptScanner sc;
		// The scanned text is a quoted a, two backslashes and n. Unescaping once turns the pair
		// into one backslash and gives three characters. A second pass would turn backslash and n
		// into a line feed and leave two.
		OpenText(sc, "\"a\\\\n\"");
		ASSERT_TRUE(sc.GetToken());
		EXPECT_STREQ(sc.TokenText, "a\\n");
		sc.UnGet();
		ASSERT_TRUE(sc.GetToken());
		EXPECT_STREQ(sc.TokenText, "a\\n");
		EXPECT_EQ(sc.TokenLength, 3);
	}

	TEST(Scanner, SymbolsApplyToIdentifiersWhenAsked)
	{
		FScriptScanner sc;
		sc.AddSymbol("Seven", 7);
		// 4000000000 does not fit a signed 32-bit integer, so this symbol comes back as
		// TK_UIntConst and is checked through Number64.
		sc.AddSymbol("Big", 4000000000u);
		sc.AddSymbol("Half", -2.5);
		// The names are written in lower case here to show that symbols are found whatever their
		// case.
		OpenText(sc, "seven big half other seven");
		ASSERT_TRUE(sc.GetToken(true));
		EXPECT_EQ(sc.TokenKind, TK_IntConst);
		EXPECT_EQ(sc.Number, 7);
		// Handed out again, the token is evaluated from its text, not from the symbol's kind.
		sc.UnGet();
		ASSERT_TRUE(sc.GetToken(true));
		EXPECT_EQ(sc.TokenKind, TK_IntConst);
		EXPECT_EQ(sc.Number, 7);
		sc.UnGet();
		// Evaluation leaves the token's text alone, so the same word can be pushed back and read
		// once more as a plain identifier.
		ASSERT_TRUE(sc.GetToken(false));
		EXPECT_EQ(sc.TokenKind, TK_Identifier);

		ASSERT_TRUE(sc.GetToken(true));
		EXPECT_EQ(sc.TokenKind, TK_UIntConst);
		EXPECT_EQ(sc.Number64, 4000000000);
		ASSERT_TRUE(sc.GetToken(true));
		EXPECT_EQ(sc.TokenKind, TK_FloatConst);
		EXPECT_EQ(sc.Float, -2.5);
		// A float symbol fills the integer fields too, cut toward zero: -2.5 gives -2, not -3.
		EXPECT_EQ(sc.Number64, -2);
		ASSERT_TRUE(sc.GetToken(true));
		EXPECT_EQ(sc.TokenKind, TK_Identifier);
		ASSERT_TRUE(sc.GetToken(false));
		EXPECT_EQ(sc.TokenKind, TK_Identifier);
	}

	// ---- integer and float tokens ----

	struct IntTokenCase
	{
		const char *Text;
		bool NoOctals;
		int Kind;
		int64_t Number64;
		int32_t Number;
		double Float;
	};

	class IntTokenTest : public testing::TestWithParam<IntTokenCase>
	{
	};

	TEST_P(IntTokenTest, Evaluates)
	{
		const IntTokenCase &c = GetParam();
		FScriptScanner sc;
		// This can come before the open because the octal setting survives it.
		sc.SetNoOctals(c.NoOctals);
		OpenText(sc, c.Text);
		ASSERT_TRUE(sc.GetToken());
		EXPECT_EQ(sc.TokenKind, c.Kind) << c.Text;
		EXPECT_EQ(sc.Number64, c.Number64) << c.Text;
		EXPECT_EQ(sc.Number, c.Number) << c.Text;
		EXPECT_EQ(sc.Float, c.Float) << c.Text;
	}

	// Number64 holds the full value and Number its low 32 bits: 123456789012345678 ends in
	// 0xA630F34E, which is -1506741426 as a signed number. Float follows Number for signed
	// constants, so 0xFFFFFFFF gives -1.0, but the unsigned value with a u suffix, 4294967295.0.
	// Values too large for 64 bits stop at INT64_MAX, whose low half is -1. Turning octals off
	// changes "010" from 8 to 10 and leaves hex alone.
	INSTANTIATE_TEST_SUITE_P(
	    Scanner, IntTokenTest,
	    testing::Values(IntTokenCase{"10u", false, TK_UIntConst, 10, 10, 10.0},
	                    IntTokenCase{"10ul", false, TK_UIntConst, 10, 10, 10.0},
	                    IntTokenCase{"10lu", false, TK_UIntConst, 10, 10, 10.0},
	                    IntTokenCase{"10L", false, TK_IntConst, 10, 10, 10.0},
	                    IntTokenCase{"0xFFFFFFFF", false, TK_IntConst, 4294967295, -1, -1.0},
	                    IntTokenCase{"0xFFFFFFFFu", false, TK_UIntConst, 4294967295, -1, 4294967295.0},
	                    IntTokenCase{"010", false, TK_IntConst, 8, 8, 8.0},
	                    IntTokenCase{"010", true, TK_IntConst, 10, 10, 10.0},
	                    IntTokenCase{"0x10", true, TK_IntConst, 16, 16, 16.0},
	                    IntTokenCase{"0", false, TK_IntConst, 0, 0, 0.0},
	                    IntTokenCase{"123456789012345678", false, TK_IntConst, 123456789012345678,
	                                 -1506741426, -1506741426.0},
	                    IntTokenCase{"9223372036854775807", false, TK_IntConst, INT64_MAX, -1, -1.0},
	                    IntTokenCase{"99999999999999999999", false, TK_IntConst, INT64_MAX, -1, -1.0}));

	// Float constants must come out as the very bits strtod gives, whichever way they are read.
	TEST(Scanner, FloatTokensMatchStrtod)
	{
		// The texts sit around the limits of a double: 15 and 16 digits, 15 and 16 decimal places,
		// a long run of leading zeros, the largest and smallest values, and 9007199254740993,
		// which is 2^53 + 1 and lies halfway between two doubles.
		const char *texts[] = {"0.1",
		                       "1.5000f",
		                       ".5",
		                       "5.",
		                       "0.3",
		                       "2.675",
		                       "123456789012345.6",
		                       "999999999999999.",
		                       "1234567890123456.7",
		                       "0.000000000000001",
		                       "0.0000000000000001",
		                       "00000000000000001.5",
		                       "1e3",
		                       "2.5E-3f",
		                       "1.7976931348623157e308",
		                       "4.9e-324",
		                       "0.30000000000000004",
		                       "9007199254740993.0"};
		for (const char *text : texts)
		{
			FScriptScanner sc;
			OpenText(sc, text);
			ASSERT_TRUE(sc.GetToken()) << text;
			EXPECT_EQ(sc.TokenKind, TK_FloatConst) << text;
			// strtod stops at a trailing f, so the suffixed texts can be passed to it unchanged.
			double expected = strtod(text, nullptr);
			// Bytes are compared, not values, because == would let a zero of the wrong sign pass.
			EXPECT_EQ(memcmp(&sc.Float, &expected, sizeof(double)), 0) << text << " " << sc.Float;
		}
	}

	TEST(Scanner, FloatTokenKeepsTheIntegerFields)
	{
		FScriptScanner sc;
		OpenText(sc, "12 2.5f");
		sc.MustGetNextToken();
		// A float token writes Float and leaves Number and Number64 at the 12 read before it. Code
		// that takes Number without looking at TokenKind first would pick up that stale value.
		sc.MustGetToken(TK_FloatConst);
		EXPECT_EQ(sc.Float, 2.5);
		EXPECT_EQ(sc.Number, 12);
		EXPECT_EQ(sc.Number64, 12);
	}

	// ---- numbers from strings ----

	struct NumberCase
	{
		const char *Text;
		bool NoOctals;
		bool Ok;
		int64_t Number64;
		int32_t Number;
	};

	class GetNumberTest : public testing::TestWithParam<NumberCase>
	{
	};

	TEST_P(GetNumberTest, Converts)
	{
		const NumberCase &c = GetParam();
		FScriptScanner sc;
		sc.SetNoOctals(c.NoOctals);
		// Without this a bad constant would raise an error. Now GetNumber returns false and prints
		// its message, which the capture records for the check below.
		sc.SetNoFatalErrors(true);
		PrintCapture capture;
		OpenText(sc, c.Text);
		EXPECT_EQ(sc.GetNumber(), c.Ok) << c.Text;
		if (c.Ok)
		{
			EXPECT_EQ(sc.Number, c.Number) << c.Text;
			EXPECT_EQ(sc.Number64, c.Number64) << c.Text;
			// Float is made from the 32-bit Number, not from Number64: 4294967297 is 2^32 + 1, so
			// Number is 1 and Float 1.0.
			EXPECT_EQ(sc.Float, double(c.Number)) << c.Text;
		}
		else
		{
			EXPECT_NE(capture.All().find("SC_GetNumber: Bad numeric constant"), std::string::npos);
		}
	}

	// The whole string has to be a number: "12abc" is refused for its tail, and "08" because 8 is
	// no octal digit. An empty quoted string is accepted as 0.
	INSTANTIATE_TEST_SUITE_P(
	    Scanner, GetNumberTest,
	    testing::Values(NumberCase{"42", false, true, 42, 42}, NumberCase{"-5", false, true, -5, -5},
	                    NumberCase{"0x1F", false, true, 31, 31}, NumberCase{"010", false, true, 8, 8},
	                    NumberCase{"010", true, true, 10, 10}, NumberCase{"0x10", true, true, 16, 16},
	                    NumberCase{"08", false, false, 0, 0},
	                    NumberCase{"4294967297", false, true, 4294967297, 1},
	                    NumberCase{"\"\"", false, true, 0, 0}, NumberCase{"12abc", false, false, 0, 0},
	                    NumberCase{"abc", false, false, 0, 0}));

	TEST(Scanner, MaxIntAndSymbolsInNumbers)
	{
		FScriptScanner sc;
		sc.AddSymbol("ten", 10);
		sc.AddSymbol("half", 0.5);
		OpenText(sc, "MAXINT MAXINT ten half maxint");
		// The 5 is a marker: GetNumber leaves Number64 untouched for MAXINT, while CheckNumber
		// sets it to INT64_MAX on the second one.
		sc.Number64 = 5;
		ASSERT_TRUE(sc.GetNumber());
		EXPECT_EQ(sc.Number, 2147483647);
		EXPECT_EQ(sc.Number64, 5);
		ASSERT_TRUE(sc.CheckNumber());
		EXPECT_EQ(sc.Number64, INT64_MAX);
		ASSERT_TRUE(sc.GetNumber(true));
		EXPECT_EQ(sc.Number, 10);
		// Only integer symbols count as numbers.
		EXPECT_FALSE(sc.CheckNumber(true));
		// The failed check pushed "half" back, so this read takes it out of the way. The next
		// word, "maxint", is then refused because MAXINT counts only in capitals.
		sc.MustGetString();
		EXPECT_EQ(ErrorOf([&] { sc.GetNumber(); }),
		          "Script error, \"test\" line 1:\nSC_GetNumber: Bad numeric constant \"maxint\".\n");
	}

	TEST(Scanner, CheckNumberPushesBackWhatIsNoNumber)
	{
		FScriptScanner sc;
		OpenText(sc, "\"\" 12abc 7");
		// CheckNumber refuses an empty string, which GetNumber takes as 0, and leaves it for the
		// next read.
		EXPECT_FALSE(sc.CheckNumber());
		sc.MustGetString();
		EXPECT_STREQ(sc.TokenText, "");
		EXPECT_FALSE(sc.CheckNumber());
		EXPECT_EQ(sc.Number, 12); // the leading part's value stays
		sc.MustGetString();
		EXPECT_STREQ(sc.TokenText, "12abc");
		EXPECT_TRUE(sc.CheckNumber());
		EXPECT_EQ(sc.Number, 7);
		EXPECT_FALSE(sc.CheckNumber());
	}

	TEST(Scanner, FloatsFromStrings)
	{
		FScriptScanner sc;
		sc.AddSymbol("three", 3);
		sc.AddSymbol("half", 0.5);
		OpenText(sc, "-2.75 1e3 three half");
		ASSERT_TRUE(sc.GetFloat());
		EXPECT_EQ(sc.Float, -2.75);
		// GetFloat also sets Number, cut toward zero: -2.75 gives -2.
		EXPECT_EQ(sc.Number, -2);
		sc.Number = 99;
		ASSERT_TRUE(sc.CheckFloat());
		EXPECT_EQ(sc.Float, 1000.0);
		EXPECT_EQ(sc.Number, 99); // CheckFloat sets only Float
		// With symbols allowed, the integer symbol is taken and converted to 3.0. The float symbol
		// that follows is refused, just as in GetNumber.
		ASSERT_TRUE(sc.GetFloat(true));
		EXPECT_EQ(sc.Float, 3.0);
		EXPECT_EQ(ErrorOf([&] { sc.GetFloat(true); }),
		          "Script error, \"test\" line 1:\nSC_GetFloat: Bad numeric constant \"half\".\n");

		OpenText(sc, "\"\" x");
		EXPECT_FALSE(sc.CheckFloat());
		sc.MustGetString();
		EXPECT_FALSE(sc.CheckFloat());
		sc.MustGetString();
		EXPECT_STREQ(sc.TokenText, "x");
	}

	TEST(Scanner, BoolTokens)
	{
		FScriptScanner sc;
		OpenText(sc, "true FALSE maybe");
		// The words match in any case, and the result goes into the number fields as 1 or 0.
		ASSERT_TRUE(sc.CheckBoolToken());
		EXPECT_EQ(sc.Number, 1);
		ASSERT_TRUE(sc.CheckBoolToken());
		EXPECT_EQ(sc.Number, 0);
		EXPECT_EQ(sc.Float, 0.0);
		EXPECT_FALSE(sc.CheckBoolToken());
		EXPECT_EQ(ErrorOf([&] { sc.MustGetBoolToken(); }),
		          "Script error, \"test\" line 1:\nExpected true or false\n");
		// Neither the failed check nor the raised error used up "maybe", so it is still the next
		// token.
		sc.MustGetNextToken();
		EXPECT_STREQ(sc.TokenText, "maybe");
		EXPECT_FALSE(sc.CheckBoolToken());
	}

	// ---- values ----

	struct ValueCase
	{
		const char *Text;
		bool AllowFloat;
		bool Ok;
		int32_t Number;
		double Float;
	};

	class ScanValueTest : public testing::TestWithParam<ValueCase>
	{
	};

	TEST_P(ScanValueTest, Scans)
	{
		const ValueCase &c = GetParam();
		FScriptScanner sc;
		// The constants are stored in capitals and the cases ask for "pi" as well, which works
		// because FName ignores case.
		sc.NamedConstants.Insert(FName("PI"), 3.25);
		sc.NamedConstants.Insert(FName("TEN"), 10.0);
		OpenText(sc, c.Text);
		EXPECT_EQ(sc.ScanValue(c.AllowFloat), c.Ok) << c.Text;
		if (c.Ok)
		{
			EXPECT_EQ(sc.Number, c.Number) << c.Text;
			EXPECT_EQ(sc.Float, c.Float) << c.Text;
		}
	}

	// The sign is a token of its own, so "- 5" may have a space. A float constant leaves Number as
	// it was, 0 in a new scanner, while a named constant sets both fields: "pi" gives 3 and 3.25.
	// Without floats a named constant passes only if it is whole, as TEN is and PI is not. "10u"
	// is refused there since its kind is TK_UIntConst.
	INSTANTIATE_TEST_SUITE_P(
	    Scanner, ScanValueTest,
	    testing::Values(ValueCase{"- 5", false, true, -5, -5.0}, ValueCase{"+5", false, true, 5, 5.0},
	                    ValueCase{"-5.5", false, false, 0, 0}, ValueCase{"5.5", false, false, 0, 0},
	                    ValueCase{"-5.5", true, true, 0, -5.5}, ValueCase{"5.5", true, true, 0, 5.5},
	                    ValueCase{"10u", false, false, 0, 0}, ValueCase{"pi", true, true, 3, 3.25},
	                    ValueCase{"pi", false, false, 0, 0}, ValueCase{"-TEN", false, true, -10, -10.0},
	                    ValueCase{"x", true, false, 0, 0}, ValueCase{"-", true, false, 0, 0}));

	TEST(Scanner, FailedCheckValueLeavesTheNextTokenInPlace)
	{
		FScriptScanner sc;
		OpenText(sc, "- x 7");
		// The check has to look past the minus sign at "x" before it can fail, so it must go back
		// over two tokens, not one.
		EXPECT_FALSE(sc.CheckValue(true));
		sc.MustGetNextToken();
		EXPECT_EQ(sc.TokenKind, '-');
		// Also when the token in front was pushed back.
		sc.UnGet();
		EXPECT_FALSE(sc.CheckValue(true));
		sc.MustGetNextToken();
		EXPECT_EQ(sc.TokenKind, '-');
		sc.MustGetNextToken();
		EXPECT_TRUE(sc.CheckValue(false));
		EXPECT_EQ(sc.Number, 7);
		EXPECT_EQ(ErrorOf([&] { sc.MustGetValue(true); }),
		          "Script error, \"test\" line 2:\nNumeric constant expected\n");
		OpenText(sc, "x");
		EXPECT_EQ(ErrorOf([&] { sc.MustGetValue(false); }),
		          "Script error, \"test\" line 1:\nInteger constant expected\n");
	}

	// ---- strings, tables, tokens ----

	TEST(Scanner, CheckingAndMatchingStrings)
	{
		FScriptScanner sc;
		OpenText(sc, "Alpha beta gamma");
		EXPECT_TRUE(sc.CheckString("ALPHA"));
		// A mismatch puts the string back, which is why "beta" is still there for the next call.
		EXPECT_FALSE(sc.CheckString("gamma"));
		sc.MustGetStringName("BETA");
		EXPECT_EQ(ErrorOf([&] { sc.MustGetStringName("delta"); }),
		          "Script error, \"test\" line 1:\nExpected 'delta', got 'gamma'.\n");
		// MustGetStringName, unlike CheckString, had used up "gamma" when it raised its error, so
		// this check already meets the end of the text.
		EXPECT_FALSE(sc.CheckString("x"));
		EXPECT_EQ(ErrorOf([&] { sc.MustGetStringName("x"); }),
		          "Script error, \"test\" line 2:\nMissing string (unexpected end of file).\n");
	}

	TEST(Scanner, FindInTableHonoursTheStride)
	{
		struct Entry
		{
			const char *Name;
			int Value;
		};
		// The search steps from name to name by the stride and ends at the null name, so a table
		// without that last entry would be read past its end.
		static const Entry entries[] = {{"one", 1}, {"two", 2}, {"three", 3}, {nullptr, 0}};
		static const char *const names[] = {"red", "green", nullptr};

		FScriptScanner sc;
		OpenText(sc, "THREE green purple");
		sc.MustGetString();
		// The result is the entry's index, not a byte offset, and the current string is compared
		// without reading another.
		EXPECT_EQ(sc.FindInTable(&entries[0].Name, sizeof(Entry)), 2);
		EXPECT_EQ(sc.FindInTable(&entries[0].Name, sizeof(Entry) + 3), 2); // rounded down to 16
		sc.MustGetString();
		EXPECT_EQ(sc.FindInTable(names), 1);
		EXPECT_EQ(sc.FindInTable(names, 0), 1); // a stride below a pointer still moves on
		sc.MustGetString();
		EXPECT_EQ(sc.FindInTable(names), -1);
		EXPECT_EQ(ErrorOf([&] { sc.MustFindInTable(names); }),
		          "Script error, \"test\" line 1:\nUnknown keyword 'purple'\n");
	}

	TEST(Scanner, CheckAndRequireTokens)
	{
		FScriptScanner sc;
		OpenText(sc, "x ; \"s\" 5");
		EXPECT_FALSE(sc.CheckToken(';'));
		EXPECT_TRUE(sc.CheckToken(TK_Identifier));
		sc.MustGetToken(';');
		// A failed MustGetToken keeps the token it complained about: the string is gone after this
		// error and the 5 after the next one, so the CheckToken below finds nothing left.
		EXPECT_EQ(ErrorOf([&] { sc.MustGetToken('{'); }),
		          "Script error, \"test\" line 1:\nExpected '{' but got string constant \"s\" instead.\n");
		EXPECT_EQ(
		    ErrorOf([&] { sc.MustGetToken(TK_Identifier); }),
		    "Script error, \"test\" line 1:\nExpected identifier but got integer constant '5' instead.\n");
		EXPECT_FALSE(sc.CheckToken(TK_IntConst));
		EXPECT_EQ(ErrorOf([&] { sc.MustGetNextToken(); }),
		          "Script error, \"test\" line 2:\nMissing token (unexpected end of file).\n");
	}

	struct DescribeCase
	{
		int Kind;
		const char *Text;
		const char *Expected;
	};

	class DescribeTokenTest : public testing::TestWithParam<DescribeCase>
	{
	};

	TEST_P(DescribeTokenTest, Names)
	{
		EXPECT_EQ(FScriptScanner::DescribeToken(GetParam().Kind, GetParam().Text), GetParam().Expected);
	}

	// The text is used for kinds that carry one, such as identifiers and constants, and a null
	// text leaves just the kind's name. Punctuation and keywords print their own spelling whatever
	// text is passed. Numbers that stand for no printable token end as Unknown with the number.
	INSTANTIATE_TEST_SUITE_P(Scanner, DescribeTokenTest,
	                         testing::Values(DescribeCase{';', nullptr, "';'"}, DescribeCase{'!', "x", "'!'"},
	                                         DescribeCase{255, nullptr, "'\xff'"},
	                                         DescribeCase{TK_Identifier, "foo", "identifier 'foo'"},
	                                         DescribeCase{TK_StringConst, "foo", "string constant \"foo\""},
	                                         DescribeCase{TK_NameConst, nullptr, "name constant"},
	                                         DescribeCase{TK_FloatConst, "1.5", "float constant '1.5'"},
	                                         DescribeCase{TK_NonWhitespace, "x", "non-whitespace"},
	                                         DescribeCase{TK_Else, "else", "'else'"},
	                                         DescribeCase{TK_StaticConst, nullptr, "'static const'"},
	                                         DescribeCase{TK_Arrow, nullptr, "'->'"},
	                                         DescribeCase{32, nullptr, "Unknown(32)"},
	                                         DescribeCase{256, nullptr, "Unknown(256)"},
	                                         DescribeCase{411, nullptr, "Unknown(411)"}));

	// ---- positions and blocks ----

	TEST(Scanner, SavedPositionsComeBack)
	{
		FScriptScanner sc;
		OpenText(sc, "a\nb\nc");
		sc.MustGetString();
		FScannerPosition pos = sc.SavePos();
		sc.MustGetString();
		sc.MustGetString();
		// The result tells whether the restored position is the end of the text, not whether
		// restoring worked. False here means there is more to read, and the line count goes back
		// with the position.
		EXPECT_FALSE(sc.RestorePos(pos));
		sc.MustGetString();
		EXPECT_STREQ(sc.TokenText, "b");
		EXPECT_EQ(sc.Line, 2);
		EXPECT_TRUE(sc.GetString());
		EXPECT_FALSE(sc.GetString());
		EXPECT_FALSE(sc.GetString());
		// The end is saved as a null position. It can be restored like any other, and reads after
		// that fail again.
		FScannerPosition atEnd = sc.SavePos();
		EXPECT_EQ(atEnd.Position, nullptr);
		EXPECT_FALSE(sc.RestorePos(pos));
		EXPECT_TRUE(sc.RestorePos(atEnd));
		EXPECT_FALSE(sc.GetString());
	}

	TEST(Scanner, BraceBlocks)
	{
		FScriptScanner sc;
		OpenText(sc, "{ a { b } c } d");
		FScannerPosition end;
		// StartBraces reads the opening brace, finds the matching one and stores the position
		// behind it, then goes back, so the loop reads the contents from the start.
		ASSERT_EQ(sc.StartBraces(&end), 0);
		std::vector<std::string> inside;
		while (!sc.FoundEndBrace(end))
		{
			sc.MustGetString();
			inside.push_back(sc.TokenText);
		}
		// Nested braces do not end the loop. The closing brace of the block is itself among the
		// strings read, so nothing has to be skipped before "d".
		EXPECT_EQ(inside, (std::vector<std::string>{"a", "{", "b", "}", "c", "}"}));
		sc.MustGetString();
		EXPECT_STREQ(sc.TokenText, "d");

		OpenText(sc, "x");
		EXPECT_EQ(ErrorOf([&] { sc.StartBraces(&end); }), "Script error, \"test\" line 1:\n'{' expected\n");
		sc.MustGetString();
		EXPECT_STREQ(sc.TokenText, "x"); // pushed back

		// The search for the matching brace runs to the end of the text, so a missing one is
		// reported here, before any of the contents is read.
		OpenText(sc, "{ a {");
		EXPECT_EQ(ErrorOf([&] { sc.StartBraces(&end); }),
		          "Script error, \"test\" line 2:\nMissing string (unexpected end of file).\n");
	}

	TEST(Scanner, UnclosedBlockEndsAtTheEndOfTheText)
	{
		PrintCapture capture;
		FScriptScanner sc;
		sc.SetNoFatalErrors(true);
		OpenText(sc, "{ a { b");
		FScannerPosition end;
		ASSERT_EQ(sc.StartBraces(&end), 0);
		// With fatal errors off the missing brace is just printed, and the null position stands
		// for the end of the text.
		EXPECT_EQ(end.Position, nullptr);
		int reads = 0;
		// The limit keeps the test from running forever if the end were never recognised. The
		// check after the loop then fails instead.
		while (!sc.FoundEndBrace(end) && reads < 10)
		{
			sc.MustGetString();
			reads++;
		}
		EXPECT_LT(reads, 10);
	}

	TEST(Scanner, SkipToEndOfBlock)
	{
		FScriptScanner sc;
		// The text starts inside a block whose opening brace is taken as read. The inner pair
		// cancels out, and skipping stops behind the second closing brace.
		OpenText(sc, "x { y } } z");
		sc.SkipToEndOfBlock();
		sc.MustGetString();
		EXPECT_STREQ(sc.TokenText, "z");
	}

	TEST(Scanner, IsText)
	{
		FScriptScanner sc;
		OpenText(sc, "plain text\twith\r\nbreaks ~\x7f");
		EXPECT_TRUE(sc.isText());
		// The length is given because a string built from the bare literal would stop at the zero
		// byte and hold just "bin", which is plain text.
		OpenText(sc, std::string("bin\0ary", 7));
		EXPECT_FALSE(sc.isText());
		// Bytes above 0x7F make a text fail the check, even where they are valid UTF-8.
		OpenText(sc, "caf\xC3\xA9");
		EXPECT_FALSE(sc.isText());
	}

	// ---- version numbers ----

	struct VersionCase
	{
		const char *Text;
		FVersionNumber Expected;
	};

	class ParseVersionTest : public testing::TestWithParam<VersionCase>
	{
	};

	TEST_P(ParseVersionTest, Parses)
	{
		// The sevens show which fields were written: "4.x" sets major to 65535 and returns before
		// it reaches minor and revision.
		FVersionNumber v = {7, 7, 7};
		ParseVersionNumber(v, GetParam().Text);
		EXPECT_EQ(v.major, GetParam().Expected.major) << GetParam().Text;
		EXPECT_EQ(v.minor, GetParam().Expected.minor) << GetParam().Text;
		EXPECT_EQ(v.revision, GetParam().Expected.revision) << GetParam().Text;
	}

	INSTANTIATE_TEST_SUITE_P(
	    Scanner, ParseVersionTest,
	    testing::Values(VersionCase{"4.12", {4, 12, 0}}, VersionCase{"3", {3, 0, 0}},
	                    VersionCase{"2.4.1", {2, 4, 1}}, VersionCase{"4.x", {65535, 7, 7}},
	                    VersionCase{"4.1x", {65535, 1, 7}}, VersionCase{"1.2.3x", {65535, 2, 3}},
	                    VersionCase{"70000.2", {65535, 2, 0}}, VersionCase{"1.2.40000", {1, 2, 4294941760u}},
	                    VersionCase{"1.2.99999", {1, 2, 4294967295u}}));

	TEST(Scanner, CompareVersionNumbers)
	{
		// The result is true when the first version is at least the second, so equal ones pass.
		// Major decides before minor and minor before revision: 5.0.0 beats 4.99.99.
		EXPECT_TRUE(CompareVersionNumbers({4, 12, 0}, {4, 10, 5}));
		EXPECT_FALSE(CompareVersionNumbers({4, 10, 0}, {4, 10, 1}));
		EXPECT_TRUE(CompareVersionNumbers({4, 10, 1}, {4, 10, 1}));
		EXPECT_TRUE(CompareVersionNumbers({5, 0, 0}, {4, 99, 99}));
		EXPECT_FALSE(CompareVersionNumbers({3, 99, 99}, {4, 0, 0}));
	}

	// ---- errors ----

	TEST(Scanner, ErrorsCarryNameLineAndPrefix)
	{
		FScriptScanner sc;
		OpenText(sc, "a\nb\nc");
		sc.MustGetString();
		sc.MustGetString();
		sc.MustGetString();
		EXPECT_EQ(ErrorOf([&] { sc.ScriptError("bad %s", "thing"); }),
		          "Script error, \"test\" line 3:\nbad thing\n");
		// The flag is set before the error is thrown, so it can still be read after the catch.
		EXPECT_TRUE(sc.ParseError);
		sc.SetPrependMessage("In actor X: ");
		// A null format gives the stock text, and the prefix goes in front of the whole message.
		EXPECT_EQ(ErrorOf([&] { sc.ScriptError(nullptr); }),
		          "In actor X: Script error, \"test\" line 3:\nBad syntax.\n");
		// The scanner stays usable after the error was caught.
		EXPECT_FALSE(sc.GetString());
		// The next read clears the flag, even a read that fails, so ParseError has to be looked at
		// before reading on.
		EXPECT_FALSE(sc.ParseError);
	}

	struct MissingCase
	{
		const char *Name;
		std::function<void(FScriptScanner &)> Action;
		const char *Message;
	};

	TEST(Scanner, MustOperationsAtTheEnd)
	{
		const MissingCase cases[] = {
		    {"string", [](FScriptScanner &sc) { sc.MustGetString(); },
		     "Missing string (unexpected end of file)."},
		    {"token", [](FScriptScanner &sc) { sc.MustGetNextToken(); },
		     "Missing token (unexpected end of file)."},
		    {"number", [](FScriptScanner &sc) { sc.MustGetNumber(); },
		     "Missing integer (unexpected end of file)."},
		    {"float", [](FScriptScanner &sc) { sc.MustGetFloat(); },
		     "Missing floating-point number (unexpected end of file)."},
		};
		for (const MissingCase &c : cases)
		{
			FScriptScanner sc;
			// The text holds nothing but a comment, so it counts as the end for each of the four
			// calls.
			OpenText(sc, " // nothing");
			// The final line feed has been passed: the end is on the line after the text.
			EXPECT_EQ(ErrorOf([&] { c.Action(sc); }),
			          std::string("Script error, \"test\" line 2:\n") + c.Message + "\n")
			    << c.Name;
		}
	}

	TEST(Scanner, NoFatalErrorsPrintsInRedAndGoesOn)
	{
		PrintCapture capture;
		FScriptScanner sc;
		sc.SetNoFatalErrors(true);
		OpenText(sc, "abc");
		// Both messages come from this one call: the bad constant is printed, and since that no
		// longer stops the call, it goes on to the error for a missing integer.
		sc.MustGetNumber();
		EXPECT_EQ(Printed(),
		          (std::vector<std::string>{"\x1cGScript error, \"test\"\x1cG line 1:\n\x1cGSC_GetNumber: "
		                                    "Bad numeric constant \"abc\".\n",
		                                    "\x1cGScript error, \"test\"\x1cG line 1:\n\x1cGMissing integer "
		                                    "(unexpected end of file).\n"}));
		EXPECT_TRUE(sc.ParseError);
		sc.GetString();
		EXPECT_FALSE(sc.ParseError);
	}

	TEST(Scanner, ScriptMessageAlwaysPrints)
	{
		PrintCapture capture;
		FScriptScanner sc;
		OpenText(sc, "x");
		sc.ScriptMessage("note %d", 5);
		EXPECT_EQ(Printed(),
		          (std::vector<std::string>{"\x1cGScript error, \"test\"\x1cG line 1:\n\x1cGnote 5\n"}));
		// The message raises nothing, though fatal errors are on, but it still marks the scanner
		// as having met an error.
		EXPECT_TRUE(sc.ParseError);
	}

	// ---- messages by level through a location taken from the scanner ----

	struct LevelCase
	{
		int Level;
		int Developer;
		const char *Printed; // "" when nothing is printed
		bool Raises;
	};

	class ScannerLocationTest : public testing::TestWithParam<LevelCase>
	{
	};

	TEST_P(ScannerLocationTest, Reports)
	{
		const LevelCase &c = GetParam();
		FScriptScanner sc;
		sc.OpenString("DECORATE", "\n\nactor");
		sc.MustGetString();
		FSourceLocation where(sc.SourceName, sc.GetMessageLine());

		PrintCapture capture;
		// The level is shared by the whole program, so it is put back before the checks. ErrorOf
		// catches the error of the raising case, which is why the line that restores it is still
		// reached.
		int saved = DeveloperLevel;
		DeveloperLevel = c.Developer;
		std::string error = ErrorOf([&] { where.Report(c.Level, "odd %s", "thing"); });
		DeveloperLevel = saved;
		if (c.Raises)
		{
			EXPECT_EQ(error, "Script error, \"DECORATE\" line 3:\nodd thing\n");
		}
		else
		{
			EXPECT_EQ(error, "");
			EXPECT_EQ(capture.All(), c.Printed) << "level " << c.Level;
		}
	}

	INSTANTIATE_TEST_SUITE_P(
	    Scanner, ScannerLocationTest,
	    testing::Values(LevelCase{0, 0, "\x1cIScript warning, \"DECORATE\" line 3:\n\x1cIodd thing\n", false},
	                    LevelCase{1, 0, "", true},
	                    LevelCase{2, 0, "\x1cGScript error, \"DECORATE\" line 3:\n\x1cGodd thing\n", false},
	                    LevelCase{4, 0, "", false},
	                    LevelCase{4, 1, "\x1cIScript warning, \"DECORATE\" line 3:\n\x1cIodd thing\n", false},
	                    LevelCase{6, 3,
	                              "\x1c"
	                              "DScript message, \"DECORATE\" line 3:\n\x1c"
	                              "Dodd thing\n",
	                              false},
	                    LevelCase{7, 0, "Script message, \"DECORATE\" line 3:\nodd thing\n", false},
	                    LevelCase{10, 9, "", false}));
} // namespace
