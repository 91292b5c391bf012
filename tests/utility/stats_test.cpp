// Statistics pages (toggling by name, listing, stacking on the screen, the "stat" command body)
// and system time (the checked formatter, the clock with the "setdate" offset, "getdate").
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "framework/utility/stats.h"

namespace
{
	// Output from separate print calls is joined here, so a test can compare a whole listing at
	// once.
	std::string Printed;
	int Capture(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	// Constructing a page is enough to enter it in the list that Find, ListAll and DrawActive use.
	// It starts inactive.
	class TextPage : public FStat
	{
	public:
		TextPage(const char *name, const char *text) : FStat(name), Text(text) {}
		FString GetText() override { return Text; }
		FString Text;
	};

	struct DrawnText
	{
		int x, y;
		std::string text;
		int width, height;
	};

	// At scale 2, the 1280 by 800 screen becomes a virtual area of 640 by 400, and positions are
	// given in that area.
	class RecordingDrawer : public FStatDrawer
	{
	public:
		int GetWidth() override { return 1280; }
		int GetHeight() override { return 800; }
		int GetTextScale() override { return Scale; }
		int GetFontHeight() override { return 9; }
		void DrawText(int x, int y, const char *text, int width, int height) override
		{
			Drawn.push_back({x, y, text, width, height});
		}
		int Scale = 2;
		std::vector<DrawnText> Drawn;
	};

	class StatsTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			OldHook = SetPrintStringHook(Capture);
			Printed.clear();
		}
		void TearDown() override { SetPrintStringHook(OldHook); }
		PrintStringFunc OldHook = nullptr;
	};

	// This builds an argument array whose entry 0 is the command name. Only pointers are stored,
	// so strings that are not literals must outlive the result.
	std::vector<const char *> Args(std::initializer_list<const char *> list)
	{
		return std::vector<const char *>(list);
	}
} // namespace

TEST_F(StatsTest, ToggleByNameIgnoresCase)
{
	TextPage page("test_fps", "60 fps");
	EXPECT_FALSE(page.Active);
	EXPECT_EQ(FStat::Find("TEST_FPS"), &page);
	FStat::ToggleByName("Test_Fps");
	EXPECT_TRUE(page.Active);
	FStat::ToggleByName("test_fps");
	EXPECT_FALSE(page.Active);
	// Unlike a toggle, this sets the given state whatever it was before. Successful changes print
	// nothing.
	FStat::SetActiveByName("TEST_FPS", true);
	EXPECT_TRUE(page.Active);
	EXPECT_EQ(Printed, "");

	FStat::ToggleByName("nosuchpage");
	FStat::SetActiveByName("nosuchpage", true);
	EXPECT_EQ(Printed, "Unknown stat: nosuchpage\nUnknown stat: nosuchpage\n");
	EXPECT_EQ(FStat::Find("nosuchpage"), nullptr);
}

TEST_F(StatsTest, ListAndCommand)
{
	TextPage first("test_first", "a"), second("test_second", "b");
	first.Active = true;
	// The newest page heads the list.
	ASSERT_EQ(FStat::First(), &second);
	FStat::ListAll();
	// A star marks an active page, and a blank keeps the inactive names aligned.
	EXPECT_EQ(Printed, "Available stats:\n  test_second\n *test_first\n");

	Printed.clear();
	std::vector<const char *> toggle = Args({"stat", "TEST_SECOND"});
	StatCommand(int(toggle.size()), toggle.data());
	EXPECT_TRUE(second.Active);
	EXPECT_EQ(Printed, "");

	// Anything but exactly one name prints the usage line and the list, and changes no page: both
	// still carry their star.
	for (std::vector<const char *> bad : {Args({"stat"}), Args({"stat", "a", "b"})})
	{
		Printed.clear();
		StatCommand(int(bad.size()), bad.data());
		EXPECT_EQ(Printed, "Usage: stat <statistics>\nAvailable stats:\n *test_second\n *test_first\n");
	}
}

