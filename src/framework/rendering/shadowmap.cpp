// The shadow-map light tree's CPU traces and the frame's light upload.
#include "framework/rendering/shadowmap.h"

#include <algorithm>
#include <cmath>

#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/platform/renderstats.h"
#include "framework/utility/systemclock.h"
#include "framework/utility/printf.h"

// Builds a tree of boxes over 2D lines, traces segments through it on the CPU and passes the
// frame's lights and tree to the device. Nodes are stored children first, so a child's index is
// below its parent's, and the walks rely on that order to end. A trace gives the fraction of the
// segment covered before the nearest hit, with 1.0 for a clear path, which is what IsLit tests.
// SetTree chooses the tree and marks a change, and the next UploadFrame that has a light collector
// sends both on.
EXTERN_CVAR(Int, gl_light_shadows);

namespace hwrenderer
{

	// Separating-axis test on centres and half extents: the x axis, the y axis, then the segment's
	// normal. Touching counts as a hit, so a flat box around an axis-aligned line still works.
	bool LevelAABBTree::SegmentTouchesBox(double sx, double sy, double ex, double ey, const AABBTreeNode &box)
	{
		const double cx = (sx + ex) * 0.5, cy = (sy + ey) * 0.5;
		const double vx = ex - cx, vy = ey - cy;
		const double evx = std::fabs(vx), evy = std::fabs(vy);
		const double bx = (double(box.MinX) + double(box.MaxX)) * 0.5,
		             by = (double(box.MinY) + double(box.MaxY)) * 0.5;
		const double hx = (double(box.MaxX) - double(box.MinX)) * 0.5,
		             hy = (double(box.MaxY) - double(box.MinY)) * 0.5;
		const double dx = cx - bx, dy = cy - by;
		if (std::fabs(dx) > evx + hx) return false;
		if (std::fabs(dy) > evy + hy) return false;
		// Catches boxes beside a diagonal. For (0,0) to (4,4) and a box from (3,0) to (4,1), both
		// axis tests pass, but 6 > 2 here, so it is a miss.
		return std::fabs(dx * vy - dy * vx) <= evy * hx + evx * hy;
	}

	// Solves for t along the line, then projects that point on the segment to get u. From (0,0) by
	// (10,0), a line at (5,-5) with delta (0,10) gives den -100, t 0.5 and u 0.5. The segment must
	// have a length, as u is divided by its square.
	double LevelAABBTree::SegmentHitsLine(double sx, double sy, double dx, double dy,
	                                      const AABBTreeLine &line)
	{
		const double px = line.X, py = line.Y, qx = line.DX, qy = line.DY;
		const double den = dy * qx - dx * qy;
		// Parallel lines, and lines of no length, count as no hit.
		if (std::fabs(den) <= 1e-7) return 1.0;
		const double t = ((sx * dy - dx * sy) - (dy * px - dx * py)) / den;
		if (t < 0.0 || t > 1.0) return 1.0;
		const double u = ((px + qx * t - sx) * dx + (py + qy * t - sy) * dy) / (dx * dx + dy * dy);
		// A crossing behind the start is no hit. One past the end returns more than 1.0, which the
		// caller's minimum drops.
		return u > 0.0 ? u : 1.0;
	}

	double LevelAABBTree::TraceSegment(double startX, double startY, double endX, double endY) const
	{
		const double dx = endX - startX, dy = endY - startY;
		// Segments shorter than one unit count as clear, which also keeps the division in
		// SegmentHitsLine away from zero.
		if (dx * dx + dy * dy < 1.0 || Nodes.Size() == 0) return 1.0;
		// Most trees fit the array; a deeper one spills into the vector, so no branch is ever cut.
		constexpr size_t LocalSize = 64;
		int32_t local[LocalSize];
		std::vector<int32_t> spill;
		size_t depth = 0;
		auto push = [&](int32_t index)
		{
			// Popping only lowers depth and never shrinks the spill, so a slot used before is
			// overwritten and the vector grows only at a new greatest depth.
			if (depth < LocalSize)
				local[depth] = index;
			else if (depth - LocalSize < spill.size())
				spill[depth - LocalSize] = index;
			else
				spill.push_back(index);
			depth++;
		};
		push(RootIndex());
		double best = 1.0;
		while (depth > 0)
		{
			depth--;
			const int32_t index = depth < LocalSize ? local[depth] : spill[depth - LocalSize];
			if (index < 0 || unsigned(index) >= Nodes.Size()) continue;
			const AABBTreeNode &node = Nodes[unsigned(index)];
			if (!SegmentTouchesBox(startX, startY, endX, endY, node)) continue;
			if (node.LineIndex >= 0)
			{
				if (unsigned(node.LineIndex) < Lines.Size())
					best = std::min(best,
					                SegmentHitsLine(startX, startY, dx, dy, Lines[unsigned(node.LineIndex)]));
			}
			else
			{
				// Children come before their parent; one that does not would make a loop.
				if (node.LeftIndex < index) push(node.LeftIndex);
				if (node.RightIndex < index) push(node.RightIndex);
			}
		}
		return best;
	}

