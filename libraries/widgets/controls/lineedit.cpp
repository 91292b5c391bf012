// The line editor. Every position the field keeps or is given lies on a character start inside
// the text: positions from callers are clamped there, and a shortened text pulls the cursor,
// the selection and the view back in.
#include "widgets/controls/lineedit.h"
#include "widgets/core/canvas.h"
#include "widgets/core/timer.h"
#include "widgets/core/utf8reader.h"

#include <cmath>
#include <cstdlib>

namespace
{
	// Edits a single line of UTF-8 text held as a byte string, with cursor, selection and visible
	// range kept as byte offsets. Keyboard, mouse and clipboard input changes the text and those
	// offsets; UpdateVisibleRange then scrolls so that the cursor fits, and OnPaint draws the
	// visible part split around the selection. The selection is an anchor plus a signed length,
	// negative when it extends to the left, and an anchor of -1 means none. Code that changes text
	// or cursorPos directly must call UpdateVisibleRange afterwards, because painting relies on
	// the range it leaves behind.
	const std::string WordSeparators = " ::;,.-";
	const std::string Digits = "0123456789";

	enum : KeyCode
	{
		KeyBackspace = 8,
		KeyTab = 9,
		KeyEnter = 13,
		KeyEscape = 27,
		KeyEnd = 35,
		KeyHome = 36,
		KeyLeft = 37,
		KeyRight = 39,
		KeyDelete = 46,
		KeyA = 65,
		KeyC = 67,
		KeyV = 86,
		KeyX = 88,
		KeyZ = 90,
	};
} // namespace

// The timer callbacks capture this, so the destructor deletes both timers along with the editor.
LineEdit::LineEdit(Widget *parent) : Widget(parent)
{
	SetStyleClass("lineedit");
	blinkTimer = new Timer(this);
	blinkTimer->OnTimeout = [this] { OnBlinkTimeout(); };
	dragScrollTimer = new Timer(this);
	dragScrollTimer->OnTimeout = [this] { OnDragScrollTimeout(); };
	SetCursor(4);
}

LineEdit::~LineEdit()
{
	delete blinkTimer;
	delete dragScrollTimer;
}

// Counts UTF-8 characters, not bytes; the length limit and the password mask depend on the
// difference.
size_t LineEdit::CountCharacters(const std::string &s)
{
	size_t count = 0;
	for (UTF8Reader reader(s.data(), s.size()); !reader.IsEnd(); reader.Next())
		count++;
	return count;
}

int LineEdit::AlignToCharacter(int pos) const
{
	if (pos <= 0) return 0;
	if (pos >= int(text.size())) return int(text.size());
	UTF8Reader reader(text.data(), text.size());
	reader.MoveTo(size_t(pos));
	reader.AlignToCharacterStart();
	return int(reader.Position());
}

int LineEdit::NextCharacter(int pos) const
{
	UTF8Reader reader(text.data(), text.size());
	reader.MoveTo(size_t(pos));
	reader.Next();
	return int(std::min(reader.Position(), text.size()));
}

// Both ends of the selection are aligned separately and the length is taken from the results,
// which keeps its sign. With 4 bytes of plain text, start 2 and length 5 become start 2 and length
// 2. A negative anchor is left alone.
void LineEdit::ClampPositions()
{
	cursorPos = AlignToCharacter(cursorPos);
	if (selectionStart >= 0)
	{
		const int start = AlignToCharacter(selectionStart);
		const int end = AlignToCharacter(selectionStart + selectionLength);
		selectionStart = start;
		selectionLength = end - start;
	}
	visibleStart = AlignToCharacter(visibleStart);
	visibleEnd = std::max(visibleStart, AlignToCharacter(visibleEnd));
}

// Gives the text as it appears on screen. Measuring goes through here as well as painting, so the
// cursor and mouse positions match the asterisks in password mode, one per character.
std::string LineEdit::ShownForm(int pos, int length) const
{
	if (length <= 0) return {};
	const std::string part = text.substr(size_t(pos), size_t(length));
	return passwordMode ? PasswordMask(CountCharacters(part)) : part;
}

std::string LineEdit::PasswordMask(size_t count)
{
	return std::string(count, '*');
}

Size LineEdit::MeasureString(const std::string &s)
{
	Canvas *canvas = GetCanvas();
	if (!canvas) return {};
	const Rect box = canvas->MeasureText(s);
	return {box.width, box.height};
}

