// The command line, history, completion, the console responder and the console's state.
#include "framework/console/console.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

#include "framework/console/bindings.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/console/tabcomplete.h"
#include "framework/console/enginehooks.h"
#include "framework/utility/systemclock.h"
#include "framework/utility/name.h"
#include "framework/console/notifybuffer.h"
#include "framework/console/output.h"
#include "framework/utility/printf.h"
#include "framework/console/scrollback.h"
#include "framework/utility/services/drawer2dservice.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/services/textureservice.h"
#include "framework/utility/utf8.h"
#include "framework/utility/version.h"

// Ctrl+D enters this line as the user's own: only the user may set it.
CVAR(String, con_ctrl_d, "", CVF_Archive | CVF_GlobalConfig | CVF_UserOnly,
     "the command Ctrl+D enters on an empty line");
CVAR(Bool, con_notablist, false, CVF_Archive, "Tab completes at once, without listing the candidates");
CUSTOM_CVAR(Float, con_alpha, 0.75f, CVF_Archive, "opacity of the console background")
{
	if (self < 0.f)
		self = 0.f;
	else if (self > 1.f)
		self = 1.f;
}
// A negative scale is turned into 0, so it selects the automatic scale instead of reaching
// V_GetConsoleScale().
CUSTOM_CVAR(Int, con_scale, 0, CVF_Archive, "console text scale, 0 for automatic")
{
	if (self < 0) self = 0;
}

FConsoleInputLine ConsoleInput;
int (*ConsoleGlyphWidth)(int code) = nullptr;

// The history is a doubly linked list that owns its nodes: HistoryOldest leads to HistoryNewest
// through Newer, and back through Older. Both ends are null when the list is empty.
HistoryNode *HistoryNewest = nullptr;
HistoryNode *HistoryOldest = nullptr;
// The entry being browsed, or null when the input line is the user's own text. It owns nothing, so
// it has to be reset whenever the node it points to may be deleted.
HistoryNode *HistoryCursor = nullptr;
int HistoryCount = 0;

// True while Tab steps through candidates. CyclePos is then the index in CompletionNames that the
// next step starts from, and it may stand one place outside the matches.
bool CycleActive = false;
// Set once the candidates were listed for the current text. It outlives ResetCycle(), so the next
// Tab after a finished cycle goes straight to the first match without printing the list again.
bool ListShown = false;
int CyclePos = 0;
// The part of the line being completed, counted in characters of ConsoleInput.Text and not in
// UTF-8 bytes. Leading spaces lie before PrefixStart and are kept.
int PrefixStart = 0;
int PrefixLength = 0;

EConsoleState ConsoleState = ConsoleUp;
// The panel's lower edge in real screen pixels, 0 when it is closed. C_DrawConsole() divides it by
// the text scale to place the text.
int ConsoleBottom = 0;
// How many display lines the view is moved back from the newest one; 0 shows the newest line in
// the bottom row.
int ScrollBack = 0;
// The tick count at the last C_Ticker() call; 0 means that no call has been made yet.
int LastConsoleTick = 0;
int ConsoleBackground = -1;
int ConsoleFlat = 0;
// An alpha value in the top byte, with black below it. It is laid over the picture, and the grey
// of the tiled flat is derived from it.
uint32_t ConsoleShade = 0;
bool ConsoleEdgeLine = false;
bool CursorVisible = true;
// The time in milliseconds after which the cursor next changes between shown and hidden.
uint64_t CursorBlinkTime = 0;
int ConsoleScreenWidth = 640;
int ConsoleScreenHeight = 200;
bool ConsoleWindowFocused = true;
FConsoleGameHooks ConsoleGameHooks;

namespace
{
	constexpr int MaxHistory = 50;

	uint64_t Now()
	{
		return ConsoleGameHooks.Clock != nullptr ? ConsoleGameHooks.Clock() : I_ClockMilliseconds();
	}

	bool MenuActive()
	{
		return ConsoleGameHooks.MenuActive != nullptr && ConsoleGameHooks.MenuActive();
	}

	bool ChatOpen()
	{
		return ConsoleGameHooks.ChatOpen != nullptr && ConsoleGameHooks.ChatOpen();
	}

	void ReportState(int state)
	{
		if (EngineHooks.ConsoleStateChanged != nullptr) EngineHooks.ConsoleStateChanged(state);
	}

	// The text scale the 2D drawer gives for "con_scale" (1 with no screen); every division by
	// it or by a line height takes at least 1.
	int ConsoleScale()
	{
		return V_GetConsoleScale(*Drawer2DService, con_scale != nullptr ? int(*con_scale) : 0);
	}

	// The console font's line height; 8 without a font.
	int LineHeight()
	{
		const int height = ActiveConsoleFont != nullptr ? FontService->Height(ActiveConsoleFont) : 0;
		return height > 0 ? height : 8;
	}

	// The text colour ranges the console draws in.
	constexpr int ColorTan = 1, ColorGreen = 3, ColorOrange = 8, ColorYellow = 10;

	// Text at a scale other than 1 goes on a virtual screen of the real size divided by it.
	F2DDrawOptions TextOptions(int scale)
	{
		F2DDrawOptions options;
		if (scale != 1)
		{
			// At scale 2 a 640 by 200 screen becomes 320 by 100, so positions passed along with
			// these options are in the divided units and not in real pixels.
			options.VirtualWidth = ConsoleScreenWidth / scale;
			options.VirtualHeight = ConsoleScreenHeight / scale;
			options.KeepRatio = true;
		}
		return options;
	}

