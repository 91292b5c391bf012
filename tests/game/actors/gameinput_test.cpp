// The game's input responder on posted key events: typed cheat codes reach the cheat reader in a
// level, bound keys run their bindings, and during the title only the view and menu keys act.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/bindings.h"
#include "framework/console/console.h"
#include "framework/console/buttons.h"
#include "framework/console/dispatch.h"
#include "framework/menu/menu.h"
#include "framework/console/enginehooks.h"
#include "game/cheats.h"
#include "damagetest.h"
#include "game/gameaction.h"
#include "game/gameflow.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "game/gameinput.h"
#include "game/gameflow.h"
#include "simulation/records/levellocals.h"
#include "simulation/scriptbindings/eventhandlers.h"
#include "framework/platform/eventqueue.h"
#include "framework/platform/input.h"
#include "game/netcommands.h"
#include "game/netgame.h"
#include "game/ticcmdbuilder.h"
#include "game/ticrunner.h"
#include "presentation/hud/chatline.h"

namespace
{
	class GameInput : public damagetest::FDamageTest
	{
	protected:
		void SetUp() override
		{
			FDamageTest::SetUp();
			OldState = gamestate;
			OldType = gameinfo.gametype;
			OldDup = dupfactor;
			gamestate = GameState_Level;
			gameaction = GameAction_None;
			gameinfo.gametype = GAMETYPE_DOOM;
			dupfactor = 1;
			ButtonTable.Initialize(GameButtonNames, 32);
			Cheat_ResetCodes();
			Net_ResetOutgoing();
			Net_NewOutTic();
		}
		void TearDown() override
		{
			Net_ResetOutgoing();
			Bindings.UnbindAll();
			ButtonTable.ResetButtonStates();
			Cheat_ResetCodes();
			gamestate = OldState;
			gameinfo.gametype = OldType;
			dupfactor = OldDup;
			FDamageTest::TearDown();
		}

		static InputEventData Key(int type, int code, char typed = 0)
		{
			InputEventData ev;
			ev.type = uint8_t(type);
			ev.data1 = int16_t(code);
			ev.data2 = int16_t(typed);
			return ev;
		}

		// The hooks G_InstallInputResponder sets, left unset again for the next test.
		static void UninstallInputHooks()
		{
			EngineHooks.Responder = nullptr;
			EngineHooks.WantGuiCapture = nullptr;
			EngineHooks.HandlersRequireMouse = nullptr;
			EngineHooks.MouseCaptureAllowed = nullptr;
			EngineHooks.FilterPostedEvent = nullptr;
		}

		static InputEventData Motion(int x, int y)
		{
			InputEventData ev;
			ev.type = EV_Mouse;
			ev.x = x;
			ev.y = y;
			return ev;
		}

		// Presses and releases the key of each letter; one 'T' or 'F' per press, whether used.
		std::string Type(const char *text)
		{
			std::string used;
			for (const char *p = text; *p != 0; p++)
			{
				const char name[2] = {*p, 0};
				const int code = KeyCodeForName(name);
				InputEventData down = Key(EV_KeyDown, code, *p), up = Key(EV_KeyUp, code, *p);
				used += GameInputResponder(&down) ? 'T' : 'F';
				GameInputResponder(&up);
			}
			return used;
		}

		std::vector<uint8_t> Queued()
		{
			int length = 0;
			const uint8_t *bytes = Net_OutgoingBytes(0, &length);
			return std::vector<uint8_t>(bytes, bytes + length);
		}

		int OldState = 0, OldType = 0, OldDup = 1;
	};

	TEST_F(GameInput, ACheatCodeTypedInALevelSendsItsCheat)
	{
		Pawn(0);
		EXPECT_EQ(Type("iddqd"), "TTTTT") << "a key no binding takes is still the game's";
		EXPECT_EQ(Queued(), (std::vector<uint8_t>{NetGenericCheat, 18}));

		// Outside a level the cheat reader is not asked.
		Net_ResetOutgoing();
		Net_NewOutTic();
		Cheat_ResetCodes();
		gamestate = GameState_FullConsole;
		Type("iddqd");
		EXPECT_TRUE(Queued().empty());
	}

