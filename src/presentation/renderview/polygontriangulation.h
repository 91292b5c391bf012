// Ear-clipping triangulation of a simple polygon with holes: the automap's textured fill and the
// hardware renderer's flats cut concave subsector outlines into triangles with it. Pure
// computation: no global state, one call at a time per triangulator.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/utility/vectors.h"

// Ring 0 is the outer boundary, every further ring a hole. Points are numbered across the rings
// in order; the result names them, three per triangle.
using FPolygonRings = std::vector<std::vector<DVector2>>;

class FPolygonTriangulator
{
public:
	FPolygonTriangulator();
	~FPolygonTriangulator();
	FPolygonTriangulator(const FPolygonTriangulator &) = delete;
	FPolygonTriangulator &operator=(const FPolygonTriangulator &) = delete;

	// Degenerate input (fewer than three distinct points, no area, a self-touching outline) gives
	// fewer triangles or none; it never fails. The list lives until the next call.
	const std::vector<uint32_t> &Triangulate(const FPolygonRings &polygon);

	struct Node;
	struct Pool;

private:
	std::vector<uint32_t> Out;
	std::unique_ptr<Pool> Nodes;
};

std::vector<uint32_t> TriangulatePolygon(const FPolygonRings &polygon);
