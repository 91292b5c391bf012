// The node builder: turns a level's lines into a GL-ready BSP (nodes, subsectors closed by seg
// rings, minisegs) while the map loads. The load driver fills an FNodeBuilderInput, constructs the
// builder (which does the whole build) and extracts the result into the level. All builder
// geometry is 16.16 fixed point and every step is ordered, so two builds agree to the bit.
#pragma once

#include <cstdint>

#include "framework/utility/dynarray.h"

struct FLevelLocals;
struct Vertex;
struct Side;
struct Line;
struct Sector;
struct BspNode;
struct Seg;

using fixed_t = int32_t;

// What the caller hands the builder. The builder only reads it; the lines get their new vertex
// addresses from ExtractLevel.
struct FNodeBuilderInput
{
	Vertex *Vertices = nullptr;
	int NumVertices = 0;
	Side *Sides = nullptr;
	int NumSides = 0;
	Line *Lines = nullptr;
	int NumLines = 0;
	fixed_t MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;

	// Fills the bounds from the vertices the lines use. A coordinate the builder's fixed point
	// cannot hold (|value| x 65536 beyond 32 bits) is refused with a recoverable error, so no
	// later step works on wrapped positions.
	void ComputeBounds();
};

// A polyobject start spot or anchor, as the driver found them among the map things.
struct FPolySpot
{
	int polynum;
	fixed_t x, y;
};

class FNodeBuilder
{
public:
	static constexpr uint32_t NONE = 0xffffffffu;

	struct FBuilderVertex
	{
		fixed_t x, y;
		uint32_t FirstFrom; // segs starting here, through nextFromV1
		uint32_t FirstTo;   // segs ending here, through nextToV2
	};

	struct FBuilderSeg
	{
		int v1, v2;
		int sidedef; // -1 for a miniseg
		int linedef; // -1 for a miniseg
		Sector *frontsector, *backsector;
		uint32_t next;
		uint32_t nextFromV1;
		uint32_t nextToV2;
		int containerLoop;
		uint32_t partner;
		uint32_t outputIndex;
		int plane;
		bool alignedWithPlane;
		uint32_t nextInBucket; // plane grouping only
	};

	struct FSplitPlane
	{
		fixed_t x, y, dx, dy;
	};

	// A partition line being rated or applied.
	struct FPartition
	{
		fixed_t x, y, dx, dy;
	};

	// The building form of a node: fixed-point partition and boxes, children as indices (a leaf
	// has bit 31 set).
	struct FBuildNode
	{
		fixed_t x, y, dx, dy;
		fixed_t bbox[2][4];
		uint32_t children[2];
	};

	struct FBuildLeaf
	{
		uint32_t firstSeg; // into LeafSegList
		uint32_t numSegs;
	};

	// Coincident-vertex lookup for a full build.
	class IVertexMap
	{
	public:
		virtual ~IVertexMap() = default;
		virtual int FindOrAddExact(fixed_t x, fixed_t y) = 0;
		virtual int FindOrAddNear(fixed_t x, fixed_t y) = 0;
	};
	class FVertexMap;

	// Builds the whole tree. Throws CRecoverableError on a map it cannot build ("Map is empty.");
	// everything the builder holds is released before the exception leaves, and the level is
	// untouched.
	FNodeBuilder(const FNodeBuilderInput &input, const TDynArray<FPolySpot> &polyStarts,
	             const TDynArray<FPolySpot> &polyAnchors, bool buildGLNodes);
	~FNodeBuilder();
	FNodeBuilder(const FNodeBuilder &) = delete;
	FNodeBuilder &operator=(const FNodeBuilder &) = delete;

	// Replaces the level's vertices, subsectors, nodes and segs with the built ones and points
	// the lines at the new vertices.
	void ExtractLevel(FLevelLocals *level);

	// One entry per map vertex: the builder vertex (and after extraction, the level vertex) it
	// became, -1 when no line uses it. The caller owns the array afterwards.
	TDynArray<int> TakeVertexRemap();

