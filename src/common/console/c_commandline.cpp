// The command text tokenizer: one pass that either counts a command's arguments or writes them
// into the argument block, with quoting, backslash escapes and "$name" CVar substitution (the
// CVar registry is c_cvars.h's).
#include "c_commandline.h"

#include <cstring>
#include <new>

#include "c_cvars.h"
#include "memory.h"

namespace
{
	// Blanks for splitting are every byte at most 0x20 taken as signed, so bytes 0x80 to 0xFF
	// separate arguments too; the zero byte ends the text.
	inline bool IsSeparator(uint8_t c)
	{
		return c != 0 && int8_t(c) <= 0x20;
	}

	inline bool EndsUnquoted(uint8_t c)
	{
		return c == 0 || int8_t(c) <= 0x20 || c == '"';
	}
}

size_t SplitCommandText(const char *text, int *count, char **argv, bool plainBackslashes)
{
	const uint8_t *p = reinterpret_cast<const uint8_t *>(text);
	char *out = argv != nullptr ? argv[0] : nullptr;
	size_t bytes = 0;
	int n = 0;

	auto emit = [&](const char *from, size_t len) {
		if (out != nullptr)
		{
			memcpy(out, from, len);
			out += len;
		}
		bytes += len;
	};
	auto emitByte = [&](char c) { emit(&c, 1); };

	for (;;)
	{
		while (IsSeparator(*p))
		{
			p++;
		}
		if (*p == 0)
		{
			break;
		}
		if (argv != nullptr)
		{
			argv[n] = out;
		}
		if (*p == '"')
		{
			p++;
			while (*p != 0 && *p != '"')
			{
				if (!plainBackslashes && *p == '\\')
				{
					if (p[1] == '"' || p[1] == '\\')
					{
						emitByte(char(p[1]));
						p += 2;
						continue;
					}
					if (p[1] == 'c')
					{
						emitByte('\x1c');
						p += 2;
						continue;
					}
				}
				emitByte(char(*p++));
			}
			if (*p == '"')
			{
				p++;
			}
		}
		else
		{
			const uint8_t *start = p;
			while (!EndsUnquoted(*p))
			{
				p++;
			}
			const char *word = reinterpret_cast<const char *>(start);
			const size_t len = size_t(p - start);
			FBaseCVar *var = nullptr;
			if (*start == '$')
			{
				var = FindConsoleVariableN(word + 1, len - 1);
			}
			if (var != nullptr)
			{
				const char *value = var->GetValueAs(CVAR_String).String;
				if (value == nullptr)
				{
					value = "";
				}
				emit(value, strlen(value));
			}
			else
			{
				emit(word, len);
			}
		}
		emitByte(0);
		n++;
	}
	if (count != nullptr)
	{
		*count = n;
	}
	return bytes;
}

FCommandLine::FCommandLine(const char *text, bool plainBackslashes) : Text(text), PlainBackslashes(plainBackslashes)
{
}

FCommandLine::~FCommandLine()
{
	M_CheckedFree(ArgBlock);
}

int FCommandLine::argc()
{
	if (ArgCount < 0)
	{
		ArgBytes = SplitCommandText(Text, &ArgCount, nullptr, PlainBackslashes);
	}
	return ArgCount;
}

char *FCommandLine::argv(int index)
{
	if (ArgBlock == nullptr)
	{
		// Counted again here rather than trusting an earlier argc(): a "$" CVar may have changed
		// in between, and the block must fit what is written now.
		ArgBytes = SplitCommandText(Text, &ArgCount, nullptr, PlainBackslashes);
		const uint64_t slots = uint64_t(ArgCount) + (ArgBytes + sizeof(char *) - 1) / sizeof(char *);
		if (slots > (uint64_t(1) << 60))
		{
			throw std::bad_array_new_length();
		}
		ArgBlock = static_cast<char **>(M_CheckedMalloc(size_t(slots > 0 ? slots : 1) * sizeof(char *)));
		ArgBlock[0] = reinterpret_cast<char *>(ArgBlock + ArgCount);
		SplitCommandText(Text, nullptr, ArgBlock, PlainBackslashes);
	}
	return ArgBlock[index];
}

void FCommandLine::DropFirst()
{
	if (ArgCount >= 2)
	{
		memmove(ArgBlock, ArgBlock + 1, size_t(ArgCount - 1) * sizeof(char *));
	}
}
