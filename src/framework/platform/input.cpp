// SDL's keyboard, mouse, wheel and joystick-button events turned into the engine's events. Keys
// go by the DirectInput numbering the bindings use: SDL's key code first (the layout's key), its
// scan code (the physical key) when the key code names none.
#include "framework/platform/input.h"

#include <SDL.h>
#include <algorithm>
#include <cstdio>

#include "framework/console/enginehooks.h"
#include "framework/console/buttons.h"
#include "framework/console/cvars.h"
#include "framework/console/utilitycommands.h"
#include "framework/platform/framebuffer.h"
#include "framework/platform/discord.h"
#include "framework/platform/eventqueue.h"
#include "framework/platform/joystick.h"
#include "framework/platform/window.h"
#include "framework/utility/dynarray.h"

// Drains SDL's event queue in I_PumpInput and posts what it finds through D_PostEvent. Each pump
// first settles who gets the input: with InterfaceCapture set, keys, mouse buttons and the wheel
// become EV_GUI events, otherwise key events for the game. The queued events are handled after
// that, so the handlers go by the fresh decision. Mouse movement takes two paths: positions in
// screen coordinates for the interface, and one relative move per pump for the game while
// MouseReleased is false. The key translation and the cursor picture can also be used on their
// own.
CVAR(Bool, use_mouse, true, CVF_Archive | CVF_GlobalConfig, "use the mouse");
EXTERN_CVAR(Bool, use_joystick);
EXTERN_CVAR(Bool, vid_fullscreen);

void (*WindowFocusHook)(bool) = nullptr;

// Set by I_PumpInput and read by the handlers to choose between GUI events and key events;
// joystick buttons are posted as keys whatever it says.
bool InterfaceCapture = false;
// The last capture decision of I_PumpInput. Starting as true, it lets the first pump that may
// capture see a change, hide the cursor and turn relative mode on.
bool MouseReleased = true;
bool WindowHasFocus = true;

namespace
{
	struct FKeyRow
	{
		// Indexes the 256-entry arrays in FKeyMaps and is stored there as a byte, so it must stay
		// within 0 to 255.
		int engineKey;
		SDL_Keycode key;
		SDL_Scancode scan;
	};