	// Counts the nodes on the longest way down, a leaf being 1. One forward pass is enough because
	// children are finished before their parent; the last node is the root.
	int32_t LevelAABBTree::Depth() const
	{
		std::vector<int32_t> depths(Nodes.Size(), 1);
		for (unsigned i = 0; i < Nodes.Size(); i++)
		{
			const AABBTreeNode &node = Nodes[i];
			if (node.LineIndex >= 0) continue;
			for (int32_t child : {node.LeftIndex, node.RightIndex})
				if (child >= 0 && unsigned(child) < i)
					depths[i] = std::max(depths[i], depths[size_t(child)] + 1);
		}
		return Nodes.Size() > 0 ? depths.back() : 0;
	}

	// Returns the nodes from the leaf up to the given node, or an empty path if the line is not
	// found below it.
	std::vector<int32_t> LevelAABBTree::PathToLine(int32_t line, int32_t node) const
	{
		std::vector<int32_t> path;
		if (node < 0 || unsigned(node) >= Nodes.Size() || line < 0 || unsigned(line) >= Lines.Size())
			return path;
		const AABBTreeNode &n = Nodes[unsigned(node)];
		const AABBTreeLine &l = Lines[unsigned(line)];
		// Only the line's start point is tested. Sibling boxes may overlap, so a point inside this
		// box does not prove the line is here, and the right child is tried when the left fails.
		if (l.X < n.MinX || l.X > n.MaxX || l.Y < n.MinY || l.Y > n.MaxY) return path;
		if (n.LineIndex >= 0)
		{
			if (n.LineIndex == line) path.push_back(node);
			return path;
		}
		// Children have lower indices than their parent, so the search always ends.
		if (n.LeftIndex < node) path = PathToLine(line, n.LeftIndex);
		if (path.empty() && n.RightIndex < node) path = PathToLine(line, n.RightIndex);
		if (!path.empty()) path.push_back(node);
		return path;
	}

	// Replaces the old tree. Only the order list is rearranged while building, so the leaves' line
	// indices match the input; an empty input leaves no nodes.
	void LevelAABBTree::BuildFromLines(const std::vector<AABBTreeLine> &lines)
	{
		Nodes.Clear();
		Lines.Clear();
		for (const AABBTreeLine &line : lines)
			Lines.Push(line);
		std::vector<int32_t> order(lines.size());
		for (size_t i = 0; i < order.size(); i++)
			order[i] = int32_t(i);
		if (!order.empty()) BuildNode(order, 0, order.size());
	}

