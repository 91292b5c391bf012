// The ear clipper: rings become circular node lists, holes are bridged into the outer ring, ears
// are cut (through a Morton-ordered index above 80 points), and what will not cut is cleaned,
// repaired where it crosses itself and finally split along a usable diagonal.
#include "presentation/renderview/polygontriangulation.h"

#include <algorithm>
#include <cmath>
#include <limits>

struct FPolygonTriangulator::Node
{
	uint32_t i;
	double x, y;
	Node *prev, *next;
	int32_t key; // 0 until computed
	Node *prevKey, *nextKey;
	bool pinned;  // a one-point hole, which the degenerate filter must keep
	bool removed; // unlinked: its own links still name the ring it left
};

// Nodes come in blocks sized from the point count. The blocks stay with the triangulator for its
// next call: a fill triangulates many small outlines a frame, and a block taken from the system
// and given back on every call costs more than the cutting.
struct FPolygonTriangulator::Pool
{
	std::vector<std::unique_ptr<Node[]>> blocks;
	std::vector<size_t> sizes;
	size_t block = 0, used = 0, wanted = 1;

	void Reset(size_t size)
	{
		wanted = std::max<size_t>(size, 1);
		block = 0;
		used = 0;
	}
	Node *Make(uint32_t i, double x, double y)
	{
		while (block < blocks.size() && used == sizes[block])
		{
			block++;
			used = 0;
		}
		if (block == blocks.size())
		{
			blocks.push_back(std::unique_ptr<Node[]>(new Node[wanted]));
			sizes.push_back(wanted);
			used = 0;
		}
		Node *n = &blocks[block][used++];
		*n = Node{i, x, y, nullptr, nullptr, 0, nullptr, nullptr, false, false};
		return n;
	}
};

namespace
{
	using Node = FPolygonTriangulator::Node;

	double Turn(const Node *p, const Node *q, const Node *r)
	{
		return (q->y - p->y) * (r->x - q->x) - (q->x - p->x) * (r->y - q->y);
	}
	bool SamePoint(const Node *a, const Node *b)
	{
		return a->x == b->x && a->y == b->y;
	}
	bool InTriangle(double ax, double ay, double bx, double by, double cx, double cy, double px, double py)
	{
		return (cx - px) * (ay - py) - (ax - px) * (cy - py) >= 0 &&
		       (ax - px) * (by - py) - (bx - px) * (ay - py) >= 0 &&
		       (bx - px) * (cy - py) - (cx - px) * (by - py) >= 0;
	}
	bool InTriangle(const Node *a, const Node *b, const Node *c, const Node *p)
	{
		return InTriangle(a->x, a->y, b->x, b->y, c->x, c->y, p->x, p->y);
	}
	bool WithinBox(const Node *p, const Node *q, const Node *r)
	{
		return q->x <= std::max(p->x, r->x) && q->x >= std::min(p->x, r->x) && q->y <= std::max(p->y, r->y) &&
		       q->y >= std::min(p->y, r->y);
	}
	int Sign(double v)
	{
		return v > 0 ? 1 : v < 0 ? -1 : 0;
	}
	bool SegmentsCross(const Node *p1, const Node *q1, const Node *p2, const Node *q2)
	{
		const int o1 = Sign(Turn(p1, q1, p2)), o2 = Sign(Turn(p1, q1, q2));
		const int o3 = Sign(Turn(p2, q2, p1)), o4 = Sign(Turn(p2, q2, q1));
		if (o1 != o2 && o3 != o4) return true;
		if (o1 == 0 && WithinBox(p1, p2, q1)) return true;
		if (o2 == 0 && WithinBox(p1, q2, q1)) return true;
		if (o3 == 0 && WithinBox(p2, p1, q2)) return true;
		return o4 == 0 && WithinBox(p2, q1, q2);
	}
	// Whether the diagonal a-b leaves a into the polygon's inside.
	bool StartsInside(const Node *a, const Node *b)
	{
		if (Turn(a->prev, a, a->next) < 0) return Turn(a, b, a->next) >= 0 && Turn(a, a->prev, b) >= 0;
		return Turn(a, b, a->prev) < 0 || Turn(a, a->next, b) < 0;
	}
	bool MidpointInside(const Node *a, const Node *b)
	{
		const double px = (a->x + b->x) / 2, py = (a->y + b->y) / 2;
		bool inside = false;
		const Node *p = a;
		do
		{
			const Node *n = p->next;
			if ((p->y > py) != (n->y > py) && n->y != p->y &&
			    px < (n->x - p->x) * (py - p->y) / (n->y - p->y) + p->x)
				inside = !inside;
			p = n;
		} while (p != a);
		return inside;
	}
	bool CrossesRing(const Node *a, const Node *b)
	{
		const Node *p = a;
		do
		{
			const Node *n = p->next;
			if (p->i != a->i && n->i != a->i && p->i != b->i && n->i != b->i && SegmentsCross(p, n, a, b))
				return true;
			p = n;
		} while (p != a);
		return false;
	}
	void UnlinkNode(Node *p)
	{
		p->removed = true;
		p->next->prev = p->prev;
		p->prev->next = p->next;
		if (p->prevKey != nullptr) p->prevKey->nextKey = p->nextKey;
		if (p->nextKey != nullptr) p->nextKey->prevKey = p->prevKey;
	}
	Node *DropDegenerateNodes(Node *start, Node *end = nullptr)
	{
		if (start == nullptr) return start;
		if (end == nullptr) end = start;
		Node *p = start;
		bool again;
		do
		{
			again = false;
			if (!p->pinned && (SamePoint(p, p->next) || Turn(p->prev, p, p->next) == 0))
			{
				UnlinkNode(p);
				p = end = p->prev;
				if (p == p->next) break;
				again = true;
			}
			else
				p = p->next;
		} while (again || p != end);
		return end;
	}
	bool DiagonalUsable(const Node *a, const Node *b)
	{
		if (a->next->i == b->i || a->prev->i == b->i || CrossesRing(a, b)) return false;
		if (StartsInside(a, b) && StartsInside(b, a) && MidpointInside(a, b) &&
		    !(Turn(a->prev, a, b->prev) == 0 && Turn(a, b->prev, b) == 0))
			return true;
		return SamePoint(a, b) && Turn(a->prev, a, a->next) > 0 && Turn(b->prev, b, b->next) > 0;
	}

