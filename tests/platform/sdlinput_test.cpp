// SDL input under SDL's dummy video driver: events pushed into SDL's queue come out of the pump as
// the engine's key codes or, while an interface has the input, as GUI events with characters.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>
#include <vector>

#include "framework/console/buttons.h"
#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/console/utilitycommands.h"
#include "framework/console/enginehooks.h"
#include "framework/platform/eventqueue.h"
#include "framework/platform/input.h"
#include "framework/platform/window.h"
#include "declaredcvars.h"

EXTERN_CVAR(Bool, vid_fullscreen);

namespace
{
	std::vector<InputEventData> Seen;
	bool GuiWanted = false;

	// Keeps a copy, since the pointer is only lent for the call, and returns true to say that the
	// event was taken.
	bool Record(const InputEventData *event)
	{
		Seen.push_back(*event);
		return true;
	}

	bool WantGui()
	{
		return GuiWanted;
	}

	class SDLInput : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			// The environment and the hint have to be in place before video starts, because SDL
			// picks its driver and installs its signal handlers while initializing. Without the
			// hint SDL would turn an interrupt signal into a quit event.
			unsetenv("DISPLAY");
			unsetenv("WAYLAND_DISPLAY");
			setenv("SDL_VIDEODRIVER", "dummy", 1);
			SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
			testsupport::RegisterDeclaredCVarsOnce();
			// The dummy driver's video, with its (hidden) window, as the program starts it.
			I_StartVideo();
		}
		static void TearDownTestSuite() { I_ShutdownGraphics(); }

		void SetUp() override
		{
			OldState = gamestate;
			gamestate = GameState_Level;
			ConsoleState = ConsoleUp;
			// SDL's queue is emptied first, then the engine's, with no responder set, so what an
			// earlier test left behind is not recorded in Seen.
			SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
			EngineHooks.Responder = nullptr;
			D_ProcessEvents();
			EngineHooks.Responder = Record;
			EngineHooks.WantGuiCapture = WantGui;
			GuiWanted = false;
			InterfaceCapture = false;
			// SDL keeps the modifier state globally, and interface events report it, so a Shift
			// set by one test would show up in the next.
			SDL_SetModState(KMOD_NONE);
			Seen.clear();
		}
		void TearDown() override
		{
			EngineHooks.Responder = nullptr;
			EngineHooks.WantGuiCapture = nullptr;
			D_ProcessEvents();
			InterfaceCapture = false;
			gamestate = OldState;
			SDL_SetModState(KMOD_NONE);
		}

		// SDL copies the event into its queue, so the local may go out of scope. SDL_PushEvent
		// returns 1 only when the event was queued; 0 means a filter dropped it. Pushing a key
		// this way does not change SDL's modifier state, so tests that need Shift set it
		// themselves.
		static void PushKey(bool down, SDL_Keycode key, SDL_Scancode scan, bool repeat = false)
		{
			SDL_Event event{};
			event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
			event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
			event.key.repeat = repeat ? 1 : 0;
			event.key.keysym.sym = key;
			event.key.keysym.scancode = scan;
			ASSERT_EQ(SDL_PushEvent(&event), 1);
		}
		static void PushText(const char *text)
		{
			SDL_Event event{};
			event.type = SDL_TEXTINPUT;
			SDL_strlcpy(event.text.text, text, sizeof(event.text.text));
			ASSERT_EQ(SDL_PushEvent(&event), 1);
		}
		static void PushButton(bool down, int button)
		{
			SDL_Event event{};
			event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
			event.button.button = uint8_t(button);
			ASSERT_EQ(SDL_PushEvent(&event), 1);
		}
		static void PushWheel(int x, int y)
		{
			SDL_Event event{};
			event.type = SDL_MOUSEWHEEL;
			event.wheel.x = x;
			event.wheel.y = y;
			ASSERT_EQ(SDL_PushEvent(&event), 1);
		}
		// One pump and one drain: what the game saw.
		static std::vector<InputEventData> PumpAndDrain()
		{
			Seen.clear();
			I_PumpInput();
			D_ProcessEvents();
			return Seen;
		}

		int OldState = 0;
	};

	TEST_F(SDLInput, RightModifiersActAsTheLeftOnesAndPrintScreenIsSysReq)
	{
		struct Case
		{
			SDL_Keycode key;
			SDL_Scancode scan;
			int engineKey;
		};
		// The last entry has no scan code, so it can be found only through its key code. Left and
		// right Shift share 42, which is how the game comes to treat them as one key.
		const Case cases[] = {
		    {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 42},      {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 29},
		    {SDLK_RALT, SDL_SCANCODE_RALT, 56},          {SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, 183},
		    {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 42},      {SDLK_a, SDL_SCANCODE_A, 30},
		    {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 156}, {SDLK_F12, SDL_SCANCODE_F12, 88},
		    {SDLK_AT, SDL_SCANCODE_UNKNOWN, 145},
		};
		for (const Case &c : cases)
		{
			PushKey(true, c.key, c.scan);
			const auto seen = PumpAndDrain();
			ASSERT_EQ(seen.size(), 1u) << c.engineKey;
			EXPECT_EQ(seen[0].type, EV_KeyDown);
			EXPECT_EQ(seen[0].data1, c.engineKey);
			// The release is sent and drained within the same case, so no key stays held and no
			// event is left over to spoil the count of the next one.
			PushKey(false, c.key, c.scan);
			PumpAndDrain();
		}
	}

	TEST_F(SDLInput, AKeyCodeOutsideTheTableIsFoundByItsScanCode)
	{
		// A layout's letter on the physical A key: its key code names no engine key.
		PushKey(true, 0xE9, SDL_SCANCODE_A);
		const auto seen = PumpAndDrain();
		ASSERT_EQ(seen.size(), 1u);
		EXPECT_EQ(seen[0].data1, 30);
		// The key code is passed along unchanged in the second field, even though the engine key
		// came from the scan code.
		EXPECT_EQ(seen[0].data2, 0xE9);
		// Neither map names it: nothing is posted.
		PushKey(true, SDLK_AUDIOMUTE, SDL_SCANCODE_AUDIOMUTE);
		EXPECT_TRUE(PumpAndDrain().empty());
	}

	TEST_F(SDLInput, RepeatsAreDroppedForTheGameButReachAnInterface)
	{
		PushKey(true, SDLK_w, SDL_SCANCODE_W);
		PushKey(true, SDLK_w, SDL_SCANCODE_W, true);
		PushKey(true, SDLK_w, SDL_SCANCODE_W, true);
		auto seen = PumpAndDrain();
		ASSERT_EQ(seen.size(), 1u);
		EXPECT_EQ(seen[0].type, EV_KeyDown);
		EXPECT_EQ(seen[0].data1, 17);
		// W is let go before the interface takes over, so the second half starts with a fresh
		// press and not a held key.
		PushKey(false, SDLK_w, SDL_SCANCODE_W);
		PumpAndDrain();

		GuiWanted = true;
		PushKey(true, SDLK_w, SDL_SCANCODE_W);
		PushKey(true, SDLK_w, SDL_SCANCODE_W, true);
		PushKey(true, SDLK_w, SDL_SCANCODE_W, true);
		seen = PumpAndDrain();
		ASSERT_EQ(seen.size(), 3u);
		EXPECT_EQ(seen[0].subtype, GUI_KeyDown);
		EXPECT_EQ(seen[1].subtype, GUI_KeyRepeat);
		EXPECT_EQ(seen[2].subtype, GUI_KeyRepeat);
	}

	TEST_F(SDLInput, AnInterfaceGetsTheUpperCaseKeyThenTheTypedCharacter)
	{
		GuiWanted = true;
		PushKey(true, SDLK_a, SDL_SCANCODE_A);
		PushText("a");
		auto seen = PumpAndDrain();
		ASSERT_EQ(seen.size(), 2u);
		EXPECT_EQ(seen[0].type, EV_GUI);
		EXPECT_EQ(seen[0].subtype, GUI_KeyDown);
		// The key event names the key in upper case even with no Shift held; the character as
		// typed comes separately in the event after it.
		EXPECT_EQ(seen[0].data1, 'A');
		EXPECT_EQ(seen[1].subtype, GUI_Char);
		EXPECT_EQ(seen[1].data1, 'a');
		EXPECT_EQ(seen[1].data2, 0);

		SDL_SetModState(KMOD_LSHIFT);
		PushKey(true, SDLK_LEFT, SDL_SCANCODE_LEFT);
		seen = PumpAndDrain();
		ASSERT_EQ(seen.size(), 1u);
		EXPECT_EQ(seen[0].data1, 5);
		EXPECT_EQ(seen[0].data3, 1);

		// 'é' is two bytes and arrives whole; an emoji is four and posts nothing.
		PushText("\xC3\xA9");
		PushText("\xF0\x9F\x98\x80");
		seen = PumpAndDrain();
		ASSERT_EQ(seen.size(), 1u);
		EXPECT_EQ(seen[0].data1, 0xE9);
	}

	TEST_F(SDLInput, GuiKeyCodesFollowTheTable)
	{
		EXPECT_EQ(I_GuiKeyCode(SDLK_PAGEDOWN), 1);
		EXPECT_EQ(I_GuiKeyCode(SDLK_UP), 11);
		EXPECT_EQ(I_GuiKeyCode(SDLK_F1), 14);
		// The function keys run in sequence, so F12 is 14 + 11 = 25. Backspace, Return and Escape
		// keep their ASCII codes, but Delete becomes 26 and not 127.
		EXPECT_EQ(I_GuiKeyCode(SDLK_F12), 25);
		EXPECT_EQ(I_GuiKeyCode(SDLK_DELETE), 26);
		EXPECT_EQ(I_GuiKeyCode(SDLK_ESCAPE), 27);
		EXPECT_EQ(I_GuiKeyCode(SDLK_BACKSPACE), 8);
		EXPECT_EQ(I_GuiKeyCode(SDLK_RETURN), 13);
		// There are two different answers for keys without a code: -1 here and 0 for the two
		// below, so a caller cannot test for just one of them.
		EXPECT_EQ(I_GuiKeyCode(0xE9), -1);
		EXPECT_EQ(I_GuiKeyCode(SDLK_LSHIFT), 0);
		EXPECT_EQ(I_GuiKeyCode(SDLK_F13), 0);
	}

	TEST_F(SDLInput, TakingTheInputReleasesTheHeldButtons)
	{
		ButtonTable.Initialize(GameButtonNames, 32);
		FActionButton *forward = ButtonTable.FindButton("forward");
		ASSERT_NE(forward, nullptr);
		forward->PressKey(17);
		ASSERT_TRUE(forward->IsDown);
		GuiWanted = true;
		// No event is queued; the pump itself notices that the interface now wants the input, and
		// releases the buttons on that change.
		PumpAndDrain();
		EXPECT_TRUE(InterfaceCapture);
		EXPECT_FALSE(forward->IsDown);
		GuiWanted = false;
		PumpAndDrain();
		EXPECT_FALSE(InterfaceCapture);
	}

	TEST_F(SDLInput, LosingTheFocusLetsGoOfHeldButtonsButNotOfMouseLook)
	{
		ButtonTable.Initialize(GameButtonNames, 32);
		FActionButton *attack = ButtonTable.FindButton("attack");
		FActionButton *mlook = ButtonTable.FindButton("mlook");
		ASSERT_NE(attack, nullptr);
		ASSERT_NE(mlook, nullptr);
		// This flag is what sets the two buttons apart: the loss of focus resets both, and only
		// the one marked to be kept stays down.
		mlook->KeepOnReset = true;
		// Mouse1, whose release the window will not see once another window has the focus.
		attack->PressKey(256);
		mlook->PressKey(0);
		SDL_Event event{};
		event.type = SDL_WINDOWEVENT;
		event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
		ASSERT_EQ(SDL_PushEvent(&event), 1);
		PumpAndDrain();
		EXPECT_FALSE(attack->IsDown);
		EXPECT_TRUE(mlook->IsDown);
		// The same struct can be changed and pushed again since SDL took a copy. Giving the focus
		// back keeps the loss from carrying over into later tests.
		event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
		ASSERT_EQ(SDL_PushEvent(&event), 1);
		PumpAndDrain();
	}

	TEST_F(SDLInput, AWheelStepPostsPressAndReleaseInOnePump)
	{
		PushWheel(0, 1);
		I_PumpInput();
		// A wheel has no release of its own, so one step queues both a press and a release. If
		// both came out of one drain, the game could miss the key being down.
		EXPECT_EQ(D_PendingEventCount(), 2);
		D_ProcessEvents();
		ASSERT_EQ(Seen.size(), 1u);
		EXPECT_EQ(Seen[0].type, EV_KeyDown);
		EXPECT_EQ(Seen[0].data1, KEY_MWHEELUP);
		// The release reaches the game in the next drain.
		const auto next = PumpAndDrain();
		ASSERT_EQ(next.size(), 1u);
		EXPECT_EQ(next[0].type, EV_KeyUp);
		EXPECT_EQ(next[0].data1, KEY_MWHEELUP);

		PushWheel(0, -1);
		PushWheel(1, 0);
		PushWheel(-1, 0);
		I_PumpInput();
		// Three steps in three directions, two events each. The two drains below clear them before
		// the interface takes the input, so none mixes with the wheel event checked next.
		EXPECT_EQ(D_PendingEventCount(), 6);
		D_ProcessEvents();
		D_ProcessEvents();
		GuiWanted = true;
		// A movement of two steps still reaches the interface as a single event.
		PushWheel(0, 2);
		const auto gui = PumpAndDrain();
		ASSERT_EQ(gui.size(), 1u);
		EXPECT_EQ(gui[0].subtype, GUI_WheelUp);
	}

	TEST_F(SDLInput, AQuickPressAndReleaseLandInTwoDrains)
	{
		PushKey(true, SDLK_SPACE, SDL_SCANCODE_SPACE);
		PushKey(false, SDLK_SPACE, SDL_SCANCODE_SPACE);
		auto seen = PumpAndDrain();
		ASSERT_EQ(seen.size(), 1u);
		EXPECT_EQ(seen[0].type, EV_KeyDown);
		seen = PumpAndDrain();
		ASSERT_EQ(seen.size(), 1u);
		EXPECT_EQ(seen[0].type, EV_KeyUp);
		EXPECT_EQ(seen[0].data1, 57);
	}

	TEST_F(SDLInput, MouseButtonsMapToTheirKeysAndUnknownOnesAreDropped)
	{
		// Each pair is SDL's button number and the engine key. SDL counts the middle button as 2
		// and the right as 3, while the engine has them the other way round, so 2 gives 258 and 3
		// gives 257.
		const int buttons[][2] = {{1, 256}, {2, 258}, {3, 257}, {4, 259}, {8, 263}};
		for (const auto &b : buttons)
		{
			PushButton(true, b[0]);
			const auto seen = PumpAndDrain();
			ASSERT_EQ(seen.size(), 1u) << b[0];
			EXPECT_EQ(seen[0].data1, b[1]);
			PushButton(false, b[0]);
			PumpAndDrain();
		}
		// Capturing has to start before the pump, which prints a line for a button it has no key
		// for.
		testing::internal::CaptureStdout();
		PushButton(true, 9);
		EXPECT_TRUE(PumpAndDrain().empty());
		EXPECT_EQ(testing::internal::GetCapturedStdout(), "SDL mouse button down 9\n");

		GuiWanted = true;
		PushButton(true, 1);
		PushButton(false, 3);
		// Button 6 has no interface event, so three pushes give two events. The right button's
		// release arrives although no press came before it.
		PushButton(true, 6);
		const auto gui = PumpAndDrain();
		ASSERT_EQ(gui.size(), 2u);
		EXPECT_EQ(gui[0].subtype, GUI_LeftDown);
		EXPECT_EQ(gui[1].subtype, GUI_RightUp);
	}

	TEST_F(SDLInput, JoystickButtonsPastTheKeyRangeAreDropped)
	{
		// The key is 264 plus the button number, so 127 gives 391, the last one in range. Buttons
		// 128 and 200 lie past it and post nothing.
		for (int button : {0, 127, 128, 200})
		{
			SDL_Event event{};
			event.type = SDL_JOYBUTTONDOWN;
			event.jbutton.button = uint8_t(button);
			ASSERT_EQ(SDL_PushEvent(&event), 1);
		}
		const auto seen = PumpAndDrain();
		ASSERT_EQ(seen.size(), 2u);
		EXPECT_EQ(seen[0].data1, 264);
		EXPECT_EQ(seen[1].data1, 391);
	}

	TEST_F(SDLInput, AQuitRequestEndsTheProgramWithStatusZero)
	{
		SDL_Event event{};
		event.type = SDL_QUIT;
		ASSERT_EQ(SDL_PushEvent(&event), 1);
		try
		{
			// The pump leaves by throwing, so the next line is reached only if the quit event was
			// ignored.
			I_PumpInput();
			FAIL() << "no exit";
		}
		catch (const CExitEvent &exit)
		{
			EXPECT_EQ(exit.ExitCode, 0);
		}
	}

	// Released, the pointer shows only where something may want it: over a fullscreen game with no
	// menu, console or script interface (a demo playing back) it stays hidden.
	TEST_F(SDLInput, AReleasedMouseShowsThePointerOnlyWhereSomethingMayWantIt)
	{
		struct FCase
		{
			bool Fullscreen, Gui, Shown;
		};
		const bool fullscreen = *vid_fullscreen;
		// The first case comes back at the end to show that the pointer is hidden again after it
		// has been shown, and not merely hidden from the start.
		for (const FCase &c : {FCase{true, false, false}, FCase{true, true, true}, FCase{false, false, true},
		                       FCase{true, false, false}})
		{
			*vid_fullscreen = c.Fullscreen;
			GuiWanted = c.Gui;
			PumpAndDrain();
			ASSERT_TRUE(MouseReleased);
			// SDL_QUERY reads the pointer's state without changing it.
			EXPECT_EQ(SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE, c.Shown)
			    << "fullscreen " << c.Fullscreen << ", interface " << c.Gui;
		}
		*vid_fullscreen = fullscreen;
	}

	TEST_F(SDLInput, NoWindowMeansNoFocusAndTheMouseStaysReleased)
	{
		// Capture is allowed by the game here, so the missing focus is what must keep the mouse
		// released.
		EngineHooks.MouseCaptureAllowed = [] { return true; };
		PumpAndDrain();
		EngineHooks.MouseCaptureAllowed = nullptr;
		EXPECT_TRUE(MouseReleased);
	}
} // namespace
