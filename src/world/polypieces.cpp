// The render pieces of the polyobjects: each outline is cut along the BSP partitions into the
// parts that stand in each subsector, and the BSP's child boxes grow to cover them. Only the
// drawing reads either; the play simulation walks the game nodes by their partitions alone.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <utility>

#include "records/compatflags.h"
#include "records/levellocals.h"
#include "records/polyobj.h"

namespace
{
	// Segs whose ends lie this close to a partition stay on the polyobject's side of it, so a
	// door built flush with its track is not cut along the track.
	constexpr double kFlushDistance = 0.3125;

	// The 16.16 fixed-point form of a coordinate, 64 bits wide: far coordinates neither wrap
	// nor overflow the side test.
	int64_t ToFixed64(double v)
	{
		if (!(v > -1e12)) v = -1e12; // also catches NaN
		if (v > 1e12) v = 1e12;
		return int64_t(v * 65536.0);
	}

	// 1 on the partition's back side, else 0, by the fixed-point rule of the point look-ups.
	int PointSide(const BspNode &node, const DVector2 &p)
	{
		const __int128 sum =
		    __int128(ToFixed64(p.Y) - node.y) * node.dx + __int128(node.x - ToFixed64(p.X)) * node.dy;
		return sum >= (__int128(1) << 32) ? 1 : 0;
	}

	void GrowBox(float *box, const float *by)
	{
		if (by[BOXTOP] > box[BOXTOP]) box[BOXTOP] = by[BOXTOP];
		if (by[BOXRIGHT] > box[BOXRIGHT]) box[BOXRIGHT] = by[BOXRIGHT];
		if (by[BOXBOTTOM] < box[BOXBOTTOM]) box[BOXBOTTOM] = by[BOXBOTTOM];
		if (by[BOXLEFT] < box[BOXLEFT]) box[BOXLEFT] = by[BOXLEFT];
	}

	void LinkToSubsector(FPolyPiece *piece, Subsector *sub)
	{
		piece->subsector = sub;
		piece->pprev = nullptr;
		piece->pnext = sub->polys;
		if (sub->polys != nullptr) sub->polys->pprev = piece;
		sub->polys = piece;
		piece->snext = piece->poly->subsectorlinks;
		piece->poly->subsectorlinks = piece;
	}

	// What is left to do, kept on an explicit stack: a deep tree cannot exhaust the call stack.
	// A split job takes a piece down one child; a grow job widens a box by a child's box once
	// everything below that child is done.
	struct FPieceJob
	{
		FPolyPiece *piece; // null: a grow job
		void *child;
		float *box;
		const float *by;
	};

	// Scratch lists of every split, front (0) and back (1).
	TDynArray<FPolySeg> SplitLists[2];
	TDynArray<FPieceJob> Jobs;

	// The whole outline as one piece: a seg per side, in the side's own direction.
	FPolyPiece *NewPolyPiece(Polyobj *po)
	{
		auto *piece = new FPolyPiece;
		piece->poly = po;
		for (Side *side : po->Sidedefs)
		{
			const Line *line = side->linedef;
			const bool front = line->sidedef[0] == side;
			piece->segs.Push({front ? line->v1->p : line->v2->p, front ? line->v2->p : line->v1->p, side});
		}
		return piece;
	}

	// Where each seg of a piece goes at one partition: 0 or 1 wholly to that side, 2 cut in two.
	TDynArray<uint8_t> SegSides;

	// Classifies the segs at the partition into SegSides; returns the side all of them go to, or
	// -1 when they do not all go one way.
	int ClassifySegs(const TDynArray<FPolySeg> &segs, const BspNode &node, int centerSide)
	{
		const double px = node.x / 65536.0, py = node.y / 65536.0;
		const double dx = node.dx / 65536.0, dy = node.dy / 65536.0;
		const double length = node.len > 0 ? double(node.len) : std::sqrt(dx * dx + dy * dy);
		// Distance from the partition no more than the flush distance, without the division.
		const double flush = kFlushDistance * length;
		auto isNear = [&](const DVector2 &p)
		{ return length > 0 && std::fabs(-dy * (p.X - px) + dx * (p.Y - py)) <= flush; };
		SegSides.Resize(segs.Size());
		int all = -2;
		for (unsigned i = 0; i < segs.Size(); i++)
		{
			const FPolySeg &seg = segs[i];
			const bool near1 = isNear(seg.start);
			const bool near2 = isNear(seg.end);
			int side;
			if (near1 && near2)
				side = centerSide;
			else if (near1)
				side = PointSide(node, seg.end);
			else
			{
				const int side1 = PointSide(node, seg.start);
				side = near2 || side1 == PointSide(node, seg.end) ? side1 : 2;
			}
			SegSides[i] = uint8_t(side);
			if (all == -2)
				all = side;
			else if (all != side)
				all = -1;
		}
		return all == 2 ? -1 : all;
	}