	// Turns UTF-8 into one element per character, so that cursor positions are plain indexes. The
	// loop relies on DecodeNextChar() to advance the pointer; results of 0 or less are dropped.
	std::u32string Decode(const char *text)
	{
		std::u32string out;
		while (*text != 0)
		{
			const int c = DecodeNextChar(&text);
			if (c > 0) out.push_back(char32_t(c));
		}
		return out;
	}

	// The process's own copies. They are written on every put, but read back only when no
	// GetClipboard hook is set.
	FString Clipboard;
	FString Selection;
} // namespace

FString C_GetClipboardText(bool selection)
{
	if (ConsoleGameHooks.GetClipboard != nullptr) return ConsoleGameHooks.GetClipboard(selection);
	return selection ? Selection : Clipboard;
}

void C_PutClipboardText(const char *text)
{
	Clipboard = text;
	if (ConsoleGameHooks.PutClipboard != nullptr) ConsoleGameHooks.PutClipboard(text, false);
}

void C_PutSelectionText(const char *text)
{
	Selection = text;
	if (ConsoleGameHooks.PutClipboard != nullptr) ConsoleGameHooks.PutClipboard(text, true);
}

int ConsoleCharCells(char32_t c)
{
	const int width = ConsoleGlyphWidth != nullptr ? ConsoleGlyphWidth(int(c)) : 0;
	// Integer division: a glyph 17 wide takes one cell and one 18 wide takes two. Without a width
	// function every character counts as one cell.
	return std::max(1, width / 9);
}

// ---- the input line ----

FConsoleInputLine::FConsoleInputLine(const FConsoleInputLine &other)
    : Text(other.Text), CursorPos(other.CursorPos), StartPos(other.StartPos), CursorCells(other.CursorCells),
      StartCells(other.StartCells), Columns(other.Columns)
{
}

FConsoleInputLine &FConsoleInputLine::operator=(const FConsoleInputLine &other)
{
	if (this != &other)
	{
		Text = other.Text;
		CursorPos = other.CursorPos;
		StartPos = other.StartPos;
		CursorCells = other.CursorCells;
		StartCells = other.StartCells;
		Columns = other.Columns;
		// The target's own kill buffer is dropped as well, so a later PasteKill() cannot bring
		// back text from the line that was replaced.
		KillText.clear();
		AppendKill = false;
	}
	return *this;
}

// Brings the positions back into the text and picks the first visible character so that the cursor
// is in view. The editing methods end with it, which keeps CursorPos a valid index for the next
// insert or erase.
void FConsoleInputLine::ScrollToCursor()
{
	const uint32_t length = uint32_t(Text.size());
	CursorPos = std::min(CursorPos, length);
	StartPos = std::min(StartPos, length);
	// Cell counts are rebuilt from the character positions each time, because an edit may have
	// changed the text in front of either position.
	int cursorCells = 0, startCells = 0, total = 0;
	for (uint32_t i = 0; i < length; i++)
	{
		const int cells = ConsoleCharCells(Text[i]);
		if (i < CursorPos) cursorCells += cells;
		if (i < StartPos) startCells += cells;
		total += cells;
	}
	CursorCells = cursorCells;
	StartCells = startCells;
	// The width of the visible window in cells; a larger text scale leaves fewer of them.
	const int n = std::max(1, Columns / ConsoleScale());
	int s;
	// After a deletion the old start may lie at or past the end of the text, which would show an
	// empty line, so the window is placed anew from the cursor.
	if (Text.empty() || StartCells >= total)
		s = CursorCells + 2 - n;
	else
		s = StartCells;
	// Keeps two cells free at the right edge. With n at 78, the start at 0 and the cursor at cell
	// 100, the start becomes 100 + 2 - 78 = 24, and the cursor is drawn 76 cells in.
	if (uint32_t(CursorCells) - uint32_t(StartCells) >= uint32_t(n - 2)) s = CursorCells + 2 - n;
	// A cursor left of the window also passes the unsigned test above, since the difference wraps
	// to a huge value. This line comes second so that its result wins and the window starts at the
	// cursor.
	if (CursorCells < StartCells) s = CursorCells;
	s = std::max(s, 0);
	StartCells = s;
	if (s == 0)
	{
		StartPos = 0;
		return;
	}
	// The walk stops at the text's end, whatever is left of s.
	auto walk = [&](int cellsToSkip)
	{
		uint32_t count = 0;
		while (cellsToSkip > 0 && count < length)
			cellsToSkip -= ConsoleCharCells(Text[count++]);
		return std::pair<uint32_t, int>(count, cellsToSkip);
	};
	auto [count, left] = walk(s);
	// The start fell inside a wide character. With two-cell characters and s at 3, two characters
	// are skipped and left is -1, so the start moves to cell 4, a character boundary.
	if (left < 0)
	{
		StartCells++;
		count = walk(StartCells).first;
	}
	StartPos = count;
}

void FConsoleInputLine::MoveHome()
{
	CursorPos = StartPos = 0;
	CursorCells = StartCells = 0;
}

void FConsoleInputLine::MoveEnd()
{
	CursorPos = uint32_t(Text.size());
	ScrollToCursor();
}

void FConsoleInputLine::MoveLeft()
{
	if (CursorPos > 0) CursorPos--;
	ScrollToCursor();
}

void FConsoleInputLine::MoveRight()
{
	if (CursorPos < Text.size()) CursorPos++;
	ScrollToCursor();
}

// Steps at least once and stops behind a space. In "say hello" the cursor goes from 9 to 4; the
// next call steps over the space and goes on to 0.
void FConsoleInputLine::MoveWordLeft()
{
	if (CursorPos > 0)
	{
		do
			CursorPos--;
		while (CursorPos > 0 && Text[CursorPos - 1] != ' ');
	}
	ScrollToCursor();
}

