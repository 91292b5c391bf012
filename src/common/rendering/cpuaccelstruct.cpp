// Building and tracing the level mesh's CPU trees: binned surface-area splits, falling back to
// mean splits on the longest axis and then to halves; traces walk both tree levels front to back with a slab
// test clipped to the nearest hit so far, and Möller-Trumbore at the leaves.
#include "common/rendering/cpuaccelstruct.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/rendering/levelmesh.h"
#include "common/utility/i_time.h"
#include "common/utility/printf.h"

namespace
{
	struct BuildItem
	{
		FVector3 Min, Max, Centroid;
	};

	// Fills the box fields of a node from its corners, widened by 0.1 on every side.
	CPUAccelNode BoxNode(FVector3 lo, FVector3 hi)
	{
		CPUAccelNode node;
		const FVector3 margin(0.1f, 0.1f, 0.1f);
		node.Min = lo - margin;
		node.Max = hi + margin;
		node.Center = (node.Min + node.Max) * 0.5f;
		node.Extents = (node.Max - node.Min) * 0.5f;
		return node;
	}

	constexpr int SmallSubtree = 8;

	float HalfArea(const FVector3 &lo, const FVector3 &hi)
	{
		const FVector3 d = hi - lo;
		return d.X * d.Y + d.Y * d.Z + d.Z * d.X;
	}

	// Splits items[0, count) where the surface area heuristic over centroid bins finds it
	// cheapest: a trace opens a child in proportion to its box's area, and pays for what is in
	// it. The items are partitioned stably, the first part first; returns the first part's size,
	// 0 when every centroid falls into one bin.
	int SurfaceAreaSplit(const std::vector<BuildItem> &source, int *items, int count,
	                     std::vector<int> &scratch)
	{
		constexpr int Bins = 16;
		FVector3 clo = source[items[0]].Centroid, chi = clo;
		for (int i = 1; i < count; i++)
		{
			const FVector3 &c = source[items[i]].Centroid;
			for (int axis = 0; axis < 3; axis++)
			{
				clo[axis] = std::min(clo[axis], c[axis]);
				chi[axis] = std::max(chi[axis], c[axis]);
			}
		}
		float bestCost = 0.0f;
		int bestAxis = -1, bestSplit = 0;
		float bestScale = 0.0f;
		for (int axis = 0; axis < 3; axis++)
		{
			const float extent = chi[axis] - clo[axis];
			if (!(extent > 0.0f)) continue;
			const float scale = float(Bins) / extent;
			int binCount[Bins] = {};
			FVector3 binLo[Bins], binHi[Bins];
			for (int i = 0; i < count; i++)
			{
				const BuildItem &item = source[items[i]];
				const int b = std::min(Bins - 1, int((item.Centroid[axis] - clo[axis]) * scale));
				if (binCount[b]++ == 0)
				{
					binLo[b] = item.Min;
					binHi[b] = item.Max;
					continue;
				}
				for (int k = 0; k < 3; k++)
				{
					binLo[b][k] = std::min(binLo[b][k], item.Min[k]);
					binHi[b][k] = std::max(binHi[b][k], item.Max[k]);
				}
			}
			// Areas and counts of the bins right of each split, then swept from the left.
			float rightArea[Bins] = {};
			int rightCount[Bins] = {};
			FVector3 lo, hi;
			int n = 0;
			// Grows the swept box and count by bin b.
			auto take = [&](int b)
			{
				if (binCount[b] == 0) return;
				if (n == 0)
				{
					lo = binLo[b];
					hi = binHi[b];
				}
				for (int k = 0; k < 3; k++)
				{
					lo[k] = std::min(lo[k], binLo[b][k]);
					hi[k] = std::max(hi[k], binHi[b][k]);
				}
				n += binCount[b];
			};
			for (int b = Bins - 1; b > 0; b--)
			{
				take(b);
				rightCount[b] = n;
				rightArea[b] = n > 0 ? HalfArea(lo, hi) : 0.0f;
			}
			n = 0;
			for (int b = 0; b + 1 < Bins; b++)
			{
				take(b);
				if (n == 0 || rightCount[b + 1] == 0) continue;
				const float cost = HalfArea(lo, hi) * float(n) + rightArea[b + 1] * float(rightCount[b + 1]);
				if (bestAxis < 0 || cost < bestCost)
				{
					bestCost = cost;
					bestAxis = axis;
					bestSplit = b + 1;
					bestScale = scale;
				}
			}
		}
		if (bestAxis < 0) return 0;
		auto inFirst = [&](int item)
		{
			return std::min(Bins - 1, int((source[item].Centroid[bestAxis] - clo[bestAxis]) * bestScale)) <
			       bestSplit;
		};
		int first = 0;
		for (int i = 0; i < count; i++)
			first += inFirst(items[i]);
		int a = 0, b = first;
		for (int i = 0; i < count; i++)
		{
			if (inFirst(items[i]))
				scratch[size_t(a++)] = items[i];
			else
				scratch[size_t(b++)] = items[i];
		}
		std::copy(scratch.begin(), scratch.begin() + count, items);
		return first;
	}