Size LineEdit::GetShownTextSize()
{
	return MeasureString(ShownForm(0, int(text.size())));
}

// The length is cut at the end of the text, so an offset left over from a longer text can still be
// measured.
double LineEdit::MeasureRange(int pos, int length)
{
	return MeasureString(ShownForm(pos, std::min(length, int(text.size()) - pos))).width;
}

// Puts the cursor at the end and drops the selection. Neither the length limit nor the numeric
// rules are applied to text set this way.
void LineEdit::SetText(const std::string &value)
{
	text = value;
	visibleStart = 0;
	UpdateVisibleRange();
	cursorPos = int(text.size());
	UpdateVisibleRange();
	Update();
	SetSelectionNotify(0, 0);
	Update();
}

void LineEdit::SetTextFromInt(int value)
{
	SetText(std::to_string(value));
}

void LineEdit::SetTextFromFloat(float value, int decimals)
{
	SetText(FormatFixed(value, decimals));
}

// Reads up to the first character that does not fit a number: "12.7" gives 12, and empty text
// gives 0.
int64_t LineEdit::GetTextAsInt() const
{
	return std::strtoll(text.c_str(), nullptr, 10);
}

float LineEdit::GetTextAsFloat() const
{
	return float(std::strtod(text.c_str(), nullptr));
}

std::string LineEdit::GetSelectedText() const
{
	if (selectionLength == 0) return {};
	const int lo = SelectionLow(), hi = SelectionHigh();
	return text.substr(size_t(lo), size_t(hi - lo));
}

// Two empty selections count as equal wherever they start, so moving a bare cursor raises no
// event. The callback runs before the fields change and still sees the old selection.
void LineEdit::SetSelectionNotify(int start, int length)
{
	if (length != selectionLength || (length != 0 && start != selectionStart))
	{
		if (OnSelectionChanged) OnSelectionChanged();
	}
	selectionStart = start;
	selectionLength = length;
}

void LineEdit::SetLengthNotify(int length)
{
	if (length != selectionLength && OnSelectionChanged) OnSelectionChanged();
	selectionLength = length;
}

// Unlike SetSelectionNotify, this raises no event and accepts any numbers, which ClampPositions
// then pulls into the text.
void LineEdit::SetSelection(int start, int length)
{
	selectionStart = start;
	selectionLength = length;
	if (start < 0) selectionLength = 0;
	ClampPositions();
	Update();
}

void LineEdit::ClearSelection()
{
	selectionStart = 0;
	selectionLength = 0;
	Update();
}

void LineEdit::SelectAll()
{
	SetSelectionNotify(0, int(text.size()));
	Update();
}

// Keeps the length when the anchor moves, so the far end moves along with it and is then aligned
// to a character within the text.
void LineEdit::SetSelectionStart(int start)
{
	start = start < 0 ? -1 : AlignToCharacter(start);
	if (selectionLength != 0 && start != selectionStart && OnSelectionChanged) OnSelectionChanged();
	selectionStart = start;
	if (start < 0)
		selectionLength = 0;
	else if (selectionLength != 0)
		selectionLength = AlignToCharacter(start + selectionLength) - start;
}

void LineEdit::SetSelectionLength(int length)
{
	if (selectionStart < 0)
		length = 0;
	else
		length = AlignToCharacter(selectionStart + length) - selectionStart;
	SetLengthNotify(length);
}

void LineEdit::SetCursorPos(int pos)
{
	cursorPos = AlignToCharacter(pos);
	UpdateVisibleRange();
	Update();
}

void LineEdit::SetReadOnly(bool value)
{
	if (readOnly != value)
	{
		readOnly = value;
		Update();
	}
}

void LineEdit::SetPasswordMode(bool value)
{
	if (passwordMode != value)
	{
		passwordMode = value;
		Update();
	}
}

void LineEdit::SetNumericMode(bool numeric, bool decimals)
{
	numericMode = numeric;
	allowDecimals = decimals;
}

void LineEdit::SetMaxLength(int length)
{
	if (length == maxLength) return;
	maxLength = length;
	if (int64_t(length) < int64_t(text.size()))
	{
		if (OnBeforeEdit) OnBeforeEdit();
		if (length >= 0)
		{
			// Cut on a character boundary, so no broken sequence is left at the end.
			text.resize(size_t(AlignToCharacter(length)));
			if (selectionStart > int(text.size())) selectionStart = int(text.size());
			if (selectionStart + selectionLength > int(text.size()))
				selectionLength = int(text.size()) - selectionStart;
			if (selectionStart + selectionLength < 0) selectionLength = -selectionStart;
			ClampPositions();
			UpdateVisibleRange();
		}
		if (OnAfterEdit) OnAfterEdit();
	}
	Update();
}

