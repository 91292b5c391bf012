// The tokenizer of the text-map reader: one linear pass over the TEXTMAP lump's bytes, built for
// lumps of tens of megabytes. Words come with a case-blind hash so that the reader dispatches
// keys through a switch; numbers are converted as they are met. The text is only read: string
// values are copied, unescaped and NUL-terminated, into blocks the scanner owns, so a lump needs
// no writable copy of its own and the reader allocates per block of strings, not per token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "framework/utility/fstring.h"

enum ETextMapToken : uint8_t
{
	TMTOK_END,
	TMTOK_WORD,
	TMTOK_INT,
	TMTOK_FLOAT,
	TMTOK_STRING,
	TMTOK_TRUE,
	TMTOK_FALSE,
	TMTOK_PUNCT, // one character: `punct`
};

// The case-blind hash the scanner gives every word. Words hold only letters, digits and "_", so
// OR-ing each byte with 0x20 folds case (digits keep their value, "_" becomes 0x7f in both
// spellings). The bytes are taken eight at a time, least significant first as they lie in
// memory, so a key costs one or two multiplications instead of one per character. A switch over
// TextMapKeyHash("...") labels refuses to compile when two keys of one table collide.
constexpr uint32_t TextMapHashStep(uint64_t hash, uint64_t chunk)
{
	hash = (hash ^ chunk) * 0x9E3779B97F4A7C15ull;
	return uint32_t(hash ^ (hash >> 32));
}

constexpr uint32_t TextMapKeyHash(std::string_view word)
{
	uint64_t hash = word.size();
	for (size_t at = 0; at < word.size(); at += 8)
	{
		uint64_t chunk = 0;
		for (size_t i = 0; i < 8 && at + i < word.size(); i++)
			chunk |= uint64_t(uint8_t(word[at + i]) | 0x20) << (8 * i);
		hash = TextMapHashStep(hash, chunk);
	}
	return uint32_t(hash);
}

class TextMapScanner
{
public:
	// Scans `text`, which must outlive the scan. A string token's text is a copy, unescaped
	// ("\"" becomes a quote) and NUL-terminated, that can be handed on as a C string for as long
	// as the scanner lives.
	void Open(const char *text, size_t length, const char *scriptName);

	// The next token; false (and kind TMTOK_END) at the end of the text.
	bool Next();
	bool IsPunct(char c) const { return kind == TMTOK_PUNCT && punct == c; }
	// Case-blind comparison of the current word.
	bool WordIs(std::string_view word) const;
	std::string_view Text() const
	{
		return {text, length};
	} // The next token must be punctuation `c`; anything else ends the script with an error. The
	// "=" and ";" around every value are read here without a full token scan.
	void MustGetPunct(char c)
	{
		const char *p = pos;
		while (p < end && uint8_t(*p) <= ' ')
		{
			if (*p == '\n') curLine++;
			p++;
		}
		pos = p;
		if (p < end && *p == c)
		{
			kind = TMTOK_PUNCT;
			punct = c;
			text = p;
			length = 1;
			line = curLine;
			pos = p + 1;
			return;
		}
		MustGetPunctSlow(c);
	}
	// The next token must exist; the end of the script is an error.
	void MustGetAny();

	// Messages positioned at the current token's line, in the script-message form of every other
	// script reader. Message prints and goes on; Error throws a CRecoverableError.
	void Message(const char *format, ...) __attribute__((format(printf, 2, 3)));
	[[noreturn]] void Error(const char *format, ...) __attribute__((format(printf, 2, 3)));

	const char *ScriptName() const { return scriptName.GetText(); }

	// The current token.
	ETextMapToken kind = TMTOK_END;
	char punct = 0;
	const char *text = nullptr;
	uint32_t length = 0;
	uint32_t hash = 0;       // words only
	int64_t intValue = 0;    // integer constants, saturated at the 64-bit limits
	double floatValue = 0;   // integer and float constants
	bool overflowed = false; // the constant did not fit a 64-bit integer or a finite double
	int line = 1;

private:
	void MustGetPunctSlow(char c);
	void ScanNumber(const char *start);
	void ScanString(const char *start);
	// Room for `size` bytes of string text that stays where it is until the scanner goes.
	char *StringSpace(size_t size);
	FString Describe() const;

	const char *pos = nullptr;
	const char *end = nullptr;
	int curLine = 1;
	FString scriptName;
	std::vector<std::unique_ptr<char[]>> stringBlocks;
	char *stringFree = nullptr;
	size_t stringLeft = 0;
};
