// Voxel models in the software view: a thing's voxel placed at its position, turned by its yaw
// (and spin), found on screen by a bounds-only pass, and drawn as one-colour rectangles, one per
// visible slab face and column, farthest columns first.
#pragma once

#include <cstdint>

#include "framework/utility/vectors.h"

class AActor;
struct FVoxel;
struct FVoxelBinding;
struct FLightColormap;

namespace swrenderer
{
	class SceneThreadContext;
	class RenderVoxel;
	struct ColumnParams;

	// Draws the voxel between the clip rows, cells outside [lowestCell, highestCell) left out;
	// with `boundsOnly` it only sets the sprite's X1 and X2 to the columns it would cover.
	void DrawVoxel(SceneThreadContext *thread, ColumnParams &params, RenderVoxel *voxel, const int16_t *top,
	               const int16_t *bottom, int lowestCell, int highestCell, bool boundsOnly);
	// The level of detail a voxel at `depth` (scaled view depth) with `scale` units a cell takes.
	int SelectVoxelMipLevel(const FVoxel *voxel, double depth, double scale, double projectionScale);
} // namespace swrenderer
