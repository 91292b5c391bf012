// hwrenderer::LevelAABBTree: a two-dimensional bounding-box tree over a level's light-blocking
// lines in plan view, in the layout the shadow shaders read (32-byte nodes, 16-byte lines, the
// root the last node). The game's DoomLevelAABBTree fills it; this base answers segment traces
// and finds the path from a line's leaf up to a node.
#pragma once

#include <cstdint>
#include <vector>

namespace hwrenderer
{
	struct AABBTreeNode
	{
		float MinX, MinY, MaxX, MaxY;
		int32_t Left, Right;
		int32_t LineIndex; // the leaf's position in LineElements; -1 for inner nodes
		int32_t Padding;
	};
	static_assert(sizeof(AABBTreeNode) == 32);

	// A line's first vertex and its direction to the second.
	struct AABBTreeLine
	{
		float X, Y, DX, DY;
	};
	static_assert(sizeof(AABBTreeLine) == 16);

	class LevelAABBTree
	{
	public:
		virtual ~LevelAABBTree() = default;
		// Brings the moving part up to date; true when any of the tree's data changed.
		virtual bool Update() = 0;

		// The fraction of the segment at which the first line blocks it; 1 when none does, and
		// for a segment shorter than one unit.
		double TraceSegment(double startX, double startY, double endX, double endY) const;
		// The nodes from the leaf holding line element `line` up to `node`, leaf first; empty
		// when the line is not below that node.
		std::vector<int> PathToLine(int line, int node) const;
		int GetRoot() const { return Nodes.empty() ? -1 : int(Nodes.size()) - 1; }

		std::vector<AABBTreeNode> Nodes;
		std::vector<AABBTreeLine> Lines;
		// Where the part that can move begins: the render device uploads only that part when
		// Update reports a change.
		int DynamicStartNode = 0, DynamicStartLine = 0;
		// The level's line index of each element.
		std::vector<int> LineElements;

	private:
		bool PathToLine(int line, int node, std::vector<int> &path) const;
	};
} // namespace hwrenderer
