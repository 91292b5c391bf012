// What the renderers take from the portals: the plane portal groups with the subsectors each
// plane's shape covers on the other side, and the chains of joined linked portal lines.
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "framework/utility/detmath.h"
#include "simulation/world/portals.h"

namespace
{
	// Finds which subsectors are visible through plane portals and joins linked line portals into
	// chains. For each plane portal, a subsector's outline is shifted by the portal's
	// displacement, turned into fixed-point vertices and pushed down the BSP tree, being split at
	// the partition lines; each leaf it reaches counts as covered. Sectors with the same
	// displacement and plane share one group. BuildPortalCoverage runs both parts, and the groups
	// and chains it stores are what sectors and line portals then point to.
	struct FCoverageVertex
	{
		int32_t x, y;
		bool operator==(const FCoverageVertex &other) const = default;
	};
	struct FCoverageEdge
	{
		FCoverageVertex start, end;
	};

	// Truncates towards zero, so 1.5 becomes 98304. The negated comparisons also catch NaN, which
	// ends up as INT32_MIN; converting such values directly would be undefined.
	int32_t ToFixed(double v)
	{
		const double t = std::trunc(v * 65536.0);
		if (!(t > -2147483648.0)) return INT32_MIN;
		if (!(t < 2147483647.0)) return INT32_MAX;
		return int32_t(t);
	}

	int32_t RoundToInt(double v)
	{
		const double r = std::nearbyint(v);
		if (!(r > -2147483648.0)) return INT32_MIN;
		if (!(r < 2147483647.0)) return INT32_MAX;
		return int32_t(r);
	}

	// dx*(y - ny) + dy*(nx - x) without overflow: each product reaches 2^63.
	__int128 NodeCross(const BspNode *node, const FCoverageVertex &v)
	{
		return __int128(node->dx) * (int64_t(v.y) - node->y) + __int128(node->dy) * (int64_t(node->x) - v.x);
	}

	// Side 1 starts at 2^32, not at zero, so a point exactly on the line belongs to side 0.
	int NodeSide(const BspNode *node, const FCoverageVertex &v)
	{
		return NodeCross(node, v) >= (__int128(1) << 32) ? 1 : 0;
	}

	// Out is held by reference and appended to, so the caller clears it beforehand and keeps it
	// alive during the walk.
	class CoverageCollector
	{
	public:
		CoverageCollector(const FCoverageVertex &center, TDynArray<uint32_t> &out) : Center(center), Out(out)
		{
		}

		// The walk down the tree; an explicit stack, since deep trees would exhaust the C++ one.
		void WalkNode(void *start, std::vector<FCoverageVertex> shape)
		{
			std::vector<std::pair<void *, std::vector<FCoverageVertex>>> stack;
			stack.emplace_back(start, std::move(shape));
			while (!stack.empty())
			{
				// Moved into a local before the pop, because Split pushes onto the same stack.
				auto [node, verts] = std::move(stack.back());
				stack.pop_back();
				if (BspNode::IsSubsector(node))
				{
					Out.Push(uint32_t(BspNode::ToSubsector(node)->Index()));
					continue;
				}
				Split(static_cast<BspNode *>(node), verts, stack);
			}
		}

