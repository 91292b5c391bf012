// The node builder's output: leaf sets become sorted seg lists, and the level receives the new
// vertices, nodes, subsectors and segs. With GL nodes each leaf is written as a closed ring,
// bridged with connecting segs wherever two neighbours do not meet.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "framework/utility/detmath.h"
#include "simulation/records/levellocals.h"
#include "simulation/maploading/nodebuild/nodebuild.h"

namespace
{
	constexpr uint32_t LEAF_BIT = 0x80000000u;

} // namespace

void FNodeBuilder::MaterializeLeaves()
{
	// Real two-sector segs first, then segs of one sector, then minisegs; by line within each.
	auto rank = [this](uint32_t s)
	{
		const FBuilderSeg &seg = Segs[s];
		return seg.linedef < 0 ? 2 : seg.frontsector == seg.backsector ? 1 : 0;
	};
	for (uint32_t set : LeafSets)
	{
		uint32_t first = LeafSegList.Size();
		for (uint32_t i = set; i != NONE; i = Segs[i].next)
			LeafSegList.Push(i);
		std::stable_sort(LeafSegList.begin() + first, LeafSegList.end(),
		                 [&](uint32_t a, uint32_t b)
		                 {
			                 int ra = rank(a), rb = rank(b);
			                 if (ra != rb) return ra < rb;
			                 return ra < 2 && Segs[a].linedef < Segs[b].linedef;
		                 });
		Leaves.Push({first, LeafSegList.Size() - first});
	}
}

uint32_t FNodeBuilder::EmitSeg(uint32_t seg, TDynArray<Seg> &out, TDynArray<uint32_t> &outPartners)
{
	const FBuilderSeg &s = Segs[seg];
	Seg o;
	o.v1 = OutVertexBase + s.v1;
	o.v2 = OutVertexBase + s.v2;
	if (s.linedef >= 0)
	{
		o.sidedef = s.sidedef >= 0 ? &Input->Sides[s.sidedef] : nullptr;
		o.linedef = &Input->Lines[s.linedef];
	}
	o.frontsector = s.frontsector;
	o.backsector = s.backsector;
	uint32_t index = out.Push(o);
	outPartners.Push(s.partner);
	Segs[seg].outputIndex = index;
	return index;
}

void FNodeBuilder::EmitConnectingSeg(int v1, int v2, TDynArray<Seg> &out, TDynArray<uint32_t> &outPartners)
{
	Seg o;
	o.v1 = OutVertexBase + v1;
	o.v2 = OutVertexBase + v2;
	out.Push(o);
	outPartners.Push(NONE);
}

uint32_t FNodeBuilder::OutputFlatLeafPass(uint32_t leaf, bool forward, double lastDot, double upTo,
                                          uint32_t &prev, TDynArray<Seg> &out,
                                          TDynArray<uint32_t> &outPartners)
{
	const FBuildLeaf &l = Leaves[leaf];
	const FBuilderSeg &first = Segs[LeafSegList[l.firstSeg]];
	const FBuilderVertex &a = Vertices[unsigned(first.v1)], &b = Vertices[unsigned(first.v2)];
	const double x1 = a.x, y1 = a.y, dx = double(b.x) - a.x, dy = double(b.y) - a.y;
	const bool wanted = forward ? first.alignedWithPlane : !first.alignedWithPlane;
	uint32_t count = 0;
	for (uint32_t pass = 1; pass < l.numSegs; pass++)
	{
		uint32_t best = NONE;
		double bestDot = forward ? DBL_MAX : -DBL_MAX;
		for (uint32_t j = 1; j < l.numSegs; j++)
		{
			uint32_t s = LeafSegList[l.firstSeg + j];
			if (Segs[s].alignedWithPlane != wanted) continue;
			const FBuilderVertex &v = Vertices[unsigned(Segs[s].v1)];
			double dot = (v.x - x1) * dx + (v.y - y1) * dy;
			if (forward ? (dot > lastDot && dot < bestDot && dot <= upTo) : (dot < lastDot && dot > bestDot))
			{
				best = s;
				bestDot = dot;
			}
		}
		if (best == NONE) break;
		if (Segs[prev].v2 != Segs[best].v1)
		{
			EmitConnectingSeg(Segs[prev].v2, Segs[best].v1, out, outPartners);
			count++;
		}
		EmitSeg(best, out, outPartners);
		count++;
		prev = best;
		lastDot = bestDot;
	}
	return count;
}