	// Builds a subtree over items[0, count) (reordering them), appending nodes children first.
	// `leaf` makes the node of a single item.
	template <class LeafFn>
	int BuildTree(std::vector<CPUAccelNode> &nodes, const std::vector<BuildItem> &source, int *items,
	              int count, std::vector<int> &scratch, LeafFn leaf)
	{
		if (count == 0) return -1;
		if (count == 1)
		{
			nodes.push_back(leaf(items[0]));
			return int(nodes.size()) - 1;
		}

		FVector3 lo = source[items[0]].Min, hi = source[items[0]].Max;
		double sum[3] = {0.0, 0.0, 0.0};
		for (int i = 0; i < count; i++)
		{
			const BuildItem &item = source[items[i]];
			for (int axis = 0; axis < 3; axis++)
			{
				lo[axis] = std::min(lo[axis], item.Min[axis]);
				hi[axis] = std::max(hi[axis], item.Max[axis]);
				sum[axis] += item.Centroid[axis];
			}
		}
		CPUAccelNode node = BoxNode(lo, hi);

		if (int(scratch.size()) < count) scratch.resize(size_t(count));
		// Near the leaves a mean split does about as well, for less work.
		int firstCount = count > SmallSubtree ? SurfaceAreaSplit(source, items, count, scratch) : 0;

		int axes[3] = {0, 1, 2};
		const FVector3 extent = hi - lo;
		std::stable_sort(axes, axes + 3, [&](int a, int b) { return extent[a] > extent[b]; });
		for (int axis : axes)
		{
			if (firstCount > 0) break;
			const float mean = float(sum[axis] / count);
			int above = 0, below = 0;
			for (int i = 0; i < count; i++)
			{
				if (source[items[i]].Centroid[axis] >= mean)
					above++;
				else
					below++;
			}
			if (above == 0 || below == 0) continue;
			// Stable partition, so the same input always gives the same tree.
			int a = 0, b = above;
			for (int i = 0; i < count; i++)
			{
				if (source[items[i]].Centroid[axis] >= mean)
					scratch[size_t(a++)] = items[i];
				else
					scratch[size_t(b++)] = items[i];
			}
			std::copy(scratch.begin(), scratch.begin() + count, items);
			firstCount = above;
			break;
		}
		if (firstCount == 0) firstCount = count / 2;

		const int left = BuildTree(nodes, source, items, firstCount, scratch, leaf);
		const int right = BuildTree(nodes, source, items + firstCount, count - firstCount, scratch, leaf);
		node.Left = left;
		node.Right = right;
		node.Element = -1;
		nodes.push_back(node);
		return int(nodes.size()) - 1;
	}

} // namespace

