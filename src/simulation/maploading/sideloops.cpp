// Side loops: every side learns the side that continues the sector outline at its right end
// (and that side learns it as its left neighbour). The renderers and the light spreading walk
// sector outlines through these links.
#include <cmath>

#include "framework/utility/detmath.h"
#include "simulation/maploading/maploader.h"
#include "framework/utility/printf.h"

// The direction of a line in degrees, from the deterministic arc tangent so that every machine
// links the same sides.
static double LineAngle(const Line *line)
{
	return det_atan2(line->delta.Y, line->delta.X) * (180.0 / 3.14159265358979323846);
}

void MapLoader::LoopSidedefs(bool report)
{
	FLevelLocals &level = *Level;
	const unsigned numsides = level.sides.Size();
	sideTemp.Resize(std::max(numsides, level.vertexes.Size()));
	for (SideTempRecord &rec : sideTemp)
		rec.b.first = rec.b.next = -1;

	// Most vertices have a single way on and need no angle; the others ask for the same lines
	// again and again, so each line's angle is worked out once, when first needed.
	TDynArray<double> angleOfLine;
	angleOfLine.Resize(level.lines.Size());
	for (double &angle : angleOfLine)
		angle = NAN;
	const auto lineAngle = [&](const Line *line)
	{
		double &angle = angleOfLine[unsigned(line - level.lines.Data())];
		if (std::isnan(angle)) angle = LineAngle(line);
		return angle;
	};

	// What the linking asks of every side's line, gathered in one pass: the search below then
	// walks a packed array instead of going back to the sides and lines.
	struct SideLink
	{
		uint32_t line, end;
		int32_t twin; // the other side of a line with one sector on both faces, else -1
		int32_t left;
		bool selfReferencing;
	};
	TDynArray<SideLink> links;
	links.Resize(numsides);
	const Vertex *vertexes = level.vertexes.Data();
	for (unsigned i = 0; i < numsides; i++)
	{
		Side &side = level.sides[i];
		const Line *line = side.linedef;
		const bool onBack = line->sidedef[0] != &side;
		sideTemp[i].b.lineside = onBack;
		const unsigned v = unsigned((onBack ? line->v2 : line->v1) - vertexes);
		sideTemp[i].b.next = sideTemp[v].b.first;
		sideTemp[v].b.first = int32_t(i);
		SideLink &link = links[i];
		link.line = unsigned(line - level.lines.Data());
		link.end = unsigned((onBack ? line->v1 : line->v2) - vertexes);
		link.selfReferencing = line->frontsector != nullptr && line->frontsector == line->backsector;
		const Side *other = line->sidedef[onBack ? 0 : 1];
		link.twin = other != nullptr ? int32_t(other - &level.sides[0]) : -1;
		link.left = -1;
	}

	for (unsigned i = 0; i < numsides; i++)
	{
		const SideLink &link = links[i];
		const bool onBack = sideTemp[i].b.lineside != 0;
		int32_t right = -1;
		if (link.selfReferencing)
		{
			right = link.twin;
		}
		else
		{
			const int32_t first = sideTemp[link.end].b.first;
			if (first >= 0 && sideTemp[first].b.next < 0)
			{
				right = first;
			}
			else if (first >= 0)
			{
				const double a1 = lineAngle(&level.lines[link.line]) + (onBack ? 0 : 180);
				double best = 360;
				for (int32_t c = first; c >= 0; c = sideTemp[c].b.next)
				{
					const SideLink &cand = links[c];
					if (cand.left != -1) continue;
					if (cand.selfReferencing) continue;
					const double a2 = lineAngle(&level.lines[cand.line]) + (sideTemp[c].b.lineside ? 180 : 0);
					// Reducing through the engine's angle unit puts the difference in [0, 360)
					// exactly as the rest of the engine measures turns.
					const double diff =
					    det_BinaryAngle((a2 - a1) * (4294967296.0 / 360)) * (360 / 4294967296.0);
					if (diff != 0 && diff <= best)
					{
						best = diff;
						right = c;
					}
				}
				if (right < 0) right = first;
			}
		}
		Side &side = level.sides[i];
		side.RightNeighbour = right < 0 ? NO_NEIGHBOUR : uint32_t(right);
		if (right < 0)
		{
			if (report)
			{
				const unsigned l = link.line;
				Printf("Line %d's right edge is unconnected\n", l < lineMap.Size() ? lineMap[l] : int(l));
			}
			continue;
		}
		links[right].left = int32_t(i);
	}
	for (unsigned i = 0; i < numsides; i++)
		level.sides[i].LeftNeighbour = links[i].left < 0 ? NO_NEIGHBOUR : uint32_t(links[i].left);
}
