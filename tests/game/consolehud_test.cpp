// The console's state notice as start-up wires it: a console coming down shows a HUD that
// "togglehud" hid, and one going up leaves it as it is; the console key on the title page asks
// for the full-screen console.
#include <gtest/gtest.h>

#include "framework/console/console.h"
#include "framework/console/dispatch.h"
#include "framework/console/enginehooks.h"
#include "game/sessionanswers.h"
#include "game/gameaction.h"
#include "game/mainloop.h"

namespace
{
	TEST(ConsoleHud, AConsoleComingDownShowsTheHiddenHudAgain)
	{
		const auto savedHook = EngineHooks.ConsoleStateChanged;
		const auto savedState = ConsoleState;
		const auto savedGameState = gamestate;
		EngineHooks.ConsoleStateChanged = D_OnConsoleStateChange;
		gamestate = GameState_Level;

		ConsoleState = ConsoleUp;
		D_ToggleHud();
		ASSERT_TRUE(hud_hidden);
		C_ToggleConsole();
		EXPECT_EQ(ConsoleState, ConsoleFalling);
		EXPECT_FALSE(hud_hidden);

		// Going up, or down with the HUD shown, changes nothing. Hiding the HUD puts the console
		// up, so it is brought down again by hand.
		D_ToggleHud();
		ASSERT_TRUE(hud_hidden);
		EXPECT_EQ(ConsoleState, ConsoleUp);
		ConsoleState = ConsoleDown;
		C_ToggleConsole();
		EXPECT_EQ(ConsoleState, ConsoleRising);
		EXPECT_TRUE(hud_hidden);
		D_ToggleHud();
		ConsoleState = ConsoleUp;
		C_ToggleConsole();
		EXPECT_FALSE(hud_hidden);

		EngineHooks.ConsoleStateChanged = savedHook;
		ConsoleState = savedState;
		gamestate = savedGameState;
	}

	// The console key on the title page asks the game for the full-screen console, as start-up
	// wires the console.
	TEST(ConsoleHud, TheConsoleKeyOnTheTitlePageRequestsTheFullConsole)
	{
		const FEngineHooks saved = EngineHooks;
		const auto savedGameState = gamestate;
		const auto savedAction = gameaction;
		D_InstallEngineHooks();
		gamestate = GameState_TitlePage;
		gameaction = GameAction_None;
		C_ToggleConsole();
		EXPECT_EQ(gameaction, GameAction_FullConsole);
		EngineHooks = saved;
		gamestate = savedGameState;
		gameaction = savedAction;
	}
} // namespace
