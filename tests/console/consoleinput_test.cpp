// The console's command line driven by GUI events as the input layer posts them: editing and
// the kill buffer, the history, Tab completion, Ctrl+D, scrolling of a long line with and
// without a font, and the console's open/closed state with its slide.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/console/bindings.h"
#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/console/tabcomplete.h"
#include "framework/console/utilitycommands.h"
#include "commandtest.h"
#include "framework/console/output.h"
#include "framework/utility/services/drawer2dservice.h"
#include "declaredcvars.h"

namespace
{
	InputEventData Key(int code, int mods = 0)
	{
		InputEventData ev;
		ev.type = EV_GUI;
		ev.subtype = 1;
		ev.data1 = int16_t(code);
		ev.data3 = int16_t(mods);
		return ev;
	}

	InputEventData Char(int c)
	{
		InputEventData ev;
		ev.type = EV_GUI;
		ev.subtype = 4;
		ev.data1 = int16_t(c);
		return ev;
	}

	constexpr int Ctrl = 2, Shift = 1;

	class ConsoleInputTest : public CommandTest::Fixture
	{
	protected:
		void SetUp() override
		{
			Fixture::SetUp();
			testsupport::RegisterDeclaredCVarsOnce();
			ConsoleState = ConsoleDown;
			ConsoleInput = FConsoleInputLine();
			ConsoleInput.KillText.clear();
			ConsoleInput.Columns = 78;
			C_ClearHistory();
			C_ClearCompletionFlags();
			ConsoleGlyphWidth = nullptr;
		}
		void TearDown() override
		{
			C_ClearHistory();
			ConsoleState = ConsoleUp;
			ConsoleBottom = 0;
			ConsoleGlyphWidth = nullptr;
			ConsoleGameHooks = FConsoleGameHooks();
			FindConsoleVariable("con_ctrl_d")->SetValue("");
			FindConsoleVariable("con_notablist")->SetValue("0");
			Fixture::TearDown();
		}

		static void Type(const char *text)
		{
			for (const char *p = text; *p != 0; p++)
			{
				InputEventData ev = Char(*p);
				C_Responder(&ev);
			}
		}
		static void Press(int code, int mods = 0)
		{
			InputEventData ev = Key(code, mods);
			EXPECT_TRUE(C_Responder(&ev)) << code;
		}
		static std::string Line() { return ConsoleInput.TextAsUTF8().GetText(); }
	};
} // namespace

TEST_F(ConsoleInputTest, KillsCollectInOneBufferInLineOrderUntilAnotherKeyComes)
{
	const struct
	{
		const char *Text;
		int Left; // cursor moves left from the end before the kills
		std::vector<int> Keys;
		const char *After;
		const char *Pasted;
	} cases[] = {
	    // Ctrl+W then Ctrl+U: the word and the earlier start, in line order.
	    {"abc def ghi", 0, {87, 85}, "", "abc def ghi"},
	    // Ctrl+U then Ctrl+K: the start, then the rest after it.
	    {"abc def ghi", 4, {85, 75}, "", "abc def ghi"},
	    {"abc def ghi", 0, {87}, "abc def ", "ghi"},
	    {"abc def ghi", 4, {75}, "abc def", " ghi"},
	};
	for (const auto &c : cases)
	{
		ConsoleInput = FConsoleInputLine();
		ConsoleInput.KillText.clear();
		ConsoleInput.AppendKill = false;
		Type(c.Text);
		for (int i = 0; i < c.Left; i++)
			Press(5);
		for (int k : c.Keys)
			Press(k, Ctrl);
		EXPECT_EQ(Line(), c.After) << c.Text;
		Press(69, Ctrl);
		Press(89, Ctrl);
		EXPECT_EQ(Line(), std::string(c.After) + c.Pasted) << c.Text;
	}

	// A key between two kills starts a new buffer.
	ConsoleInput = FConsoleInputLine();
	ConsoleInput.KillText.clear();
	Type("one two three");
	Press(87, Ctrl);
	Press(5);
	Press(87, Ctrl);
	Press(89, Ctrl);
	EXPECT_EQ(Line(), "one two ");
}

TEST_F(ConsoleInputTest, EditingKeysMoveAndEraseByCharacterAndWord)
{
	Type("say hello world");
	Press(3); // Home
	Press(6);
	Press(6);
	Press(26); // Delete
	EXPECT_EQ(Line(), "sa hello world");
	InputEventData altF = Char('f');
	altF.data2 = 1;
	C_Responder(&altF);
	Press(8); // Backspace
	EXPECT_EQ(Line(), "sa hell world");
	Press(88, Ctrl);
	EXPECT_EQ(Line(), "");

	// Pasted text ends at its first line break.
	C_PutClipboardText("first\nsecond");
	Press(86, Ctrl);
	EXPECT_EQ(Line(), "first");
}