// Works in two steps: scroll until the cursor is inside the width, then find how far the text is
// visible from there. Without a canvas nothing can be measured and the range stays as it was.
void LineEdit::UpdateVisibleRange()
{
	if (!GetCanvas()) return;
	const double w = GetWidth();
	if (cursorPos < visibleStart) visibleStart = cursorPos;
	// Drops characters from the left until the cursor, one unit wide, fits. The bound on
	// visibleStart ends the loop even when the width is below one unit.
	while (visibleStart < int(text.size()))
	{
		const Rect cursor = GetCursorRect();
		if (cursor.x + 1.0 <= w) break;
		visibleStart = NextCharacter(visibleStart);
	}

	const int length = int(text.size());
	if (MeasureRange(visibleStart, length - visibleStart) <= w)
	{
		visibleEnd = length;
		return;
	}
	// Bisects with the text up to lo fitting and the text up to hi too wide. Taking hi keeps a
	// partly visible last character: with characters 10 wide and a width of 45, the range ends
	// after the fifth.
	int lo = visibleStart, hi = length;
	for (;;)
	{
		// Rounding down could land on lo again, so a midpoint inside a character is moved to the
		// next start instead. The loop ends when nothing is left between the bounds.
		int mid = AlignToCharacter((lo + hi) / 2);
		if (mid != (lo + hi) / 2) mid = NextCharacter(mid);
		if (mid <= lo || mid >= hi) break;
		if (MeasureRange(visibleStart, mid - visibleStart) > w)
			hi = mid;
		else
			lo = mid;
	}
	visibleEnd = hi;
}

// Returns the end of the first visible character whose right edge lies beyond x, or the text
// length if there is none. With characters 10 wide and an unscrolled view, x = 25 gives 3.
// Bisection narrows the range to a few bytes before the exact walk, which saves measuring on long
// texts.
int LineEdit::HitTest(double x)
{
	const int length = int(text.size());
	int lo = visibleStart, hi = length;
	while (hi - lo > 6)
	{
		const int mid = AlignToCharacter((lo + hi) / 2);
		// A four-byte character at lo can pull the midpoint back onto lo, and the loop would then
		// not advance.
		if (mid == lo) break;
		if (x < MeasureRange(visibleStart, mid - visibleStart))
			hi = mid;
		else
			lo = mid;
	}
	for (int b = lo; b < length;)
	{
		b = NextCharacter(b);
		if (MeasureRange(visibleStart, b - visibleStart) > x) return b;
	}
	return length;
}

int LineEdit::HitTestOrEnd(double x)
{
	return text.size() >= 2 ? HitTest(x) : int(text.size());
}

// Relative to the visible start; a cursor scrolled out on the left is placed at 0.
Rect LineEdit::GetCursorRect()
{
	const double x = cursorPos < visibleStart ? 0.0 : MeasureRange(visibleStart, cursorPos - visibleStart);
	return {x, textTop, 1.0, textBottom - textTop};
}

std::string LineEdit::VisibleTextBeforeSelection() const
{
	const int lo = SelectionLow();
	if (visibleStart > lo) return {};
	return ShownForm(visibleStart, std::min(visibleEnd, lo) - visibleStart);
}

std::string LineEdit::VisibleSelectedText() const
{
	if (selectionLength == 0) return {};
	const int a = std::max(SelectionLow(), visibleStart), b = std::min(SelectionHigh(), visibleEnd);
	return b > a ? ShownForm(a, b - a) : std::string();
}

// Empty when the selection ends at 0, as with no selection at the start of the text; OnPaint
// covers that case by drawing the whole visible range as one piece.
std::string LineEdit::VisibleTextAfterSelection() const
{
	const int h = SelectionHigh();
	if (h <= 0 || h == visibleEnd) return {};
	const int a = std::max(h, visibleStart);
	return visibleEnd >= a ? ShownForm(a, visibleEnd - a) : std::string();
}

