// UTF-8 and character utilities: strict and mixed-text decoding, encoding, the conversion
// buffer, the Unicode case tables, look-alike and fallback letters, natural order.
#include <gtest/gtest.h>

#include <string>

#include "framework/utility/utf8.h"

namespace
{
	// One row for both decoding tests: the input, the expected code point and the number of bytes
	// used. Only the strict decoder yields -1.
	struct DecodeCase
	{
		const char *Bytes;
		int CodePoint;
		int Size;
	};
} // namespace

TEST(UTF8, DecodeRejectsInvalidSequences)
{
	// Worked example: E2 82 AC gives 2 << 12, 2 << 6 and 0x2C, together 0x20AC. A refused sequence
	// reports size 1, so a caller can step on by one byte. In the cut-short rows the string's
	// terminator stands where a continuation byte is due, and decoding must stop there.
	const DecodeCase cases[] = {
	    {"A", 'A', 1},
	    {"\xC3\xA9", 0xE9, 2},
	    {"\xE2\x82\xAC", 0x20AC, 3},
	    {"\xF0\x9F\x98\x80", 0x1F600, 4},
	    {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
	    {"\xF0\x90\x80\xC0", 0x10000, 4}, // only the fourth byte's top bit is looked at
	    {"\xC0\x80", -1, 1},              // overlong NUL
	    {"\xC1\xBF", -1, 1},              // overlong
	    {"\xE0\x80\x80", -1, 1},          // overlong
	    {"\xED\xA0\x80", -1, 1},          // surrogate
	    {"\xF0\x80\x80\x80", -1, 1},      // overlong
	    {"\xF4\x90\x80\x80", -1, 1},      // above U+10FFFF
	    {"\xF8\x88\x80\x80", -1, 1},      // no five-byte forms
	    {"\x80", -1, 1},                  // continuation byte as lead
	    {"\xC3", -1, 1},                  // cut short by the terminator
	    {"\xE2\x82", -1, 1},
	    {"\xF0\x9F\x98", -1, 1},
	    {"\xC3 ", -1, 1},
	};
	for (const DecodeCase &c : cases)
	{
		// Starts at a value that no row expects, so a decoder that leaves the size unset on
		// failure is noticed.
		int size = 99;
		EXPECT_EQ(DecodeUTF8Char(c.Bytes, &size), c.CodePoint) << std::hex << (unsigned char)c.Bytes[0];
		EXPECT_EQ(size, c.Size) << std::hex << (unsigned char)c.Bytes[0];
	}
}

TEST(UTF8, MixedTextFallsBackToSingleBytes)
{
	// A byte that does not start a valid sequence is taken alone. ED A0 80 uses up only ED; the
	// two bytes after it are left for later calls. For an empty string the pointer moves past the
	// terminator, so a loop over a text has to stop when it receives 0 and must not call again.
	const DecodeCase cases[] = {
	    {"\xC3\xA9", 0xE9, 2},     {"\xC3 ", 0xC3, 1}, // not a sequence: Latin-1
	    {"\x80", 0x20AC, 1},                           // Windows-1252
	    {"\x81", 0x81, 1},                             // undefined there: itself
	    {"\x8D", 0x8D, 1},         {"\x9F", 0x178, 1}, {"\x96", 0x2013, 1}, {"\xA9", 0xA9, 1}, // Latin-1
	    {"\xED\xA0\x80", 0xED, 1}, {"\xFF", 0xFF, 1},  {"", 0, 1}, // the terminator is passed too
	};
	for (const DecodeCase &c : cases)
	{
		const char *p = c.Bytes;
		EXPECT_EQ(DecodeNextChar(&p), c.CodePoint) << std::hex << (unsigned char)c.Bytes[0];
		EXPECT_EQ(p - c.Bytes, c.Size);
	}
}

TEST(UTF8, Encode)
{
	struct Case
	{
		int CodePoint;
		const char *Bytes;
	};
	// The rows sit on both sides of each length change: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF and
	// 0x10000. The surrogate 0xD800 is encoded like any three-byte value, although the strict
	// decoder refuses the result.
	for (Case c : {Case{0x41, "A"}, Case{0x7F, "\x7F"}, Case{0x80, "\xC2\x80"}, Case{0xE9, "\xC3\xA9"},
	               Case{0x7FF, "\xDF\xBF"}, Case{0x800, "\xE0\xA0\x80"}, Case{0xD800, "\xED\xA0\x80"},
	               Case{0xFFFF, "\xEF\xBF\xBF"}, Case{0x10000, "\xF0\x90\x80\x80"},
	               Case{0x10FFFF, "\xF4\x8F\xBF\xBF"}})
	{
		char out[4];
		int size = 0;
		ASSERT_EQ(EncodeUTF8Char(c.CodePoint, out, &size), 0);
		// The encoder's output is read by its size, since four bytes leave no room for a
		// terminator after the longest form.
		EXPECT_EQ(std::string(out, size), c.Bytes) << std::hex << c.CodePoint;
	}
	// Values below zero or above 0x10FFFF are refused, and on refusal neither the size nor the
	// buffer may be touched.
	for (int bad : {-1, 0x110000, 0x7FFFFFFF, int(0x80000000u)})
	{
		char out[4] = {'x', 'x', 'x', 'x'};
		int size = 7;
		EXPECT_EQ(EncodeUTF8Char(bad, out, &size), -1);
		EXPECT_EQ(size, 7);
		EXPECT_EQ(out[0], 'x');
	}
}

TEST(UTF8, EveryScalarValueRoundTrips)
{
	for (int c = 1; c <= 0x10FFFF; ++c)
	{
		// Surrogates can be encoded but not decoded again, so they cannot make the round trip.
		if (c >= 0xD800 && c <= 0xDFFF) continue;
		// Four bytes for the longest form and one for the terminator that the decoder may run
		// into.
		char buf[5];
		int size, back;
		ASSERT_EQ(EncodeUTF8Char(c, buf, &size), 0);
		buf[size] = 0;
		ASSERT_EQ(DecodeUTF8Char(buf, &back), c);
		ASSERT_EQ(back, size);
	}
}

TEST(UTF8, StringToUTF8ConvertsMixedText)
{
	int count = -5;
	// E9 and 80 look like the start of a three-byte form, but C3 does not continue it. So E9 is
	// read as Latin-1, 80 as the Windows-1252 euro sign, and C3 A9 as a proper pair.
	const char *out = StringToUTF8("a\xE9\x80\xC3\xA9", &count);
	EXPECT_STREQ(out, "a\xC3\xA9\xE2\x82\xAC\xC3\xA9");
	// Counts characters, not bytes: the result has 4 characters in 8 bytes.
	EXPECT_EQ(count, 4);
	EXPECT_STREQ(StringToUTF8(""), "");
	EXPECT_STREQ(StringToUTF8(nullptr, &count), "");
	EXPECT_EQ(count, 0);
	// A long text grows the shared buffer.
	std::string latin(5000, '\xE9'), utf8;
	// Each Latin-1 byte becomes two, so 5000 bytes of input need 10000 in the buffer. The returned
	// pointer refers to that shared buffer, so a result has to be used or copied before the next
	// conversion.
	for (int i = 0; i < 5000; ++i)
		utf8 += "\xC3\xA9";
	EXPECT_EQ(std::string(StringToUTF8(latin.c_str())), utf8);
}

TEST(UTF8, CodepointToUTF8)
{
	int len = -1;
	EXPECT_STREQ(CodepointToUTF8(0x20AC, &len), "\xE2\x82\xAC");
	EXPECT_EQ(len, 3);
	// A value that cannot be encoded gives an empty string and length 0, not a null pointer.
	EXPECT_STREQ(CodepointToUTF8(0x110000, &len), "");
	EXPECT_EQ(len, 0);
	EXPECT_STREQ(CodepointToUTF8(-3), "");
	// After a long conversion the buffer is reused, not shrunk.
	StringToUTF8(std::string(100, 'q').c_str());
	// The buffer still holds the run of q from the call before, so the terminator has to be
	// written right after the z.
	EXPECT_STREQ(CodepointToUTF8('z', &len), "z");
	EXPECT_EQ(len, 1);
}

TEST(UTF8, ToWideString)
{
	EXPECT_EQ(ToWideString("a\xC3\xA9\x80"), std::wstring(L"a\u00E9\u20AC"));
	// Expects a single element for a code point above 0xFFFF, which needs a 32-bit wchar_t.
	EXPECT_EQ(ToWideString("\xF0\x9F\x98\x80"), std::wstring(1, wchar_t(0x1F600)));
	EXPECT_EQ(ToWideString(nullptr), std::wstring());
}

TEST(UTF8, CaseTables)
{
	struct Case
	{
		int Code, Upper, Lower;
	};
	// Mappings need not lead back: final sigma 0x3C2 goes up to 0x3A3, which comes down to 0x3C3,
	// and dotless 0x131 goes up to I, which comes down to i. Characters without case map to
	// themselves.
	for (Case c : {Case{'a', 'A', 'a'},          Case{'Z', 'Z', 'z'},          Case{0xFF, 0x178, 0xFF},
	               Case{0x178, 0x178, 0xFF},     Case{0xDF, 0x1E9E, 0xDF},     Case{0x1E9E, 0x1E9E, 0xDF},
	               Case{0x3C2, 0x3A3, 0x3C2},    Case{0x3A3, 0x3A3, 0x3C3},    Case{0x131, 'I', 0x131},
	               Case{'I', 'I', 'i'},          Case{0x130, 0x130, 'i'},      Case{0x18E, 0x18E, 0x258},
	               Case{0x258, 0x18E, 0x258},    Case{0x18F, 0x18F, 0x259},    Case{0x101, 0x100, 0x101},
	               Case{0x12E, 0x12E, 0x12F},    Case{0x1F59, 0x1F59, 0x1F51}, Case{0x10D0, 0x1C90, 0x10D0},
	               Case{0x2D2D, 0x10CD, 0x2D2D}, Case{0xFF5A, 0xFF3A, 0xFF5A}, Case{0x436, 0x416, 0x436},
	               Case{0x451, 0x401, 0x451},    Case{'1', '1', '1'},          Case{0xD7, 0xD7, 0xD7}})
	{
		EXPECT_EQ(UpperCaseMap[c.Code], c.Upper) << std::hex << c.Code;
		EXPECT_EQ(LowerCaseMap[c.Code], c.Lower) << std::hex << c.Code;
	}
	EXPECT_TRUE(IsLowerCaseChar(0x3C2));
	EXPECT_TRUE(IsLowerCaseChar(0x131));
	EXPECT_TRUE(IsUpperCaseChar(0x130));
	EXPECT_TRUE(IsUpperCaseChar('Q'));
	EXPECT_FALSE(IsUpperCaseChar('q'));
	EXPECT_FALSE(IsLowerCaseChar('1'));
	// This code and the -1 below lie outside the 65536-entry tables, so the functions must answer
	// false without looking them up.
	EXPECT_FALSE(IsLowerCaseChar(0x1F600));
	EXPECT_FALSE(IsUpperCaseChar(-1));

	// 714 pairs, plus the three letters added after the list.
	int lower = 0, upper = 0;
	// The flags are summed, so each entry has to be exactly 0 or 1 for the totals to be counts.
	for (int i = 0; i < 65536; ++i)
	{
		lower += IsLowerCaseTable[i];
		upper += IsUpperCaseTable[i];
	}
	EXPECT_EQ(lower, 714 + 2);
	EXPECT_EQ(upper, 714 + 1);
}

TEST(UTF8, FallbackAndLookalikeLetters)
{
	struct Case
	{
		int Code, Result;
	};
	// The result need not be plain ASCII: 0x151 gives 0xF6, which keeps an accent. Codes without a
	// fallback, such as 0xD7 and 0xF7, come back unchanged.
	for (Case c :
	     {Case{'a', 'a'},    Case{0x89, 0x89},   Case{0x8A, 'S'},    Case{0x9F, 'Y'},   Case{0xAB, '"'},
	      Case{0xBB, '"'},   Case{0xA9, 0xA9},   Case{0xC5, 'A'},    Case{0xE5, 'a'},   Case{0xC6, 0xC6},
	      Case{0xC7, 'C'},   Case{0xE7, 'C'},    Case{0xF0, 'd'},    Case{0xD8, 'O'},   Case{0xF8, 'o'},
	      Case{0xD7, 0xD7},  Case{0xF7, 0xF7},   Case{0xDF, 0xDF},   Case{0xFE, 'p'},   Case{0xFF, 'y'},
	      Case{0x107, 'c'},  Case{0x138, 'k'},   Case{0x149, 'n'},   Case{0x151, 0xF6}, Case{0x170, 0xDC},
	      Case{0x17E, 'z'},  Case{0x17F, 's'},   Case{0x1FC, 0xC6},  Case{0x20F, 0xF4}, Case{0x212, 'R'},
	      Case{0x217, 0xFB}, Case{0x218, 0x15E}, Case{0x416, 0x416}, Case{0x410, 'A'},  Case{0x3A1, 'P'}})
	{
		EXPECT_EQ(GetFallbackLetter(c.Code), c.Result) << std::hex << c.Code;
	}
	for (Case c : {Case{'{', '('}, Case{'}', ')'}, Case{0x393, 0x413}, Case{0x3C2, 0x3C3}, Case{0x458, 'j'},
	               Case{0xE9, 0xE9}, Case{'x', 'x'}})
	{
		EXPECT_EQ(GetLookalikeLetter(c.Code), c.Result) << std::hex << c.Code;
	}
}

TEST(UTF8, NaturalOrder)
{
	struct Case
	{
		const char *A, *B;
		int Result, NoCase;
	};
	// Runs of digits compare by value, so x2 comes before x10, but a run with a leading zero
	// compares digit by digit, so x02 comes before x1. The part after a dot is a number of its
	// own: 5 is less than 25. Spaces are skipped. Byte E9 sorts before e, as it would when read as
	// a signed char.
	for (Case c : {Case{"x2", "x10", -1, -1}, Case{"x10", "x2", 1, 1}, Case{"x02", "x1", -1, -1},
	               Case{"a 10", "a10", 0, 0}, Case{" a b ", "ab", 0, 0}, Case{"ABC", "abc", -1, 0},
	               Case{"map01", "map01", 0, 0}, Case{"map9", "MAP10", 1, -1}, Case{"a", "ab", -1, -1},
	               Case{"", "", 0, 0}, Case{"", "a", -1, -1}, Case{"1.5", "1.25", -1, -1},
	               Case{"x100y", "x100z", -1, -1}, Case{"\xE9", "e", -1, -1}})
	{
		EXPECT_EQ(NaturalCompare(c.A, c.B), c.Result) << c.A << " vs " << c.B;
		EXPECT_EQ(NaturalCompareNoCase(c.A, c.B), c.NoCase) << c.A << " vs " << c.B;
	}
}
