// The polyobject record's geometry: its centre, its nearest point and its blockmap links.
#include "simulation/records/polyobj.h"

#include <limits>

#include "simulation/records/levellocals.h"

Polyobj::Polyobj()
{
	// An inverted box, top and right at the lowest value and bottom and left at the highest, so
	// the first vertex compared replaces all four edges.
	Bounds[BOXTOP] = Bounds[BOXRIGHT] = -3.4028234663852886e38;
	Bounds[BOXBOTTOM] = Bounds[BOXLEFT] = 3.4028234663852886e38;
	MarkShapeChanged();
}

// The plain mean of the vertex positions, not the centre of the area: corners (0,0), (4,0), (4,4),
// (0,4) give (2,2), and extra vertices along one edge pull it that way. Without vertices the
// division is skipped and the centre is (0,0).
void Polyobj::CalcCenter()
{
	DVector2 sum{0, 0};
	for (const Vertex *v : Vertices)
		sum += v->p;
	if (Vertices.Size() > 0)
	{
		sum.X /= double(Vertices.Size());
		sum.Y /= double(Vertices.Size());
	}
	CenterSpot = sum;
}

// The block row or column of a map coordinate, truncated toward zero and kept in int range so
// that a wild coordinate cannot make the conversion undefined.
static int32_t BlockOf(double coord, double origin)
{
	const double cell = (coord - origin) / 128;
	// The negated comparisons also catch a NaN, which fails each comparison and so ends up as
	// INT32_MIN instead of reaching the cast.
	if (!(cell > -2147483648.0)) return INT32_MIN;
	if (!(cell < 2147483647.0)) return INT32_MAX;
	return int32_t(cell);
}

// Needs Level set and the polyobject not linked already: bbox is overwritten here, and
// UnlinkFromBlockmap finds the old cells only through it.
void Polyobj::LinkToBlockmap()
{
	FLevelLocals *level = Level;
	Bounds[BOXTOP] = Bounds[BOXRIGHT] = -3.4028234663852886e38;
	Bounds[BOXBOTTOM] = Bounds[BOXLEFT] = 3.4028234663852886e38;
	for (const Side *side : Sidedefs)
	{
		for (const Vertex *v : {side->linedef->v1, side->linedef->v2})
		{
			if (v->p.X < Bounds[BOXLEFT]) Bounds[BOXLEFT] = v->p.X;
			if (v->p.X > Bounds[BOXRIGHT]) Bounds[BOXRIGHT] = v->p.X;
			if (v->p.Y < Bounds[BOXBOTTOM]) Bounds[BOXBOTTOM] = v->p.Y;
			if (v->p.Y > Bounds[BOXTOP]) Bounds[BOXTOP] = v->p.Y;
		}
	}
	const DVector2 origin = level->blockmapOrigin;
	bbox[BOXTOP] = BlockOf(Bounds[BOXTOP], origin.Y);
	bbox[BOXBOTTOM] = BlockOf(Bounds[BOXBOTTOM], origin.Y);
	bbox[BOXLEFT] = BlockOf(Bounds[BOXLEFT], origin.X);
	bbox[BOXRIGHT] = BlockOf(Bounds[BOXRIGHT], origin.X);
	// With no sides the box stays inverted, so bbox has its bottom above its top and a later
	// unlink visits no cell.
	if (Sidedefs.Size() == 0) return;

	// Only the cells inside the grid: a polyobject partly off the map stays linked where it can.
	const int width = level->blockmapWidth, height = level->blockmapHeight;
	const int y0 = std::max(bbox[BOXBOTTOM], 0), y1 = std::min(bbox[BOXTOP], height - 1);
	const int x0 = std::max(bbox[BOXLEFT], 0), x1 = std::min(bbox[BOXRIGHT], width - 1);
	for (int y = y0; y <= y1; y++)
	{
		for (int x = x0; x <= x1; x++)
		{
			const unsigned index = unsigned(y) * unsigned(width) + unsigned(x);
			if (index >= level->PolyBlockMap.Size()) continue;
			FPolyBlockLink *&head = level->PolyBlockMap[index];
			FPolyBlockLink *link = head;
			if (link == nullptr)
			{
				link = &level->polyBlockLinkPool.emplace_back();
				head = link;
			}
			else
			{
				// Stops at the first emptied entry or at the last one. In a list A, empty, B the
				// empty entry is taken; in A, B a new entry goes behind B.
				while (link->next != nullptr && link->polyobj != nullptr)
					link = link->next;
				if (link->polyobj != nullptr)
				{
					FPolyBlockLink *fresh = &level->polyBlockLinkPool.emplace_back();
					fresh->prev = link;
					link->next = fresh;
					link = fresh;
				}
			}
			link->polyobj = this;
		}
	}
}

