// Decals placed by tracing from a point or an actor to the first wall ahead.
#pragma once

#include <cstdint>

#include "framework/utility/vectors.h"

class AActor;
class DBaseDecal;
class FDecalBase;
struct FLevelLocals;
struct Sector;

// Traces horizontally from (x, y, z) in `sector` at `angle` degrees and places the definition's
// decal on the first wall hit within `distance`; null when nothing sticks.
DBaseDecal *PlaceDecalAlongTrace(FLevelLocals *level, const FDecalBase *definition, Sector *sector, double x,
                                 double y, double z, double angle, double distance, bool permanent);
// Traces from the actor (half its height up without an offset) along `direction`, or its view
// when that is zero, and places the named impact decal on the wall hit.
void SprayDecal(AActor *actor, const char *name, bool useBloodColor, uint32_t color, double distance,
                const DVector3 &offset, const DVector3 &direction);