	private:
		// Sorts the edges of the shape by side of the partition line, cutting those that cross it,
		// and queues the children that receive a part.
		void Split(BspNode *node, const std::vector<FCoverageVertex> &shape,
		           std::vector<std::pair<void *, std::vector<FCoverageVertex>>> &stack)
		{
			const int centerSide = NodeSide(node, Center);
			Sides[0].clear();
			Sides[1].clear();
			const double scale = double(node->len) * 65536.0;
			const size_t n = shape.size();
			for (size_t i = 0; i < n; i++)
			{
				const FCoverageVertex &a = shape[i], &b = shape[(i + 1) % n];
				const double ca = double(NodeCross(node, a)), cb = double(NodeCross(node, b));
				// Distance of each end from the partition line. A node without length gives 0 for
				// both, which sends the whole shape to the side of the centre.
				const double d1 = scale > 0 ? std::fabs(ca) / scale : 0;
				const double d2 = scale > 0 ? std::fabs(cb) / scale : 0;
				const int s1 = NodeSide(node, a), s2 = NodeSide(node, b);
				// Ends within 6 of the line have no reliable side. An edge with both ends that
				// close follows the centre, and one with a single close end follows its other end,
				// so no slivers are cut off.
				if (d1 <= 6 && d2 <= 6)
					Sides[centerSide].push_back({a, b});
				else if (d1 <= 6)
					Sides[s2].push_back({a, b});
				else if (d2 <= 6)
					Sides[s1].push_back({a, b});
				else if (s1 == s2)
					Sides[s1].push_back({a, b});
				else
				{
					const double den = ca - cb;
					// Crosses of 300 and -100 put the cut at 0.75 of the way from a to b.
					const double t = den != 0 ? ca / den : -1;
					// As the sides part at 2^32, ends on different sides can still have crosses of
					// the same sign, which puts t outside 0 to 1. The edge then stays whole.
					if (!(t >= 0 && t <= 1))
					{
						Sides[s1].push_back({a, b});
						continue;
					}
					const FCoverageVertex cross{RoundToInt(a.x + t * (double(b.x) - a.x) + 1.5e-8),
					                            RoundToInt(a.y + t * (double(b.y) - a.y) + 1.5e-8)};
					Sides[s1].push_back({a, cross});
					Sides[s2].push_back({cross, b});
				}
			}
			if (Sides[1].empty())
			{
				stack.emplace_back(node->children[0], shape);
				return;
			}
			if (Sides[0].empty())
			{
				stack.emplace_back(node->children[1], shape);
				return;
			}
			// Child 0 is walked first: pushed last.
			stack.emplace_back(node->children[1], Ring(Sides[1]));
			stack.emplace_back(node->children[0], Ring(Sides[0]));
		}

		// Joins the edges of one side into a closed outline. Where an edge does not end at the
		// start of the next, its end is added too, which bridges the cut: A-B, B-X, Y-A becomes A,
		// B, X, Y.
		static std::vector<FCoverageVertex> Ring(const std::vector<FCoverageEdge> &edges)
		{
			std::vector<FCoverageVertex> ring;
			for (size_t i = 0; i < edges.size(); i++)
			{
				ring.push_back(edges[i].start);
				if (!(edges[(i + 1) % edges.size()].start == edges[i].end)) ring.push_back(edges[i].end);
			}
			return ring;
		}

		FCoverageVertex Center;
		TDynArray<uint32_t> &Out;
		std::vector<FCoverageEdge> Sides[2];
	};

	// Rounded to a 32-bit binary angle, so that parallel lines can be compared with plain
	// equality.
	uint32_t LineAngle(const Line *line)
	{
		return det_BinaryAngle(det_atan2(line->delta.Y, line->delta.X) * 57.29577951308232 * det_DegToBam);
	}
} // namespace

void BuildSubsectorCoverage(FLevelLocals *level, FSubsectorCoverage &coverage, Subsector *sub,
                            const DVector2 &offset)
{
	std::vector<FCoverageVertex> shape;
	// Summed in 64 bits, since a few 32-bit coordinates would already overflow 32.
	int64_t sumx = 0, sumy = 0;
	for (uint32_t i = 0; i < sub->numlines; i++)
	{
		const Seg &seg = sub->firstline[i];
		const FCoverageVertex v{ToFixed(seg.v1->p.X + offset.X), ToFixed(seg.v1->p.Y + offset.Y)};
		shape.push_back(v);
		sumx += v.x;
		sumy += v.y;
	}
	// Emptied before the early return, so that a rebuild leaves no old result behind.
	coverage.subsectors.Clear();
	coverage.sscount = 0;
	if (shape.empty() || level->nodes.Size() == 0) return;
	const double count = double(shape.size());
	const FCoverageVertex center{RoundToInt(double(sumx) / count), RoundToInt(double(sumy) / count)};
	CoverageCollector collector(center, coverage.subsectors);
	// The last node is the root of the tree. The shape is moved away here, so its count and centre
	// are taken first.
	collector.WalkNode(&level->nodes[level->nodes.Size() - 1], std::move(shape));
	coverage.sscount = int32_t(coverage.subsectors.Size());
}

