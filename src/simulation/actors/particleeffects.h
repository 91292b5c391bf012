// The built-in particle effects: sparks, splashes, the trails and fountains of moving actors and
// the burst of a player who leaves. They only take particles from the pool; their randomness is
// a generator of their own that the game never reads.
#pragma once

#include <cstdint>

#include "framework/utility/vectors.h"

#include "framework/utility/dynarray.h"

class AActor;
class PClassInfo;
struct FLevelLocals;
struct FRailSegment;

// The height of the view the current frame is drawn from; the renderer's view set-up sets it.
extern double CurrentViewZ;

// Sparks; only kind 1 draws anything.
void DrawSplash(FLevelLocals *level, int count, const DVector3 &pos, double angle, int kind);
// Blood (kind 0), dust (1, 2) or a colour 0x00RRGGBB; direction mode 0 rises, 1 falls, 2 falls
// from lower down.
void SpawnParticleSplash(FLevelLocals *level, int count, const DVector3 &pos, int direction, uint32_t kind,
                         double angle);
// One tic of the actor's trails, fountain and sparkle.
void RunActorEffects(AActor *actor, int effects);
void SpawnDisconnectParticles(AActor *actor);
// A rail's trail along its pieces (the rail trace's portal segments): a spiral in `color1` and a
// core in `color2` (-1 none, 0 the built-in blues and greys, else 0x00RRGGBB), or, with
// `spawnclass`, actors of that class placed along it. Flag 0x1 silences it, 0x8 makes it bright.
void DrawRailTrail(AActor *source, const TDynArray<FRailSegment> &segments, int color1, int color2,
                   double maxdiff, int flags, PClassInfo *spawnclass, double angle, double sparsity,
                   double drift, double pitch, int duration, double spiraloffset);
// The thinker run's pass after every thinker ticked: the effects of every actor that has any.
void P_RunActorEffectsPass(FLevelLocals *level);
// The same pass, clearing in its walk every actor's mark for new lights (and updating the
// marked actors' lights when `updateLights`); false, having done neither, in a frozen level.
bool P_RunActorEffectsPassClearingLightMarks(FLevelLocals *level, bool updateLights);