	// The state of one call.
	struct Work
	{
		std::vector<uint32_t> &out;
		FPolygonTriangulator::Pool &pool;
		uint32_t linked = 0;
		bool keyed = false;
		double minX = 0, minY = 0, invSize = 0;

		Node *Insert(uint32_t i, double x, double y, Node *last)
		{
			Node *p = pool.Make(i, x, y);
			if (last == nullptr)
			{
				p->prev = p->next = p;
			}
			else
			{
				p->next = last->next;
				p->prev = last;
				last->next->prev = p;
				last->next = p;
			}
			return p;
		}

		Node *BuildRing(const std::vector<DVector2> &ring, bool outerOrientation)
		{
			const size_t n = ring.size();
			if (n == 0) return nullptr;
			double s = 0;
			for (size_t i = 0, j = n - 1; i < n; j = i++)
				s += (ring[j].X - ring[i].X) * (ring[j].Y + ring[i].Y);
			Node *last = nullptr;
			if (outerOrientation == (s > 0))
				for (size_t i = 0; i < n; i++)
					last = Insert(linked + uint32_t(i), ring[i].X, ring[i].Y, last);
			else
				for (size_t i = n; i-- > 0;)
					last = Insert(linked + uint32_t(i), ring[i].X, ring[i].Y, last);
			linked += uint32_t(n);
			if (last != nullptr && SamePoint(last, last->next) && last != last->next)
			{
				Node *next = last->next;
				UnlinkNode(last);
				last = next;
			}
			return last;
		}

		Node *SplitAlongDiagonal(Node *a, Node *b)
		{
			Node *a2 = pool.Make(a->i, a->x, a->y);
			Node *b2 = pool.Make(b->i, b->x, b->y);
			Node *an = a->next, *bp = b->prev;
			a->next = b;
			b->prev = a;
			a2->next = an;
			an->prev = a2;
			b2->next = a2;
			a2->prev = b2;
			bp->next = b2;
			b2->prev = bp;
			return b2;
		}

