// Weapon slots: the ten ordered weapon lists of each player, filled from the player class, the
// weapons' own choices, the GAMEINFO defaults, KEYCONF and the user's configuration; the console
// commands that change them, the net commands that carry the changes to every machine, and the
// weapon index table that names weapons in those commands and in demos.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/utility/fstring.h"
#include "simulation/records/player.h"
#include "simulation/records/weaponslotlists.h"
#include "framework/utility/services/netcommandservice.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"

class FConfigFile;
class PClassInfo;

// The net commands of the weapon slots (ENetCommand, netcommandservice.h) carry: NetSlotAddIfAbsent
// and NetSlotAdd a slot and a weapon; NetSlotSet a slot, a count and that many weapons;
// NetSlotSetForPlayer a player before those.

// Sets up a player's slots for a new body of this class: the standard set-up, then, for the
// console player, the local one sent as net commands (for a bot, by the arbitrator, only the
// KEYCONF commands); the slots themselves change only when the commands arrive.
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