// Stops on the space after a word and not at the next word's start: in "say hello" the cursor goes
// from 0 to 3, then to 9.
void FConsoleInputLine::MoveWordRight()
{
	if (CursorPos < Text.size())
	{
		do
			CursorPos++;
		while (CursorPos < Text.size() && Text[CursorPos] != ' ');
	}
	ScrollToCursor();
}

void FConsoleInputLine::EraseBefore()
{
	if (CursorPos > 0)
	{
		CursorPos--;
		Text.erase(CursorPos, 1);
	}
	ScrollToCursor();
}

void FConsoleInputLine::EraseAt()
{
	if (CursorPos < Text.size()) Text.erase(CursorPos, 1);
	ScrollToCursor();
}

// Cuts the characters from "from" up to but not including "to". Kills in a row are joined in text
// order: a leftward kill goes in front and a rightward one behind. Two KillWordBefore() calls on
// "one two" take "two", then "one ", and leave "one two" in KillText. The caller moves the cursor.
void FConsoleInputLine::Kill(uint32_t from, uint32_t to, bool left)
{
	const std::u32string killed = Text.substr(from, to - from);
	if (!AppendKill)
		KillText = killed;
	else if (left)
		KillText = killed + KillText;
	else
		KillText += killed;
	Text.erase(from, to - from);
}

void FConsoleInputLine::KillToStart()
{
	if (CursorPos > 0)
	{
		Kill(0, CursorPos, true);
		// What stood before the cursor is gone, so the cursor is at the start of what remains.
		CursorPos = StartPos = 0;
		CursorCells = StartCells = 0;
	}
	ScrollToCursor();
}

void FConsoleInputLine::KillWordBefore()
{
	if (CursorPos > 0)
	{
		const uint32_t end = CursorPos;
		do
			CursorPos--;
		while (CursorPos > 0 && Text[CursorPos - 1] != ' ');
		Kill(CursorPos, end, true);
	}
	ScrollToCursor();
}

void FConsoleInputLine::KillToEnd()
{
	if (CursorPos < Text.size()) Kill(CursorPos, uint32_t(Text.size()), false);
	ScrollToCursor();
}

void FConsoleInputLine::PasteKill()
{
	if (!KillText.empty())
	{
		Text.insert(CursorPos, KillText);
		CursorPos += uint32_t(KillText.size());
	}
	ScrollToCursor();
}

void FConsoleInputLine::InsertChar(char32_t c)
{
	Text.insert(Text.begin() + CursorPos, c);
	CursorPos++;
	ScrollToCursor();
}

void FConsoleInputLine::InsertText(const char *text)
{
	if (text != nullptr && *text != 0)
	{
		// Takes the text up to the first line break or backspace. Pasting "map e1m1\nquit" inserts
		// "map e1m1" and enters nothing.
		const size_t cut = strcspn(text, "\r\n\b");
		const FString part(text, cut);
		const std::u32string decoded = Decode(part.GetText());
		Text.insert(CursorPos, decoded);
		CursorPos += uint32_t(decoded.size());
	}
	ScrollToCursor();
}

// Replaces the whole line and puts the cursor at its end; null gives an empty line. The kill
// buffer is kept, so a replaced line does not cost the user the killed text.
void FConsoleInputLine::SetText(const char *text)
{
	Text = Decode(text != nullptr ? text : "");
	CursorPos = uint32_t(Text.size());
	ScrollToCursor();
}

void FConsoleInputLine::Draw(int x, int y, int scale, bool cursorVisible) const
{
	FFont *font = ActiveConsoleFont;
	const F2DDrawOptions options = TextOptions(scale);
	Drawer2DService->DrawCharNative(font, ColorOrange, x, y, 0x1C, options);
	const int promptWidth = FontService->CharWidth(font, 0x1C);
	// Copied because the drawer gets a zero-terminated array. The limit on StartPos keeps the
	// range valid if Text was shortened without a call to ScrollToCursor().
	std::vector<uint32_t> shown(Text.begin() + std::min<size_t>(StartPos, Text.size()), Text.end());
	shown.push_back(0);
	Drawer2DService->DrawText32Native(font, ColorOrange, x + promptWidth, y, shown.data(), options);
	if (cursorVisible)
		Drawer2DService->DrawCharNative(
		    font, ColorYellow,
		    x + promptWidth + (CursorCells - StartCells) * FontService->CharWidth(font, 11), y, 11, options);
}

FString FConsoleInputLine::TextAsUTF8() const
{
	FString out;
	for (char32_t c : Text)
		out.AppendCodePoint(int(c));
	return out;
}

// ---- history ----

void C_ClearHistory()
{
	// HistoryOldest is moved on before the next pass, so it ends as null; the other two pointers
	// still hold deleted nodes until they are cleared below.
	while (HistoryOldest != nullptr)
	{
		HistoryNode *next = HistoryOldest->Newer;
		delete HistoryOldest;
		HistoryOldest = next;
	}
	HistoryNewest = HistoryCursor = nullptr;
	HistoryCount = 0;
}

namespace
{
	void AddToHistory(const FString &text)
	{
		if (text.IsEmpty()) return;
		// Compared with the newest entry alone and without regard to case: "MAP e1m1" right after
		// "map e1m1" is not stored, and the earlier spelling stays. The same line entered further
		// back is stored again.
		if (HistoryNewest != nullptr && strcasecmp(HistoryNewest->Text.GetText(), text.GetText()) == 0)
			return;
		HistoryNode *node = new HistoryNode{HistoryNewest, nullptr, text};
		if (HistoryNewest != nullptr)
			HistoryNewest->Newer = node;
		else
			HistoryOldest = node;
		HistoryNewest = node;
		// The new node is already linked, so a full list briefly holds 51. Dropping the oldest
		// brings it back to 50 and the count stays as it is. HistoryOldest cannot become null
		// here.
		if (HistoryCount == MaxHistory)
		{
			HistoryNode *old = HistoryOldest;
			HistoryOldest = old->Newer;
			HistoryOldest->Older = nullptr;
			delete old;
		}
		else
			HistoryCount++;
	}
} // namespace

