// The command text tokenizer: blanks, quotes and backslash escapes in both modes, "$" CVar
// substitution, the byte-count contract of the splitting pass and DropFirst.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/commandline.h"
#include "framework/console/cvars.h"

namespace
{
	// Checks how command text becomes arguments, through FCommandLine and directly through
	// SplitCommandText. Split copies the arguments into strings, so its result outlives the
	// command line it came from. The fixture supplies the integer CVar "test_five" that the "$"
	// cases expand. Counting and splitting are separate steps, and a CVar may change between them,
	// so the tests check both that the sizes agree and that a grown value still arrives whole.
	std::vector<std::string> Split(const char *text, bool plain = false)
	{
		FCommandLine args(text, plain);
		std::vector<std::string> out;
		for (int i = 0; i < args.argc(); i++)
		{
			out.push_back(args[i]);
		}
		return out;
	}

	using Args = std::vector<std::string>;

	struct SplitCase
	{
		const char *Text;
		// When true a backslash is an ordinary character and cannot keep a quote from closing the
		// argument.
		bool Plain;
		Args Expected;
	};

	class CommandLineTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// Made anew for each test, so a test that changes the value does not affect the next.
			Five = C_CreateCVar("test_five", CVAR_Int, 0);
			Five->SetValue("5");
		}
		void TearDown() override { delete Five; }
		FBaseCVar *Five = nullptr;
	};
} // namespace

TEST_F(CommandLineTest, SplitsTextsIntoArguments)
{
	// A quote ends a bare word even without a blank, and "$" expands only when it starts an
	// unquoted word whose whole remainder names a CVar. Literals such as "\x1c" "A" are split
	// because the compiler would otherwise take the A as another hex digit.
	const SplitCase cases[] = {
	    {"", false, {}},
	    {" \t  ", false, {}},
	    {"word  \" \"  word2", false, {"word", " ", "word2"}},
	    {"say \"a\\\"b\"", false, {"say", "a\"b"}},
	    // With plain backslashes the escaped quote ends the argument and the rest starts anew.
	    {"say \"a\\\"b\"", true, {"say", "a\\", "b", ""}},
	    {"\"\\\\\"", false, {"\\"}},
	    {"\"\\q\"", false, {"\\q"}},
	    {"\"\\cA\"",
	     false,
	     {"\x1c"
	      "A"}},
	    {"\\cA", false, {"\\cA"}},
	    {"\"\\cA\"", true, {"\\cA"}},
	    {"echo \"open to the end", false, {"echo", "open to the end"}},
	    {"word\"quoted\"", false, {"word", "quoted"}},
	    {"\"quoted\"word", false, {"quoted", "word"}},
	    {"\"\"", false, {""}},
	    {"a \"\" b", false, {"a", "", "b"}},
	    {"a\xe9"
	     "b",
	     false,
	     {"a", "b"}},
	    {"\"a\xe9"
	     "b\"",
	     false,
	     {"a\xe9"
	      "b"}},
	    {"a\x1f"
	     "b",
	     false,
	     {"a", "b"}},
	    {"$test_five", false, {"5"}},
	    {"$test_five", true, {"5"}},
	    {"x$test_five", false, {"x$test_five"}},
	    {"\"$test_five\"", false, {"$test_five"}},
	    {"$test_nosuch", false, {"$test_nosuch"}},
	    {"$", false, {"$"}},
	    {"$TEST_FIVE", false, {"5"}},
	    {"$test_five;", false, {"$test_five;"}},
	};
	for (const SplitCase &c : cases)
	{
		EXPECT_EQ(Split(c.Text, c.Plain), c.Expected) << "text: " << c.Text << " plain: " << c.Plain;
	}
}

TEST_F(CommandLineTest, CountingPassGivesTheBytesWritten)
{
	for (const char *text : {"", "one", "a \"b c\" $test_five \"\\\"x\"", "\"unterminated"})
	{
		int count = -1;
		// With null slots the call only reports the argument count and the bytes needed.
		const size_t bytes = SplitCommandText(text, &count, nullptr, false);
		// The extra slot keeps slots[0] valid when the empty text gives a count of zero.
		std::vector<char *> slots(size_t(count) + 1);
		// The extra byte is a guard: area[bytes] must still hold '#' after the real pass.
		std::vector<char> area(bytes + 1, '#');
		slots[0] = area.data();
		int count2 = -1;
		EXPECT_EQ(SplitCommandText(text, &count2, slots.data(), false), bytes) << text;
		EXPECT_EQ(count2, count);
		EXPECT_EQ(area[bytes], '#') << "written past the counted size for " << text;
	}
}

TEST_F(CommandLineTest, ValueChangedBetweenCountAndSplitStillFits)
{
	FCommandLine args("show $test_five");
	// Asking for the count comes first, while the value is "5" and the arguments take 5 + 2 = 7
	// bytes with terminators; the longer value then needs 5 + 10 = 15.
	ASSERT_EQ(args.argc(), 2);
	Five->SetValue("123456789");
	EXPECT_STREQ(args[1], "123456789");
	EXPECT_STREQ(args[0], "show");
}

TEST_F(CommandLineTest, DropFirstShiftsButKeepsTheCount)
{
	FCommandLine args("a b c");
	ASSERT_STREQ(args[0], "a");
	args.DropFirst();
	EXPECT_STREQ(args[0], "b");
	EXPECT_STREQ(args[1], "c");
	// The count stays at 3, so the last slot remains readable and the arguments now read b, c, c.
	EXPECT_EQ(args.argc(), 3);
	EXPECT_STREQ(args[2], "c");

	FCommandLine single("only");
	ASSERT_STREQ(single[0], "only");
	// With a single argument there is nothing to shift down, so it stays in place.
	single.DropFirst();
	EXPECT_STREQ(single[0], "only");
}