		Node *FindBridgeNode(const Node *h, Node *outer)
		{
			const double hx = h->x, hy = h->y;
			double qx = -std::numeric_limits<double>::infinity();
			Node *p = outer, *m = nullptr;
			do
			{
				Node *n = p->next;
				if (hy <= p->y && hy >= n->y && n->y != p->y)
				{
					const double x = p->x + (hy - p->y) * (n->x - p->x) / (n->y - p->y);
					if (x <= hx && x > qx)
					{
						qx = x;
						if (x == hx)
						{
							if (hy == p->y) return p;
							if (hy == n->y) return n;
						}
						m = p->x < n->x ? p : n;
					}
				}
				p = n;
			} while (p != outer);
			if (m == nullptr) return nullptr;
			if (hx == qx) return m;

			Node *stop = m;
			const double mx = m->x, my = m->y;
			double best = std::numeric_limits<double>::infinity();
			p = m;
			do
			{
				if (hx >= p->x && p->x >= mx && hx != p->x &&
				    InTriangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, p->x, p->y))
				{
					const double tan = std::fabs(hy - p->y) / (hx - p->x);
					if (StartsInside(p, h) &&
					    (tan < best || (tan == best && (p->x > m->x || (Turn(m->prev, m, p->prev) < 0 &&
					                                                    Turn(p->next, m, m->next) < 0)))))
					{
						m = p;
						best = tan;
					}
				}
				p = p->next;
			} while (p != stop);
			if (!StartsInside(m, h)) m = NearestVisible(h, outer, m);
			return m;
		}

		// The bridge end the search found does not open into the polygon (the ring lost the copy
		// of a shared bridge point as collinear, so the hole would be joined from outside and its
		// area covered). The nearest ring point that the hole sees without crossing an edge is
		// taken instead; this is rare, so the quadratic search costs nothing in practice.
		Node *NearestVisible(const Node *h, Node *outer, Node *fallback)
		{
			Node *best = fallback;
			double bestDistance = std::numeric_limits<double>::infinity();
			Node *p = outer;
			do
			{
				const double dx = p->x - h->x, dy = p->y - h->y, d = dx * dx + dy * dy;
				if (d < bestDistance && StartsInside(p, h) && !BlocksView(h, p, outer))
				{
					best = p;
					bestDistance = d;
				}
				p = p->next;
			} while (p != outer);
			return best;
		}
		bool BlocksView(const Node *h, const Node *target, const Node *outer) const
		{
			const Node *p = outer;
			do
			{
				const Node *n = p->next;
				if (!SamePoint(p, target) && !SamePoint(n, target) && SegmentsCross(p, n, h, target))
					return true;
				p = n;
			} while (p != outer);
			return false;
		}

		Node *MergeHoles(const FPolygonRings &polygon, Node *outer)
		{
			std::vector<Node *> queue;
			for (size_t r = 1; r < polygon.size(); r++)
			{
				Node *list = BuildRing(polygon[r], false);
				if (list == nullptr) continue;
				if (list == list->next) list->pinned = true;
				Node *left = list, *p = list;
				do
				{
					if (p->x < left->x || (p->x == left->x && p->y < left->y)) left = p;
					p = p->next;
				} while (p != list);
				queue.push_back(left);
			}
			std::sort(queue.begin(), queue.end(), [](const Node *a, const Node *b) { return a->x < b->x; });
			for (Node *h : queue)
			{
				Node *bridge = FindBridgeNode(h, outer);
				if (bridge == nullptr) continue;
				Node *b2 = SplitAlongDiagonal(bridge, h);
				Node *kept = DropDegenerateNodes(b2, b2->next);
				// The ring is entered again from the bridge: the node held before may just have
				// been dropped as degenerate, and a walk from an unlinked node never ends right.
				// The bridge itself may have gone with the hole's side: then from what was kept.
				Node *from = bridge->removed ? kept : bridge;
				outer = DropDegenerateNodes(from, from->next);
			}
			return outer;
		}

