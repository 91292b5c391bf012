// A generated level for the movers' benchmarks and fuzzing: a grid of square sectors bordered by
// real lines, with one mover of some class in every cell. Built in memory, without the map
// loader, as the loader would leave the geometry the movers read.
#pragma once

#include <utility>

#include "simulation/world/ceilings.h"
#include "simulation/world/doors.h"
#include "simulation/world/elevators.h"
#include "simulation/world/floors.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/pillars.h"
#include "simulation/world/plats.h"
#include "simulation/world/stairs.h"
#include "simulation/world/waggles.h"

namespace worldtest
{
	// A grid of `side` × `side` square sectors 64 units wide, 0 to 128 high, each bordered by four
	// lines (two-sided between neighbours, the front facing +y and +x) and tagged by the mover
	// class it gets: tag 1 + (cell % 9).
	class FGridLevel
	{
	public:
		static constexpr int Classes = 9;

		explicit FGridLevel(int side)
		{
			const int cells = side * side, corners = (side + 1) * (side + 1);
			level.vertexes.Resize(corners);
			for (int y = 0; y <= side; y++)
				for (int x = 0; x <= side; x++)
				{
					Vertex &v = level.vertexes[y * (side + 1) + x];
					v.p = {x * 64.0, y * 64.0};
					v.index = y * (side + 1) + x;
				}
			auto corner = [&](int x, int y) { return &level.vertexes[y * (side + 1) + x]; };
			auto cell = [&](int x, int y) -> Sector *
			{ return x < 0 || y < 0 || x >= side || y >= side ? nullptr : &level.sectors[y * side + x]; };
			level.sectors.Resize(cells);
			level.lines.Resize(2 * side * (side + 1));
			level.sectorLineBuffer.Resize(4 * cells);
			for (int i = 0; i < cells; i++)
			{
				Sector &s = level.sectors[i];
				s.sectornum = i;
				s.Level = &level;
				s.floorplane.SetAtHeight(0, SECTOR_FLOOR);
				s.ceilingplane.SetAtHeight(128, SECTOR_CEILING);
				s.SetPlaneTexZ(SECTOR_CEILING, 128);
				s.centerspot = {(i % side) * 64.0 + 32, (i / side) * 64.0 + 32};
				s.Lines = &level.sectorLineBuffer[4 * i];
				level.tags.AddSectorTag(i, 1 + i % Classes);
			}
			int n = 0;
			auto addLine = [&](Vertex *v1, Vertex *v2, Sector *front, Sector *back)
			{
				Line &line = level.lines[n];
				line.linenum = n++;
				// A border line faces into the grid.
				if (front == nullptr) std::swap(v1, v2), std::swap(front, back);
				line.v1 = v1;
				line.v2 = v2;
				line.delta = v2->p - v1->p;
				line.frontsector = front;
				line.backsector = back;
				line.flags = back != nullptr ? ML_TWOSIDED : ML_BLOCKING;
				for (Sector *s : {front, back})
					if (s != nullptr) s->Lines[s->linecount++] = &line;
			};
			for (int y = 0; y <= side; y++)
				for (int x = 0; x < side; x++)
					addLine(corner(x + 1, y), corner(x, y), cell(x, y), cell(x, y - 1));
			for (int x = 0; x <= side; x++)
				for (int y = 0; y < side; y++)
					addLine(corner(x, y), corner(x, y + 1), cell(x, y), cell(x - 1, y));
			// Each cell's four corners, as the loader lists a sector's vertices.
			level.sectorExtras.Resize(cells);
			for (int i = 0; i < cells; i++)
			{
				Sector &s = level.sectors[i];
				s.e = &level.sectorExtras[i];
				const int x = i % side, y = i / side;
				for (Vertex *v : {corner(x, y), corner(x + 1, y), corner(x, y + 1), corner(x + 1, y + 1)})
					s.e->sectorVertices.Push(v);
			}
			level.tags.HashTags();
		}
		~FGridLevel() { level.Thinkers.DestroyAllThinkers(true); }

		// One mover in every cell, each crawling 1/1024 of a unit a tic so that none arrives
		// while it is measured; the waggles and the stairs' steps never rest either.
		void StartMovers()
		{
			const double slow = 1.0 / 1024;
			for (Sector &s : level.sectors)
			{
				if (s.Index() % Classes == 2) s.ceilingplane.SetAtHeight(0, SECTOR_CEILING); // closed doors
				// The staircases keep to their own cells: only those have this floor.
				if (s.Index() % Classes == 8) s.SetTexture(SECTOR_FLOOR, FTexHandle(1));
			}
			EV_StartFloor(&level, DFloor::floorRaiseByValue, nullptr, 1, -1, 0, slow, 64, false, false);
			EV_StartCeiling(&level, DCeiling::ceilLowerByValue, nullptr, 2, slow, 0, 64, -1, 0, 0, 0);
			EV_DoDoor(&level, DDoor::doorOpen, nullptr, nullptr, 3, slow, 0, 0, 0, false, 0);
			EV_StartPlat(&level, 4, nullptr, DPlat::platUpByValue, 64, slow, 35, 0, 0);
			EV_StartPillar(&level, DPillar::pillarBuild, nullptr, 5, -1, false, slow, 0, 0);
			EV_StartElevator(&level, nullptr, DElevator::ElevatorRaiseByValue, 6, slow, 64);
			EV_StartPlaneWaggle(&level, 7, nullptr, 64, 64, 0, 0, false);
			EV_StartPlaneWaggle(&level, 8, nullptr, 64, 64, 0, 0, true);
			// Last, so that each staircase ends at its busy neighbours.
			EV_StartStairs(&level, 9, 0, nullptr, 0, 0, 64, slow, 0, 0);
			level.Thinkers.RunThinkers(&level); // out of the fresh lists
		}

		int Movers()
		{
			int count = 0;
			TThinkerIterator<DSectorEffect> it(&level);
			while (it.Next() != nullptr)
				count++;
			return count;
		}

		FLevelLocals level;
	};
} // namespace worldtest
