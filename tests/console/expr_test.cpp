// The console expression evaluator: the number test, "eval" over a table of prefix expressions
// (numbers, texts, coercions, missing operands) and into a CVar, and "test" choosing a command.
#include <string>

#include "framework/console/cvars.h"
#include "framework/console/expressions.h"
#include "commandtest.h"

using CommandTest::Recorded;

namespace
{
	// An empty fixture of its own gives these tests their suite name while CommandTest::Fixture
	// does the setup.
	class ExprTest : public CommandTest::Fixture
	{
	};
} // namespace

TEST_F(ExprTest, RecognisesDecimalNumbers)
{
	// Digits may be missing on one side of the point, as in ".5", and an exponent may carry its
	// own sign.
	for (const char *text : {"7", "-0.5e3", ".5", "+1", "1.25", "3E+2", "0.0e-1"})
	{
		EXPECT_TRUE(C_IsNumber(text)) << text;
	}
	// The whole text has to match, so a trailing space fails. A point needs a digit after it ("1."
	// fails), an exponent needs digits, and hexadecimal is no number here.
	for (const char *text : {"1.", "1e", "+", "", ".", "1e+", "0x10", "1 ", "abc", "-.e1"})
	{
		EXPECT_FALSE(C_IsNumber(text)) << text;
	}
}

TEST_F(ExprTest, EvalPrintsTheValue)
{
	// Operators come before their operands, so "* + 1 2 4" is (1 + 2) * 4 = 12. "+" joins its
	// operands as text as soon as one is no number, while "-" counts such a text as 0 and gives -1
	// for "abc 1". "&& 2 0.5" is 0 because 0.5 counts as the integer 0, and 1e300, too large for a
	// 64-bit integer, ends up near 2^63.
	const struct
	{
		const char *Command;
		const char *Printed;
	} cases[] = {
	    {"eval + 1 2", "3\n"},
	    {"eval * + 1 2 4", "12\n"},
	    {"eval + abc 1", "abc1\n"},
	    {"eval + 1 abc", "1abc\n"},
	    {"eval + ab cd", "abcd\n"},
	    {"eval - abc 1", "-1\n"},
	    {"eval == ABC abc", "1\n"},
	    {"eval < abc ABD", "1\n"},
	    {"eval = 2 2.0", "1\n"},
	    {"eval <> 2 3", "1\n"},
	    {"eval ^ 2 10", "1024\n"},
	    {"eval xor 6 3", "5\n"},
	    {"eval & 6 3", "2\n"},
	    {"eval | 6 3", "7\n"},
	    {"eval && 2 0.5", "0\n"},
	    {"eval || 0 -1", "1\n"},
	    {"eval % 7 3", "1\n"},
	    {"eval / 1 0", "inf\n"},
	    {"eval ! 0", "1\n"},
	    {"eval ! abc", "1\n"},
	    {"eval ! 3", "0\n"},
	    {"eval TRUE", "1\n"},
	    {"eval false", "0\n"},
	    {"eval word", "word\n"},
	    {"eval xor 1e300 1", "9.22337e+18\n"},
	    {"eval + 1", "Missing argument to +\nUsage: eval <expression> [variable]\n"},
	    {"eval !", "Missing argument to !\nUsage: eval <expression> [variable]\n"},
	    {"eval", "Usage: eval <expression> [variable]\n"},
	};
	for (const auto &c : cases)
	{
		QueueCommandString(c.Command);
		EXPECT_EQ(TakePrinted(), c.Printed) << c.Command;
	}
}

TEST_F(ExprTest, EvalStoresIntoACVar)
{
	// One CVar of each type shows that the result is stored as a number or as text. Both are
	// deleted at the end, so the names do not outlive the test.
	FBaseCVar *number = C_CreateCVar("test_evalnum", CVAR_Int, 0);
	FBaseCVar *text = C_CreateCVar("test_evaltext", CVAR_String, 0);
	QueueCommandString("eval + 1 2 test_evalnum");
	EXPECT_EQ(number->GetValueAs(CVAR_Int).Int, 3);
	QueueCommandString("eval + a b test_evaltext");
	EXPECT_STREQ(text->GetValueAs(CVAR_String).String, "ab");
	// With a variable to store into, eval prints nothing; a name that does not exist is reported.
	EXPECT_EQ(TakePrinted(), "");
	QueueCommandString("eval 1 test_nosuchvar");
	EXPECT_EQ(TakePrinted(), "Unknown variable test_nosuchvar\n");
	delete number;
	delete text;
}

TEST_F(ExprTest, TestChoosesACommand)
{
	// A result other than 0 runs the first command, 0 the second or nothing if there is none.
	// "abc" counts as 0, but "2.5abc" counts as its leading number. The nan row has no second
	// command, so its recorded run proves that nan chooses the first.
	const struct
	{
		const char *Command;
		std::vector<std::string> Runs;
		const char *Printed;
	} cases[] = {
	    {"test > 2 1 \"test_record yes\" \"test_record no\"", {"yes"}, ""},
	    {"test < 2 1 \"test_record yes\" \"test_record no\"", {"no"}, ""},
	    {"test < 2 1 \"test_record yes\"", {}, ""},
	    {"test abc \"test_record text\" \"test_record zero\"", {"zero"}, ""},
	    {"test 2.5abc \"test_record text\"", {"text"}, ""},
	    {"test - nan 0 \"test_record nan\"", {"nan"}, ""},
	    {"test 1", {}, "Usage: test <expr> <true cmd> [false cmd]\n"},
	    {"test", {}, "Usage: test <expr> <true cmd> [false cmd]\n"},
	    {"test > 1", {}, "Missing argument to >\nUsage: test <expr> <true cmd> [false cmd]\n"},
	};
	for (const auto &c : cases)
	{
		// Recorded is shared by all tests, so it is emptied to hold this row's runs alone.
		Recorded.clear();
		QueueCommandString(c.Command);
		EXPECT_EQ(Recorded, c.Runs) << c.Command;
		EXPECT_EQ(TakePrinted(), c.Printed) << c.Command;
	}
}

TEST_F(ExprTest, DeepExpressionStopsWithAMessage)
{
	std::string command = "eval";
	// Each "!" needs the next one's value as its operand, so the evaluator would have to go 5000
	// levels down before it reaches the 0.
	for (int i = 0; i < 5000; i++)
	{
		command += " !";
	}
	command += " 0";
	QueueCommandString(command.c_str());
	const std::string printed = TakePrinted();
	// The message has to be the very first output; the usage text may follow anywhere.
	EXPECT_EQ(printed.find("Expression nested too deeply\n"), 0u);
	EXPECT_NE(printed.find("Usage: eval"), std::string::npos);
}
