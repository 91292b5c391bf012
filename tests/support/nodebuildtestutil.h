// Helpers for the node-builder tests and benchmarks: levels built from vertex and line lists, the
// builder run as the driver runs it, the GL-node invariants, and point location through a tree
// (the maps themselves are read with stocknodes.h).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "simulation/records/levellocals.h"
#include "simulation/maploading/nodebuild/nodebuild.h"

namespace nodebuildtest
{

	struct LineSpec
	{
		int v1, v2;
		int front, back; // sector numbers; -1 for no side
		int special = 0;
		int arg0 = 0;
	};

	// A level holding only what the builder reads.
	inline void MakeLevel(FLevelLocals &level, const std::vector<std::pair<double, double>> &verts,
	                      const std::vector<LineSpec> &lines, int numSectors)
	{
		level.vertexes.Resize(unsigned(verts.size()));
		for (unsigned i = 0; i < verts.size(); i++)
			level.vertexes[i].p = {verts[i].first, verts[i].second};
		level.sectors.Resize(unsigned(numSectors));
		for (int i = 0; i < numSectors; i++)
			level.sectors[unsigned(i)].sectornum = i;
		unsigned numSides = 0;
		for (const LineSpec &l : lines)
			numSides += (l.front >= 0) + (l.back >= 0);
		level.sides.Resize(numSides);
		level.lines.Resize(unsigned(lines.size()));
		unsigned side = 0;
		for (unsigned i = 0; i < lines.size(); i++)
		{
			const LineSpec &spec = lines[i];
			Line &l = level.lines[i];
			l.linenum = int(i);
			l.v1 = &level.vertexes[unsigned(spec.v1)];
			l.v2 = &level.vertexes[unsigned(spec.v2)];
			l.special = spec.special;
			l.args[0] = spec.arg0;
			const int secs[2] = {spec.front, spec.back};
			for (int s = 0; s < 2; s++)
			{
				if (secs[s] < 0) continue;
				Side &sd = level.sides[side];
				sd.sidenum = int(side);
				sd.sector = &level.sectors[unsigned(secs[s])];
				sd.linedef = &l;
				l.sidedef[s] = &sd;
				side++;
			}
			l.frontsector = spec.front >= 0 ? &level.sectors[unsigned(spec.front)] : nullptr;
			l.backsector = spec.back >= 0 ? &level.sectors[unsigned(spec.back)] : nullptr;
		}
	}

	inline FNodeBuilderInput MakeInput(FLevelLocals &level)
	{
		FNodeBuilderInput in;
		in.Vertices = level.vertexes.Data();
		in.NumVertices = int(level.vertexes.Size());
		in.Sides = level.sides.Data();
		in.NumSides = int(level.sides.Size());
		in.Lines = level.lines.Data();
		in.NumLines = int(level.lines.Size());
		in.ComputeBounds();
		return in;
	}

	struct BuildFigures
	{
		unsigned segs = 0, nodes = 0, leaves = 0, depth = 0;
	};

	// The driver's calling order for a full GL build.
	inline BuildFigures BuildNodes(FLevelLocals &level, const TDynArray<FPolySpot> &starts = {},
	                               const TDynArray<FPolySpot> &anchors = {})
	{
		FNodeBuilderInput in = MakeInput(level);
		FNodeBuilder builder(in, starts, anchors, true);
		builder.ExtractLevel(&level);
		return {level.segs.Size(), builder.NumNodes(), builder.NumLeaves(), builder.TreeDepth()};
	}

	// Front (0) or back (1) of a partition, as the game's point location decides it.
	inline int PointOnSide(double x, double y, double nx, double ny, double ndx, double ndy)
	{
		return (y - ny) * ndx >= (x - nx) * ndy ? 1 : 0;
	}

	// The subsector a point lies in, through the level's tree (stock or built).
	inline const Subsector *SubsectorAt(const FLevelLocals &level, double x, double y)
	{
		if (level.nodes.IsEmpty()) return &level.subsectors[0];
		const BspNode *node = &level.nodes.Last();
		for (;;)
		{
			void *child = node->children[PointOnSide(x, y, node->x / 65536.0, node->y / 65536.0,
			                                         node->dx / 65536.0, node->dy / 65536.0)];
			if (BspNode::IsSubsector(child)) return BspNode::ToSubsector(child);
			node = static_cast<const BspNode *>(child);
		}
	}