Rect LineEdit::GetSelectionRect()
{
	const double x = MeasureString(VisibleTextBeforeSelection()).width;
	const double w = MeasureString(VisibleSelectedText()).width;
	return {x, textTop, w, textBottom - textTop};
}

// Leaves the cursor where it is; callers advance it by the inserted bytes only on true, then
// update the view again. A negative maxLength means no limit.
bool LineEdit::InsertText(int pos, const std::string &s)
{
	// The undo text is taken once per run of typing, and MoveCursor starts a new run, so undo
	// takes back the whole run and not one character.
	if (undoSnapshotPending)
	{
		undoText = text;
		undoSnapshotPending = false;
	}
	if (maxLength >= 0 && CountCharacters(text) + CountCharacters(s) > size_t(maxLength)) return false;
	text.insert(size_t(AlignToCharacter(pos)), s);
	UpdateVisibleRange();
	Update();
	return true;
}

void LineEdit::DeleteSelectedText()
{
	if (selectionLength == 0) return;
	const int lo = SelectionLow(), hi = SelectionHigh();
	text.erase(size_t(lo), size_t(hi - lo));
	cursorPos = lo;
	SetSelectionNotify(0, 0);
	// Updating the view with the cursor at 0 first scrolls fully back. The second update then
	// scrolls forward only as far as needed; otherwise the cursor could end up at the left edge
	// with the text before it hidden.
	cursorPos = 0;
	UpdateVisibleRange();
	Update();
	cursorPos = lo;
	UpdateVisibleRange();
	Update();
}

// Does not refresh the visible range itself; OnKeyDown does so right after the call.
void LineEdit::DeleteForward()
{
	if (selectionLength != 0)
	{
		DeleteSelectedText();
		Update();
		return;
	}
	if (cursorPos < int(text.size()))
	{
		UTF8Reader reader(text.data(), text.size());
		reader.MoveTo(size_t(cursorPos));
		text.erase(size_t(cursorPos), reader.CharacterLength());
		Update();
	}
}

void LineEdit::DeleteBackward()
{
	if (selectionLength != 0)
	{
		DeleteSelectedText();
		Update();
	}
	else if (cursorPos > 0)
	{
		// The character before the cursor may have several bytes, so its start is found with the
		// reader and the cursor moves back by that many.
		UTF8Reader reader(text.data(), text.size());
		reader.MoveTo(size_t(cursorPos));
		reader.Prev();
		const int removed = cursorPos - int(reader.Position());
		text.erase(reader.Position(), size_t(removed));
		cursorPos -= removed;
		Update();
	}
	// Same two-step scroll as in DeleteSelectedText, to bring text from the left back into view.
	const int kept = cursorPos;
	cursorPos = 0;
	UpdateVisibleRange();
	Update();
	cursorPos = kept;
	UpdateVisibleRange();
	Update();
}

// Stops on the separator itself, or at the end of the text. The separators are ASCII and cannot
// occur inside a multi-byte UTF-8 character, so a byte search still yields character starts.
int LineEdit::FindNextBreak(int pos) const
{
	const int length = int(text.size());
	if (pos >= length - 1) return length;
	const size_t at = text.find_first_of(WordSeparators, size_t(std::max(pos, 0)));
	return at == std::string::npos ? length : int(at);
}

int LineEdit::FindPreviousBreak(int pos) const
{
	if (pos <= 0) return 0;
	const size_t at = text.find_last_of(WordSeparators, size_t(pos));
	return at == std::string::npos ? 0 : int(at);
}

// A word move uses only the sign of count. Its search starts one byte off the cursor so that a
// separator the cursor already stands on is not found again: in "ab cd", repeated moves to the
// right go from 0 to 2 to 5.
void LineEdit::MoveCursor(int count, bool byWord, bool extendSelection)
{
	// The anchor must be fixed before the cursor moves. Extending left twice from 5 keeps the
	// anchor at 5 and gives lengths -1 and -2.
	if (extendSelection && selectionLength == 0) selectionStart = cursorPos;
	int c;
	if (byWord)
	{
		c = count < 0 ? FindPreviousBreak(cursorPos - 1) : FindNextBreak(cursorPos + 1);
	}
	else
	{
		UTF8Reader reader(text.data(), text.size());
		reader.MoveTo(size_t(cursorPos));
		if (count < 0)
		{
			for (int i = 0; i < -count; i++)
				reader.Prev();
		}
		else
		{
			for (int i = 0; i < count && !reader.IsEnd(); i++)
				reader.Next();
		}
		c = int(reader.Position());
	}
	c = std::min(c, int(text.size()));
	cursorPos = c;
	if (extendSelection)
		SetLengthNotify(c - selectionStart);
	else
		SetSelectionNotify(-1, 0);
	UpdateVisibleRange();
	Update();
	undoSnapshotPending = true;
}