// The first active page of the list stands lowest; each later one stacks directly above it.
TEST_F(StatsTest, ActivePagesStackUpFromTheBottom)
{
	// Declaration order matters here. The newest page comes first in the list, so the last one
	// declared stands lowest. The inactive page is skipped, and the active page with empty text is
	// neither drawn nor given any space.
	TextPage top("test_top", "one\ntwo\n"), skipped("test_off", "x"), empty("test_empty", ""),
	    bottom("test_bottom", "a\nb\nc");
	top.Active = true;
	empty.Active = true;
	bottom.Active = true;

	RecordingDrawer drawer;
	FStat::DrawActive(&drawer);
	ASSERT_EQ(drawer.Drawn.size(), 2u);
	// 800 / 2 = 400; three lines of 10 pixels, then two more (the final line break opens none).
	EXPECT_EQ(drawer.Drawn[0].text, "a\nb\nc");
	// A line takes the font height of 9 plus 1, so three lines start at 400 - 30 = 370 and the
	// next two at 370 - 20 = 350.
	EXPECT_EQ(drawer.Drawn[0].y, 370);
	EXPECT_EQ(drawer.Drawn[1].text, "one\ntwo\n");
	EXPECT_EQ(drawer.Drawn[1].y, 350);
	for (const DrawnText &d : drawer.Drawn)
	{
		EXPECT_EQ(d.x, 2);
		EXPECT_EQ(d.width, 640);
		EXPECT_EQ(d.height, 400);
	}

	// A null drawer is accepted and nothing is drawn.
	FStat::DrawActive(nullptr);
	// A scale of 0 is treated as 1, so the area is the full 800 pixels high and the three lowest
	// lines start at 800 - 30 = 770.
	drawer.Scale = 0;
	drawer.Drawn.clear();
	FStat::DrawActive(&drawer);
	ASSERT_EQ(drawer.Drawn.size(), 2u);
	EXPECT_EQ(drawer.Drawn[0].y, 770);
}

TEST(SystemTime, FormatAcceptsWholeConversions)
{
	// The expected texts depend on the time zone, so it is fixed first; tzset makes the C library
	// take up the changed variable.
	setenv("TZ", "UTC", 1);
	tzset();
	// 1970 has 365 days, so 366 days after its start is 2 January 1971.
	EXPECT_EQ(SystemTime_Format("%Y-%m-%d at %H:%M:%S, 100%%", 86400 * 366), "1971-01-02 at 00:00:00, 100%");
	// Percent signs are paired from the left: two pairs give two signs, and the k after them is
	// ordinary text.
	EXPECT_EQ(SystemTime_Format("%%%%k", 0), "%%k");
	EXPECT_EQ(SystemTime_Format("", 0), "");
	// Negative timestamps are times before 1970.
	EXPECT_EQ(SystemTime_Format("%Y", -86400 * 365), "1969");
}

namespace
{
	int AbortReason;
	std::string AbortMessage;
	// Throwing an int keeps control from returning to the formatter, and it cannot be mistaken for
	// the CRecoverableError raised when no hook is set.
	void RecordAbort(int reason, const char *message)
	{
		AbortReason = reason;
		AbortMessage = message;
		throw 1;
	}
} // namespace

TEST(SystemTime, FormatAbortsOnBadSpecifiers)
{
	struct Case
	{
		const char *format;
		const char *named;
	};
	// The message names the percent sign and the one character after it, so "%Ey" is reported as
	// "%E" and "%5d" as "%5". In "%%%" the first two signs pair up and the third stands alone. A
	// valid conversion earlier in the format does not help.
	const Case cases[] = {
	    {"%Y %k", "%k"}, {"%Ey", "%E"}, {"%Y-%", "%"}, {"%%%", "%"}, {"%5d", "%5"}, {"%Od", "%O"},
	};
	for (const Case &c : cases)
	{
		const std::string expected =
		    std::string("'") + c.named + "' is not a valid format specifier of SystemTime.Format()";
		try
		{
			SystemTime_Format(c.format, 0);
			ADD_FAILURE() << c.format << " was accepted";
		}
		catch (const CRecoverableError &err)
		{
			EXPECT_EQ(std::string(err.what()), expected);
		}

		// With a hook installed, the same message goes to the hook with reason 7 instead of being
		// raised directly.
		ScriptAbortHook = RecordAbort;
		// Clearing the reason keeps the value of an earlier row from satisfying the check.
		AbortReason = 0;
		EXPECT_THROW(SystemTime_Format(c.format, 0), int);
		EXPECT_EQ(AbortReason, 7);
		EXPECT_EQ(AbortMessage, expected);
		// The next row first expects the exception without a hook, so the hook has to be removed
		// again.
		ScriptAbortHook = nullptr;
	}
}

