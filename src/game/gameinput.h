// The game's input responder: an input event goes to the title's few live keys, the cheat
// reader, the key bindings, or the mouse motion the next tic command turns into movement.
#pragma once

struct InputEventData;

// True when the game used the event.
bool GameInputResponder(const InputEventData *event);
// Hangs GameInputResponder on the input event queue as the game's responder; start-up runs it.
void G_InstallInputResponder();
