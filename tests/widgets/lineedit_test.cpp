// The line editor through its window's keys, under SDL's dummy video driver; Ctrl and Shift are
// set in SDL's own keyboard state, as a held key would set them.
#include "widgets/controls/lineedit.h"

#include <gtest/gtest.h>

#include "widgetfixture.h"

#include <SDL.h>

#include <vector>

namespace
{
	// A top-level widget that makes the key, character and mouse handlers public, so a test can
	// play the native window.
	class EditWindow : public Widget
	{
	public:
		EditWindow() : Widget(nullptr, WidgetKind::Window) { OnWindowGeometryChanged(); }
		using Widget::OnWindowKeyChar;
		using Widget::OnWindowKeyDown;
		using Widget::OnWindowMouseDown;
		using Widget::OnWindowMouseUp;
	};

	class LineEditing : public widgettest::WidgetFixture
	{
	protected:
		void SetUp() override
		{
			WidgetFixture::SetUp();
			window = new EditWindow();
			edit = new LineEdit(window);
			edit->SetFrameGeometry(0, 0, 200, 24);
			// Characters and keys sent to the window go to the focused widget, so without this the
			// editor would get none.
			edit->SetFocus();
		}
		void TearDown() override
		{
			// The keyboard state belongs to SDL and outlives the test, so a modifier left down
			// would change the next one.
			Hold(SDL_SCANCODE_LCTRL, false);
			Hold(SDL_SCANCODE_LSHIFT, false);
			delete window;
			WidgetFixture::TearDown();
		}
		// SDL returns its own live array as const. Writing the entry of a scancode makes the key
		// look held to code that asks SDL for the state.
		static void Hold(SDL_Scancode key, bool down)
		{
			const_cast<Uint8 *>(SDL_GetKeyboardState(nullptr))[key] = down ? 1 : 0;
		}
		// Holds Ctrl for one key press only. Keys are given as toolkit codes, where letters have
		// their capital's value: 65 is A, 86 is V, 90 is Z.
		void Ctrl(KeyCode key)
		{
			Hold(SDL_SCANCODE_LCTRL, true);
			window->OnWindowKeyDown(key);
			Hold(SDL_SCANCODE_LCTRL, false);
		}
		void Type(const std::string &text) { window->OnWindowKeyChar(text); }
		EditWindow *window = nullptr;
		LineEdit *edit = nullptr;
	};

	TEST_F(LineEditing, TheCharacterLimitCountsCharactersAndARefusedKeyStillDeletesTheSelection)
	{
		edit->SetMaxLength(3);
		Type("a");
		Type("\xC3\xA9");
		// The third character makes the text four bytes long, and it is still accepted; only the
		// fourth character is refused.
		Type("c");
		Type("d");
		EXPECT_EQ(edit->GetText(), "a\xC3\xA9"
		                           "c")
		    << "'\xC3\xA9' is one character of the three";
		edit->SetSelection(0, 1);
		// Without the selected "a" two characters remain, and two more would make four. The insert
		// is refused whole and not cut to the one that would fit.
		Type("de");
		EXPECT_EQ(edit->GetText(), "\xC3\xA9"
		                           "c")
		    << "refused, after the selection went";
	}

	TEST_F(LineEditing, NumericModeTakesARunOfDigitsOneMinusAtTheStartAndOneSeparator)
	{
		edit->SetNumericMode(true, true);
		struct Step
		{
			const char *typed;
			const char *after;
		};
		// Each step types into the text left by the step before, so a refused input shows the same
		// text again. The separator is refused in an empty field and taken once after digits.
		const Step steps[] = {{".", ""},     {"-", "-"},    {"-", "-"},    {"12", "-12"}, {"13", "-12"},
		                      {".", "-12."}, {".", "-12."}, {"a", "-12."}, {"5", "-12.5"}};
		for (const Step &step : steps)
		{
			Type(step.typed);
			EXPECT_EQ(edit->GetText(), step.after) << "after typing '" << step.typed << "'";
		}
		// The letter refused in numeric mode a moment ago is now accepted, while d isn't in the
		// list.
		edit->SetAllowedChars("abc");
		Type("d");
		Type("a");
		EXPECT_EQ(edit->GetText(), "-12.5a") << "the allowed bytes replace the numeric rules";
	}