// The segment start + dir * t for t in [0, 1], with the reciprocals of its direction and, per axis,
// which box corner it meets first.
struct CPUTraceSegment
{
	FVector3 Origin, Dir, Inverse;
	int Near[3], Far[3];

	CPUTraceSegment(const FVector3 &start, const FVector3 &end) : Origin(start), Dir(end - start)
	{
		for (int axis = 0; axis < 3; axis++)
		{
			// An axis the segment does not move along gets a huge reciprocal: its slab is then
			// either all of the segment or none of it, without a 0 * infinity.
			const float dv = Dir[axis];
			Inverse[axis] = std::fabs(dv) > 1e-30f ? 1.0f / dv : (std::signbit(dv) ? -1e30f : 1e30f);
			Near[axis] = Inverse[axis] < 0.0f ? 1 : 0;
			Far[axis] = 1 - Near[axis];
		}
	}

	// Where the segment enters the node's box, when it does before `reach`.
	template <class Node> bool Enters(const Node &node, float reach, float &entry) const
	{
		float tmin = 0.0f, tmax = reach;
		for (int axis = 0; axis < 3; axis++)
		{
			const float lo = node.Min[axis], hi = node.Max[axis];
			const float t1 = ((Near[axis] != 0 ? hi : lo) - Origin[axis]) * Inverse[axis];
			const float t2 = ((Far[axis] != 0 ? hi : lo) - Origin[axis]) * Inverse[axis];
			tmin = std::max(tmin, t1);
			tmax = std::min(tmax, t2);
		}
		entry = tmin;
		return tmin <= tmax;
	}
};

namespace
{
	// How far past the best hit the boxes are still opened: a triangle as near (a shared edge)
	// stays in reach, and rounding in the box test loses nothing.
	float ReachBeyond(float fraction)
	{
		return std::min(1.0f, fraction * 1.0001f + 1e-5f);
	}

	void LeafDepths(const std::vector<CPUAccelNode> &nodes, int node, int depth, int &minDepth, int &maxDepth,
	                long long &sum)
	{
		if (node < 0) return;
		const CPUAccelNode &n = nodes[size_t(node)];
		if (n.Element >= 0)
		{
			minDepth = std::min(minDepth, depth);
			maxDepth = std::max(maxDepth, depth);
			sum += depth;
			return;
		}
		LeafDepths(nodes, n.Left, depth + 1, minDepth, maxDepth, sum);
		LeafDepths(nodes, n.Right, depth + 1, minDepth, maxDepth, sum);
	}

	constexpr float TraceEpsilon = 1.0f / 8388608.0f;
} // namespace

CPUBottomLevelAccelStruct::CPUBottomLevelAccelStruct(const MeshVertex *vertices, int vertexCount,
                                                     const uint32_t *indexes, int indexCount)
    : Vertices(vertices), VertexCount(vertexCount), Indexes(indexes), IndexCount(indexCount)
{
	if (indexCount <= 2) return;
	const double startTime = I_MonotonicSeconds();

	std::vector<BuildItem> items;
	std::vector<int> list;
	const int triangles = indexCount / 3;
	items.resize(size_t(triangles));
	for (int t = 0; t < triangles; t++)
	{
		const uint32_t *tri = Indexes + 3 * t;
		if (tri[0] == tri[1]) continue; // a freed triangle
		const FVector3 a = VertexPosition(tri[0]), b = VertexPosition(tri[1]), c = VertexPosition(tri[2]);
		BuildItem &item = items[size_t(t)];
		for (int axis = 0; axis < 3; axis++)
		{
			item.Min[axis] = std::min({a[axis], b[axis], c[axis]});
			item.Max[axis] = std::max({a[axis], b[axis], c[axis]});
		}
		item.Centroid = (a + b + c) * (1.0f / 3.0f);
		list.push_back(t);
	}
	Nodes.reserve(list.size() * 2);
	std::vector<int> scratch;
	Root = BuildTree(Nodes, items, list.data(), int(list.size()), scratch,
	                 [&](int t)
	                 {
		                 CPUAccelNode leaf = BoxNode(items[size_t(t)].Min, items[size_t(t)].Max);
		                 leaf.Element = 3 * t;
		                 return leaf;
	                 });
	TraceNodes.reserve(Nodes.size());
	Triangles.reserve(list.size());
	if (Root >= 0) FlattenForTracing(Root);
	BuildTimeMs = (I_MonotonicSeconds() - startTime) * 1000.0;
}

