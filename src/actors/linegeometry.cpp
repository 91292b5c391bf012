#include "linegeometry.h"

#include <cmath>

#include "levellocals.h"

int32_t WrapToInt32Slow(double v, double scale)
{
	double t = std::trunc(v * scale);
	if (!std::isfinite(t)) return INT32_MIN;
	t = std::fmod(t, 4294967296.0);
	if (t < 0) t += 4294967296.0;
	return int32_t(uint32_t(t));
}

int PointOnLineSidePrecise(double x, double y, const Line *line)
{
	const DVector2 &v1 = line->v1->p;
	return (y - v1.Y) * line->delta.X + (v1.X - x) * line->delta.Y > 1.0 / 65536 ? 1 : 0;
}

int PointOnLineSideClassic(double x, double y, const Line *line)
{
	const DVector2 &v1 = line->v1->p;
	const DVector2 &delta = line->delta;
	if (delta.X == 0) return x <= v1.X ? delta.Y > 0 : delta.Y < 0;
	if (delta.Y == 0) return y <= v1.Y ? delta.X < 0 : delta.X > 0;
	const int32_t dx = WrapToInt32(x - v1.X, 65536.0), dy = WrapToInt32(y - v1.Y, 65536.0);
	const int32_t ldx = WrapToInt32(delta.X, 256.0), ldy = WrapToInt32(delta.Y, 256.0);
	const int32_t left = int32_t((int64_t(ldy) * dx) >> 16);
	const int32_t right = int32_t((int64_t(dy) * ldx) >> 16);
	return right < left ? 0 : 1;
}

int FLevelLocals::BoxOnLineSide(const double box[4], const Line *line)
{
	const DVector2 &v1 = line->v1->p;
	const DVector2 &delta = line->delta;
	int p1, p2;
	if (delta.X == 0)
	{
		p1 = box[BOXRIGHT] < v1.X;
		p2 = box[BOXLEFT] < v1.X;
		if (delta.Y < 0)
		{
			p1 ^= 1;
			p2 ^= 1;
		}
	}
	else if (delta.Y == 0)
	{
		p1 = box[BOXTOP] > v1.Y;
		p2 = box[BOXBOTTOM] > v1.Y;
		if (delta.X < 0)
		{
			p1 ^= 1;
			p2 ^= 1;
		}
	}
	else if (delta.X * delta.Y >= 0)
	{
		p1 = PointOnLineSide(box[BOXLEFT], box[BOXTOP], line);
		p2 = PointOnLineSide(box[BOXRIGHT], box[BOXBOTTOM], line);
	}
	else
	{
		p1 = PointOnLineSide(box[BOXRIGHT], box[BOXTOP], line);
		p2 = PointOnLineSide(box[BOXLEFT], box[BOXBOTTOM], line);
	}
	return p1 == p2 ? p1 : -1;
}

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
	int NodeSide(const BspNode *node, int32_t x, int32_t y)
	{
		const uint64_t sum = uint64_t(int64_t(FixedSub(y, node->y)) * node->dx) +
		                     uint64_t(int64_t(FixedSub(node->x, x)) * node->dy);
		return (int64_t(sum) >> 32) > 0 ? 1 : 0;
	}

	// The exact side test of map things: the sign tricks of the classic code, then the
	// products in double precision.
	int NodeSideExact(const BspNode *node, int32_t x, int32_t y)
	{
		if (node->dx == 0) return x <= node->x ? node->dy > 0 : node->dy < 0;
		if (node->dy == 0) return y <= node->y ? node->dx < 0 : node->dx > 0;
		const int32_t dx = FixedSub(x, node->x), dy = FixedSub(y, node->y);
		if ((node->dy ^ node->dx ^ dx ^ dy) & INT32_MIN) return ((node->dy ^ dx) & INT32_MIN) != 0;
		const double left = double(node->dy) * dx;
		const double right = double(dy) * node->dx;
		return right >= left ? 1 : 0;
	}

	template <int (*side)(const BspNode *, int32_t, int32_t)>
	Subsector *Walk(const BspNode *node, int32_t x, int32_t y)
	{
		for (;;)
		{
			// Both children are asked for before the side is known: the step down then waits
			// on a load that is already under way.
			__builtin_prefetch(node->children[0]);
			__builtin_prefetch(node->children[1]);
			void *child = node->children[side(node, x, y)];
			if (BspNode::IsSubsector(child)) return BspNode::ToSubsector(child);
			node = static_cast<const BspNode *>(child);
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
	return Walk<NodeSide>(gameHeadNode, ToFixed(x), ToFixed(y));
}

Subsector *FLevelLocals::FindRenderSubsectorAt(int32_t x, int32_t y) const
{
	if (nodes.Size() == 0) return subsectors.Size() > 0 ? const_cast<Subsector *>(&subsectors[0]) : nullptr;
	return Walk<NodeSide>(&nodes[nodes.Size() - 1], x, y);
}

Sector *FLevelLocals::PointInSectorExact(double x, double y) const
{
	Subsector *sub = gameHeadNode != nullptr ? Walk<NodeSideExact>(gameHeadNode, ToFixed(x), ToFixed(y))
	                                         : FirstGameSubsector(*this);
	return sub != nullptr ? sub->sector : nullptr;
}

Sector *FLevelLocals::PointInSector(double x, double y) const
{
	Subsector *sub = FindSubsectorAt(x, y);
	return sub != nullptr ? sub->sector : nullptr;
}
