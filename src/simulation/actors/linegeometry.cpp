#include "simulation/actors/linegeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "simulation/records/actor.h"
#include "simulation/records/boundingbox.h"
#include "simulation/records/levellocals.h"
#include "framework/scriptruntime/vm/nativebinder.h"

namespace
{
	// The difference of two 16.16 values as 32-bit arithmetic gives it.
	int32_t FixedSub(int32_t a, int32_t b)
	{
		return int32_t(uint32_t(a) - uint32_t(b));
	}

	// The node side of the game and render walks (the walk grids are built with the same test).
	template <class N> int NodeSide(const N *node, int32_t x, int32_t y)
	{
		return WalkNodeSide(node, x, y);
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

	// The plain walk of a compact tree from the grid square's start.
	Subsector *WalkFromGrid(const FWalkGrid &grid, const FWalkNode *head, int32_t x, int32_t y)
	{
		const void *start = grid.StartFor(head, x, y);
		if (BspNode::IsSubsector(start)) return BspNode::ToSubsector(start);
		return Walk<FWalkNode, NodeSide<FWalkNode>>(static_cast<const FWalkNode *>(start), x, y);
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
	if (gameWalkHead != nullptr) return WalkFromGrid(gameWalkGrid, gameWalkHead, ToFixed(x), ToFixed(y));
	return Walk<BspNode, NodeSide<BspNode>>(gameHeadNode, ToFixed(x), ToFixed(y));
}

Subsector *FLevelLocals::FindRenderSubsectorAt(int32_t x, int32_t y) const
{
	if (nodes.Size() == 0) return subsectors.Size() > 0 ? const_cast<Subsector *>(&subsectors[0]) : nullptr;
	if (renderWalkHead != nullptr) return WalkFromGrid(renderWalkGrid, renderWalkHead, x, y);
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
	// The grid serves the plain side test only.
	if (exact) return WalkBoth<NodeSideExact<FWalkNode>>(gameWalkHead, renderWalkHead, fx, fy, render);
	const void *game = gameWalkGrid.StartFor(gameWalkHead, fx, fy);
	const void *start = renderWalkGrid.StartFor(renderWalkHead, fx, fy);
	if (BspNode::IsSubsector(game) || BspNode::IsSubsector(start))
	{
		render = BspNode::IsSubsector(start) ? BspNode::ToSubsector(start)
		                                     : WalkFromGrid(renderWalkGrid, renderWalkHead, fx, fy);
		return BspNode::IsSubsector(game) ? BspNode::ToSubsector(game)
		                                  : WalkFromGrid(gameWalkGrid, gameWalkHead, fx, fy);
	}
	return WalkBoth<NodeSide<FWalkNode>>(static_cast<const FWalkNode *>(game),
	                                     static_cast<const FWalkNode *>(start), fx, fy, render);
}

int ActorOnLineSide(const AActor *actor, const Line *line)
{
	return FLevelLocals::BoxOnLineSide(FBoundingBox(actor->pos.X, actor->pos.Y, actor->radius).Sides(), line);
}

void FindRenderSubsectorsAt(const FLevelLocals *level, unsigned count, const int32_t *x, const int32_t *y,
                            Subsector **found)
{
	const FWalkNode *head = level->nodes.Size() > 0 ? level->renderWalkHead : nullptr;
	if (head == nullptr)
	{
		for (unsigned i = 0; i < count; i++)
			found[i] = level->FindRenderSubsectorAt(x[i], y[i]);
		return;
	}
	// Each lane walks one point; a lane that reaches its subsector takes the next point.
	constexpr unsigned Lanes = 8;
	const FWalkNode *at[Lanes];
	unsigned point[Lanes];
	unsigned lanes = 0, next = 0;
	while (lanes < Lanes && next < count)
	{
		at[lanes] = head;
		point[lanes++] = next++;
	}
	while (lanes > 0)
	{
		for (unsigned l = 0; l < lanes;)
		{
			const unsigned p = point[l];
			const void *child = at[l]->children[NodeSide(at[l], x[p], y[p])];
			if (!BspNode::IsSubsector(child))
			{
				at[l++] = static_cast<const FWalkNode *>(child);
				continue;
			}
			found[p] = BspNode::ToSubsector(child);
			if (next < count)
			{
				at[l] = head;
				point[l++] = next++;
			}
			else
			{
				lanes--;
				at[l] = at[lanes];
				point[l] = point[lanes];
			}
		}
	}
}

namespace
{
	// The walk's side test is linear in the point as long as no difference of coordinates
	// wraps: every node origin and every vertex (so every box, which lies within its
	// subsector's vertices) within less than 2^31 of each other on each axis.
	bool TestsAreLinear(const FLevelLocals *level)
	{
		int64_t lo[2] = {INT64_MAX, INT64_MAX}, hi[2] = {INT64_MIN, INT64_MIN};
		auto add = [&](int64_t x, int64_t y)
		{
			lo[0] = std::min(lo[0], x), hi[0] = std::max(hi[0], x);
			lo[1] = std::min(lo[1], y), hi[1] = std::max(hi[1], y);
		};
		for (const FWalkNode &node : level->renderWalkNodes)
			add(node.x, node.y);
		for (const Vertex &v : level->vertexes)
		{
			// A vertex whose fixed form wraps would not be where the walk sees it.
			if (!(std::fabs(v.p.X) < 32767 && std::fabs(v.p.Y) < 32767)) return false;
			add(ToFixed(v.p.X), ToFixed(v.p.Y));
		}
		return hi[0] - lo[0] < INT32_MAX && hi[1] - lo[1] < INT32_MAX;
	}

	void BuildRenderLeafBoxes(FLevelLocals *level)
	{
		const unsigned count = level->subsectors.Size();
		level->RenderLeafBoxes.Clear();
		level->RenderLeafBoxes.Resize(count);
		if (level->renderWalkHead == nullptr || level->nodes.Size() == 0 || !TestsAreLinear(level)) return;
		for (unsigned i = 0; i < count; i++)
		{
			Subsector &ss = level->subsectors[i];
			if (ss.firstline == nullptr || ss.numlines < 3) continue;
			double minx = 1e300, maxx = -1e300, miny = 1e300, maxy = -1e300, cx = 0, cy = 0;
			for (uint32_t s = 0; s < ss.numlines; s++)
			{
				const Vertex *v = ss.firstline[s].v1;
				minx = std::min(minx, v->p.X), maxx = std::max(maxx, v->p.X);
				miny = std::min(miny, v->p.Y), maxy = std::max(maxy, v->p.Y);
				cx += v->p.X, cy += v->p.Y;
			}
			cx /= ss.numlines, cy /= ss.numlines;
			// The largest of a few boxes round the vertices' centre whose corners all lead here.
			for (const double scale : {0.7, 0.45, 0.25, 0.1})
			{
				const double hx = (maxx - minx) * scale / 2, hy = (maxy - miny) * scale / 2;
				FLeafInnerBox box;
				box.x0 = ToFixed(std::max(minx, cx - hx)), box.x1 = ToFixed(std::min(maxx, cx + hx));
				box.y0 = ToFixed(std::max(miny, cy - hy)), box.y1 = ToFixed(std::min(maxy, cy + hy));
				if (box.x0 > box.x1 || box.y0 > box.y1) continue;
				if (level->FindRenderSubsectorAt(box.x0, box.y0) == &ss &&
				    level->FindRenderSubsectorAt(box.x0, box.y1) == &ss &&
				    level->FindRenderSubsectorAt(box.x1, box.y0) == &ss &&
				    level->FindRenderSubsectorAt(box.x1, box.y1) == &ss)
				{
					level->RenderLeafBoxes[i] = box;
					break;
				}
			}
		}
	}
} // namespace

bool InRenderLeafBox(FLevelLocals *level, const Subsector *hint, int32_t x, int32_t y)
{
	if (hint == nullptr) return false;
	const unsigned i = unsigned(hint->subsectornum);
	if (i >= level->subsectors.Size() || &level->subsectors[i] != hint) return false;
	if (level->RenderLeafBoxes.Size() != level->subsectors.Size()) BuildRenderLeafBoxes(level);
	const FLeafInnerBox &box = level->RenderLeafBoxes[i];
	return x >= box.x0 && x <= box.x1 && y >= box.y0 && y <= box.y1;
}

Subsector *FindRenderSubsectorNear(FLevelLocals *level, const Subsector *hint, int32_t x, int32_t y)
{
	if (InRenderLeafBox(level, hint, x, y)) return const_cast<Subsector *>(hint);
	return level->FindRenderSubsectorAt(x, y);
}

// The side tests as script natives of the level.
namespace
{
	int Level_PointOnLineSide(FLevelLocals *, DVector2 pos, TNotNull<Line, "l"> line, bool precise)
	{
		return PointOnLineSide(pos.X, pos.Y, line, precise);
	}
	int Level_BoxOnLineSide(FLevelLocals *, DVector2 pos, double radius, TNotNull<Line, "l"> line)
	{
		return FLevelLocals::BoxOnLineSide(FBoundingBox(pos.X, pos.Y, radius).Sides(), line);
	}
	int Level_ActorOnLineSide(FLevelLocals *, TNotNull<AActor, "mo"> actor, TNotNull<Line, "l"> line)
	{
		return ActorOnLineSide(actor, line);
	}
} // namespace

DEFINE_NATIVE_METHOD(FLevelLocals, PointOnLineSide, Level_PointOnLineSide);
DEFINE_NATIVE_METHOD(FLevelLocals, BoxOnLineSide, Level_BoxOnLineSide);
DEFINE_NATIVE_METHOD(FLevelLocals, ActorOnLineSide, Level_ActorOnLineSide);
