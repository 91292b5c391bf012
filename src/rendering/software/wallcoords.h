// A wall segment projected to the screen: the columns it covers, its scaled depth at the first
// and last column centres and where those columns fall along its line.
#pragma once

#include <cstdint>

#include "common/utility/vectors.h"

struct Seg;
struct SceneViewport;

struct WallScreenCoords
{
	float leftX = 0, leftY = 0;   // sideways and scaled forward distance of the left end
	float rightX = 0, rightY = 0; // the same for the right end
	float depth1 = 0, depth2 = 0; // scaled depth at the centres of columns x1 and x2
	int16_t x1 = 0, x2 = 0;       // [x1, x2)
	float texFrac1 = 0, texFrac2 = 0;

	// True when the wall is rejected: behind the view, outside the frustum, too close or less
	// than a column wide. p1 and p2 are its ends relative to the view; seg may be null.
	bool Project(const SceneViewport &viewport, int viewWidth, bool mirrored, const DVector2 &p1,
	             const DVector2 &p2, const Seg *seg);
};
