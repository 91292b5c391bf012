#include <cstdint>

#include "levellocals.h"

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
}
