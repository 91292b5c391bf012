// The conversation menu (the script class ConversationMenu) for the conversation runtime.
#pragma once

class DMenu;
struct FStrifeDialogueNode;
struct player_t;

// Opens the menu for the page: the page's own menu class, else the game's default, else
// ConversationMenu; its Init's result becomes ConversationMenuY. The game keeps running under it.
void P_OpenConversationMenu(FStrifeDialogueNode *page, player_t *player);
bool P_IsConversationMenu(const DMenu *menu);
// Closes the current menu when it is a conversation menu.
void P_CloseConversationMenu();
