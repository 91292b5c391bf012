#include "linegeometry.h"

#include "actor.h"
#include "boundingbox.h"
#include "levellocals.h"

namespace
{
	// The difference of two 16.16 values as 32-bit arithmetic gives it.
	int32_t FixedSub(int32_t a, int32_t b)
	{
		return int32_t(uint32_t(a) - uint32_t(b));
	}

	// The node side of the game and render walks: the sign of the cross product's top half.
	// The two 62-bit products can sum past 63 bits, so the sum wraps as the 64-bit hardware sum
	// does rather than overflowing.
	template <class N> int NodeSide(const N *node, int32_t x, int32_t y)
	{
		const uint64_t sum = uint64_t(int64_t(FixedSub(y, node->y)) * node->dx) +
		                     uint64_t(int64_t(FixedSub(node->x, x)) * node->dy);
		return (int64_t(sum) >> 32) > 0 ? 1 : 0;
	}

	// The exact side test of map things: the sign tricks of the classic code, then the
	// products in double precision.
	template <class N> int NodeSideExact(const N *node, int32_t x, int32_t y)
	{
		if (node->dx == 0) return x <= node->x ? node->dy > 0 : node->dy < 0;
		if (node->dy == 0) return y <= node->y ? node->dx < 0 : node->dx > 0;
		const int32_t dx = FixedSub(x, node->x), dy = FixedSub(y, node->y);
		if ((node->dy ^ node->dx ^ dx ^ dy) & INT32_MIN) return ((node->dy ^ dx) & INT32_MIN) != 0;
		const double left = double(node->dy) * dx;
		const double right = double(dy) * node->dx;
		return right >= left ? 1 : 0;
	}

	template <class N, int (*side)(const N *, int32_t, int32_t)>
	Subsector *Walk(const N *node, int32_t x, int32_t y)
	{
		for (;;)
		{
			// Both children are asked for before the side is known: the step down then waits
			// on a load that is already under way.
			__builtin_prefetch(node->children[0]);
			__builtin_prefetch(node->children[1]);
			const void *child = node->children[side(node, x, y)];
			if (BspNode::IsSubsector(child)) return BspNode::ToSubsector(child);
			node = static_cast<const N *>(child);
		}
	}

	// The game walk (by `side`) and the render walk of one point stepped together: the two
	// chains of loads are independent, so each waits while the other's load is under way.
	template <int (*side)(const FWalkNode *, int32_t, int32_t)>
	Subsector *WalkBoth(const FWalkNode *game, const FWalkNode *render, int32_t x, int32_t y,
	                    Subsector *&found)
	{
		for (;;)
		{
			const void *g = game->children[side(game, x, y)];
			const void *r = render->children[NodeSide(render, x, y)];
			if (BspNode::IsSubsector(g))
			{
				found = BspNode::IsSubsector(r)
				            ? BspNode::ToSubsector(r)
				            : Walk<FWalkNode, NodeSide<FWalkNode>>(static_cast<const FWalkNode *>(r), x, y);
				return BspNode::ToSubsector(g);
			}
			if (BspNode::IsSubsector(r))
			{
				found = BspNode::ToSubsector(r);
				return Walk<FWalkNode, side>(static_cast<const FWalkNode *>(g), x, y);
			}
			game = static_cast<const FWalkNode *>(g);
			render = static_cast<const FWalkNode *>(r);
		}
	}

	Subsector *FirstGameSubsector(const FLevelLocals &level)
	{
		if (level.gameSubsectors.Size() > 0) return const_cast<Subsector *>(&level.gameSubsectors[0]);
		if (level.subsectors.Size() > 0) return const_cast<Subsector *>(&level.subsectors[0]);
		return nullptr;
	}
} // namespace

Subsector *FLevelLocals::FindSubsectorAt(double x, double y) const
{
	if (gameHeadNode == nullptr) return FirstGameSubsector(*this);
	if (gameWalkHead != nullptr)
		return Walk<FWalkNode, NodeSide<FWalkNode>>(gameWalkHead, ToFixed(x), ToFixed(y));
	return Walk<BspNode, NodeSide<BspNode>>(gameHeadNode, ToFixed(x), ToFixed(y));
}

Subsector *FLevelLocals::FindRenderSubsectorAt(int32_t x, int32_t y) const
{
	if (nodes.Size() == 0) return subsectors.Size() > 0 ? const_cast<Subsector *>(&subsectors[0]) : nullptr;
	if (renderWalkHead != nullptr) return Walk<FWalkNode, NodeSide<FWalkNode>>(renderWalkHead, x, y);
	return Walk<BspNode, NodeSide<BspNode>>(&nodes[nodes.Size() - 1], x, y);
}

Sector *FLevelLocals::PointInSectorExact(double x, double y) const
{
	const int32_t fx = ToFixed(x), fy = ToFixed(y);
	Subsector *sub = gameHeadNode == nullptr ? FirstGameSubsector(*this)
	                 : gameWalkHead != nullptr
	                     ? Walk<FWalkNode, NodeSideExact<FWalkNode>>(gameWalkHead, fx, fy)
	                     : Walk<BspNode, NodeSideExact<BspNode>>(gameHeadNode, fx, fy);
	return sub != nullptr ? sub->sector : nullptr;
}

Sector *FLevelLocals::PointInSector(double x, double y) const
{
	Subsector *sub = FindSubsectorAt(x, y);
	return sub != nullptr ? sub->sector : nullptr;
}

Subsector *FLevelLocals::FindBothSubsectorsAt(double x, double y, bool exact, Subsector *&render) const
{
	if (gameWalkHead == nullptr || renderWalkHead == nullptr || gameHeadNode == nullptr)
	{
		render = FindRenderSubsectorAt(ToFixed(x), ToFixed(y));
		if (!exact) return FindSubsectorAt(x, y);
		if (gameHeadNode == nullptr) return FirstGameSubsector(*this);
		return Walk<BspNode, NodeSideExact<BspNode>>(gameHeadNode, ToFixed(x), ToFixed(y));
	}
	const int32_t fx = ToFixed(x), fy = ToFixed(y);
	return exact ? WalkBoth<NodeSideExact<FWalkNode>>(gameWalkHead, renderWalkHead, fx, fy, render)
	             : WalkBoth<NodeSide<FWalkNode>>(gameWalkHead, renderWalkHead, fx, fy, render);
}

int ActorOnLineSide(const AActor *actor, const Line *line)
{
	return FLevelLocals::BoxOnLineSide(FBoundingBox(actor->pos.X, actor->pos.Y, actor->radius).Sides(), line);
}
