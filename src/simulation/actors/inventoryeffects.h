// The effects of what an actor carries, run by its owner's tic (actortic.cpp) from the item
// fields of the script Inventory class (inventorytick.cpp).
#pragma once

class AActor;

// Calls each carried item's script DoEffect, in chain order. An item may take itself out of the
// chain on the way (the walk goes on with the item now in its place) or destroy the next one (the
// chain ends at a destroyed link, which is cleared).
void P_RunCarriedItemEffects(AActor *owner);