CCMD(history)
{
	for (HistoryNode *node = HistoryOldest; node != nullptr; node = node->Newer)
		Printf("   %s\n", node->Text.GetText());
}

// ---- completion ----

void C_ClearCompletionFlags()
{
	CycleActive = false;
	ListShown = false;
}

namespace
{
	const char *CompletionText(int index)
	{
		return GNameTable.GetText(CompletionNames.Names[index].Name);
	}

	// The line from PrefixStart to its end. During a cycle this is the filled-in candidate and not
	// just what was typed.
	std::u32string LinePrefix()
	{
		const std::u32string &text = ConsoleInput.Text;
		return size_t(PrefixStart) <= text.size() ? text.substr(size_t(PrefixStart)) : std::u32string();
	}

	// The line begins with the prefix even while a candidate is filled in, so a result of at least
	// PrefixLength means that the name matches the prefix.
	int SharedWithLine(int index)
	{
		const std::u32string rest = LinePrefix();
		return CommonPrefixLength(index, rest.data(), rest.size());
	}

	// The first count characters as UTF-8. A temporary input line does the conversion, and a count
	// beyond the end is cut to the line's length.
	FString LineHead(size_t count)
	{
		FConsoleInputLine head;
		head.Text = ConsoleInput.Text.substr(0, std::min(count, ConsoleInput.Text.size()));
		return head.TextAsUTF8();
	}

	void SetLine(const FString &text)
	{
		ConsoleInput.SetText(text.GetText());
		ConsoleInput.ScrollToCursor();
	}

	// Ends a cycle by cutting the line back to the prefix, so stepping past either end of the
	// matches removes the last candidate.
	void ResetCycle()
	{
		SetLine(LineHead(size_t(PrefixStart + PrefixLength)));
		CycleActive = false;
	}

	// Fills in the candidate at CyclePos, or ends the cycle if that index is outside the table or
	// its name does not match. The name replaces everything after PrefixStart, and a space follows
	// it for the arguments.
	void CompleteAt()
	{
		if (CyclePos < 0 || CyclePos >= int(CompletionNames.Count) || SharedWithLine(CyclePos) < PrefixLength)
		{
			ResetCycle();
			return;
		}
		FString text = LineHead(size_t(PrefixStart));
		text += CompletionText(CyclePos);
		text += " ";
		SetLine(text);
	}

	void StepForwardTo(int position)
	{
		CyclePos = position;
		if (CyclePos >= int(CompletionNames.Count))
			ResetCycle();
		else
			CompleteAt();
	}

	// Expects CyclePos on the first match and moves it just past the last. With matches at 5 to 7
	// it becomes 8. If a list was printed it waits there and the next backward step gives 7;
	// otherwise 7 is filled in now.
	void BackwardStart(bool listed)
	{
		while (CyclePos < int(CompletionNames.Count) && SharedWithLine(CyclePos) >= PrefixLength)
			CyclePos++;
		CycleActive = true;
		if (listed) return;
		CyclePos--;
		if (CyclePos < 0)
			ResetCycle();
		else
			CompleteAt();
	}
} // namespace

// Counts equal leading characters, folding case for ASCII alone: "Con_Scale" against "con_alpha"
// gives 4.
int CommonPrefixLength(int nameIndex, const char32_t *text, size_t length)
{
	const char *name = CompletionText(nameIndex);
	int count = 0;
	while (name[count] != 0 && size_t(count) < length)
	{
		const char32_t a = char32_t(tolower(uint8_t(name[count])));
		const char32_t b = text[count] < 128 ? char32_t(tolower(int(text[count]))) : text[count];
		if (a != b) break;
		count++;
	}
	return count;
}

// Prints the matches from CyclePos on and extends the typed prefix to what they all share. Returns
// true when there are fewer than two, in which case nothing is printed or changed. CyclePos must
// be on the first match, and the matches must stand side by side in CompletionNames, because the
// scan ends at the first name that differs.
bool ListCompletions()
{
	int count = 0, longest = 0, common = 0x7fffffff;
	int end = CyclePos;
	for (; end < int(CompletionNames.Count) && SharedWithLine(end) >= PrefixLength; end++)
	{
		longest = std::max(longest, int(strlen(CompletionText(end))));
		if (count > 0)
		{
			// Comparing neighbours is enough: if every pair of neighbours shares n characters, all
			// the names do.
			const std::u32string previous = Decode(CompletionText(end - 1));
			common = std::min(common, CommonPrefixLength(end, previous.data(), previous.size()));
		}
		count++;
	}
	if (count < 2) return true;
	Printf("\x1c"
	       "HCompletions for %s:\n",
	       ConsoleInput.TextAsUTF8().GetText());
	const int width = longest + 3;
	// The row is ended once another column would not fit. With 78 columns and a longest name of
	// 17, width is 20 and limit 58, so the break comes after the third name, at 60.
	const int limit = std::max(1, ConsoleInput.Columns / ConsoleScale()) - width;
	int sum = 0;
	for (int i = CyclePos; i < end; i++)
	{
		const char *name = CompletionText(i);
		const char *color = "";
		FConsoleCommand *command = FindConsoleCommand(name);
		if (FindConsoleVariable(name) != nullptr)
			color = "\x1c"
			        "D";
		else if (command != nullptr)
			color = command->IsAlias() ? "\x1c"
			                             "G"
			                           : "\x1c"
			                             "N";
		Printf("%s%-*s", color, width, name);
		sum += width;
		if (sum > limit)
		{
			Printf("\n");
			sum = 0;
		}
	}
	if (sum != 0) Printf("\n");
	// For "sv" with the matches "sv_cheats" and "sv_coop", common is 4 and the line becomes
	// "sv_c". PrefixLength has to grow with it, so that a later ResetCycle() returns to the longer
	// text.
	if (common != PrefixLength)
	{
		PrefixLength = common;
		FString text = LineHead(size_t(PrefixStart));
		text += FString(CompletionText(CyclePos), size_t(common));
		SetLine(text);
	}
	return false;
}

