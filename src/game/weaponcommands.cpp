// The console commands that choose, use and drop what the console player carries. Choices are
// made here by the pawn's scripts; the chosen item reaches the game as a net command in the next
// built tic, so every machine changes weapons on the same tic. The receivers of those commands
// are at the end.
#include <cstdlib>
#include <strings.h>

#include "simulation/records/actor.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "game/gameflow.h"
#include "game/netcommands.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/statusbarservice.h"
#include "simulation/gamesound/soundstarts.h"
#include "game/ticcmdbuilder.h"
#include "game/ticrunner.h"
#include "framework/scriptruntime/vm/vm.h"
#include "game/internal/weaponcommands.h"
#include "simulation/scriptbindings/nametags.h"
#include "simulation/records/dmflags.h"

EXTERN_CVAR(Int, dmflags2);

namespace
{

	AActor *ConsolePawn()
	{
		AActor *pawn = AActor::Checked(players[consoleplayer].mo);
		if (pawn == nullptr || GameBaseClasses.PlayerPawn == nullptr) return nullptr;
		return pawn->GetClass()->IsDescendantOf(GameBaseClasses.PlayerPawn) ? pawn : nullptr;
	}

	// Calls the PlayerPawn script function `name` on `pawn` with up to two int arguments; the
	// actor it returns, or null.
	AActor *CallPawnFunction(AActor *pawn, const char *name, int argc = 0, int a = 0, int b = 0)
	{
		VMFunction *func = PClassInfo::FindFunction(FName("PlayerPawn"), FName(name));
		if (func == nullptr || pawn == nullptr) return nullptr;
		VMValue params[3] = {VMValue(static_cast<const void *>(pawn)), VMValue(a), VMValue(b)};
		void *result = nullptr;
		VMReturn ret(&result);
		VMCall(func, params, 1 + argc, &ret, 1);
		AActor *actor = static_cast<AActor *>(result);
		return AActor::Checked(actor);
	}

	AActor *SelectedItem(AActor *pawn)
	{
		static const FName nameInvSel("InvSel");
		if (pawn == nullptr) return nullptr;
		AActor *&field = *static_cast<AActor **>(pawn->GetScriptVariable(nameInvSel, nullptr));
		return AActor::Checked(field);
	}

	bool ConsolePlayerActive()
	{
		return paused == 0 && !outsidepause && players[consoleplayer].playerstate == PST_LIVE;
	}

	// The choice of a weapon key goes out as a use of that weapon. A slot key names the weapon
	// only when it changes; the next and previous keys name it always and sound a change.
	void ChooseWeapon(AActor *weapon, bool cycled)
	{
		pendingitemuse.Set(weapon);
		if (!ConsolePlayerActive()) return;
		AActor *ready = AActor::Checked(players[consoleplayer].ReadyWeapon);
		if (cycled || weapon != ready) DisplayWeaponNameTag(weapon);
		if (cycled && weapon != ready) S_StartUnattachedSound("misc/weaponchange", 0, 0, 1, 0);
	}

	AActor *FindItemInChain(AActor *pawn, uint32_t id)
	{
		int guard = 0;
		for (AActor *item = pawn->Inv; item != nullptr && guard < 65536; item = item->Inv, guard++)
		{
			if (item->IsDestroyed()) break;
			if (item->InventoryID == id) return item;
		}
		return nullptr;
	}
} // namespace

CCMD(slot)
{
	AActor *pawn = ConsolePawn();
	if (argv.argc() < 2 || pawn == nullptr) return;
	const int slot = atoi(argv[1]);
	if (slot < 0 || slot > 9) return;
	const bool checkammo = !(*dmflags2 & DF2_DONTCHECKAMMO);
	ChooseWeapon(CallPawnFunction(pawn, "PickWeapon", 2, slot, checkammo ? 1 : 0), false);
}

CCMD(weapnext)
{
	if (AActor *pawn = ConsolePawn()) ChooseWeapon(CallPawnFunction(pawn, "PickNextWeapon"), true);
}

CCMD(weapprev)
{
	if (AActor *pawn = ConsolePawn()) ChooseWeapon(CallPawnFunction(pawn, "PickPrevWeapon"), true);
}

CCMD(invnext)
{
	if (AActor *pawn = ConsolePawn()) CallPawnFunction(pawn, "InvNext");
}

CCMD(invprev)
{
	if (AActor *pawn = ConsolePawn()) CallPawnFunction(pawn, "InvPrev");
}

CCMD(invuse)
{
	player_t &me = players[consoleplayer];
	AActor *pawn = ConsolePawn();
	if (me.inventorytics == 0 && pawn != nullptr) pendingitemuse.Set(SelectedItem(pawn));
	me.inventorytics = 0;
}

CCMD(invquery)
{
	AActor *item = SelectedItem(ConsolePawn());
	if (item == nullptr) return;
	static const FName nameAmount("Amount");
	const int amount = *static_cast<int *>(item->GetScriptVariable(nameAmount, nullptr));
	Printf("%s (%dx)\n", item->GetTag().GetText(), amount);
}

CCMD(invdrop)
{
	AActor *pawn = ConsolePawn();
	if (pawn == nullptr) return;
	pendingitemdropamount = -1;
	pendingitemdrop.Set(SelectedItem(pawn));
}

CCMD(weapdrop)
{
	pendingitemdropamount = -1;
	pendingitemdrop.Set(AActor::Checked(players[consoleplayer].ReadyWeapon));
}

CCMD(select)
{
	AActor *pawn = ConsolePawn();
	if (argv.argc() < 2 || pawn == nullptr) return;
	FName type(argv[1], true);
	if (type == NAME_None) return;
	const bool subclass = argv.argc() > 2 && (strcasecmp(argv[2], "true") == 0 || atoi(argv[2]) != 0);
	AActor *item = pawn->FindInventoryByName(type, subclass);
	if (item == nullptr) return;
	static const FName nameInvSel("InvSel");
	*static_cast<AActor **>(pawn->GetScriptVariable(nameInvSel, nullptr)) = item;
	players[consoleplayer].inventorytics = 5 * 35;
}

// ---- the receivers ----

void Net_UseAllItems(AActor *pawn)
{
	if (pawn == nullptr) return;
	static const FName nameUseAll("UseAll");
	int guard = 0;
	for (AActor *item = pawn->Inv; item != nullptr && !item->IsDestroyed() && guard < 65536; guard++)
	{
		AActor *next = item->Inv;
		if (VMFunction *func = ScriptVirtualOverride(item, nameUseAll))
		{
			VMValue params[2] = {VMValue(static_cast<const void *>(item)),
			                     VMValue(static_cast<const void *>(pawn))};
			VMCall(func, params, 2, nullptr, 0);
		}
		item = next;
	}
}

void Net_UseItem(AActor *pawn, uint32_t id)
{
	if (pawn == nullptr) return;
	AActor *item = FindItemInChain(pawn, id);
	if (item == nullptr) return;
	// The class is taken first: a used item may be gone by the time the use returns.
	PClassInfo *itemClass = item->GetClass();
	// Only the console player's own bar flashes; what it draws is this machine's alone.
	if (pawn->CallUseInventory(item) && pawn->player == &players[consoleplayer])
		StatusBarService->FlashItem(itemClass);
}

void Net_DropItem(AActor *pawn, uint32_t id, int amount)
{
	if (pawn == nullptr) return;
	AActor *item = FindItemInChain(pawn, id);
	if (item != nullptr) pawn->DropInventory(item, amount);
}