	// Figures for the timing log and the benchmarks.
	unsigned NumSegs() const { return Segs.Size(); }
	unsigned NumNodes() const { return Nodes.Size(); }
	unsigned NumLeaves() const { return Leaves.Size(); }
	// Nodes on the longest path from the root to a leaf.
	unsigned TreeDepth() const { return MaxDepth > 0 ? MaxDepth - 1 : 0; }

	// The deepest tree (nodes from the root to a leaf) the builder accepts; deeper means a map
	// no renderer could walk either, and is refused with a recoverable error instead of growing
	// without bound. Tests lower it to reach the limit with small maps.
	static inline unsigned MaxTreeDepth = 8192;

	// Developer dumps to the log file alone, for a debugger session; no build calls them. The
	// segs of the set that starts at `set` (through their next links), and the split points
	// the last partition recorded.
	void DumpSet(uint32_t set) const;
	void DumpSplitPoints() const;

private:
	// Set-up (nodebuild.cpp)
	void MapLineVertices();
	void CreateSegsFromLines();
	uint32_t AddSeg(int v1, int v2, int sidedef, int linedef, Sector *front, Sector *back);
	void MarkPolyobjectContainers(const TDynArray<FPolySpot> &starts, const TDynArray<FPolySpot> &anchors);
	bool GetPolyobjectBounds(int polynum, fixed_t bbox[4]);
	int MarkSectorLoop(uint32_t seg, int loop);
	void GroupSegsByPlane();

	// The tree (nodebuild_tree.cpp)
	void BuildTree(uint32_t set, uint32_t count);
	uint32_t BuildLeafOrSplit(uint32_t set, uint32_t count, FPartition &part, uint32_t &frontSet,
	                          uint32_t &backSet, uint32_t &frontCount, uint32_t &backCount, fixed_t bbox[4]);
	void GrowBoundsBySeg(fixed_t bbox[4], uint32_t seg) const;
	void PushSet(uint32_t &set, uint32_t seg) { Segs[seg].next = set, set = seg; }
	int ChooseSplitter(uint32_t set, FPartition &part, uint32_t &chosen, int step, bool honour);
	void GatherRateSet(uint32_t set);
	// Rates the gathered set; a rating that cannot end above `mustBeat` (when positive) may stop
	// early and give 0.
	int RateSplitter(const FPartition &part, bool honour, int mustBeat);
	bool NeedsForcedSplit(uint32_t set, FPartition &part, uint32_t &chosen);
	bool FindOverlappingSegs(uint32_t set, FPartition &part, uint32_t &chosen);
	bool ForceSegBehind(uint32_t set, uint32_t seg, uint32_t mate, FPartition &part);
	FPartition PartitionFromSeg(uint32_t seg) const;
	// The line through two points, from the first toward the second. Ends more than 32,767 map
	// units apart in x or y have a difference fixed point cannot hold; the direction is then
	// kept at half its length, which moves the far end by less than a fixed unit. A wrapped
	// difference would name some other line, whose splits never shrink the set.
	static FPartition LineThrough(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2);
	// The same line running the other way, from a point on it.
	static FPartition Reversed(const FPartition &part);
	void PartitionSet(uint32_t set, const FPartition &part, uint32_t chosen, uint32_t &frontSet,
	                  uint32_t &backSet, uint32_t &frontCount, uint32_t &backCount);
	void RecordOnPartition(uint32_t seg, int side1, int side2, const FPartition &part);
	uint32_t CutSeg(uint32_t seg, int vertex, int sideOfV1);
	void UnlinkSegStart(uint32_t seg);
	void UnlinkSegEnd(uint32_t seg);
	double RecordSplitPoint(const FPartition &part, int vertex);
	void SortSplitPoints();
	void CutColinearSegs();
	void AddSplitterMinisegs(const FPartition &part, uint32_t chosen, uint32_t &frontSet, uint32_t &backSet);
	uint32_t FindLoopEntry(double dx, double dy, int vertex, int other);
	uint32_t FindLoopExit(double dx, double dy, int vertex);
	uint32_t NewMiniseg(int v1, int v2, uint32_t partner, uint32_t chosen);
	uint32_t AddLeafSet(uint32_t set, fixed_t bbox[4]);
	// The leaves of a stack split's back set and the nodes above them, on the stack's line;
	// the root (a node, or a leaf with the leaf bit) and its box, and the nodes on its longest path.
	uint32_t BuildStackSubtree(uint32_t set, const FPartition &line, fixed_t bbox[4], unsigned &depth);