// Handles one Tab press, backward with Shift. A running cycle moves one step. Otherwise the whole
// line after its leading spaces is looked up as a prefix, and the first press lists the matches
// or, with "con_notablist" or a list already shown, fills one in at once.
void CompleteCommandLine(bool forward)
{
	if (CycleActive)
	{
		if (forward)
			StepForwardTo(CyclePos + 1);
		else if (--CyclePos < 0)
			ResetCycle();
		else
			CompleteAt();
		return;
	}
	const std::u32string &text = ConsoleInput.Text;
	size_t first = 0;
	while (first < text.size() && text[first] == ' ')
		first++;
	if (first == text.size()) return;
	PrefixStart = int(first);
	PrefixLength = int(text.size() - first);
	FConsoleInputLine rest;
	rest.Text = text.substr(first);
	// LocateCompletion() takes its length in UTF-8 bytes, while PrefixLength counts characters, so
	// the two must not be exchanged.
	const FString prefix = rest.TextAsUTF8();
	int position = 0;
	if (!LocateCompletion(prefix.GetText(), position, int(prefix.Length()))) return;
	// Set before ListCompletions(), which starts reading at CyclePos.
	CyclePos = position;
	if (!ListShown && !(con_notablist != nullptr && bool(*con_notablist)))
	{
		const bool nothingListed = ListCompletions();
		ListShown = true;
		if (forward)
		{
			// One before the first match, so that the next forward Tab lands on it. A single match
			// prints no list and is filled in right away.
			CyclePos = position - 1;
			CycleActive = true;
			if (!nothingListed) return;
			StepForwardTo(position);
		}
		else
		{
			CyclePos = position;
			BackwardStart(!nothingListed);
		}
		return;
	}
	if (forward)
	{
		CycleActive = true;
		StepForwardTo(position);
	}
	else
		BackwardStart(false);
}

// ---- the responder ----

namespace
{
	int DisplayLineCount()
	{
		return ConsoleScrollback != nullptr ? ConsoleScrollback->BrokenCount : 0;
	}

	// With 200 pixels, scale 1 and 8-pixel lines, a page is 196 / 8 - 3 = 21 lines on the full
	// screen. Elsewhere the panel covers half of it, so the line height is doubled: 196 / 16 - 3 =
	// 9.
	int PageStep()
	{
		int lh = LineHeight();
		if (gamestate != GameState_FullConsole && gamestate != GameState_Startup) lh *= 2;
		return ((ConsoleScreenHeight - 4) / ConsoleScale()) / std::max(1, lh) - 3;
	}

	void ScrollNewer(int lines)
	{
		ScrollBack = lines > ScrollBack ? 0 : ScrollBack - lines;
	}

	void ScrollOlder(int lines)
	{
		// Stops at the line count, but does not pull ScrollBack down if it is already beyond that.
		// With 40 lines, going 9 back from 38 gives 40.
		ScrollBack = std::min(ScrollBack + lines, std::max(DisplayLineCount(), ScrollBack));
	}

	// Echoes the line, stores it and queues it as a command. The text is taken out first because
	// the input line is cleared before the command is queued. An empty line is echoed too but not
	// stored.
	void EnterLine()
	{
		FString text = ConsoleInput.TextAsUTF8();
		text.StripLeftRight();
		PrintfEx(127,
		         "\x1c"
		         "J]%s\n",
		         text.GetText());
		AddToHistory(text);
		// Must follow AddToHistory(), which may just have deleted the node the cursor points to.
		HistoryCursor = nullptr;
		ConsoleInput.SetText("");
		C_ClearCompletionFlags();
		QueueCommandString(text.GetText(), 0);
	}

	void ShowHistory(const HistoryNode *node)
	{
		ConsoleInput.SetText(node->Text.GetText());
	}

	// False when the key is not the console's to close.
	bool CloseKey()
	{
		if (gamestate == GameState_Startup || !ConsoleWindowFocused) return false;
		if (gamestate == GameState_FullConsole)
		{
			// C_ToggleConsole() does not close the console in this state, so the key opens the
			// menu instead.
			ExecuteCommandText("menu_main", 0);
			return true;
		}
		ConsoleInput.SetText("");
		HistoryCursor = nullptr;
		C_ToggleConsole();
		return true;
	}

