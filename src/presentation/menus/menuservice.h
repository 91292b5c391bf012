// The menu service of the game flow (menuservice.cpp).
#pragma once

// Installs the menu service, the savegame list and the menu hooks; once, at engine start-up.
void M_InstallMenus();
// The start-up step of the menus: the menu classes, every MENUDEF lump and the generated menus.
void M_StartUpMenus();
// Reads every MENUDEF lump, then adds what the installed sound fonts and devices give; a script
// abort while reading is fatal.
void M_LoadMenuDefinitions();
