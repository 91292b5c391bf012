// The named random sources of the actor core that its later parts (missiles, puffs, blood,
// damage, bouncing) draw from. Their names seed them and place them in savegames and demos, so
// they exist from the start whether or not anything draws from them yet; the ones already
// drawn from live beside their users (spawning, map things, thing ids, the tic, the spoiled aim
// of hitscan.cpp, the monster rail).
#include "simulation/actors/internal/actorrandom.h"

namespace
{
	FNamedRNG pr_takedamage("TakeDamage");
} // namespace

FNamedRNG pr_chunk("Chunk");
FNamedRNG pr_multiclasschoice("MultiClassChoice");
FNamedRNG pr_newchasedir("NewChaseDir");
FNamedRNG pr_statetics("StateTics");
FNamedRNG pr_trywalk("TryWalk");
