// FConsoleScrollback: how texts join into logical lines, their colour prefixes by level, trimming,
// and the incremental formatting into display lines (with a counting stand-in text breaker).
#include <gtest/gtest.h>

#include <string>

#include "framework/console/output.h"
#include "framework/console/scrollback.h"

namespace
{
	// Rises by one for each text handed to the breaker, so a test that sets it to 0 before
	// FormatLines can read off how many logical lines were broken again.
	int BreakCalls = 0;

	// Breaks at line feeds and then every `width` bytes; width 0 means no limit.
	TDynArray<FBrokenLines> FakeBreak(FFont *, int width, const char *text, bool)
	{
		BreakCalls++;
		TDynArray<FBrokenLines> out;
		std::string rest = text;
		// Empty text gives no display line, and a line feed at the very end adds no empty one.
		while (!rest.empty())
		{
			size_t nl = rest.find('\n');
			std::string piece = rest.substr(0, nl);
			rest = nl == std::string::npos ? std::string() : rest.substr(nl + 1);
			// The body runs at least once, so an empty piece between two line feeds still becomes
			// a display line: "a\n\nb" gives "a", "" and "b".
			do
			{
				// Bytes are counted, colour prefix included: 12 bytes at width 8 give pieces of 8
				// and 4.
				size_t n = width > 0 ? std::min(piece.size(), (size_t)width) : piece.size();
				out.Push(FBrokenLines{(int32_t)n, FString(piece.substr(0, n).c_str())});
				piece.erase(0, n);
			} while (!piece.empty());
		}
		return out;
	}

	struct FFakeBreaker : FNullFontService
	{
		TDynArray<FBrokenLines> BreakLines(FFont *font, int width, const char *text, bool keep) override
		{
			return FakeBreak(font, width, text, keep);
		}
	} FakeBreaker;

	// The fake breaker ignores its font, so these made-up addresses only have to differ from each
	// other and from null. They must not be dereferenced.
	FFont *const FontA = reinterpret_cast<FFont *>(uintptr_t(0x1000));
	FFont *const FontB = reinterpret_cast<FFont *>(uintptr_t(0x2000));

	std::string Esc(char code)
	{
		// The code is appended at run time because a hex escape in a literal takes in every hex
		// digit after it: "\x1cB" would be one character.
		return std::string("\x1c") + code;
	}
	std::string LevelColor(int level)
	{
		// Colour numbers count up from 'A', so 20 becomes 'U'. The table is read at the time of
		// the call.
		return Esc(char('A' + PrintColors[level]));
	}

	class ScrollbackTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			FontService.Install(&FakeBreaker);
			BreakCalls = 0;
		}
		void TearDown() override { FontService.Install(nullptr); }

		std::string Line(unsigned i) const { return sb.Lines[i].GetText(); }
		std::string Display(unsigned i) const { return sb.BrokenLines[i].Text.GetText(); }

		FConsoleScrollback sb;
	};
} // namespace

TEST_F(ScrollbackTest, StartsEmptyAndUnformatted)
{
	EXPECT_EQ(0u, sb.Lines.Count);
	EXPECT_EQ(0, sb.AddMode);
	EXPECT_TRUE(sb.NeedsFullFormat);
	EXPECT_EQ(nullptr, sb.LastFont);
	EXPECT_EQ(-1, sb.LastWidth);
	// BrokenStart holds one entry more than there are lines, the last being the total of display
	// lines. An empty buffer therefore has the single entry 0.
	ASSERT_EQ(1u, sb.BrokenStart.Count);
	EXPECT_EQ(0, sb.BrokenStart[0]);
}

TEST_F(ScrollbackTest, UnfinishedTextIsContinuedByTheNext)
{
	sb.AddText(2, "Loading");
	// AddMode tells how the last text ended: 0 after a line feed, 1 without a line end, 2 after a
	// carriage return.
	EXPECT_EQ(1, sb.AddMode);
	sb.AddText(2, " done\n");
	EXPECT_EQ(0, sb.AddMode);
	ASSERT_EQ(1u, sb.Lines.Count);
	// The prefix is written once, at the start of the line, and the closing line feed is not
	// stored.
	EXPECT_EQ(Esc('B') + "Loading done", Line(0));
	EXPECT_TRUE(sb.LastLineChanged);

	sb.AddText(2, "next\n");
	ASSERT_EQ(2u, sb.Lines.Count);
	EXPECT_EQ(Esc('B') + "next", Line(1));
}

