// The class distance check both renderers apply before a thing reaches their sprite processing:
// a class may name an int CVar (`distancecheck`) beyond whose value its things are not drawn.
#pragma once

#include "framework/utility/vectors.h"

class AActor;

// Whether a CVar value hides a thing that far (squared) from the eye: a negative value checks
// nothing, 0 hides every thing of the class.
bool R_BeyondDistanceCheck(int setting, double distanceSquared);
// Whether the thing's class hides it at its 3D distance from the eye; false for a class
// without a distance check.
bool R_ThingBeyondClassDistance(const AActor *thing, const DVector3 &eye);