	// Output (nodebuild_extract.cpp)
	void MaterializeLeaves();
	uint32_t OutputClosedLeaf(uint32_t leaf, TDynArray<Seg> &out, TDynArray<uint32_t> &outPartners);
	uint32_t OutputFlatLeafPass(uint32_t leaf, bool forward, double lastDot, double upTo, uint32_t &prev,
	                            TDynArray<Seg> &out, TDynArray<uint32_t> &outPartners);
	uint32_t EmitSeg(uint32_t seg, TDynArray<Seg> &out, TDynArray<uint32_t> &outPartners);
	void EmitConnectingSeg(int v1, int v2, TDynArray<Seg> &out, TDynArray<uint32_t> &outPartners);

public:
	// Geometry helpers, exposed for the tests of their edge cases.
	static int PointSide(double px, double py, double x1, double y1, double dx, double dy);
	static int PointSide(fixed_t px, fixed_t py, const FPartition &part)
	{
		return PointSide(px, py, part.x, part.y, part.dx, part.dy);
	}
	static double SplitFraction(const FPartition &part, const FBuilderSeg &seg, const FBuilderVertex *verts);
	static uint32_t VectorAngle(double x, double y);

private:
	int ClassifySeg(const FPartition &part, const FBuilderSeg &seg, int &side1, int &side2) const;
	static int ClassifyEnds(const FPartition &part, fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2,
	                        int &side1, int &side2);
	static double SplitFractionAt(const FPartition &part, double x1, double y1, double x2, double y2);

	// The set being rated, gathered once for all the candidates a search rates: the ratings
	// walk this compact copy instead of chasing the set's links through the seg array.
	struct FRateSeg
	{
		double x1, y1, x2, y2;
		int containerLoop;
		uint32_t flags;
	};
	enum
	{
		RATE_REAL = 1,
		RATE_SELF = 2,
		RATE_FORCED = 4
	};
	TDynArray<FRateSeg> RateSegs;
	// The same ends again, one array per coordinate, for the ratings' branch-free first pass,
	// and per block of 64 segs the bits of its real and of its self-referencing segs.
	TDynArray<double> RateX1, RateY1, RateX2, RateY2;
	TDynArray<uint64_t> RateRealBits, RateSelfBits;
	int RateForced = -1; // the forced seg's place in the gathered set
	static constexpr int RATE_BLOCK = 64;
	bool RateHasContainers = false;

	struct FSplitPoint
	{
		double distance;
		int vertex;
	};
	struct FColinearSeg
	{
		double distance;
		uint32_t seg;
		bool forward;
	};
	const FSplitPoint *FindSplitPoint(double distance) const;

	// The partition lines one splitter search has rated, for the segs that share no plane: a
	// stack of segs on one line leaves a miniseg pair on it at every forced split, and rating
	// each of them again would make the search quadratic in the stack. Cleared in constant time.
	class FRatedLines
	{
	public:
		void Clear()
		{
			if (++Generation == 0) Table.Clear(), Generation = 1;
		}
		// True when the line was not in the set yet.
		bool Insert(const FPartition &p);

	private:
		struct FEntry
		{
			FPartition line;
			uint32_t generation;
		};
		TDynArray<FEntry> Table;
		unsigned Count = 0;
		uint32_t Generation = 1, CountGeneration = 0;
	};
	FRatedLines RatedLines;