	// The engine keys that have an SDL key, with the key code and scan code of that key.
	constexpr FKeyRow KeyRows[] = {
	    {1, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE},
	    {2, SDLK_1, SDL_SCANCODE_1},
	    {3, SDLK_2, SDL_SCANCODE_2},
	    {4, SDLK_3, SDL_SCANCODE_3},
	    {5, SDLK_4, SDL_SCANCODE_4},
	    {6, SDLK_5, SDL_SCANCODE_5},
	    {7, SDLK_6, SDL_SCANCODE_6},
	    {8, SDLK_7, SDL_SCANCODE_7},
	    {9, SDLK_8, SDL_SCANCODE_8},
	    {10, SDLK_9, SDL_SCANCODE_9},
	    {11, SDLK_0, SDL_SCANCODE_0},
	    {12, SDLK_MINUS, SDL_SCANCODE_MINUS},
	    {13, SDLK_EQUALS, SDL_SCANCODE_EQUALS},
	    {14, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE},
	    {15, SDLK_TAB, SDL_SCANCODE_TAB},
	    {16, SDLK_q, SDL_SCANCODE_Q},
	    {17, SDLK_w, SDL_SCANCODE_W},
	    {18, SDLK_e, SDL_SCANCODE_E},
	    {19, SDLK_r, SDL_SCANCODE_R},
	    {20, SDLK_t, SDL_SCANCODE_T},
	    {21, SDLK_y, SDL_SCANCODE_Y},
	    {22, SDLK_u, SDL_SCANCODE_U},
	    {23, SDLK_i, SDL_SCANCODE_I},
	    {24, SDLK_o, SDL_SCANCODE_O},
	    {25, SDLK_p, SDL_SCANCODE_P},
	    {26, SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET},
	    {27, SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET},
	    {28, SDLK_RETURN, SDL_SCANCODE_RETURN},
	    {29, SDLK_LCTRL, SDL_SCANCODE_LCTRL},
	    {30, SDLK_a, SDL_SCANCODE_A},
	    {31, SDLK_s, SDL_SCANCODE_S},
	    {32, SDLK_d, SDL_SCANCODE_D},
	    {33, SDLK_f, SDL_SCANCODE_F},
	    {34, SDLK_g, SDL_SCANCODE_G},
	    {35, SDLK_h, SDL_SCANCODE_H},
	    {36, SDLK_j, SDL_SCANCODE_J},
	    {37, SDLK_k, SDL_SCANCODE_K},
	    {38, SDLK_l, SDL_SCANCODE_L},
	    {39, SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON},
	    {40, SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE},
	    {41, SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE},
	    {42, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT},
	    {43, SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH},
	    {44, SDLK_z, SDL_SCANCODE_Z},
	    {45, SDLK_x, SDL_SCANCODE_X},
	    {46, SDLK_c, SDL_SCANCODE_C},
	    {47, SDLK_v, SDL_SCANCODE_V},
	    {48, SDLK_b, SDL_SCANCODE_B},
	    {49, SDLK_n, SDL_SCANCODE_N},
	    {50, SDLK_m, SDL_SCANCODE_M},
	    {51, SDLK_COMMA, SDL_SCANCODE_COMMA},
	    {52, SDLK_PERIOD, SDL_SCANCODE_PERIOD},
	    {53, SDLK_SLASH, SDL_SCANCODE_SLASH},
	    {54, SDLK_RSHIFT, SDL_SCANCODE_RSHIFT},
	    {55, SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY},
	    {56, SDLK_LALT, SDL_SCANCODE_LALT},
	    {57, SDLK_SPACE, SDL_SCANCODE_SPACE},
	    {58, SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK},
	    {59, SDLK_F1, SDL_SCANCODE_F1},
	    {60, SDLK_F2, SDL_SCANCODE_F2},
	    {61, SDLK_F3, SDL_SCANCODE_F3},
	    {62, SDLK_F4, SDL_SCANCODE_F4},
	    {63, SDLK_F5, SDL_SCANCODE_F5},
	    {64, SDLK_F6, SDL_SCANCODE_F6},
	    {65, SDLK_F7, SDL_SCANCODE_F7},
	    {66, SDLK_F8, SDL_SCANCODE_F8},
	    {67, SDLK_F9, SDL_SCANCODE_F9},
	    {68, SDLK_F10, SDL_SCANCODE_F10},
	    {69, SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR},
	    {70, SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK},
	    {71, SDLK_KP_7, SDL_SCANCODE_KP_7},
	    {72, SDLK_KP_8, SDL_SCANCODE_KP_8},
	    {73, SDLK_KP_9, SDL_SCANCODE_KP_9},
	    {74, SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS},
	    {75, SDLK_KP_4, SDL_SCANCODE_KP_4},
	    {76, SDLK_KP_5, SDL_SCANCODE_KP_5},
	    {77, SDLK_KP_6, SDL_SCANCODE_KP_6},
	    {78, SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS},
	    {79, SDLK_KP_1, SDL_SCANCODE_KP_1},
	    {80, SDLK_KP_2, SDL_SCANCODE_KP_2},
	    {81, SDLK_KP_3, SDL_SCANCODE_KP_3},
	    {82, SDLK_KP_0, SDL_SCANCODE_KP_0},
	    {83, SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD},
	    {87, SDLK_F11, SDL_SCANCODE_F11},
	    {88, SDLK_F12, SDL_SCANCODE_F12},
	    {100, SDLK_F13, SDL_SCANCODE_F13},
	    {101, SDLK_F14, SDL_SCANCODE_F14},
	    {102, SDLK_F15, SDL_SCANCODE_F15},
	    {103, SDLK_F16, SDL_SCANCODE_F16},
	    {104, SDLK_F17, SDL_SCANCODE_F17},
	    {105, SDLK_F18, SDL_SCANCODE_F18},
	    {106, SDLK_F19, SDL_SCANCODE_F19},
	    {107, SDLK_F20, SDL_SCANCODE_F20},
	    {108, SDLK_F21, SDL_SCANCODE_F21},
	    {109, SDLK_F22, SDL_SCANCODE_F22},
	    {110, SDLK_F23, SDL_SCANCODE_F23},
	    {111, SDLK_F24, SDL_SCANCODE_F24},
	    {141, SDLK_KP_EQUALS, SDL_SCANCODE_KP_EQUALS},
	    {145, SDLK_AT, SDL_SCANCODE_UNKNOWN},
	    {146, SDLK_COLON, SDL_SCANCODE_UNKNOWN},
	    {156, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER},
	    {157, SDLK_RCTRL, SDL_SCANCODE_RCTRL},
	    {179, SDLK_KP_COMMA, SDL_SCANCODE_KP_COMMA},
	    {181, SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE},
	    {183, SDLK_SYSREQ, SDL_SCANCODE_SYSREQ},
	    {184, SDLK_RALT, SDL_SCANCODE_RALT},
	    {197, SDLK_PAUSE, SDL_SCANCODE_PAUSE},
	    {199, SDLK_HOME, SDL_SCANCODE_HOME},
	    {200, SDLK_UP, SDL_SCANCODE_UP},
	    {201, SDLK_PAGEUP, SDL_SCANCODE_PAGEUP},
	    {203, SDLK_LEFT, SDL_SCANCODE_LEFT},
	    {205, SDLK_RIGHT, SDL_SCANCODE_RIGHT},
	    {207, SDLK_END, SDL_SCANCODE_END},
	    {208, SDLK_DOWN, SDL_SCANCODE_DOWN},
	    {209, SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN},
	    {210, SDLK_INSERT, SDL_SCANCODE_INSERT},
	    {211, SDLK_DELETE, SDL_SCANCODE_DELETE},
	    {219, SDLK_LGUI, SDL_SCANCODE_LGUI},
	    {220, SDLK_RGUI, SDL_SCANCODE_RGUI},
	    {221, SDLK_MENU, SDL_SCANCODE_MENU},
	    {222, SDLK_POWER, SDL_SCANCODE_POWER},
	    {223, SDLK_SLEEP, SDL_SCANCODE_SLEEP},
	    {229, SDLK_AC_SEARCH, SDL_SCANCODE_AC_SEARCH},
	    {230, SDLK_AC_BOOKMARKS, SDL_SCANCODE_AC_BOOKMARKS},
	    {231, SDLK_AC_REFRESH, SDL_SCANCODE_AC_REFRESH},
	    {232, SDLK_AC_STOP, SDL_SCANCODE_AC_STOP},
	    {233, SDLK_AC_FORWARD, SDL_SCANCODE_AC_FORWARD},
	    {234, SDLK_AC_BACK, SDL_SCANCODE_AC_BACK},
	    {235, SDLK_COMPUTER, SDL_SCANCODE_COMPUTER},
	    {236, SDLK_MAIL, SDL_SCANCODE_MAIL},
	    {237, SDLK_MEDIASELECT, SDL_SCANCODE_MEDIASELECT},
	};

