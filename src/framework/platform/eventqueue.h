// The input event queue: whatever an input device produces is posted as an InputEventData into
// a 128-slot ring, and once per main-loop pass (and per tic command built) the ring is drained in
// order through the console, the menus and the game's responder, the first taker ending an
// event's way. The game fills the hooks at start-up; an empty hook is passed over.
#pragma once

#include "framework/console/bindings.h"

constexpr int EVENT_RING_SIZE = 128;

// The menus' responder, offered an event after the console: true when they took it. Null: no
// menu takes an event.
extern bool (*MenuResponderHook)(const InputEventData *event);
// A device came or went (event type 5): the menus rebuild their joystick list. Null: nothing is
// rebuilt.
extern void (*DeviceChangedHook)();

// Appends a copy of the event. Two device changes in a row keep both only when the slot to be
// written holds none; more than 127 pending events drop the newest (the ring never wraps onto
// events not yet read).
void D_PostEvent(const InputEventData *event);
// Drains the ring. A key released in the same drain as the game took its press is put back and
// reaches the game in the next drain, so no binding sees press and release in one tic.
void D_ProcessEvents();
// Relative mouse motion, scaled by the sensitivities and inverted as set; nothing for (0, 0).
void D_PostMouseMove(int dx, int dy);
// Blanks the pending GUI key presses and the first character event after them.
void D_RemoveNextCharEvent();
// Events waiting in the ring.
int D_PendingEventCount();
// Reads the ring past the first pending event for which `ends` is true and answers true; when
// none is, every pending event is dropped and the answer is false.
bool D_TakeEventMatching(bool (*ends)(const InputEventData &event));
