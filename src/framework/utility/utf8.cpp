// Mixed-text decoding, UTF-8 encoding, the shared conversion buffer, the Unicode case tables and
// their pair list, look-alike and fallback letters, and natural-order comparison. FString's
// case mapping and code-point functions sit on top of these.
#include "framework/utility/utf8.h"

#include <cctype>
#include <cstring>

#include "framework/utility/dynarray.h"

// The tables hold entries for 0 to 0xFFFF only, so whoever indexes them must keep larger code
// points out. Until InitUnicodeCaseTables has run every entry is 0, and a mapped letter would read
// as a terminator.
uint16_t LowerCaseMap[65536];
uint16_t UpperCaseMap[65536];
// The flags are kept apart from the maps because a map entry alone does not tell a letter's case:
// U+0131 is flagged as small, yet LowerCaseMap leaves it unchanged, just as it does a digit.
uint8_t IsLowerCaseTable[65536];
uint8_t IsUpperCaseTable[65536];

// Built at the first initialisation priority, so the case tables are ready before any other
// unit's static constructor can map case, and the buffer (destroyed in reverse order) outlives
// every static destructor that might still convert text.
static TDynArray<uint8_t> ConversionBuffer __attribute__((init_priority(101)));
// Shares priority 101 with the buffer above, so within this unit the two are constructed in the
// order they are defined. The constructor reads nothing but the constexpr pair list, so it depends
// on no other static object.
static struct UnicodeTablesInit
{
	UnicodeTablesInit() { InitUnicodeCaseTables(); }
} UnicodeTables __attribute__((init_priority(101)));

//==========================================================================
// Encoding and decoding
//==========================================================================

int EncodeUTF8Char(int codepoint, char *buffer, int *size)
{
	// A refused value leaves both buffer and *size untouched, so a caller that goes on after -1
	// must set its own size, as CodepointToUTF8 does.
	if (codepoint < 0 || codepoint > 0x10FFFF) return -1;
	auto out = reinterpret_cast<unsigned char *>(buffer);
	if (codepoint < 0x80)
	{
		out[0] = (unsigned char)codepoint;
		*size = 1;
	}
	else if (codepoint < 0x800)
	{
		// U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
		out[0] = (unsigned char)(0xC0 | (codepoint >> 6));
		out[1] = (unsigned char)(0x80 | (codepoint & 0x3F));
		*size = 2;
	}
	else if (codepoint < 0x10000)
	{
		// Surrogate values are encoded like any other: the encoder does not judge.
		out[0] = (unsigned char)(0xE0 | (codepoint >> 12));
		// U+20AC has the groups 0x2, 0x02 and 0x2C, which come out as E2 82 AC.
		out[1] = (unsigned char)(0x80 | ((codepoint >> 6) & 0x3F));
		out[2] = (unsigned char)(0x80 | (codepoint & 0x3F));
		*size = 3;
	}
	else
	{
		// At most 4 is left after the shift by 18, for 0x10FFFF, so the lead byte runs from 0xF0
		// to 0xF4. U+1F600 becomes F0 9F 98 80.
		out[0] = (unsigned char)(0xF0 | (codepoint >> 18));
		out[1] = (unsigned char)(0x80 | ((codepoint >> 12) & 0x3F));
		out[2] = (unsigned char)(0x80 | ((codepoint >> 6) & 0x3F));
		out[3] = (unsigned char)(0x80 | (codepoint & 0x3F));
		*size = 4;
	}
	return 0;
}

// A zero byte fails this test, which is what keeps DecodeUTF8Char from reading past the end of a
// text cut off in mid-sequence.
static inline bool IsContinuation(unsigned char c)
{
	return c >= 0x80 && c <= 0xBF;
}

