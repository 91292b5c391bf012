// The natives of the weapon-slot table, the status bar's inventory icon, the CVar look-up for a player,
// the music switch and the song playing. Slot and index numbers come from scripts: outside the table they
// give 0 or null.
#include "simulation/records/actor.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/records/player.h"
#include "framework/utility/services/soundservice.h"
#include "simulation/gamedata/weaponslots.h"
#include "simulation/scriptbindings/inventoryicon.h"
#include "framework/music/musicplayer.h"

namespace
{
	int PlayerIndex(const player_t *player)
	{
		if (player == nullptr) return -1;
		const ptrdiff_t index = player - players;
		return index >= 0 && index < MAXPLAYERS ? int(index) : -1;
	}

	int WeaponSlots_SlotSize(FWeaponSlots *self, int slot)
	{
		if (slot < 0 || slot >= NUM_WEAPON_SLOTS) return 0;
		return self->Slots[slot].Size();
	}
	PClassInfo *WeaponSlots_GetWeapon(FWeaponSlots *self, int slot, int index)
	{
		if (slot < 0 || slot >= NUM_WEAPON_SLOTS) return nullptr;
		return self->Slots[slot].GetWeapon(index);
	}
	bool WeaponSlots_LocateWeapon(FWeaponSlots *self, PClassInfo *weapon, TNativeResult<int> slot,
	                              TNativeResult<int> index)
	{
		int s = 0, i = 0;
		const bool found = weapon != nullptr && self->LocateWeapon(weapon, &s, &i);
		*slot = found ? s : 0;
		*index = found ? i : 0;
		return found;
	}
	void WeaponSlots_SetupWeaponSlots(AActor *pawn)
	{
		if (pawn == nullptr || pawn->IsDestroyed()) return;
		// A voodoo doll names its player too, but the player's slots follow the body's class.
		const int playernum = PlayerIndex(pawn->player);
		if (playernum >= 0 && players[playernum].mo == pawn) SetupWeaponSlots(playernum, pawn->GetClass());
	}

	FBaseCVar *CVar_GetCVar(FName name, player_t *player)
	{
		return GetCVar(PlayerIndex(player), name.GetChars());
	}

	int StatusBar_GetInventoryIcon(AActor *item, int flags, TNativeResult<int> fromSprite)
	{
		bool applyScale = false;
		const int icon = GetInventoryIcon(item, flags, applyScale);
		*fromSprite = applyScale ? 1 : 0;
		return icon;
	}

	bool Object_S_ChangeMusic(const FString &music, int order, bool looping, bool force)
	{
		return S_ChangeMusic(music.GetText(), order, looping, force);
	}

	// A native struct is a reference on the script side: the global holds its address.
	MusPlayingInfo *PlayingMusic = &CurrentMusic;
} // namespace

DEFINE_NATIVE_METHOD(FWeaponSlots, SlotSize, WeaponSlots_SlotSize);
DEFINE_NATIVE_METHOD(FWeaponSlots, GetWeapon, WeaponSlots_GetWeapon);
DEFINE_NATIVE_METHOD(FWeaponSlots, LocateWeapon, WeaponSlots_LocateWeapon);
DEFINE_NATIVE_STATIC(FWeaponSlots, SetupWeaponSlots, WeaponSlots_SetupWeaponSlots);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, weapons);
DEFINE_NATIVE_STATIC_VM_ONLY(_CVar, GetCVar, CVar_GetCVar);
DEFINE_NATIVE_STATIC(DBaseStatusBar, GetInventoryIcon, StatusBar_GetInventoryIcon);
DEFINE_NATIVE_STATIC_VM_ONLY(DObject, S_ChangeMusic, Object_S_ChangeMusic);
DEFINE_NATIVE_FIELD_NAMED_X(_MusPlayingInfo, MusPlayingInfo, Name, name);
DEFINE_NATIVE_FIELD_NAMED_X(_MusPlayingInfo, MusPlayingInfo, Order, baseorder);
DEFINE_NATIVE_FIELD_NAMED_X(_MusPlayingInfo, MusPlayingInfo, Loop, loop);
DEFINE_NATIVE_GLOBAL_NAMED(PlayingMusic, musplaying);