	// Runs the action of a key; false when the event is not the console's.
	bool KeyAction(int code, int mods, bool wheel, bool &appendKill)
	{
		const bool shift = (mods & 1) != 0, ctrl = (mods & 2) != 0;
		switch (code)
		{
		case 1:
			if (shift || ctrl)
				ScrollNewer(PageStep());
			else if (ScrollBack > 0)
				ScrollNewer(wheel ? 3 : 1);
			break;
		case 2:
			if (shift || ctrl)
				ScrollOlder(PageStep());
			else if (ScrollBack < DisplayLineCount())
				ScrollOlder(wheel ? 3 : 1);
			break;
		case 3:
			if (ctrl)
				ScrollBack = DisplayLineCount();
			else
				ConsoleInput.MoveHome();
			break;
		case 4:
			if (ctrl)
				ScrollBack = 0;
			else
				ConsoleInput.MoveEnd();
			break;
		case 5:
			ConsoleInput.MoveLeft();
			break;
		case 6:
			ConsoleInput.MoveRight();
			break;
		case 8:
			ConsoleInput.EraseBefore();
			C_ClearCompletionFlags();
			break;
		case 9:
			CompleteCommandLine(!shift);
			break;
		case 10:
			// Towards newer entries. Going past the newest one, or pressing the key while not
			// browsing, leaves an empty line.
			if (HistoryCursor != nullptr && HistoryCursor->Newer != nullptr)
			{
				HistoryCursor = HistoryCursor->Newer;
				ShowHistory(HistoryCursor);
			}
			else
			{
				HistoryCursor = nullptr;
				ConsoleInput.SetText("");
			}
			C_ClearCompletionFlags();
			break;
		case 11:
			if (HistoryCursor != nullptr)
			{
				// At the oldest entry the cursor stays and the entry is shown again, which
				// discards edits made to it.
				if (HistoryCursor->Older != nullptr) HistoryCursor = HistoryCursor->Older;
				ShowHistory(HistoryCursor);
			}
			else if ((HistoryCursor = HistoryNewest) != nullptr)
				ShowHistory(HistoryCursor);
			C_ClearCompletionFlags();
			break;
		case 13:
			EnterLine();
			break;
		case 26:
			ConsoleInput.EraseAt();
			C_ClearCompletionFlags();
			break;
		case 27:
			return CloseKey();
		case 65:
			if (ctrl) ConsoleInput.MoveHome();
			break;
		case 67:
			C_ClearCompletionFlags();
			if (ctrl && !ConsoleInput.Text.empty()) C_PutClipboardText(ConsoleInput.TextAsUTF8().GetText());
			break;
		case 68:
			// Works on an empty line alone, so a half-typed command is not replaced.
			if (ctrl && ConsoleInput.Text.empty() && con_ctrl_d != nullptr && *con_ctrl_d->GetText() != 0)
			{
				ConsoleInput.SetText(con_ctrl_d->GetText());
				EnterLine();
			}
			break;
		case 69:
			if (ctrl) ConsoleInput.MoveEnd();
			break;
		case 75:
			if (ctrl)
			{
				ConsoleInput.KillToEnd();
				C_ClearCompletionFlags();
				// Tells C_Responder() that this key was a kill, so that one directly after it is
				// joined to the same KillText.
				appendKill = true;
			}
			break;
		case 85:
			if (ctrl)
			{
				ConsoleInput.KillToStart();
				C_ClearCompletionFlags();
				appendKill = true;
			}
			break;
		case 86:
			C_ClearCompletionFlags();
			if (ctrl)
			{
				ConsoleInput.InsertText(C_GetClipboardText(false).GetText());
				HistoryCursor = nullptr;
			}
			break;
		case 87:
			if (ctrl)
			{
				ConsoleInput.KillWordBefore();
				C_ClearCompletionFlags();
				appendKill = true;
			}
			break;
		case 88:
			if (ctrl)
			{
				ConsoleInput.SetText("");
				C_ClearCompletionFlags();
			}
			break;
		case 89:
			if (ctrl)
			{
				ConsoleInput.PasteKill();
				HistoryCursor = nullptr;
				C_ClearCompletionFlags();
			}
			break;
		case 96:
			// Closes the console only while that binding reads "toggleconsole", in any case; under
			// another binding the key is used up without an action.
			if (strcasecmp(Bindings.GetBinding(41).GetText(), "toggleconsole") == 0) return CloseKey();
			break;
		default:
			break;
		}
		return true;
	}
} // namespace

// Takes GUI events while the console is down or falling and no menu is open, so typing works
// during the opening slide but not during the closing one.
bool C_Responder(const InputEventData *event)
{
	if (event->type != EV_GUI || (ConsoleState != ConsoleDown && ConsoleState != ConsoleFalling) ||
	    MenuActive())
		return false;
	bool appendKill = false;
	switch (event->subtype)
	{
	case 1:
	case 2:
		if (!KeyAction(event->data1, event->data3, false, appendKill)) return false;
		break;
	case 4:
		if (event->data2 != 0 && event->data1 == 'b')
			ConsoleInput.MoveWordLeft();
		else if (event->data2 != 0 && event->data1 == 'f')
			ConsoleInput.MoveWordRight();
		else if (event->data1 != 0)
		{
			ConsoleInput.InsertChar(char32_t(uint16_t(event->data1)));
			C_ClearCompletionFlags();
			HistoryCursor = nullptr;
		}
		break;
	case 10:
		ConsoleInput.InsertText(C_GetClipboardText(true).GetText());
		HistoryCursor = nullptr;
		break;
	case 16:
	case 17:
		// With Shift the wheel walks through the history, otherwise it scrolls three lines at a
		// time. The result can be ignored because none of these four codes can return false.
		if (event->data3 & 1)
			KeyAction(event->subtype == 16 ? 11 : 10, 0, true, appendKill);
		else
			KeyAction(event->subtype == 16 ? 2 : 1, 0, true, appendKill);
		break;
	default:
		return false;
	}
	// Stored after the action, since Kill() has to see the value left by the event before. Any
	// handled event that is not a kill ends the run; a refused one returns earlier and leaves it
	// alone.
	ConsoleInput.AppendKill = appendKill;
	// Each handled event shows the cursor and restarts its blink, so it stays visible for half a
	// second after a key.
	CursorVisible = true;
	CursorBlinkTime = Now() + 500;
	return true;
}

// ---- the state ----

