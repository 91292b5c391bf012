// The text-map tokenizer: a table-driven scan over the lump's bytes (see udmfscanner.h).

#include "simulation/maploading/udmfscanner.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"

namespace
{
	// Character classes are bits because a byte can be in several: 'a' is 2 + 4 + 16 = 22. A digit
	// has CH_WORD but not CH_WORDSTART, so it can continue a word but not begin one.
	enum : uint8_t
	{
		CH_SPACE = 1,
		CH_WORDSTART = 2,
		CH_WORD = 4,
		CH_DIGIT = 8,
		CH_HEX = 16,
	};

	// Filled at compile time for all 256 byte values. Control characters, NUL included, count as
	// space; bytes left at 0, such as those above 127, come out of Next as punctuation.
	struct CharTable
	{
		uint8_t bits[256] = {};
		constexpr CharTable()
		{
			for (int c = 0; c <= ' '; c++)
				bits[c] = CH_SPACE;
			for (int c = 'a'; c <= 'z'; c++)
				bits[c] = CH_WORDSTART | CH_WORD;
			for (int c = 'A'; c <= 'Z'; c++)
				bits[c] = CH_WORDSTART | CH_WORD;
			bits[uint8_t('_')] = CH_WORDSTART | CH_WORD;
			for (int c = '0'; c <= '9'; c++)
				bits[c] = CH_WORD | CH_DIGIT | CH_HEX;
			for (int c = 'a'; c <= 'f'; c++)
				bits[c] |= CH_HEX;
			for (int c = 'A'; c <= 'F'; c++)
				bits[c] |= CH_HEX;
		}
	};
	constexpr CharTable Chars;

	inline bool Is(char c, uint8_t bit)
	{
		return (Chars.bits[uint8_t(c)] & bit) != 0;
	}

	// HashWord fills its last chunk in two ways that must agree: the first character has to land
	// in the lowest byte, where the byte loop shifts it.
	static_assert(std::endian::native == std::endian::little, "words are hashed as little-endian chunks");

	// TextMapKeyHash of a scanned word. The last partial chunk is read as a whole eight bytes and
	// masked when the text goes on that far (a copy of variable length cost more than the
	// hashing); only a word at the very end of the text is gathered byte by byte.
	inline uint32_t HashWord(const char *word, size_t length, const char *textEnd)
	{
		uint64_t hash = length;
		size_t at = 0;
		for (; at + 8 <= length; at += 8)
		{
			uint64_t chunk;
			memcpy(&chunk, word + at, 8);
			// Setting bit 0x20 in each byte folds A-Z onto a-z. Digits already have it, and '_'
			// becomes 0x7F, which no word character uses, so folding merges nothing but case.
			hash = TextMapHashStep(hash, chunk | 0x2020202020202020ull);
		}
		if (at < length)
		{
			const size_t rest = length - at;
			// rest is 1 to 7 here, so the shift stays below 64. For an 11-letter word rest is 3
			// and keep is 0xFFFFFF, which clears whatever follows the word.
			const uint64_t keep = ~0ull >> (8 * (8 - rest));
			uint64_t chunk = 0;
			if (textEnd - (word + at) >= 8)
			{
				memcpy(&chunk, word + at, 8);
				chunk &= keep;
			}
			else
			{
				for (size_t i = 0; i < rest; i++)
					chunk |= uint64_t(uint8_t(word[at + i])) << (8 * i);
			}
			hash = TextMapHashStep(hash, chunk | (0x2020202020202020ull & keep));
		}
		return uint32_t(hash);
	}
} // namespace

// Keeps pointers into source instead of a copy, so the buffer must stay alive while tokens are in
// use. The first token is read by the first call to Next.
void TextMapScanner::Open(const char *source, size_t size, const char *name)
{
	pos = source;
	end = source + size;
	curLine = line = 1;
	kind = TMTOK_END;
	scriptName = name;
}

// Compares the whole word, ignoring ASCII case. It backs up a hash match, since different words
// can share a 32-bit hash.
bool TextMapScanner::WordIs(std::string_view word) const
{
	if (length != word.size()) return false;
	for (size_t i = 0; i < length; i++)
	{
		char a = text[i], b = word[i];
		if (a >= 'A' && a <= 'Z') a = char(a + 32);
		if (b >= 'A' && b <= 'Z') b = char(b + 32);
		if (a != b) return false;
	}
	return true;
}