	struct FKeyMaps
	{
		// The layout's view of a key: W has key code 119 and gives 17. ScanCodeToKey goes by the
		// physical position and is asked only when this map has no entry.
		TMap<int32_t, uint8_t> KeyCodeToKey;
		TMap<int32_t, uint8_t> ScanCodeToKey;

		// The table read backwards, every engine key in order, so that among equal SDL codes
		// the highest engine key wins; the rows without an SDL key map code 0.
		FKeyMaps()
		{
			int32_t keys[256] = {};
			int32_t scans[256] = {};
			for (const FKeyRow &row : KeyRows)
			{
				keys[row.engineKey] = row.key;
				scans[row.engineKey] = row.scan;
			}
			for (int k = 0; k < 256; k++)
			{
				KeyCodeToKey[keys[k]] = uint8_t(k);
				ScanCodeToKey[scans[k]] = uint8_t(k);
			}
			// The loop leaves code 0 with the last engine key that has no row, 255. SDL's unknown
			// key must give 0 instead, which callers read as no engine key.
			KeyCodeToKey[0] = 0;
			ScanCodeToKey[0] = 0;
			// The right-hand modifiers act as the left ones.
			KeyCodeToKey[SDLK_RSHIFT] = 42;
			KeyCodeToKey[SDLK_RCTRL] = 29;
			KeyCodeToKey[SDLK_RALT] = 56;
			// Print Screen has no row of its own and shares 183 with SysRq.
			KeyCodeToKey[SDLK_PRINTSCREEN] = 183;
		}
	};