	TEST_F(GameInput, TheReadyWeaponsTurnScalesSlowTheLocalTurn)
	{
		Pawn(0);
		EXPECT_EQ(ScaleLocalTurn(1), 65536) << "no weapon";
		AActor *weapon = Spawn("Weapon");
		players[0].ReadyWeapon = weapon;
		double &fov = *static_cast<double *>(weapon->GetScriptVariable(FName("FOVScale"), nullptr));
		double &look = *static_cast<double *>(weapon->GetScriptVariable(FName("LookScale"), nullptr));
		struct Case
		{
			double fov, look;
			int amount, step;
		} cases[] = {
		    {0, 0, 1, 65536},       // no scales
		    {0.5, 0, 3, 98304},     // the field-of-view scale alone
		    {0, 0.25, -2, -32768},  // the look scale alone
		    {0.55, 0.45, 1, 16219}, // both, truncated after each: 36044, then 16219
		    {-1, 0.5, 1, 32768},    // a scale of 0 or below is left out
		};
		for (const Case &c : cases)
		{
			fov = c.fov;
			look = c.look;
			EXPECT_EQ(ScaleLocalTurn(c.amount), c.step) << c.fov << " " << c.look;
		}
		fov = look = 0.5;
		players[0].playerstate = PST_DEAD;
		EXPECT_EQ(ScaleLocalTurn(1), 65536) << "a dead player's view is not scaled";
		players[0].playerstate = PST_LIVE;
		players[0].ReadyWeapon = nullptr;
		weapon->Destroy();
	}

	TEST_F(GameInput, BoundKeysHoldTheirButtonsAndMouseMotionIsKept)
	{
		const int space = KeyCodeForName("space");
		Bindings.SetBind(space, "+attack");
		FActionButton *attack = ButtonTable.FindButton("attack");
		ASSERT_NE(attack, nullptr);
		InputEventData down = Key(EV_KeyDown, space), up = Key(EV_KeyUp, space);
		EXPECT_TRUE(GameInputResponder(&down));
		EXPECT_TRUE(attack->IsDown);
		EXPECT_FALSE(GameInputResponder(&up)) << "a release is left to others";
		EXPECT_FALSE(attack->IsDown);

		InputEventData motion;
		motion.type = EV_Mouse;
		motion.x = 12;
		motion.y = -3;
		EXPECT_TRUE(GameInputResponder(&motion));
		EXPECT_EQ(mousemovex, 12.f);
		EXPECT_EQ(mousemovey, -3.f);
		mousemovex = mousemovey = 0;

		InputEventData gui;
		gui.type = EV_GUI;
		EXPECT_FALSE(GameInputResponder(&gui));
	}

	TEST_F(GameInput, AClickBetweenTwoCommandsFiresOnceAndMotionTurnsAsItIsPosted)
	{
		Pawn(0);
		const int mouse1 = KeyCodeForName("mouse1");
		Bindings.SetBind(mouse1, "+attack");
		InputEventData down = Key(EV_KeyDown, mouse1), up = Key(EV_KeyUp, mouse1);
		GameInputResponder(&down);
		GameInputResponder(&up);
		TicCmd first{}, second{};
		G_BuildLocalTicCmd(&first);
		G_BuildLocalTicCmd(&second);
		EXPECT_NE(first.ucmd.buttons & BT_ATTACK, 0u) << "the click fell in the first command";
		EXPECT_EQ(second.ucmd.buttons & BT_ATTACK, 0u) << "and only in that one";

		G_InstallInputResponder();
		ASSERT_NE(EngineHooks.FilterPostedEvent, nullptr);
		InputEventData motion = Motion(100, 5);
		EXPECT_TRUE(EngineHooks.FilterPostedEvent(&motion)) << "turning and looking use it all up";
		TicCmd turned{};
		G_BuildLocalTicCmd(&turned);
		// m_yaw 1: 100 x 16 = 1600 units of 65536ths of the 2^32 angle, clockwise.
		EXPECT_EQ(turned.ucmd.yaw, -1600);
		EXPECT_EQ(turned.ucmd.pitch, 80) << "freelook is on: 5 x m_pitch 1 x 16";

		// With strafe held the sideways motion stays in the event for the command builder.
		FActionButton *strafe = ButtonTable.FindButton("strafe");
		strafe->PressKey(0);
		motion.x = 100;
		motion.y = 0;
		EXPECT_FALSE(EngineHooks.FilterPostedEvent(&motion));
		EXPECT_EQ(motion.x, 100);
		strafe->ReleaseKey(0);
		// The console takes the mouse's meaning away from the game.
		ConsoleState = ConsoleDown;
		motion.y = 7;
		EXPECT_FALSE(EngineHooks.FilterPostedEvent(&motion));
		EXPECT_EQ(motion.y, 7);
		ConsoleState = ConsoleUp;
		UninstallInputHooks();
	}

