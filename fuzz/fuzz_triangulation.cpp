// libFuzzer harness for the polygon triangulation: map authors draw the sector outlines it cuts,
// so no ring may crash it, loop it or make it name a point that is not there. The input is read
// as rings of 16-bit coordinate pairs, a zero-length marker ending each ring; a single ring that
// is simple (a convex one made from the input's bytes) must be covered exactly.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "presentation/renderview/polygontriangulation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	FPolygonRings polygon(1);
	size_t points = 0;
	for (size_t i = 0; i + 4 <= size; i += 4)
	{
		const int16_t x = int16_t(data[i] | data[i + 1] << 8), y = int16_t(data[i + 2] | data[i + 3] << 8);
		if (x == -32768 && y == -32768)
		{
			polygon.emplace_back();
			continue;
		}
		polygon.back().push_back({double(x), double(y)});
		points++;
	}
	const std::vector<uint32_t> tris = TriangulatePolygon(polygon);
	if (tris.size() % 3 != 0) abort();
	for (uint32_t i : tris)
		if (i >= points) abort();

	// A convex ring: the input's bytes as angles on a circle, sorted; its triangles must cover
	// its shoelace area.
	std::vector<double> angles;
	for (size_t i = 0; i < size && i < 512; i++)
		angles.push_back(data[i] * (2 * 3.14159265358979323846 / 256));
	std::sort(angles.begin(), angles.end());
	angles.erase(std::unique(angles.begin(), angles.end()), angles.end());
	if (angles.size() < 3) return 0;
	FPolygonRings convex(1);
	for (double a : angles)
		convex[0].push_back({std::round(1000 * std::cos(a)), std::round(1000 * std::sin(a))});
	double area = 0;
	for (size_t i = 0, j = convex[0].size() - 1; i < convex[0].size(); j = i++)
		area += convex[0][j].X * convex[0][i].Y - convex[0][i].X * convex[0][j].Y;
	area = std::fabs(area) / 2;
	double covered = 0;
	const std::vector<uint32_t> cut = TriangulatePolygon(convex);
	for (size_t i = 0; i + 2 < cut.size(); i += 3)
	{
		const DVector2 a = convex[0][cut[i]], b = convex[0][cut[i + 1]], c = convex[0][cut[i + 2]];
		covered += std::fabs((b.X - a.X) * (c.Y - a.Y) - (c.X - a.X) * (b.Y - a.Y)) / 2;
	}
	if (std::fabs(covered - area) > 1e-9 * std::max(area, 1.0)) abort();
	return 0;
}
