// The menus' way into the game flow (menurequests.cpp).
#pragma once

#include "framework/utility/fstring.h"

// The folder below the user's savegame folder that the game's savegames go into; one path
// component or empty.
extern FString SavegameSubfolder;

struct FOptionValues;

// The "Vkdevices" entries: one per device the render device found, its index as value (a device
// is chosen by its index), its name as text.
void G_AddVulkanDeviceOptions(FOptionValues *list);

// Installs the menu service and fills what the menus ask of the game flow; once, at start-up.
void G_InstallMenus();