TEST_F(ConsoleInputTest, HistoryKeepsFiftyDistinctLinesAndDownPastTheNewestEmpties)
{
	Press(11); // Up on an empty history
	EXPECT_EQ(Line(), "");
	Type("echo same");
	Press(13);
	Type("ECHO SAME");
	Press(13);
	EXPECT_EQ(HistoryCount, 1);
	EXPECT_NE(TakePrinted().find("\x1cJ]echo same\n"), std::string::npos);

	C_ClearHistory();
	for (int i = 0; i < 51; i++)
	{
		Type(("echo " + std::to_string(i)).c_str());
		Press(13);
	}
	EXPECT_EQ(HistoryCount, 50);
	EXPECT_EQ(std::string(HistoryOldest->Text.GetText()), "echo 1");
	Press(11);
	EXPECT_EQ(Line(), "echo 50");
	Press(11);
	EXPECT_EQ(Line(), "echo 49");
	Press(10);
	EXPECT_EQ(Line(), "echo 50");
	Press(10);
	EXPECT_EQ(Line(), "");
	for (int i = 0; i < 60; i++)
		Press(11);
	EXPECT_EQ(Line(), "echo 1");
}

TEST_F(ConsoleInputTest, CtrlDEntersItsLineOnlyWhenTheLineIsEmpty)
{
	FindConsoleVariable("con_ctrl_d")->SetValue("quit");
	Type("x");
	Press(68, Ctrl);
	EXPECT_EQ(Line(), "x");
	Press(88, Ctrl);
	InputEventData ctrlD = Key(68, Ctrl);
	EXPECT_THROW(C_Responder(&ctrlD), CExitEvent);
	// Only the user may set it.
	EXPECT_TRUE(FindConsoleVariable("con_ctrl_d")->GetFlags() & CVF_UserOnly);
}

TEST_F(ConsoleInputTest, TabListsThenCyclesTheCandidatesAndTheTypedPrefix)
{
	FConsoleCommand a("cqz_echo", [](FCommandLine &, int) {});
	FConsoleCommand b("cqz_eval", [](FCommandLine &, int) {});
	FConsoleCommand c("cqz_exec", [](FCommandLine &, int) {});
	Type("cqz_e");
	TakePrinted();
	Press(9);
	EXPECT_EQ(TakePrinted(),
	          "\x1cHCompletions for cqz_e:\n\x1cNcqz_echo   \x1cNcqz_eval   \x1cNcqz_exec   \n");
	EXPECT_EQ(Line(), "cqz_e");
	const char *const cycle[] = {"cqz_echo ", "cqz_eval ", "cqz_exec ", "cqz_e", "cqz_echo "};
	for (const char *expected : cycle)
	{
		Press(9);
		EXPECT_EQ(Line(), expected);
	}
	// Shift+Tab walks back.
	Press(9);
	Press(9, Shift);
	EXPECT_EQ(Line(), "cqz_echo ");

	// With the list off the first Tab completes at once; a prefix nothing has changes nothing.
	FindConsoleVariable("con_notablist")->SetValue("1");
	Press(88, Ctrl);
	Type("cqz_e");
	Press(9);
	EXPECT_EQ(Line(), "cqz_echo ");
	Press(88, Ctrl);
	Type("cqz_q");
	Press(9);
	EXPECT_EQ(Line(), "cqz_q");
	EXPECT_EQ(TakePrinted(), "");
}

TEST_F(ConsoleInputTest, ALongLineKeepsTheCursorTwoCellsFromTheEdge)
{
	const struct
	{
		int Glyph; // pixels; 0 for no font
		int Cells;
	} fonts[] = {{0, 1}, {18, 2}};
	for (const auto &font : fonts)
	{
		static int width;
		width = font.Glyph;
		ConsoleGlyphWidth = [](int) { return width; };
		ConsoleInput = FConsoleInputLine();
		ConsoleInput.Columns = 78;
		Type(std::string(100, 'a').c_str());
		EXPECT_EQ(ConsoleInput.CursorCells - ConsoleInput.StartCells, 76) << font.Glyph;
		EXPECT_EQ(ConsoleInput.StartCells, 100 * font.Cells + 2 - 78) << font.Glyph;
		Press(3);
		EXPECT_EQ(ConsoleInput.StartPos, 0u);
		Press(4);
		EXPECT_EQ(ConsoleInput.CursorCells - ConsoleInput.StartCells, 76) << font.Glyph;
	}
	// No columns at all still scrolls without dividing by zero.
	ConsoleInput.Columns = 0;
	ConsoleInput.ScrollToCursor();
	EXPECT_LE(ConsoleInput.StartPos, ConsoleInput.CursorPos);
}

