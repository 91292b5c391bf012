// FString: block sharing and copy-on-write, the shared empty string, formatting, searching,
// editing, splitting and the number-text tests. Block internals are read through the header
// that precedes every string's text.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "framework/utility/fstring.h"
#include "scalingtest.h"
#include "framework/utility/dynarray.h"

namespace
{
	// The header lies directly before the text, so stepping back one header from the text pointer
	// finds it. The pointer is good only until the string changes blocks, which is why the tests
	// fetch it anew for each check.
	const FStringHeader *Header(const FString &s)
	{
		return reinterpret_cast<const FStringHeader *>(s.GetText()) - 1;
	}

	// Compares addresses, not lengths: a string can be empty and still own a block, and several
	// tests depend on telling the two apart.
	bool IsSharedEmpty(const FString &s)
	{
		return s.GetText() == FStringEmpty.Text;
	}

	// Strings elsewhere in the process count on the same block, so tests compare this with a value
	// taken earlier, not with a fixed number.
	int EmptyCount()
	{
		return FStringEmpty.Header.RefCount;
	}

	// Copies each piece with its length, so that embedded zero bytes are compared too.
	std::vector<std::string> Pieces(const TDynArray<FString> &array)
	{
		std::vector<std::string> out;
		for (unsigned i = 0; i < array.Count; ++i)
			out.emplace_back(array.Array[i].GetText(), array.Array[i].Length());
		return out;
	}
} // namespace

//==========================================================================
// Blocks, sharing and the empty string
//==========================================================================

TEST(FString, EmptyResultsShareTheOneEmptyBlock)
{
	int base = EmptyCount();
	{
		FString a, b(nullptr), c(""), d('\0');
		FString moved("text");
		FString taker(std::move(moved));
		EXPECT_TRUE(IsSharedEmpty(a) && IsSharedEmpty(b) && IsSharedEmpty(c) && IsSharedEmpty(d));
		EXPECT_TRUE(IsSharedEmpty(moved));
		// a, b, c, d and the moved-from string hold the empty block, while taker owns "text". That
		// makes five.
		EXPECT_EQ(EmptyCount(), base + 5);
		EXPECT_EQ(a.Length(), 0u);
		EXPECT_EQ(a.GetText()[0], 0);
		EXPECT_TRUE(a.IsEmpty());
	}
	// Each destructor has to give its count back, or the number would climb with every empty
	// string made.
	EXPECT_EQ(EmptyCount(), base);
	EXPECT_EQ(FStringEmpty.Text[0], 0);
}

TEST(FString, EmptyResultsOfEditsUseTheEmptyBlock)
{
	FString s("abc");
	// A start equal to the length is allowed and gives the empty block.
	EXPECT_TRUE(IsSharedEmpty(s.Mid(3)));
	FString t = s;
	// t still shares the block of s here, so emptying it must let go of the text and not clear it.
	// The last check of this test covers that.
	t.Truncate(0);
	EXPECT_TRUE(IsSharedEmpty(t));
	t = "xyz";
	t.Remove(0, 3);
	EXPECT_TRUE(IsSharedEmpty(t));
	t = "xyz";
	// A length of zero wins over the text pointer.
	t.AssignRange("q", 0);
	EXPECT_TRUE(IsSharedEmpty(t));
	t = "xyz";
	t = "";
	EXPECT_TRUE(IsSharedEmpty(t));
	EXPECT_EQ(s, "abc");
}

TEST(FString, BlocksAreSizedInEightByteSteps)
{
	struct Case
	{
		size_t Len;
		// The capacity is ((n + 20) & ~7) - 13. For 3 characters 23 rounds down to 16 and gives 3,
		// and for 4 it is 24, which gives 11. Each block is thus filled to a multiple of eight
		// bytes.
		uint32_t AllocLen;
	};
	for (Case c : {Case{0, 3}, Case{3, 3}, Case{4, 11}, Case{11, 11}, Case{12, 19}, Case{128, 131}})
	{
		std::string text(c.Len, 'x');
		// The form with pointer and length makes a block of its own even for length 0, so the
		// first case finds a count of 1 and not the shared empty string.
		FString s(text.c_str(), text.size());
		EXPECT_EQ(Header(s)->AllocLen, c.AllocLen) << "length " << c.Len;
		EXPECT_EQ(Header(s)->Len, c.Len);
		EXPECT_EQ(Header(s)->RefCount, 1);
		EXPECT_EQ(s.GetText()[c.Len], 0);
	}
}

TEST(FString, PointerAndLengthKeepsEmbeddedNuls)
{
	FString s("a\0b", 3);
	EXPECT_EQ(s.Length(), 3u);
	EXPECT_EQ(s[2], 'b');
	FString t = s + s;
	EXPECT_EQ(t.Length(), 6u);
	// Seven bytes are compared so that the terminator after the six characters is checked as well.
	EXPECT_EQ(memcmp(t.GetText(), "a\0ba\0b", 7), 0);
	EXPECT_EQ(s.IndexOf('b'), -1); // C-string searches stop at the first NUL
}

