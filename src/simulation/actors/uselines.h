// Using and touching (uselines.cpp): the use search along a path, and the touch of a special
// thing that the position check reports.
#pragma once

#include "framework/utility/vectors.h"

class AActor;

// The use search from `start` to `end` for `user`: true when something was used or a wall ended
// the search; `foundline` is set when it passed an open line.
bool UseTraverse(AActor *user, const DVector2 &start, const DVector2 &end, bool &foundline);
// `toucher` touched the SPECIAL thing `special`: its script Touch runs unless the two do not
// meet in height or the toucher is dead.
void TouchSpecialThing(AActor *special, AActor *toucher);