// Skips spaces and comments, then picks the scan by the first character; each path moves pos past
// its token. A sign is not part of a number: -5 arrives as the punctuation '-' and then the
// integer 5. Returns false only at the end of the text.
bool TextMapScanner::Next()
{
	const char *p = pos;
	for (;;)
	{
		while (p < end && Is(*p, CH_SPACE))
		{
			if (*p == '\n') curLine++;
			p++;
		}
		if (end - p > 1 && p[0] == '/' && p[1] == '/')
		{
			// Stops on the newline, not past it, so that the space loop counts it.
			while (p < end && *p != '\n')
				p++;
			continue;
		}
		if (end - p > 1 && p[0] == '/' && p[1] == '*')
		{
			p += 2;
			while (p < end && !(p[0] == '*' && end - p > 1 && p[1] == '/'))
			{
				if (*p == '\n') curLine++;
				p++;
			}
			p = p < end ? p + 2 : end;
			continue;
		}
		break;
	}
	// The line where the token starts; curLine runs ahead of it inside a string of several lines.
	line = curLine;
	if (p >= end)
	{
		pos = end;
		kind = TMTOK_END;
		text = end;
		length = 0;
		return false;
	}
	char c = *p;
	if (Is(c, CH_WORDSTART))
	{
		const char *start = p;
		while (p < end && Is(*p, CH_WORD))
			p++;
		text = start;
		length = uint32_t(p - start);
		const uint32_t h = HashWord(start, length, end);
		hash = h;
		pos = p;
		kind = TMTOK_WORD;
		if (h == TextMapKeyHash("true") && WordIs("true"))
			kind = TMTOK_TRUE;
		else if (h == TextMapKeyHash("false") && WordIs("false"))
			kind = TMTOK_FALSE;
		return true;
	}
	if (Is(c, CH_DIGIT) || (c == '.' && end - p > 1 && Is(p[1], CH_DIGIT)))
	{
		ScanNumber(p);
		return true;
	}
	if (c == '"')
	{
		ScanString(p);
		return true;
	}
	kind = TMTOK_PUNCT;
	punct = c;
	text = p;
	length = 1;
	pos = p + 1;
	return true;
}

void TextMapScanner::ScanNumber(const char *start)
{
	const char *p = start;
	overflowed = false;
	// Without a hex digit after 0x, the number is just 0 and the x starts a word.
	if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && Is(p[2], CH_HEX))
	{
		p += 2;
		uint64_t v = 0;
		for (; p < end && Is(*p, CH_HEX); p++)
		{
			char c = *p;
			int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
			// Tested before the shift, which would lose any of the top four bits in use.
			if (v > (UINT64_MAX >> 4)) overflowed = true;
			v = (v << 4) | uint64_t(digit);
		}
		if (overflowed || v > uint64_t(INT64_MAX))
		{
			overflowed = true;
			v = uint64_t(INT64_MAX);
		}
		kind = TMTOK_INT;
		intValue = int64_t(v);
		floatValue = double(intValue);
	}
	else
	{
		uint64_t v = 0;
		for (; p < end && Is(*p, CH_DIGIT); p++)
		{
			// The limit test without a division per digit: INT64_MAX is 922337203685477580 * 10 + 7.
			const unsigned digit = unsigned(*p - '0');
			constexpr uint64_t tenth = uint64_t(INT64_MAX) / 10;
			if (v > tenth || (v == tenth && digit > uint64_t(INT64_MAX) % 10))
				overflowed = true;
			else
				v = v * 10 + digit;
		}
		bool isFloat = false;
		if (p < end && *p == '.')
		{
			isFloat = true;
			p++;
			while (p < end && Is(*p, CH_DIGIT))
				p++;
		}
		if (p < end && (*p == 'e' || *p == 'E'))
		{
			// Looks ahead so that an e without digits is not swallowed: 5e+ gives the integer 5,
			// the word e and then '+'.
			const char *q = p + 1;
			if (q < end && (*q == '+' || *q == '-')) q++;
			if (q < end && Is(*q, CH_DIGIT))
			{
				isFloat = true;
				p = q;
				while (p < end && Is(*p, CH_DIGIT))
					p++;
			}
		}
		if (isFloat)
		{
			kind = TMTOK_FLOAT;
			double d = 0;
			auto result = std::from_chars(start, p, d);
			if (result.ec == std::errc::result_out_of_range)
			{
				// Tiny values underflow to zero harmlessly; huge ones must not pass as infinity.
				bool huge = false;
				for (const char *q = start; q < p && *q != 'e' && *q != 'E'; q++)
					huge |= *q >= '1' && *q <= '9';
				d = 0;
				if (huge)
				{
					overflowed = true;
					d = 1.7976931348623157e308;
				}
			}
			floatValue = d;
			intValue = 0;
			if (p < end && (*p == 'f' || *p == 'F')) p++;
		}
		else
		{
			kind = TMTOK_INT;
			if (overflowed) v = uint64_t(INT64_MAX);
			intValue = int64_t(v);
			floatValue = overflowed ? 9.2233720368547758e18 : double(intValue);
		}
	}
	text = start;
	length = uint32_t(p - start);
	pos = p;
}