// Works from the bbox stored by the last link, not from the vertices, so it still finds the right
// cells after the vertices have moved.
void Polyobj::UnlinkFromBlockmap()
{
	FLevelLocals *level = Level;
	const int width = level->blockmapWidth, height = level->blockmapHeight;
	const int y0 = std::max(bbox[BOXBOTTOM], 0), y1 = std::min(bbox[BOXTOP], height - 1);
	const int x0 = std::max(bbox[BOXLEFT], 0), x1 = std::min(bbox[BOXRIGHT], width - 1);
	for (int y = y0; y <= y1; y++)
	{
		for (int x = x0; x <= x1; x++)
		{
			const unsigned index = unsigned(y) * unsigned(width) + unsigned(x);
			if (index >= level->PolyBlockMap.Size()) continue;
			for (FPolyBlockLink *link = level->PolyBlockMap[index]; link != nullptr; link = link->next)
			{
				if (link->polyobj == this)
				{
					link->polyobj = nullptr;
					// One link call adds a single entry per cell, so the search can end at the
					// first match.
					break;
				}
			}
		}
	}
}

DVector2 Polyobj::ClosestPoint(const DVector2 &pos, Side **side) const
{
	DVector2 best{0, 0};
	double bestDist = std::numeric_limits<double>::infinity();
	Side *bestSide = nullptr;
	for (Side *sd : Sidedefs)
	{
		const Line *line = sd->linedef;
		// A side on the back of its line runs the other way, so the ends are swapped to follow the
		// side's own direction.
		const bool back = line->sidedef[0] != sd;
		const DVector2 v1 = (back ? line->v2 : line->v1)->p;
		const DVector2 v2 = (back ? line->v1 : line->v2)->p;
		const DVector2 d = v2 - v1;
		const double len2 = d.X * d.X + d.Y * d.Y;
		DVector2 p = v1;
		// A line of zero length keeps its start point, which avoids dividing by zero.
		if (len2 > 0)
		{
			// The position along the side, 0 at v1 and 1 at v2, clamped to the ends below. For a
			// side from (0,0) to (10,0) and pos (4,3), u is 0.4, the point (4,0) and the squared
			// distance 9.
			const double u = ((pos.X - v1.X) * d.X + (pos.Y - v1.Y) * d.Y) / len2;
			p = u <= 0 ? v1 : u >= 1 ? v2 : DVector2{v1.X + u * d.X, v1.Y + u * d.Y};
		}
		const double dist = (pos.X - p.X) * (pos.X - p.X) + (pos.Y - p.Y) * (pos.Y - p.Y);
		// Squared distances are enough for comparing; on a tie the earlier side stays.
		if (dist < bestDist)
		{
			bestDist = dist;
			best = p;
			bestSide = sd;
		}
	}
	if (side != nullptr) *side = bestSide;
	return best;
}

Polyobj *FLevelLocals::GetPolyobj(int num)
{
	for (Polyobj &po : Polyobjects)
		if (po.tag == num) return &po;
	return nullptr;
}

// An unknown number counts as not busy.
bool FLevelLocals::IsPolyobjBusy(int num)
{
	const Polyobj *po = GetPolyobj(num);
	return po != nullptr && po->specialdata != nullptr;
}

void Polyobj::MarkShapeChanged()
{
	// Never reused, so a stamp also tells one level's polyobject from the next one's.
	static uint64_t lastStamp = 0;
	// Incremented before use, so the first stamp is 1 and 0 is never handed out.
	ShapeStamp = ++lastStamp;
}
