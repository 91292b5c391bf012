// The input event queue: posting rules, the drain through the console, the menus and the game,
// and a key's release held back to the next drain when the game took its press.
#include <gtest/gtest.h>

#include <vector>

#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/console/enginehooks.h"
#include "framework/platform/eventqueue.h"
#include "declaredcvars.h"

namespace
{
	// FakeGame and FakeMenu receive nothing but the event, so what they saw is kept at file scope
	// and SetUp empties it before each test.
	std::vector<InputEventData> GameSaw;
	std::vector<InputEventData> MenuSaw;
	// FakeGame's answer. True counts the press as taken, which is what makes the queue hold that
	// key's release back.
	bool GameTakes = true;

	bool FakeGame(const InputEventData *event)
	{
		GameSaw.push_back(*event);
		return GameTakes;
	}

	// Always declines, so an event offered to the menus goes on to the game and can show up in
	// both lists.
	bool FakeMenu(const InputEventData *event)
	{
		MenuSaw.push_back(*event);
		return false;
	}

	class EventQueue : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			OldState = gamestate;
			OldConsole = ConsoleState;
			gamestate = GameState_Level;
			ConsoleState = ConsoleUp;
			// Both handlers are unhooked before the drain so leftover events reach neither.
			// MenuResponderHook stays null afterwards; a test that wants menus installs FakeMenu
			// itself.
			EngineHooks.Responder = nullptr;
			MenuResponderHook = nullptr;
			D_ProcessEvents(); // whatever an earlier test left
			EngineHooks.Responder = FakeGame;
			GameTakes = true;
			GameSaw.clear();
			MenuSaw.clear();
		}
		void TearDown() override
		{
			EngineHooks.Responder = nullptr;
			MenuResponderHook = nullptr;
			// SetUp does not reset the filter, so one left here would go on dropping posts in
			// later tests.
			EngineHooks.FilterPostedEvent = nullptr;
			D_ProcessEvents();
			gamestate = OldState;
			ConsoleState = OldConsole;
		}

		static InputEventData Event(int type, int data1, int subtype = 0)
		{
			InputEventData ev;
			ev.type = uint8_t(type);
			ev.subtype = uint8_t(subtype);
			ev.data1 = int16_t(data1);
			return ev;
		}
		static void Post(const InputEventData &ev) { D_PostEvent(&ev); }

		int OldState = 0;
		EConsoleState OldConsole = ConsoleUp;
	};

	TEST_F(EventQueue, ReleaseOfAKeyTheGameTookComesInTheNextDrain)
	{
		// The first drain delivers the presses of 30 and 31 and leaves the release of 30 as the
		// one pending event, so 31 overtakes it.
		Post(Event(EV_KeyDown, 30));
		Post(Event(EV_KeyUp, 30));
		Post(Event(EV_KeyDown, 31));
		D_ProcessEvents();
		ASSERT_EQ(GameSaw.size(), 2u);
		EXPECT_EQ(GameSaw[0].type, EV_KeyDown);
		EXPECT_EQ(GameSaw[1].data1, 31);
		EXPECT_EQ(D_PendingEventCount(), 1);
		D_ProcessEvents();
		ASSERT_EQ(GameSaw.size(), 3u);
		EXPECT_EQ(GameSaw[2].type, EV_KeyUp);
		EXPECT_EQ(GameSaw[2].data1, 30);

		// A press the game left alone lets its release through at once.
		GameSaw.clear();
		GameTakes = false;
		Post(Event(EV_KeyDown, 30));
		Post(Event(EV_KeyUp, 30));
		D_ProcessEvents();
		EXPECT_EQ(GameSaw.size(), 2u);
		EXPECT_EQ(D_PendingEventCount(), 0);
	}

	TEST_F(EventQueue, TheConsoleAndTheMenusComeFirstExceptInALockedCutscene)
	{
		MenuResponderHook = FakeMenu;
		ConsoleState = ConsoleDown;
		const InputEventData typed = Event(EV_GUI, 'x', 4);
		Post(typed);
		D_ProcessEvents();
		EXPECT_TRUE(GameSaw.empty()) << "the open console takes the character";
		EXPECT_TRUE(MenuSaw.empty());

		Post(Event(EV_KeyDown, 30));
		D_ProcessEvents();
		EXPECT_EQ(MenuSaw.size(), 1u) << "what the console leaves goes to the menus";
		EXPECT_EQ(GameSaw.size(), 1u);

		// The console is still down and FakeMenu still hooked, so only the game state can explain
		// the character now reaching the game.
		MenuSaw.clear();
		GameSaw.clear();
		gamestate = GameState_LockedCutscene;
		Post(typed);
		Post(Event(0, 30)); // blank events are passed over
		D_ProcessEvents();
		EXPECT_TRUE(MenuSaw.empty());
		ASSERT_EQ(GameSaw.size(), 1u);
		EXPECT_EQ(GameSaw[0].type, EV_GUI);
	}

	TEST_F(EventQueue, MouseMotionIsScaledAndInverted)
	{
		FBaseCVar *invert = FindConsoleVariable("invertmouse");
		ASSERT_NE(invert, nullptr);
		D_PostMouseMove(0, 0);
		EXPECT_EQ(D_PendingEventCount(), 0);
		// The move (3, -2) arrives as x 6 and y 4, or y -4 when inverted. Inversion is fixed at
		// posting: the setting is back to 0 before the drain, yet the second event keeps its -4.
		D_PostMouseMove(3, -2);
		invert->SetValue("1");
		D_PostMouseMove(3, -2);
		invert->SetValue("0");
		D_ProcessEvents();
		ASSERT_EQ(GameSaw.size(), 2u);
		EXPECT_EQ(GameSaw[0].type, EV_Mouse);
		EXPECT_EQ(GameSaw[0].x, 6);
		EXPECT_EQ(GameSaw[0].y, 4);
		EXPECT_EQ(GameSaw[1].y, -4);
	}

	TEST_F(EventQueue, AFullRingKeepsTheEventsAlreadyWaiting)
	{
		// 130 has to exceed EVENT_RING_SIZE - 1 for the ring to overflow. Numbering the keys from
		// 1 shows which were lost: key i + 1 in place i means the newest posts were dropped.
		for (int i = 1; i <= 130; i++)
			Post(Event(EV_KeyDown, i));
		EXPECT_EQ(D_PendingEventCount(), EVENT_RING_SIZE - 1);
		D_ProcessEvents();
		ASSERT_EQ(GameSaw.size(), size_t(EVENT_RING_SIZE - 1));
		for (int i = 0; i < EVENT_RING_SIZE - 1; i++)
			ASSERT_EQ(GameSaw[i].data1, i + 1);
	}

	TEST_F(EventQueue, DeviceChangesBackToBackAreBothQueued)
	{
		Post(Event(5, 0));
		Post(Event(5, 0));
		EXPECT_EQ(D_PendingEventCount(), 2);
	}

	TEST_F(EventQueue, ADeviceChangeRebuildsTheJoystickMenuAndGoesOnToTheGame)
	{
		// Static so that the hook's lambda can count without capturing, and zeroed because the
		// value would outlast a repeated run.
		static int rebuilt;
		rebuilt = 0;
		DeviceChangedHook = [] { rebuilt++; };
		Post(Event(5, 0));
		Post(Event(EV_KeyDown, 30));
		Post(Event(5, 0));
		D_ProcessEvents();
		// TearDown leaves this hook alone, so it is cleared before an assertion can end the test
		// early.
		DeviceChangedHook = nullptr;
		EXPECT_EQ(rebuilt, 2);
		ASSERT_EQ(GameSaw.size(), 3u);
		EXPECT_EQ(GameSaw[0].type, 5);
		EXPECT_EQ(GameSaw[1].data1, 30);
	}

	TEST_F(EventQueue, AFilterDropsEventsBeforeTheyAreQueued)
	{
		// Returning true drops the event: the mouse move never enters the queue, and the key press
		// is the one left pending.
		EngineHooks.FilterPostedEvent = [](InputEventData *event) { return event->type == EV_Mouse; };
		D_PostMouseMove(5, 5);
		Post(Event(EV_KeyDown, 30));
		EXPECT_EQ(D_PendingEventCount(), 1);
	}

	TEST_F(EventQueue, RemovingTheNextCharacterBlanksItsKeyPresses)
	{
		// Subtype 1 is a key press and 4 a character. Removing the next character takes 'a' and
		// both 'A' presses ahead of it, so only 'b' is delivered.
		Post(Event(EV_GUI, 'A', 1));
		Post(Event(EV_GUI, 'A', 1));
		Post(Event(EV_GUI, 'a', 4));
		Post(Event(EV_GUI, 'b', 4));
		D_RemoveNextCharEvent();
		D_ProcessEvents();
		ASSERT_EQ(GameSaw.size(), 1u);
		EXPECT_EQ(GameSaw[0].data1, 'b');
	}
} // namespace
