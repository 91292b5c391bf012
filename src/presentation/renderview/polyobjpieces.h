// The polyobjects' render pieces: each outline cut along the BSP partitions into the parts that
// stand in each subsector, and the small BSPs that order them against the subsectors' own segs.
// The presentation's own: the frame cuts them before drawing and the simulation neither writes
// nor reads them; a polyobject's ShapeStamp tells when its pieces are out of date.
#pragma once

#include <cstdint>

#include "framework/utility/dynarray.h"
#include "simulation/records/mapgeometry.h"

struct FLevelLocals;
struct FPolyBSP;
struct FPolySeg;
struct Polyobj;
struct Subsector;

// The part of one polyobject's outline that lies in one subsector.
struct FPolyPiece
{
	const Polyobj *poly = nullptr;
	FPolyPiece *pnext = nullptr, *pprev = nullptr; // the subsector's list
	Subsector *subsector = nullptr;
	FPolyPiece *snext = nullptr; // the polyobject's list
	TDynArray<FPolySeg> segs;
};

// The child boxes of a level's nodes as the drawing sees them: each grown to take in the
// polyobject pieces cut below it. The view's copy, so that a frame leaves the level's nodes as
// they were loaded; any other node (a poly BSP's own) answers with its own boxes.
class FNodeBoxes
{
public:
	const float *ChildBox(const BspNode *node, int child) const
	{
		const uintptr_t at = uintptr_t(node) - uintptr_t(First);
		if (at < uintptr_t(Count) * sizeof(BspNode)) return Boxes[unsigned(at / sizeof(BspNode))].bbox[child];
		return node->bbox[child];
	}

private:
	friend class FPolyobjPieces;
	friend struct FPolyPieceCutter;
	struct FChildBoxes
	{
		float bbox[2][4];
	};
	const BspNode *First = nullptr;
	unsigned Count = 0;
	int32_t RootPartition[4] = {};
	TDynArray<FChildBoxes> Boxes;
};

class FPolyobjPieces
{
public:
	~FPolyobjPieces();

	// Throws away the pieces of every polyobject whose shape changed since they were cut (the
	// poly BSPs of the subsectors they stood in then asking for a rebuild), and with `cut`
	// cuts those without pieces, growing the view's node boxes to cover them. Lists of another
	// level are dropped without touching either level.
	void Update(FLevelLocals *level, bool cut);
	// Cuts one polyobject's pieces again, whether or not its shape changed.
	void Cut(FLevelLocals *level, Polyobj *po);
	// Lists of no level.
	void Forget();

	// The first piece standing in the level's subsector; null for none or for a level the
	// pieces were not cut for.
	const FPolyPiece *InSubsector(const FLevelLocals *level, const Subsector *sub) const;
	// The first piece of the polyobject; null for none.
	const FPolyPiece *OfPolyobj(const FLevelLocals *level, const Polyobj *po) const;
	// The segs of each piece in the subsector, in list order, for its poly BSP.
	void SegsInSubsector(const FLevelLocals *level, const Subsector *sub,
	                     TDynArray<const TDynArray<FPolySeg> *> &out) const;

	// The poly BSP of the level's subsector (its own segs and the pieces standing in it), built
	// again when pieces entered or left it since; null for a subsector of another level. A renderer with
	// threads calls it under a lock of its own: the builder is shared.
	FPolyBSP *UpToDatePolyBSP(FLevelLocals *level, Subsector *sub);
	// The poly BSP last built for the subsector, up to date or not; null when none was.
	const FPolyBSP *BuiltPolyBSP(const FLevelLocals *level, const Subsector *sub) const;
	// The node boxes the drawing of the level culls with; null for a level the pieces were not
	// cut for (its nodes' own boxes then hold, with no pieces in them).
	const FNodeBoxes *NodeBoxesFor(const FLevelLocals *level) const;

private:
	bool Holds(const FLevelLocals *level) const;
	void Adopt(FLevelLocals *level);
	void Drop(unsigned poly, bool markBsp);
	void LinkToSubsector(FPolyPiece *piece, Subsector *sub, unsigned poly);
	friend struct FPolyPieceCutter;

	const FLevelLocals *Level = nullptr;
	const void *Subsectors = nullptr;
	unsigned SubsectorCount = 0;
	const void *Polyobjects = nullptr;
	TDynArray<FPolyPiece *> SubsectorHeads;
	TDynArray<FPolyPiece *> PolyHeads;
	TDynArray<uint64_t> CutStamps;       // 0: not cut
	TDynArray<FPolyBSP *> SubsectorBSPs; // built on demand
	FNodeBoxes NodeBoxes;
};

extern FPolyobjPieces PolyobjPieces;
