// CPUAccelStruct: a bounding-volume hierarchy over the level mesh's triangles. The index array is
// cut into 32 equal blocks, each with its own tree, under a top-level tree over the blocks, so a
// local change rebuilds one or two blocks. It answers segment traces for the game side and, on
// devices without hardware ray queries, writes its nodes into the mesh for the shaders.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/utility/vectors.h"

class LevelMesh;
struct MeshVertex;
struct CPUTraceSegment;

// The node of both tree levels, world order (x, y, height).
struct CPUAccelNode
{
	FVector3 Min, Max;
	FVector3 Center, Extents;
	int Reserved = 0;
	int Left = -1;
	int Right = -1;
	// A bottom-level leaf: the position in its block's slice of the triangle's first index; a
	// top-level leaf: the block. -1 for inner nodes.
	int Element = -1;
};
static_assert(sizeof(CPUAccelNode) == 64);

// The trees as traces walk them, apart from the binary nodes the shaders read: a node holds the
// boxes of up to four children side by side, so that one SSE test meets all of them (rows: min x,
// min y, min z, max x, max y, max z). An unused slot has an inverted box, which nothing enters.
struct alignas(16) CPUTraceNode4
{
	float Bounds[6][4];
	// A reference: the top bit marks a triangle packet, the next six the node array (0 for the
	// array of the node itself in a bottom-level tree), the rest the position.
	uint32_t Child[4];
};
static_assert(sizeof(CPUTraceNode4) == 112);

// Up to four triangles tested at once, each as its first corner and two edges (world order). An
// unused lane has zero edges, whose determinant no segment passes.
struct alignas(16) CPUTrianglePacket
{
	float Corner[3][4], Edge1[3][4], Edge2[3][4];
	int32_t Triangle[4];
};

inline constexpr uint32_t CPUTraceNoRef = 0xFFFFFFFFu;

// One node array of a walk, with its triangle packets and what its triangle numbers add.
struct CPUTraceArrays
{
	const CPUTraceNode4 *Nodes = nullptr;
	const CPUTrianglePacket *Packets = nullptr;
	int TriangleBase = 0;
};

struct TraceHit
{
	float Fraction = 1.0f;
	int Triangle = -1; // index position / 3 in the whole Indexes array
	float U = 0.0f, V = 0.0f;
};

class CPUBottomLevelAccelStruct
{
public:
	CPUBottomLevelAccelStruct(const MeshVertex *vertices, int vertexCount, const uint32_t *indexes,
	                          int indexCount);

	int GetMinDepth() const;
	int GetMaxDepth() const;
	float GetAverageDepth() const;
	// Triangle in the hit is local to the slice.
	TraceHit Trace(const FVector3 &start, const FVector3 &end) const;
	// Only hits before `reach` (a fraction of the segment) are looked for; without one the hit's
	// fraction is `reach`.
	TraceHit Trace(const CPUTraceSegment &segment, float reach) const;

	const std::vector<CPUAccelNode> &GetNodes() const { return Nodes; }
	int GetRoot() const { return Root; }
	double GetBuildTimeMs() const { return BuildTimeMs; }
	int GetTriangleCount() const { return IndexCount / 3; }

private:
	int Build(int *triangles, int count);
	FVector3 VertexPosition(uint32_t index) const;

	const MeshVertex *Vertices;
	int VertexCount;
	const uint32_t *Indexes;
	int IndexCount;
	std::vector<CPUAccelNode> Nodes;
	// The tree as traces walk it: four-wide nodes and packets of up to four triangles.
	std::vector<CPUTraceNode4> TraceNodes;
	std::vector<CPUTrianglePacket> Packets;
	uint32_t TraceRoot = CPUTraceNoRef;
	int TraceDepth = 0; // of the four-wide tree, which sizes a walk's stack
	uint32_t Collapse(int node, const std::vector<int> &counts, int depth);
	void AddToPacket(int node, CPUTrianglePacket &packet, int &lanes);
	int Root = -1;
	double BuildTimeMs = 0.0;

	friend class CPUAccelStruct;
};

class CPUAccelStruct
{
public:
	static constexpr int MaxBlocks = 32;

	explicit CPUAccelStruct(LevelMesh *mesh);
	~CPUAccelStruct();

	// Rebuilds the blocks the mesh's dirty index ranges touch; nothing when there are none.
	void Update();
	TraceHit Trace(const FVector3 &start, const FVector3 &end) const;
	// The console's cpublasinfo.
	void PrintInfo() const;

	int GetIndexesPerBlock() const { return IndexesPerBlock; }
	int GetBlockCount() const { return BlockCount; }
	const CPUBottomLevelAccelStruct *GetBlock(int i) const { return Blocks[i].get(); }
	const std::vector<CPUAccelNode> &GetTopNodes() const { return TopNodes; }
	int GetTopRoot() const { return TopRoot; }
	// Blocks rebuilt by the last Update and its time (the statistics page's "Dynamic BLAS time").
	int GetLastUpdateBlocks() const { return LastUpdateBlocks; }
	double GetLastUpdateMs() const { return LastUpdateMs; }

private:
	void BuildBlock(int block);
	void BuildTopLevel();
	int BuildTop(int *blocks, int count);
	// `rebuilt` marks the blocks whose trees are new; null for all of them.
	void WriteNodes(const bool *rebuilt);

	LevelMesh *Mesh;
	std::vector<CPUAccelNode> TopNodes;
	int TopRoot = -1;
	std::unique_ptr<CPUBottomLevelAccelStruct> Blocks[MaxBlocks];
	int IndexesPerBlock = 3;
	int BlockCount = 0;
	std::vector<int> BlockList;
	std::vector<FVector3> BlockCenters;
	std::vector<int> PartitionBuffer;
	int LastUpdateBlocks = 0;
	double LastUpdateMs = 0.0;

	// The tree traces walk over the blocks: not over their roots, whose boxes overlap as much as
	// the index order scatters them, but over pieces of their trees opened down to a few hundred
	// tighter boxes, rebuilt with the top level.
	void BuildTraceTop();
	uint32_t CollapseTop(int node, const std::vector<int> &counts, int depth);
	struct TraceFragment
	{
		uint32_t Ref;
		FVector3 Min, Max;
		float Area; // -1 for a packet, which is never opened
	};
	static TraceFragment MakeFragment(uint32_t ref, const FVector3 &lo, const FVector3 &hi);
	std::vector<TraceFragment> Fragments;
	std::vector<CPUAccelNode> FragmentNodes;
	std::vector<CPUTraceNode4> TraceTop;
	uint32_t TraceTopRoot = CPUTraceNoRef;
	// The top tree's depth, and with the deepest block's added the longest path a walk can take.
	int TopTraceDepth = 0;
	int TraceDepth = 0;
	CPUTraceArrays TraceTables[MaxBlocks + 1];
};
