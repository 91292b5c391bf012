// Tests of the quoted argument splitter: both passes must agree, quotes and escapes must be
// honoured, and the filled block must hold exactly what the counting pass promised.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/argsplitter.h"

namespace
{
	// Runs both passes the way the response-file reader does: one block holding the pointer
	// array followed by the text area, sized from the counting pass. The area is followed by a
	// guard byte so that an overrun shows.
	std::vector<std::string> Split(const char *text)
	{
		int count = -1;
		size_t bytes = SplitQuotedArguments(text, &count, nullptr);
		EXPECT_GE(count, 0);

		std::vector<char *> argv(count + 1, nullptr);
		std::vector<char> area(bytes + 1, '\x7f');
		argv[0] = area.data();

		int count2 = -1;
		size_t bytes2 = SplitQuotedArguments(text, &count2, argv.data());
		EXPECT_EQ(bytes2, bytes);
		EXPECT_EQ(count2, count);
		EXPECT_EQ(area[bytes], '\x7f') << "filling pass wrote past the counted size";

		std::vector<std::string> result;
		size_t used = 0;
		for (int i = 0; i < count; i++)
		{
			EXPECT_EQ(argv[i], area.data() + used) << "arguments are not stored one after another";
			result.emplace_back(argv[i]);
			used += result.back().size() + 1;
		}
		EXPECT_EQ(used, bytes);
		return result;
	}

	using Args = std::vector<std::string>;
} // namespace

TEST(SplitQuotedArguments, Cases)
{
	struct Case
	{
		const char *text;
		Args expected;
	} cases[] = {
	    {"", {}},
	    {"   \t\r\n ", {}},
	    {"-file a.wad", {"-file", "a.wad"}},
	    {"  one\n\ntwo\tthree  ", {"one", "two", "three"}},
	    {"word \"a \\\"quoted\\\" phrase\"", {"word", "a \"quoted\" phrase"}},
	    {"\"never closed text", {"never closed text"}},
	    {"word\"quoted phrase\"", {"word", "quoted phrase"}},
	    {"\"ab\"cd", {"ab", "cd"}},
	    {"\"\"", {""}},
	    {"a \"\" b", {"a", "", "b"}},
	    {"caf\xe9s", {"caf", "s"}},
	    {"\"caf\xe9s\"", {"caf\xe9s"}},
	    {"c:\\dir\\x.wad", {"c:\\dir\\x.wad"}},
	    {"\"c:\\dir\\\"", {"c:\\dir\""}},
	    {"\"back\\slash\"", {"back\\slash"}},
	    {"\"ends in backslash\\", {"ends in backslash\\"}},
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(Split(c.text), c.expected) << "text: " << c.text;
	}
}

TEST(SplitQuotedArguments, CountingPassWritesNothingAndReportsBytes)
{
	int count = 0;
	EXPECT_EQ(SplitQuotedArguments("ab \"c d\"", &count, nullptr), 7u);
	EXPECT_EQ(count, 2);

	count = 5;
	EXPECT_EQ(SplitQuotedArguments("", &count, nullptr), 0u);
	EXPECT_EQ(count, 0);

	// The count is optional.
	EXPECT_EQ(SplitQuotedArguments("x y", nullptr, nullptr), 4u);
}
