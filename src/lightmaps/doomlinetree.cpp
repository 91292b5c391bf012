// The level's line tree: built over its one-sided lines, the polyobjects' apart, and refitted
// as the polyobjects move.
#include "lightmaps/doomlinetree.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "records/levellocals.h"
#include "records/mapgeometry.h"

namespace
{
	// Only the front side's flag decides. A line with no front side counts as not being a
	// polyobject's, and the null test keeps the flag from being read through a null pointer.
	bool IsPolyobjectLine(const Line &line)
	{
		return line.sidedef[0] != nullptr && (line.sidedef[0]->Flags & WALLF_POLYOBJ) != 0;
	}

	void Widen(hwrenderer::AABBTreeNode &box, float x, float y)
	{
		box.MinX = std::min(box.MinX, x);
		box.MinY = std::min(box.MinY, y);
		box.MaxX = std::max(box.MaxX, x);
		box.MaxY = std::max(box.MaxY, y);
	}

	// The result starts as a copy of `a`, so it also carries a's child links and LineIndex. A
	// caller must overwrite those or take only the four bounds.
	hwrenderer::AABBTreeNode Union(const hwrenderer::AABBTreeNode &a, const hwrenderer::AABBTreeNode &b)
	{
		hwrenderer::AABBTreeNode u = a;
		Widen(u, b.MinX, b.MinY);
		Widen(u, b.MaxX, b.MaxY);
		return u;
	}
} // namespace

DoomLevelAABBTree::DoomLevelAABBTree(FLevelLocals &level) : Level(&level)
{
	// Indexed by level line number, unlike Lines, which is indexed by position in LineElements.
	CentreX.resize(level.lines.Size());
	CentreY.resize(level.lines.Size());
	for (unsigned i = 0; i < level.lines.Size(); i++)
	{
		const Line &line = level.lines[i];
		CentreX[i] = (float(line.v1->fX()) + float(line.v2->fX())) * 0.5f;
		CentreY[i] = (float(line.v1->fY()) + float(line.v2->fY())) * 0.5f;
	}
	auto listLines = [&](bool polyobject)
	{
		for (unsigned i = 0; i < level.lines.Size(); i++)
		{
			const Line &line = level.lines[i];
			if (line.backsector == nullptr && IsPolyobjectLine(line) == polyobject)
				LineElements.push_back(int(i));
		}
	};
	listLines(false);
	if (LineElements.empty()) return;
	std::vector<int> positions(LineElements.size());
	std::iota(positions.begin(), positions.end(), 0);
	const int staticRoot = Build(positions.data(), int(positions.size()));
	// Nodes and elements from these two marks on belong to the polyobject part. Update starts its
	// scan at DynamicStartLine, so the one-sided lines listed before it are never compared again.
	DynamicStartNode = int(Nodes.size());
	DynamicStartLine = int(LineElements.size());

	listLines(true);
	if (LineElements.size() > size_t(DynamicStartLine))
	{
		positions.resize(LineElements.size() - size_t(DynamicStartLine));
		std::iota(positions.begin(), positions.end(), DynamicStartLine);
		const int dynamicRoot = Build(positions.data(), int(positions.size()));
		hwrenderer::AABBTreeNode root = Union(Nodes[size_t(staticRoot)], Nodes[size_t(dynamicRoot)]);
		root.Left = staticRoot;
		root.Right = dynamicRoot;
		root.LineIndex = -1;
		Nodes.push_back(root);
	}
	Lines.resize(LineElements.size());
	for (size_t i = 0; i < LineElements.size(); i++)
		Lines[i] = LineRecord(int(i));
}

hwrenderer::AABBTreeLine DoomLevelAABBTree::LineRecord(int element) const
{
	const Line &line = Level->lines[unsigned(LineElements[size_t(element)])];
	const float x1 = float(line.v1->fX()), y1 = float(line.v1->fY());
	const float x2 = float(line.v2->fX()), y2 = float(line.v2->fY());
	return {x1, y1, x2 - x1, y2 - y1};
}

