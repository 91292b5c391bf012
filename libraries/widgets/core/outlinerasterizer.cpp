// The outline rasteriser: each line of the flattened path is kept as an edge; the fill walks the
// mask a row of cells at a time, drops each edge's crossings with the eight sample rows into a
// buffer of winding steps, and one running sum of the eight rows side by side per cell row gives
// every sample's winding number, and so its cell's coverage, without sorting any crossing.
#include "widgets/core/outlinerasterizer.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
	constexpr double HorizontalEpsilon = 2.220446049250313e-16;

	OutlinePoint Lerp(OutlinePoint a, OutlinePoint b, double t)
	{
		return {(1.0 - t) * a.x + t * b.x, (1.0 - t) * a.y + t * b.y};
	}

	double Distance(OutlinePoint a, OutlinePoint b)
	{
		return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
	}

	OutlinePoint Normalized(OutlinePoint from, OutlinePoint to)
	{
		OutlinePoint v{to.x - from.x, to.y - from.y};
		double length = std::sqrt(v.x * v.x + v.y * v.y);
		if (length > 0.0)
		{
			v.x /= length;
			v.y /= length;
		}
		return v;
	}

	// The first sample row or column whose centre (n + 0.5) lies past v, clamped to 0 ... limit:
	// floor(v - 0.5) + 1, which unlike floor(v + 0.5) never rounds (v - 0.5 is exact for the v that
	// matter here, where a sum can round up to the next whole number and lose a row).
	int32_t FirstCentreAfter(double v, int32_t limit)
	{
		const double below = v - 0.5;
		if (!(below >= 0.0))
			return 0;
		if (!(below < static_cast<double>(limit)))
			return limit;
		return std::min(static_cast<int32_t>(below) + 1, limit);
	}

	// The number of bits clear in a byte: how many of eight sample rows a set of empty ones leaves.
	constexpr auto FilledRows = []
	{
		struct Table
		{
			uint8_t count[256];
		} table{};
		for (int bits = 0; bits < 256; bits++)
		{
			int empty = 0;
			for (int b = 0; b < 8; b++)
				empty += (bits >> b) & 1;
			table.count[bits] = static_cast<uint8_t>(8 - empty);
		}
		return table;
	}();

	// Lanes of -1 where the winding number leaves the sample empty under the rule, 0 where it fills it.
	template <OutlineFillRule Rule> __m128i EmptyLanes(__m128i winding)
	{
		if constexpr (Rule == OutlineFillRule::EvenOdd)
			winding = _mm_and_si128(winding, _mm_set1_epi16(1));
		return _mm_cmpeq_epi16(winding, _mm_setzero_si128());
	}

	// Adds one coverage value to a run of cells, saturating at 255.
	void AddToCells(uint8_t *cells, int32_t count, int32_t coverage)
	{
		const uint8_t value = static_cast<uint8_t>(std::min(coverage, 255));
		const __m128i add = _mm_set1_epi8(static_cast<char>(value));
		int32_t c = 0;
		for (; c + 16 <= count; c += 16)
		{
			__m128i *at = reinterpret_cast<__m128i *>(cells + c);
			_mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), add));
		}
		for (; c < count; c++)
			cells[c] = static_cast<uint8_t>(std::min(cells[c] + value, 255));
	}
} // namespace

OutlinePoint EvaluateCubic(OutlinePoint p0, OutlinePoint c1, OutlinePoint c2, OutlinePoint p3, double t)
{
	OutlinePoint a = Lerp(p0, c1, t), b = Lerp(c1, c2, t), c = Lerp(c2, p3, t);
	OutlinePoint d = Lerp(a, b, t), e = Lerp(b, c, t);
	return Lerp(d, e, t);
}

