// FNotifyBufferBase: joining and replacing lines, the line cap, ageing with the tic count driven
// by the test, and RemoveLines' bounds. A stand-in font and text breaker take the 2D drawer's place.
#include <gtest/gtest.h>

#include <string>

#include "framework/utility/systemclock.h"
#include "framework/console/notifybuffer.h"
#include "framework/utility/printf.h"
#include "framework/console/scrollback.h"

namespace
{
	// Breaks at line feeds and every `width` bytes.
	TDynArray<FBrokenLines> FakeBreak(FFont *, int width, const char *text, bool)
	{
		// Line feeds are dropped and empty pieces are never pushed, so "\n" alone gives no lines
		// at all. The width has to be above 0, since the inner loop removes that many bytes at a
		// time.
		TDynArray<FBrokenLines> out;
		std::string rest = text;
		while (!rest.empty())
		{
			size_t nl = rest.find('\n');
			std::string piece = rest.substr(0, nl);
			// Without a line feed the rest becomes empty. Using npos + 1 instead would wrap to 0,
			// keep the whole text and loop forever.
			rest = nl == std::string::npos ? std::string() : rest.substr(nl + 1);
			while (!piece.empty())
			{
				// The width counts bytes here: "abcdefgh" at width 5 gives "abcde" and then "fgh".
				size_t n = std::min(piece.size(), (size_t)width);
				out.Push(FBrokenLines{(int32_t)n, FString(piece.substr(0, n).c_str())});
				piece.erase(0, n);
			}
		}
		return out;
	}

	int FakeHeight(FFont *)
	{
		return 10;
	}

	struct FFakeFonts : FNullFontService
	{
		TDynArray<FBrokenLines> BreakLines(FFont *font, int width, const char *text, bool keep) override
		{
			return FakeBreak(font, width, text, keep);
		}
		int Height(FFont *font) override { return FakeHeight(font); }
	} FakeFonts;

	FFont *const Font = reinterpret_cast<FFont *>(uintptr_t(0x1000));

	class FTestNotify : public FNotifyBufferBase
	{
	public:
		// Layout and lifetime come from the fields below, so a test can change them between two
		// prints.
		void Print(int printlevel, const FString &text) override
		{
			AddLines(printlevel, Font, text, Width, MaxLines, Seconds);
		}
		void RemoveLines(int keep) override
		{
			// Counting in the override shows whether the base class trims through the virtual
			// call.
			RemoveCalls++;
			FNotifyBufferBase::RemoveLines(keep);
		}
		void DrawLines() override {}

		int Width = 40;
		int MaxLines = 0;
		float Seconds = 1.5f;
		int RemoveCalls = 0;
	};

	class NotifyTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			FontService.Install(&FakeFonts);
			// The tic rate is a global, so TearDown puts the old value back for other tests.
			OldRate = GameTicRate;
			GameTicRate = 2; // 1.5 seconds make a lifetime of exactly 3 tics
		}
		void TearDown() override
		{
			FontService.Install(nullptr);
			GameTicRate = OldRate;
		}

		std::string Text(unsigned i) const { return nb.Lines[i].Text.GetText(); }

		int OldRate = 0;
		FTestNotify nb;
	};
} // namespace

TEST_F(NotifyTest, LineFieldsFromTheAddedText)
{
	// The option bit is stripped from the word, so the line's level is 3. Its lifetime is 1.5
	// seconds * 2 tics = 3.
	nb.Print(PRINT_NONOTIFY | 3, "hello\n");
	ASSERT_EQ(1u, nb.Lines.Count);
	EXPECT_EQ("hello", Text(0));
	EXPECT_EQ(3, nb.Lines[0].Level);
	EXPECT_EQ(3, nb.Lines[0].Lifetime);
	EXPECT_EQ(0, nb.Lines[0].Age);
	EXPECT_EQ(10, nb.LineHeight);
	EXPECT_EQ(0, nb.NextLineMode);
}

TEST_F(NotifyTest, UnfinishedTextJoinsOnlyAtTheSameLevel)
{
	nb.Print(2, "Picked up ");
	// NextLineMode tells how the next text is placed: 0 starts a line after a line feed, 1 joins
	// unfinished text, and 2 replaces a line that ended in a carriage return.
	EXPECT_EQ(1, nb.NextLineMode);
	nb.Print(2, "a shotgun\n");
	ASSERT_EQ(1u, nb.Lines.Count);
	EXPECT_EQ("Picked up a shotgun", Text(0));

	nb.Print(2, "first ");
	// The level differs from that of the unfinished line, so a new line starts and "first " keeps
	// its trailing space.
	nb.Print(3, "second\n");
	ASSERT_EQ(3u, nb.Lines.Count);
	EXPECT_EQ("first ", Text(1));
	EXPECT_EQ("second", Text(2));
	EXPECT_EQ(3, nb.Lines[2].Level);
}

TEST_F(NotifyTest, CarriageReturnLineIsReplaced)
{
	nb.Print(2, "before\n");
	nb.Print(2, "10%\r");
	EXPECT_EQ(2, nb.NextLineMode);
	// Unlike joining, replacing does not need the same level: level 4 overwrites level 2, and the
	// last print sets it back to 2.
	nb.Print(4, "20%\r");
	nb.Print(2, "done\n");
	ASSERT_EQ(2u, nb.Lines.Count);
	EXPECT_EQ("before", Text(0));
	EXPECT_EQ("done", Text(1));
	EXPECT_EQ(2, nb.Lines[1].Level);
}