// Takes positions in LineElements, reorders them in place and returns the index of the subtree's
// top node. Children are pushed before their parent, so that node is the last one added. A leaf's
// LineIndex is such a position, not a level line number.
int DoomLevelAABBTree::Build(int *positions, int count)
{
	if (count <= 0) return -1;
	hwrenderer::AABBTreeNode box = {};
	// An inside-out box, so the first point widened into it sets all four bounds.
	box.MinX = box.MinY = 3.4e38f;
	box.MaxX = box.MaxY = -3.4e38f;
	float meanX = 0.0f, meanY = 0.0f;
	for (int i = 0; i < count; i++)
	{
		const int line = LineElements[size_t(positions[i])];
		const Line &l = Level->lines[unsigned(line)];
		Widen(box, float(l.v1->fX()), float(l.v1->fY()));
		Widen(box, float(l.v2->fX()), float(l.v2->fY()));
		meanX += CentreX[size_t(line)];
		meanY += CentreY[size_t(line)];
	}
	box.Left = box.Right = -1;
	box.LineIndex = -1;
	if (count == 1)
	{
		box.LineIndex = positions[0];
		Nodes.push_back(box);
		return int(Nodes.size()) - 1;
	}
	meanX /= float(count);
	meanY /= float(count);
	// The longer axis first, x when they are equal; the first that splits the lines at their
	// mean centre, else the list's halves.
	const bool xFirst = box.MaxX - box.MinX >= box.MaxY - box.MinY;
	// Used when neither axis separates the centres, as when they all coincide. With count at least
	// 2 both halves are non-empty, so the recursion ends.
	int split = count / 2;
	for (const bool onX : {xFirst, !xFirst})
	{
		const float mean = onX ? meanX : meanY;
		const std::vector<float> &centres = onX ? CentreX : CentreY;
		int *middle =
		    std::stable_partition(positions, positions + count,
		                          [&](int p) { return centres[size_t(LineElements[size_t(p)])] >= mean; });
		const int first = int(middle - positions);
		// Centres at 0, 10, 20 and 90 have mean 30: only 90 goes to the left part, first is 1 and
		// the split is accepted. A result of 0 or count would leave one side empty, so the other
		// axis is tried.
		if (first > 0 && first < count)
		{
			split = first;
			break;
		}
	}
	box.Left = Build(positions, split);
	box.Right = Build(positions + split, count - split);
	Nodes.push_back(box);
	return int(Nodes.size()) - 1;
}

// Refits boxes only; the tree's shape and the leaves' LineIndex stay as built. Returns true if any
// polyobject line's record changed.
bool DoomLevelAABBTree::Update()
{
	bool changed = false;
	const int root = GetRoot();
	for (int element = DynamicStartLine; element < int(Lines.size()); element++)
	{
		const hwrenderer::AABBTreeLine now = LineRecord(element);
		if (memcmp(&now, &Lines[size_t(element)], sizeof(now)) == 0) continue;
		// Found by the line's old place, which the old boxes still hold.
		const std::vector<int> path = PathToLine(element, root);
		if (!path.empty())
		{
			const Line &line = Level->lines[unsigned(LineElements[size_t(element)])];
			hwrenderer::AABBTreeNode &leaf = Nodes[size_t(path[0])];
			// Set afresh from the first vertex rather than widened, so the box lets go of the old
			// place.
			leaf.MinX = leaf.MaxX = float(line.v1->fX());
			leaf.MinY = leaf.MaxY = float(line.v1->fY());
			Widen(leaf, float(line.v2->fX()), float(line.v2->fY()));
			// Goes from the leaf's parent upwards, as each union reads child boxes that must
			// already be refitted.
			for (size_t i = 1; i < path.size(); i++)
			{
				hwrenderer::AABBTreeNode &node = Nodes[size_t(path[i])];
				const hwrenderer::AABBTreeNode u = Union(Nodes[size_t(node.Left)], Nodes[size_t(node.Right)]);
				node.MinX = u.MinX;
				node.MinY = u.MinY;
				node.MaxX = u.MaxX;
				node.MaxY = u.MaxY;
			}
		}
		// Stored only after the path search, which relies on the old record.
		Lines[size_t(element)] = now;
		changed = true;
	}
	return changed;
}