void CPUBottomLevelAccelStruct::FlattenForTracing(int index)
{
	const CPUAccelNode &node = Nodes[size_t(index)];
	const size_t at = TraceNodes.size();
	if (node.Element >= 0)
	{
		const uint32_t *tri = Indexes + node.Element;
		const FVector3 a = VertexPosition(tri[0]), b = VertexPosition(tri[1]), c = VertexPosition(tri[2]);
		TraceNodes.push_back({node.Min, -1, node.Max, int32_t(Triangles.size())});
		Triangles.push_back({a, b - a, c - a, node.Element / 3});
		return;
	}
	TraceNodes.push_back({node.Min, -1, node.Max, -1});
	// Inner nodes have both children: a build of one item is a leaf.
	if (node.Left >= 0) FlattenForTracing(node.Left);
	const int32_t second = int32_t(TraceNodes.size());
	if (node.Right >= 0) FlattenForTracing(node.Right);
	TraceNodes[at].Second = node.Right >= 0 ? second : -1;
}

FVector3 CPUBottomLevelAccelStruct::VertexPosition(uint32_t index) const
{
	// Indices of a mesh from a broken build could point anywhere; a vertex outside the array reads
	// as the origin rather than past the end.
	if (index >= uint32_t(VertexCount)) return FVector3();
	const MeshVertex &v = Vertices[index];
	return FVector3(v.x, v.y, v.z);
}

int CPUBottomLevelAccelStruct::GetMinDepth() const
{
	int minDepth = 1 << 30, maxDepth = 0;
	long long sum = 0;
	LeafDepths(Nodes, Root, 1, minDepth, maxDepth, sum);
	return Root < 0 ? 0 : minDepth;
}

int CPUBottomLevelAccelStruct::GetMaxDepth() const
{
	int minDepth = 1 << 30, maxDepth = 0;
	long long sum = 0;
	LeafDepths(Nodes, Root, 1, minDepth, maxDepth, sum);
	return maxDepth;
}

float CPUBottomLevelAccelStruct::GetAverageDepth() const
{
	int minDepth = 1 << 30, maxDepth = 0;
	long long sum = 0;
	LeafDepths(Nodes, Root, 1, minDepth, maxDepth, sum);
	const int triangles = IndexCount / 3;
	return triangles > 0 ? float(double(sum) / triangles) : 0.0f;
}

TraceHit CPUBottomLevelAccelStruct::Trace(const FVector3 &start, const FVector3 &end) const
{
	return Trace(CPUTraceSegment(start, end), 1.0f);
}