// Decodes one strict sequence, apart from the looser fourth byte. Failure returns -1 with *size
// left at 1; success returns the code point and the number of bytes it took.
int DecodeUTF8Char(const char *text, int *size)
{
	auto p = reinterpret_cast<const unsigned char *>(text);
	*size = 1;
	if (p[0] < 0x80) return p[0];

	// Each byte is looked at only after the one before it proved to be no terminator.
	if (!IsContinuation(p[1])) return -1;
	if ((p[0] & 0xE0) == 0xC0)
	{
		int c = (p[0] & 0x1F) << 6 | (p[1] & 0x3F);
		// Overlong forms are refused: C1 BF would give 0x7F, which belongs in one byte. This also
		// means a decoded 0 can only come from a real zero byte.
		if (c < 0x80) return -1;
		*size = 2;
		return c;
	}
	if (!IsContinuation(p[2])) return -1;
	if ((p[0] & 0xF0) == 0xE0)
	{
		int c = (p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
		// Refuses overlong forms below 0x800 and the surrogates. EncodeUTF8Char does write
		// surrogates, so that round trip does not hold: U+D800 is written as ED A0 80, and those
		// bytes decode to -1 here.
		if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return -1;
		*size = 3;
		return c;
	}
	// Old encoders wrote fourth bytes beyond the continuation range; only the top bit counts.
	if ((p[3] & 0x80) == 0 || (p[0] & 0xF8) != 0xF0) return -1;
	// The mask drops bit 6 of the fourth byte, so F0 9F 98 C0 reads as U+1F600, the same as F0 9F
	// 98 80.
	int c = (p[0] & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
	// Refuses overlong forms below 0x10000 and anything past the Unicode limit; F4 90 80 80 would
	// be 0x110000.
	if (c < 0x10000 || c > 0x10FFFF) return -1;
	*size = 4;
	return c;
}

// Windows-1252 for 0x80-0x9F; the five bytes it leaves undefined stand for themselves.
static const uint16_t Win1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Reads one character of text that may mix UTF-8 with single-byte characters, and never fails: a
// byte that starts no valid sequence stands for one character by itself. The pointer moves on by
// at least one byte even at the terminator, so a caller must stop at the first 0 and not call
// again.
int DecodeNextChar(const char **text)
{
	auto p = reinterpret_cast<const unsigned char *>(*text);
	unsigned char c = p[0];
	// Bytes below 0xC0 cannot lead a sequence, so they skip the decoder. E9 followed by 't' does
	// try it, fails for want of a continuation byte and comes out as U+00E9, one byte long.
	if (c >= 0xC0)
	{
		int size;
		int decoded = DecodeUTF8Char(*text, &size);
		if (decoded >= 0)
		{
			*text += size;
			return decoded;
		}
	}
	*text += 1;
	if (c >= 0x80 && c < 0xA0) return Win1252[c - 0x80];
	return c; // ASCII (0 ends the text), Latin-1, or a byte that starts no valid sequence
}

// Rewrites mixed text as clean UTF-8 in the shared buffer. The result lasts only until the next
// call of this function or CodepointToUTF8, and text must not be such an earlier result, because
// the buffer is emptied before the first character is read.
const char *StringToUTF8(const char *text, int *count)
{
	ConversionBuffer.Clear();
	if (count != nullptr) *count = 0;
	if (text == nullptr) text = "";
	for (;;)
	{
		int c = DecodeNextChar(&text);
		if (c == 0) break;
		char bytes[4];
		int size;
		if (EncodeUTF8Char(c, bytes, &size) != 0) continue; // decoded characters always encode
		// Reserve gives the index of the first added byte, and the address is taken only
		// afterwards, since growing the buffer may move it.
		unsigned first = ConversionBuffer.Reserve(size);
		memcpy(&ConversionBuffer[first], bytes, size);
		// Counts characters, not bytes: for U+20AC the count grows by one while the buffer grows
		// by three.
		if (count != nullptr) ++*count;
	}
	// Pushed for an empty text too, so element 0 exists when its address is taken below.
	ConversionBuffer.Push(0);
	return reinterpret_cast<const char *>(&ConversionBuffer[0]);
}

const char *CodepointToUTF8(int codepoint, int *length)
{
	// Room for the longest sequence, four bytes, and the terminator.
	ConversionBuffer.Resize(5);
	auto out = reinterpret_cast<char *>(&ConversionBuffer[0]);
	int size;
	// A value outside Unicode yields an empty string of length 0. Code point 0 yields a zero byte
	// too, but with length 1, so only the length tells the two apart.
	if (EncodeUTF8Char(codepoint, out, &size) < 0) size = 0;
	out[size] = 0;
	if (length != nullptr) *length = size;
	return out;
}

// Makes one element per decoded character, with no splitting into surrogate pairs; this relies on
// a wchar_t wide enough for 0x10FFFF, as the 32-bit one on Linux is. Null gives an empty string.
std::wstring ToWideString(const char *text)
{
	std::wstring result;
	if (text == nullptr) return result;
	for (;;)
	{
		int c = DecodeNextChar(&text);
		if (c == 0) break;
		result.push_back(wchar_t(c));
	}
	return result;
}

//==========================================================================
// Case tables
//==========================================================================

namespace
{
	// Capitals First..Last (every Step-th code point) pair with the smalls from Small on, in
	// the same steps.
	struct CaseRange
	{
		// Last is included. In the row 0x0139, 0x0147, 0x013A, 2 the capital 0x013B lies one step
		// in and so pairs with 0x013C.
		uint16_t First, Last, Small, Step;
	};

	// Rows break wherever the regular spacing does: the Latin-1 capitals stop at 0x00D6 and resume
	// at 0x00D8 because 0x00D7 is the multiplication sign. 0x01C4 pairs with 0x01C6 in a row of
	// its own, as the title-case form between them has no entry and maps to itself.
	constexpr CaseRange CasePairs[] = {
	    {0x0041, 0x005A, 0x0061, 1}, {0x1E9E, 0x1E9E, 0x00DF, 1}, {0x00C0, 0x00D6, 0x00E0, 1},
	    {0x00D8, 0x00DE, 0x00F8, 1}, {0x0178, 0x0178, 0x00FF, 1}, {0x0100, 0x012E, 0x0101, 2},
	    {0x0132, 0x0136, 0x0133, 2}, {0x0139, 0x0147, 0x013A, 2}, {0x014A, 0x0176, 0x014B, 2},
	    {0x0179, 0x017D, 0x017A, 2}, {0x0182, 0x0184, 0x0183, 2}, {0x0187, 0x0187, 0x0188, 1},
	    {0x018B, 0x018B, 0x018C, 1}, {0x0191, 0x0191, 0x0192, 1}, {0x0198, 0x0198, 0x0199, 1},
	    {0x01A0, 0x01A4, 0x01A1, 2}, {0x01A7, 0x01A7, 0x01A8, 1}, {0x01AC, 0x01AC, 0x01AD, 1},
	    {0x01AF, 0x01AF, 0x01B0, 1}, {0x01B3, 0x01B5, 0x01B4, 2}, {0x01B8, 0x01B8, 0x01B9, 1},
	    {0x01BC, 0x01BC, 0x01BD, 1}, {0x01C4, 0x01C4, 0x01C6, 1}, {0x01C7, 0x01C7, 0x01C9, 1},
	    {0x01CA, 0x01CA, 0x01CC, 1}, {0x01CD, 0x01DB, 0x01CE, 2}, {0x01DE, 0x01EE, 0x01DF, 2},
	    {0x01F1, 0x01F1, 0x01F3, 1}, {0x01F4, 0x01F4, 0x01F5, 1}, {0x01FA, 0x0216, 0x01FB, 2},
	    {0x0181, 0x0181, 0x0253, 1}, {0x0186, 0x0186, 0x0254, 1}, {0x018A, 0x018A, 0x0257, 1},
	    {0x018E, 0x018F, 0x0258, 1}, {0x0190, 0x0190, 0x025B, 1}, {0x0193, 0x0193, 0x0260, 1},
	    {0x0194, 0x0194, 0x0263, 1}, {0x0197, 0x0197, 0x0268, 1}, {0x0196, 0x0196, 0x0269, 1},
	    {0x019C, 0x019C, 0x026F, 1}, {0x019D, 0x019D, 0x0272, 1}, {0x019F, 0x019F, 0x0275, 1},
	    {0x01A9, 0x01A9, 0x0283, 1}, {0x01AE, 0x01AE, 0x0288, 1}, {0x01B1, 0x01B2, 0x028A, 1},
	    {0x01B7, 0x01B7, 0x0292, 1}, {0x0386, 0x0386, 0x03AC, 1}, {0x0388, 0x038A, 0x03AD, 1},
	    {0x0391, 0x03A1, 0x03B1, 1}, {0x03A3, 0x03AB, 0x03C3, 1}, {0x038C, 0x038C, 0x03CC, 1},
	    {0x038E, 0x038F, 0x03CD, 1}, {0x03E2, 0x03EE, 0x03E3, 2}, {0x0410, 0x042F, 0x0430, 1},
	    {0x0401, 0x040C, 0x0451, 1}, {0x040E, 0x040F, 0x045E, 1}, {0x0460, 0x0480, 0x0461, 2},
	    {0x0490, 0x04BE, 0x0491, 2}, {0x04C1, 0x04C3, 0x04C2, 2}, {0x04C7, 0x04C7, 0x04C8, 1},
	    {0x04CB, 0x04CB, 0x04CC, 1}, {0x04D0, 0x04EA, 0x04D1, 2}, {0x04EE, 0x04F4, 0x04EF, 2},
	    {0x04F8, 0x04F8, 0x04F9, 1}, {0x0531, 0x0556, 0x0561, 1}, {0x1C90, 0x1CBA, 0x10D0, 1},
	    {0x1CBD, 0x1CBF, 0x10FD, 1}, {0x1E00, 0x1E94, 0x1E01, 2}, {0x1EA0, 0x1EF8, 0x1EA1, 2},
	    {0x1F08, 0x1F0F, 0x1F00, 1}, {0x1F18, 0x1F1D, 0x1F10, 1}, {0x1F28, 0x1F2F, 0x1F20, 1},
	    {0x1F38, 0x1F3F, 0x1F30, 1}, {0x1F48, 0x1F4D, 0x1F40, 1}, {0x1F59, 0x1F5F, 0x1F51, 2},
	    {0x1F68, 0x1F6F, 0x1F60, 1}, {0x1F88, 0x1F8F, 0x1F80, 1}, {0x1F98, 0x1F9F, 0x1F90, 1},
	    {0x1FA8, 0x1FAF, 0x1FA0, 1}, {0x1FB8, 0x1FB9, 0x1FB0, 1}, {0x1FD8, 0x1FD9, 0x1FD0, 1},
	    {0x1FE8, 0x1FE9, 0x1FE0, 1}, {0x24B6, 0x24CF, 0x24D0, 1}, {0x10A0, 0x10C5, 0x2D00, 1},
	    {0x10C7, 0x10C7, 0x2D27, 1}, {0x10CD, 0x10CD, 0x2D2D, 1}, {0xFF21, 0xFF3A, 0xFF41, 1},
	};

	// A row holds (Last - First) / Step + 1 pairs; 0x0139 to 0x0147 in steps of 2 makes 14 / 2 + 1
	// = 8.
	constexpr int CountCasePairs()
	{
		int n = 0;
		for (const CaseRange &r : CasePairs)
			n += (r.Last - r.First) / r.Step + 1;
		return n;
	}
	// Stops the build when a row is lost or a range end mistyped. Anyone who adds or removes pairs
	// on purpose has to update the number as well.
	static_assert(CountCasePairs() == 714, "the case-pair list has 714 pairs");
} // namespace

// Works in three passes whose order matters: identity, then the regular pairs, then the exceptions
// that overwrite single entries. Everything is rewritten from scratch, so running it again gives
// the same tables.
void InitUnicodeCaseTables()
{
	for (int i = 0; i < 65536; ++i)
	{
		// Characters without case must map to themselves, and the pair loop below takes an
		// identity entry to mean "not yet assigned".
		LowerCaseMap[i] = UpperCaseMap[i] = uint16_t(i);
		IsLowerCaseTable[i] = IsUpperCaseTable[i] = 0;
	}
	for (const CaseRange &r : CasePairs)
	{
		for (int capital = r.First, small = r.Small; capital <= r.Last; capital += r.Step, small += r.Step)
		{
			// The first pair to claim a letter keeps it, so row order would decide if a letter
			// were ever listed twice.
			if (LowerCaseMap[capital] == capital) LowerCaseMap[capital] = uint16_t(small);
			if (UpperCaseMap[small] == small) UpperCaseMap[small] = uint16_t(capital);
			IsLowerCaseTable[small] = 1;
			IsUpperCaseTable[capital] = 1;
		}
	}
	// Letters whose partner is not one-to-one: final sigma, and the Turkish dotted and dotless i.
	IsLowerCaseTable[0x03C2] = 1;
	// One-way: final sigma capitalises to U+03A3, whose own small letter stays U+03C3 from the
	// pair list.
	UpperCaseMap[0x03C2] = 0x03A3;
	// Also one-way: U+0131 goes up to 'I' and U+0130 down to 'i', while 'I' and 'i' keep each
	// other as partners.
	UpperCaseMap[0x0131] = 'I';
	IsLowerCaseTable[0x0131] = 1;
	LowerCaseMap[0x0130] = 'i';
	IsUpperCaseTable[0x0130] = 1;
}

//==========================================================================
// Look-alike and fallback letters
//==========================================================================

int GetLookalikeLetter(int c)
{
	// Takes a single step towards a similar shape and returns unlisted values unchanged. Steps can
	// be chained by calling again: U+0386 gives U+0391, which gives 'A'. No entry leads back to an
	// earlier one, so repeating until nothing changes comes to an end.
	switch (c)
	{
	case '{':
		return '(';
	case '}':
		return ')';
	case 0x017F:
		return 's';
	// The Romanian letters with a comma below become their cedilla counterparts.
	case 0x0218:
		return 0x015E;
	case 0x0219:
		return 0x015F;
	case 0x021A:
		return 0x0162;
	case 0x021B:
		return 0x0163;
	case 0x0386:
		return 0x0391;
	case 0x0388:
		return 0x0395;
	case 0x0389:
		return 0x0397;
	case 0x038A:
		return 0x0399;
	case 0x038C:
		return 0x039F;
	case 0x038E:
		return 0x03A5;
	case 0x038F:
		return 0x03A9;
	case 0x0390:
		return 0x03CA;
	case 0x0391:
		return 'A';
	case 0x0392:
		return 'B';
	// Gamma, like Pi and Phi further down, has no Latin twin and goes to the Cyrillic letter of
	// the same shape.
	case 0x0393:
		return 0x0413;
	case 0x0395:
		return 'E';
	case 0x0396:
		return 'Z';
	case 0x0397:
		return 'H';
	case 0x0399:
		return 'I';
	case 0x039A:
		return 'K';
	case 0x039C:
		return 'M';
	case 0x039D:
		return 'N';
	case 0x039F:
		return 'O';
	case 0x03A0:
		return 0x041F;
	case 0x03A1:
		return 'P';
	case 0x03A4:
		return 'T';
	case 0x03A5:
		return 'Y';
	case 0x03A6:
		return 0x0424;
	case 0x03A7:
		return 'X';
	case 0x03AA:
		return 0x00CF;
	case 0x03AB:
		return 0x0178;
	// Accented Greek small letters drop the accent; U+0390 and U+03B0, which carry a diaeresis as
	// well, keep that and lose only the accent.
	case 0x03AC:
		return 0x03B1;
	case 0x03AD:
		return 0x03B5;
	case 0x03AE:
		return 0x03B7;
	case 0x03AF:
		return 0x03B9;
	case 0x03B0:
		return 0x03CB;
	case 0x03BF:
		return 'o';
	case 0x03C2:
		return 0x03C3;
	case 0x03CC:
		return 0x03BF;
	case 0x03CD:
		return 0x03C5;
	case 0x03CE:
		return 0x03C9;
	case 0x0400:
		return 0x00C8;
	case 0x0401:
		return 0x00CB;
	case 0x0405:
		return 'S';
	case 0x0406:
		return 'I';
	case 0x0407:
		return 0x00CF;
	case 0x0408:
		return 'J';
	case 0x0410:
		return 'A';
	case 0x0412:
		return 'B';
	case 0x0415:
		return 'E';
	case 0x041A:
		return 'K';
	case 0x041C:
		return 'M';
	// Chosen by shape, not sound: this Cyrillic letter is an N but looks like 'H', as U+0420 looks
	// like 'P'.
	case 0x041D:
		return 'H';
	case 0x041E:
		return 'O';
	case 0x0420:
		return 'P';
	case 0x0421:
		return 'C';
	case 0x0422:
		return 'T';
	case 0x0425:
		return 'X';
	case 0x0430:
		return 'a';
	case 0x0435:
		return 'e';
	case 0x043E:
		return 'o';
	case 0x0440:
		return 'p';
	case 0x0441:
		return 'c';
	case 0x0445:
		return 'x';
	case 0x0450:
		return 0x00E8;
	case 0x0451:
		return 0x00EB;
	case 0x0455:
		return 's';
	case 0x0456:
		return 'i';
	case 0x0457:
		return 0x00EF;
	case 0x0458:
		return 'j';
	default:
		return c;
	}
}

// Plain letters for U+0100-U+017F (Latin Extended-A), one per code point.
static const char LatinExtendedA[] = "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNn"
                                     "NnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUu"
                                     "UuUuUuUuUuWwYyYZzZzZzs";
// The table is indexed by c - 0x100, so one letter too few or too many would shift all that
// follow; the extra 1 is the string's terminator.
static_assert(sizeof(LatinExtendedA) == 0x80 + 1);

// U+01FC-U+0217: the nearest Latin-1 letter.
static const uint16_t LatinExtendedBTail[] = {
    0x00C6, 0x00E6, 0x00D8, 0x00F8, 0x00C4, 0x00E4, 0x00C2, 0x00E2, 0x00CB, 0x00EB,
    0x00CA, 0x00EA, 0x00CF, 0x00EF, 0x00CE, 0x00EE, 0x00D6, 0x00F6, 0x00D4, 0x00F4,
    'R',    'r',    'R',    'r',    0x00DC, 0x00FC, 0x00DB, 0x00FB,
};
static_assert(sizeof(LatinExtendedBTail) / sizeof(LatinExtendedBTail[0]) == 0x0217 - 0x01FC + 1);

// Finds a plainer letter, again one step at a time: U+0150 first gives U+00D6, and only a second
// call gives 'O'.
int GetFallbackLetter(int c)
{
	// Returns ASCII before any look-up, so the braces that GetLookalikeLetter would replace stay
	// as they are here.
	if (c < 0x8A) return c;
	switch (c)
	{
	// These five codes are the places where Windows-1252 keeps S, Z and Y with their accents,
	// taken here as raw byte values.
	case 0x008A:
		return 'S';
	case 0x008E:
		return 'Z';
	case 0x009A:
		return 's';
	case 0x009E:
		return 'z';
	case 0x009F:
		return 'Y';
	case 0x00AB:
	case 0x00BB:
		return '"';
	case 0x00FF:
		return 'y';
	default:
		break;
	}
	if (c >= 0xC0 && c <= 0xFE)
	{
		int lower = c & 0x20; // keeps the case of the source letter
		// Latin-1 capitals and smalls lie 0x20 apart, as in ASCII. 0xE9 splits into base 0xC9 and
		// lower 0x20, and 'E' | 0x20 is 'e'.
		int base = c & ~0x20;
		if (base >= 0xC0 && base <= 0xC5) return 'A' | lower;
		if (base == 0xC7) return 'C';
		if (base >= 0xC8 && base <= 0xCB) return 'E' | lower;
		if (base >= 0xCC && base <= 0xCF) return 'I' | lower;
		if (base == 0xD0) return 'D' | lower;
		if (base == 0xD1) return 'N' | lower;
		if ((base >= 0xD2 && base <= 0xD6) || base == 0xD8) return 'O' | lower;
		if (base >= 0xD9 && base <= 0xDC) return 'U' | lower;
		if (base == 0xDD) return 'Y' | lower;
		if (base == 0xDE) return 'P' | lower;
		// Left over are the AE ligatures, the multiplication and division signs and sharp s; the
		// look-alike list has none of them, so they come back unchanged.
		return GetLookalikeLetter(c);
	}
	if (c >= 0x0100 && c <= 0x017F)
	{
		switch (c)
		{
		// The double-acute letters go to their diaeresis forms, so they must be caught before the
		// table, which would strip them to a bare letter.
		case 0x0150:
			return 0x00D6;
		case 0x0151:
			return 0x00F6;
		case 0x0170:
			return 0x00DC;
		case 0x0171:
			return 0x00FC;
		default:
			return LatinExtendedA[c - 0x100];
		}
	}
	if (c >= 0x01FC && c <= 0x0217) return LatinExtendedBTail[c - 0x01FC];
	return GetLookalikeLetter(c);
}

//==========================================================================
// Natural order
//==========================================================================

static inline bool IsDigit(char c)
{
	// The cast matters: isdigit is undefined for negative values, which bytes from 0x80 up are
	// where char is signed.
	return isdigit((unsigned char)c) != 0;
}

// Digit runs that start with a zero read as fractions: compared digit by digit from the left.
static int CompareLeftAligned(const char *a, const char *b)
{
	for (;; ++a, ++b)
	{
		bool da = IsDigit(*a), db = IsDigit(*b);
		if (!da && !db) return 0;
		// The run that ends first is the smaller, so "0" sorts before "00", and "05" sorts before
		// "1" on its first digit.
		if (!da) return -1;
		if (!db) return 1;
		if (*a < *b) return -1;
		if (*a > *b) return 1;
	}
}

// Other digit runs read as whole numbers: the longer run is larger; for runs of equal length
// the first differing digit decides.
static int CompareRightAligned(const char *a, const char *b)
{
	// Remembers the first difference until both runs turn out equally long. For "12" against "9"
	// it becomes -1, but the longer run then returns 1; for "123" against "124" it is the answer.
	// No number is ever built, so a run of any length works.
	int bias = 0;
	for (;; ++a, ++b)
	{
		bool da = IsDigit(*a), db = IsDigit(*b);
		if (!da && !db) return bias;
		if (!da) return -1;
		if (!db) return 1;
		if (*a < *b)
		{
			if (bias == 0) bias = -1;
		}
		else if (*a > *b)
		{
			if (bias == 0) bias = 1;
		}
	}
}

// Returns -1, 0 or 1. Whitespace is skipped before each character, so "a b" equals "ab", but it
// still ends a digit run: "1 2" compares as 1 against 12 and sorts first.
int NaturalCompareCore(const char *a, const char *b, bool fold)
{
	for (;;)
	{
		while (isspace((unsigned char)*a))
			++a;
		while (isspace((unsigned char)*b))
			++b;
		char ca = *a, cb = *b;
		if (IsDigit(ca) && IsDigit(cb))
		{
			int result = (ca == '0' || cb == '0') ? CompareLeftAligned(a, b) : CompareRightAligned(a, b);
			// A result of 0 means identical runs, so the loop may step on through them digit by
			// digit and compare the equal remainders again.
			if (result != 0) return result;
		}
		if (ca == 0 && cb == 0) return 0;
		if (fold)
		{
			// Folds single bytes with the C library rather than the case tables above, so the
			// multi-byte letters of UTF-8 text are not matched across case by Unicode rules.
			ca = (char)toupper((unsigned char)ca);
			cb = (char)toupper((unsigned char)cb);
		}
		// Compared as signed bytes: text beyond ASCII sorts before it.
		if ((signed char)ca < (signed char)cb) return -1;
		// The terminator takes part as 0: "a" sorts before "ab", but after "a" followed by a byte
		// of 0x80 or more, which is negative here.
		if ((signed char)ca > (signed char)cb) return 1;
		// Reached only with two equal bytes that are not both zero, so neither pointer can step
		// past its terminator.
		++a;
		++b;
	}
}

namespace
{
	// The graphic symbols code page 437 shows for the control bytes 0x01 to 0x1F.
	const uint16_t Cp437Low[32] = {
	    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
	    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
	    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
	};
	// Indexed by byte - 0x80; byte 0xE1, for example, is entry 97, U+00DF.
	const uint16_t Cp437High[128] = {
	    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
	    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
	    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
	    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
	    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
	    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
	    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
	    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
	    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
	    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
	    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
	};
} // namespace

int CodePage437ToUnicode(int byte)
{
	// Lets a caller pass a plain signed char: -127 becomes 0x81 and gives U+00FC, and no argument
	// can index outside the tables.
	byte &= 255;
	if (byte < 0x20) return Cp437Low[byte];
	// Code page 437 has a graphic here as well, the house symbol, where ASCII has the delete
	// control.
	if (byte == 0x7F) return 0x2302;
	if (byte < 0x80) return byte;
	return Cp437High[byte - 0x80];
}
