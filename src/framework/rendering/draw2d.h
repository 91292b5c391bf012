// Render2DList: one 2D draw list through a render state. The list's vertices and indices go up
// into two buffers the render device makes; each command becomes render-state settings and one
// draw, under an orthographic projection without depth test, with the stencil cleared at the start.
#pragma once

#include <cstdint>
#include <functional>

class FDrawList2D;
class FRenderState;
struct IntRect;

// The 2D vertex format's attributes: position (four floats), texture coordinates (two floats) and
// the colour (four bytes, red first once the list's colours are swapped), stride 28.
struct VertexAttributeDesc;
const VertexAttributeDesc *Get2DVertexAttributes(int &count);

// Into the viewport rectangle (x, y from the window's bottom left, width, height).
void Render2DList(FDrawList2D &list, FRenderState &state, int x, int y, int width, int height);
// Over the render device's screen area.
void Render2DList(FDrawList2D &list, FRenderState &state);

// The screen rectangles that the draw commands of `list` from `first` on can change, on a screen
// of width x height (the list's own coordinates): each command's reach (its vertices' box, moved
// by its transform, widened a pixel for lines and points, cut to its scissor and the screen),
// boxes that overlap or lie close merged, at most `capacity` of them (the closest merged further).
// Commands that draw nothing (the stencil's) count for nothing; false when a command's reach
// cannot be told from the list (a shape draws from buffers of its own).
// Each triangle's, line's or point's box (as above, before any merging) of the commands from
// `first` on, in the list's order: `element` is the first vertex's place (in the indices for an
// indexed command), `group` the vertices it takes. False as above.
bool ForEachDrawnBox(
    const FDrawList2D &list, unsigned first, int width, int height,
    const std::function<void(unsigned command, int64_t element, int group, const IntRect &box)> &visit);
bool CollectDrawnRects(const FDrawList2D &list, unsigned first, int width, int height, IntRect *rects,
                       int capacity, int &count);