uint32_t FNodeBuilder::OutputClosedLeaf(uint32_t leaf, TDynArray<Seg> &out, TDynArray<uint32_t> &outPartners)
{
	const FBuildLeaf &l = Leaves[leaf];
	const uint32_t n = l.numSegs;
	const uint32_t firstSeg = LeafSegList[l.firstSeg];
	const int firstPlane = Segs[firstSeg].plane;
	double sumx = 0, sumy = 0;
	bool severalPlanes = false;
	for (uint32_t j = 0; j < n; j++)
	{
		const FBuilderSeg &s = Segs[LeafSegList[l.firstSeg + j]];
		sumx += double(Vertices[unsigned(s.v1)].x) + Vertices[unsigned(s.v2)].x;
		sumy += double(Vertices[unsigned(s.v1)].y) + Vertices[unsigned(s.v2)].y;
		// A seg without a plane is on no plane shared with anything.
		severalPlanes |= s.plane != firstPlane || s.plane < 0;
	}
	if (n == 1) severalPlanes = false;
	const double midx = std::trunc(sumx / n * 0.5), midy = std::trunc(sumy / n * 0.5);
	auto angleOf = [&](int vertex)
	{
		const FBuilderVertex &v = Vertices[unsigned(vertex)];
		return VectorAngle(v.x - midx, v.y - midy);
	};

	EmitSeg(firstSeg, out, outPartners);
	uint32_t prevAngle = angleOf(Segs[firstSeg].v1);
	uint32_t prev = firstSeg;
	const int firstVertex = Segs[firstSeg].v1;
	uint32_t count = 1;

	if (severalPlanes)
	{
		// Each seg's angle from the centre is looked at once per step; it is worked out once.
		LeafAngles.Resize(n);
		for (uint32_t j = 0; j < n; j++)
			LeafAngles[j] = angleOf(Segs[LeafSegList[l.firstSeg + j]].v1);
		for (uint32_t step = 1; step < n; step++)
		{
			uint32_t best = NONE, bestDiff = 0xffffffffu, bestAngle = 0;
			for (uint32_t j = 0; j < n; j++)
			{
				uint32_t s = LeafSegList[l.firstSeg + j];
				uint32_t angle = LeafAngles[j];
				if (Segs[s].v1 == Segs[prev].v2)
				{
					best = s;
					bestAngle = angle;
					break;
				}
				uint32_t diff = prevAngle - angle;
				if (diff != 0 && diff < bestDiff)
				{
					bestDiff = diff;
					best = s;
					bestAngle = angle;
				}
			}
			if (best == NONE)
			{
				best = LeafSegList[l.firstSeg + n - 1];
				prevAngle += 1;
			}
			else
				prevAngle = bestAngle;
			if (Segs[best].v1 != Segs[prev].v2)
			{
				EmitConnectingSeg(Segs[prev].v2, Segs[best].v1, out, outPartners);
				count++;
			}
			EmitSeg(best, out, outPartners);
			count++;
			prev = best;
			if (Segs[best].v2 == firstVertex) return count;
		}
		EmitConnectingSeg(Segs[prev].v2, firstVertex, out, outPartners);
		return count + 1;
	}

	// Forward from the first seg, back along the segs running the other way, then forward
	// again over the segs that lie before the first one; that last pass stops at the first
	// seg, or it would write the segs of the first pass a second time.
	count += OutputFlatLeafPass(leaf, true, 0, DBL_MAX, prev, out, outPartners);
	count += OutputFlatLeafPass(leaf, false, DBL_MAX, DBL_MAX, prev, out, outPartners);
	count += OutputFlatLeafPass(leaf, true, -DBL_MAX, 0, prev, out, outPartners);
	if (Segs[prev].v2 != firstVertex)
	{
		EmitConnectingSeg(Segs[prev].v2, firstVertex, out, outPartners);
		count++;
	}
	return count;
}