TEST_F(StatsTest, SetDateShiftsNowAndGetDate)
{
	setenv("TZ", "UTC", 1);
	tzset();
	struct Case
	{
		std::vector<const char *> args;
		const char *printed;
	};
	// The shape is checked before the values: a missing or extra colon gives the usage line, while
	// "8:00:" has both colons and fails on its empty seconds. A leading zero means octal, so "08"
	// and "09" are refused although "01" passes.
	const Case refused[] = {
	    {Args({"setdate"}), "setdate HH:MM:SS DD-MM-YYYY: Set the current date\n"},
	    {Args({"setdate", "12:00:00"}), "setdate HH:MM:SS DD-MM-YYYY: Set the current date\n"},
	    {Args({"setdate", "12:00", "01-01-2000"}), "setdate HH:MM:SS DD-MM-YYYY: Set the current date\n"},
	    {Args({"setdate", "12:00:00:", "01-01-2000"}), "setdate HH:MM:SS DD-MM-YYYY: Set the current date\n"},
	    {Args({"setdate", "08:00:00", "01-01-2000"}), "Invalid hour\n"},
	    {Args({"setdate", "8:x:00", "01-01-2000"}), "Invalid minutes\n"},
	    {Args({"setdate", "8:00:", "01-01-2000"}), "Invalid seconds\n"},
	    {Args({"setdate", "8:00:00", "1.5-01-2000"}), "Invalid day\n"},
	    {Args({"setdate", "8:00:00", "01-09-2000"}), "Invalid month\n"},
	    {Args({"setdate", "8:00:00", "01-01-"}), "Invalid year\n"},
	};
	const int before = SystemTime_Now();
	for (const Case &c : refused)
	{
		Printed.clear();
		SetDateCommand(int(c.args.size()), c.args.data());
		EXPECT_EQ(Printed, c.printed) << c.args.size();
	}
	// Refused commands must leave the clock alone; two seconds are allowed for the running time.
	EXPECT_NEAR(SystemTime_Now(), before, 2);

	// 8 o'clock on 1 January 2000; day 40 of January is 9 February.
	struct Accepted
	{
		std::vector<const char *> args;
		int64_t when;
		const char *shown;
	};
	// The third row shows the number prefixes: 0x10 is hour 16 and 010 is day 8. Each row gives
	// the full date, so a new command must replace the earlier offset and not add to it.
	const Accepted accepted[] = {
	    {Args({"setdate", "8:00:00", "01-01-2000"}), 946713600, "08:00:0? 01-01-2000\n\n"},
	    {Args({"setdate", "12:30:00", "40-1-2000"}), 950099400, "12:30:0? 09-02-2000\n\n"},
	    {Args({"setdate", "0x10:0:0", "010-1-2001"}), 978969600, "16:00:0? 08-01-2001\n\n"},
	};
	for (const Accepted &a : accepted)
	{
		Printed.clear();
		SetDateCommand(int(a.args.size()), a.args.data());
		EXPECT_EQ(Printed, "");
		EXPECT_NEAR(SystemTime_Now(), double(a.when), 2);
		GetDateCommand();
		// The sizes must match before the loop indexes both texts together.
		ASSERT_EQ(Printed.size(), strlen(a.shown));
		for (size_t i = 0; i < Printed.size(); i++)
		{
			// A question mark stands for the last digit of the seconds, which may advance between
			// setting and printing.
			if (a.shown[i] != '?')
			{
				EXPECT_EQ(Printed[i], a.shown[i]) << Printed;
			}
		}
	}

	// Back to the real date, written without leading zeros (they would read as octal).
	const time_t now = time(nullptr);
	struct tm local;
	localtime_r(&now, &local);
	const std::string clock = std::to_string(local.tm_hour) + ":" + std::to_string(local.tm_min) + ":" +
	                          std::to_string(local.tm_sec);
	const std::string today = std::to_string(local.tm_mday) + "-" + std::to_string(local.tm_mon + 1) + "-" +
	                          std::to_string(local.tm_year + 1900);
	std::vector<const char *> reset = Args({"setdate", clock.c_str(), today.c_str()});
	// The offset outlives the test, so setting the current date brings it back to about zero for
	// whatever runs next.
	SetDateCommand(3, reset.data());
	EXPECT_NEAR(SystemTime_Now(), double(time(nullptr)), 2);
}

// The requested hour is shown even when the date lies on the other side of a daylight-saving
// change from today, whichever season today is in.
TEST_F(StatsTest, SetDateCorrectsForDaylightSaving)
{
	// This zone is one hour ahead of UTC, with summer time from the last Sunday of March to the
	// last Sunday of October.
	setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
	tzset();
	// With one date in each season, one of them lies across the change from today whenever the
	// test runs.
	for (const char *date : {"1-7-2000", "1-1-2000"})
	{
		std::vector<const char *> args = Args({"setdate", "12:00:00", date});
		SetDateCommand(int(args.size()), args.data());
		Printed.clear();
		GetDateCommand();
		// Only hours and minutes are compared, since the seconds keep running.
		EXPECT_EQ(Printed.substr(0, 5), "12:00") << date;
	}
	// The zone goes back to UTC before the clock is read, so the reset below is written and
	// interpreted in the same zone.
	setenv("TZ", "UTC", 1);
	tzset();
	const time_t now = time(nullptr);
	struct tm local;
	localtime_r(&now, &local);
	const std::string clock = std::to_string(local.tm_hour) + ":" + std::to_string(local.tm_min) + ":" +
	                          std::to_string(local.tm_sec);
	const std::string today = std::to_string(local.tm_mday) + "-" + std::to_string(local.tm_mon + 1) + "-" +
	                          std::to_string(local.tm_year + 1900);
	std::vector<const char *> reset = Args({"setdate", clock.c_str(), today.c_str()});
	SetDateCommand(3, reset.data());
}
