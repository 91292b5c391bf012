// Side loops: every side learns the side that continues the sector outline at its right end
// (and that side learns it as its left neighbour). The renderers and the light spreading walk
// sector outlines through these links.
#include <cmath>

#include "detmath.h"
#include "maploader.h"
#include "printf.h"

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

	const auto startVertex = [&](unsigned i)
	{
		const Line *line = level.sides[i].linedef;
		return sideTemp[i].b.lineside ? line->v2 : line->v1;
	};
	for (unsigned i = 0; i < numsides; i++)
	{
		Side &side = level.sides[i];
		const Line *line = side.linedef;
		sideTemp[i].b.lineside = line->sidedef[0] != &side;
		const unsigned v = unsigned(startVertex(i) - &level.vertexes[0]);
		sideTemp[i].b.next = sideTemp[v].b.first;
		sideTemp[v].b.first = int32_t(i);
		side.LeftSide = side.RightSide = -1;
	}

	for (unsigned i = 0; i < numsides; i++)
	{
		Side &side = level.sides[i];
		Line *line = side.linedef;
		const bool onBack = sideTemp[i].b.lineside != 0;
		int32_t right = -1;
		if (line->frontsector != nullptr && line->frontsector == line->backsector)
		{
			Side *other = line->sidedef[onBack ? 0 : 1];
			if (other != nullptr) right = int32_t(other - &level.sides[0]);
		}
		else
		{
			const Vertex *end = onBack ? line->v1 : line->v2;
			const int32_t first = sideTemp[unsigned(end - &level.vertexes[0])].b.first;
			if (first >= 0 && sideTemp[first].b.next < 0)
			{
				right = first;
			}
			else if (first >= 0)
			{
				const double a1 = lineAngle(line) + (onBack ? 0 : 180);
				double best = 360;
				for (int32_t c = first; c >= 0; c = sideTemp[c].b.next)
				{
					const Side &cand = level.sides[c];
					const Line *cline = cand.linedef;
					if (cand.LeftSide != -1) continue;
					if (cline->frontsector != nullptr && cline->frontsector == cline->backsector) continue;
					const double a2 = lineAngle(cline) + (sideTemp[c].b.lineside ? 180 : 0);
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
		if (right < 0)
		{
			if (report)
			{
				const unsigned l = unsigned(line - &level.lines[0]);
				Printf("Line %d's right edge is unconnected\n", l < lineMap.Size() ? lineMap[l] : int(l));
			}
			continue;
		}
		side.RightSide = right;
		level.sides[right].LeftSide = int32_t(i);
	}
}
