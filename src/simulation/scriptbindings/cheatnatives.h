// What the cheats need of the scripts and the thinkers: the suicide thinker, which kills a
// pawn through its own damage rules on its first tick, and the script natives the pawn's cheat
// functions use to find item classes.
#pragma once

#include "simulation/records/dthinker.h"

struct player_t;
class AActor;

// Queues the death of the player's pawn for its next tick; nothing without a pawn.
void Cheat_Suicide(player_t *player);

class DSuicider : public DThinker
{
	DECLARE_CLASS(DSuicider, DThinker)
	DECLARE_POINTERS
public:
	// Kills the pawn (or, when it went before this tick, only removes itself).
	void Tick() override;
	void Serialize(FSerializer &arc) override;

	AActor *Pawn = nullptr;
};
