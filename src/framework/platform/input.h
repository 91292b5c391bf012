// SDL input: once per main-loop pass I_PumpInput reads SDL's event queue into the event ring
// (eventqueue.h), deciding first whether the mouse is captured and whether keys go to the game
// as key codes or to an interface (console, menus) as GUI events with characters.
#pragma once

#include <cstdint>

#include "framework/console/bindings.h"

// The subtypes of IET_Gui events.
enum EGuiEventType
{
	GUI_KeyDown = 1,
	GUI_KeyRepeat = 2,
	GUI_KeyUp = 3,
	GUI_Char = 4,
	GUI_MouseMove = 6,
	GUI_LeftDown = 7,
	GUI_LeftUp = 8,
	GUI_MiddleDown = 10,
	GUI_MiddleUp = 11,
	GUI_RightDown = 13,
	GUI_RightUp = 14,
	GUI_WheelUp = 16,
	GUI_WheelDown = 17,
	GUI_WheelRight = 18,
	GUI_WheelLeft = 19,
	GUI_BackDown = 20,
	GUI_BackUp = 21,
	GUI_ForwardDown = 22,
	GUI_ForwardUp = 23,
};

// Key codes of the mouse, joystick and wheel keys in the shared numbering.
constexpr int KEY_MOUSE1 = 256;
constexpr int KEY_FIRSTJOYBUTTON = 264;
constexpr int KEY_JOYBUTTONS = 128;
constexpr int KEY_JOYPOV1_UP = 392;
constexpr int KEY_MWHEELUP = 408;
constexpr int KEY_MWHEELDOWN = 409;
constexpr int KEY_MWHEELRIGHT = 410;
constexpr int KEY_MWHEELLEFT = 411;
constexpr int KEY_JOYAXIS1PLUS = 412;

// The window gained (true) or lost the input focus: the sound pauses with it. Null: the focus
// changes nothing but WindowHasFocus.
extern void (*WindowFocusHook)(bool focused);

// Input goes to an interface as GUI events; the mouse is released. Both persist across restarts.
extern bool InterfaceCapture;
extern bool MouseReleased;
// Whether the game window has the keyboard focus (window events keep it).
extern bool WindowHasFocus;

// Handles the capture state and every pending SDL event; a quit request throws CExitEvent (0).
// Without SDL's event subsystem (no window, no joystick layer) there is nothing to read.
void I_PumpInput();
// Sleeps until SDL has an event or `timeoutMs` have passed; returns at once without a window.
void I_WaitForInput(int timeoutMs);
// The window's mouse cursor from 32-bit BGRA pixels (hot spot at the top left); null pixels go
// back to the system's cursor. False when the picture is over 32 x 32 (the cursor stays) or SDL
// cannot make one.
bool I_SetCursorPixels(const uint32_t *pixels, int width, int height);
void I_CaptureMouse();
void I_ReleaseMouse();

// The engine key of an SDL key code, else of its scan code; 0 when neither names one.
int I_TranslateSDLKey(int32_t sdlKey, int32_t scanCode);
// The GUI key code of an SDL key code; -1 when the key posts no GUI event at all.
int I_GuiKeyCode(int32_t sdlKey);
// The modifier bits of GUI events (1 Shift, 2 Ctrl, 4 Alt) from SDL's modifier state.
int I_GuiModifiers(uint32_t sdlMod);