	// A mouse step under a sensitivity below 1 posts a fraction of a step, which the game's own
	// filter turns into view movement from the queue: half a step at m_yaw 1 is 8 units.
	TEST_F(GameInput, AFractionOfAMouseStepStillTurnsTheView)
	{
		Pawn(0);
		G_InstallInputResponder();
		FBaseCVar *sensitivity = FindConsoleVariable("m_sensitivity_x");
		ASSERT_NE(sensitivity, nullptr);
		sensitivity->SetValue("0.25");
		D_PostMouseMove(2, 0);
		sensitivity->SetValue("2");
		D_ProcessEvents();
		TicCmd turned{};
		G_BuildLocalTicCmd(&turned);
		EXPECT_EQ(turned.ucmd.yaw, -8);
		UninstallInputHooks();
	}

	// The game's answer to whether the mouse may be captured: never while a demo plays back or the
	// game is paused, else by mouse_capturemode and the game state.
	TEST_F(GameInput, TheMouseIsCapturedAsTheCaptureModeAndTheGameStateAllow)
	{
		G_InstallInputResponder();
		ASSERT_NE(EngineHooks.MouseCaptureAllowed, nullptr);
		struct FCase
		{
			int Mode, State;
			bool Demo;
			int Paused;
			bool Allowed;
		};
		const FCase cases[] = {
		    {1, GameState_Level, false, 0, true},      {1, GameState_Cutscene, false, 0, true},
		    {1, GameState_TitlePage, false, 0, false}, {0, GameState_Level, false, 0, true},
		    {0, GameState_Cutscene, false, 0, false},  {2, GameState_TitlePage, false, 0, true},
		    {2, GameState_Finale, false, 0, true},     {1, GameState_Level, true, 0, false},
		    {2, GameState_Level, true, 0, false},      {1, GameState_Level, false, 1, false},
		};
		FBaseCVar *mode = FindConsoleVariable("mouse_capturemode");
		ASSERT_NE(mode, nullptr);
		const bool demo = demoplayback;
		for (const FCase &c : cases)
		{
			mode->SetValue(std::to_string(c.Mode).c_str());
			gamestate = c.State;
			demoplayback = c.Demo;
			paused = c.Paused;
			EXPECT_EQ(EngineHooks.MouseCaptureAllowed(), c.Allowed)
			    << "mode " << c.Mode << ", state " << c.State << ", demo " << c.Demo << ", paused "
			    << c.Paused;
		}
		demoplayback = demo;
		paused = 0;
		mode->SetValue("1");
		UninstallInputHooks();
	}

