// The conversation menu's side of the conversation runtime: opening the script menu for a page
// and closing it.
#include "game/conversationmenu.h"

#include "framework/menu/menu.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/vm/vm.h"
#include "game/conversation.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/records/dialoguepages.h"
#include "simulation/records/player.h"

namespace
{
	// Picks a menu class for a dialogue page, creates the menu, runs its script Init and activates
	// it, or closes the current one. LastConversationPage decides whether the selection outlives a
	// reopening. Class checks go by descent from ConversationMenu, so derived menus count too.
	FMenuVirtual ConversationInitVirtual{"ConversationMenu", "Init"};

	PClassInfo *MenuClassFor(const FStrifeDialogueNode *page)
	{
		PClassInfo *base = PClassInfo::FindClass("ConversationMenu");
		FName name = page->MenuClassName;
		// The game's default stands in only when the page names no class; a name that is unknown
		// or not derived from ConversationMenu falls straight back to base.
		if (name == NAME_None) name = gameinfo.defaultconversationmenuclass;
		PClassInfo *cls = name != NAME_None ? PClassInfo::FindClass(name) : nullptr;
		return cls != nullptr && base != nullptr && cls->IsDescendantOf(base) ? cls : base;
	}
} // namespace

bool P_IsConversationMenu(const DMenu *menu)
{
	PClassInfo *base = PClassInfo::FindClass("ConversationMenu");
	return menu != nullptr && base != nullptr && menu->GetClass()->IsDescendantOf(base);
}

void P_OpenConversationMenu(FStrifeDialogueNode *page, player_t *player)
{
	M_ActivateMenus(false, false);
	PClassInfo *cls = MenuClassFor(page);
	// Null here means ConversationMenu itself was not found, since MenuClassFor otherwise falls
	// back to it.
	if (cls == nullptr) return;
	auto *menu = static_cast<DMenu *>(cls->CreateNew());
	if (VMFunction *init = ConversationInitVirtual.Find(menu))
	{
		int y = 0;
		VMValue params[4] = {VMValue(static_cast<const void *>(menu)),
		                     VMValue(static_cast<const void *>(page)),
		                     VMValue(static_cast<const void *>(player)), VMValue(ConversationSelection)};
		VMReturn ret(&y);
		VMCall(init, params, 4, &ret, 1);
		ConversationMenuY = y;
	}
	// Showing the same page again keeps the selection.
	if (page != LastConversationPage)
	{
		ConversationSelection = 0;
		LastConversationPage = page;
	}
	menu->ActivateMenu();
	menuactive = MENU_OnNoPause;
}

void P_CloseConversationMenu()
{
	if (P_IsConversationMenu(CurrentMenu)) CurrentMenu->Close();
}
