// Building and tracing the level mesh's CPU trees: binned surface-area splits, falling back to
// mean splits on the longest axis and then to halves. For tracing, each binary tree is collapsed
// into four-wide nodes with packets of up to four triangles, and the blocks' trees are joined under
// one top tree; a trace walks it nearest box first with SSE slab tests clipped to the nearest hit
// so far, and Möller-Trumbore on four triangles at once at the leaves.
#include "framework/rendering/cpuaccelstruct.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <emmintrin.h>

#include "framework/rendering/levelmesh.h"
#include "framework/utility/systemclock.h"
#include "framework/utility/printf.h"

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
		constexpr float Inf = std::numeric_limits<float>::infinity();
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
		float scale[3];
		bool usable[3];
		for (int axis = 0; axis < 3; axis++)
		{
			const float extent = chi[axis] - clo[axis];
			usable[axis] = extent > 0.0f;
			scale[axis] = usable[axis] ? float(Bins) / extent : 0.0f;
		}
		// All three axes' bins in one pass over the items; empty bins keep inverted boxes.
		int binCount[3][Bins] = {};
		FVector3 binLo[3][Bins], binHi[3][Bins];
		for (int axis = 0; axis < 3; axis++)
		{
			for (int b = 0; b < Bins; b++)
			{
				binLo[axis][b] = FVector3(Inf, Inf, Inf);
				binHi[axis][b] = FVector3(-Inf, -Inf, -Inf);
			}
		}
		for (int i = 0; i < count; i++)
		{
			const BuildItem &item = source[items[i]];
			for (int axis = 0; axis < 3; axis++)
			{
				if (!usable[axis]) continue;
				const int b = std::min(Bins - 1, int((item.Centroid[axis] - clo[axis]) * scale[axis]));
				binCount[axis][b]++;
				FVector3 &lo = binLo[axis][b], &hi = binHi[axis][b];
				for (int k = 0; k < 3; k++)
				{
					lo[k] = std::min(lo[k], item.Min[k]);
					hi[k] = std::max(hi[k], item.Max[k]);
				}
			}
		}
		float bestCost = 0.0f;
		int bestAxis = -1, bestSplit = 0;
		for (int axis = 0; axis < 3; axis++)
		{
			if (!usable[axis]) continue;
			// Areas and counts of the bins right of each split, then swept from the left.
			float rightArea[Bins] = {};
			int rightCount[Bins] = {};
			FVector3 lo, hi;
			int n = 0;
			// Grows the swept box and count by bin b.
			auto take = [&](int b)
			{
				for (int k = 0; k < 3; k++)
				{
					lo[k] = std::min(lo[k], binLo[axis][b][k]);
					hi[k] = std::max(hi[k], binHi[axis][b][k]);
				}
				n += binCount[axis][b];
			};
			lo = FVector3(Inf, Inf, Inf);
			hi = FVector3(-Inf, -Inf, -Inf);
			for (int b = Bins - 1; b > 0; b--)
			{
				take(b);
				rightCount[b] = n;
				rightArea[b] = n > 0 ? HalfArea(lo, hi) : 0.0f;
			}
			n = 0;
			lo = FVector3(Inf, Inf, Inf);
			hi = FVector3(-Inf, -Inf, -Inf);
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
				}
			}
		}
		if (bestAxis < 0) return 0;
		// Stable: the first part gathered aside, the second closed up in place, then both laid out.
		const float origin = clo[bestAxis], binScale = scale[bestAxis];
		int first = 0, second = 0;
		for (int i = 0; i < count; i++)
		{
			const int item = items[i];
			if (std::min(Bins - 1, int((source[item].Centroid[bestAxis] - origin) * binScale)) < bestSplit)
				scratch[size_t(first++)] = item;
			else
				items[second++] = item;
		}
		std::memmove(items + first, items, size_t(second) * sizeof(int));
		std::copy(scratch.begin(), scratch.begin() + first, items);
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
		// Largest extent first, ties in axis order: an insertion sort, which is stable and, unlike
		// std::stable_sort, takes no buffer from the heap at every node.
		for (int i = 1; i < 3; i++)
		{
			const int axis = axes[i];
			int k = i;
			for (; k > 0 && extent[axes[k - 1]] < extent[axis]; k--)
				axes[k] = axes[k - 1];
			axes[k] = axis;
		}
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

	constexpr uint32_t PacketBit = 0x80000000u;
	constexpr int ArrayShift = 25;
	constexpr uint32_t ArrayBits = 0x3Fu << ArrayShift;
	constexpr uint32_t PositionBits = (1u << ArrayShift) - 1;
	// The packets a leaf of the binary tree and its siblings are gathered into, and the subtree
	// size up to which they are.
	constexpr int PacketSize = 4;

	void ClearNode(CPUTraceNode4 &node)
	{
		for (int lane = 0; lane < 4; lane++)
		{
			for (int axis = 0; axis < 3; axis++)
			{
				node.Bounds[axis][lane] = std::numeric_limits<float>::infinity();
				node.Bounds[axis + 3][lane] = -std::numeric_limits<float>::infinity();
			}
			node.Child[lane] = CPUTraceNoRef;
		}
	}

	void SetLane(CPUTraceNode4 &node, int lane, const FVector3 &lo, const FVector3 &hi)
	{
		for (int axis = 0; axis < 3; axis++)
		{
			node.Bounds[axis][lane] = lo[axis];
			node.Bounds[axis + 3][lane] = hi[axis];
		}
	}

	// The subtree sizes of a tree whose nodes come children first.
	void SubtreeSizes(const std::vector<CPUAccelNode> &nodes, std::vector<int> &counts)
	{
		counts.assign(nodes.size(), 1);
		for (size_t i = 0; i < nodes.size(); i++)
		{
			const CPUAccelNode &n = nodes[i];
			if (n.Element < 0) counts[i] = counts[size_t(n.Left)] + counts[size_t(n.Right)];
		}
	}

	// Up to four children of a binary node bigger than `limit`: the one with the largest box that
	// is bigger than `limit` is opened into its two until there are four.
	int GatherChildren(const std::vector<CPUAccelNode> &nodes, const std::vector<int> &counts, int index,
	                   int limit, int children[4])
	{
		const CPUAccelNode &node = nodes[size_t(index)];
		int n = 0;
		children[n++] = node.Left;
		children[n++] = node.Right;
		while (n < 4)
		{
			int open = -1;
			float area = -1.0f;
			for (int k = 0; k < n; k++)
			{
				const CPUAccelNode &c = nodes[size_t(children[k])];
				if (counts[size_t(children[k])] <= limit || c.Element >= 0) continue;
				const float a = HalfArea(c.Min, c.Max);
				if (a > area)
				{
					area = a;
					open = k;
				}
			}
			if (open < 0) break;
			const CPUAccelNode &c = nodes[size_t(children[open])];
			children[open] = c.Left;
			children[n++] = c.Right;
		}
		return n;
	}

	struct Pending
	{
		uint32_t Ref;
		float Entry;
	};

	// The four-wide walk shared by a single tree and the joined blocks. `tables[array]` resolves a
	// reference; `hit` comes in with the reach (its fraction) and leaves with the nearest hit.
	// `stack` holds three entries per level of the deepest path: a node leaves at most three of
	// its children pending while the walk goes down into the nearest.
	void Walk(const CPUTraceArrays *tables, uint32_t root, const CPUTraceSegment &ray, TraceHit &hit,
	          Pending *stack)
	{
		if (root == CPUTraceNoRef) return;
		const __m128 ox = _mm_set1_ps(ray.Origin.X), oy = _mm_set1_ps(ray.Origin.Y),
		             oz = _mm_set1_ps(ray.Origin.Z);
		const __m128 ix = _mm_set1_ps(ray.Inverse.X), iy = _mm_set1_ps(ray.Inverse.Y),
		             iz = _mm_set1_ps(ray.Inverse.Z);
		const __m128 dx = _mm_set1_ps(ray.Dir.X), dy = _mm_set1_ps(ray.Dir.Y), dz = _mm_set1_ps(ray.Dir.Z);
		const int nx = 3 * ray.Near[0], ny = 1 + 3 * ray.Near[1], nz = 2 + 3 * ray.Near[2];
		const int fx = 3 * ray.Far[0], fy = 1 + 3 * ray.Far[1], fz = 2 + 3 * ray.Far[2];
		const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), epsilon = _mm_set1_ps(TraceEpsilon);
		const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));

		int top = 0;

		uint32_t ref = root;
		float reach = ReachBeyond(hit.Fraction);
		for (;;)
		{
			const CPUTraceArrays &table = tables[(ref & ArrayBits) >> ArrayShift];
			if ((ref & PacketBit) == 0)
			{
				const CPUTraceNode4 &node = table.Nodes[ref & PositionBits];
				const __m128 tnx = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.Bounds[nx]), ox), ix);
				const __m128 tny = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.Bounds[ny]), oy), iy);
				const __m128 tnz = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.Bounds[nz]), oz), iz);
				const __m128 tfx = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.Bounds[fx]), ox), ix);
				const __m128 tfy = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.Bounds[fy]), oy), iy);
				const __m128 tfz = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.Bounds[fz]), oz), iz);
				const __m128 tmin = _mm_max_ps(_mm_max_ps(zero, tnx), _mm_max_ps(tny, tnz));
				const __m128 tmax = _mm_min_ps(_mm_min_ps(_mm_set1_ps(reach), tfx), _mm_min_ps(tfy, tfz));
				int mask = _mm_movemask_ps(_mm_cmple_ps(tmin, tmax));
				if (mask != 0)
				{
					alignas(16) float entries[4];
					_mm_store_ps(entries, tmin);
					// Children in reach, nearest last, so that the nearest is walked next.
					Pending found[4];
					int count = 0;
					const uint32_t array = ref & ArrayBits;
					for (; mask != 0; mask &= mask - 1)
					{
						const int lane = __builtin_ctz(unsigned(mask));
						Pending p = {node.Child[lane] | array, entries[lane]};
						int k = count++;
						for (; k > 0 && found[k - 1].Entry < p.Entry; k--)
							found[k] = found[k - 1];
						found[k] = p;
					}
					for (int k = 0; k + 1 < count; k++)
						stack[top++] = found[k];
					ref = found[count - 1].Ref;
					continue;
				}
			}
			else
			{
				// Möller-Trumbore on the whole segment, edges from each triangle's first vertex,
				// in the same operations as one triangle at a time would take.
				const CPUTrianglePacket &packet = table.Packets[ref & PositionBits];
				const __m128 e1x = _mm_load_ps(packet.Edge1[0]), e1y = _mm_load_ps(packet.Edge1[1]),
				             e1z = _mm_load_ps(packet.Edge1[2]);
				const __m128 e2x = _mm_load_ps(packet.Edge2[0]), e2y = _mm_load_ps(packet.Edge2[1]),
				             e2z = _mm_load_ps(packet.Edge2[2]);
				const __m128 px = _mm_sub_ps(_mm_mul_ps(dy, e2z), _mm_mul_ps(dz, e2y));
				const __m128 py = _mm_sub_ps(_mm_mul_ps(dz, e2x), _mm_mul_ps(dx, e2z));
				const __m128 pz = _mm_sub_ps(_mm_mul_ps(dx, e2y), _mm_mul_ps(dy, e2x));
				const __m128 det =
				    _mm_add_ps(_mm_add_ps(_mm_mul_ps(e1x, px), _mm_mul_ps(e1y, py)), _mm_mul_ps(e1z, pz));
				__m128 ok = _mm_cmpge_ps(_mm_and_ps(det, absMask), epsilon);
				if (_mm_movemask_ps(ok) != 0)
				{
					const __m128 inv = _mm_div_ps(one, det);
					const __m128 tvx = _mm_sub_ps(ox, _mm_load_ps(packet.Corner[0]));
					const __m128 tvy = _mm_sub_ps(oy, _mm_load_ps(packet.Corner[1]));
					const __m128 tvz = _mm_sub_ps(oz, _mm_load_ps(packet.Corner[2]));
					const __m128 u = _mm_mul_ps(
					    _mm_add_ps(_mm_add_ps(_mm_mul_ps(tvx, px), _mm_mul_ps(tvy, py)), _mm_mul_ps(tvz, pz)),
					    inv);
					ok = _mm_and_ps(ok, _mm_and_ps(_mm_cmpge_ps(u, zero), _mm_cmple_ps(u, one)));
					const __m128 qx = _mm_sub_ps(_mm_mul_ps(tvy, e1z), _mm_mul_ps(tvz, e1y));
					const __m128 qy = _mm_sub_ps(_mm_mul_ps(tvz, e1x), _mm_mul_ps(tvx, e1z));
					const __m128 qz = _mm_sub_ps(_mm_mul_ps(tvx, e1y), _mm_mul_ps(tvy, e1x));
					const __m128 v = _mm_mul_ps(
					    _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, qx), _mm_mul_ps(dy, qy)), _mm_mul_ps(dz, qz)),
					    inv);
					ok = _mm_and_ps(ok,
					                _mm_and_ps(_mm_cmpge_ps(v, zero), _mm_cmple_ps(_mm_add_ps(u, v), one)));
					const __m128 t = _mm_mul_ps(
					    _mm_add_ps(_mm_add_ps(_mm_mul_ps(e2x, qx), _mm_mul_ps(e2y, qy)), _mm_mul_ps(e2z, qz)),
					    inv);
					ok = _mm_and_ps(
					    ok, _mm_and_ps(_mm_cmpgt_ps(t, epsilon), _mm_cmplt_ps(t, _mm_set1_ps(hit.Fraction))));
					int mask = _mm_movemask_ps(ok);
					if (mask != 0)
					{
						alignas(16) float ts[4], us[4], vs[4];
						_mm_store_ps(ts, t);
						_mm_store_ps(us, u);
						_mm_store_ps(vs, v);
						for (; mask != 0; mask &= mask - 1)
						{
							const int lane = __builtin_ctz(unsigned(mask));
							if (!(ts[lane] < hit.Fraction)) continue;
							hit.Fraction = ts[lane];
							hit.U = us[lane];
							hit.V = vs[lane];
							hit.Triangle = packet.Triangle[lane] + table.TriangleBase;
						}
						reach = ReachBeyond(hit.Fraction);
					}
				}
			}

			// The next pending box that still begins before the nearest hit.
			for (;;)
			{
				if (top == 0) return;
				const Pending &item = stack[--top];
				if (item.Entry <= reach)
				{
					ref = item.Ref;
					break;
				}
			}
		}
	}

	// A walk with a stack on the machine stack for every tree a level can build; only a
	// pathologically deep one takes its stack from the heap.
	void WalkWithStack(const CPUTraceArrays *tables, uint32_t root, int depth, const CPUTraceSegment &ray,
	                   TraceHit &hit)
	{
		constexpr int StackSize = 256;
		const size_t needed = 3 * size_t(depth) + 1;
		if (needed <= StackSize)
		{
			Pending stack[StackSize];
			Walk(tables, root, ray, hit, stack);
			return;
		}
		std::vector<Pending> stack(needed);
		Walk(tables, root, ray, hit, stack.data());
	}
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
	if (Root >= 0)
	{
		std::vector<int> counts;
		SubtreeSizes(Nodes, counts);
		TraceNodes.reserve(Nodes.size() / 4 + 1);
		Packets.reserve(list.size() / 2 + 1);
		TraceRoot = Collapse(Root, counts, 1);
	}
	BuildTimeMs = (I_MonotonicSeconds() - startTime) * 1000.0;
}