	// A script handler that takes the user interface gets keys as GUI events (the input layer
	// asks the capture hook), and with RequireMouse also the system pointer.
	TEST_F(GameInput, AUiEventHandlerOfTheLevelTakesGuiEventsAndAsksForTheMouse)
	{
		G_InstallInputResponder();
		ASSERT_NE(EngineHooks.HandlersRequireMouse, nullptr);
		FEventManager &manager = G_PrimaryLevel()->localEventManager;
		EXPECT_FALSE(EngineHooks.WantGuiCapture());
		EXPECT_FALSE(EngineHooks.HandlersRequireMouse());
		PClassInfo *cls = PClassInfo::FindClass("EventHandler");
		ASSERT_NE(cls, nullptr);
		ASSERT_TRUE(manager.RegisterHandlerClass(cls));
		ASSERT_NE(manager.FirstHandler, nullptr);
		manager.FirstHandler->IsUiProcessor = true;
		EXPECT_TRUE(EngineHooks.WantGuiCapture());
		EXPECT_FALSE(EngineHooks.HandlersRequireMouse()) << "only a handler that asks for it";
		manager.FirstHandler->RequireMouse = true;
		EXPECT_TRUE(EngineHooks.HandlersRequireMouse());
		manager.Shutdown();
		EXPECT_FALSE(EngineHooks.WantGuiCapture());
		UninstallInputHooks();
	}

	// Keys come as GUI events while a menu, the console or a UI event handler has them; a menu
	// waiting for a key to bind gets the raw key, unless a UI event handler wants the keys.
	TEST_F(GameInput, AMenuWaitingForAKeyToBindGetsTheRawKey)
	{
		G_InstallInputResponder();
		ASSERT_NE(EngineHooks.WantGuiCapture, nullptr);
		FEventManager &manager = G_PrimaryLevel()->localEventManager;
		PClassInfo *cls = PClassInfo::FindClass("EventHandler");
		ASSERT_NE(cls, nullptr);
		struct FCase
		{
			int Menu;
			EConsoleState Console;
			bool UiProcessor, Gui;
		};
		const FCase cases[] = {
		    {MENU_On, ConsoleUp, false, true},       {MENU_OnNoPause, ConsoleUp, false, true},
		    {MENU_WaitKey, ConsoleUp, false, false}, {MENU_WaitKey, ConsoleDown, false, false},
		    {MENU_WaitKey, ConsoleUp, true, true},   {MENU_Off, ConsoleDown, false, true},
		    {MENU_Off, ConsoleFalling, false, true}, {MENU_Off, ConsoleUp, false, false},
		    {MENU_Off, ConsoleUp, true, true},
		};
		for (const FCase &c : cases)
		{
			manager.Shutdown();
			if (c.UiProcessor)
			{
				ASSERT_TRUE(manager.RegisterHandlerClass(cls));
				manager.FirstHandler->IsUiProcessor = true;
			}
			menuactive = c.Menu;
			ConsoleState = c.Console;
			EXPECT_EQ(EngineHooks.WantGuiCapture(), c.Gui)
			    << "menu " << c.Menu << ", console " << int(c.Console) << ", ui processor " << c.UiProcessor;
		}
		manager.Shutdown();
		menuactive = MENU_Off;
		ConsoleState = ConsoleUp;
		UninstallInputHooks();
	}

	// Mouse motion is offered to the level's handlers as it is posted, before it turns the view:
	// while a UI processor is listed the motion is theirs and turns nothing.
	TEST_F(GameInput, AUiEventHandlerTakesMouseMotionBeforeItTurnsTheView)
	{
		Pawn(0);
		G_InstallInputResponder();
		ASSERT_NE(EngineHooks.FilterPostedEvent, nullptr);
		FEventManager &manager = G_PrimaryLevel()->localEventManager;
		PClassInfo *cls = PClassInfo::FindClass("EventHandler");
		ASSERT_NE(cls, nullptr);
		ASSERT_TRUE(manager.RegisterHandlerClass(cls));
		manager.FirstHandler->IsUiProcessor = true;
		InputEventData motion = Motion(100, 5);
		EXPECT_TRUE(EngineHooks.FilterPostedEvent(&motion)) << "the handlers used it up";
		TicCmd still{};
		G_BuildLocalTicCmd(&still);
		EXPECT_EQ(still.ucmd.yaw, 0);
		EXPECT_EQ(still.ucmd.pitch, 0);

		manager.Shutdown();
		motion = Motion(100, 5);
		EXPECT_TRUE(EngineHooks.FilterPostedEvent(&motion));
		TicCmd turned{};
		G_BuildLocalTicCmd(&turned);
		EXPECT_EQ(turned.ucmd.yaw, -1600) << "without a UI processor the motion turns again";
		UninstallInputHooks();
	}

