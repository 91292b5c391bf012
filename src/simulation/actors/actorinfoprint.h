// PrintActorInfo: an actor's flags, render settings, special, position, motion, pointers and
// state, printed to the console for the commands that inspect an actor or a player.
#pragma once

class AActor;

// Prints nothing for a null actor.
void PrintActorInfo(AActor *actor);
