// Render2DList: one 2D draw list through a render state. The list's vertices and indices go up
// into two buffers the render device makes; each command becomes render-state settings and one
// draw, under an orthographic projection without depth test, with the stencil cleared at the start.
#pragma once

class FDrawList2D;
class FRenderState;

// The 2D vertex format's attributes: position (four floats), texture coordinates (two floats) and
// the colour (four bytes, red first once the list's colours are swapped), stride 28.
struct VertexAttributeDesc;
const VertexAttributeDesc *Get2DVertexAttributes(int &count);

// Into the viewport rectangle (x, y from the window's bottom left, width, height).
void Render2DList(FDrawList2D &list, FRenderState &state, int x, int y, int width, int height);
// Over the render device's screen area.
void Render2DList(FDrawList2D &list, FRenderState &state);