	TEST_F(LineEditing, PasteDropsLineBreaksAndKeepsNumbersWhole)
	{
		edit->SetNumericMode(true, true);
		// The line break has to go before the numeric check, which would otherwise refuse the
		// whole paste.
		SDL_SetClipboardText("12\r\n");
		Ctrl(86);
		EXPECT_EQ(edit->GetText(), "12");
		SDL_SetClipboardText("1-2");
		Ctrl(86);
		EXPECT_EQ(edit->GetText(), "12") << "a minus inside is refused";
		edit->SetText("");
		SDL_SetClipboardText("-12.5");
		Ctrl(86);
		EXPECT_EQ(edit->GetText(), "-12.5");
		SDL_SetClipboardText("5");
		edit->SetCursorPos(0);
		Ctrl(86);
		EXPECT_EQ(edit->GetText(), "-12.5") << "nothing before the minus";
		// The clipboard still holds 5. One place further right it lands between the minus and the
		// digits.
		edit->SetCursorPos(1);
		Ctrl(86);
		EXPECT_EQ(edit->GetText(), "-512.5");
	}

	TEST_F(LineEditing, WordMovesStopBeforeSeparatorsAndShiftExtendsFromTheAnchor)
	{
		edit->SetText("foo bar baz");
		edit->SetCursorPos(0);
		std::vector<int> right, left;
		for (int i = 0; i < 3; i++)
		{
			Ctrl(39);
			right.push_back(edit->GetCursorPos());
		}
		for (int i = 0; i < 3; i++)
		{
			Ctrl(37);
			left.push_back(edit->GetCursorPos());
		}
		// The spaces are at 3 and 7. Going right the cursor stops at each of them and then at the
		// end, 11; going left it meets the same two and then 0.
		EXPECT_EQ(right, (std::vector<int>{3, 7, 11}));
		EXPECT_EQ(left, (std::vector<int>{7, 3, 0}));

		edit->SetCursorPos(5);
		Hold(SDL_SCANCODE_LSHIFT, true);
		window->OnWindowKeyDown(36);
		EXPECT_EQ(edit->GetSelectionStart(), 5);
		// The start is the anchor and the length carries the direction: 5 with -5 covers bytes 0
		// to 4. End then measures from the same anchor, giving 5 to 10.
		EXPECT_EQ(edit->GetSelectionLength(), -5);
		EXPECT_EQ(edit->GetSelectedText(), "foo b");
		window->OnWindowKeyDown(35);
		Hold(SDL_SCANCODE_LSHIFT, false);
		EXPECT_EQ(edit->GetSelectedText(), "ar baz") << "Shift+End selects from the anchor to the end";
	}

	TEST_F(LineEditing, UndoSwapsWithTheTextBeforeTheFirstInsertAfterAMove)
	{
		Ctrl(90);
		EXPECT_EQ(edit->GetText(), "") << "a new field's undo empties it";
		edit->SetText("ab");
		// SetText leaves the cursor at the end, so one step left puts it between the two letters.
		window->OnWindowKeyDown(37);
		Type("x");
		Type("y");
		EXPECT_EQ(edit->GetText(), "axyb");
		// x and y were typed without a move in between, so one undo takes both away.
		Ctrl(90);
		EXPECT_EQ(edit->GetText(), "ab");
		Ctrl(90);
		EXPECT_EQ(edit->GetText(), "axyb") << "a second undo brings it back";
	}

