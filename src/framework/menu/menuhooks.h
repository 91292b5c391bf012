// What the menu core asks of the game: filled by the game menus at start-up; an empty hook is
// passed over (or answers as written beside it).
#pragma once

#include "framework/utility/name.h"

// Whether the chat line takes the keys now (the menus then leave them to it). Null: never.
extern bool (*ChatTakesInputHook)();