TEST_F(ScrollbackTest, CarriageReturnLineIsReplaced)
{
	sb.AddText(2, "10%\r");
	sb.AddText(2, "20%\r");
	ASSERT_EQ(1u, sb.Lines.Count);
	EXPECT_EQ(Esc('B') + "20%", Line(0));
	EXPECT_EQ(2, sb.AddMode);
	// The text after a carriage return replaces the line whatever its own ending is.
	sb.AddText(2, "finished\n");
	ASSERT_EQ(1u, sb.Lines.Count);
	EXPECT_EQ(Esc('B') + "finished", Line(0));
}

TEST_F(ScrollbackTest, ColourPrefixByLevel)
{
	struct Case
	{
		int Level;
		std::string Prefix;
	};
	// Levels 0, 1, 3 and 4 follow the table. The other levels tried here, negative and large ones
	// among them, expect a fixed letter.
	const Case cases[] = {
	    {0, LevelColor(0)}, {1, LevelColor(1)}, {2, Esc('B')},   {3, LevelColor(3)}, {4, LevelColor(4)},
	    {5, Esc('B')},      {127, Esc('B')},    {200, Esc('D')}, {-1, Esc('B')},     {1023, Esc('B')},
	};
	for (const Case &c : cases)
	{
		// A new buffer for each level keeps the cases from joining or replacing one another.
		FConsoleScrollback fresh;
		fresh.AddText(c.Level, "text\n");
		ASSERT_EQ(1u, fresh.Lines.Count);
		EXPECT_EQ(c.Prefix + "text", std::string(fresh.Lines[0].GetText())) << "level " << c.Level;
	}
}

TEST_F(ScrollbackTest, ColourFollowsTheTableAndContinuationKeepsIt)
{
	int saved = PrintColors[3];
	C_SetPrintColor(3, 20);
	sb.AddText(3, "alert ");
	sb.AddText(0, "more\n");
	// The table is global, so it is put back before the assertion, which leaves the test at once
	// when it fails.
	C_SetPrintColor(3, saved);
	ASSERT_EQ(1u, sb.Lines.Count);
	EXPECT_EQ(Esc('U') + "alert more", Line(0));
}

TEST_F(ScrollbackTest, InnerLineFeedsStayInOneLogicalLine)
{
	sb.AddText(2, "one\ntwo\n");
	ASSERT_EQ(1u, sb.Lines.Count);
	EXPECT_EQ(Esc('B') + "one\ntwo", Line(0));
	sb.FormatLines(FontA, 0);
	ASSERT_EQ(2, sb.BrokenCount);
	EXPECT_EQ(Esc('B') + "one", Display(0));
	EXPECT_EQ("two", Display(1));
}

TEST_F(ScrollbackTest, TrimDropsTheOldestAndForcesFullFormat)
{
	for (int i = 0; i < 128; i++)
	{
		sb.AddText(2, FString::MakeFormatted("line %d\n", i).GetText());
	}
	sb.FormatLines(FontA, 0);
	EXPECT_FALSE(sb.NeedsFullFormat);
	// Exactly 128 lines fit the limit, so nothing is dropped and the formatted lines stay valid.
	sb.TrimLines(128);
	EXPECT_FALSE(sb.NeedsFullFormat);
	EXPECT_EQ(128u, sb.Lines.Count);

	sb.AddText(2, "line 128\n");
	sb.TrimLines(128);
	ASSERT_EQ(128u, sb.Lines.Count);
	EXPECT_EQ(Esc('B') + "line 1", Line(0));
	EXPECT_EQ(Esc('B') + "line 128", Line(127));
	EXPECT_TRUE(sb.NeedsFullFormat);

	BreakCalls = 0;
	sb.FormatLines(FontA, 0);
	EXPECT_EQ(128, BreakCalls);
	EXPECT_EQ(128, sb.BrokenCount);
	EXPECT_EQ(Esc('B') + "line 1", Display(0));
	EXPECT_EQ(129u, sb.BrokenStart.Count);

	// A negative limit trims nothing, while 0 empties the buffer.
	sb.TrimLines(-1);
	EXPECT_EQ(128u, sb.Lines.Count);
	sb.TrimLines(0);
	EXPECT_EQ(0u, sb.Lines.Count);
}