TraceHit CPUBottomLevelAccelStruct::Trace(const CPUTraceSegment &ray, float reachLimit) const
{
	TraceHit hit;
	hit.Fraction = reachLimit;
	if (TraceNodes.empty()) return hit;
	const FVector3 &start = ray.Origin;
	float entry;
	if (!ray.Enters(TraceNodes[0], ReachBeyond(reachLimit), entry)) return hit;

	// Front to back: the nearer child first, and a box entered beyond the best hit is passed.
	struct Pending
	{
		int Node;
		float Entry;
	};
	Pending stack[128];
	int top = 0;
	std::vector<Pending> overflow; // only for trees deeper than the fixed stack
	auto push = [&](int node, float at)
	{
		if (top < 128)
			stack[top++] = {node, at};
		else
			overflow.push_back({node, at});
	};
	push(0, entry);
	while (top > 0 || !overflow.empty())
	{
		Pending item;
		if (!overflow.empty())
		{
			item = overflow.back();
			overflow.pop_back();
		}
		else
			item = stack[--top];
		const float reach = ReachBeyond(hit.Fraction);
		if (item.Entry > reach) continue;
		const TraceNode &node = TraceNodes[size_t(item.Node)];
		if (node.Leaf < 0)
		{
			const int first = item.Node + 1, second = node.Second;
			float leftEntry = 0.0f, rightEntry = 0.0f;
			const bool left = ray.Enters(TraceNodes[size_t(first)], reach, leftEntry);
			const bool right = second >= 0 && ray.Enters(TraceNodes[size_t(second)], reach, rightEntry);
			if (left && right)
			{
				if (leftEntry <= rightEntry)
				{
					push(second, rightEntry);
					push(first, leftEntry);
				}
				else
				{
					push(first, leftEntry);
					push(second, rightEntry);
				}
			}
			else if (left)
				push(first, leftEntry);
			else if (right)
				push(second, rightEntry);
			continue;
		}

		// Möller-Trumbore on the whole segment, edges from the triangle's first vertex.
		const LeafTriangle &tri = Triangles[size_t(node.Leaf)];
		const FVector3 &v0 = tri.Corner, &e1 = tri.Edge1, &e2 = tri.Edge2;
		const FVector3 p = ray.Dir.Cross(e2);
		const float det = e1.Dot(p);
		if (std::fabs(det) < TraceEpsilon) continue;
		const float inv = 1.0f / det;
		const FVector3 tv = start - v0;
		const float u = tv.Dot(p) * inv;
		if (u < 0.0f || u > 1.0f) continue;
		const FVector3 q = tv.Cross(e1);
		const float v = ray.Dir.Dot(q) * inv;
		if (v < 0.0f || u + v > 1.0f) continue;
		const float t = e2.Dot(q) * inv;
		if (t <= TraceEpsilon || t >= hit.Fraction) continue;
		hit.Fraction = t;
		hit.U = u;
		hit.V = v;
		hit.Triangle = tri.Triangle;
	}
	return hit;
}

CPUAccelStruct::CPUAccelStruct(LevelMesh *mesh) : Mesh(mesh)
{
	IndexesPerBlock = int((mesh->Mesh.Indexes.Size() + 2) / 3 / MaxBlocks) * 3 + 3;
	BlockCount = std::min(MaxBlocks, (mesh->Mesh.IndexCount + IndexesPerBlock - 1) / IndexesPerBlock);
	for (int i = 0; i < BlockCount; i++)
		BuildBlock(i);
	BuildTopLevel();
	WriteNodes(nullptr);
}

CPUAccelStruct::~CPUAccelStruct() = default;

void CPUAccelStruct::BuildBlock(int block)
{
	const int first = block * IndexesPerBlock;
	const int indexCount = std::min(Mesh->Mesh.IndexCount, int(Mesh->Mesh.Indexes.Size()));
	const int count = std::min(indexCount, (block + 1) * IndexesPerBlock) - first;
	Blocks[block] = std::make_unique<CPUBottomLevelAccelStruct>(
	    Mesh->Mesh.Vertices.begin(), int(Mesh->Mesh.Vertices.Size()), Mesh->Mesh.Indexes.begin() + first,
	    std::max(count, 0));
}

void CPUAccelStruct::BuildTopLevel()
{
	TopNodes.clear();
	BlockList.clear();
	BlockCenters.clear();
	std::vector<BuildItem> items(MaxBlocks);
	for (int i = 0; i < BlockCount && i < MaxBlocks; i++)
	{
		// A block with no tree has no box to give.
		if (!Blocks[i] || Blocks[i]->GetRoot() < 0) continue;
		const CPUAccelNode &root = Blocks[i]->GetNodes()[size_t(Blocks[i]->GetRoot())];
		items[size_t(i)] = BuildItem{root.Min, root.Max, root.Center};
		BlockList.push_back(i);
		BlockCenters.push_back(root.Center);
	}
	TopRoot = BuildTree(TopNodes, items, BlockList.data(), int(BlockList.size()), PartitionBuffer,
	                    [&](int block)
	                    {
		                    CPUAccelNode leaf = BoxNode(items[size_t(block)].Min, items[size_t(block)].Max);
		                    leaf.Element = block;
		                    leaf.Left = leaf.Right = -1;
		                    return leaf;
	                    });
}

