// Fills a path of lines, quadratic and cubic curves into an 8-bit coverage mask, 8 x 8 samples a
// cell, under the even-odd or nonzero rule. The TrueType reader hands it each glyph already scaled
// and flipped; one path unit is one mask cell, y grows downward.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class OutlineFillRule : int32_t
{
	EvenOdd = 0,
	NonZero = 1,
};

struct OutlinePoint
{
	double x = 0.0;
	double y = 0.0;
};

struct OutlineSubpath
{
	enum Command : int32_t
	{
		Line = 0,
		Quadratic = 1,
		Cubic = 2,
	};

	// points[0] is the start point; each command consumes the points after it in order.
	std::vector<OutlinePoint> points;
	std::vector<int32_t> commands;
	bool closed = false;
};

struct OutlinePath
{
	OutlineFillRule fillRule = OutlineFillRule::NonZero;
	std::vector<OutlineSubpath> subpaths;
};

class OutlineRasterizer
{
public:
	// dest holds width x height cells, top row first. Without blend it is cleared first; with it
	// the coverage is added, saturating at 255.
	static void Rasterize(const OutlinePath &path, uint8_t *dest, int width, int height, bool blend = false);

	void MoveTo(double x, double y);
	void LineTo(double x, double y);
	void QuadraticTo(double cx, double cy, double x, double y);
	void CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
	// Flattens by halving the parameter range where the curve bends; the glyph fill uses CubicTo.
	void CubicToAdaptive(double c1x, double c1y, double c2x, double c2y, double x, double y);
	void Close(bool close);
	void Fill(OutlineFillRule fillRule, uint8_t *dest, int width, int height);
	void ResetEdges();

	// Sets the mask size in cells and empties the edges.
	void Begin(int width, int height);

private:
	// One line of the flattened path, as the sample rows it crosses: the crossing of row i lies at
	// x = ((i + 0.5) - sy0) * dxPerRow + sx0 samples.
	struct Edge
	{
		double sy0;
		double sx0;
		double dxPerRow;
		int32_t rowStart;
		int32_t rowEnd;
		int32_t winding;
		// The next edge whose first row lies in the same row of cells (-1: none).
		int32_t next;
	};

	void CubicToAdaptive(int depth, const OutlinePoint curve[4], double t0, double t1);
	void AddEdge(double x, double y);
	void AddCellRowCrossings(int32_t cellRow);
	template <OutlineFillRule Rule> void FlushCellRow(int32_t cellRow, uint8_t *dest);

	OutlinePoint start;
	OutlinePoint current;
	int32_t firstRow = 0;
	int32_t endRow = 0;
	int32_t widthCells = 0;
	int32_t heightSamples = 0;
	// Every scratch list keeps its storage from one fill to the next, since glyphs are filled one
	// after another.
	std::vector<Edge> edges;
	// Edges by the row of cells their first sample row lies in, and those a row of cells crosses.
	std::vector<int32_t> firstEdges;
	std::vector<int32_t> activeEdges;
	// The winding changes of one row of cells: for each sample column, the eight sample rows side
	// by side (16-bit lanes), and a bit for each cell whose columns hold any.
	std::vector<int16_t> windingSteps;
	std::vector<uint64_t> stepCells;
};

OutlinePoint EvaluateCubic(OutlinePoint p0, OutlinePoint c1, OutlinePoint c2, OutlinePoint p3, double t);