TEST(FString, CopiesShareUntilOneIsWritten)
{
	FString a("shared text");
	FString b = a;
	EXPECT_EQ(a.GetText(), b.GetText());
	EXPECT_EQ(Header(a)->RefCount, 2);

	// The first write moves b to a block of its own and gives up its hold on a's, so both counts
	// end at 1.
	b += '!';
	EXPECT_NE(a.GetText(), b.GetText());
	EXPECT_EQ(a, "shared text");
	EXPECT_EQ(b, "shared text!");
	EXPECT_EQ(Header(a)->RefCount, 1);
	EXPECT_EQ(Header(b)->RefCount, 1);

	FString c;
	c = a;
	c.ToUpper();
	EXPECT_EQ(a, "shared text");
	EXPECT_EQ(c, "SHARED TEXT");

	// Every in-place editor leaves the other holder alone.
	FString d = a;
	d.ReplaceCharacters('t', 'T');
	FString e = a;
	e.Substitute("text", "words");
	FString f = a;
	f.Remove(0, 7);
	FString g = a;
	g.Insert(0, ">");
	FString h = a;
	// The set is tried at each end separately: 's' goes on the left and 't' on the right, and the
	// 'h' and 'x' behind them stop it.
	h.StripLeftRight("st");
	FString i = a;
	i.AppendFormat("%d", 5);
	EXPECT_EQ(a, "shared text");
	EXPECT_EQ(d, "shared TexT");
	EXPECT_EQ(e, "shared words");
	EXPECT_EQ(f, "text");
	EXPECT_EQ(g, ">shared text");
	EXPECT_EQ(h, "hared tex");
	EXPECT_EQ(i, "shared text5");
}

TEST(FString, AssignmentSharesAndSelfAssignmentIsHarmless)
{
	FString a("value");
	FString &alias = a;
	// If the old block were released before the new one was taken, the single reference would drop
	// to zero and the text would be freed.
	a = alias;
	EXPECT_EQ(a, "value");
	EXPECT_EQ(Header(a)->RefCount, 1);
	// Moving a string onto itself has to keep the text, although an ordinary move leaves its
	// source empty.
	a = std::move(alias);
	EXPECT_EQ(a, "value");

	FString b("other");
	b = a;
	EXPECT_EQ(b.GetText(), a.GetText());
	FString c;
	c = std::move(b);
	EXPECT_TRUE(IsSharedEmpty(b));
	EXPECT_EQ(c.GetText(), a.GetText());
	// The reference b held has passed to c, so a and c make two.
	EXPECT_EQ(Header(a)->RefCount, 2);
}

TEST(FString, LockedStringsAreCopiedNotShared)
{
	FString a("locked");
	char *p = a.LockBuffer();
	// A negative count is the depth of the lock: -1 after the first, -2 when nested, and back to 1
	// after the last unlock.
	EXPECT_EQ(Header(a)->RefCount, -1);
	p[0] = 'L';
	// The holder of p may still write, and a shared block would let those writes show in the copy,
	// so the copy gets its own block.
	FString copy(a);
	EXPECT_NE(copy.GetText(), a.GetText());
	EXPECT_EQ(Header(a)->RefCount, -1);
	EXPECT_EQ(Header(copy)->RefCount, 1);
	EXPECT_EQ(copy, "Locked");

	a.LockBuffer();
	EXPECT_EQ(Header(a)->RefCount, -2);
	a.UnlockBuffer();
	EXPECT_EQ(Header(a)->RefCount, -1);
	a.UnlockBuffer();
	EXPECT_EQ(Header(a)->RefCount, 1);
	// An unlock without a lock must not make the block look shared (it would never be freed).
	a.UnlockBuffer();
	EXPECT_EQ(Header(a)->RefCount, 1);
}

TEST(FString, LockingASharedStringCopiesIt)
{
	FString a("abc");
	FString b = a;
	// Locking hands out a writable pointer, so a shared block has to be left before the pointer is
	// returned.
	char *p = b.LockBuffer();
	p[1] = 'X';
	b.UnlockBuffer();
	EXPECT_EQ(a, "abc");
	EXPECT_EQ(b, "aXc");

	FString empty;
	// The empty block serves all empty strings, and a write through a pointer into it would change
	// each of them.
	char *q = empty.LockBuffer();
	EXPECT_NE(q, FStringEmpty.Text);
	empty.UnlockBuffer();
	EXPECT_EQ(FStringEmpty.Text[0], 0);
}

TEST(FString, AllocLockedBufferAndNewBuffer)
{
	FString s("old");
	char *p = s.AllocLockedBuffer(5);
	EXPECT_EQ(Header(s)->RefCount, -1);
	// The length is set by the allocation, before a single character is filled in.
	EXPECT_EQ(s.Length(), 5u);
	memcpy(p, "12345", 5);
	s.UnlockBuffer();
	EXPECT_EQ(s, "12345");

	FString t = s;
	// t shares the block of s at this point and has to leave it, not resize it under the other
	// holder.
	t.NewBuffer(2);
	EXPECT_EQ(t.Length(), 2u);
	EXPECT_EQ(Header(t)->RefCount, 1);
	EXPECT_EQ(s, "12345");
}

TEST(FString, ResizeBufferKeepsThePrefix)
{
	FString a("abcdef");
	FString b = a;
	b.ResizeBuffer(3);
	EXPECT_EQ(b.GetText()[3], 0); // a fresh block is terminated after the kept characters
	EXPECT_EQ(b, "abc");
	EXPECT_EQ(a, "abcdef");

	a.ResizeBuffer(40);
	EXPECT_EQ(a.Length(), 40u);
	// Six characters are compared and no more: growing to 40 makes no promise about what the rest
	// contain.
	EXPECT_EQ(memcmp(a.GetText(), "abcdef", 6), 0);
	EXPECT_GE(Header(a)->AllocLen, 40u);
}

