// The chat line: a one-line input near the bottom of the view where a player types a message to
// everyone or to the team, the ready-made macros, and the "say" net command that carries a
// message to every node. The same drawing step shows the scoreboard when it is asked for.
#pragma once

#include "framework/utility/fstring.h"

struct InputEventData;
struct player_t;

// 0 off, 1 to all players, 2 to team-mates.
extern int ChatMode;

// Empties the input and closes the line; once at start-up.
void ResetChatState();
// Whether the line is open and takes the keyboard.
bool ChatLineOpen();
// The typed text, UTF-8.
const FString &ChatInputText();
// Opens the line to all (mode 1) or to team-mates (mode 2); nothing while a menu is open.
void OpenChatLine(int mode);
// Writes the say net command of a text: who bit 0 to team-mates, bit 1 an action ("/me").
// Nothing for a null or empty text.
void SendChatMessage(const char *text, int who);
// With chat_substitution: the text with its $-words replaced by the player's values.
FString ChatSubstitute(const char *text, const player_t *player);
// Offered the game's events ahead of the cheat reader and the bindings, in every state that
// reaches them; true when the line used it.
bool ChatResponder(const InputEventData *event);
// After the status bar: the scoreboard when wanted, then the open line with its prompt.
void DrawChatInput();