	// The sector a subsector lies in: that of its first seg with a side.
	inline int SubsectorSector(const Subsector &sub)
	{
		for (uint32_t i = 0; i < sub.numlines; i++)
			if (sub.firstline[i].sidedef != nullptr) return sub.firstline[i].sidedef->sector->sectornum;
		return -1;
	}

	// Whether a point lies inside the subsector's closed ring, at least `margin` from every edge.
	inline bool InsideRing(const Subsector &sub, double x, double y, double margin)
	{
		for (uint32_t i = 0; i < sub.numlines; i++)
		{
			const Seg &s = sub.firstline[i];
			double dx = s.v2->p.X - s.v1->p.X, dy = s.v2->p.Y - s.v1->p.Y;
			double len = std::sqrt(dx * dx + dy * dy);
			if (len == 0) continue;
			// Inside is on the right of every seg.
			double cross = ((x - s.v1->p.X) * dy - (y - s.v1->p.Y) * dx) / len;
			if (cross < margin) return false;
		}
		return true;
	}

	// What the GL-node invariants found wrong; empty when the level is sound.
	inline std::string CheckGLInvariants(const FLevelLocals &level)
	{
		std::string errors;
		auto fail = [&](const std::string &what)
		{
			if (errors.size() < 2000) errors += what + "\n";
		};
		const Seg *base = level.segs.Data();
		for (unsigned i = 0; i < level.subsectors.Size(); i++)
		{
			const Subsector &sub = level.subsectors[i];
			if (sub.numlines == 0)
			{
				fail("subsector " + std::to_string(i) + " has no segs");
				continue;
			}
			for (uint32_t j = 0; j < sub.numlines; j++)
			{
				const Seg &a = sub.firstline[j], &b = sub.firstline[(j + 1) % sub.numlines];
				if (a.v2 != b.v1)
					fail("subsector " + std::to_string(i) + " ring breaks after seg " +
					     std::to_string(&a - base));
			}
		}
		for (unsigned i = 0; i < level.segs.Size(); i++)
		{
			const Seg &s = level.segs[i];
			if (s.PartnerSeg != nullptr &&
			    (s.PartnerSeg->PartnerSeg != &s || s.PartnerSeg->v1 != s.v2 || s.PartnerSeg->v2 != s.v1))
				fail("seg " + std::to_string(i) + " has a partner that does not mirror it");
		}
		// A seg on a line keeps the sectors of its side of the line.
		for (unsigned i = 0; i < level.segs.Size(); i++)
		{
			const Seg &s = level.segs[i];
			if (s.linedef == nullptr) continue;
			const bool front = s.sidedef == s.linedef->sidedef[0];
			const Sector *want[2] = {front ? s.linedef->frontsector : s.linedef->backsector,
			                         front ? s.linedef->backsector : s.linedef->frontsector};
			if (s.frontsector != want[0] || s.backsector != want[1])
				fail("seg " + std::to_string(i) + " does not have its line's sectors");
		}
		// Every side is covered by its segs: their lengths add up to the line's.
		std::vector<double> covered(level.sides.Size(), 0.0);
		for (const Seg &s : level.segs)
			if (s.sidedef != nullptr) covered[unsigned(s.sidedef->sidenum)] += (s.v2->p - s.v1->p).Length();
		for (const Line &l : level.lines)
		{
			double len = (l.v2->p - l.v1->p).Length();
			for (const Side *sd : l.sidedef)
				if (sd != nullptr && std::fabs(covered[unsigned(sd->sidenum)] - len) > 0.01 + len * 1e-4)
					fail("side " + std::to_string(sd->sidenum) + " covered " +
					     std::to_string(covered[unsigned(sd->sidenum)]) + " of " + std::to_string(len));
		}
		return errors;
	}

} // namespace nodebuildtest
