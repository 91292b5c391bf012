// A small SVG reader for the toolkit's pictures: the root's size and viewBox, groups, and filled
// paths (every command but arcs), rectangles, circles, ellipses and polygons, with their fill
// colour, fill opacity and fill rule, given as attributes or in a style attribute. Anything else
// that draws (strokes, gradients, text, transforms, arcs...) is refused, so a picture never shows
// only part of itself.
#pragma once

#include "widgets/core/outlinerasterizer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SvgShape
{
	OutlinePath path;  // in document units
	uint32_t rgb = 0;  // 0xRRGGBB
	float opacity = 1; // 0 to 1
};

struct SvgDocument
{
	double width = 0.0, height = 0.0;       // the document's size in pixels at 96 dpi
	double viewX = 0.0, viewY = 0.0;        // the viewBox; its size is width x height without one
	double viewWidth = 0.0, viewHeight = 0.0;
	std::vector<SvgShape> shapes;
};

// False for a text that is no SVG this reader takes whole.
bool ReadSvg(const char *text, size_t length, SvgDocument &document);

// Fills the document into width x height RGBA pixels (not premultiplied, cleared first), the
// view box scaled to fit and centred, at `scale` pixels a document pixel.
void RenderSvg(const SvgDocument &document, double scale, uint8_t *rgba, int width, int height);