void OutlineRasterizer::Rasterize(const OutlinePath &path, uint8_t *dest, int width, int height, bool blend)
{
	if (width <= 0 || height <= 0)
		return;
	if (!blend)
		std::memset(dest, 0, static_cast<size_t>(width) * static_cast<size_t>(height));

	// Glyphs are rasterised one after another; their scratch lists keep their storage.
	thread_local OutlineRasterizer rasterizer;
	rasterizer.Begin(width, height);
	for (const OutlineSubpath &subpath : path.subpaths)
	{
		if (subpath.points.empty())
			continue;
		rasterizer.MoveTo(subpath.points[0].x, subpath.points[0].y);
		size_t next = 1;
		const size_t count = subpath.points.size();
		for (int32_t command : subpath.commands)
		{
			// A command whose points are missing ends the subpath's walk rather than read past it.
			if (command == OutlineSubpath::Line)
			{
				if (next + 1 > count)
					break;
				rasterizer.LineTo(subpath.points[next].x, subpath.points[next].y);
				next += 1;
			}
			else if (command == OutlineSubpath::Quadratic)
			{
				if (next + 2 > count)
					break;
				const OutlinePoint *p = &subpath.points[next];
				rasterizer.QuadraticTo(p[0].x, p[0].y, p[1].x, p[1].y);
				next += 2;
			}
			else if (command == OutlineSubpath::Cubic)
			{
				if (next + 3 > count)
					break;
				const OutlinePoint *p = &subpath.points[next];
				rasterizer.CubicTo(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
				next += 3;
			}
		}
		rasterizer.Close(subpath.closed);
	}
	rasterizer.Fill(path.fillRule, dest, width, height);
}

void OutlineRasterizer::Begin(int width, int height)
{
	widthCells = width;
	heightSamples = height * 8;
	ResetEdges();
}

void OutlineRasterizer::MoveTo(double x, double y)
{
	start = current = {x, y};
}

void OutlineRasterizer::Close(bool close)
{
	if (close)
		LineTo(start.x, start.y);
}

void OutlineRasterizer::LineTo(double x, double y)
{
	AddEdge(x, y);
}

inline void OutlineRasterizer::AddEdge(double x, double y)
{
	const double sy0 = current.y * 8.0, sy1 = y * 8.0;
	const double sx0 = current.x * 8.0, sx1 = x * 8.0;
	current = {x, y};
	const double dy = sy1 - sy0;
	if (!(std::fabs(dy) > HorizontalEpsilon))
		return;

	// A row takes a crossing when min < centre <= max, so a vertex two edges share counts once.
	const int32_t rowStart = FirstCentreAfter(std::min(sy0, sy1), heightSamples);
	const int32_t rowEnd = FirstCentreAfter(std::max(sy0, sy1), heightSamples);
	if (rowStart >= rowEnd)
		return;
	firstRow = std::min(firstRow, rowStart);
	endRow = std::max(endRow, rowEnd);
	edges.push_back({sy0, sx0, (sx1 - sx0) * (1.0 / dy), rowStart, rowEnd, sy0 > sy1 ? 1 : -1, -1});
}

void OutlineRasterizer::QuadraticTo(double cx, double cy, double x, double y)
{
	const OutlinePoint p0 = current;
	const double c1x = p0.x + (cx - p0.x) * 2.0 / 3.0, c1y = p0.y + (cy - p0.y) * 2.0 / 3.0;
	const double c2x = cx + (x - cx) / 3.0, c2y = cy + (y - cy) / 3.0;
	CubicTo(c1x, c1y, c2x, c2y, x, y);
}

void OutlineRasterizer::CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y)
{
	const OutlinePoint p0 = current, c1{c1x, c1y}, c2{c2x, c2y}, p3{x, y};
	const double length = Distance(p0, c1) + Distance(c1, c2) + Distance(c2, p3);
	double steps = std::ceil(std::sqrt(static_cast<double>(0.3f) * (length / 5.0) * (length / 5.0) + 10.0));
	// Non-finite points would give no count at all; a straight chord is the best such a curve gets.
	if (!(steps >= 4.0 && steps < 1e7))
		steps = std::isfinite(length) ? 1e7 : 4.0;
	const int n = static_cast<int>(steps);
	// EvaluateCubic's construction on x and y side by side: the same operations on each, so the
	// same points, in half the instructions.
	using Pair = double __attribute__((vector_size(16)));
	const Pair q0 = {p0.x, p0.y}, q1 = {c1.x, c1.y}, q2 = {c2.x, c2.y}, q3 = {p3.x, p3.y};
	for (int i = 1; i <= n; i++)
	{
		const double t = static_cast<double>(i) / n;
		const Pair u = {1.0 - t, 1.0 - t}, v = {t, t};
		const Pair a = u * q0 + v * q1, b = u * q1 + v * q2, c = u * q2 + v * q3;
		const Pair d = u * a + v * b, e = u * b + v * c;
		const Pair p = u * d + v * e;
		AddEdge(p[0], p[1]);
	}
}

