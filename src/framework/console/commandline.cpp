// The command text tokenizer: one splitting pass, with quoting, backslash escapes and "$name" CVar
// substitution (the CVar registry is cvars.h's), that counts a command's arguments, writes them
// into a caller's block, or collects them for FCommandLine's own block.
#include "framework/console/commandline.h"

#include <cstring>
#include <new>

#include "framework/console/cvars.h"
#include "framework/utility/memory.h"
#include "framework/utility/dynarray.h"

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
} // namespace

// The splitting pass over a sink: sink.Begin() at the start of each argument, sink.Emit(bytes,
// length) for its text (its terminating zero included). Returns the argument count.
template <class Sink> static int SplitInto(const char *text, bool plainBackslashes, Sink &sink)
{
	const uint8_t *p = reinterpret_cast<const uint8_t *>(text);
	int n = 0;
	auto emitByte = [&](char c) { sink.Emit(&c, 1); };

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
		sink.Begin(n);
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
				sink.Emit(value, strlen(value));
			}
			else
			{
				sink.Emit(word, len);
			}
		}
		emitByte(0);
		n++;
	}
	return n;
}

namespace
{
	// Counts, or writes into a caller's block.
	struct FBlockSink
	{
		char **Argv;
		char *Out;
		size_t Bytes = 0;

		void Begin(int index)
		{
			if (Argv != nullptr)
			{
				Argv[index] = Out;
			}
		}
		void Emit(const char *from, size_t len)
		{
			if (Out != nullptr)
			{
				memcpy(Out, from, len);
				Out += len;
			}
			Bytes += len;
		}
	};

	// Collects the argument texts and where each begins, so that a block can be sized and filled
	// from one reading of the text and of the CVars it names.
	struct FCollectSink
	{
		TDynArray<char> Text;
		TDynArray<size_t> Starts;

		void Begin(int) { Starts.Push(Text.Size()); }
		void Emit(const char *from, size_t len)
		{
			const unsigned at = Text.Size();
			Text.Resize(at + unsigned(len));
			memcpy(Text.Data() + at, from, len);
		}
	};
} // namespace

size_t SplitCommandText(const char *text, int *count, char **argv, bool plainBackslashes)
{
	FBlockSink sink{argv, argv != nullptr ? argv[0] : nullptr};
	const int n = SplitInto(text, plainBackslashes, sink);
	if (count != nullptr)
	{
		*count = n;
	}
	return sink.Bytes;
}

FCommandLine::FCommandLine(const char *text, bool plainBackslashes)
    : Text(text), PlainBackslashes(plainBackslashes)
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
		// One reading of the text makes both the size and the contents of the block: a "$" CVar
		// that changed since an earlier argc() cannot make them disagree.
		FCollectSink collected;
		ArgCount = SplitInto(Text, PlainBackslashes, collected);
		ArgBytes = collected.Text.Size();
		const uint64_t slots = uint64_t(ArgCount) + (ArgBytes + sizeof(char *) - 1) / sizeof(char *);
		if (slots > (uint64_t(1) << 60))
		{
			throw std::bad_array_new_length();
		}
		ArgBlock = static_cast<char **>(M_CheckedMalloc(size_t(slots > 0 ? slots : 1) * sizeof(char *)));
		char *area = reinterpret_cast<char *>(ArgBlock + ArgCount);
		if (ArgBytes > 0)
		{
			memcpy(area, collected.Text.Data(), ArgBytes);
		}
		for (int i = 0; i < ArgCount; i++)
		{
			ArgBlock[i] = area + collected.Starts[unsigned(i)];
		}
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
