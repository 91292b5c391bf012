// The outline rasteriser: each edge leaves one crossing per sample row it passes; the fill sorts
// each row's crossings, turns them into spans of covered samples under the fill rule, and sums
// whole cells of a span in one step, so the cost follows the spans and cells, not the samples.
#include "widgets/core/outlinerasterizer.h"

#include <algorithm>
#include <climits>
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

	// Sample columns from a crossing: floor rather than a plain cast, so that crossings left of
	// the mask keep the same open-start, closed-end rule as the ones inside it.
	int32_t SampleColumn(double x)
	{
		double column = std::floor(x);
		if (!(column > INT32_MIN / 2))
			return INT32_MIN / 2;
		if (!(column < INT32_MAX / 2))
			return INT32_MAX / 2;
		return static_cast<int32_t>(column);
	}
}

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
	for (int32_t i = firstRow; i < endRow; i++)
		rows[i].clear();
	heightSamples = height * 8;
	if (rows.size() < static_cast<size_t>(heightSamples))
		rows.resize(heightSamples);
	firstRow = heightSamples;
	endRow = 0;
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
	const double top = std::min(sy0, sy1), bottom = std::max(sy0, sy1);
	double first = std::max(std::floor(top + 0.5), 0.0);
	double end = std::min(std::floor(bottom - 0.5) + 1.0, static_cast<double>(heightSamples));
	if (!(first < end))
		return;
	const int32_t rowStart = static_cast<int32_t>(first);
	const int32_t rowEnd = static_cast<int32_t>(end);
	firstRow = std::min(firstRow, rowStart);
	endRow = std::max(endRow, rowEnd);

	const bool upward = sy0 > sy1;
	const double dxPerRow = (sx1 - sx0) * (1.0 / dy);
	for (int32_t i = rowStart; i < rowEnd; i++)
	{
		const float centre = static_cast<float>(i) + 0.5f;
		const Crossing crossing{(centre - sy0) * dxPerRow + sx0, upward};
		std::vector<Crossing> &row = rows[i];
		row.push_back(crossing);
		// Edges arrive in outline order, so an insertion from the back keeps the row sorted cheaply;
		// a new crossing lands before equal ones.
		size_t at = row.size() - 1;
		while (at > 0 && row[at - 1].x >= crossing.x)
		{
			row[at] = row[at - 1];
			at--;
		}
		row[at] = crossing;
	}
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
	for (int32_t i = firstRow; i < endRow; i++)
		rows[i].clear();
	firstRow = heightSamples;
	endRow = 0;
}

void OutlineRasterizer::AddSpan(int32_t spanStart, int32_t spanEnd)
{
	spanStart = std::max(spanStart, 0);
	spanEnd = std::min(spanEnd, widthCells * 8);
	if (spanStart >= spanEnd)
		return;
	// Every covered sample adds 4 to its cell.
	const int32_t first = spanStart >> 3, last = (spanEnd - 1) >> 3;
	if (first == last)
	{
		partial[first] += 4 * (spanEnd - spanStart);
	}
	else
	{
		partial[first] += 4 * (8 * (first + 1) - spanStart);
		partial[last] += 4 * (spanEnd - 8 * last);
		steps[first + 1] += 32;
		steps[last] -= 32;
	}
	touchedFirst = std::min(touchedFirst, first);
	touchedEnd = std::max(touchedEnd, last + 1);
}

void OutlineRasterizer::FlushCellRow(int32_t cellRow, uint8_t *dest)
{
	uint8_t *line = dest + static_cast<size_t>(cellRow) * widthCells;
	int32_t run = 0;
	for (int32_t c = touchedFirst; c < touchedEnd; c++)
	{
		run += steps[c];
		const int32_t coverage = std::min(partial[c] + run, 255);
		line[c] = static_cast<uint8_t>(std::min(line[c] + coverage, 255));
		partial[c] = 0;
		steps[c] = 0;
	}
	steps[touchedEnd] = 0;
	touchedFirst = widthCells;
	touchedEnd = 0;
}

void OutlineRasterizer::Fill(OutlineFillRule fillRule, uint8_t *dest, int width, int height)
{
	widthCells = width;
	const int32_t lastRow = std::min(endRow, height * 8);
	if (width <= 0 || firstRow >= lastRow)
		return;
	partial.assign(static_cast<size_t>(width) + 1, 0);
	steps.assign(static_cast<size_t>(width) + 2, 0);
	touchedFirst = width;
	touchedEnd = 0;

	int32_t cellRow = firstRow >> 3;
	for (int32_t r = firstRow; r < lastRow; r++)
	{
		if ((r >> 3) != cellRow)
		{
			if (touchedFirst < touchedEnd)
				FlushCellRow(cellRow, dest);
			cellRow = r >> 3;
		}
		const Crossing *row = rows[r].data();
		const size_t count = rows[r].size();
		size_t index = 0;
		// A span covers the sample columns j with open < j + 0.5 <= close.
		while (count - index >= 2)
		{
			const int32_t spanStart = SampleColumn(row[index].x + 0.5);
			if (fillRule == OutlineFillRule::EvenOdd)
			{
				AddSpan(spanStart, SampleColumn(row[index + 1].x - 0.5) + 1);
				index += 2;
				continue;
			}
			int32_t winding = 0;
			size_t i = index;
			for (; i < count; i++)
			{
				winding += row[i].upward ? 1 : -1;
				if (winding == 0)
					break;
			}
			if (i == count)
				break;
			AddSpan(spanStart, SampleColumn(row[i].x - 0.5) + 1);
			index = i + 1;
		}
	}
	if (touchedFirst < touchedEnd)
		FlushCellRow(cellRow, dest);
}
