// Cheats: the numbered cheats every node runs for the cheat net command, the pawn's script
// cheat functions behind "give", "take", "setinv" and the morph, the suicide thinker, and the
// typed cheat codes of the five games.
#pragma once

#include <cstdint>

#include "simulation/scriptbindings/cheatnatives.h"
#include "framework/utility/fstring.h"

struct player_t;
struct InputEventData;
class AActor;
class PClassInfo;

// Runs cheat `number` (0 to 53) for the player; anything else, or a player without a pawn,
// does nothing.
void Cheat_Execute(player_t *player, int number);
void Cheat_Give(player_t *player, const char *item, int amount);
void Cheat_Take(player_t *player, const char *item, int amount);
void Cheat_TakeInventory(player_t *player, const char *item, int amount, bool beyond);
void Cheat_TakeWeapons(player_t *player);
FString Cheat_Morph(player_t *player, PClassInfo *morphClass, bool quickUndo);
void Cheat_Kill(player_t *player, const char *damageType);
// Matches a typed key against the cheat codes of the game; true when the key is consumed.
bool Cheat_Responder(const InputEventData *event);
// Forgets every code's progress (a new game, and tests).
void Cheat_ResetCodes();

// The net commands of cheats, gifts, takes, inventory, morphs and kills (10, 11, 43, 47, 71,
// 72), run for `player` with the command's bytes after its id, which the caller has checked to
// be complete.
void Cheat_RunNetCommand(int id, const uint8_t *args, int player);
