// UTF-8 and character utilities: decoding of mixed text (UTF-8 where a valid sequence stands,
// else Windows-1252/Latin-1 bytes), UTF-8 encoding, the Unicode case tables, look-alike and
// fallback letters for fonts, and natural-order comparison. FString builds on these.
#pragma once

#include <cstdint>
#include <string>

// Encodes one code point into buffer (room for 4 bytes) and stores the byte count in *size.
// Returns 0, or -1 (writing nothing) for a value below 0 or above 0x10FFFF.
int EncodeUTF8Char(int codepoint, char *buffer, int *size);

// Decodes one strict UTF-8 sequence: the code point, or -1 for an invalid, overlong or
// surrogate sequence. *size is the bytes consumed: 1 for ASCII and for every failure. Never
// reads past a NUL.
int DecodeUTF8Char(const char *text, int *size);

// Reads the next character of mixed text and advances *text past it. At the terminator it
// returns 0 and still advances one byte.
int DecodeNextChar(const char **text);

// Both return a text in one process-wide conversion buffer, valid until the next call of
// either; callers copy it if they keep it. Main thread only.
const char *StringToUTF8(const char *text, int *count = nullptr);
const char *CodepointToUTF8(int codepoint, int *length = nullptr);

// The code point code page 437 shows for a byte: its graphic symbols for 0x01-0x1F and 0x7F,
// 0 for 0.
int CodePage437ToUnicode(int byte);

// One wide character per decoded character of mixed text; null gives an empty string.
std::wstring ToWideString(const char *text);

// Case tables, indexed by code point below 65536. Filled before any other unit's static
// initialisers run and read-only afterwards.
extern uint16_t LowerCaseMap[65536];
extern uint16_t UpperCaseMap[65536];
extern uint8_t IsLowerCaseTable[65536];
extern uint8_t IsUpperCaseTable[65536];

void InitUnicodeCaseTables();

inline bool IsLowerCaseChar(int c)
{
	return (unsigned)c < 65536 && IsLowerCaseTable[c];
}
inline bool IsUpperCaseChar(int c)
{
	return (unsigned)c < 65536 && IsUpperCaseTable[c];
}

// For fonts that lack a glyph: a letter of another script, or a simpler character, that looks
// the same (GetLookalikeLetter); an accented or special letter reduced to its plain letter
// (GetFallbackLetter). Anything without a rule maps to itself.
int GetLookalikeLetter(int codepoint);
int GetFallbackLetter(int codepoint);

// Natural order ("x2" < "x10"; white space ignored): -1, 0 or 1.
int NaturalCompareCore(const char *a, const char *b, bool fold);
inline int NaturalCompare(const char *a, const char *b)
{
	return NaturalCompareCore(a, b, false);
}
inline int NaturalCompareNoCase(const char *a, const char *b)
{
	return NaturalCompareCore(a, b, true);
}