bool LineEdit::ContainsOnlyAllowedChars(const std::string &s) const
{
	return s.find_first_not_of(allowedChars) == std::string::npos;
}

void LineEdit::OnKeyChar(std::string s)
{
	if (readOnly) return;
	if (FilterTypedText) s = FilterTypedText(s);
	// Control characters such as Backspace are dropped here, since OnKeyDown deals with those
	// keys.
	if (s.empty() || uint8_t(s[0]) <= 31) return;
	if (OnBeforeEdit) OnBeforeEdit();
	// The selection goes first so that the numeric rules judge the remaining text: typing "-" over
	// a fully selected "-5" is then allowed.
	DeleteSelectedText();
	bool accept;
	// A list of allowed characters takes precedence over numeric mode. In numeric mode a minus
	// fits only at the very start and a decimal separator only once, after at least one character.
	if (!allowedChars.empty())
		accept = ContainsOnlyAllowedChars(s);
	else if (numericMode)
		accept = (s == "-" && cursorPos == 0 && text.find('-') == std::string::npos) ||
		         (allowDecimals && s == decimalSeparator && cursorPos > 0 &&
		          text.find(decimalSeparator) == std::string::npos) ||
		         Digits.find(s) != std::string::npos;
	else
		accept = true;
	if (accept && InsertText(cursorPos, s)) cursorPos += int(s.size());
	UpdateVisibleRange();
	if (OnAfterEdit) OnAfterEdit();
}

void LineEdit::Paste()
{
	std::string p = GetClipboardText();
	// The field has a single line, so line breaks are removed and the pasted lines join up.
	std::erase(p, '\n');
	std::erase(p, '\r');
	DeleteSelectedText();
	bool accept = true;
	if (!allowedChars.empty())
	{
		accept = ContainsOnlyAllowedChars(p);
	}
	else if (numericMode)
	{
		// At most one minus may result, and only in front: a pasted one must lead the pasted text
		// and go in at position 0, and nothing may be put before an existing one.
		const bool textMinus = text.find('-') != std::string::npos;
		const bool pasteMinus = p.find('-') != std::string::npos;
		if (textMinus && pasteMinus)
			accept = false;
		else if (textMinus && cursorPos <= 0)
			accept = false;
		else if (pasteMinus && !(cursorPos == 0 && p[0] == '-'))
			accept = false;
		if (accept)
		{
			const size_t from = (!p.empty() && p[0] == '-') ? 1 : 0;
			if (!allowDecimals)
			{
				accept = p.find_first_not_of(Digits, from) == std::string::npos;
			}
			else
			{
				// The first non-digit after an optional minus must be the separator, with digits
				// alone behind it and none in the text yet. Into an empty field "-12.5" passes
				// with "." as separator, while "1.2.3" does not.
				const size_t i = p.find_first_not_of(Digits, from);
				if (i != std::string::npos)
				{
					accept = text.find(decimalSeparator) == std::string::npos && !decimalSeparator.empty() &&
					         p[i] == decimalSeparator[0] &&
					         p.find_first_not_of(Digits, i + 1) == std::string::npos;
				}
			}
		}
	}
	if (accept && InsertText(cursorPos, p))
	{
		cursorPos += int(p.size());
		UpdateVisibleRange();
		Update();
	}
	UpdateVisibleRange();
}