TEST_F(ScrollbackTest, FormattingIsIncremental)
{
	sb.AddText(2, "aaaaaaaaaa\n"); // 12 bytes with the prefix: two display lines at width 8
	sb.AddText(2, "bb\n");
	sb.FormatLines(FontA, 8);
	EXPECT_EQ(2, BreakCalls);
	ASSERT_EQ(3, sb.BrokenCount);
	EXPECT_EQ(3u, sb.BrokenStart.Count);
	EXPECT_EQ(0, sb.BrokenStart[0]);
	EXPECT_EQ(2, sb.BrokenStart[1]);
	EXPECT_EQ(3, sb.BrokenStart[2]);

	BreakCalls = 0;
	sb.FormatLines(FontA, 8);
	EXPECT_EQ(0, BreakCalls);

	sb.AddText(2, "cc");
	sb.FormatLines(FontA, 8);
	EXPECT_EQ(1, BreakCalls);
	EXPECT_EQ(4, sb.BrokenCount);

	// The unfinished last line grows: only it is broken again.
	BreakCalls = 0;
	sb.AddText(2, "cccccccc\n");
	sb.FormatLines(FontA, 8);
	EXPECT_EQ(1, BreakCalls);
	ASSERT_EQ(5, sb.BrokenCount);
	// The prefix and ten letters make 12 bytes: the first 8 hold the prefix and six letters, the
	// other 4 the rest.
	EXPECT_EQ(Esc('B') + "cccccc", Display(3));
	EXPECT_EQ("cccc", Display(4));
	EXPECT_EQ(4u, sb.BrokenStart.Count);
	EXPECT_EQ(5, sb.BrokenStart[3]);
	EXPECT_FALSE(sb.LastLineChanged);
}

TEST_F(ScrollbackTest, ChangedLineFollowedByNewLinesIsNotLeftStale)
{
	sb.AddText(2, "Loading");
	sb.FormatLines(FontA, 0);
	sb.AddText(2, " done\n");
	// The new line arrives before the grown one is formatted again. Formatting only what was
	// appended would leave "Loading" on display.
	sb.AddText(2, "next\n");
	sb.FormatLines(FontA, 0);
	ASSERT_EQ(2, sb.BrokenCount);
	EXPECT_EQ(Esc('B') + "Loading done", Display(0));
	EXPECT_EQ(Esc('B') + "next", Display(1));
	EXPECT_EQ(3u, sb.BrokenStart.Count);
}

TEST_F(ScrollbackTest, NewFontOrWidthRebuildsEverything)
{
	for (int i = 0; i < 5; i++)
	{
		sb.AddText(2, "0123456789\n");
	}
	sb.FormatLines(FontA, 100);
	EXPECT_EQ(5, sb.BrokenCount);

	BreakCalls = 0;
	// Each line is 12 bytes with its prefix, so width 6 splits it in two where width 100 kept it
	// whole.
	sb.FormatLines(FontA, 6);
	EXPECT_EQ(5, BreakCalls);
	EXPECT_EQ(10, sb.BrokenCount);
	EXPECT_EQ(sb.Lines.Count + 1, sb.BrokenStart.Count);
	EXPECT_EQ(6, sb.LastWidth);

	BreakCalls = 0;
	sb.FormatLines(FontB, 6);
	EXPECT_EQ(5, BreakCalls);
	EXPECT_EQ(FontB, sb.LastFont);
	EXPECT_EQ(sb.Lines.Count + 1, sb.BrokenStart.Count);
}

TEST_F(ScrollbackTest, ClearEmptiesTheBufferAndTheDisplay)
{
	sb.AddText(2, "one\n");
	sb.AddText(2, "two\n");
	sb.FormatLines(FontA, 0);
	sb.Clear();
	EXPECT_EQ(0u, sb.Lines.Count);
	EXPECT_TRUE(sb.NeedsFullFormat);
	sb.FormatLines(FontA, 0);
	EXPECT_EQ(0, sb.BrokenCount);
	ASSERT_EQ(1u, sb.BrokenStart.Count);
	EXPECT_EQ(0, sb.BrokenStart[0]);

	// An unfinished line before the clear leaves nothing to continue: a new line gets its colour.
	sb.AddText(2, "partial");
	sb.Clear();
	// Level 200 gives another letter than level 2, so the prefix shows that this line did not
	// continue "partial".
	sb.AddText(200, "fresh\n");
	ASSERT_EQ(1u, sb.Lines.Count);
	EXPECT_EQ(Esc('D') + "fresh", Line(0));
}

TEST_F(ScrollbackTest, WithoutATextBreakerEachLineIsOneDisplayLine)
{
	FontService.Install(nullptr);
	sb.AddText(2, "one\ntwo\n");
	sb.FormatLines(nullptr, 10);
	// The inner line feed stays in the text instead of splitting it as the fake breaker does.
	ASSERT_EQ(1, sb.BrokenCount);
	EXPECT_EQ(Esc('B') + "one\ntwo", Display(0));
}