// Hands out room from the current block and never moves or reuses it, so pointers to earlier
// strings stay valid. The rest of a block is given up when a request does not fit. A request of
// 70000 bytes gets a block it fills, so the next string opens another.
char *TextMapScanner::StringSpace(size_t size)
{
	if (size > stringLeft)
	{
		// Blocks of a fixed size keep the count of allocations small; a longer string gets one
		// of its own.
		const size_t blockSize = size > 65536 ? size : 65536;
		stringBlocks.push_back(std::make_unique<char[]>(blockSize));
		stringFree = stringBlocks.back().get();
		stringLeft = blockSize;
	}
	char *space = stringFree;
	stringFree += size;
	stringLeft -= size;
	return space;
}

// Copies the string into its own terminated storage. Only a backslash before a quote is an escape;
// other backslashes stay in the text, and newlines are allowed and counted.
void TextMapScanner::ScanString(const char *start)
{
	const char *p = start + 1;
	const int startLine = curLine;
	size_t escapes = 0;
	while (p < end && *p != '"')
	{
		if (*p == '\\' && end - p > 1 && p[1] == '"')
		{
			p++;
			escapes++;
		}
		else if (*p == '\n')
		{
			curLine++;
		}
		p++;
	}
	if (p >= end)
	{
		line = startLine;
		// Error must not return: the code below needs p to be on the closing quote.
		Error("Unterminated string constant");
	}
	// Unescaping only drops bytes: the copy is the quoted span less one byte per escape.
	const size_t size = size_t(p - (start + 1)) - escapes;
	char *out = StringSpace(size + 1);
	if (escapes == 0)
	{
		memcpy(out, start + 1, size);
	}
	else
	{
		// For a\"b the span is 4 bytes with 1 escape, so 3 bytes are written.
		char *o = out;
		for (const char *q = start + 1; q < p; q++)
		{
			if (*q == '\\' && q + 1 < p && q[1] == '"') q++;
			*o++ = *q;
		}
	}
	out[size] = '\0';
	kind = TMTOK_STRING;
	text = out;
	length = uint32_t(size);
	pos = p + 1;
}

FString TextMapScanner::Describe() const
{
	FString result;
	switch (kind)
	{
	case TMTOK_END:
		result = "end of file";
		break;
	case TMTOK_PUNCT:
		result.Format("'%c'", punct);
		break;
	case TMTOK_STRING:
		result.Format("string constant \"%s\"", text);
		break;
	// Words and numbers point into the source and have no terminator, hence the explicit length,
	// cut to 64 characters.
	default:
		result.Format("'%.*s'", int(length > 64 ? 64 : length), text);
		break;
	}
	return result;
}

void TextMapScanner::MustGetPunctSlow(char c)
{
	Next();
	if (!IsPunct(c))
	{
		Error("Expected '%c' but got %s instead.", c, Describe().GetText());
	}
}

void TextMapScanner::MustGetAny()
{
	if (!Next())
	{
		Error("Missing token (unexpected end of file).");
	}
}

// Prints and returns, so that reading can go on, as ReadLinedef does after an unknown renderstyle;
// Error throws instead.
void TextMapScanner::Message(const char *format, ...)
{
	FString message;
	va_list args;
	va_start(args, format);
	message.VFormat(format, args);
	va_end(args);
	Printf("\x1cGScript error, \"%s\"\x1cG line %d:\n\x1cG%s\n", scriptName.GetText(), line,
	       message.GetText());
}

void TextMapScanner::Error(const char *format, ...)
{
	FString message;
	va_list args;
	va_start(args, format);
	message.VFormat(format, args);
	va_end(args);
	ThrowRecoverableError("Script error, \"%s\" line %d:\n%s\n", scriptName.GetText(), line,
	                      message.GetText());
}