void OutlineRasterizer::CubicToAdaptive(double c1x, double c1y, double c2x, double c2y, double x, double y)
{
	const OutlinePoint curve[4] = {current, {c1x, c1y}, {c2x, c2y}, {x, y}};
	CubicToAdaptive(0, curve, 0.0, 1.0);
}

void OutlineRasterizer::CubicToAdaptive(int depth, const OutlinePoint curve[4], double t0, double t1)
{
	for (;;)
	{
		const double tm = (t0 + t1) * 0.5;
		const OutlinePoint p0 = EvaluateCubic(curve[0], curve[1], curve[2], curve[3], t0);
		const OutlinePoint pm = EvaluateCubic(curve[0], curve[1], curve[2], curve[3], tm);
		const OutlinePoint p1 = EvaluateCubic(curve[0], curve[1], curve[2], curve[3], t1);
		const OutlinePoint a = Normalized(p0, pm), b = Normalized(pm, p1);
		if (!(a.x * b.x + a.y * b.y < static_cast<double>(0.99f)) || depth > 14)
			break;
		depth++;
		CubicToAdaptive(depth, curve, t0, tm);
		t0 = tm;
	}
	const OutlinePoint end = EvaluateCubic(curve[0], curve[1], curve[2], curve[3], t1);
	LineTo(end.x, end.y);
}

void OutlineRasterizer::ResetEdges()
{
	edges.clear();
	firstRow = heightSamples;
	endRow = 0;
}

void OutlineRasterizer::AddCellRowCrossings(int32_t cellRow)
{
	const int32_t rowBase = cellRow * 8, rowLimit = rowBase + 8;
	const int32_t widthSamples = widthCells * 8;
	int16_t *const steps = windingSteps.data();
	uint64_t *const cells = stepCells.data();
	const __m128d half = _mm_set1_pd(0.5), two = _mm_set1_pd(2.0), zero = _mm_setzero_pd();
	const __m128d lastBelow = _mm_set1_pd(widthSamples - 1.0);
	const __m128i one = _mm_set1_epi32(1);
	for (int32_t e = firstEdges[cellRow]; e >= 0; e = edges[e].next)
		activeEdges.push_back(e);
	for (size_t a = 0; a < activeEdges.size();)
	{
		const Edge edge = edges[activeEdges[a]];
		const int32_t rowStart = std::max(edge.rowStart, rowBase), rowEnd = std::min(edge.rowEnd, rowLimit);
		const int16_t winding = static_cast<int16_t>(edge.winding);
		auto addStep = [&](int32_t column, int32_t lane)
		{
			if (column == widthSamples)
				return;
			steps[column * 8 + lane] += winding;
			cells[column >> 9] |= uint64_t(1) << ((column >> 3) & 63);
		};
		// FirstCentreAfter for two rows at a time: the same operations on each lane, and so the same
		// columns. (float(i) + 0.5f) as a double is i + 0.5 exactly, for every row a mask has.
		const __m128d sy0 = _mm_set1_pd(edge.sy0), dxPerRow = _mm_set1_pd(edge.dxPerRow);
		const __m128d sx0 = _mm_set1_pd(edge.sx0);
		__m128d centres = _mm_set_pd(rowStart + 1.5, rowStart + 0.5);
		const int32_t laneEnd = rowEnd - rowBase;
		for (int32_t lane = rowStart - rowBase; lane < laneEnd; lane += 2)
		{
			const __m128d below =
			    _mm_sub_pd(_mm_add_pd(_mm_mul_pd(_mm_sub_pd(centres, sy0), dxPerRow), sx0), half);
			centres = _mm_add_pd(centres, two);
			// Before the first centre (or not a number): column 0; past the last: widthSamples.
			const __m128i before =
			    _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpnge_pd(below, zero)), _MM_SHUFFLE(2, 0, 2, 0));
			const __m128i columns =
			    _mm_andnot_si128(before, _mm_add_epi32(_mm_cvttpd_epi32(_mm_min_pd(below, lastBelow)), one));
			addStep(_mm_cvtsi128_si32(columns), lane);
			if (lane + 1 < laneEnd)
				addStep(_mm_cvtsi128_si32(_mm_shuffle_epi32(columns, 1)), lane + 1);
		}
		if (edge.rowEnd <= rowLimit)
		{
			activeEdges[a] = activeEdges.back();
			activeEdges.pop_back();
		}
		else
		{
			a++;
		}
	}
}