	void SplitSegs(const TDynArray<FPolySeg> &segs, const BspNode &node)
	{
		const double px = node.x / 65536.0, py = node.y / 65536.0;
		const double dx = node.dx / 65536.0, dy = node.dy / 65536.0;
		for (unsigned i = 0; i < segs.Size(); i++)
		{
			const FPolySeg &seg = segs[i];
			if (SegSides[i] != 2)
			{
				SplitLists[SegSides[i]].Push(seg);
				continue;
			}
			const int side1 = PointSide(node, seg.start);
			const double x1 = seg.start.X, y1 = seg.start.Y, x2 = seg.end.X, y2 = seg.end.Y;
			const double den = (x2 - x1) * dy - (y2 - y1) * dx;
			const double t = den != 0 ? ((px - x1) * dy + (y1 - py) * dx) / den : -1;
			if (!(t >= 0 && t <= 1))
			{
				SplitLists[side1].Push(seg);
				continue;
			}
			const DVector2 cut(x1 + t * (x2 - x1), y1 + t * (y2 - y1));
			SplitLists[side1].Push({seg.start, cut, seg.side});
			SplitLists[1 - side1].Push({cut, seg.end, seg.side});
		}
	}

	void LinkLeaf(FPolyPiece *piece, Subsector *sub, float *box)
	{
		LinkToSubsector(piece, sub);
		float extent[4] = {-FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX};
		for (const FPolySeg &seg : piece->segs)
		{
			for (const DVector2 &p : {seg.start, seg.end})
			{
				const float fx = float(p.X), fy = float(p.Y);
				if (fy > extent[BOXTOP]) extent[BOXTOP] = fy;
				if (fy < extent[BOXBOTTOM]) extent[BOXBOTTOM] = fy;
				if (fx < extent[BOXLEFT]) extent[BOXLEFT] = fx;
				if (fx > extent[BOXRIGHT]) extent[BOXRIGHT] = fx;
			}
		}
		GrowBox(box, extent);
	}

	void SplitPolyPiece(FPolyPiece *first, void *head, float *box)
	{
		Jobs.Clear();
		Jobs.Push({first, head, box, nullptr});
		while (Jobs.Size() > 0)
		{
			const FPieceJob job = Jobs.Last();
			Jobs.Pop();
			if (job.piece == nullptr)
			{
				GrowBox(job.box, job.by);
				continue;
			}
			if (job.child == nullptr)
			{
				delete job.piece; // a broken tree: nowhere to stand
				continue;
			}
			if (BspNode::IsSubsector(job.child))
			{
				LinkLeaf(job.piece, BspNode::ToSubsector(job.child), job.box);
				continue;
			}
			BspNode &node = *static_cast<BspNode *>(job.child);
			FPolyPiece *piece = job.piece;
			int child = ClassifySegs(piece->segs, node, PointSide(node, piece->poly->CenterSpot));
			if (child < 0)
			{
				SplitLists[0].Clear();
				SplitLists[1].Clear();
				SplitSegs(piece->segs, node);
				if (SplitLists[1].Size() == 0 || SplitLists[0].Size() == 0)
				{
					child = SplitLists[1].Size() == 0 ? 0 : 1;
					std::swap(piece->segs, SplitLists[child]);
				}
			}
			if (child >= 0)
			{
				Jobs.Push({nullptr, nullptr, job.box, node.bbox[child]});
				Jobs.Push({piece, node.children[child], node.bbox[child], nullptr});
				continue;
			}
			auto *back = new FPolyPiece;
			back->poly = piece->poly;
			std::swap(back->segs, SplitLists[1]);
			std::swap(piece->segs, SplitLists[0]);
			// Popped in reverse: the back piece goes down child 1 first, then the front piece
			// down child 0, then the caller's box takes in both children's.
			Jobs.Push({nullptr, nullptr, job.box, node.bbox[0]});
			Jobs.Push({nullptr, nullptr, job.box, node.bbox[1]});
			Jobs.Push({piece, node.children[0], node.bbox[0], nullptr});
			Jobs.Push({back, node.children[1], node.bbox[1], nullptr});
		}
	}
} // namespace

void Polyobj::CreatePieces()
{
	if (Sidedefs.Size() == 0 || Level == nullptr) return;
	FPolyPiece *piece = NewPolyPiece(this);
	if ((Level->compatflags & COMPATF_POLYOBJ) && CenterSubsector != nullptr)
	{
		LinkToSubsector(piece, CenterSubsector);
		return;
	}
	if (Level->nodes.Size() == 0)
	{
		if (Level->subsectors.Size() > 0)
			LinkToSubsector(piece, &Level->subsectors[0]);
		else
			delete piece;
		return;
	}
	float dummy[4] = {-FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX};
	SplitPolyPiece(piece, &Level->nodes.Last(), dummy);
}

void FLevelLocals::LinkPolyobjPieces()
{
	for (Polyobj &po : Polyobjects)
		if (po.subsectorlinks == nullptr) po.CreatePieces();
}
