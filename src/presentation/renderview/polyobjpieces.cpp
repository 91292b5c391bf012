// The polyobjects' render pieces (polyobjpieces.h): each outline is cut along the BSP partitions
// into the parts that stand in each subsector, and the view's copy of the nodes' child boxes
// grows to cover them. Only the drawing reads either.
#include "presentation/renderview/polyobjpieces.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "simulation/maploading/polybsp.h"
#include "simulation/records/compatflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/polyobj.h"

FPolyobjPieces PolyobjPieces;

struct FPolyPieceCutter
{
	static void Link(FPolyobjPieces &store, FPolyPiece *piece, Subsector *sub, unsigned poly)
	{
		store.LinkToSubsector(piece, sub, poly);
	}
	// The store's growing copy of a level node's child box.
	static float *Box(FPolyobjPieces &store, const BspNode &node, int child)
	{
		return store.NodeBoxes.Boxes[unsigned(&node - store.NodeBoxes.First)].bbox[child];
	}
};

namespace
{
	// Where the pieces being cut go: the store and the polyobject's index in it.
	FPolyobjPieces *CutStore = nullptr;
	unsigned CutPoly = 0;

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
		FPolyPieceCutter::Link(*CutStore, piece, sub, CutPoly);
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
	FPolyPiece *NewPolyPiece(const Polyobj *po)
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
				float *box = FPolyPieceCutter::Box(*CutStore, node, child);
				Jobs.Push({nullptr, nullptr, job.box, box});
				Jobs.Push({piece, node.children[child], box, nullptr});
				continue;
			}
			auto *back = new FPolyPiece;
			back->poly = piece->poly;
			std::swap(back->segs, SplitLists[1]);
			std::swap(piece->segs, SplitLists[0]);
			// Popped in reverse: the back piece goes down child 1 first, then the front piece
			// down child 0, then the caller's box takes in both children's.
			float *front = FPolyPieceCutter::Box(*CutStore, node, 0);
			float *rear = FPolyPieceCutter::Box(*CutStore, node, 1);
			Jobs.Push({nullptr, nullptr, job.box, front});
			Jobs.Push({nullptr, nullptr, job.box, rear});
			Jobs.Push({piece, node.children[0], front, nullptr});
			Jobs.Push({back, node.children[1], rear, nullptr});
		}
	}
} // namespace

namespace
{
	// The whole outline cut into the lists of CutStore.
	void CutPolyobj(FLevelLocals *level, Polyobj &po)
	{
		if (po.Sidedefs.Size() == 0 || po.Level == nullptr) return;
		FPolyPiece *piece = NewPolyPiece(&po);
		if ((level->compatflags & COMPATF_POLYOBJ) && po.CenterSubsector != nullptr)
		{
			LinkToSubsector(piece, po.CenterSubsector);
			return;
		}
		if (level->nodes.Size() == 0)
		{
			if (level->subsectors.Size() > 0)
				LinkToSubsector(piece, &level->subsectors[0]);
			else
				delete piece;
			return;
		}
		float dummy[4] = {-FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX};
		SplitPolyPiece(piece, &level->nodes.Last(), dummy);
	}
} // namespace

namespace
{
	// The index of a subsector in the array at `base`; `count` for one elsewhere (a poly BSP's
	// own leaf, say).
	unsigned IndexIn(const void *base, unsigned count, const Subsector *sub)
	{
		const auto at = reinterpret_cast<uintptr_t>(sub), from = reinterpret_cast<uintptr_t>(base);
		if (sub == nullptr || at < from || (at - from) % sizeof(Subsector) != 0) return count;
		const uintptr_t index = (at - from) / sizeof(Subsector);
		return index < count ? unsigned(index) : count;
	}
} // namespace

FPolyobjPieces::~FPolyobjPieces()
{
	Forget();
}

