// CPUAccelStruct: a bounding-volume hierarchy over the level mesh's triangles. The index array is
// cut into 32 equal blocks, each with its own tree, under a top-level tree over the blocks, so a
// local change rebuilds one or two blocks. It answers segment traces for the game side and, on
// devices without hardware ray queries, writes its nodes into the mesh for the shaders.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/utility/vectors.h"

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
	// A leaf's triangle as its test reads it: the first corner, two edges and its local number,
	// stored in the order the leaves are reached.
	struct LeafTriangle
	{
		FVector3 Corner, Edge1, Edge2;
		int32_t Triangle;
	};
	std::vector<LeafTriangle> Triangles;
	// The same tree for tracing, in half the size and depth-first order, so that a node's first
	// child follows it: `Second` is the other child, `Leaf` the leaf's entry in Triangles or -1.
	struct TraceNode
	{
		FVector3 Min;
		int32_t Second;
		FVector3 Max;
		int32_t Leaf;
	};
	std::vector<TraceNode> TraceNodes;
	void FlattenForTracing(int node);
	int Root = -1;
	double BuildTimeMs = 0.0;
	std::vector<FVector3> Centroids; // per local triangle, only while building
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
};
