// The natives of the skull-fly impact and of a missile's damage on contact, which the tic and
// the tick service reach.
#pragma once

class AActor;

// The native skull-fly impact (virtual slot 18): true keeps flying.
bool ActorSlam(AActor *self, AActor *victim);
// A missile's damage to the actor it ran into.
void DoMissileDamage(AActor *missile, AActor *victim);