void FNodeBuilder::ConvertNode(const FBuildNode &b, BspNode &n, BspNode *nodes, Subsector *subsectors)
{
	n.x = b.x;
	n.y = b.y;
	n.dx = b.dx;
	n.dy = b.dy;
	for (int c = 0; c < 2; c++)
	{
		for (int k = 0; k < 4; k++)
			n.bbox[c][k] = float(b.bbox[c][k] / 65536.0);
		uint32_t child = b.children[c];
		n.children[c] = (child & LEAF_BIT) ? BspNode::FromSubsector(&subsectors[child & ~LEAF_BIT])
		                                   : static_cast<void *>(&nodes[child]);
	}
}

void FNodeBuilder::ExtractLevel(FLevelLocals *level)
{
	// Everything that can fail (growing arrays) happens into local storage first; the level's
	// arrays are replaced only once the whole output exists. The new vertex array's storage
	// moves into the level as it is, so segs can point into it from the start.
	TDynArray<Vertex> verts;
	verts.Resize(Vertices.Size());
	for (unsigned i = 0; i < Vertices.Size(); i++)
		verts[i].p = {Vertices[i].x / 65536.0, Vertices[i].y / 65536.0};
	OutVertexBase = verts.Data();

	TDynArray<Seg> out;
	TDynArray<uint32_t> outPartners;
	TDynArray<uint32_t> leafFirst, leafCount;
	leafFirst.Resize(Leaves.Size());
	leafCount.Resize(Leaves.Size());
	if (BuildGLNodes)
	{
		out.Grow(Segs.Size() + Segs.Size() / 4);
		outPartners.Grow(Segs.Size() + Segs.Size() / 4);
		for (unsigned i = 0; i < Leaves.Size(); i++)
		{
			leafFirst[i] = out.Size();
			leafCount[i] = OutputClosedLeaf(i, out, outPartners);
		}
	}
	else
	{
		out.Grow(LeafSegList.Size());
		for (unsigned i = 0; i < Leaves.Size(); i++)
		{
			leafFirst[i] = out.Size();
			leafCount[i] = Leaves[i].numSegs;
			for (uint32_t j = 0; j < Leaves[i].numSegs; j++)
				EmitSeg(LeafSegList[Leaves[i].firstSeg + j], out, outPartners);
		}
	}

	TDynArray<Subsector> subs;
	subs.Resize(Leaves.Size());
	TDynArray<BspNode> nodes;
	nodes.Resize(Nodes.Size());

	// Nothing below allocates: swap the new arrays in and resolve the remaining addresses.
	level->vertexes = std::move(verts);
	level->subsectors = std::move(subs);
	level->nodes = std::move(nodes);
	level->segs = std::move(out);

	Vertex *vbase = level->vertexes.Data();
	Seg *sbase = level->segs.Data();
	for (unsigned i = 0; i < level->segs.Size(); i++)
	{
		Seg &s = sbase[i];
		uint32_t partner = outPartners[i];
		uint32_t target = partner != NONE ? Segs[partner].outputIndex : NONE;
		s.PartnerSeg = target != NONE ? &sbase[target] : nullptr;
	}
	for (unsigned i = 0; i < Leaves.Size(); i++)
	{
		level->subsectors[i].firstline = sbase + leafFirst[i];
		level->subsectors[i].numlines = leafCount[i];
	}
	for (unsigned i = 0; i < Nodes.Size(); i++)
	{
		ConvertNode(Nodes[i], level->nodes[i], level->nodes.Data(), level->subsectors.Data());
	}
	Line *lines = Input->Lines;
	for (int i = 0; i < Input->NumLines; i++)
	{
		lines[i].v1 = vbase + LineVertices[unsigned(i) * 2];
		lines[i].v2 = vbase + LineVertices[unsigned(i) * 2 + 1];
	}
}