// A subtree of at most a packet's triangles becomes a packet; a larger one a four-wide node over
// its biggest descendants, nodes before their children.
uint32_t CPUBottomLevelAccelStruct::Collapse(int index, const std::vector<int> &counts, int depth)
{
	TraceDepth = std::max(TraceDepth, depth);
	if (counts[size_t(index)] <= PacketSize)
	{
		CPUTrianglePacket packet = {};
		for (int lane = 0; lane < 4; lane++)
			packet.Triangle[lane] = -1;
		int lanes = 0;
		AddToPacket(index, packet, lanes);
		Packets.push_back(packet);
		return PacketBit | uint32_t(Packets.size() - 1);
	}
	int children[4];
	const int n = GatherChildren(Nodes, counts, index, PacketSize, children);
	const size_t at = TraceNodes.size();
	TraceNodes.emplace_back();
	ClearNode(TraceNodes[at]);
	for (int k = 0; k < n; k++)
		SetLane(TraceNodes[at], k, Nodes[size_t(children[k])].Min, Nodes[size_t(children[k])].Max);
	for (int k = 0; k < n; k++)
	{
		const uint32_t child = Collapse(children[k], counts, depth + 1);
		TraceNodes[at].Child[k] = child;
	}
	return uint32_t(at);
}

void CPUBottomLevelAccelStruct::AddToPacket(int index, CPUTrianglePacket &packet, int &lanes)
{
	const CPUAccelNode &node = Nodes[size_t(index)];
	if (node.Element < 0)
	{
		AddToPacket(node.Left, packet, lanes);
		AddToPacket(node.Right, packet, lanes);
		return;
	}
	const uint32_t *tri = Indexes + node.Element;
	const FVector3 a = VertexPosition(tri[0]), b = VertexPosition(tri[1]), c = VertexPosition(tri[2]);
	const FVector3 e1 = b - a, e2 = c - a;
	const int lane = lanes++;
	for (int axis = 0; axis < 3; axis++)
	{
		packet.Corner[axis][lane] = a[axis];
		packet.Edge1[axis][lane] = e1[axis];
		packet.Edge2[axis][lane] = e2[axis];
	}
	packet.Triangle[lane] = node.Element / 3;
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
	const CPUTraceArrays own = {TraceNodes.data(), Packets.data(), 0};
	WalkWithStack(&own, TraceRoot, TraceDepth, ray, hit);
	return hit;
}

