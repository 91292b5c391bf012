// Play-time effects of sectors and terrain: what a player standing in a special sector gets
// (damage, healing, a secret, the level's end), terrain damage, the scripts' sector damage and
// found secrets. The exit check and the deathmatch time limit are FLevelLocals members defined
// beside them.
#pragma once

#include "simulation/records/mapgeometry.h"

struct player_t;

// Flags of SectorDamage and DoSectorDamage.
enum ESectorDamageFlags : int
{
	SectorDamage_Players = 1,    // hurts players (with SectorDamage_NonPlayers, players too)
	SectorDamage_NonPlayers = 2, // hurts non-players
	SectorDamage_InAir = 4,      // hurts actors wherever they are in the sector
	SectorDamage_Subclass = 8,   // the protection class's subclasses protect as well
	SectorDamage_NoArmor = 16,   // armour does not absorb the damage
};

// Counts a found secret for the level and, with an actor, for its player, with the message and
// sound the flags ask for; `sectornum` is -1 when no sector gave it.
void GiveSecret(FLevelLocals *level, AActor *actor, bool printmessage, bool playsound, int sectornum);
// What the player's sector (or, with `sector`, that sector as a 3D floor) does to the player this
// tic.
void PlayerInSpecialSector(player_t *player, Sector *sector = nullptr);
// The damage of the floor terrain `terrainindex` to the player this tic.
void PlayerOnSpecialFlat(player_t *player, int terrainindex);
// Damages the actors of every sector with the tag (ESectorDamageFlags), except those carrying
// the protection class (null for none).
void SectorDamage(FLevelLocals *level, int tag, int amount, FName type, PClassInfo *protection, int flags);
void DoSectorDamage(AActor *actor, Sector *sector, int amount, FName type, PClassInfo *protection, int flags);