	const FKeyMaps &KeyMaps()
	{
		// Built when the first key is translated and kept for the run; later calls only read it.
		static const FKeyMaps maps;
		return maps;
	}

	// A window position in screen coordinates; without a device the window's pixels are the screen's.
	void ScaleCoordsFromWindow(int16_t &x, int16_t &y)
	{
		if (RenderDevice != nullptr) RenderDevice->ScaleCoordsFromWindow(x, y);
	}

	bool EventsRunning()
	{
		return SDL_WasInit(SDL_INIT_EVENTS) != 0;
	}

	void SetRelativeMouse(bool on)
	{
		// Does nothing unless both events and video are up, so capturing or releasing the mouse
		// has no effect on a run without them.
		if (!EventsRunning() || SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
		// Reading the relative state also resets it, so movement summed up before the capture does
		// not arrive as a jump in the first D_PostMouseMove.
		if (on) SDL_GetRelativeMouseState(nullptr, nullptr);
		SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
	}

	void PostKey(int type, int key, int character = 0)
	{
		InputEventData event;
		event.type = uint8_t(type);
		// The event carries 16-bit values, so what is passed in must fit; HandleKey replaces a
		// character above 255 by 0 for this field's neighbour.
		event.data1 = int16_t(key);
		event.data2 = int16_t(character);
		D_PostEvent(&event);
	}

	void PostGui(int subtype, int data1, int data2, int data3)
	{
		InputEventData event;
		event.type = EV_GUI;
		event.subtype = uint8_t(subtype);
		event.data1 = int16_t(data1);
		event.data2 = int16_t(data2);
		event.data3 = int16_t(data3);
		D_PostEvent(&event);
	}

	// The code point of the first UTF-8 character; -1 for a 4-byte sequence (outside the 16 bits
	// the event carries) or a broken one.
	int FirstCodePoint(const char *text)
	{
		// Unsigned bytes are needed because plain char may be signed, which would upset the
		// comparison with 0x80. The bytes C3 A9 give 3 << 6 | 0x29 = 233, and E2 82 AC give 2 <<
		// 12 | 2 << 6 | 0x2C = 0x20AC. A sequence cut short fails on its terminating zero, so
		// nothing beyond that is read.
		const auto *p = reinterpret_cast<const unsigned char *>(text);
		if (p[0] < 0x80) return p[0];
		if ((p[0] & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) return ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
		if ((p[0] & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80)
			return ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
		return -1;
	}

	void HandleKey(const SDL_KeyboardEvent &key)
	{
		const bool down = key.type == SDL_KEYDOWN;
		// Alt+Enter is the window's own switch between fullscreen and a window, whatever Enter is
		// bound to; neither its press nor its release reaches the game or the interface.
		if ((key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER) &&
		    (key.keysym.mod & KMOD_ALT) != 0)
		{
			if (down && !key.repeat) *vid_fullscreen = !*vid_fullscreen;
			return;
		}
		if (InterfaceCapture)
		{
			// The interface goes by the key code alone, without the scan code. A negative code is
			// dropped here, while 0 is still posted.
			const int code = I_GuiKeyCode(key.keysym.sym);
			if (code < 0) return;
			const int subtype = down ? (key.repeat ? GUI_KeyRepeat : GUI_KeyDown) : GUI_KeyUp;
			PostGui(subtype, code, 0, I_GuiModifiers(SDL_GetModState()));
			return;
		}
		// The game gets one press and one release for a held key; repeats go to the interface
		// only.
		if (key.repeat) return;
		const int engineKey = I_TranslateSDLKey(key.keysym.sym, key.keysym.scancode);
		if (engineKey == 0) return;
		// The character is the key code itself when it lies in 0 to 255, without regard to Shift:
		// W is posted as key 17 with character 119, F1 as key 59 with character 0.
		const int character = key.keysym.sym >= 0 && key.keysym.sym <= 255 ? key.keysym.sym : 0;
		PostKey(down ? EV_KeyDown : EV_KeyUp, engineKey, character);
	}

	void HandleMouseButton(const SDL_MouseButtonEvent &button)
	{
		const bool down = button.type == SDL_MOUSEBUTTONDOWN;
		if (InterfaceCapture)
		{
			int subtype;
			// Buttons beyond these five have no GUI event and are dropped.
			switch (button.button)
			{
			case SDL_BUTTON_LEFT:
				subtype = down ? GUI_LeftDown : GUI_LeftUp;
				break;
			case SDL_BUTTON_MIDDLE:
				subtype = down ? GUI_MiddleDown : GUI_MiddleUp;
				break;
			case SDL_BUTTON_RIGHT:
				subtype = down ? GUI_RightDown : GUI_RightUp;
				break;
			case SDL_BUTTON_X1:
				subtype = down ? GUI_BackDown : GUI_BackUp;
				break;
			case SDL_BUTTON_X2:
				subtype = down ? GUI_ForwardDown : GUI_ForwardUp;
				break;
			default:
				return;
			}
			// Uses the pointer's present position, not the one stored in the event, and converts
			// it to screen coordinates as the motion events do.
			int x = 0, y = 0;
			SDL_GetMouseState(&x, &y);
			int16_t sx = int16_t(x), sy = int16_t(y);
			ScaleCoordsFromWindow(sx, sy);
			PostGui(subtype, sx, sy, I_GuiModifiers(SDL_GetModState()));
			return;
		}
		int key;
		// SDL numbers left 1, middle 2 and right 3, while the engine's keys run left, right,
		// middle, so the last two change places.
		switch (button.button)
		{
		case SDL_BUTTON_LEFT:
			key = KEY_MOUSE1;
			break;
		case SDL_BUTTON_MIDDLE:
			key = KEY_MOUSE1 + 2;
			break;
		case SDL_BUTTON_RIGHT:
			key = KEY_MOUSE1 + 1;
			break;
		default:
			if (button.button < 4 || button.button > 8)
			{
				printf("SDL mouse button %s %d\n", down ? "down" : "up", button.button);
				return;
			}
			// Buttons 4 to 8 keep SDL's order: 4 becomes KEY_MOUSE1 + 3 and 8 becomes KEY_MOUSE1 +
			// 7.
			key = KEY_MOUSE1 + button.button - 1;
			break;
		}
		PostKey(down ? EV_KeyDown : EV_KeyUp, key);
	}

	void HandleWheel(const SDL_MouseWheelEvent &wheel)
	{
		if (InterfaceCapture)
		{
			int subtype;
			// Vertical movement wins when an event carries both axes, and one event posts one step
			// however large its count is.
			if (wheel.y != 0)
				subtype = wheel.y > 0 ? GUI_WheelUp : GUI_WheelDown;
			else
				subtype = wheel.x > 0 ? GUI_WheelRight : GUI_WheelLeft;
			PostGui(subtype, 0, 0, I_GuiModifiers(SDL_GetModState()));
			return;
		}
		int key;
		if (wheel.y > 0)
			key = KEY_MWHEELUP;
		else if (wheel.y < 0)
			key = KEY_MWHEELDOWN;
		else
			key = wheel.x > 0 ? KEY_MWHEELRIGHT : KEY_MWHEELLEFT;
		// SDL reports no release for a wheel, so the press and the release are posted together;
		// without the second the key would count as held.
		PostKey(EV_KeyDown, key);
		PostKey(EV_KeyUp, key);
	}

	void HandleEvent(const SDL_Event &event)
	{
		switch (event.type)
		{
		case SDL_QUIT:
			// The exception leaves through I_PumpInput, so events queued behind the quit are not
			// handled in that pump.
			throw CExitEvent(0);
		case SDL_WINDOWEVENT:
			I_HandleWindowEvent(event.window);
			break;
		case SDL_KEYDOWN:
		case SDL_KEYUP:
			HandleKey(event.key);
			break;
		case SDL_TEXTINPUT:
			// Typed text goes to the interface only, and just its first character; the game works
			// from the key events of HandleKey.
			if (InterfaceCapture)
			{
				const int codePoint = FirstCodePoint(event.text.text);
				// Drops an empty text, which gives 0, along with the sequences FirstCodePoint
				// answers with -1.
				if (codePoint <= 0) break;
				const bool alt = (SDL_GetModState() & KMOD_ALT) != 0;
				PostGui(GUI_Char, codePoint, alt ? 1 : 0, 0);
			}
			break;
		case SDL_MOUSEMOTION:
			// A motion that moves nothing is the pointer handed back where it stood when the game
			// lets the mouse go: no one moved it, and a menu opened by a key must keep its line.
			if (InterfaceCapture && (event.motion.xrel != 0 || event.motion.yrel != 0))
			{
				int16_t x = int16_t(event.motion.x), y = int16_t(event.motion.y);
				ScaleCoordsFromWindow(x, y);
				PostGui(GUI_MouseMove, x, y, I_GuiModifiers(SDL_GetModState()));
			}
			break;
		case SDL_MOUSEBUTTONDOWN:
		case SDL_MOUSEBUTTONUP:
			HandleMouseButton(event.button);
			break;
		case SDL_MOUSEWHEEL:
			HandleWheel(event.wheel);
			break;
		case SDL_JOYBUTTONDOWN:
		case SDL_JOYBUTTONUP:
			// Buttons past the 128th have no key of their own; they would alias the hat keys.
			if (event.jbutton.button < KEY_JOYBUTTONS)
				PostKey(event.type == SDL_JOYBUTTONDOWN ? EV_KeyDown : EV_KeyUp,
				        KEY_FIRSTJOYBUTTON + event.jbutton.button);
			break;
		default:
			break;
		}
	}
} // namespace

int I_TranslateSDLKey(int32_t sdlKey, int32_t scanCode)
{
	// The layout decides first: the key that types A gives 30 wherever it sits. A key code the
	// table lacks falls back to the position: on a French layout the key typing é (233) has the
	// scan code of the 2 key and gives 3. The answer 0 means no engine key, and HandleKey then
	// posts nothing.
	const FKeyMaps &maps = KeyMaps();
	if (const uint8_t *key = maps.KeyCodeToKey.CheckKey(sdlKey)) return *key;
	if (const uint8_t *key = maps.ScanCodeToKey.CheckKey(scanCode)) return *key;
	return 0;
}

int I_GuiKeyCode(int32_t sdlKey)
{
	// Delete has key code 127 and must be caught here, or the range 0 to 127 below would return it
	// unchanged. Keypad Enter gives 13, the same as the main Enter key.
	switch (sdlKey)
	{
	case SDLK_PAGEDOWN:
		return 1;
	case SDLK_PAGEUP:
		return 2;
	case SDLK_HOME:
		return 3;
	case SDLK_END:
		return 4;
	case SDLK_LEFT:
		return 5;
	case SDLK_RIGHT:
		return 6;
	case SDLK_DOWN:
		return 10;
	case SDLK_UP:
		return 11;
	case SDLK_KP_ENTER:
		return 13;
	case SDLK_DELETE:
		return 26;
	case SDLK_ESCAPE:
		return 27;
	default:
		break;
	}
	// F1 to F12 are consecutive in SDL and fill 14 to 25, just below Delete's 26: F5 gives 18.
	if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12) return 14 + (sdlKey - SDLK_F1);
	// Letters come out as capitals whatever Shift does: 'a' (97) gives 65. Others, such as Tab (9)
	// and Return (13), pass unchanged.
	if (sdlKey >= 0 && sdlKey <= 127) return sdlKey >= 'a' && sdlKey <= 'z' ? sdlKey - 'a' + 'A' : sdlKey;
	// With -1 HandleKey drops the key, whereas the 0 below is posted as a key without a code.
	if (sdlKey >= 128 && sdlKey <= 255) return -1;
	return 0;
}

int I_GuiModifiers(uint32_t sdlMod)
{
	// The left and right key of a kind count alike, and the bits add up: Shift with Alt gives 1 +
	// 4 = 5.
	return ((sdlMod & KMOD_SHIFT) ? 1 : 0) | ((sdlMod & KMOD_CTRL) ? 2 : 0) | ((sdlMod & KMOD_ALT) ? 4 : 0);
}

namespace
{
	// Made for the first picture, refilled for later ones and freed when the cursor is cleared.
	SDL_Surface *CursorPixels = nullptr;
	// Null while no picture is set; owned here and freed when it is replaced or cleared.
	SDL_Cursor *CursorHandle = nullptr;
} // namespace

bool I_SetCursorPixels(const uint32_t *pixels, int width, int height)
{
	// Being given no picture takes the custom cursor away. The default cursor is set before the
	// handle is freed, so SDL is not left showing a freed one. With nothing set, this makes no SDL
	// call beyond that and still answers true.
	if (pixels == nullptr || width <= 0 || height <= 0)
	{
		if (CursorHandle != nullptr)
		{
			SDL_SetCursor(SDL_GetDefaultCursor());
			SDL_FreeCursor(CursorHandle);
			CursorHandle = nullptr;
		}
		if (CursorPixels != nullptr) SDL_FreeSurface(CursorPixels);
		CursorPixels = nullptr;
		return true;
	}
	// A picture larger than the surface is refused before anything changes, so the cursor in use
	// stays.
	if (width > 32 || height > 32) return false;
	if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
	SDL_ShowCursor(SDL_DISABLE);
	// The masks match pixels of the form 0xAARRGGBB, so they can be copied as whole words.
	if (CursorPixels == nullptr)
		CursorPixels = SDL_CreateRGBSurface(0, 32, 32, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
	if (CursorPixels == nullptr) return false;
	if (SDL_LockSurface(CursorPixels) != 0) return false;
	auto *rows = static_cast<uint8_t *>(CursorPixels->pixels);
	// Writes the whole surface, since it may still hold a larger earlier picture; what lies
	// outside the new one becomes 0, fully transparent. For a 16 x 16 picture, x = 5 in row 3
	// reads pixels[3 * 16 + 5] = pixels[53], while x = 20 gets 0. Rows are stepped by the
	// surface's pitch in bytes, which SDL chooses.
	for (int y = 0; y < 32; y++)
	{
		auto *row = reinterpret_cast<uint32_t *>(rows + size_t(y) * size_t(CursorPixels->pitch));
		for (int x = 0; x < 32; x++)
			row[x] = x < width && y < height ? pixels[size_t(y) * size_t(width) + size_t(x)] : 0;
	}
	SDL_UnlockSurface(CursorPixels);
	// The hot spot is the top left pixel. The new cursor is made before the old one is freed, so
	// CursorHandle stays valid when this fails.
	SDL_Cursor *cursor = SDL_CreateColorCursor(CursorPixels, 0, 0);
	if (cursor == nullptr) return false;
	if (CursorHandle != nullptr) SDL_FreeCursor(CursorHandle);
	CursorHandle = cursor;
	SDL_SetCursor(CursorHandle);
	SDL_ShowCursor(SDL_ENABLE);
	return true;
}

// Changes only SDL's relative mode. MouseReleased keeps the last decision of I_PumpInput, which
// switches the mode again only when that decision changes.
void I_CaptureMouse()
{
	SetRelativeMouse(true);
}

// Leaves the cursor's visibility and MouseReleased as they are, unlike the release inside
// I_PumpInput.
void I_ReleaseMouse()
{
	SetRelativeMouse(false);
}

void I_PumpInput()
{
	// The presence service's answers are read here, on the main thread, window or not.
	I_PollDiscordPresence();
	// A hook that is not set counts as no. This comes before the early return below, so
	// InterfaceCapture is kept up to date without a window too.
	const bool wantGui = EngineHooks.WantGuiCapture != nullptr && EngineHooks.WantGuiCapture();
	if (wantGui && !InterfaceCapture)
	{
		InterfaceCapture = true;
		// From now on the releases of held keys go to the interface, so the game's buttons are
		// reset here or they would stay pressed. This is done on the change only, not on every
		// pump.
		ButtonTable.ResetButtonStates();
	}
	else if (!wantGui)
	{
		InterfaceCapture = false;
	}
	// With no window and no joystick in use nothing can arrive: a headless run reads nothing and
	// spends nothing on it.
	// Both answers are plain reads: this runs for every tic command built.
	if (!I_VideoRunning() && !(*use_joystick && I_JoystickCount() > 0)) return;

	const bool focus = SDL_GetKeyboardFocus() != nullptr;
	const bool allowed = EngineHooks.MouseCaptureAllowed != nullptr && EngineHooks.MouseCaptureAllowed();
	const bool handlersWantMouse =
	    EngineHooks.HandlersRequireMouse != nullptr && EngineHooks.HandlersRequireMouse();
	// Every condition must hold, so losing the focus, opening a menu or turning use_mouse off each
	// gives the mouse back at the next pump.
	const bool capture = focus && *use_mouse && !InterfaceCapture && allowed && !handlersWantMouse;
	// Acts only when the decision differs from the last one; setting relative mode again on each
	// pump would also throw away the movement summed up since the previous one.
	if (capture && MouseReleased)
	{
		MouseReleased = false;
		SDL_ShowCursor(SDL_DISABLE);
		SetRelativeMouse(true);
	}
	else if (!capture && !MouseReleased)
	{
		MouseReleased = true;
		SDL_ShowCursor(SDL_ENABLE);
		SetRelativeMouse(false);
	}
	// A released mouse points only where something may want it: a menu, the console, a script's
	// interface, or a window among others on the desktop. Over a fullscreen game nothing is
	// pointed at, and a demo playing back must not carry the pointer over its picture.
	if (MouseReleased)
	{
		const bool pointerWanted = InterfaceCapture || handlersWantMouse || !*vid_fullscreen;
		// Compares with SDL's present state, since other code such as I_SetCursorPixels also shows
		// and hides the cursor.
		if (pointerWanted != (SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE))
			SDL_ShowCursor(pointerWanted ? SDL_ENABLE : SDL_DISABLE);
	}

	SDL_Event event;
	while (SDL_PollEvent(&event))
		HandleEvent(event);

	// Polling has made SDL sum up the motion; this read takes the total since the last one and
	// resets it. That is why HandleEvent leaves motion events out for the game: posting both would
	// count them twice. A mouse at rest posts 0, 0.
	if (*use_mouse && !MouseReleased)
	{
		int dx = 0, dy = 0;
		SDL_GetRelativeMouseState(&dx, &dy);
		D_PostMouseMove(dx, dy);
	}
}

void I_WaitForInput(int timeoutMs)
{
	// Without a window this returns at once instead of waiting, so a caller cannot rely on it to
	// pass the time.
	if (!I_VideoRunning()) return;
	// Given no event to fill, SDL leaves the one that arrived in the queue for the next
	// I_PumpInput. A negative timeout is raised to 0, because SDL takes -1 as waiting without end.
	SDL_WaitEventTimeout(nullptr, std::max(timeoutMs, 0));
}
