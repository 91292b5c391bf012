// What a crusher makes of an actor: a corpse becomes gibs or a flat body, a touchy one goes off.
#pragma once

class AActor;

// True when the actor still blocks the crusher; `items` asks for items too. The native rule.
bool Grind(AActor *actor, bool items);
// The same through the class's script override "Grind" when it has one.
bool CallGrind(AActor *actor, bool items);
// The health below which a death is the extreme one when no script override says: the class's
// GibHealth as a depth under zero (either sign is taken), or minus the spawn health without one.
int NativeGibHealth(AActor *actor);
// A dead monster whose respawn time has come returns at its spawn spot, unless someone stands
// there.
void NightmareRespawn(AActor *corpse);