	TEST_F(LineEditing, ReadOnlyRefusesEditsButCopiesAndStillReportsEnter)
	{
		int afterEdits = 0, enters = 0;
		edit->OnAfterEdit = [&] { afterEdits++; };
		edit->OnEnterPressed = [&] { enters++; };
		edit->SetText("keep");
		edit->SetReadOnly(true);
		// Tries every way to change the text: a character, Backspace, Delete, cut, paste and undo.
		// None of them may run OnAfterEdit either.
		Type("x");
		window->OnWindowKeyDown(8);
		window->OnWindowKeyDown(46);
		Ctrl(88);
		Ctrl(86);
		Ctrl(90);
		EXPECT_EQ(edit->GetText(), "keep");
		EXPECT_EQ(afterEdits, 0);
		Ctrl(65);
		Ctrl(67);
		EXPECT_EQ(afterEdits, 2) << "select all and copy still act";
		char *clip = SDL_GetClipboardText();
		EXPECT_STREQ(clip, "keep");
		// SDL allocates the string it returns, and the caller has to free it.
		SDL_free(clip);
		window->OnWindowKeyDown(13);
		EXPECT_EQ(enters, 1);
		EXPECT_EQ(afterEdits, 2) << "Enter runs only its own callable";
	}

	TEST_F(LineEditing, PasswordModeShowsStarsAndKeepsTheClipboard)
	{
		// A known text in the clipboard shows whether copy or cut wrote to it. Cut must not remove
		// the password either.
		SDL_SetClipboardText("before");
		edit->SetPasswordMode(true);
		edit->SetText("h\xC3\xA9llo");
		Ctrl(65);
		Ctrl(67);
		Ctrl(88);
		char *clip = SDL_GetClipboardText();
		EXPECT_STREQ(clip, "before");
		SDL_free(clip);
		EXPECT_EQ(edit->GetText(), "h\xC3\xA9llo");
		EXPECT_EQ(LineEdit::PasswordMask(5), "*****");
	}

	TEST_F(LineEditing, AShorterLimitCutsOnACharacterBoundaryAndPullsPositionsIn)
	{
		edit->SetText("h\xC3\xA9llo");
		edit->SetSelection(1, 5);
		// The text is six bytes long, and a cut after two would fall inside the accented letter,
		// so it moves back to one. The selection from 1 to 6 has to shrink with it.
		edit->SetMaxLength(2);
		EXPECT_EQ(edit->GetText(), "h") << "the cut keeps no half of '\xC3\xA9'";
		EXPECT_LE(edit->GetCursorPos(), 1);
		EXPECT_LE(edit->GetSelectionStart() + edit->GetSelectionLength(), 1);
		EXPECT_LE(edit->GetVisibleEnd(), 1);
		edit->SetText("h\xC3\xA9");
		// The accented letter takes bytes 1 and 2, so 2 is inside it. The 99 further down is
		// clamped to the length in bytes, 3.
		edit->SetCursorPos(2);
		EXPECT_EQ(edit->GetCursorPos(), 1) << "a position inside a character goes to its start";
		edit->SetCursorPos(99);
		EXPECT_EQ(edit->GetCursorPos(), 3);
	}

	TEST(FormatFixed, WritesThePointAlwaysAndNoZeroBeforeIt)
	{
		struct Case
		{
			float value;
			int decimals;
			const char *text;
		};
		// The zero before the point is dropped in .25 and -.5 but kept in 0.05, where the first
		// decimal is itself zero. With no decimals the point still ends the text.
		const Case cases[] = {{1.5f, 2, "1.50"},    {123.456f, 2, "123.46"}, {0.05f, 2, "0.05"},
		                      {-0.05f, 2, "-0.05"}, {0.25f, 2, ".25"},       {-0.5f, 1, "-.5"},
		                      {12.0f, 0, "12."}};
		for (const Case &c : cases)
			EXPECT_EQ(FormatFixed(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
	}
} // namespace