void CPUAccelStruct::WriteNodes(const bool *rebuilt)
{
	if (Mesh->DeviceHasRayQuery) return;
	// Every block keeps a region of its own, as large as its slice's tree can grow, after the top
	// level's: a rebuilt block moves no other block's nodes, and only nodes that changed are
	// marked for upload.
	const size_t topCapacity = 2 * MaxBlocks;
	const size_t blockCapacity = 2 * size_t(IndexesPerBlock / 3);
	const size_t total = topCapacity + MaxBlocks * blockCapacity;
	TDynArray<MeshNode> &out = Mesh->Mesh.Nodes;
	bool all = false;
	if (out.Size() < total)
	{
		out.Resize(unsigned(total));
		MeshNode empty = {};
		empty.Left = empty.Right = empty.Element = -1;
		for (MeshNode &node : out)
			node = empty;
		all = true;
	}
	auto offset = [&](int block) { return int(topCapacity + size_t(block) * blockCapacity); };
	auto blockRoot = [&](int block) { return offset(block) + Blocks[block]->GetRoot(); };

	int runStart = -1, runEnd = -1;
	auto flush = [&]()
	{
		if (runStart >= 0) Mesh->DirtyRanges.Node.Add(runStart, runEnd - runStart);
		runStart = runEnd = -1;
	};
	auto store = [&](size_t at, const MeshNode &node)
	{
		if (!all && std::memcmp(&out[at], &node, sizeof(MeshNode)) == 0) return;
		out[at] = node;
		if (runEnd != int(at))
		{
			flush();
			runStart = int(at);
		}
		runEnd = int(at) + 1;
	};
	auto convert = [](const CPUAccelNode &n)
	{
		MeshNode node = {};
		node.Center = FVector3(n.Center.X, n.Center.Z, n.Center.Y);
		node.Extents = FVector3(n.Extents.X, n.Extents.Z, n.Extents.Y);
		node.Left = n.Left;
		node.Right = n.Right;
		node.Element = n.Element;
		return node;
	};

	for (size_t i = 0; i < TopNodes.size(); i++)
	{
		MeshNode node = convert(TopNodes[i]);
		for (int *child : {&node.Left, &node.Right})
		{
			if (*child >= 0 && TopNodes[size_t(*child)].Element >= 0)
				*child = blockRoot(TopNodes[size_t(*child)].Element);
		}
		node.Element = -1;
		store(i, node);
	}
	for (int b = 0; b < BlockCount && b < MaxBlocks; b++)
	{
		if (!Blocks[b] || (!all && rebuilt != nullptr && !rebuilt[b])) continue;
		const std::vector<CPUAccelNode> &nodes = Blocks[b]->GetNodes();
		for (size_t i = 0; i < nodes.size() && i < blockCapacity; i++)
		{
			MeshNode node = convert(nodes[i]);
			if (node.Left >= 0) node.Left += offset(b);
			if (node.Right >= 0) node.Right += offset(b);
			if (node.Element >= 0) node.Element += b * IndexesPerBlock;
			store(size_t(offset(b)) + i, node);
		}
	}
	flush();
	// A top level of one leaf would give the shaders a root with no children and no triangle:
	// they start at that block's own root instead.
	if (TopRoot >= 0 && TopNodes[size_t(TopRoot)].Element >= 0)
		Mesh->Mesh.RootNode = blockRoot(TopNodes[size_t(TopRoot)].Element);
	else
		Mesh->Mesh.RootNode = TopRoot;
}

