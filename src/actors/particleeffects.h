// The built-in particle effects: sparks, splashes, the trails and fountains of moving actors and
// the burst of a player who leaves. They only take particles from the pool; their randomness is
// a generator of their own that the game never reads.
#pragma once

#include <cstdint>

#include "vectors.h"

class AActor;
struct FLevelLocals;

// Sparks; only kind 1 draws anything.
void DrawSplash(FLevelLocals *level, int count, const DVector3 &pos, double angle, int kind);
// Blood (kind 0), dust (1, 2) or a colour 0x00RRGGBB; direction mode 0 rises, 1 falls, 2 falls
// from lower down.
void SpawnParticleSplash(FLevelLocals *level, int count, const DVector3 &pos, int direction, uint32_t kind,
                         double angle);
// One tic of the actor's trails, fountain and sparkle.
void RunActorEffects(AActor *actor, int effects);
void SpawnDisconnectParticles(AActor *actor);
// The thinker run's pass after every thinker ticked: the effects of every actor that has any.
void P_RunActorEffectsPass(FLevelLocals *level);