bool FPolyobjPieces::Holds(const FLevelLocals *level) const
{
	if (level == nullptr || level != Level || level->subsectors.Data() != Subsectors ||
	    level->subsectors.Size() != SubsectorCount || level->Polyobjects.Data() != Polyobjects ||
	    level->Polyobjects.Size() != PolyHeads.Size() || level->nodes.Data() != NodeBoxes.First ||
	    level->nodes.Size() != NodeBoxes.Count)
		return false;
	// Another map loaded into the same places: the root's partition tells it from the one the
	// boxes were copied from.
	if (NodeBoxes.Count == 0) return true;
	const BspNode &root = level->nodes.Last();
	const int32_t *was = NodeBoxes.RootPartition;
	return root.x == was[0] && root.y == was[1] && root.dx == was[2] && root.dy == was[3];
}

void FPolyobjPieces::Forget()
{
	// Another level's records may be gone: only the store's own pieces are touched.
	for (FPolyPiece *head : PolyHeads)
		while (FPolyPiece *piece = head)
		{
			head = piece->snext;
			delete piece;
		}
	Level = nullptr;
	Subsectors = nullptr;
	SubsectorCount = 0;
	Polyobjects = nullptr;
	SubsectorHeads.Clear();
	PolyHeads.Clear();
	CutStamps.Clear();
	for (FPolyBSP *bsp : SubsectorBSPs)
		delete bsp;
	SubsectorBSPs.Clear();
	NodeBoxes.First = nullptr;
	NodeBoxes.Count = 0;
	NodeBoxes.Boxes.Clear();
}

void FPolyobjPieces::Adopt(FLevelLocals *level)
{
	Forget();
	Level = level;
	Subsectors = level->subsectors.Data();
	SubsectorCount = level->subsectors.Size();
	Polyobjects = level->Polyobjects.Data();
	SubsectorHeads.Resize(SubsectorCount);
	for (FPolyPiece *&head : SubsectorHeads)
		head = nullptr;
	SubsectorBSPs.Resize(SubsectorCount);
	for (FPolyBSP *&bsp : SubsectorBSPs)
		bsp = nullptr;
	NodeBoxes.First = level->nodes.Data();
	NodeBoxes.Count = level->nodes.Size();
	NodeBoxes.Boxes.Resize(NodeBoxes.Count);
	for (unsigned i = 0; i < NodeBoxes.Count; i++)
		memcpy(NodeBoxes.Boxes[i].bbox, level->nodes[i].bbox, sizeof(level->nodes[i].bbox));
	if (NodeBoxes.Count > 0)
	{
		const BspNode &root = level->nodes.Last();
		NodeBoxes.RootPartition[0] = root.x;
		NodeBoxes.RootPartition[1] = root.y;
		NodeBoxes.RootPartition[2] = root.dx;
		NodeBoxes.RootPartition[3] = root.dy;
	}
	PolyHeads.Resize(level->Polyobjects.Size());
	CutStamps.Resize(level->Polyobjects.Size());
	for (unsigned i = 0; i < PolyHeads.Size(); i++)
	{
		PolyHeads[i] = nullptr;
		CutStamps[i] = 0;
	}
}

void FPolyobjPieces::LinkToSubsector(FPolyPiece *piece, Subsector *sub, unsigned poly)
{
	const unsigned s = IndexIn(Subsectors, SubsectorCount, sub);
	if (s >= SubsectorCount)
	{
		delete piece;
		return;
	}
	// A poly BSP built before this piece came holds none of it.
	if (SubsectorBSPs[s] != nullptr) SubsectorBSPs[s]->dirty = true;
	piece->subsector = sub;
	piece->pprev = nullptr;
	piece->pnext = SubsectorHeads[s];
	if (piece->pnext != nullptr) piece->pnext->pprev = piece;
	SubsectorHeads[s] = piece;
	piece->snext = PolyHeads[poly];
	PolyHeads[poly] = piece;
}