		int32_t OrderKey(double x, double y) const
		{
			// Points lie in the box the scale is taken from; the clamp only keeps a stray
			// coordinate from an undefined conversion.
			auto cell = [](double v) { return v >= 0 ? uint32_t(int32_t(std::min(v, 32767.0))) : 0u; };
			uint32_t X = cell((x - minX) * 32767 * invSize);
			uint32_t Y = cell((y - minY) * 32767 * invSize);
			for (uint32_t *v : {&X, &Y})
			{
				*v = (*v | (*v << 8)) & 0x00FF00FF;
				*v = (*v | (*v << 4)) & 0x0F0F0F0F;
				*v = (*v | (*v << 2)) & 0x33333333;
				*v = (*v | (*v << 1)) & 0x55555555;
			}
			return int32_t(X | (Y << 1));
		}

		// The ring's nodes sorted by key, ties in ring order from `start` (a stable sort), linked
		// through the key links. Sorting an array of the keys rather than merging the linked list
		// keeps the walk in memory order: a list merge chases pointers through the whole pool on
		// every pass.
		std::vector<std::pair<int32_t, Node *>> order, sorted;
		void BuildKeyList(Node *start)
		{
			order.clear();
			Node *p = start;
			do
			{
				if (p->key == 0) p->key = OrderKey(p->x, p->y);
				order.push_back({p->key, p});
				p = p->next;
			} while (p != start);
			// Keys are 30 bits: three stable counting passes of 10 bits each.
			sorted.resize(order.size());
			for (int shift = 0; shift < 30; shift += 10)
			{
				uint32_t counts[1025] = {};
				for (const auto &entry : order)
					counts[((uint32_t(entry.first) >> shift) & 1023) + 1]++;
				for (int i = 0; i < 1024; i++)
					counts[i + 1] += counts[i];
				for (const auto &entry : order)
					sorted[counts[(uint32_t(entry.first) >> shift) & 1023]++] = entry;
				order.swap(sorted);
			}
			Node *previous = nullptr;
			for (const auto &[key, node] : order)
			{
				node->prevKey = previous;
				if (previous != nullptr) previous->nextKey = node;
				previous = node;
			}
			previous->nextKey = nullptr;
		}

		bool EarTest(const Node *ear) const
		{
			const Node *a = ear->prev, *b = ear, *c = ear->next;
			if (Turn(a, b, c) >= 0) return false;
			const double x0 = std::min({a->x, b->x, c->x}), y0 = std::min({a->y, b->y, c->y});
			const double x1 = std::max({a->x, b->x, c->x}), y1 = std::max({a->y, b->y, c->y});
			for (const Node *p = c->next; p != a; p = p->next)
				if (p->x >= x0 && p->x <= x1 && p->y >= y0 && p->y <= y1 && InTriangle(a, b, c, p) &&
				    Turn(p->prev, p, p->next) >= 0)
					return false;
			return true;
		}

		bool EarTestByKey(const Node *ear) const
		{
			const Node *a = ear->prev, *b = ear, *c = ear->next;
			if (Turn(a, b, c) >= 0) return false;
			const double x0 = std::min({a->x, b->x, c->x}), y0 = std::min({a->y, b->y, c->y});
			const double x1 = std::max({a->x, b->x, c->x}), y1 = std::max({a->y, b->y, c->y});
			const int32_t minKey = OrderKey(x0, y0), maxKey = OrderKey(x1, y1);
			// The box test is only a cheaper first look: a point outside the triangle's box is
			// outside the triangle.
			auto blocks = [&](const Node *p)
			{
				return p->x >= x0 && p->x <= x1 && p->y >= y0 && p->y <= y1 && p != a && p != c &&
				       InTriangle(a, b, c, p) && Turn(p->prev, p, p->next) >= 0;
			};
			const Node *up = ear->nextKey, *down = ear->prevKey;
			while (up != nullptr && up->key <= maxKey && down != nullptr && down->key >= minKey)
			{
				if (blocks(up) || blocks(down)) return false;
				up = up->nextKey;
				down = down->prevKey;
			}
			for (; up != nullptr && up->key <= maxKey; up = up->nextKey)
				if (blocks(up)) return false;
			for (; down != nullptr && down->key >= minKey; down = down->prevKey)
				if (blocks(down)) return false;
			return true;
		}

