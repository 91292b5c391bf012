// The commands that choose, use and drop carried items (weaponcommands.cpp): their console side
// queues the choice for the next built tic, and these receivers run the net commands.
#pragma once

#include <cstdint>

class AActor;

// Each item of the pawn's inventory runs its UseAll with the pawn, in list order.
void Net_UseAllItems(AActor *pawn);
// The pawn uses the item of that inventory number, when it carries one.
void Net_UseItem(AActor *pawn, uint32_t id);
// The pawn drops `amount` of the item of that number (all of it when negative).
void Net_DropItem(AActor *pawn, uint32_t id, int amount);
