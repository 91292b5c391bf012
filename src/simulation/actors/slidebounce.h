// Sliding along walls: a refused move is turned into a move along the nearest wall it hit, so
// players and sliding actors glide along walls instead of stopping dead.
#pragma once

#include "framework/utility/vectors.h"

class AActor;
struct Line;

// One slide's search for the wall it runs into and the move it turns into.
struct SlideTrace
{
	double bestFraction = 1.01;
	double secondFraction = 1.01;
	Line *bestLine = nullptr;
	Line *secondLine = nullptr;
	AActor *mover = nullptr;
	DVector2 move;

	// Turns `move` into the slide along `line`; a fast mover on ice glances off a wall it meets
	// head-on, at half its speed.
	void HitLine(const Line *line);
};

// Slides `actor` by `move`; `numsteps` is the number of steps the caller cut the tic into (the
// new velocity is the slide per step times that).
void SlideActor(AActor *actor, const DVector2 &move, int numsteps);
// `move` turned into its slide along `line`, for a mover standing at `pos`.
DVector2 SlideAlongLine(const Line *line, const DVector2 &pos, const DVector2 &move);