// Lengths beyond the 32-bit Len would wrap and corrupt the block: refused as an allocation
// failure, and the string keeps its text.
TEST(FString, OversizedLengthsThrowAndKeepTheText)
{
	FString s("abc");
	// 2^33 cut to 32 bits is 0, so an unchecked length would produce a tiny block for a huge copy.
	size_t huge = size_t(1) << 33;
	EXPECT_THROW(s.ResizeBuffer(huge), std::bad_alloc);
	// The literal behind the pointer has two bytes, so the refusal has to come before any of them
	// are copied.
	EXPECT_THROW(s.AppendRange("x", huge), std::bad_alloc);
	EXPECT_THROW(s.Insert(1, "x", huge), std::bad_alloc);
	EXPECT_THROW(FString("x", huge), std::bad_alloc);
	EXPECT_EQ(s, "abc");
	// The failed edits must leave the block neither locked nor with an extra reference.
	EXPECT_EQ(Header(s)->RefCount, 1);
}

// Every empty string in every thread counts on the one empty block: its count must not drift.
TEST(FString, EmptyStringCountSurvivesManyThreads)
{
	int base = EmptyCount();
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; ++t)
	{
		threads.emplace_back(
		    []
		    {
			    for (int i = 0; i < 200000; ++i)
			    {
				    // Each round takes and returns references to the empty block in four threads
				    // at once. A plain increment would lose updates under that load and leave the
				    // count off.
				    FString a, b(a);
				    b = a;
			    }
		    });
	}
	// The count is meaningful only after the threads have ended and their strings are gone.
	for (auto &t : threads)
		t.join();
	EXPECT_EQ(EmptyCount(), base);
}

//==========================================================================
// Concatenation, appending and aliasing
//==========================================================================

TEST(FString, ConcatenationMakesOneFreshBlock)
{
	FString a("foo"), b("bar");
	EXPECT_EQ(a + b, "foobar");
	EXPECT_EQ(a + "baz", "foobaz");
	EXPECT_EQ("pre" + a, "prefoo");
	EXPECT_EQ(a + '!', "foo!");
	EXPECT_EQ('<' + a, "<foo");
	EXPECT_EQ(FString("x", "y"), "xy");
	FString none = FString() + FString();
	// Adding two empty strings gives an empty string with its own block, so emptiness has to be
	// judged by length and not by address.
	EXPECT_FALSE(IsSharedEmpty(none));
	EXPECT_EQ(none.Length(), 0u);
}

TEST(FString, AppendingTheStringToItselfDoublesIt)
{
	FString s("abc");
	s += s;
	EXPECT_EQ(s, "abcabc");
	// The source points at the second "abc" inside the string's own block, and has to be read
	// before that block is replaced or freed.
	s += s.GetText() + 3;
	EXPECT_EQ(s, "abcabcabc");
	// Grow past the block while reading from it.
	FString big(std::string(200, 'z').c_str());
	// A block for 200 characters has room for 203, so 400 force a new one while the old one is
	// still the source.
	big.AppendRange(big.GetText(), big.Length());
	EXPECT_EQ(big.Length(), 400u);
	EXPECT_EQ(std::string(big.GetText()), std::string(400, 'z'));
	// A shared copy appended to itself.
	FString c = s;
	// Here the block is shared and is also the source: c has to leave it, and s keeps its nine
	// characters.
	c += c;
	EXPECT_EQ(c.Length(), 18u);
	EXPECT_EQ(s, "abcabcabc");
}

TEST(FString, AssigningOwnTextKeepsThatPart)
{
	FString s("hello world");
	// Source and target overlap in one block.
	s = s.GetText() + 2;
	EXPECT_EQ(s, "llo world");
	s = s.GetText();
	EXPECT_EQ(s, "llo world");
	// Offset 4 of "llo world" is the 'w', and three characters from there are "wor".
	s.AssignRange(s.GetText() + 4, 3);
	EXPECT_EQ(s, "wor");
	// The inserted text is the string itself, while the insertion splits it after 'w': "w" + "wor"
	// + "or".
	s.Insert(1, s.GetText(), 3);
	EXPECT_EQ(s, "wworor");
}

