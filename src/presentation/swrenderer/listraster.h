// The 2D draw list drawn on the processor into true-colour pixels: how a script canvas gets its
// picture when the software renderer shows its texture on walls. The render device draws the same
// lists on the GPU (draw2d.cpp); this follows its 2D shader and blend set-up pixel by pixel.
#pragma once

#include <cstdint>

class FDrawList2D;

namespace swrenderer
{
	// Draws the list's commands over `pixels` (width x height 0xAARRGGBB words, rows `pitch`
	// words apart): triangles, shapes, lines and points with their textures (nearest texel,
	// clamped or wrapped, through the command's translation), texture mode, desaturation,
	// special colour map, overlay colour, screen fade, scissor, transform, blend style and the
	// stencil commands (a stencil of the list's own, zero at its start). A pixel is covered when
	// its centre is inside a triangle (shared edges belong to one side only).
	void RasterizeDrawList(const FDrawList2D &list, uint32_t *pixels, int width, int height, int pitch);
} // namespace swrenderer