void FPolyobjPieces::Drop(unsigned poly, bool markBsp)
{
	while (FPolyPiece *piece = PolyHeads[poly])
	{
		PolyHeads[poly] = piece->snext;
		if (piece->pnext != nullptr) piece->pnext->pprev = piece->pprev;
		const unsigned s = IndexIn(Subsectors, SubsectorCount, piece->subsector);
		if (piece->pprev != nullptr)
			piece->pprev->pnext = piece->pnext;
		else
			SubsectorHeads[s] = piece->pnext;
		if (markBsp && s < SubsectorCount && SubsectorBSPs[s] != nullptr) SubsectorBSPs[s]->dirty = true;
		delete piece;
	}
	CutStamps[poly] = 0;
}

void FPolyobjPieces::Cut(FLevelLocals *level, Polyobj *po)
{
	if (level == nullptr || po == nullptr) return;
	if (!Holds(level)) Adopt(level);
	const unsigned index = unsigned(po - level->Polyobjects.Data());
	if (index >= PolyHeads.Size()) return;
	Drop(index, true);
	CutStore = this;
	CutPoly = index;
	CutPolyobj(level, *po);
	CutStore = nullptr;
	CutStamps[index] = po->ShapeStamp;
}

void FPolyobjPieces::Update(FLevelLocals *level, bool cut)
{
	if (level == nullptr) return;
	if (!Holds(level)) Adopt(level);
	// All the out-of-date pieces go before any are cut, so that each subsector's list is in
	// the order the polyobjects are cut.
	for (unsigned i = 0; i < PolyHeads.Size(); i++)
		if (CutStamps[i] != 0 && CutStamps[i] != level->Polyobjects[i].ShapeStamp) Drop(i, true);
	if (!cut) return;
	for (unsigned i = 0; i < PolyHeads.Size(); i++)
		if (CutStamps[i] == 0) Cut(level, &level->Polyobjects[i]);
}

const FPolyPiece *FPolyobjPieces::InSubsector(const FLevelLocals *level, const Subsector *sub) const
{
	if (!Holds(level)) return nullptr;
	const unsigned s = IndexIn(Subsectors, SubsectorCount, sub);
	return s < SubsectorCount ? SubsectorHeads[s] : nullptr;
}

const FPolyPiece *FPolyobjPieces::OfPolyobj(const FLevelLocals *level, const Polyobj *po) const
{
	if (!Holds(level) || po == nullptr) return nullptr;
	const unsigned index = unsigned(po - level->Polyobjects.Data());
	return index < PolyHeads.Size() ? PolyHeads[index] : nullptr;
}

FPolyBSP *FPolyobjPieces::UpToDatePolyBSP(FLevelLocals *level, Subsector *sub)
{
	if (!Holds(level)) return nullptr;
	const unsigned s = IndexIn(Subsectors, SubsectorCount, sub);
	if (s >= SubsectorCount) return nullptr;
	FPolyBSP *&bsp = SubsectorBSPs[s];
	if (bsp == nullptr || bsp->dirty)
	{
		if (bsp == nullptr) bsp = new FPolyBSP;
		TDynArray<const TDynArray<FPolySeg> *> pieces;
		SegsInSubsector(level, sub, pieces);
		BuildSubsectorPolyBSP(level, sub, pieces, *bsp);
	}
	return bsp;
}

const FNodeBoxes *FPolyobjPieces::NodeBoxesFor(const FLevelLocals *level) const
{
	return Holds(level) ? &NodeBoxes : nullptr;
}

const FPolyBSP *FPolyobjPieces::BuiltPolyBSP(const FLevelLocals *level, const Subsector *sub) const
{
	if (!Holds(level)) return nullptr;
	const unsigned s = IndexIn(Subsectors, SubsectorCount, sub);
	return s < SubsectorCount ? SubsectorBSPs[s] : nullptr;
}

void FPolyobjPieces::SegsInSubsector(const FLevelLocals *level, const Subsector *sub,
                                     TDynArray<const TDynArray<FPolySeg> *> &out) const
{
	out.Clear();
	for (const FPolyPiece *piece = InSubsector(level, sub); piece != nullptr; piece = piece->pnext)
		out.Push(&piece->segs);
}