void FLevelLocals::BuildPortalCoverage()
{
	if (nodes.Size() > 0)
	{
		// Keyed by the offset; the order of an ordered map is as good as any and stays the same.
		std::map<std::pair<double, double>, std::vector<std::pair<Sector *, int>>> byOffset;
		for (Sector &sector : sectors)
		{
			for (int plane = 0; plane < 2; plane++)
			{
				const FSectorPortal *portal = GetSectorPortal(&sector, plane);
				if (portal == nullptr || portal->mType < PORTS_STACKEDSECTORTHING ||
				    portal->mType > PORTS_LINKEDPORTAL)
					continue;
				byOffset[{portal->mDisplacement.X, portal->mDisplacement.Y}].emplace_back(&sector, plane);
			}
		}
		portalGroups.clear();
		for (auto &[key, entries] : byOffset)
		{
			for (int plane = 0; plane < 2; plane++)
			{
				bool present = false;
				for (auto &entry : entries)
					present |= entry.second == plane;
				// Entries of one offset may all be floors or all ceilings; no empty group is made
				// for the other plane.
				if (!present) continue;
				auto group = std::make_unique<FPlanePortalGroup>();
				group->mDisplacement = DVector2(key.first, key.second);
				group->plane = plane;
				for (auto &[sector, p] : entries)
				{
					if (p != plane) continue;
					for (int i = 0; i < sector->renderSubsectorCount; i++)
					{
						Subsector *sub = sector->renderSubsectors[i];
						BuildSubsectorCoverage(this, sub->portalcoverage[plane], sub, group->mDisplacement);
					}
					// A plain pointer, owned by portalGroups. Moving the unique_ptr below does not
					// change the address.
					sector->planePortalGroups[plane] = group.get();
				}
				portalGroups.push_back(std::move(group));
			}
		}
	}

	linePortalSpans.Clear();
	const unsigned count = linePortals.Size();
	std::vector<int> chainOf(count, -1);
	for (unsigned i = 0; i < count; i++)
	{
		if (chainOf[i] >= 0) continue;
		const int chainIndex = int(linePortalSpans.Size());
		linePortalSpans.Push(FLinePortalChain{});
		chainOf[i] = chainIndex;
		FLinePortal &pi = linePortals[i];
		TDynArray<unsigned> members;
		members.Push(i);
		// This reference stays valid because linePortalSpans does not grow again until the next
		// round.
		FLinePortalChain &chain = linePortalSpans[chainIndex];
		if (pi.mType == PORTT_LINKED && pi.mDestination != nullptr)
		{
			chain.v1 = pi.mDestination->v1;
			chain.v2 = pi.mDestination->v2;
			for (unsigned j = 0; j < count; j++)
			{
				FLinePortal &pj = linePortals[j];
				if (chainOf[j] >= 0 || pj.mDestination == nullptr) continue;
				// Two portals are neighbours when their origin lines meet end to start and their
				// destination lines meet the opposite way round, as the far side runs in reverse.
				const bool after =
				    pi.mOrigin->v2 == pj.mOrigin->v1 && pi.mDestination->v1 == pj.mDestination->v2;
				const bool before =
				    pi.mOrigin->v1 == pj.mOrigin->v2 && pi.mDestination->v2 == pj.mDestination->v1;
				if (!after && !before) continue;
				// Touching is not enough: both lines must also continue in the same direction, so
				// that a chain is straight.
				if (LineAngle(pi.mOrigin) != LineAngle(pj.mOrigin) ||
				    LineAngle(pi.mDestination) != LineAngle(pj.mDestination))
					continue;
				chainOf[j] = chainIndex;
				members.Push(j);
				// Extends the chain's destination span at the end where the neighbour joins.
				if (pi.mDestination->v1 == pj.mDestination->v2)
					chain.v1 = pj.mDestination->v1;
				else
					chain.v2 = pj.mDestination->v2;
			}
		}
		for (unsigned m : members)
			chain.lines.Push(&linePortals[m]);
	}
	// Set only after all chains exist, because growing linePortalSpans could move them and leave
	// earlier pointers dangling.
	for (unsigned i = 0; i < count; i++)
		linePortals[i].mChain = &linePortalSpans[unsigned(chainOf[i])];
}
