// The quoted argument splitter behind response files: one routine that counts on its first pass
// and fills the caller's block on the second, so the two can never disagree about sizes.
#include "framework/console/argsplitter.h"

namespace
{
	// Every byte that is at most a blank as a signed character separates arguments, so the bytes
	// 0x80-0xFF split words too. Response files are plain ASCII and this is how they have always
	// been read.
	inline bool IsSeparator(char c)
	{
		return static_cast<signed char>(c) <= ' ';
	}
} // namespace

size_t SplitQuotedArguments(const char *text, int *count, char **argv)
{
	size_t bytes = 0;
	int args = 0;
	char *out = argv != nullptr ? argv[0] : nullptr;

	auto put = [&](char c)
	{
		if (out != nullptr) *out++ = c;
		bytes++;
	};

	if (text != nullptr)
	{
		const char *p = text;
		while (*p != '\0')
		{
			if (IsSeparator(*p))
			{
				p++;
				continue;
			}
			if (out != nullptr) argv[args] = out;
			args++;
			if (*p == '"')
			{
				p++;
				while (*p != '\0' && *p != '"')
				{
					if (p[0] == '\\' && p[1] == '"')
					{
						p++;
					}
					put(*p++);
				}
				if (*p == '"') p++;
			}
			else
			{
				while (*p != '\0' && !IsSeparator(*p) && *p != '"')
				{
					put(*p++);
				}
			}
			put('\0');
		}
	}
	if (count != nullptr) *count = args;
	return bytes;
}