void LineEdit::OnKeyDown(KeyCode key)
{
	if (InterceptKeyDown && InterceptKeyDown(key)) return;
	if (key == KeyEnter)
	{
		if (OnEnterPressed) OnEnterPressed();
		return;
	}
	// Each key shows the cursor at once and restarts the blink interval, so it stays solid while
	// typing.
	if (!readOnly)
	{
		cursorBlinkVisible = true;
		blinkTimer->Start(500, true);
	}
	if (key == KeyEscape || key == KeyTab) return;

	const bool ctrl = GetKeyState(KeyControl);
	const bool shift = GetKeyState(KeyShift);
	// A read-only field still lets its text be selected and copied with Ctrl+A and Ctrl+C.
	if (readOnly && !(ctrl && (key == KeyA || key == KeyC))) return;

	switch (key)
	{
	case KeyA:
		if (ctrl)
		{
			SetSelectionNotify(0, int(text.size()));
			cursorPos = int(text.size());
			UpdateVisibleRange();
			Update();
		}
		break;
	case KeyC:
		// Copying and cutting are off in password mode, as they would put the hidden text on the
		// clipboard in plain form.
		if (ctrl && !passwordMode) SetClipboardText(GetSelectedText());
		break;
	case KeyBackspace:
		DeleteBackward();
		UpdateVisibleRange();
		break;
	case KeyDelete:
		DeleteForward();
		UpdateVisibleRange();
		break;
	case KeyLeft:
		MoveCursor(-1, ctrl, shift);
		break;
	case KeyRight:
		MoveCursor(1, ctrl, shift);
		break;
	case KeyHome:
	case KeyEnd:
	{
		// A Shift move that grows a selection keeps its anchor, so Shift+Home then Shift+End
		// selects from the old cursor to the end.
		const int anchor = shift && selectionLength != 0 ? selectionStart : cursorPos;
		if (selectionLength != 0 && anchor != selectionStart && OnSelectionChanged) OnSelectionChanged();
		selectionStart = anchor;
		cursorPos = key == KeyHome ? 0 : int(text.size());
		if (shift)
			SetLengthNotify(cursorPos - anchor);
		else
			SetSelectionNotify(0, 0);
		UpdateVisibleRange();
		Update();
		break;
	}
	case KeyX:
		if (ctrl && !passwordMode)
		{
			const std::string t = GetSelectedText();
			DeleteSelectedText();
			SetClipboardText(t);
			UpdateVisibleRange();
		}
		break;
	case KeyV:
		if (ctrl) Paste();
		break;
	case KeyZ:
		if (ctrl)
		{
			// Swaps the text with the undo text, so pressing Ctrl+Z again brings the undone text
			// back.
			std::string u = undoText;
			undoText = text;
			SetText(u);
		}
		break;
	case KeyShift:
		// Sets the anchor as soon as Shift goes down, so that a following extension starts from
		// the cursor.
		if (selectionStart == -1) SetSelectionNotify(cursorPos, 0);
		break;
	default:
		break;
	}
	// Runs for every key that gets this far, cursor moves included, so it does not prove that the
	// text changed.
	if (OnAfterEdit) OnAfterEdit();
}

void LineEdit::OnKeyUp(KeyCode) {}

bool LineEdit::OnMouseDown(const Point &pos, KeyCode key)
{
	if (key != KeyLeftMouse) return true;
	if (HasFocus())
	{
		// Capturing the pointer lets a drag go on outside the field, which the scrolling in
		// OnMouseMove needs. The position hit becomes the anchor.
		SetPointerCapture();
		mouseSelecting = true;
		const int p = HitTestOrEnd(pos.x);
		cursorPos = p;
		SetSelectionNotify(p, 0);
	}
	else
	{
		SetFocus();
	}
	Update();
	return true;
}

bool LineEdit::OnMouseDoubleClick(const Point &, KeyCode)
{
	return true;
}

void LineEdit::OnMouseMove(const Point &pos)
{
	if (!mouseSelecting || focusJustGained) return;
	if (pos.x >= 0.0 && pos.x < GetWidth())
	{
		dragScrollTimer->Stop();
		const int p = HitTestOrEnd(pos.x);
		cursorPos = p;
		SetLengthNotify(p - selectionStart);
		Update();
	}
	else
	{
		// Beyond an edge, the timer moves the cursor on in that direction even while the mouse
		// rests; coming back inside stops it.
		dragScrollLeft = pos.x < 0.0;
		if (!readOnly) dragScrollTimer->Start(50, true);
	}
}

bool LineEdit::OnMouseUp(const Point &pos, KeyCode key)
{
	if (!mouseSelecting || key != KeyLeftMouse) return true;
	if (focusJustGained)
	{
		ReleasePointerCapture();
		focusJustGained = false;
		mouseSelecting = false;
		return true;
	}
	dragScrollTimer->Stop();
	ReleasePointerCapture();
	mouseSelecting = false;
	const int p = HitTestOrEnd(pos.x);
	SetLengthNotify(p - selectionStart);
	cursorPos = p;
	Update();
	return true;
}