TEST_F(ConsoleInputTest, TheConsoleSlidesInSevenTicsAndAToggleMidwayReverses)
{
	ConsoleScreenHeight = 800;
	ConsoleState = ConsoleUp;
	ConsoleBottom = 0;
	gamestate = GameState_Level;
	C_ToggleConsole();
	EXPECT_EQ(ConsoleState, ConsoleFalling);
	for (int i = 0; i < 6; i++)
	{
		C_Ticker();
		EXPECT_EQ(ConsoleBottom, 64 * (i + 1));
	}
	C_Ticker();
	EXPECT_EQ(ConsoleBottom, 400);
	EXPECT_EQ(ConsoleState, ConsoleDown);
	C_ToggleConsole();
	for (int i = 0; i < 7; i++)
		C_Ticker();
	EXPECT_EQ(ConsoleBottom, 0);
	EXPECT_EQ(ConsoleState, ConsoleUp);

	C_ToggleConsole();
	C_Ticker();
	C_Ticker();
	C_ToggleConsole();
	EXPECT_EQ(ConsoleState, ConsoleRising);
	C_Ticker();
	EXPECT_EQ(ConsoleBottom, 64);

	// A menu or chat line open only closes; state 8 leaves it alone.
	ConsoleState = ConsoleUp;
	ConsoleGameHooks.MenuActive = [] { return true; };
	C_ToggleConsole();
	EXPECT_EQ(ConsoleState, ConsoleRising);
	ConsoleGameHooks.MenuActive = nullptr;
	ConsoleState = ConsoleUp;
	gamestate = GameState_LockedCutscene;
	C_ToggleConsole();
	EXPECT_EQ(ConsoleState, ConsoleUp);
	gamestate = GameState_Level;
	ConsoleScreenHeight = 200;
}

TEST_F(ConsoleInputTest, TheResponderTakesOnlyGuiEventsWhileTheConsoleIsDown)
{
	InputEventData keyDown;
	keyDown.type = EV_KeyDown;
	keyDown.data1 = 30;
	EXPECT_FALSE(C_Responder(&keyDown));
	ConsoleState = ConsoleUp;
	InputEventData a = Char('a');
	EXPECT_FALSE(C_Responder(&a));
	ConsoleState = ConsoleDown;
	// Keys the table does not list are still the console's.
	InputEventData f = Key(120);
	EXPECT_TRUE(C_Responder(&f));
	// Escape closes unless the window has no focus.
	ConsoleWindowFocused = false;
	InputEventData esc = Key(27);
	EXPECT_FALSE(C_Responder(&esc));
	ConsoleWindowFocused = true;
	EXPECT_TRUE(C_Responder(&esc));
	EXPECT_EQ(ConsoleState, ConsoleRising);
}

TEST_F(ConsoleInputTest, WithoutAConsolePictureThePanelIsTheTileOrBlackWithAnEdgeLine)
{
	gamestate = GameState_Level;
	ConsoleScreenHeight = 200;
	C_InitConback(5, true, 0.75);
	EXPECT_EQ(ConsoleBackground, -1);
	EXPECT_TRUE(ConsoleEdgeLine);
	EXPECT_EQ(ConsoleShade >> 24, 63u);
	ConsoleState = ConsoleDown;
	ConsoleBottom = 100;
	FConsoleDrawPlan plan = C_DrawConsole();
	EXPECT_EQ(plan.Background, 2);
	EXPECT_TRUE(plan.EdgeLine);
	EXPECT_TRUE(plan.InputLine);
	EXPECT_GT(plan.Rows, 0);
	C_InitConback(0, true, 2.0);
	EXPECT_EQ(ConsoleShade, 0u);
	plan = C_DrawConsole();
	EXPECT_EQ(plan.Background, 3);
	// Closed during play, the notify lines are drawn instead.
	ConsoleState = ConsoleUp;
	ConsoleBottom = 0;
	EXPECT_TRUE(C_DrawConsole().Notify);
}

