// The line tree's segment trace and path search.
#include "common/rendering/linetree.h"

#include <algorithm>
#include <cmath>

namespace hwrenderer
{
	namespace
	{
		struct Segment
		{
			double SX, SY, DX, DY;
		};

		// Separating axes of the box and the segment: the two box axes and the segment's normal.
		bool SegmentTouchesBox(const Segment &s, const AABBTreeNode &box)
		{
			const double cx = s.SX + s.DX * 0.5, cy = s.SY + s.DY * 0.5;
			const double vx = s.DX * 0.5, vy = s.DY * 0.5;
			const double ex = std::fabs(vx), ey = std::fabs(vy);
			const double bx = (double(box.MinX) + double(box.MaxX)) * 0.5,
			             by = (double(box.MinY) + double(box.MaxY)) * 0.5;
			const double hx = (double(box.MaxX) - double(box.MinX)) * 0.5,
			             hy = (double(box.MaxY) - double(box.MinY)) * 0.5;
			const double dx = cx - bx, dy = cy - by;
			if (std::fabs(dx) > ex + hx || std::fabs(dy) > ey + hy) return false;
			return std::fabs(dx * vy - dy * vx) <= ey * hx + ex * hy;
		}

		// Where along the segment the line crosses it; 1 when it does not, or only at its start.
		double SegmentHitsLine(const Segment &s, const AABBTreeLine &line)
		{
			const double px = line.X, py = line.Y, qx = line.DX, qy = line.DY;
			const double den = s.DY * qx - s.DX * qy;
			if (std::fabs(den) <= 1e-7) return 1.0;
			const double t = ((s.SX * s.DY - s.DX * s.SY) - (s.DY * px - s.DX * py)) / den;
			if (t < 0.0 || t > 1.0) return 1.0;
			const double u =
			    ((px + qx * t - s.SX) * s.DX + (py + qy * t - s.SY) * s.DY) / (s.DX * s.DX + s.DY * s.DY);
			return u > 0.0 ? u : 1.0;
		}
	} // namespace

	double LevelAABBTree::TraceSegment(double startX, double startY, double endX, double endY) const
	{
		const Segment s{startX, startY, endX - startX, endY - startY};
		if (s.DX * s.DX + s.DY * s.DY < 1.0 || Nodes.empty()) return 1.0;
		// A fixed stack, no allocation: a node reached at its last entry is not opened.
		constexpr int StackSize = 32;
		int stack[StackSize];
		int top = 0;
		stack[top++] = GetRoot();
		double best = 1.0;
		while (top > 0)
		{
			const int at = --top;
			const AABBTreeNode &node = Nodes[size_t(stack[at])];
			if (!SegmentTouchesBox(s, node)) continue;
			if (node.LineIndex >= 0)
			{
				if (size_t(node.LineIndex) < Lines.size())
					best = std::min(best, SegmentHitsLine(s, Lines[size_t(node.LineIndex)]));
			}
			else if (at < StackSize - 1)
			{
				if (node.Left >= 0) stack[top++] = node.Left;
				if (node.Right >= 0) stack[top++] = node.Right;
			}
		}
		return best;
	}

	std::vector<int> LevelAABBTree::PathToLine(int line, int node) const
	{
		std::vector<int> path;
		if (line >= 0 && size_t(line) < Lines.size() && node >= 0 && size_t(node) < Nodes.size())
			PathToLine(line, node, path);
		return path;
	}

	bool LevelAABBTree::PathToLine(int line, int node, std::vector<int> &path) const
	{
		const AABBTreeNode &n = Nodes[size_t(node)];
		const AABBTreeLine &l = Lines[size_t(line)];
		if (l.X < n.MinX || l.X > n.MaxX || l.Y < n.MinY || l.Y > n.MaxY) return false;
		if (n.LineIndex >= 0)
		{
			if (n.LineIndex != line) return false;
			path.push_back(node);
			return true;
		}
		if ((n.Left >= 0 && PathToLine(line, n.Left, path)) ||
		    (n.Right >= 0 && PathToLine(line, n.Right, path)))
		{
			path.push_back(node);
			return true;
		}
		return false;
	}
} // namespace hwrenderer
