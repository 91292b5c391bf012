// A level built by hand from vertex and line lists, for the map-loader steps that run after the
// geometry is in place (blockmap, line groups, side loops, zones, slopes), and a capture of
// everything printed while a test runs.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "simulation/records/levellocals.h"
#include "simulation/maploading/maploader.h"
#include "maptest_helpers.h"
#include "framework/utility/printf.h"

namespace linelevel
{
	struct LineDesc
	{
		int v1, v2;
		int front, back = -1; // sector numbers; -1: no side
		uint32_t flags = 0;
		int special = 0;
		int args[5] = {};
	};

	// Fills `level` with the vertices, `numsectors` sectors (floor 0, ceiling 128) and the lines,
	// each line with its own front side and, when it has a back sector, its own back side.
	inline void Build(FLevelLocals &level, const std::vector<DVector2> &verts, int numsectors,
	                  const std::vector<LineDesc> &lines)
	{
		level.vertexes.Resize(unsigned(verts.size()));
		for (unsigned i = 0; i < verts.size(); i++)
		{
			level.vertexes[i].p = verts[i];
			level.vertexes[i].index = int(i);
		}
		level.sectors.Resize(unsigned(numsectors));
		for (int i = 0; i < numsectors; i++)
		{
			Sector &s = level.sectors[i];
			s.sectornum = i;
			s.Level = &level;
			s.SetPlaneTexZ(SECTOR_FLOOR, 0);
			s.SetPlaneTexZ(SECTOR_CEILING, 128);
			s.floorplane.SetAtHeight(0, 0);
			s.ceilingplane.SetAtHeight(128, 1);
		}
		unsigned numsides = 0;
		for (const LineDesc &l : lines)
			numsides += l.front >= 0 ? 1 : 0, numsides += l.back >= 0 ? 1 : 0;
		level.sides.Resize(numsides);
		level.lines.Resize(unsigned(lines.size()));
		unsigned side = 0;
		for (unsigned i = 0; i < lines.size(); i++)
		{
			const LineDesc &d = lines[i];
			Line &line = level.lines[i];
			line.linenum = int(i);
			line.v1 = &level.vertexes[d.v1];
			line.v2 = &level.vertexes[d.v2];
			line.flags = d.flags | (d.back >= 0 ? uint32_t(ML_TWOSIDED) : 0u);
			line.special = d.special;
			for (int a = 0; a < 5; a++)
				line.args[a] = d.args[a];
			line.UpdateDeltaAndBox();
			for (int s = 0; s < 2; s++)
			{
				const int sec = s == 0 ? d.front : d.back;
				if (sec < 0) continue;
				Side &sd = level.sides[side];
				sd.sidenum = int(side++);
				sd.linedef = &line;
				sd.sector = &level.sectors[sec];
				line.sidedef[s] = &sd;
				(s == 0 ? line.frontsector : line.backsector) = &level.sectors[sec];
			}
		}
	}

	// What the loaders print, collected while it lives.
	using maptest::PrintCapture;
} // namespace linelevel
