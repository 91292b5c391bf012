// The console proper: the editable command line with its kill buffer, the history of entered
// lines, Tab completion over every command and CVar name, the input responder, and the panel's
// open/closed state with its per-tic slide. Drawing goes through the 2D drawer; with no screen
// (the headless device) the drawer decides what it would draw and draws nothing.
#pragma once

#include <cstdint>
#include <string>

#include "framework/utility/fstring.h"

struct InputEventData;

class FConsoleInputLine
{
public:
	std::u32string Text;
	uint32_t CursorPos = 0;
	uint32_t StartPos = 0;
	int32_t CursorCells = 0;
	int32_t StartCells = 0;
	std::u32string KillText;
	bool AppendKill = false;
	int32_t Columns = 78;

	FConsoleInputLine() = default;
	// A copy takes the text and the positions, never the kill buffer.
	FConsoleInputLine(const FConsoleInputLine &other);
	FConsoleInputLine &operator=(const FConsoleInputLine &other);

	// The prompt, the characters from StartPos on and, when visible, the cursor, in the console
	// font at (x, y) of the screen divided by the scale.
	void Draw(int x, int y, int scale, bool cursorVisible) const;
	void ScrollToCursor();
	void MoveHome();
	void MoveEnd();
	void MoveLeft();
	void MoveRight();
	void MoveWordLeft();
	void MoveWordRight();
	void EraseBefore();
	void EraseAt();
	void KillToStart();
	void KillWordBefore();
	void KillToEnd();
	void PasteKill();
	void InsertChar(char32_t c);
	void InsertText(const char *text);
	void SetText(const char *text);
	FString TextAsUTF8() const;

private:
	void Kill(uint32_t from, uint32_t to, bool left);
};

extern FConsoleInputLine ConsoleInput;

// Display cells of one character: its glyph width in the console font divided by 9, at least 1.
int ConsoleCharCells(char32_t c);
// The console font's glyph width of a character, 0 when there is no console font; tests
// put a font of their own here.
extern int (*ConsoleGlyphWidth)(int code);

// ---- history ----
struct HistoryNode
{
	HistoryNode *Older;
	HistoryNode *Newer;
	FString Text;
};
extern HistoryNode *HistoryNewest;
extern HistoryNode *HistoryOldest;
extern HistoryNode *HistoryCursor;
extern int HistoryCount;
void C_ClearHistory();

// ---- completion ----
extern bool CycleActive;
extern bool ListShown;
extern int CyclePos;
extern int PrefixStart;
extern int PrefixLength;
int CommonPrefixLength(int nameIndex, const char32_t *text, size_t length);
bool ListCompletions();
void CompleteCommandLine(bool forward);
void C_ClearCompletionFlags();

// ---- state ----
enum EConsoleState : uint8_t
{
	ConsoleUp = 0,
	ConsoleDown = 1,
	ConsoleFalling = 2,
	ConsoleRising = 3,
};
extern EConsoleState ConsoleState;
extern int ConsoleBottom;
extern int ScrollBack;
extern int LastConsoleTick;
extern int ConsoleBackground;
extern int ConsoleFlat;
extern uint32_t ConsoleShade;
extern bool ConsoleEdgeLine;
extern bool CursorVisible;
extern uint64_t CursorBlinkTime;

// The screen the console is laid out for: 640 × 200 until a real screen reports its size.
extern int ConsoleScreenWidth;
extern int ConsoleScreenHeight;
// True while the window has the input focus.
extern bool ConsoleWindowFocused;

// What the console asks of the game beside the engine hooks (enginehooks.h): whether a menu or
// the chat line is open, its clock and the clipboard. Null members read as closed / do nothing.
struct FConsoleGameHooks
{
	bool (*MenuActive)() = nullptr;
	bool (*ChatOpen)() = nullptr;
	// Milliseconds for the cursor blink; null uses the program clock.
	uint64_t (*Clock)() = nullptr;
	// The system's clipboard (selection false) or primary selection; null keeps them in the
	// process.
	FString (*GetClipboard)(bool selection) = nullptr;
	void (*PutClipboard)(const char *text, bool selection) = nullptr;
};
extern FConsoleGameHooks ConsoleGameHooks;

// The clipboard and the primary selection as the console sees them: through the hooks above, else
// kept in the process.
FString C_GetClipboardText(bool selection);
void C_PutClipboardText(const char *text);
void C_PutSelectionText(const char *text);

void C_AdjustToScreenSize();
void C_AdjustConsoleBottom();
void C_InitConback(int fallback, bool noFallback, double shade);
void C_ClearNotify();
void C_ToggleConsole();
void C_FullConsole();
// Draws the console through the 2D drawer while its frame is open (the background, the version
// text, the scroll-back lines, the input line and the scroll-back marker) and says what it drew,
// or would draw with no frame open. Over a level with the console up it draws nothing: the
// caller draws the notify lines in its place.
struct FConsoleDrawPlan
{
	bool Notify = false; // the notify lines instead of the panel
	int Background = 0;  // 0 none, 1 picture, 2 tiled flat, 3 black panel
	bool EdgeLine = false;
	bool VersionText = false;
	int Rows = 0;  // scroll-back rows
	int Lines = 0; // display lines shown in them
	bool InputLine = false;
	int ScrollMarker = 0; // 0 none, else the glyph (10 or 12)
};
FConsoleDrawPlan C_DrawConsole();
// The console's input handler; true when the event was used.
bool C_Responder(const InputEventData *event);