void CPUAccelStruct::Update()
{
	LastUpdateBlocks = 0;
	if (Mesh->DirtyRanges.Index.Empty()) return;
	const double startTime = I_MonotonicSeconds();
	const int oldBlockCount = BlockCount;
	BlockCount = std::min(MaxBlocks, (Mesh->Mesh.IndexCount + IndexesPerBlock - 1) / IndexesPerBlock);
	bool marked[MaxBlocks] = {};
	for (const MeshRange &range : Mesh->DirtyRanges.Index)
	{
		const int first = std::max(0, range.Start / IndexesPerBlock);
		const int last = std::min(MaxBlocks - 1, (range.End - 1) / IndexesPerBlock);
		for (int b = first; b <= last; b++)
			marked[b] = true;
	}
	for (int b = 0; b < BlockCount; b++)
	{
		// A block the index count has just reached had no tree yet.
		if (marked[b] || b >= oldBlockCount || !Blocks[b])
		{
			marked[b] = true;
			BuildBlock(b);
			LastUpdateBlocks++;
		}
	}
	for (int b = BlockCount; b < MaxBlocks; b++)
		Blocks[b].reset();
	BuildTopLevel();
	WriteNodes(marked);
	LastUpdateMs = (I_MonotonicSeconds() - startTime) * 1000.0;
}

TraceHit CPUAccelStruct::Trace(const FVector3 &start, const FVector3 &end) const
{
	TraceHit best;
	if (TopRoot < 0) return best;
	const CPUTraceSegment ray(start, end);
	float entry;
	if (!ray.Enters(TopNodes[size_t(TopRoot)], 1.0f, entry)) return best;
	struct Pending
	{
		int Node;
		float Entry;
	};
	Pending stack[2 * MaxBlocks + 2];
	int top = 0;
	stack[top++] = {TopRoot, entry};
	while (top > 0)
	{
		const Pending item = stack[--top];
		const float reach = ReachBeyond(best.Fraction);
		if (item.Entry > reach) continue;
		const CPUAccelNode &node = TopNodes[size_t(item.Node)];
		if (node.Element < 0)
		{
			float leftEntry = 0.0f, rightEntry = 0.0f;
			const bool left = node.Left >= 0 && ray.Enters(TopNodes[size_t(node.Left)], reach, leftEntry);
			const bool right = node.Right >= 0 && ray.Enters(TopNodes[size_t(node.Right)], reach, rightEntry);
			if (left && right && leftEntry > rightEntry)
			{
				stack[top++] = {node.Left, leftEntry};
				stack[top++] = {node.Right, rightEntry};
			}
			else
			{
				if (right) stack[top++] = {node.Right, rightEntry};
				if (left) stack[top++] = {node.Left, leftEntry};
			}
			continue;
		}
		// Only what lies before the best hit so far can replace it.
		const TraceHit hit = Blocks[node.Element]->Trace(ray, reach);
		if (hit.Triangle >= 0 && hit.Fraction < best.Fraction)
		{
			best = hit;
			best.Triangle = hit.Triangle + node.Element * IndexesPerBlock / 3;
		}
	}
	return best;
}

void CPUAccelStruct::PrintInfo() const
{
	// balanced is the depth a perfectly balanced tree over the block's triangles would have.
	for (int i = 0; i < MaxBlocks; i++)
	{
		const CPUBottomLevelAccelStruct *block = Blocks[i].get();
		if (block == nullptr || block->GetRoot() < 0)
		{
			Printf("#%d unused\n", i);
			continue;
		}
		const int triangles = block->GetTriangleCount();
		Printf("#%d avg=%2.3f balanced=%2.3f nodes=%d buildtime=%2.3f ms\n", i,
		       double(block->GetAverageDepth()), triangles > 0 ? std::log2(double(triangles)) : 0.0,
		       int(block->GetNodes().size()), block->GetBuildTimeMs());
	}
}
