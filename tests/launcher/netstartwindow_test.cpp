// The network start window in process, under SDL's dummy video driver: its progress text, the
// wait that a callback ends, a callback's error raised after the loop, and the exit request
// when the window is closed.
#include "framework/launcher/netstartwindow.h"

#include "framework/console/utilitycommands.h"
#include "widgets/core/widgetresources.h"
#include "widgets/core/widgetstyle.h"

#include <gtest/gtest.h>

#include "widgetfixture.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace
{
	// Checks the single shared start window: ShowWaiting creates it or replaces its message,
	// RunWaitLoop polls a callback until it answers true, and HideWaiting removes it. The instance
	// can outlive a test's body, so teardown hides it before the base fixture's own teardown and
	// the next test starts with none. The loop can also end in an exception, either one the
	// callback threw or the exit event of a closed window.
	class NetStart : public widgettest::WidgetFixture
	{
	protected:
		void SetUp() override { WidgetFixture::SetUp(); }
		void TearDown() override
		{
			// This also runs after the test whose callback has already hidden the window, so
			// hiding must accept that there is none.
			NetStartWindow::HideWaiting();
			WidgetFixture::TearDown();
		}
	};

	TEST_F(NetStart, ProgressShowsOnlyChangesAgainstAMaximumAboveOne)
	{
		EXPECT_FALSE(NetStartWindow::RunWaitLoop([](void *) { return true; }, nullptr)) << "no window yet";
		NetStartWindow::ShowWaiting("Waiting for players", 1);
		NetStartWindow *window = NetStartWindow::GetInstance();
		ASSERT_NE(window, nullptr);
		NetStartWindow::SetWaitingProgress(1);
		EXPECT_EQ(window->GetProgressText(), "") << "a maximum of 1 shows no progress";
		NetStartWindow::ShowWaiting("Waiting for 4 players", 4);
		EXPECT_EQ(NetStartWindow::GetInstance(), window) << "one window, its message replaced";
		EXPECT_EQ(window->GetMessageText(), "Waiting for 4 players");
		NetStartWindow::SetWaitingProgress(0);
		EXPECT_EQ(window->GetProgressText(), "");
		// Progress 0 left the text empty; the step from 0 to 1 under a maximum of 4 writes 1/4.
		NetStartWindow::SetWaitingProgress(1);
		EXPECT_EQ(window->GetProgressText(), "1/4");
	}

	TEST_F(NetStart, ACallbackThatAnswersTrueEndsTheWaitAtTheFirstPoll)
	{
		NetStartWindow::ShowWaiting("Waiting", 2);
		int calls = 0;
		const auto start = std::chrono::steady_clock::now();
		EXPECT_TRUE(NetStartWindow::RunWaitLoop(
		    [](void *data)
		    {
			    ++*static_cast<int *>(data);
			    return true;
		    },
		    &calls));
		const double seconds =
		    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		EXPECT_EQ(calls, 1);
		// The bound sits 50 ms under the half second to allow for timer slack.
		EXPECT_GE(seconds, 0.45) << "the first poll comes after half a second";
	}

	TEST_F(NetStart, ACallbacksErrorIsRaisedAfterTheLoop)
	{
		NetStartWindow::ShowWaiting("Waiting", 2);
		int calls = 0;
		try
		{
			NetStartWindow::RunWaitLoop(
			    [](void *data)
			    {
				    int &n = *static_cast<int *>(data);
				    // The first poll throws and the second, with n at 2, answers true, which lets
				    // the loop finish and raise the kept error.
				    if (++n == 1) throw std::runtime_error("lost the connection");
				    // The window goes once the loop is over, not under it.
				    NetStartWindow::HideWaiting();
				    return true;
			    },
			    &calls);
			ADD_FAILURE() << "the error was lost";
		}
		catch (const std::runtime_error &error)
		{
			EXPECT_STREQ(error.what(), "lost the connection");
		}
		EXPECT_EQ(calls, 2) << "the loop went on after the error";
		EXPECT_EQ(NetStartWindow::GetInstance(), nullptr);
	}

	TEST_F(NetStart, ClosingTheWindowIsTheExitRequest)
	{
		NetStartWindow::ShowWaiting("Waiting", 2);
		SDL_Event close;
		std::memset(&close, 0, sizeof(close));
		close.type = SDL_WINDOWEVENT;
		close.window.event = SDL_WINDOWEVENT_CLOSE;
		// The event has to carry this window's own SDL id, and it is queued before the loop starts
		// so that the loop finds it.
		close.window.windowID =
		    SDL_GetWindowID(static_cast<SDL_Window *>(NetStartWindow::GetInstance()->GetNativeHandle()));
		SDL_PushEvent(&close);
		try
		{
			// The callback never answers true, so the close event is what has to end this wait.
			NetStartWindow::RunWaitLoop([](void *) { return false; }, nullptr);
			ADD_FAILURE() << "the wait returned";
		}
		catch (const CExitEvent &exit)
		{
			EXPECT_EQ(exit.ExitCode, 0);
		}
		EXPECT_NE(NetStartWindow::GetInstance(), nullptr)
		    << "closing ends the wait, the window stays until hidden";
	}
} // namespace