TEST_F(NotifyTest, LongTextBreaksAndAJoinRewritesTheLastLine)
{
	nb.Width = 5;
	nb.Print(2, "abcdefgh");
	ASSERT_EQ(2u, nb.Lines.Count);
	EXPECT_EQ("abcde", Text(0));
	EXPECT_EQ("fgh", Text(1));

	// "fgh" and "ijklm" make "fghijklm", which breaks into "fghij" and "klm". "abcde" is already
	// complete and stays as it is.
	nb.Print(2, "ijklm\n");
	// The last line's text and the new one are broken together; the first piece overwrites it.
	ASSERT_EQ(3u, nb.Lines.Count);
	EXPECT_EQ("abcde", Text(0));
	EXPECT_EQ("fghij", Text(1));
	EXPECT_EQ("klm", Text(2));
}

TEST_F(NotifyTest, LineCapRemovesTheOldestFirst)
{
	nb.MaxLines = 4;
	for (int i = 1; i <= 5; i++)
	{
		nb.Print(2, FString::MakeFormatted("line %d\n", i));
	}
	ASSERT_EQ(4u, nb.Lines.Count);
	EXPECT_EQ("line 2", Text(0));
	EXPECT_EQ("line 5", Text(3));
	EXPECT_EQ(5, nb.RemoveCalls); // through the virtual operation, once per appended line
}

TEST_F(NotifyTest, NoFontOrNoLinesAddsNothing)
{
	// With a null font the call returns without touching the lines or the join mode.
	nb.AddLines(2, nullptr, "ignored\n", 40, 0, 1.f);
	EXPECT_EQ(0u, nb.Lines.Count);
	EXPECT_EQ(0, nb.NextLineMode);
	// The breaker returns no pieces for a lone line feed, so there is nothing to append.
	nb.Print(2, "\n");
	EXPECT_EQ(0u, nb.Lines.Count);
}

TEST_F(NotifyTest, ZeroLifetimeExpiresAtTheNextAgeing)
{
	nb.Seconds = 0;
	nb.Print(2, "flash\n");
	ASSERT_EQ(1u, nb.Lines.Count);
	EXPECT_EQ(0, nb.Lines[0].Lifetime);
	// A lifetime of 0 still lets the line exist until the next ageing.
	nb.AgeLines();
	EXPECT_EQ(0u, nb.Lines.Count);
	// Removing the line sets the offset to one line height, so the remaining text can glide up
	// instead of jumping.
	EXPECT_EQ(10, nb.TopOffset);
}

TEST_F(NotifyTest, ExpiredLinesGoOnlyFromTheFront)
{
	// The lifetime is fixed when a line is added, so changing Seconds afterwards affects only
	// later lines: 5 * 2 = 10 tics here, 3 for the next.
	nb.Seconds = 5; // 10 tics
	nb.Print(2, "old\n");
	nb.Seconds = 1.5f; // 3 tics
	nb.Print(2, "young\n");

	for (int tic = 1; tic <= 3; tic++)
	{
		nb.AgeLines();
	}
	// The younger line has expired, but the older one in front of it is still alive.
	ASSERT_EQ(2u, nb.Lines.Count);
	EXPECT_EQ(3, nb.Lines[1].Age);

	// Brings the age of both lines to 9, one short of the older line's lifetime.
	for (int tic = 4; tic < 10; tic++)
	{
		nb.AgeLines();
	}
	EXPECT_EQ(2u, nb.Lines.Count);
	nb.AgeLines(); // tic 10: both go at once
	EXPECT_EQ(0u, nb.Lines.Count);
}

TEST_F(NotifyTest, ThreeTicLineGoesAtTheThirdAgeing)
{
	nb.Print(2, "short\n");
	nb.AgeLines();
	nb.AgeLines();
	EXPECT_EQ(1u, nb.Lines.Count);
	nb.AgeLines();
	EXPECT_EQ(0u, nb.Lines.Count);
}

TEST_F(NotifyTest, TopOffsetGlidesBackOnePixelPerTic)
{
	nb.Seconds = 0;
	nb.Print(2, "a\n");
	nb.AgeLines();
	// The tic that removes the line leaves the full 10; the glide starts with the next one.
	EXPECT_EQ(10, nb.TopOffset);
	nb.AgeLines();
	EXPECT_EQ(9, nb.TopOffset);
	// More steps than the 9 pixels left, to show that the offset stops at 0.
	for (int i = 0; i < 20; i++)
	{
		nb.AgeLines();
	}
	EXPECT_EQ(0, nb.TopOffset);

	// A negative offset moves up towards 0 by the same single step.
	nb.TopOffset = -2;
	nb.AgeLines();
	EXPECT_EQ(-1, nb.TopOffset);
}

TEST_F(NotifyTest, RemoveLinesBounds)
{
	for (int i = 0; i < 3; i++)
	{
		nb.Print(2, "x\n");
	}
	// A negative count, the current count and a larger one all leave the lines alone.
	nb.RemoveLines(-1);
	EXPECT_EQ(3u, nb.Lines.Count);
	nb.RemoveLines(3);
	EXPECT_EQ(3u, nb.Lines.Count);
	nb.RemoveLines(7);
	EXPECT_EQ(3u, nb.Lines.Count);
	nb.Print(2, "newest\n");
	// The count says how many of the newest lines stay, so the three older ones go.
	nb.RemoveLines(1);
	ASSERT_EQ(1u, nb.Lines.Count);
	EXPECT_EQ("newest", Text(0));
	nb.RemoveLines(0);
	EXPECT_EQ(0u, nb.Lines.Count);
}

TEST_F(NotifyTest, ClearDropsAllLines)
{
	nb.Print(2, "a\n");
	nb.Print(2, "b\n");
	// Clear does not wait for lifetimes: both lines still had tics left.
	nb.Clear();
	EXPECT_EQ(0u, nb.Lines.Count);
}
