// Weapon slots: the ten ordered weapon lists of each player, filled from the player class, the
// weapons' own choices, the GAMEINFO defaults, KEYCONF and the user's configuration; the console
// commands that change them, the net commands that carry the changes to every machine, and the
// weapon index table that names weapons in those commands and in demos.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/utility/fstring.h"
#include "records/player.h"
#include "common/utility/tarray.h"
#include "common/utility/tmap.h"

class FConfigFile;
class PClassInfo;

constexpr int NUM_WEAPON_SLOTS = 10;

// The net commands of the weapon slots (the command byte).
enum EWeaponSlotNetCommand : uint8_t
{
	NetCmd_AddSlotDefault = 55, // slot, weapon
	NetCmd_AddSlot = 56,        // slot, weapon
	NetCmd_SetSlot = 57,        // slot, count, count x weapon
	NetCmd_SetPlayerSlot = 67,  // player, slot, count, count x weapon
};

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

// Each player's slots, by player number. They are kept beside the player record rather than in
// it: the record is copied and reset whole when a body is reborn, and the slots must outlive that.
extern FWeaponSlots PlayerWeaponSlots[MAXPLAYERS];

// Sets up a player's slots for a new body of this class: the standard set-up, then, for the
// console player, the local one sent as net commands; the slots themselves change only when the
// commands arrive.
void SetupWeaponSlots(int playernum, PClassInfo *pawnclass);

// ---- the stored KEYCONF commands and the weapon section ----

// The weapon commands met while KEYCONF was read, replayed for each set-up.
extern TDynArray<FString> StoredKeyConfWeaponCommands;
// The text of "weaponsection": the configuration section the user's slots are read from.
extern FString WeaponSectionName;
// Runs the stored KEYCONF weapon commands against these slots.
void PlayKeyConfWeapons(FWeaponSlots &slots);

// ---- the weapon index table ----

// Entry 0 none, then every weapon class: the current game's first, then those of all games,
// then the others, each group by name.
void BuildWeaponIndexTable();
int WeaponIndex(PClassInfo *type);
int WeaponIndexCount();
// One weapon as one or two bytes; a class outside the table is 0.
void WriteWeapon(TDynArray<uint8_t> &out, PClassInfo *type);
// Reads one weapon, moving the stream on; none for an index past the table or the end of data.
PClassInfo *Net_ReadWeapon(const uint8_t *&stream, const uint8_t *end);
// The demo chunk: a 16-bit big-endian count, then the names of entries 1 onward.
void WriteWeaponIndexTable(TDynArray<uint8_t> &out);
// Reads the chunk back; false for a truncated one (the table is left as it was).
bool ReadWeaponIndexTable(const uint8_t *&stream, const uint8_t *end);

// The receiver of the four weapon-slot net commands, called by the game's dispatcher with the
// bytes after the command byte; `sender` is the player whose machine sent it. The stream moves
// past what the command used; a command naming a slot or player out of range changes nothing.
void WeaponSlots_NetCommand(int command, int sender, const uint8_t *&stream, const uint8_t *end);
