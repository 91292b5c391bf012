// The game menus: the start-up steps after MENUDEF, the new-game chain and its pending game, the
// hooks the menu core calls and the console commands (gamemenus.cpp).
#pragma once

#include "framework/utility/fstring.h"

// The new game chosen along the class, episode and skill menus.
struct FMenuNewGame
{
	bool PlayerClassSet = false;
	FString PlayerClass;
	int Episode = -1;
	int Skill = -1;
};

extern FMenuNewGame PendingNewGame;
// The skill last chosen in the menus; -1 before the first choice.
extern int LastSkillChoice;

// Sets the option-menu colours from GAMEINFO and makes the menu delegate; the help and delegate
// classes must exist and descend from their bases, else start-up ends.
void M_InitMenuClasses();
// The class menu, the crosshair list, the key sections of the controls menu, and the team and
// class option lists.
void M_CreateGameMenus();
void M_BuildEpisodeMenu(FMenuNewGame &info);
void M_BuildSkillMenu(FMenuNewGame &info);
void M_InstallGameMenuHooks();
// Whether a menu may show the graphic for this text rather than the text.
bool M_OkForLocalization(int texture, const char *text);
// The quit prompt's text for the pick (the game tic), from GAMEINFO's quit messages.
FString M_QuitMessageText(int pick);
[[noreturn]] void M_QuitProgram();
