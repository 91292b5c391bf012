// A single-line text field: a cursor and a selection placed with the mouse and the keyboard,
// typing, deletion, cut, copy, paste and a one-step undo, with optional limits (a set of bytes,
// a number, a character count) and a password mode. Positions are byte offsets into the UTF-8
// text, always on character starts; the view scrolls sideways to keep the cursor in sight.
#pragma once

#include "widgets/core/widget.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

// Holds all editing state in one text string and byte offsets into it: the cursor, a selection
// kept as a start plus a signed length, and the visible range. Because the offsets refer to that
// string, a change to the text has to leave them inside it and on character starts. Input from the
// user comes in through the protected Widget overrides, while a program works through the public
// methods and learns of events through the callables. The two timer pointers start as null.
class Timer;

class LineEdit : public Widget
{
public:
	explicit LineEdit(Widget *parent);
	~LineEdit() override;

	std::string GetText() const { return text; }
	void SetText(const std::string &value);
	void SetTextFromInt(int value);
	void SetTextFromFloat(float value, int decimals);
	int64_t GetTextAsInt() const;
	float GetTextAsFloat() const;

	std::string GetSelectedText() const;
	// With a negative length this is the right end of the selection, so code that needs the left
	// end has to take SelectionLow().
	int GetSelectionStart() const { return selectionStart; }
	int GetSelectionLength() const { return selectionLength; }
	// Counts bytes, not characters: at the end of "aé" it is 3, as é takes two bytes in UTF-8.
	int GetCursorPos() const { return cursorPos; }
	int GetMaxLength() const { return maxLength; }
	bool IsReadOnly() const { return readOnly; }
	bool IsPasswordMode() const { return passwordMode; }
	int GetVisibleStart() const { return visibleStart; }
	int GetVisibleEnd() const { return visibleEnd; }

	void SetSelection(int start, int length);
	void ClearSelection();
	void SelectAll();
	void SetSelectionStart(int start);
	void SetSelectionLength(int length);
	void SetCursorPos(int pos);
	void SetReadOnly(bool value);
	void SetPasswordMode(bool value);
	void SetMaxLength(int length);
	// Only stores the set; text already in the field is not checked against it here.
	void SetAllowedChars(const std::string &chars) { allowedChars = chars; }
	void SetDecimalSeparator(const std::string &separator) { decimalSeparator = separator; }
	void SetNumericMode(bool numeric, bool decimals = false);
	void SetSelectAllOnFocus(bool value) { selectAllOnFocus = value; }

	bool InsertText(int pos, const std::string &s);
	void DeleteSelectedText();
	void DeleteForward();
	void DeleteBackward();
	void MoveCursor(int count, bool byWord, bool extendSelection);
	int FindNextBreak(int pos) const;
	int FindPreviousBreak(int pos) const;
	bool ContainsOnlyAllowedChars(const std::string &s) const;
	static std::string PasswordMask(size_t count);
	Size MeasureString(const std::string &s);
	Size GetShownTextSize();
	// Width and height each call GetShownTextSize(), so a caller that needs both saves a
	// measurement by calling that once.
	double GetShownTextWidth() { return GetShownTextSize().width; }
	double GetShownTextHeight() { return GetShownTextSize().height; }
	int HitTestOrEnd(double x);

	// The callables start empty, and calling an empty std::function throws std::bad_function_call,
	// so each has to be tested before it is run.
	std::function<bool(KeyCode)> InterceptKeyDown;
	std::function<std::string(std::string)> FilterTypedText;
	std::function<void()> OnBeforeEdit;
	std::function<void()> OnAfterEdit;
	std::function<void()> OnSelectionChanged;
	std::function<void()> OnFocusGained;
	std::function<void()> OnFocusLost;
	std::function<void()> OnEnterPressed;

protected:
	void OnPaint(Canvas *canvas) override;
	bool OnMouseDown(const Point &pos, KeyCode key) override;
	bool OnMouseDoubleClick(const Point &pos, KeyCode key) override;
	bool OnMouseUp(const Point &pos, KeyCode key) override;
	void OnMouseMove(const Point &pos) override;
	void OnKeyChar(std::string chars) override;
	void OnKeyDown(KeyCode key) override;
	void OnKeyUp(KeyCode key) override;
	void OnGeometryChanged() override;
	void OnSetFocus() override;
	void OnLostFocus() override;
	void OnEnableChanged() override;

private:
	void SetSelectionNotify(int start, int length);
	void SetLengthNotify(int length);
	void UpdateVisibleRange();
	int HitTest(double x);
	double MeasureRange(int pos, int length);
	Rect GetCursorRect();
	Rect GetSelectionRect();
	std::string ShownForm(int pos, int length) const;
	std::string VisibleTextBeforeSelection() const;
	std::string VisibleSelectedText() const;
	std::string VisibleTextAfterSelection() const;
	// The length is signed, so the sum may lie on either side of the start: start 7 and length -3
	// give a low end of 4 and a high end of 7.
	int SelectionLow() const { return std::min(selectionStart, selectionStart + selectionLength); }
	int SelectionHigh() const { return std::max(selectionStart, selectionStart + selectionLength); }
	int AlignToCharacter(int pos) const;
	int NextCharacter(int pos) const;
	void ClampPositions();
	void Paste();
	void OnBlinkTimeout();
	void OnDragScrollTimeout();
	static size_t CountCharacters(const std::string &s);

	Timer *blinkTimer = nullptr;
	std::string text;
	int cursorPos = 0;
	int maxLength = -1;
	bool mouseSelecting = false;
	bool passwordMode = false;
	bool numericMode = false;
	bool allowDecimals = false;
	bool readOnly = false;
	// With these starting values SelectionLow() and SelectionHigh() both return -1, which is no
	// offset into the text, so the length has to be tested before either is used as one.
	int selectionStart = -1;
	int selectionLength = 0;
	std::string allowedChars;
	std::string decimalSeparator = ".";
	double textTop = 0.0, textBaseline = 0.0, textBottom = 0.0;
	Timer *dragScrollTimer = nullptr;
	bool dragScrollLeft = false;
	bool cursorBlinkVisible = true;
	int visibleStart = 0;
	int visibleEnd = 0;
	bool focusJustGained = false;
	// A single string, so storing a newer state replaces the one before it.
	std::string undoText;
	bool undoSnapshotPending = false;
	bool selectAllOnFocus = true;
};

// value x 10^decimals rounded half away from zero, written with the point always present and no
// zero added before it: (0.25, 2) is ".25", (12, 0) is "12.".
std::string FormatFixed(float value, int decimals);
