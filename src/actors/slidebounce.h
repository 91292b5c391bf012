// Sliding along walls: a refused move is turned into a move along the nearest wall it hit, so
// players and sliding actors glide along walls instead of stopping dead.
#pragma once

#include "vectors.h"

class AActor;
struct Line;

// Slides `actor` by `move`; `numsteps` is the number of steps the caller cut the tic into (the
// new velocity is the slide per step times that).
void SlideActor(AActor *actor, const DVector2 &move, int numsteps);
// `move` turned into its slide along `line`, for a mover standing at `pos`.
DVector2 SlideAlongLine(const Line *line, const DVector2 &pos, const DVector2 &move);
