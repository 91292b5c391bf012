// Shadows of dynamic lights: the level's lines in a bounding-box tree, traced in 2D on the CPU
// (does a light reach a point?) and on the GPU, where the render device's shadow-map pass casts
// rays from each shadow-casting light into one row of the shadow map. `ShadowMap` gathers the
// lights of a frame and hands them, with the tree, to the device.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/utility/dynarray.h"

class DFrameBuffer;

namespace hwrenderer
{

	// 32 bytes, as the shadow-map pass reads it: a leaf holds one line, an interior node -1.
	struct AABBTreeNode
	{
		float MinX, MinY, MaxX, MaxY;
		int32_t LeftIndex, RightIndex;
		int32_t LineIndex;
		int32_t Padding;
	};
	static_assert(sizeof(AABBTreeNode) == 32);

	// 16 bytes: a line's start and its direction to the end.
	struct AABBTreeLine
	{
		float X, Y, DX, DY;
	};
	static_assert(sizeof(AABBTreeLine) == 16);

	// The tree over a level's lines; the root is the last node. The nodes and lines from
	// `DynamicStartNode` and `DynamicStartLine` on may move (polyobjects), and only they are
	// uploaded again when `Update` reports a change.
	class LevelAABBTree
	{
	public:
		// Whether any node or line changed since the last call.
		virtual bool Update() = 0;
		virtual ~LevelAABBTree() = default;

		// The fraction of the way from start to end at which the nearest line blocks it, 1 when none
		// does (or the way is shorter than one unit).
		double TraceSegment(double startX, double startY, double endX, double endY) const;
		// The most nodes on a way from the root down to a leaf (1 for a lone leaf, 0 for no tree).
		int32_t Depth() const;
		// The nodes from the leaf holding `line` up to `node`, leaf first; empty when the line is
		// not below that node.
		std::vector<int32_t> PathToLine(int32_t line, int32_t node) const;

		static bool SegmentTouchesBox(double sx, double sy, double ex, double ey, const AABBTreeNode &box);
		// The fraction along (start, start + d) where it crosses the line, 1 when it does not or
		// only at its start.
		static double SegmentHitsLine(double sx, double sy, double dx, double dy, const AABBTreeLine &line);

		int32_t RootIndex() const { return int32_t(Nodes.Size()) - 1; }
		// The tree over `lines` anew: each half of the lines by their centres along the wider side of
		// the centres' box, children before their parent.
		void BuildFromLines(const std::vector<AABBTreeLine> &lines);

		TDynArray<AABBTreeNode> Nodes;
		TDynArray<AABBTreeLine> Lines;
		int32_t DynamicStartNode = 0;
		int32_t DynamicStartLine = 0;

	protected:
		// The subtree over the lines `order[begin..end)` names, appended to the nodes; its root's
		// index.
		int32_t BuildNode(std::vector<int32_t> &order, size_t begin, size_t end);
	};

} // namespace hwrenderer

// The light slots of the shadow map: at most this many lights a frame cast shadows; a light
// without a slot carries this number.
constexpr int ShadowMapLightSlots = 1024;
// The deepest tree the GPU walk opens whole: StackSize in shaders/pp/shadowmap.fp, one entry a
// level. The balanced build stays far below it.
constexpr int ShadowMapTreeMaxDepth = 64;

class ShadowMap
{
public:
	explicit ShadowMap(DFrameBuffer *device) : Device(device) {}
	virtual ~ShadowMap() = default;

	// A tree other than the current one is uploaded whole by the next frame. One deeper than
	// `ShadowMapTreeMaxDepth` is refused with a message: the map then holds no tree.
	void SetTree(hwrenderer::LevelAABBTree *tree);
	void SetCollectLights(std::function<void()> callback) { CollectLights = std::move(callback); }
	// Once a frame for the screen's view: the callback fills the 1024 light entries (x, y,
	// height, radius), the device uploads them with the tree and draws the shadow map.
	void UploadFrame();
	// Whether nothing of the tree stands between the light and the point (always with no tree
	// or with shadows off).
	bool IsLit(double lightX, double lightY, double pointX, double pointY) const;

	hwrenderer::LevelAABBTree *GetTree() const { return Tree; }
	bool HasNewTree() const { return NewTree; }
	int32_t NodesCount() const { return Tree != nullptr ? int32_t(Tree->Nodes.Size()) : 0; }

	DFrameBuffer *Device;
	// 4 floats a slot: x, y, height, radius.
	TDynArray<float> Lights;

private:
	hwrenderer::LevelAABBTree *Tree = nullptr;
	hwrenderer::LevelAABBTree *RefusedTree = nullptr;
	bool NewTree = false;
	std::function<void()> CollectLights;
};