	// Builds the subtree for order[begin, end), which must hold at least one line, and returns its
	// node's index.
	int32_t LevelAABBTree::BuildNode(std::vector<int32_t> &order, size_t begin, size_t end)
	{
		AABBTreeNode node = {};
		if (end - begin == 1)
		{
			const AABBTreeLine &line = Lines[unsigned(order[begin])];
			node.MinX = std::min(line.X, line.X + line.DX);
			node.MaxX = std::max(line.X, line.X + line.DX);
			node.MinY = std::min(line.Y, line.Y + line.DY);
			node.MaxY = std::max(line.Y, line.Y + line.DY);
			node.LeftIndex = node.RightIndex = -1;
			node.LineIndex = order[begin];
			return int32_t(Nodes.Push(node));
		}
		auto centre = [&](int32_t line, int axis)
		{
			const AABBTreeLine &l = Lines[unsigned(line)];
			return axis == 0 ? double(l.X) + double(l.DX) * 0.5 : double(l.Y) + double(l.DY) * 0.5;
		};
		// The split goes across the wider side of the lines' box, at the mean of their centres.
		float box[4] = {Lines[unsigned(order[begin])].X, Lines[unsigned(order[begin])].Y,
		                Lines[unsigned(order[begin])].X, Lines[unsigned(order[begin])].Y};
		double mean[2] = {0, 0};
		for (size_t i = begin; i < end; i++)
		{
			const AABBTreeLine &l = Lines[unsigned(order[i])];
			for (const float x : {l.X, l.X + l.DX})
				box[0] = std::min(box[0], x), box[2] = std::max(box[2], x);
			for (const float y : {l.Y, l.Y + l.DY})
				box[1] = std::min(box[1], y), box[3] = std::max(box[3], y);
			mean[0] += centre(order[i], 0);
			mean[1] += centre(order[i], 1);
		}
		const size_t count = end - begin;
		mean[0] /= double(count);
		mean[1] /= double(count);
		const int first = box[2] - box[0] >= box[3] - box[1] ? 0 : 1;
		// Used when neither axis separates the centres, as with lines that share one. Halving by
		// count leaves both sides non-empty, so the recursion ends: five lines split into 2 and 3.
		size_t middle = begin + count / 2;
		for (const int axis : {first, 1 - first})
		{
			// A stable partition keeps each group in line order.
			std::vector<int32_t> above, below;
			// Centres 0, 2 and 10 have mean 4, so 10 goes first and 0 and 2 follow, with middle at
			// begin + 1.
			for (size_t i = begin; i < end; i++)
				(centre(order[i], axis) >= mean[axis] ? above : below).push_back(order[i]);
			if (above.empty() || below.empty()) continue;
			std::copy(above.begin(), above.end(), order.begin() + ptrdiff_t(begin));
			std::copy(below.begin(), below.end(), order.begin() + ptrdiff_t(begin + above.size()));
			middle = begin + above.size();
			break;
		}
		const int32_t left = BuildNode(order, begin, middle);
		const int32_t right = BuildNode(order, middle, end);
		// These references are taken after both calls, since a push may move the node array.
		const AABBTreeNode &l = Nodes[unsigned(left)], &r = Nodes[unsigned(right)];
		node.MinX = std::min(l.MinX, r.MinX);
		node.MinY = std::min(l.MinY, r.MinY);
		node.MaxX = std::max(l.MaxX, r.MaxX);
		node.MaxY = std::max(l.MaxY, r.MaxY);
		node.LeftIndex = left;
		node.RightIndex = right;
		node.LineIndex = -1;
		return int32_t(Nodes.Push(node));
	}

} // namespace hwrenderer

// Remembers a refused tree by address, so passing it again neither measures it nor prints the
// message again.
void ShadowMap::SetTree(hwrenderer::LevelAABBTree *tree)
{
	if (tree != nullptr && tree == RefusedTree) return;
	if (tree != nullptr && tree->Depth() > ShadowMapTreeMaxDepth)
	{
		// The GPU walk cannot open such a tree whole; without it, lights at least stay lit
		// everywhere alike rather than shadowed by only part of the level.
		Printf("The shadow-map tree is %d deep, more than %d; dynamic lights cast no shadows\n",
		       int(tree->Depth()), ShadowMapTreeMaxDepth);
		RefusedTree = tree;
		tree = nullptr;
	}
	else
		RefusedTree = nullptr;
	// A refused tree has become null by now, so a tree set earlier is dropped and that change is
	// marked too.
	if (tree == Tree) return;
	Tree = tree;
	NewTree = true;
}

void ShadowMap::UploadFrame()
{
	shadowUploadSeconds = 0;
	shadowLightCount = 0;
	shadowMappedCount = 0;
	// Leaving here keeps NewTree set, so a tree change waits for a frame that collects lights.
	if (!CollectLights) return;
	const uint64_t start = I_ClockNanoseconds();
	constexpr unsigned Floats = ShadowMapLightSlots * 4;
	// Sized before CollectLights runs, four floats to a slot.
	Lights.Resize(Floats);
	CollectLights();
	if (Device != nullptr) Device->UploadShadowMap(Lights, Tree, NewTree);
	NewTree = false;
	shadowUploadSeconds = double(I_ClockNanoseconds() - start) * 1e-9;
}

// With no tree, or with gl_light_shadows at zero or below, every point is lit.
bool ShadowMap::IsLit(double lightX, double lightY, double pointX, double pointY) const
{
	if (Tree == nullptr || *gl_light_shadows <= 0) return true;
	// A line halfway gives 0.5 and shadow; one exactly at the point gives 1.0 and leaves it lit.
	return Tree->TraceSegment(lightX, lightY, pointX, pointY) >= 1.0;
}