template <OutlineFillRule Rule> void OutlineRasterizer::FlushCellRow(int32_t cellRow, uint8_t *dest)
{
	uint8_t *const line = dest + static_cast<size_t>(cellRow) * widthCells;
	__m128i *const steps = reinterpret_cast<__m128i *>(windingSteps.data());
	uint64_t *const cells = stepCells.data();
	// The winding numbers of the eight sample rows left of the cell being walked; a cell without
	// steps has the same coverage in every sample column, the rows filled times 8 samples times 4.
	__m128i winding = _mm_setzero_si128();
	int32_t between = 0, next = 0;
	const int32_t words = (widthCells + 63) >> 6;
	for (int32_t word = 0; word < words; word++)
	{
		for (uint64_t bits = cells[word]; bits != 0; bits &= bits - 1)
		{
			const int32_t cell = word * 64 + __builtin_ctzll(bits);
			if (between != 0)
				AddToCells(line + next, cell - next, between);
			// The cell's eight sample columns in turn: each empty sample adds one to its lane.
			__m128i empty = _mm_setzero_si128(), emptyLanes = empty;
			for (int32_t k = 0; k < 8; k++)
			{
				__m128i *const step = steps + cell * 8 + k;
				winding = _mm_add_epi16(winding, _mm_loadu_si128(step));
				_mm_storeu_si128(step, _mm_setzero_si128());
				emptyLanes = EmptyLanes<Rule>(winding);
				empty = _mm_sub_epi16(empty, emptyLanes);
			}
			const __m128i pairs = _mm_madd_epi16(empty, _mm_set1_epi16(1));
			const __m128i halves = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, _MM_SHUFFLE(1, 0, 3, 2)));
			const int32_t emptySamples =
			    _mm_cvtsi128_si32(_mm_add_epi32(halves, _mm_shuffle_epi32(halves, 1)));
			const int32_t coverage = (64 - emptySamples) * 4;
			line[cell] = static_cast<uint8_t>(std::min(line[cell] + coverage, 255));
			between =
			    FilledRows.count[_mm_movemask_epi8(_mm_packs_epi16(emptyLanes, emptyLanes)) & 0xFF] * 32;
			next = cell + 1;
		}
		cells[word] = 0;
	}
	// Rows still filled after the last step run on to the mask's edge.
	if (between != 0)
		AddToCells(line + next, widthCells - next, between);
}

void OutlineRasterizer::Fill(OutlineFillRule fillRule, uint8_t *dest, int width, int height)
{
	widthCells = width;
	const int32_t lastRow = std::min(endRow, height * 8);
	if (width <= 0 || firstRow >= lastRow)
		return;
	const int32_t firstCellRow = firstRow >> 3, endCellRow = (lastRow + 7) >> 3;

	// Each edge goes to the row of cells its first sample row lies in; later edges come first,
	// which no sum minds.
	firstEdges.assign(static_cast<size_t>(endCellRow), -1);
	for (size_t e = 0; e < edges.size(); e++)
	{
		const int32_t cellRow = edges[e].rowStart >> 3;
		if (cellRow >= endCellRow)
			continue;
		edges[e].next = firstEdges[cellRow];
		firstEdges[cellRow] = static_cast<int32_t>(e);
	}
	// Winding numbers are kept in 16 bits: it would take 65,536 edges crossing one sample row the
	// same way to wrap one back to 0. Each flush leaves the steps and bits it read at 0 again, so
	// the buffers only ever grow.
	const size_t widthSamples = static_cast<size_t>(width) * 8;
	if (windingSteps.size() < widthSamples * 8)
		windingSteps.resize(widthSamples * 8, 0);
	if (stepCells.size() < static_cast<size_t>(width + 63) / 64)
		stepCells.resize(static_cast<size_t>(width + 63) / 64, 0);
	activeEdges.clear();
	for (int32_t cellRow = firstCellRow; cellRow < endCellRow; cellRow++)
	{
		AddCellRowCrossings(cellRow);
		if (fillRule == OutlineFillRule::EvenOdd)
			FlushCellRow<OutlineFillRule::EvenOdd>(cellRow, dest);
		else
			FlushCellRow<OutlineFillRule::NonZero>(cellRow, dest);
	}
}
