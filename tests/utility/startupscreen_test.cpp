// The network progress forwarders reach the current start-up screen's operations; the base
// screen does nothing, and without a screen nothing happens.
#include <gtest/gtest.h>

#include <string>

#include "framework/utility/startupscreen.h"

namespace
{
	// Each call appends its name and arguments to one string, so a single comparison checks both
	// the values and the order.
	class RecordingScreen : public FStartupScreen
	{
	public:
		void NetInit(const char *message, int numplayers) override
		{
			Log += std::string("init ") + message + " " + std::to_string(numplayers) + ";";
		}
		void NetProgress(int count) override { Log += "progress " + std::to_string(count) + ";"; }
		bool NetLoop(bool (*callback)(void *), void *userdata) override
		{
			Log += "loop;";
			// The loop ends only when the callback returns true, so the callback must reach that
			// point by itself.
			while (!callback(userdata))
			{
			}
			return true;
		}
		void NetDone() override { Log += "done;"; }
		std::string Log;
	};

	bool CountToThree(void *data)
	{
		// This is true only when the count lands exactly on 3; a further call would make it 4.
		return ++*static_cast<int *>(data) == 3;
	}
} // namespace

TEST(StartupScreen, ForwardersReachTheScreen)
{
	RecordingScreen screen;
	StartupScreen = &screen;
	StartupNetInit("Waiting for players", 4);
	StartupNetProgress(2);
	int calls = 0;
	EXPECT_TRUE(StartupNetLoop(CountToThree, &calls));
	EXPECT_EQ(calls, 3);
	StartupNetDone();
	EXPECT_EQ(screen.Log, "init Waiting for players 4;progress 2;loop;done;");

	FStartupScreen plain;
	StartupScreen = &plain;
	StartupNetInit("x", 1);
	StartupNetProgress(1);
	// The base screen returns false without running the callback, so calls stays at 3 as checked
	// at the end.
	EXPECT_FALSE(StartupNetLoop(CountToThree, &calls));
	StartupNetDone();

	// The pointer refers to local objects and must be cleared before they go away.
	StartupScreen = nullptr;
	StartupNetInit("x", 1);
	EXPECT_FALSE(StartupNetLoop(CountToThree, &calls));
	StartupNetDone();
	EXPECT_EQ(calls, 3);
}
