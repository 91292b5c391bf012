// A player's ten weapon slots: the ordered weapon lists the number keys choose from. The player
// record holds them; filling and changing them belongs to the game data (simulation/gamedata/weaponslots.h).
#pragma once

#include "framework/utility/dynarray.h"

class FConfigFile;
class PClassInfo;

constexpr int NUM_WEAPON_SLOTS = 10;

class FWeaponSlotList
{
public:
	struct Entry
	{
		PClassInfo *Type;
		int Position; // -1 for none
	};

	// Appends a weapon class once; a class that is no weapon prints
	// "Can't add non-weapon %s to weapon slots\n" and gives false, as does a null one.
	bool AddWeapon(PClassInfo *type);
	// The actor class of exactly that name, if any, added as above.
	bool AddWeapon(const char *name);
	// Adds each blank-separated name, after emptying the slot when `clear` is set.
	void AddWeaponList(const char *text, bool clear);
	int LocateWeapon(PClassInfo *type) const;
	// Stable, by ascending position.
	void Sort();
	void Clear() { Weapons.Clear(); }
	int Size() const { return int(Weapons.Size()); }
	PClassInfo *GetWeapon(int index) const
	{
		return index >= 0 && index < Size() ? Weapons[index].Type : nullptr;
	}
	// Gives the entries their first positions: 0x8000 for a lone one, else spread evenly from
	// 128 to 65408.
	void SetInitialPositions();

	TDynArray<Entry> Weapons;
};

class FWeaponSlots
{
public:
	void Clear();
	// 0: the class is already in some slot; 1: added; 2: not added (no weapon, or no such slot).
	int AddSlot(int slot, PClassInfo *type);
	// The first slot and index holding the class.
	bool LocateWeapon(PClassInfo *type, int *slot, int *index) const;
	// What the net commands do; `report` prints the failure for the console player.
	void NetAddToSlot(int slot, PClassInfo *type, bool report);
	int AddSlotDefault(int slot, PClassInfo *type, bool report);
	// "Slot[%d]=" with the weapon class names, for slots 1 to 9 and then 0.
	void PrintSettings() const;

	// The player class's own slots, then the weapons' own choices, then the GAMEINFO defaults
	// when nothing gave any weapon a slot.
	void StandardSetup(PClassInfo *playerclass);
	// The stored KEYCONF weapon commands replayed into these slots, then the user's saved slots.
	void LocalSetup(PClassInfo *playerclass);
	// The slots of the configuration section prefix + ".Weapons"; the number of slots set.
	int RestoreSlots(FConfigFile *config, const char *prefix);
	// Sends the slots that differ from `reference` for the player.
	void SendDifferences(int playernum, const FWeaponSlots &reference) const;

	FWeaponSlotList Slots[NUM_WEAPON_SLOTS];
};