void C_ClearNotify()
{
	if (NotifyBuffer != nullptr) NotifyBuffer->Clear();
}

void C_AdjustConsoleBottom()
{
	if (gamestate == GameState_FullConsole || gamestate == GameState_Startup)
	{
		ConsoleBottom = ConsoleScreenHeight;
		return;
	}
	const int half = ConsoleScreenHeight / 2;
	// A panel still sliding above the new middle is left to C_Ticker(). If the screen shrinks from
	// 400 to 200 pixels with the edge at 150, it moves to 100.
	if (ConsoleBottom > half || ConsoleState == ConsoleDown) ConsoleBottom = half;
}

void C_AdjustToScreenSize()
{
	C_InitConsole(ConsoleScreenWidth, ConsoleScreenHeight, true);
	C_ClearNotify();
	C_AdjustConsoleBottom();
}

// Chooses what is drawn behind the text. A "CONBACK" texture is used unshaded and without an edge
// line; otherwise the fallback is darkened by the shade, where 1 leaves it as it is and 0 makes it
// black.
void C_InitConback(int fallback, bool noFallback, double shade)
{
	ConsoleFlat = fallback;
	ConsoleBackground = TextureService->CheckForTexture("CONBACK", 8, 1);
	if (ConsoleBackground > 0)
	{
		ConsoleShade = 0;
		ConsoleEdgeLine = false;
		return;
	}
	ConsoleEdgeLine = true;
	const double amount = 255.0 - shade * 255.0;
	// A shade outside 0 to 1 must not give an undefined conversion.
	const int byte = !(amount > 0) ? 0 : amount >= 255 ? 255 : int(amount);
	// For a shade of 0.25 the amount is 191.25, so the alpha byte is 191.
	ConsoleShade = uint32_t(byte) << 24;
	// With noFallback the -1 makes C_DrawConsole() skip the picture and tile ConsoleFlat, if that
	// is above 0.
	ConsoleBackground = noFallback ? -1 : fallback;
}

// Starts a slide by changing the state; C_Ticker() then moves the edge. ConsoleBottom is left
// alone, so a toggle in mid-slide turns the panel round where it is.
void C_ToggleConsole()
{
	if (gamestate == GameState_LockedCutscene) return;
	if (gamestate == GameState_TitlePage)
	{
		if (EngineHooks.RequestFullConsole != nullptr)
		{
			EngineHooks.RequestFullConsole();
			ReportState(ConsoleDown);
		}
		return;
	}
	if ((ConsoleState == ConsoleUp || ConsoleState == ConsoleRising) && !MenuActive() && !ChatOpen())
	{
		ConsoleState = ConsoleFalling;
		HistoryCursor = nullptr;
		C_ClearCompletionFlags();
		ReportState(ConsoleFalling);
		return;
	}
	// Tested after the opening branch: in these states a closed console can still be opened, but
	// an open one is not closed.
	if (gamestate == GameState_FullConsole || gamestate == GameState_Startup) return;
	ConsoleState = ConsoleRising;
	C_ClearNotify();
	ReportState(ConsoleRising);
}

void C_FullConsole()
{
	ConsoleState = ConsoleDown;
	HistoryCursor = nullptr;
	C_ClearCompletionFlags();
	gamestate = GameState_FullConsole;
	ConsoleBottom = ConsoleScreenHeight;
}

// Closes at once, without the slide. The full-screen console is left as it is.
void C_HideConsole()
{
	if (gamestate == GameState_FullConsole) return;
	ConsoleState = ConsoleUp;
	ConsoleBottom = 0;
	HistoryCursor = nullptr;
}

void C_Ticker()
{
	const int previous = ConsoleTicks;
	ConsoleTicks++;
	// On the first call this makes the step one tick long, even if the tick counter did not start
	// from 0.
	if (LastConsoleTick == 0) LastConsoleTick = previous;
	if (ScrollbackLimit > 0 && ConsoleScrollback != nullptr) ConsoleScrollback->TrimLines(ScrollbackLimit);
	const int half = ConsoleScreenHeight / 2;
	// At 200 pixels a tick moves the edge by 400 / 25 = 16, so the half-screen position of 100 is
	// reached on the seventh tick, where 112 is cut to 100.
	const int step = (2 * ConsoleScreenHeight) / 25 * (ConsoleTicks - LastConsoleTick);
	if (ConsoleState == ConsoleFalling)
	{
		ConsoleBottom += step;
		if (ConsoleBottom >= half)
		{
			ConsoleBottom = half;
			ConsoleState = ConsoleDown;
		}
	}
	else if (ConsoleState == ConsoleRising)
	{
		ConsoleBottom -= step;
		if (ConsoleBottom <= 0)
		{
			ConsoleBottom = 0;
			ConsoleState = ConsoleUp;
		}
	}
	LastConsoleTick = ConsoleTicks;
	if (NotifyBuffer != nullptr) NotifyBuffer->AgeLines();
}

