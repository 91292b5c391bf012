#include <algorithm>
#include <cmath>
#include <cstdint>

#include "simulation/records/levellocals.h"

namespace
{
	// Copies the tree whose records are `nodes` (the head last) into `walk` and gives its head.
	// A child outside the array leaves `walk` empty and gives null, so the look-ups keep
	// walking the records.
	const FWalkNode *CopyTree(const TDynArray<BspNode> &nodes, TDynArray<FWalkNode> &walk)
	{
		walk.Clear();
		const unsigned count = nodes.Size();
		if (count == 0) return nullptr;
		walk.Resize(count);
		const uintptr_t first = uintptr_t(&nodes[0]);
		for (unsigned i = 0; i < count; i++)
		{
			const BspNode &node = nodes[i];
			FWalkNode &copy = walk[i];
			copy.x = node.x;
			copy.y = node.y;
			copy.dx = node.dx;
			copy.dy = node.dy;
			for (int c = 0; c < 2; c++)
			{
				const void *child = node.children[c];
				if (BspNode::IsSubsector(child))
				{
					copy.children[c] = child;
					continue;
				}
				const uintptr_t offset = uintptr_t(child) - first;
				if (child == nullptr || offset % sizeof(BspNode) != 0 || offset / sizeof(BspNode) >= count)
				{
					walk.Clear();
					return nullptr;
				}
				copy.children[c] = &walk[unsigned(offset / sizeof(BspNode))];
			}
		}
		return &walk[count - 1];
	}

	// Fills `grid` with the starts of the tree at `head`. Every point of a square takes the
	// way its four corners take while they all agree: the side test is the sign of a linear
	// function of the point as long as no coordinate difference wraps, so a half-plane holds
	// the whole square when it holds its corners. Squares where a difference could wrap start
	// at the head.
	void BuildGrid(const TDynArray<FWalkNode> &nodes, const FWalkNode *head,
	               const TDynArray<Vertex> &vertexes, FWalkGrid &grid)
	{
		grid = FWalkGrid();
		if (head == nullptr || vertexes.Size() == 0) return;
		int64_t lo[2] = {INT64_MAX, INT64_MAX}, hi[2] = {INT64_MIN, INT64_MIN};
		for (const FWalkNode &node : nodes)
		{
			lo[0] = std::min<int64_t>(lo[0], node.x), hi[0] = std::max<int64_t>(hi[0], node.x);
			lo[1] = std::min<int64_t>(lo[1], node.y), hi[1] = std::max<int64_t>(hi[1], node.y);
		}
		double vlo[2] = {1e300, 1e300}, vhi[2] = {-1e300, -1e300};
		for (const Vertex &v : vertexes)
		{
			vlo[0] = std::min(vlo[0], v.p.X), vhi[0] = std::max(vhi[0], v.p.X);
			vlo[1] = std::min(vlo[1], v.p.Y), vhi[1] = std::max(vhi[1], v.p.Y);
		}
		if (!(vlo[0] > -32000 && vlo[1] > -32000 && vhi[0] < 32000 && vhi[1] < 32000)) return;
		grid.x0 = int64_t(std::floor(vlo[0])) * 65536;
		grid.y0 = int64_t(std::floor(vlo[1])) * 65536;
		const int64_t spanX = int64_t(std::ceil(vhi[0])) * 65536 - grid.x0;
		const int64_t spanY = int64_t(std::ceil(vhi[1])) * 65536 - grid.y0;
		int64_t cell = int64_t(1) << grid.cellShift;
		while (uint64_t(spanX / cell + 1) * uint64_t(spanY / cell + 1) > FWalkGrid::MaxCells)
		{
			grid.cellShift++;
			cell <<= 1;
		}
		grid.width = uint32_t(spanX / cell + 1);
		grid.height = uint32_t(spanY / cell + 1);
		grid.starts.Resize(grid.width * grid.height);
		const auto fits = [&](int64_t v, int axis)
		{ return v >= INT32_MIN && v <= INT32_MAX && v - lo[axis] < INT32_MAX && hi[axis] - v < INT32_MAX; };
		for (uint32_t cy = 0; cy < grid.height; cy++)
		{
			for (uint32_t cx = 0; cx < grid.width; cx++)
			{
				const int64_t x0 = grid.x0 + int64_t(cx) * cell, x1 = x0 + cell - 1;
				const int64_t y0 = grid.y0 + int64_t(cy) * cell, y1 = y0 + cell - 1;
				const void *start = head;
				if (fits(x0, 0) && fits(x1, 0) && fits(y0, 1) && fits(y1, 1))
				{
					const int32_t xs[2] = {int32_t(x0), int32_t(x1)}, ys[2] = {int32_t(y0), int32_t(y1)};
					for (;;)
					{
						const FWalkNode *node = static_cast<const FWalkNode *>(start);
						const int side = WalkNodeSide(node, xs[0], ys[0]);
						if (WalkNodeSide(node, xs[1], ys[0]) != side ||
						    WalkNodeSide(node, xs[0], ys[1]) != side ||
						    WalkNodeSide(node, xs[1], ys[1]) != side)
							break;
						start = node->children[side];
						if (BspNode::IsSubsector(start)) break;
					}
				}
				grid.starts[cy * grid.width + cx] = start;
			}
		}
	}
} // namespace

void FLevelLocals::BuildWalkNodes()
{
	RenderLeafBoxes.Clear();
	renderWalkHead = CopyTree(nodes, renderWalkNodes);
	gameWalkNodes.Clear();
	gameWalkHead = nullptr;
	if (gameNodes.Size() > 0 && gameHeadNode == &gameNodes.Last())
		gameWalkHead = CopyTree(gameNodes, gameWalkNodes);
	else if (nodes.Size() > 0 && gameHeadNode == &nodes.Last())
		gameWalkHead = renderWalkHead;
	BuildGrid(renderWalkNodes, renderWalkHead, vertexes, renderWalkGrid);
	if (gameWalkHead == renderWalkHead)
		gameWalkGrid = renderWalkGrid;
	else
		BuildGrid(gameWalkNodes, gameWalkHead, vertexes, gameWalkGrid);
}
