// The console commands of the foundation's services run their bodies through the executor:
// "rngseed", "stat", "getdate", and "setdate", which game data may not run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "commandtest.h"
#include "framework/utility/random.h"
#include "framework/utility/stats.h"

namespace
{
	class FoundationCommands : public CommandTest::Fixture
	{
	};

	// A minimal statistics page; constructing one is enough for "stat" to find it by name.
	class OnePage : public FStat
	{
	public:
		OnePage() : FStat("test_page") {}
		FString GetText() override { return "x"; }
	};
} // namespace

TEST_F(FoundationCommands, RngSeed)
{
	// The number is read up to the first character that is no digit, so "12abc" gives the seed 12.
	ExecuteCommandText("rngseed set 12abc");
	EXPECT_EQ(TakePrinted(), "Static rngseed 12 will be set for next game\n");
	EXPECT_TRUE(use_staticrng);
	EXPECT_EQ(staticrngseed, 12u);
	ExecuteCommandText("rngseed clear");
	EXPECT_FALSE(use_staticrng);
	EXPECT_EQ(TakePrinted(), "Static rngseed cleared\n");
}

TEST_F(FoundationCommands, Stat)
{
	OnePage page;
	// The name was given in lower case, so this also checks that the lookup ignores case.
	ExecuteCommandText("stat TEST_PAGE");
	EXPECT_TRUE(page.Active);
	ExecuteCommandText("stat nosuch");
	EXPECT_EQ(TakePrinted(), "Unknown stat: nosuch\n");
	ExecuteCommandText("stat");
	// The star stands before the page switched on above. Only the start of the listing is
	// compared, so other text may follow it.
	EXPECT_NE(TakePrinted().find("Usage: stat <statistics>\nAvailable stats:\n *test_page\n"),
	          std::string::npos);
}

TEST_F(FoundationCommands, DateCommands)
{
	const int before = SystemTime_Now();
	ExecuteCommandText("getdate");
	const std::string shown = TakePrinted();
	// The time shown varies, so only its length is checked: 19 characters and two line feeds make
	// 21.
	EXPECT_EQ(shown.size(), strlen("HH:MM:SS DD-MM-YYYY\n\n")) << shown;

	// Refused while unsafe: the date stays.
	{
		// The guard lasts for this block only, so the later setdate is not refused for the same
		// reason.
		FUnsafeContextGuard unsafe(true);
		ExecuteCommandText("setdate 1:00:00 1-1-1999");
	}
	EXPECT_NE(TakePrinted().find("Cannot execute unsafe command"), std::string::npos);
	// The margin of 2 allows for time passing during the test.
	EXPECT_NEAR(SystemTime_Now(), before, 2);

	// A time without a date changes nothing and prints the usage line.
	ExecuteCommandText("setdate 8:00");
	EXPECT_EQ(TakePrinted(), "setdate HH:MM:SS DD-MM-YYYY: Set the current date\n");
}