namespace
{
	// The panel behind the text: the picture stretched over the screen, or the tiled flat, or a
	// black panel, each at "con_alpha"; and the edge line under it.
	void DrawBackground(const FConsoleDrawPlan &plan)
	{
		const float alpha = con_alpha != nullptr ? float(*con_alpha) : 0.75f;
		const uint32_t alphaByte = uint32_t(std::clamp(alpha, 0.f, 1.f) * 255.f) << 24;
		if (plan.Background == 1)
		{
			F2DDrawOptions options;
			options.DestWidth = ConsoleScreenWidth;
			options.DestHeight = ConsoleScreenHeight;
			options.Alpha = alpha;
			options.ColorOverlay = ConsoleShade;
			options.Masked = false;
			// The picture's top lies above the screen by the part not yet shown, so it slides down
			// with the panel instead of being uncovered.
			Drawer2DService->DrawTextureByID(ConsoleBackground, 0, ConsoleBottom - ConsoleScreenHeight,
			                                 options);
		}
		else if (plan.Background == 2)
		{
			// The flat is tinted rather than overlaid: a shade alpha of 191 gives a grey of 64.
			const uint32_t grey = 255u - (ConsoleShade >> 24);
			Drawer2DService->AddFlatFill(0, ConsoleBottom - ConsoleScreenHeight, ConsoleScreenWidth,
			                             ConsoleBottom, ConsoleFlat, 1,
			                             alphaByte | grey << 16 | grey << 8 | grey, 8);
		}
		else if (plan.Background == 3)
			Drawer2DService->AddColorOnlyQuad(0, 0, ConsoleScreenWidth, ConsoleBottom, alphaByte, nullptr);
		if (plan.EdgeLine)
			Drawer2DService->AddColorOnlyQuad(0, ConsoleBottom, ConsoleScreenWidth, 1, 0xFF000000u, nullptr);
	}

	// A frame of another size than the one the console was laid out for is a change of the
	// screen's size the console has not been told of.
	void FollowScreenSize()
	{
		const int width = Drawer2DService->ScreenWidth(), height = Drawer2DService->ScreenHeight();
		if (width <= 0 || height <= 0 || (width == ConsoleScreenWidth && height == ConsoleScreenHeight))
			return;
		// Stored before the call, which lays the console out from these two values.
		ConsoleScreenWidth = width;
		ConsoleScreenHeight = height;
		C_AdjustToScreenSize();
	}
} // namespace

// Works out the plan whether or not a frame is open, and draws each part only when one is. The
// cursor's blink state advances in both cases.
FConsoleDrawPlan C_DrawConsole()
{
	FConsoleDrawPlan plan;
	const bool drawing = Drawer2DService->IsDrawingOpen();
	if (drawing) FollowScreenSize();
	FFont *font = ActiveConsoleFont;
	const int scale = ConsoleScale();
	const int lh = LineHeight();
	const int h = ConsoleBottom / scale;
	int rows = (h - 2 * lh) / lh;
	int topOffset = -lh;
	// Drops a row when the last one would come too close to the input line, and moves the rest
	// down by half a line. With 8-pixel lines, h at 100 gives 10 rows (72 is not above 72), while
	// h at 99 gives 9 (72 is above 71).
	if (rows * lh - lh > h - (7 * lh) / 2)
	{
		rows--;
		topOffset = -(lh / 2);
	}
	if (ConsoleState == ConsoleUp && gamestate == GameState_Level)
	{
		plan.Notify = true;
		return plan;
	}
	const F2DDrawOptions text = TextOptions(scale);
	if (ConsoleBottom != 0)
	{
		if (ConsoleBackground > 0 && gamestate != GameState_FullConsole)
			plan.Background = 1;
		else if (ConsoleFlat > 0 && gamestate != GameState_FullConsole)
			plan.Background = 2;
		else
			plan.Background = 3;
		plan.EdgeLine = ConsoleEdgeLine && ConsoleBottom < ConsoleScreenHeight;
		plan.VersionText = ConsoleBottom > 11;
		if (drawing)
		{
			DrawBackground(plan);
			if (plan.VersionText)
			{
				const char *version = GetVersionString();
				const int width = FontService->StringWidth(font, version, 0);
				Drawer2DService->DrawTextNative(font, ColorOrange, ConsoleScreenWidth / scale - width - 8,
				                                h - lh - 4, version, text);
			}
		}
	}
	// A closed console outside a level ends here too, since with ConsoleBottom at 0 the row count
	// is negative.
	if (MenuActive() || rows <= 0) return plan;
	plan.Rows = rows;
	if (ConsoleScrollback != nullptr)
	{
		// Has to run before BrokenCount and BrokenLines are read, so that the lines match the
		// current font and width.
		ConsoleScrollback->FormatLines(font, ConsoleWidth / scale);
		// Filled from the bottom row upwards: with 100 display lines and ScrollBack at 5, the
		// bottom row shows index 94 and the row above it 93. It stops early when the lines run
		// out.
		int line = ConsoleScrollback->BrokenCount - 1 - ScrollBack;
		for (int row = rows; row >= 1 && line >= 0; row--, line--)
		{
			plan.Lines++;
			if (drawing)
				Drawer2DService->DrawTextNative(font, ColorTan, 8, row * lh + topOffset,
				                                ConsoleScrollback->BrokenLines[unsigned(line)].Text.GetText(),
				                                text);
		}
	}
	if (ConsoleBottom >= 20)
	{
		const int y = h - 2 * lh - 4;
		if (gamestate != GameState_Startup)
		{
			const uint64_t now = Now();
			if (now > CursorBlinkTime)
			{
				CursorBlinkTime = now + 500;
				CursorVisible = !CursorVisible;
			}
			plan.InputLine = true;
			if (drawing) ConsoleInput.Draw(8, y, scale, CursorVisible);
		}
		if (ScrollBack != 0 && ConsoleBottom >= (7 * lh) / 2)
		{
			// One glyph marks the far end of the scroll-back, the other any position between that
			// and the newest line.
			plan.ScrollMarker = ScrollBack == DisplayLineCount() ? 12 : 10;
			if (drawing) Drawer2DService->DrawCharNative(font, ColorGreen, 0, y, plan.ScrollMarker, text);
		}
	}
	return plan;
}

CCMD(toggleconsole)
{
	C_ToggleConsole();
}

CCMD(clear)
{
	C_ClearNotify();
	if (ConsoleScrollback != nullptr) ConsoleScrollback->Clear();
}