	TEST_F(GameInput, DuringTheTitleOnlyViewAndMenuBindingsRun)
	{
		gamestate = GameState_TitlePage;
		const int space = KeyCodeForName("space"), tab = KeyCodeForName("tab");
		Bindings.SetBind(space, "+attack");
		Bindings.SetBind(tab, "+showscores");
		FActionButton *attack = ButtonTable.FindButton("attack");
		FActionButton *scores = ButtonTable.FindButton("showscores");
		ASSERT_NE(attack, nullptr);
		ASSERT_NE(scores, nullptr);
		InputEventData press = Key(EV_KeyDown, space);
		EXPECT_TRUE(GameInputResponder(&press)) << "the key calls up the menu instead";
		EXPECT_FALSE(attack->IsDown);
		InputEventData scoresDown = Key(EV_KeyDown, tab), scoresUp = Key(EV_KeyUp, tab);
		GameInputResponder(&scoresDown);
		EXPECT_TRUE(scores->IsDown);
		GameInputResponder(&scoresUp);
		EXPECT_FALSE(scores->IsDown);
		Type("iddqd");
		EXPECT_TRUE(Queued().empty()) << "no cheats on the title";
	}
	// The start-up's responder on the event queue: a code typed between two drains reaches the
	// cheat reader, and a bound key's press and release land in consecutive drains (tics).
	TEST_F(GameInput, PostedEventsReachTheCheatReaderAndBindingsThroughTheQueue)
	{
		G_InstallInputResponder();
		Pawn(0);
		for (const char *p = "iddqd"; *p != 0; p++)
		{
			const char name[2] = {*p, 0};
			const int code = KeyCodeForName(name);
			InputEventData down = Key(EV_KeyDown, code, *p), up = Key(EV_KeyUp, code, *p);
			D_PostEvent(&down);
			D_PostEvent(&up);
		}
		D_ProcessEvents();
		EXPECT_EQ(Queued(), (std::vector<uint8_t>{NetGenericCheat, 18}));
		D_ProcessEvents(); // the releases

		const int space = KeyCodeForName("space");
		Bindings.SetBind(space, "+attack");
		FActionButton *attack = ButtonTable.FindButton("attack");
		ASSERT_NE(attack, nullptr);
		InputEventData down = Key(EV_KeyDown, space), up = Key(EV_KeyUp, space);
		D_PostEvent(&down);
		D_PostEvent(&up);
		D_ProcessEvents();
		EXPECT_TRUE(attack->IsDown) << "the release waits for the next drain";
		D_ProcessEvents();
		EXPECT_FALSE(attack->IsDown);
		EngineHooks.Responder = nullptr;
	}

	// The open chat line takes the typed text in every state the game's input reaches it, not only
	// in a level: over an intermission's text or the full console the keys are the line's.
	TEST_F(GameInput, AnOpenChatLineTakesTypedTextOutsideALevelToo)
	{
		for (const int state : {GameState_Level, GameState_Finale, GameState_FullConsole})
		{
			SCOPED_TRACE(state);
			gamestate = state;
			OpenChatLine(1);
			ASSERT_TRUE(ChatLineOpen());
			InputEventData typed;
			typed.type = EV_GUI;
			typed.subtype = GUI_Char;
			typed.data1 = 'h';
			EXPECT_TRUE(GameInputResponder(&typed));
			EXPECT_STREQ(ChatInputText().GetText(), "h");
			InputEventData escape;
			escape.type = EV_GUI;
			escape.subtype = GUI_KeyDown;
			escape.data1 = 27;
			EXPECT_TRUE(GameInputResponder(&escape));
			EXPECT_FALSE(ChatLineOpen());
		}
		ResetChatState();
	}
} // namespace