// Each timeout starts the timer again while the field is visible, so blinking ends by itself once
// it is hidden.
void LineEdit::OnBlinkTimeout()
{
	if (IsVisible())
	{
		blinkTimer->Start(500, true);
		cursorBlinkVisible = !cursorBlinkVisible;
		Update();
	}
	else
	{
		blinkTimer->Stop();
	}
}

// Moves one character and extends the selection; MoveCursor also scrolls the view after it.
void LineEdit::OnDragScrollTimeout()
{
	MoveCursor(dragScrollLeft ? -1 : 1, false, true);
}

void LineEdit::OnSetFocus()
{
	if (!readOnly) blinkTimer->Start(500, true);
	if (selectAllOnFocus)
	{
		SetSelectionNotify(0, int(text.size()));
		Update();
	}
	focusJustGained = true;
	cursorPos = int(text.size());
	Update();
	if (OnFocusGained) OnFocusGained();
}

void LineEdit::OnLostFocus()
{
	blinkTimer->Stop();
	SetSelectionNotify(0, 0);
	Update();
	if (OnFocusLost) OnFocusLost();
}

void LineEdit::OnEnableChanged()
{
	if (!IsEnabled())
	{
		cursorBlinkVisible = false;
		blinkTimer->Stop();
	}
	Update();
}

void LineEdit::OnGeometryChanged()
{
	// The vertical text metrics are cached here for the cursor and selection rectangles, so those
	// keep their old height until the next geometry change with a canvas.
	if (Canvas *canvas = GetCanvas())
	{
		const VerticalTextPosition vtp = canvas->VerticalTextAlign();
		textTop = vtp.top;
		textBaseline = vtp.baseline;
		textBottom = vtp.bottom;
	}
	visibleStart = 0;
	cursorPos = 0;
	UpdateVisibleRange();
}

void LineEdit::OnPaint(Canvas *canvas)
{
	std::string before = VisibleTextBeforeSelection();
	const std::string selected = VisibleSelectedText();
	const std::string after = VisibleTextAfterSelection();
	// All three parts are empty when there is no selection at the start of the text, and the
	// visible text is then drawn as a whole.
	if (before.empty() && selected.empty() && after.empty())
		before = ShownForm(visibleStart, visibleEnd - visibleStart);
	const double wB = canvas->MeasureText(before).width;
	const double wS = canvas->MeasureText(selected).width;
	if (!selected.empty())
		canvas->FillRect(GetSelectionRect(),
		                 GetStyleColor(HasFocus() ? "selection-color" : "no-focus-selection-color"));
	const double y = canvas->VerticalTextAlign().baseline;
	const Colorf color = GetStyleColor("color");
	if (!before.empty()) canvas->DrawText({0, y}, color, before);
	if (!selected.empty()) canvas->DrawText({wB, y}, color, selected);
	if (!after.empty()) canvas->DrawText({wB + wS, y}, color, after);
	if (HasFocus() && cursorBlinkVisible) canvas->FillRect(GetCursorRect(), color);
}

// Scales by a power of ten, rounds to an integer and puts the point back as text: 3.14159 with 2
// decimals becomes 314 and then "3.14".
std::string FormatFixed(float value, int decimals)
{
	float x = value;
	for (int i = 0; i < decimals; i++)
		x *= 10.0f;
	// Values whose scaled form leaves the 32-bit range are held at its ends.
	const double rounded = std::round(double(x));
	// NaN has to be caught first: it fails both range comparisons, and converting it to an integer
	// is undefined.
	const int32_t r = std::isnan(rounded)        ? 0
	                  : rounded >= 2147483647.0  ? INT32_MAX
	                  : rounded <= -2147483648.0 ? INT32_MIN
	                                             : int32_t(rounded);
	// Widened before negating, because the positive counterpart of INT32_MIN does not fit in 32
	// bits.
	std::string digits = std::to_string(r < 0 ? -int64_t(r) : int64_t(r));
	if (decimals > 0 && digits.size() < size_t(decimals))
		digits.insert(0, size_t(decimals) + 1 - digits.size(), '0');
	std::string result = r < 0 ? "-" : "";
	const size_t whole =
	    decimals > 0 && size_t(decimals) <= digits.size() ? digits.size() - size_t(decimals) : digits.size();
	result += digits.substr(0, whole);
	result += '.';
	if (decimals > 0) result += digits.substr(whole);
	return result;
}
