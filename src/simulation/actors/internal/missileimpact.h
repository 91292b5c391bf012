// The native skull-fly impact, which the tic and the tick service reach.
#pragma once

class AActor;

// The native skull-fly impact (virtual slot 18): true keeps flying.
bool ActorSlam(AActor *self, AActor *victim);
