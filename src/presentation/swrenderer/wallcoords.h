// A wall segment projected to the screen: the columns it covers, its scaled depth at the first
// and last column centres and where those columns fall along its line.
#pragma once

#include <cstdint>

#include "framework/utility/vectors.h"
#include "presentation/swrenderer/solidranges.h"

struct Seg;
struct Secplane;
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

enum WallEdgeCull
{
	EdgeVisible,
	EdgeAbove, // the whole edge lies above the view
	EdgeBelow, // the whole edge lies below the view
};

// One screen row per column of a height or plane along a wall, indexed by absolute column.
struct WallEdgeRows
{
	int16_t Rows[MaxViewWidth];

	// dz1 at the left end and dz2 at the right, relative to the eye.
	WallEdgeCull ProjectHeights(const SceneViewport &viewport, int viewHeight, double dz1, double dz2,
	                            const WallScreenCoords &coords);
	WallEdgeCull ProjectHeight(const SceneViewport &viewport, int viewHeight, double dz,
	                           const WallScreenCoords &coords)
	{
		return ProjectHeights(viewport, viewHeight, dz, dz, coords);
	}
	WallEdgeCull ProjectPlane(const SceneViewport &viewport, int viewWidth, int viewHeight,
	                          const Secplane &plane, const WallScreenCoords &coords, const Seg *seg,
	                          bool mirrored);
};

// The perspective-correct mapping of one wall part: u = U / Wt and v = V / Wt in texture widths
// and heights, each a plane over the column and the row.
struct WallTexMapping
{
	float uOrigin = 0, uPerColumn = 0, uPerRow = -0.f;
	float vOrigin = 0, vPerColumn = 0, vPerRow = 0;
	float wOrigin = 0, wPerColumn = 0, wPerRow = -0.f;
	float mapCenterX = 0;

	// xOffset in 16.16 texels, lineTexels the line's length in texels, eyeTexRow the texture row
	// at the eye's height, yScale texels per world unit vertically.
	void Build(const SceneViewport &viewport, const WallScreenCoords &coords, int texWidth, int texHeight,
	           double xOffset, double lineTexels, double eyeTexRow, double yScale);
};