TEST(FString, AppendCodePointEncodesUtf8)
{
	FString s("a");
	// The three characters take two, three and four bytes. The values -1 and 0x110000 lie outside
	// Unicode and append nothing.
	s.AppendCodePoint(0xE9);
	s.AppendCodePoint(0x20AC);
	s.AppendCodePoint(0x1F600);
	s.AppendCodePoint(-1);
	s.AppendCodePoint(0x110000);
	EXPECT_EQ(s, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(FString, AppendRangeOfNothingChangesNothing)
{
	FString s;
	// Appending nothing must not allocate: the string stays on the shared empty block.
	s.AppendRange("abc", 0);
	s += "";
	EXPECT_TRUE(IsSharedEmpty(s));
	s.AppendRange("abc", 2);
	EXPECT_EQ(s, "ab");
}

//==========================================================================
// Formatting
//==========================================================================

TEST(FString, FormatsLikePrintf)
{
	FString s;
	s.Format("%s: %d lumps in %s (%.2f%%)\n", "W_Init", 2345, "freedoom2.wad", 99.5);
	EXPECT_EQ(s, "W_Init: 2345 lumps in freedoom2.wad (99.50%)\n");
	// The star takes its width from the arguments: 3 and an empty text give three spaces.
	s.Format("%05x|%-4s|%c|%*s|", 0xbeef, "ab", 'q', 3, "");
	EXPECT_EQ(s, "0beef|ab  |q|   |");
	s.AppendFormat("%lld", -9000000000LL);
	EXPECT_EQ(s, "0beef|ab  |q|   |-9000000000");
	EXPECT_EQ(FString::MakeFormatted("%u/%u", 3u, 4u), "3/4");
}

TEST(FString, FormattingNothingLeavesATerminatedEmptyString)
{
	FString s("previous");
	// Format builds its result in a fresh block even when nothing comes out, whereas AppendFormat
	// with no output leaves the string as it was.
	s.Format("%s", "");
	EXPECT_EQ(s.Length(), 0u);
	EXPECT_EQ(s.GetText()[0], 0);
	EXPECT_EQ(Header(s)->AllocLen, 131u); // the fresh 144-byte block
	FString e;
	e.AppendFormat("%s", "");
	EXPECT_TRUE(IsSharedEmpty(e));
}

TEST(FString, FormattedOutputGrowsIn128CharacterSteps)
{
	// The first block is made for 128 characters and holds ((128 + 20) & ~7) - 13 = 131, so 131
	// characters fit and 132 need the next step.
	std::string t131(131, 'a'), t132(132, 'b'), t1000(1000, 'c');
	FString s;
	s.Format("%s", t131.c_str());
	EXPECT_EQ(s.Length(), 131u);
	EXPECT_EQ(Header(s)->AllocLen, 131u);
	s.Format("%s", t132.c_str());
	EXPECT_EQ(s.Length(), 132u);
	// For 256 characters that is 272 - 13 = 259.
	EXPECT_EQ(Header(s)->AllocLen, ((256u + 20) & ~7u) - 13);
	// Output longer than the formatter's staging buffer arrives in several chunks.
	s.Format("[%s]", t1000.c_str());
	EXPECT_EQ(std::string(s.GetText()), "[" + t1000 + "]");
}

TEST(FString, TheMostNegativeNumbersPrintAsThemselves)
{
	// The smallest int has no positive counterpart, so a formatter that negates first and prints
	// the digits afterwards would overflow.
	EXPECT_EQ(FString::MakeFormatted("%d", INT_MIN), "-2147483648");
	EXPECT_EQ(FString::MakeFormatted("%i|%5d", INT_MIN + 1, -7), "-2147483647|   -7");
	EXPECT_EQ(FString::MakeFormatted("%lld", LLONG_MIN), "-9223372036854775808");
	EXPECT_EQ(FString::MakeFormatted("%u", unsigned(INT_MIN)), "2147483648");
}

TEST(FString, AMegabyteArgumentFormatsInLinearTime)
{
	const int megabytes = 4;
	ExpectLinearGrowth(
	    [](int n)
	    {
		    // The argument is in megabytes: shifting by 20 multiplies it by 1048576.
		    std::string id(size_t(n) << 20, 'i');
		    FString s;
		    s.Format("Unknown identifier '%s'", id.c_str());
		    // The fixed text adds 21 characters: 20 before the identifier and the closing quote.
		    EXPECT_EQ(s.Length(), id.size() + 21);
		    FString t("x");
		    t.AppendFormat("%s", id.c_str());
		    EXPECT_EQ(t.Length(), id.size() + 1);
	    },
	    megabytes);
}

TEST(FString, FormatMayReadTheStringsOwnText)
{
	FString s("abc");
	// Both arguments point into the block that is being replaced, so the old text has to live
	// until formatting is finished.
	s.Format("%s-%s", s.GetText(), s.GetText());
	EXPECT_EQ(s, "abc-abc");

	// Appending our own text while the block has to grow under the formatter.
	std::string base(300, 'x'); // three copies overflow the formatter's 512-byte staging
	FString t(base.c_str());
	// 900 characters are appended to 300, all read from the text that the growing block holds.
	t.AppendFormat("%s%s%s", t.GetText(), t.GetText(), t.GetText());
	EXPECT_EQ(std::string(t.GetText()), base + base + base + base);
}

TEST(FString, AppendFormatNeverWritesASharedBlock)
{
	FString a;
	a.Format("%d", 1); // leaves plenty of room in its block
	FString b = a;
	// The digit would fit in the block's spare room, but a shares it, so b has to copy first. Room
	// alone does not permit writing in place.
	b.AppendFormat("%d", 2);
	EXPECT_EQ(a, "1");
	EXPECT_EQ(b, "12");
}

TEST(FString, BinaryConversionOfTheFormatter)
{
	FString s;
	s.Format("%s", "x");
	const char *fmt = "%b";
	s.Format(fmt, 5); // a run-time format: the formatter's own conversions
	EXPECT_EQ(s, "101");
}

//==========================================================================
// Substrings and editing
//==========================================================================

TEST(FString, LeftRightMid)
{
	FString s("abcdef");
	FString left0 = s.Left(0);
	// Left(0) returns a block of its own with the smallest capacity, while Mid gives the shared
	// empty block for an empty result.
	EXPECT_FALSE(IsSharedEmpty(left0));
	EXPECT_EQ(Header(left0)->AllocLen, 3u);
	EXPECT_EQ(s.Left(2), "ab");
	EXPECT_EQ(s.Left(100), "abcdef");
	// Even the whole text comes back as a copy and not as a shared block.
	EXPECT_NE(s.Left(100).GetText(), s.GetText());
	EXPECT_EQ(s.Right(2), "ef");
	EXPECT_EQ(s.Right(100), "abcdef");
	EXPECT_EQ(s.Mid(2, 2), "cd");
	// Adding 2 to SIZE_MAX would wrap, so the count has to be cut to what remains after the start.
	EXPECT_EQ(s.Mid(2, SIZE_MAX), "cdef");
	EXPECT_EQ(s.Mid(2), "cdef");
	EXPECT_TRUE(IsSharedEmpty(s.Mid(6, 1)));
	EXPECT_TRUE(IsSharedEmpty(s.Mid(600, 1)));
}

TEST(FString, TruncateAndRemove)
{
	FString s("abcdef");
	// A length above the current one is ignored: Truncate does not grow a string.
	s.Truncate(10);
	EXPECT_EQ(s, "abcdef");
	s.Truncate(4);
	EXPECT_EQ(s, "abcd");

	struct Case
	{
		// Counts past the end are cut, SIZE_MAX included, where Pos + N would wrap. A position
		// equal to the length removes nothing.
		size_t Pos, N;
		const char *Result;
	};
	for (Case c : {Case{1, 2, "adef"}, Case{3, 3, "abc"}, Case{3, 100, "abc"}, Case{3, SIZE_MAX, "abc"},
	               Case{6, 1, "abcdef"}, Case{0, 0, "abcdef"}, Case{0, 6, ""}})
	{
		FString t("abcdef");
		t.Remove(c.Pos, c.N);
		EXPECT_EQ(t, c.Result) << c.Pos << "," << c.N;
		// The same edit is repeated on a shared block, where moving the tail in place would damage
		// the other holder.
		FString shared("abcdef"), copy = shared;
		copy.Remove(c.Pos, c.N);
		EXPECT_EQ(copy, c.Result);
		EXPECT_EQ(shared, "abcdef");
	}
	FString t("abcdef");
	t.Remove(1, 2);
	EXPECT_EQ(t.GetText()[4], 0);
	EXPECT_EQ(t.GetText()[5], 0); // the vacated bytes are cleared
}

TEST(FString, RemoveLastCodePoint)
{
	struct Case
	{
		// The whole sequence goes, not just its last byte: two bytes for \xC3\xA9, three for
		// \xE2\x82\xAC and four for the last one. An empty string stays empty.
		const char *In, *Out;
	};
	for (Case c : {Case{"a\xC3\xA9", "a"}, Case{"ab", "a"}, Case{"\xE2\x82\xAC", ""},
	               Case{"x\xF0\x9F\x98\x80", "x"}, Case{"a", ""}, Case{"", ""}})
	{
		FString s(c.In);
		s.RemoveLastCodePoint();
		EXPECT_EQ(s, c.Out) << c.In;
	}
	FString one("a");
	one.RemoveLastCodePoint();
	EXPECT_TRUE(IsSharedEmpty(one));
}

TEST(FString, Insert)
{
	FString s("held");
	// The text splits at index 2: "he" + "llo wor" + "ld".
	s.Insert(2, "llo wor");
	EXPECT_EQ(s, "hello world");
	// An index past the end is taken as the end, so this appends.
	s.Insert(100, "!");
	EXPECT_EQ(s, "hello world!");
	s.Insert(0, FString(">"));
	EXPECT_EQ(s, ">hello world!");
	s.Insert(3, "");
	EXPECT_EQ(s, ">hello world!");
	FString copy = s;
	copy.Insert(1, "x", 1);
	EXPECT_EQ(copy, ">xhello world!");
	EXPECT_EQ(s, ">hello world!");
}

//==========================================================================
// Searches
//==========================================================================

TEST(FString, IndexOf)
{
	FString s("abcabc");
	EXPECT_EQ(s.IndexOf("bc"), 1);
	EXPECT_EQ(s.IndexOf("bc", 2), 4);
	EXPECT_EQ(s.IndexOf(FString("ca")), 2);
	EXPECT_EQ(s.IndexOf("zz"), -1);
	EXPECT_EQ(s.IndexOf("a", 6), -1); // start at Len: nothing is searched
	EXPECT_EQ(s.IndexOf('c', 3), 5);
	EXPECT_EQ(s.IndexOf('\0'), 6); // the terminator is found
	EXPECT_EQ(s.IndexOf('\0', 6), -1);
	// A negative start is treated as 0.
	EXPECT_EQ(s.IndexOf("b", -5), 1);
	EXPECT_EQ(FString().IndexOf(""), 0);
	EXPECT_EQ(s.IndexOfAny("xc"), 2);
	// Both a and b are skipped from index 3 on, so the next member of the set is the 'c' at 5.
	EXPECT_EQ(s.IndexOfAny(FString("xc"), 3), 5);
	EXPECT_EQ(s.IndexOfAny("xyz"), -1);
}

TEST(FString, LastIndexOfFormsDiffer)
{
	FString s("abcbc");
	EXPECT_EQ(s.LastIndexOf(FString("bc"), 10), 4); // index of the match's last character
	// The second argument is an end that is itself excluded: with 4 the match at 3 to 4 does not
	// fit, so the one at 1 to 2 is found and its last index, 2, returned.
	EXPECT_EQ(s.LastIndexOf(FString("bc"), 4), 2);
	EXPECT_EQ(s.LastIndexOf(FString("bc"), 2), -1);
	EXPECT_EQ(s.LastIndexOf(FString(""), 3), 2);
	EXPECT_EQ(s.LastIndexOf(FString("bc")), 3); // start index
	EXPECT_EQ(s.LastIndexOf("bc"), 3);
	EXPECT_EQ(s.LastIndexOf("abcbcx"), -1);
	// RightIndexOf returns where the match starts, 3, although the form above gives 4 for the same
	// arguments. The bounds differ as well: with 2 this one still finds the match at 1, where the
	// other gives -1.
	EXPECT_EQ(s.RightIndexOf(FString("bc"), 10), 3);
	EXPECT_EQ(s.RightIndexOf("bc", 2), 1);
	EXPECT_EQ(s.RightIndexOf("bc", 0), -1);
	// The last argument limits the pattern to its first two characters, so the 'x' is not looked
	// for.
	EXPECT_EQ(s.RightIndexOf("bcx", 10, 2), 3);
}

TEST(FString, LastIndexOfCharacters)
{
	FString s("a,b;c,d");
	EXPECT_EQ(s.LastIndexOf(','), 5);
	// The end is excluded, so the comma at 5 is skipped and the one at 1 found.
	EXPECT_EQ(s.LastIndexOf(',', 5), 1);
	EXPECT_EQ(s.LastIndexOf(',', 1000), 5); // an end past the text is clamped
	EXPECT_EQ(s.LastIndexOf('x'), -1);
	EXPECT_EQ(s.LastIndexOfAny(";,"), 5);
	EXPECT_EQ(s.LastIndexOfAny(FString(";"), 100), 3);
	// With the end at 3 the semicolon there no longer counts, which leaves the comma at 1.
	EXPECT_EQ(s.LastIndexOfAny(";,", 3), 1);
	EXPECT_EQ(s.LastIndexOfAny("xyz"), -1);
}

//==========================================================================
// In-place transformations
//==========================================================================

TEST(FString, Substitute)
{
	struct Case
	{
		// Matches are taken from left to right without overlap, and inserted text is not searched
		// again: "aaaa" with "aa" to "a" gives "aa" and not "a", and "a" to "aa" comes to an end.
		// An empty pattern changes nothing, while an empty replacement deletes the matches.
		const char *In, *Pattern, *Replacement, *Out;
	};
	for (Case c : {Case{"aaaa", "aa", "a", "aa"}, Case{"aaa", "a", "aa", "aaaaaa"},
	               Case{"a.b.c", ".", "::", "a::b::c"}, Case{"abc", "", "x", "abc"},
	               Case{"abc", "b", "", "ac"}, Case{"abcabc", "abc", "xyz", "xyzxyz"}, Case{"", "a", "b", ""},
	               Case{"no match", "zz", "y", "no match"}})
	{
		FString s(c.In);
		s.Substitute(c.Pattern, c.Replacement);
		EXPECT_EQ(s, c.Out) << c.In << " / " << c.Pattern;
	}
	FString s("x-y");
	s.Substitute(FString("-"), FString("--"));
	EXPECT_EQ(s, "x--y");
	// A null replacement leaves the text alone, unlike an empty one.
	s.Substitute("-", nullptr);
	EXPECT_EQ(s, "x--y");
	EXPECT_EQ(Header(s)->RefCount, 1); // left unlocked
}

// Two million occurrences that change the length: moving the tail at each one took hours.
TEST(FString, SubstitutingManyOccurrencesTakesOnePass)
{
	FString s(std::string(2000000, 'a').c_str());
	// The second holder makes the edit copy the text as well as lengthen it.
	FString shared = s;
	s.Substitute("a", "bc");
	EXPECT_EQ(s.Length(), 4000000u);
	// Checks that no character is left over from the old text. The order of the letters is not
	// looked at.
	EXPECT_EQ(strspn(s.GetText(), "bc"), 4000000u);
	EXPECT_EQ(shared.Length(), 2000000u); // a copy sharing the text keeps it
}

// The search ends at the first NUL in the text, whether the replacement keeps the length or not;
// the search is bounded by that NUL found once rather than by a strlen per occurrence.
TEST(FString, SubstitutionStopsAtAnEmbeddedNul)
{
	struct Case
	{
		const char *Pattern, *Replacement;
		// What follows the zero byte is carried along unchanged, including its "b", so the lengths
		// are 7, 9 and 5 for an equal, longer and empty replacement.
		std::string Out;
	};
	for (const Case &c :
	     {Case{"b", "x", std::string("axax\0ab", 7)}, Case{"b", "yz", std::string("ayzayz\0ab", 9)},
	      Case{"b", "", std::string("aa\0ab", 5)}})
	{
		FString s("abab\0ab", 7);
		s.Substitute(c.Pattern, c.Replacement);
		EXPECT_EQ(std::string(s.GetText(), s.Length()), c.Out) << c.Replacement;
	}
}

TEST(FString, SubstituteWithItsOwnTextAsPattern)
{
	FString s("abab");
	// The pattern is the very text being edited, so it has to stay readable until the edit is
	// done.
	s.Substitute(s, "x");
	EXPECT_EQ(s, "x");
	FString t("ab");
	// The replacement is the old text "ab", not the partly edited one: "a" + "ab".
	t.Substitute("b", t);
	EXPECT_EQ(t, "aab");
}

TEST(FString, CaseAndCharacterEdits)
{
	FString s("Hello, World \xE9");
	s.ToUpper();
	EXPECT_EQ(s, "HELLO, WORLD \xE9"); // only ASCII letters change
	s.ToLower();
	EXPECT_EQ(s, "hello, world \xE9");

	FString r("a-b_c-d");
	r.ReplaceCharacters('-', '+');
	EXPECT_EQ(r, "a+b_c+d");
	// The string form is a set: each '+' and each '_' becomes a space.
	r.ReplaceCharacters("+_", ' ');
	EXPECT_EQ(r, "a b c d");
	// Neither a zero character nor an empty set may match the terminator, which would leave the
	// text unterminated.
	r.ReplaceCharacters('\0', 'x');
	r.ReplaceCharacters("", 'x');
	EXPECT_EQ(r, "a b c d");
	r.RemoveChars(' ');
	EXPECT_EQ(r, "abcd");
	EXPECT_EQ(r.Length(), 4u);
	r.RemoveChars("bd");
	EXPECT_EQ(r, "ac");
	r.RemoveChars(nullptr);
	EXPECT_EQ(r, "ac");
}

TEST(FString, CollapseChars)
{
	FString s("a  b   c ");
	// A run shrinks to one character and is not removed, so the single space at the end stays.
	s.CollapseChars(' ');
	EXPECT_EQ(s, "a b c ");
	FString t("x--y---z");
	// The second argument is what each run turns into.
	t.CollapseChars('-', '.');
	EXPECT_EQ(t, "x.y.z");
	FString u("a \t b  ");
	// A run may mix members of the set: space, tab and space together become one space.
	u.CollapseChars(" \t", ' ');
	EXPECT_EQ(u, "a b ");
	EXPECT_EQ(u.Length(), 4u);
}

TEST(FString, StripWhiteSpace)
{
	struct Case
	{
		// Each row gives the text after stripping the left, the right and both ends. Text made up
		// of spaces alone ends empty from either side. The byte \xA0 does not count as white
		// space.
		const char *In, *Left, *Right, *Both;
	};
	for (Case c :
	     {Case{"  ab c \t\n", "ab c \t\n", "  ab c", "ab c"}, Case{"abc", "abc", "abc", "abc"},
	      Case{"   ", "", "", ""}, Case{" ", "", "", ""}, Case{"  ", "", "", ""}, Case{"", "", "", ""},
	      Case{"x ", "x ", "x", "x"}, Case{"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"}})
	{
		FString l(c.In), r(c.In), b(c.In);
		l.StripLeft();
		r.StripRight();
		b.StripLeftRight();
		EXPECT_EQ(l, c.Left) << '\'' << c.In << '\'';
		EXPECT_EQ(r, c.Right) << '\'' << c.In << '\'';
		EXPECT_EQ(b, c.Both) << '\'' << c.In << '\'';
		// The same strip on a shared block must not touch the other holder.
		FString source(c.In), copy = source;
		copy.StripLeftRight();
		EXPECT_EQ(copy, c.Both);
		EXPECT_EQ(source, c.In);
	}
}

TEST(FString, StripSetMembers)
{
	FString s("--[name]--");
	// The argument is a set in no particular order: characters go until one is not in it, here the
	// 'n'.
	s.StripLeft("-[");
	EXPECT_EQ(s, "name]--");
	s.StripRight(FString("-]"));
	EXPECT_EQ(s, "name");
	FString t("\"quoted\"");
	t.StripLeftRight("\"");
	EXPECT_EQ(t, "quoted");
	FString u("xyx");
	// The set is the string being stripped, so it has to be read before the edit destroys it. Both
	// letters belong to it, so nothing remains.
	u.StripLeftRight(u);
	EXPECT_EQ(u, "");
}

//==========================================================================
// New strings from old
//==========================================================================

TEST(FString, SplitKeepsOrDropsEmptyPieces)
{
	using V = std::vector<std::string>;
	struct Case
	{
		const char *Text, *Delim;
		// With 0 empty pieces are dropped and with 1 they are kept, including those before a
		// leading and after a trailing delimiter. The value is not a plain flag: 2 drops the
		// leading empty piece of ",a". An empty text gives no pieces even when they are to be
		// kept.
		int Keep;
		V Result;
	};
	const Case cases[] = {
	    {"a,,b", ",", 1, {"a", "", "b"}},
	    {"a,,b", ",", 0, {"a", "b"}},
	    {"a,b,", ",", 1, {"a", "b", ""}},
	    {"a,b,", ",", 0, {"a", "b"}},
	    {",a", ",", 1, {"", "a"}},
	    {",a", ",", 2, {"a"}},
	    {"one", ",", 0, {"one"}},
	    {"", ",", 1, {}},
	    {"a::b::", "::", 1, {"a", "b", ""}},
	    {"a,b", "", 1, {"a,b"}}, // an empty delimiter leaves the text whole
	    {",", ",", 1, {"", ""}},
	};
	for (const Case &c : cases)
	{
		FString s(c.Text);
		TDynArray<FString> out;
		s.Split(out, c.Delim, c.Keep);
		EXPECT_EQ(Pieces(out), c.Result) << c.Text << " at '" << c.Delim << "' keep " << c.Keep;
		// The form that returns an array has to agree with the one that fills the caller's.
		EXPECT_EQ(Pieces(s.Split(FString(c.Delim), c.Keep)), c.Result);
	}
}

TEST(FString, SplitAppendsAndMakesFreshPieces)
{
	TDynArray<FString> out;
	out.Push(FString("first"));
	FString s("x y");
	// Pieces are added after what the array already holds, so a caller that reuses one has to
	// clear it first.
	s.Split(out, " ");
	ASSERT_EQ(out.Count, 3u);
	EXPECT_EQ(out.Array[0], "first");
	EXPECT_EQ(out.Array[2], "y");
	FString whole("w");
	TDynArray<FString> one = whole.Split(",");
	// A text without the delimiter comes back as one piece, which is a copy and does not share the
	// block.
	EXPECT_NE(one.Array[0].GetText(), whole.GetText());
	TDynArray<FString> empties = FString(",").Split(",", 1);
	EXPECT_FALSE(IsSharedEmpty(empties.Array[0]));
	// Splitting an element of the very array being filled.
	for (int i = 0; i < 20; ++i)
		out.Push(FString("p"));
	out.Array[0] = "a b c d e f g h i j k l m n o p q r s t u v w x y z";
	// Pushing pieces can move the array and with it the string being split, so its text has to be
	// held apart from the element.
	out.Array[0].Split(out, " ");
	// 23 elements were there before, one for each of the first three pieces and 20 pushed, and the
	// alphabet adds 26.
	EXPECT_EQ(out.Count, 23u + 26u);
	EXPECT_EQ(out.Array[out.Count - 1], "z");
}

TEST(FString, MakeUpperAndLowerMapUnicode)
{
	// The literal is split before 'e' because a hex escape takes as many hex digits as follow, and
	// would swallow that letter.
	FString s("stra\xC3\x9F"
	          "e \xCE\xB1\xCF\x82 \xC4\xB1");
	// Case mapping can change the byte count: the two-byte sharp s becomes three bytes and the
	// dotless i shrinks to one. The result therefore cannot be written over the source.
	EXPECT_EQ(s.MakeUpper(), "STRA\xE1\xBA\x9E"
	                         "E \xCE\x91\xCE\xA3 I");
	EXPECT_EQ(s, "stra\xC3\x9F"
	             "e \xCE\xB1\xCF\x82 \xC4\xB1");
	FString latin1("\xC9t\xE9"); // Windows-1252/Latin-1 bytes come out as UTF-8
	EXPECT_EQ(latin1.MakeLower(), "\xC3\xA9t\xC3\xA9");
	EXPECT_EQ(latin1.MakeUpper(), "\xC3\x89T\xC3\x89");
	EXPECT_EQ(FString("\xC4\xB0").MakeLower(), "i");
	EXPECT_EQ(FString("\xF0\x9F\x98\x80x").MakeUpper(), "\xF0\x9F\x98\x80X"); // beyond 16 bits: unchanged
	EXPECT_EQ(FString().MakeUpper(), "");
	EXPECT_EQ(FString("a\0b", 3).MakeUpper(), "A"); // stops at the first NUL
}

//==========================================================================
// UTF-8 and numbers
//==========================================================================

TEST(FString, CodePoints)
{
	// Six bytes hold five code points. The stray \x80 is read as Windows-1252, which makes it
	// 0x20AC, and the final \xC3 has no continuation byte and stands for itself.
	FString s("a\xC3\xA9\x80\xC3 ");
	EXPECT_EQ(s.CodePointCount(), 5u);
	int pos = 0;
	EXPECT_EQ(s.GetNextCodePoint(pos), 'a');
	EXPECT_EQ(pos, 1);
	EXPECT_EQ(s.GetNextCodePoint(pos), 0xE9);
	EXPECT_EQ(pos, 3);
	EXPECT_EQ(s.GetNextCodePoint(pos), 0x20AC);
	EXPECT_EQ(s.GetNextCodePoint(pos), 0xC3);
	EXPECT_EQ(s.GetNextCodePoint(pos), ' ');
	EXPECT_EQ(pos, 6);
	// The position moves on even at the terminator, so a loop has to stop at the returned 0 and
	// not wait for the position to stand still.
	EXPECT_EQ(s.GetNextCodePoint(pos), 0);
	EXPECT_EQ(pos, 7);
	EXPECT_EQ(s.GetNextCodePoint(pos), 0); // outside the text: read as the end, never beyond
	EXPECT_EQ(pos, 8);
}

TEST(FString, IntegerText)
{
	struct Case
	{
		// Spaces are accepted around 42 but not around 0, and a sign before 0 is refused too. A
		// leading zero calls for octal digits, so "017" passes and "08" fails, and "0x" needs at
		// least one digit after it.
		const char *Text;
		bool Integer;
	};
	for (Case c :
	     {Case{"0", true}, Case{"00", true}, Case{"0x1F", true}, Case{"0X0", true}, Case{" 42 ", true},
	      Case{"-7", true}, Case{"+12", true}, Case{"017", true}, Case{" 0", false}, Case{"0 ", false},
	      Case{"-0", false}, Case{"08", false}, Case{"0x", false}, Case{"", false}, Case{"   ", false},
	      Case{"12a", false}, Case{"1 2", false}, Case{"x", false}, Case{"-", false}})
	{
		EXPECT_EQ(FString(c.Text).IsIntegerText(), c.Integer) << '\'' << c.Text << '\'';
	}
}

TEST(FString, FloatText)
{
	struct Case
	{
		// The test is lenient about missing digits: blank text, a lone sign and "1e" all pass, so
		// true does not promise a number. A point has to be followed by a digit, which is why "5."
		// fails and ".5" passes. D is accepted as an exponent letter.
		const char *Text;
		bool Float;
	};
	for (Case c : {Case{"", true}, Case{"  ", true}, Case{"-", true}, Case{".5", true}, Case{"1e", true},
	               Case{"1.25e-3", true}, Case{" 3D+2 ", true}, Case{"42", true}, Case{"5.", false},
	               Case{".", false}, Case{"1.2.3", false}, Case{"abc", false}, Case{"1e5x", false}})
	{
		EXPECT_EQ(FString(c.Text).IsFloatText(), c.Float) << '\'' << c.Text << '\'';
	}
}

TEST(FString, NumberConversions)
{
	// Conversion stops at the first character that is not a digit and ignores the rest.
	EXPECT_EQ(FString("-123xyz").AsLong(), -123);
	EXPECT_EQ(FString("ff").AsLong(16), 255);
	// Base 0 lets the prefix decide, so 0x selects 16.
	EXPECT_EQ(FString("0x10").AsLong(0), 16);
	EXPECT_EQ(FString("18446744073709551615").AsULong(), 18446744073709551615ul);
	EXPECT_DOUBLE_EQ(FString("2.5e1").AsDouble(), 25.0);
	// Empty text converts to 0 just as "0" does, so a caller that needs to tell them apart has to
	// check the text first.
	EXPECT_EQ(FString("").AsLong(), 0);
}

TEST(FString, Comparison)
{
	FString a("abc"), b("abd"), upper("ABC");
	EXPECT_TRUE(a == "abc");
	EXPECT_TRUE("abc" == a);
	EXPECT_TRUE(a != b);
	EXPECT_TRUE(a < b);
	EXPECT_TRUE(b > "abc");
	EXPECT_TRUE(upper < a); // byte order
	EXPECT_NE(a.Compare("ABC"), 0);
	EXPECT_EQ(a.CompareNoCase("ABC"), 0);
	// Ignoring case still gives an order and not just equality: 'c' sorts before 'D'.
	EXPECT_LT(a.CompareNoCase("ABD"), 0);
}