		Node *RepairCrossings(Node *start)
		{
			Node *p = start;
			do
			{
				Node *a = p->prev, *n = p->next, *b = n->next;
				if (!SamePoint(a, b) && SegmentsCross(a, p, n, b) && StartsInside(a, b) && StartsInside(b, a))
				{
					out.push_back(a->i);
					out.push_back(p->i);
					out.push_back(b->i);
					UnlinkNode(p);
					UnlinkNode(n);
					p = start = b;
				}
				p = p->next;
			} while (p != start);
			return DropDegenerateNodes(p);
		}

		// The work list stands in for the recursion of the passes and the splits, so that a
		// polygon that keeps splitting never deepens the stack. The first half of a split is
		// finished before the second, as a recursive clipper would.
		struct Job
		{
			Node *ear;
			int pass;
		};
		std::vector<Job> jobs;

		void ClipEars(Node *first)
		{
			jobs.clear();
			jobs.push_back({first, 0});
			while (!jobs.empty())
			{
				const Job job = jobs.back();
				jobs.pop_back();
				Node *ear = job.ear;
				if (ear == nullptr) continue;
				if (job.pass == 0 && keyed) BuildKeyList(ear);
				Node *stop = ear;
				while (ear->prev != ear->next)
				{
					Node *prev = ear->prev, *next = ear->next;
					if (keyed ? EarTestByKey(ear) : EarTest(ear))
					{
						out.push_back(prev->i);
						out.push_back(ear->i);
						out.push_back(next->i);
						UnlinkNode(ear);
						ear = stop = next->next;
						continue;
					}
					ear = next;
					if (ear == stop)
					{
						if (job.pass == 0)
							jobs.push_back({DropDegenerateNodes(ear), 1});
						else if (job.pass == 1)
							jobs.push_back({RepairCrossings(DropDegenerateNodes(ear)), 2});
						else
							SplitAndClip(ear);
						break;
					}
				}
			}
		}

		void SplitAndClip(Node *start)
		{
			Node *a = start;
			do
			{
				for (Node *b = a->next->next; b != a->prev; b = b->next)
				{
					if (a->i == b->i || !DiagonalUsable(a, b)) continue;
					Node *c = SplitAlongDiagonal(a, b);
					a = DropDegenerateNodes(a, a->next);
					c = DropDegenerateNodes(c, c->next);
					jobs.push_back({c, 0});
					jobs.push_back({a, 0});
					return;
				}
				a = a->next;
			} while (a != start);
		}
	};
} // namespace

FPolygonTriangulator::FPolygonTriangulator() : Nodes(std::make_unique<Pool>()) {}
FPolygonTriangulator::~FPolygonTriangulator() = default;

const std::vector<uint32_t> &FPolygonTriangulator::Triangulate(const FPolygonRings &polygon)
{
	Out.clear();
	if (polygon.empty()) return Out;
	int threshold = 80;
	size_t len = 0;
	for (const std::vector<DVector2> &ring : polygon)
	{
		if (threshold < 0) break;
		threshold -= int(std::min<size_t>(ring.size(), 1u << 30));
		len += ring.size();
	}
	Nodes->Reset(len * 3 / 2);
	Out.reserve(len + polygon[0].size());

	Work work{Out, *Nodes, 0, false, 0, 0, 0, {}, {}, {}};
	Node *outer = work.BuildRing(polygon[0], true);
	if (outer != nullptr && outer->prev != outer->next)
	{
		if (polygon.size() > 1) outer = work.MergeHoles(polygon, outer);
		work.keyed = threshold < 0;
		if (work.keyed)
		{
			double minX = outer->x, minY = outer->y, maxX = outer->x, maxY = outer->y;
			const Node *p = outer;
			do
			{
				minX = std::min(minX, p->x);
				minY = std::min(minY, p->y);
				maxX = std::max(maxX, p->x);
				maxY = std::max(maxY, p->y);
				p = p->next;
			} while (p != outer);
			const double size = std::max(maxX - minX, maxY - minY);
			work.minX = minX;
			work.minY = minY;
			work.invSize = size != 0 ? 1 / size : 0;
		}
		work.ClipEars(outer);
	}
	return Out;
}

std::vector<uint32_t> TriangulatePolygon(const FPolygonRings &polygon)
{
	FPolygonTriangulator triangulator;
	return triangulator.Triangulate(polygon);
}
