// The way of input through the menus: while a menu is shown every event passes here first and
// reaches the menu's script either raw or as one of the nine menu keys; the direction keys repeat
// by the game tic, so the operating system's own repeats are eaten.
#include <cstring>

#include "framework/console/bindings.h"
#include "framework/console/buttons.h"
#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/menu/menu.h"
#include "framework/menu/menuhooks.h"

EXTERN_CVAR(Int, m_use_mouse);
EXTERN_CVAR(Bool, m_blockcontrollers);

namespace
{
	// Codes from here up are looked up as controller keys; lower ones reach the menu raw.
	constexpr int FirstControllerKey = 264;

	FActionButton MenuKeyButtons[NUM_MKEYS];
	bool MenuKeyFromController[NUM_MKEYS];
	// Calls of M_RepeatMenuKeys left until the key repeats. Zero means it does not repeat: only
	// keys up to MKEY_PageDown ever load a count.
	int MenuKeyRepeatTics[NUM_MKEYS];

	// Gives -1 for a code that is no menu key; the caller then passes the event to the menu raw.
	int TranslateGuiKey(int code)
	{
		switch (code)
		{
		case 11:
			return MKEY_Up;
		case 10:
			return MKEY_Down;
		case 5:
			return MKEY_Left;
		case 6:
			return MKEY_Right;
		case 2:
			return MKEY_PageUp;
		case 1:
			return MKEY_PageDown;
		case 13:
			return MKEY_Enter;
		case 27:
		case 30:
			return MKEY_Back;
		case 8:
			return MKEY_Clear;
		default:
			return -1;
		}
	}

	// The controller keys by name, resolved to codes once.
	int TranslateControllerKey(int code)
	{
		// The row number is the menu key returned, so the rows must stay in the order of the MKEY
		// values. Null fills the unused places.
		static const char *const names[NUM_MKEYS][4] = {
		    {"POV1Up", "Axis2Minus", "LStickUp", "DPadUp"},
		    {"POV1Down", "Axis2Plus", "LStickDown", "DPadDown"},
		    {"POV1Left", "Axis1Minus", "LStickLeft", "DPadLeft"},
		    {"POV1Right", "Axis1Plus", "LStickRight", "DPadRight"},
		    {"Joy5", "LShoulder", nullptr, nullptr},
		    {"Joy6", "RShoulder", nullptr, nullptr},
		    {"Joy1", "Joy3", "Joy15", "Pad_A"},
		    {"Joy2", "Joy14", "Pad_B", nullptr},
		    {"Joy4", "Pad_X", nullptr, nullptr},
		};
		static int codes[NUM_MKEYS][4];
		static bool resolved = false;
		if (!resolved)
		{
			resolved = true;
			for (int k = 0; k < NUM_MKEYS; k++)
				for (int i = 0; i < 4; i++)
					codes[k][i] = names[k][i] != nullptr ? KeyCodeForName(names[k][i]) : 0;
		}
		// Code 0 marks an unused place and never matches. A code found in two rows belongs to the
		// earlier one.
		for (int k = 0; k < NUM_MKEYS; k++)
			for (int i = 0; i < 4; i++)
				if (codes[k][i] != 0 && codes[k][i] == code) return k;
		return -1;
	}

	// A press is eaten, while a release returns false and passes on to the rest of the program.
	// The press is recorded before the menu is called, so key state the menu changes during the
	// call is not overwritten afterwards.
	bool MenuKey(int key, bool down, int code, bool fromController)
	{
		if (!down)
		{
			MenuKeyButtons[key].ReleaseKey(code);
			return false;
		}
		MenuKeyButtons[key].PressKey(code);
		MenuKeyFromController[key] = fromController;
		// The first repeat waits five twelfths of a second: at 35 tics a second, 175 / 12 gives 14
		// tics.
		if (key <= MKEY_PageDown) MenuKeyRepeatTics[key] = GameTicRate * 5 / 12;
		CurrentMenu->CallMenuEvent(key, fromController);
		return true;
	}