namespace
{
	// Records the console's filled rectangles and hands back a text scale of its choosing.
	struct FRecordingDrawer : FNullDrawer2DService
	{
		bool Open = true;
		int Scale = 1;
		int LastRequested = -1;
		std::vector<std::string> Calls;
		bool IsDrawingOpen() override { return Open; }
		int GetConsoleScale(int requested) override
		{
			LastRequested = requested;
			return Scale;
		}
		void AddFlatFill(int left, int top, int right, int bottom, int texture, int originMode,
		                 uint32_t color, int localOrigin) override
		{
			char text[128];
			snprintf(text, sizeof(text), "flat %d %d %d %d tex %d mode %d %08x %d", left, top, right, bottom,
			         texture, originMode, color, localOrigin);
			Calls.push_back(text);
		}
		void AddColorOnlyQuad(int x, int y, int width, int height, uint32_t color, const void *style) override
		{
			char text[128];
			snprintf(text, sizeof(text), "quad %d %d %d %d %08x%s", x, y, width, height, color,
			         style != nullptr ? " styled" : "");
			Calls.push_back(text);
		}
	};
} // namespace

TEST_F(ConsoleInputTest, ThePanelsRectanglesGoToTheDrawerWithTheShadeAndAlpha)
{
	FRecordingDrawer drawer;
	Drawer2DService.Install(&drawer);
	const int oldWidth = ConsoleScreenWidth, oldHeight = ConsoleScreenHeight;
	ConsoleScreenWidth = 320;
	ConsoleScreenHeight = 200;
	FindConsoleVariable("con_alpha")->SetValue("0.5");
	gamestate = GameState_Level;
	ConsoleState = ConsoleDown;
	ConsoleBottom = 100;

	C_InitConback(5, true, 0.75); // no picture: the tile, shaded by 63, and the edge line
	C_DrawConsole();
	EXPECT_EQ(drawer.Calls, (std::vector<std::string>{"flat 0 -100 320 100 tex 5 mode 1 7fc0c0c0 8",
	                                                  "quad 0 100 320 1 ff000000"}));
	drawer.Calls.clear();
	C_InitConback(0, true, 0.75); // no tile either: the translucent black panel
	C_DrawConsole();
	EXPECT_EQ(drawer.Calls,
	          (std::vector<std::string>{"quad 0 0 320 100 7f000000", "quad 0 100 320 1 ff000000"}));
	// The full-screen console reaches the bottom: a black panel and no edge line under it.
	drawer.Calls.clear();
	C_InitConback(5, true, 0.75);
	gamestate = GameState_FullConsole;
	ConsoleBottom = 200;
	C_DrawConsole();
	EXPECT_EQ(drawer.Calls, (std::vector<std::string>{"quad 0 0 320 200 7f000000"}));
	// Outside the drawer's frame nothing is drawn.
	drawer.Calls.clear();
	drawer.Open = false;
	C_DrawConsole();
	EXPECT_TRUE(drawer.Calls.empty());

	FindConsoleVariable("con_alpha")->SetValue("0.75");
	gamestate = GameState_Level;
	ConsoleScreenWidth = oldWidth;
	ConsoleScreenHeight = oldHeight;
	Drawer2DService.Install(nullptr);
}

TEST_F(ConsoleInputTest, TheDrawersConsoleScaleNarrowsTheLineAndABadScaleCountsAsOne)
{
	FRecordingDrawer drawer;
	Drawer2DService.Install(&drawer);
	FindConsoleVariable("con_scale")->SetValue("3");
	const struct
	{
		int Given, StartCells;
	} cases[] = {{2, 100 + 2 - 39}, {0, 100 + 2 - 78}, {-4, 100 + 2 - 78}};
	for (const auto &c : cases)
	{
		drawer.Scale = c.Given;
		ConsoleInput = FConsoleInputLine();
		ConsoleInput.Columns = 78;
		Type(std::string(100, 'a').c_str());
		EXPECT_EQ(drawer.LastRequested, 3);
		EXPECT_EQ(ConsoleInput.StartCells, c.StartCells) << c.Given;
	}
	FindConsoleVariable("con_scale")->SetValue("0");
	Drawer2DService.Install(nullptr);
}

TEST_F(ConsoleInputTest, AScreenlessConsoleIsLaidOutForSixHundredFortyByTwoHundred)
{
	const bool wasReady = ConsoleReady;
	const int oldWidth = ConsoleWidth;
	gamestate = GameState_Level;
	ConsoleState = ConsoleDown;
	ConsoleBottom = 0;
	C_AdjustToScreenSize();
	EXPECT_EQ(ConsoleWidth, 640 - 16);
	EXPECT_EQ(ConsoleInput.Columns, 78);
	EXPECT_EQ(ConsoleBottom, 100);
	// Rows and page steps come out whole with no font and the drawer's fallback scale.
	EXPECT_EQ(C_DrawConsole().Rows, 10);
	ConsoleReady = wasReady;
	ConsoleWidth = oldWidth;
	ConsoleBottom = 0;
}
