// The game's input responder: an input event goes to the title's few live keys, the cheat
// reader, the key bindings, or the mouse motion the next tic command turns into movement.
#pragma once

struct InputEventData;
class FGameTexture;

// True when the game used the event.
bool GameInputResponder(const InputEventData *event);
// Whether a Shift key is held, as the game responder last saw the keys.
bool G_ShiftHeld();
// Hangs GameInputResponder on the input event queue as the game's responder, and the answers
// the SDL input layer asks of the game (who has the input, may the mouse be captured); start-up
// runs it.
void G_InstallInputResponder();
// The window's colour cursor from a picture of at most 32 x 32; null or a texture of use type
// Null goes back to the system cursor. False when the picture is too big or no cursor is made.
bool I_SetCursorFromTexture(FGameTexture *texture);
// Applies `vid_cursor`: the picture it names, or for "None" GAMEINFO's cursor (none without one),
// else "cursor".
void G_ApplyCursorSetting();