	// True means the event is eaten. The caller has made sure that CurrentMenu is set.
	bool ActiveResponder(const InputEventData *ev)
	{
		DMenu *menu = CurrentMenu;
		if (ev->type == EV_GUI)
		{
			switch (ev->subtype)
			{
			// A menu that wants translated keys gets its repeats from M_RepeatMenuKeys; letting
			// these through as well would move the selection twice.
			case 2: // the system's key repeat
				if (menu->CallTranslateKeyboardEvents()) return true;
				return menu->CallInputHandler(ev);
			case 20: // the back button
				// Pressed under code 0, which the release below must match. No repeat count is
				// loaded, so holding it sends one event.
				MenuKeyButtons[MKEY_Back].PressKey(0);
				MenuKeyFromController[MKEY_Back] = false;
				menu->CallMenuEvent(MKEY_Back, false);
				return true;
			case 21:
				MenuKeyButtons[MKEY_Back].ReleaseKey(0);
				return false;
			case 1:
			case 3:
			{
				// A menu that reads raw keys owns the keyboard: the event is eaten whatever its
				// handler answers.
				if (!menu->CallTranslateKeyboardEvents())
				{
					menu->CallInputHandler(ev);
					return true;
				}
				const int key = TranslateGuiKey(ev->data1);
				if (key < 0) return menu->CallInputHandler(ev);
				return MenuKey(key, ev->subtype == 1, ev->data1, false);
			}
			default:
				// With the mouse off these events are swallowed. Subtypes 20 and 21 lie in the
				// range but have cases of their own above, so the back button still works.
				if (ev->subtype >= 5 && ev->subtype <= 24 && *m_use_mouse == 0) return true;
				return menu->CallInputHandler(ev);
			}
		}
		// While a key is awaited, controller keys must arrive untranslated too, so this test comes
		// before the lookup below.
		if (menuactive == MENU_WaitKey)
		{
			menu->CallInputHandler(ev);
			return true;
		}
		if (ev->type == EV_KeyDown || ev->type == EV_KeyUp)
		{
			const bool down = ev->type == EV_KeyDown;
			// A press is eaten even if the handler declines it; a declined release passes on.
			if (ev->data1 < FirstControllerKey) return menu->CallInputHandler(ev) || down;
			if (*m_blockcontrollers) return true;
			const int key = TranslateControllerKey(ev->data1);
			if (key < 0) return menu->CallInputHandler(ev) || down;
			return MenuKey(key, down, ev->data1, true);
		}
		menu->CallInputHandler(ev);
		return true;
	}
} // namespace

// Chat comes first, then an open menu. With neither, only the escape key or a click outside a
// level opens the main menu.
bool M_Responder(const InputEventData *ev)
{
	if (ev == nullptr) return false;
	if (ChatTakesInputHook != nullptr && ChatTakesInputHook()) return false;
	if (CurrentMenu != nullptr && menuactive != MENU_Off) return ActiveResponder(ev);
	if (!MenuEnabled) return false;
	const bool escape = ev->type == EV_KeyDown && ev->data1 == 1;
	const bool click = ev->type == EV_GUI && ev->subtype == 7 && ConsoleState != ConsoleDown &&
	                   gamestate != GameState_Level && *m_use_mouse != 0;
	if (escape || click)
	{
		M_ActivateMenus(true, false);
		M_OpenMenu(FName("Mainmenu"), -1);
		return true;
	}
	return false;
}

// Meant to run once a tic. A count of 14 repeats on the 14th call, then on every third: the reload
// of 3 is counted down twice and fires on the next call.
void M_RepeatMenuKeys()
{
	for (int k = 0; k < NUM_MKEYS; k++)
	{
		if (!MenuKeyButtons[k].IsDown || MenuKeyRepeatTics[k] <= 0) continue;
		if (MenuKeyRepeatTics[k] == 1)
		{
			MenuKeyRepeatTics[k] = 3;
			// Tested for each key, since the event sent for an earlier one may have closed the
			// menu.
			if (CurrentMenu == nullptr) return;
			CurrentMenu->CallMenuEvent(k, MenuKeyFromController[k]);
		}
		else
		{
			MenuKeyRepeatTics[k]--;
		}
	}
}

void M_ReleaseMenuKeys()
{
	for (FActionButton &button : MenuKeyButtons)
		button.ReleaseKey(0);
}
