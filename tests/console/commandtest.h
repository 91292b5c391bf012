// Shared fixture of the command-layer tests: captures everything printed, runs commands outside
// the start-up state and puts the executor's global state back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/dispatch.h"
#include "framework/utility/printf.h"

namespace CommandTest
{
	inline std::string Printed;

	inline int Capture(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	// Arguments of every run of the "test_record" command, one entry per run, arguments joined by "|".
	inline std::vector<std::string> Recorded;

	class Fixture : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			OldHook = SetPrintStringHook(Capture);
			Printed.clear();
			Recorded.clear();
			OldState = gamestate;
			gamestate = GameState_Level;
			UnsafeContext = false;
			ReadingKeyConf = false;
			C_ClearDelayedCommands();
		}
		void TearDown() override
		{
			C_ClearDelayedCommands();
			C_ClearAliases();
			UnsafeContext = false;
			ReadingKeyConf = false;
			gamestate = OldState;
			PendingWarp = "";
			SetPrintStringHook(OldHook);
		}

		// Whatever was printed since the last call.
		static std::string TakePrinted()
		{
			std::string out;
			out.swap(Printed);
			return out;
		}

		PrintStringFunc OldHook = nullptr;
		int OldState = 0;
	};
} // namespace CommandTest
