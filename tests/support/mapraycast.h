// A model of what a view shows, from the map alone: player 1's start read from a WAD's own
// THINGS bytes, and a ray through the map's lines that finds the first wall whose opening does
// not contain the eye's height, with its texture and the texture column there. The renderers'
// picture tests compare their centre rows with it.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"

namespace MapRayCast
{
	inline int32_t Read32(const std::string &b, size_t at)
	{
		return int32_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 |
		               uint32_t(uint8_t(b[at + 3])) << 24);
	}
	inline int16_t Read16(const std::string &b, size_t at)
	{
		return int16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
	}

	// Player 1's start of a map from the WAD's own THINGS bytes: x, y and the angle in degrees.
	inline DVector3 FindStart(const std::string &wad, const std::string &label, int type = 1)
	{
		const int32_t count = Read32(wad, 4), dir = Read32(wad, 8);
		for (int32_t i = 0; i + 1 < count; i++)
		{
			const size_t entry = size_t(dir) + 16 * size_t(i);
			if (wad.compare(entry + 8, label.size(), label) != 0 ||
			    (label.size() < 8 && wad[entry + 8 + label.size()] != 0))
				continue;
			const size_t things = entry + 16;
			const int32_t pos = Read32(wad, things), size = Read32(wad, things + 4);
			for (int32_t t = 0; t + 10 <= size; t += 10)
				if (Read16(wad, size_t(pos + t + 6)) == type)
					return DVector3(Read16(wad, size_t(pos + t)), Read16(wad, size_t(pos + t + 2)),
					                Read16(wad, size_t(pos + t + 4)));
		}
		return DVector3(0, 0, 0);
	}

	// What the centre row of one column shows: the first wall the ray meets whose opening does not
	// contain the eye's height, with its texture and the texture column there.
	struct ColumnHit
	{
		bool found = false;
		double distance = 0; // along the ray
		int texture = -1;
		double u = 0;               // texel column, before wrapping
		const Side *side = nullptr; // the side met, its part and the distance along it
		int part = -1;
		double along = 0;
	};

	inline ColumnHit CastColumn(FLevelLocals &level, const DVector3 &eye, double dx, double dy)
	{
		ColumnHit best;
		std::vector<std::pair<double, int>> hits;
		for (unsigned i = 0; i < level.lines.Size(); i++)
		{
			const Line &line = level.lines[i];
			const DVector2 a = line.v1->p, d = line.v2->p - line.v1->p;
			const double den = dx * d.Y - dy * d.X;
			if (den == 0) continue;
			const double ex = a.X - eye.X, ey = a.Y - eye.Y;
			const double t = (ex * d.Y - ey * d.X) / den;
			const double s = (ex * dy - ey * dx) / den;
			if (t <= 0.01 || s < 0 || s > 1) continue;
			hits.emplace_back(t, int(i));
		}
		std::sort(hits.begin(), hits.end());
		for (const auto &[t, index] : hits)
		{
			const Line &line = level.lines[unsigned(index)];
			const DVector2 d = line.v2->p - line.v1->p;
			// The eye is on the front when it lies right of the line's direction.
			const bool front = (eye.X - line.v1->p.X) * d.Y - (eye.Y - line.v1->p.Y) * d.X > 0;
			const Side *side = line.sidedef[front ? 0 : 1];
			if (side == nullptr) continue;
			const Side *other = line.sidedef[front ? 1 : 0];
			const double px = eye.X + dx * t, py = eye.Y + dy * t;
			// The distance along the side from its first vertex as seen from this side.
			const double along = front ? std::hypot(px - line.v1->p.X, py - line.v1->p.Y)
			                           : std::hypot(px - line.v2->p.X, py - line.v2->p.Y);
			int part = -1;
			if (other == nullptr)
				part = SIDE_MID;
			else
			{
				const Sector *back = other->sector;
				if (back->floorplane.ZatPoint(px, py) > eye.Z)
					part = SIDE_BOTTOM;
				else if (back->ceilingplane.ZatPoint(px, py) < eye.Z)
					part = SIDE_TOP;
			}
			if (part < 0) continue;
			best.found = true;
			best.distance = t;
			best.texture = side->GetTexture(part).GetIndex();
			best.u = along + side->textures[part].xOffset;
			best.side = side;
			best.part = part;
			best.along = along;
			return best;
		}
		return best;
	}

} // namespace MapRayCast
