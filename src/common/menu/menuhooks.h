// What the menu core asks of the game: filled by the game menus at start-up; an empty hook is
// passed over (or answers as written beside it).
#pragma once

#include "common/utility/name.h"

namespace EngineHooks
{
	// Dims the screen behind a menu.
	extern void (*DimScreenForMenu)();
	// Whether the running game has this name (ifgame in MENUDEF); without a hook never.
	extern bool (*IsGameNamed)(const char *name);
	extern void (*NotifyMenusClosed)();
	// Whether a MENUDEF `ifoption` name holds for the game.
	extern bool (*IsMenuOptionSet)(const char *option);
	// Runs before a menu opens by name; may change the name; false when it handled the request.
	extern bool (*PrepareMenuOpen)(FName *name, int param);
	extern void (*NotifyMenusActivated)(bool makeSound);
	// Whether the menu may show the graphic for the text.
	extern bool (*OkForLocalization)(int texture, const char *text);
	// Whether the chat line takes the keys now.
	extern bool (*ChatTakesInput)();
	// The frame's blur behind a menu; none while the device has no blur.
	extern void (*BlurScene)(float amount);
} // namespace EngineHooks