	IVertexMap *VertexMap = nullptr;
	TDynArray<int> VertexRemap;
	TDynArray<FBuildNode> Nodes;
	TDynArray<FBuildLeaf> Leaves;
	TDynArray<uint32_t> LeafSets;
	TDynArray<FBuilderSeg> Segs;
	TDynArray<FBuilderVertex> Vertices;
	TDynArray<uint32_t> LeafSegList;
	TDynArray<uint32_t> LeafAngles; // scratch of OutputClosedLeaf
	TDynArray<uint8_t> PlaneChecked;
	TDynArray<FSplitPlane> Planes;
	TDynArray<int> TouchedLoops, ColinearLoops;
	// Points where the current splitter meets segs: gathered in meeting order, then sorted by
	// distance along the splitter with the first of equal distances kept.
	TDynArray<FSplitPoint> SplitPoints;
	TDynArray<uint32_t> UnsplitSegs;
	TDynArray<FColinearSeg> ColinearSegs;
	uint32_t ForcedSeg = NONE, ForcedMate = NONE;
	// Further segs a forced split sends behind with ForcedSeg. A stack of many segs on the same
	// two vertices (lines drawn over one another) is halved at each forced split instead of
	// peeled one seg per split, which made the tree as deep as the stack and its build cubic.
	// Marks by seg index, set only while such a split is rated and applied.
	static constexpr unsigned StackHalvingMin = 4;
	TDynArray<uint8_t> ForcedExtraMarks;
	TDynArray<uint32_t> ForcedExtras;
	bool StackBehind = false; // the last partition sent a stack behind, and nothing else
	TDynArray<uint32_t> StackLeaves;
	bool IsForcedExtra(uint32_t seg) const
	{
		return !ForcedExtras.IsEmpty() && seg < ForcedExtraMarks.Size() && ForcedExtraMarks[seg] != 0;
	}
	void ClearForcedExtras();
	void GroupStackBehind(uint32_t set, uint32_t seg);
	// Scratch of FindOverlappingSegs: the set's segs keyed by their two vertices.
	struct FSegEnds
	{
		uint64_t ends;
		uint32_t order, seg;
	};
	TDynArray<FSegEnds> SetEnds;
	// The builder vertex of each line's two ends; the lines themselves keep their addresses
	// until the extraction, so an aborted build leaves them valid.
	TDynArray<int> LineVertices;
	const FNodeBuilderInput *Input;
	bool BuildGLNodes;
	unsigned MaxDepth = 0;
	Vertex *OutVertexBase = nullptr; // the new vertex array during ExtractLevel

	friend class FVertexMap;

	// Polyobject BSP mode: one builder made with the input-only constructor serves every
	// subsector whose polyobjects must be drawn in order. Each use runs ClearPolyBSP,
	// AddSubsectorSegs, AddPolySegs once per polyobject piece, BuildPolyBSP and ExtractPolyBSP;
	// the input record must name the level's lines and sides before segs are added.
public:
	// Builds nothing; the vertex map comes with the first ClearPolyBSP.
	explicit FNodeBuilder(const FNodeBuilderInput &input);

	// The vertex lookup of a polyobject BSP: a handful of vertices, so a linear search.
	class FVertexMapSimple final : public IVertexMap
	{
	public:
		explicit FVertexMapSimple(FNodeBuilder &builder) : Builder(builder) {}
		int FindOrAddExact(fixed_t x, fixed_t y) override;
		int FindOrAddNear(fixed_t x, fixed_t y) override;

	private:
		FNodeBuilder &Builder;
	};

	// Empties the builder for the next polyobject BSP, keeping its storage.
	void ClearPolyBSP();
	// The subsector's own segs (minisegs included) and one polyobject piece's segs. Positions
	// the builder's fixed point cannot hold are refused with a recoverable error.
	void AddSubsectorSegs(const Seg *first, unsigned count);
	void AddPolySegs(const struct FPolySeg *first, unsigned count);
	// The caller passes false: the pieces need no closed leaves, so no minisegs are made.
	void BuildPolyBSP(bool makeGLNodes);
	// Writes the tree into the record, reusing its arrays, and clears its dirty flag. The caller
	// sets the sector and section of every leaf and the subsector of every seg.
	void ExtractPolyBSP(struct FPolyBSP &bsp) const;

private:
	// A built node with its boxes in map units and its children as addresses into the arrays it
	// is written to; the level's extraction and the polyobject BSPs share it.
	static void ConvertNode(const FBuildNode &b, BspNode &n, BspNode *nodes, struct Subsector *subsectors);
	int FindOrAddPolyVertex(double x, double y);
	void AssignOwnPlanes();
};