CPUAccelStruct::CPUAccelStruct(LevelMesh *mesh) : Mesh(mesh)
{
	IndexesPerBlock = int((mesh->Mesh.Indexes.Size() + 2) / 3 / MaxBlocks) * 3 + 3;
	BlockCount = std::min(MaxBlocks, (mesh->Mesh.IndexCount + IndexesPerBlock - 1) / IndexesPerBlock);
	for (int i = 0; i < BlockCount; i++)
		BuildBlock(i);
	BuildTopLevel();
	BuildTraceTop();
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
	BuildTraceTop();
	WriteNodes(marked);
	LastUpdateMs = (I_MonotonicSeconds() - startTime) * 1000.0;
}

TraceHit CPUAccelStruct::Trace(const FVector3 &start, const FVector3 &end) const
{
	TraceHit best;
	WalkWithStack(TraceTables, TraceTopRoot, TraceDepth, CPUTraceSegment(start, end), best);
	return best;
}

CPUAccelStruct::TraceFragment CPUAccelStruct::MakeFragment(uint32_t ref, const FVector3 &lo,
                                                           const FVector3 &hi)
{
	return {ref, lo, hi, (ref & PacketBit) != 0 ? -1.0f : HalfArea(lo, hi)};
}

void CPUAccelStruct::BuildTraceTop()
{
	TraceTop.clear();
	Fragments.clear();
	TraceTopRoot = CPUTraceNoRef;
	TraceTables[0] = {nullptr, nullptr, 0};
	TopTraceDepth = 0;
	int blockDepth = 0;
	for (int b = 0; b < MaxBlocks; b++)
	{
		const CPUBottomLevelAccelStruct *block = b < BlockCount ? Blocks[b].get() : nullptr;
		TraceTables[b + 1] = {};
		if (block == nullptr || block->TraceRoot == CPUTraceNoRef) continue;
		TraceTables[b + 1] = {block->TraceNodes.data(), block->Packets.data(), b * (IndexesPerBlock / 3)};
		blockDepth = std::max(blockDepth, block->TraceDepth);
		const CPUAccelNode &root = block->Nodes[size_t(block->Root)];
		Fragments.push_back(
		    MakeFragment(block->TraceRoot | (uint32_t(b + 1) << ArrayShift), root.Min, root.Max));
	}
	TraceDepth = blockDepth;
	if (Fragments.empty()) return;

	// Open the biggest fragment into its children until there are enough small boxes for a top
	// tree to sort apart: the first level over blocks in index order would overlap everywhere.
	// A heap on the boxes' areas; packets are never opened and rank below every node. About one
	// fragment per 64 triangles, between 4 and 16 a block: every update that rebuilds a block
	// rebuilds this tree too, and a small map's door should not pay for a large map's top.
	const size_t FragmentTarget =
	    size_t(std::clamp(Mesh->Mesh.IndexCount / 3 / 64, 4 * MaxBlocks, 16 * MaxBlocks));
	auto smaller = [](const TraceFragment &x, const TraceFragment &y) { return x.Area < y.Area; };
	std::make_heap(Fragments.begin(), Fragments.end(), smaller);
	while (Fragments.size() + 3 <= FragmentTarget && Fragments.front().Area >= 0.0f)
	{
		std::pop_heap(Fragments.begin(), Fragments.end(), smaller);
		const TraceFragment opened = Fragments.back();
		Fragments.pop_back();
		const uint32_t array = opened.Ref & ArrayBits;
		const CPUTraceNode4 &node = TraceTables[array >> ArrayShift].Nodes[opened.Ref & PositionBits];
		for (int lane = 0; lane < 4; lane++)
		{
			if (node.Child[lane] == CPUTraceNoRef) continue;
			Fragments.push_back(
			    MakeFragment(node.Child[lane] | array,
			                 FVector3(node.Bounds[0][lane], node.Bounds[1][lane], node.Bounds[2][lane]),
			                 FVector3(node.Bounds[3][lane], node.Bounds[4][lane], node.Bounds[5][lane])));
			std::push_heap(Fragments.begin(), Fragments.end(), smaller);
		}
	}

	if (Fragments.size() == 1)
	{
		TraceTopRoot = Fragments[0].Ref;
		return;
	}
	std::vector<BuildItem> items(Fragments.size());
	std::vector<int> list(Fragments.size());
	for (size_t i = 0; i < Fragments.size(); i++)
	{
		items[i] = {Fragments[i].Min, Fragments[i].Max, (Fragments[i].Min + Fragments[i].Max) * 0.5f};
		list[i] = int(i);
	}
	FragmentNodes.clear();
	const int root = BuildTree(FragmentNodes, items, list.data(), int(list.size()), PartitionBuffer,
	                           [&](int fragment)
	                           {
		                           CPUAccelNode leaf =
		                               BoxNode(items[size_t(fragment)].Min, items[size_t(fragment)].Max);
		                           leaf.Element = fragment;
		                           return leaf;
	                           });
	std::vector<int> counts;
	SubtreeSizes(FragmentNodes, counts);
	TraceTop.reserve(FragmentNodes.size() / 2 + 1);
	TraceTopRoot = CollapseTop(root, counts, 1);
	TraceTables[0] = {TraceTop.data(), nullptr, 0};
	TraceDepth = TopTraceDepth + blockDepth;
}

uint32_t CPUAccelStruct::CollapseTop(int index, const std::vector<int> &counts, int depth)
{
	TopTraceDepth = std::max(TopTraceDepth, depth);
	const CPUAccelNode &node = FragmentNodes[size_t(index)];
	if (node.Element >= 0) return Fragments[size_t(node.Element)].Ref;
	int children[4];
	const int n = GatherChildren(FragmentNodes, counts, index, 1, children);
	const size_t at = TraceTop.size();
	TraceTop.emplace_back();
	ClearNode(TraceTop[at]);
	for (int k = 0; k < n; k++)
		SetLane(TraceTop[at], k, FragmentNodes[size_t(children[k])].Min,
		        FragmentNodes[size_t(children[k])].Max);
	for (int k = 0; k < n; k++)
	{
		const uint32_t child = CollapseTop(children[k], counts, depth + 1);
		TraceTop[at].Child[k] = child;
	}
	return uint32_t(at);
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
