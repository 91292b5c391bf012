// The "bots" statistics page shows the cost of one tic: the bot manager's tic, which runs before
// the tic's thinkers, starts every measure of it from zero.
#include <gtest/gtest.h>

#include "framework/utility/stats.h"
#include "game/bots.h"

namespace
{
	TEST(BotStatsPage, EachTicStartsTheThinkSupportAndItemCountsAgain)
	{
		FStat *page = FStat::Find("bots");
		ASSERT_NE(page, nullptr);
		FBotManager &manager = BotManager();
		manager.thinkTime = 0.002;
		manager.supportTime = 0.0015;
		manager.itemsOffered = 12;
		EXPECT_STREQ(page->GetText().GetText(), "think = 02.0 ms  support = 01.5 ms  wtg = 12");
		// Outside a level the queue has nothing to do, but the counts still start again.
		manager.Tick(nullptr);
		EXPECT_STREQ(page->GetText().GetText(), "think = 00.0 ms  support = 00.0 ms  wtg = 0");
	}
} // namespace
