// The node builder's tree: splitter rating and choice, partitioning of a seg set along the chosen
// splitter (cutting segs, closing both halves with minisegs) and the walk that repeats it until
// every set is a convex leaf. The walk keeps its own stack, so a deep tree cannot exhaust the
// thread's stack.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <array>
#include <cstdio>
#include <cstring>
#include <emmintrin.h>
#include <utility>

#include "framework/utility/detmath.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/maploading/nodebuild/nodebuild.h"

namespace
{
	constexpr uint32_t LEAF_BIT = 0x80000000u;

	// Bits set in a mask, without the library call the baseline instruction set needs for it.
	inline int CountBits(uint64_t v)
	{
		v = v - ((v >> 1) & 0x5555555555555555ull);
		v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
		v = (v + (v >> 4)) & 0x0f0f0f0f0f0f0f0full;
		return int((v * 0x0101010101010101ull) >> 56);
	}

	// The point-side test against one partition, with the partition's terms converted once: the
	// ratings classify every seg of a set against each candidate, and this is their inner loop.
	struct FPartitionSides
	{
		double x, y, dx, dy, lengthSquared;
		bool xZero, yZero, dxPositive, dyPositive;

		FPartitionSides(double px, double py, double pdx, double pdy)
		    : x(px), y(py), dx(pdx), dy(pdy), lengthSquared(pdx * pdx + pdy * pdy), xZero(pdx == 0),
		      yZero(pdy == 0), dxPositive(pdx > 0), dyPositive(pdy > 0)
		{
		}
		explicit FPartitionSides(const FNodeBuilder::FPartition &p) : FPartitionSides(p.x, p.y, p.dx, p.dy) {}

		// 0 on the line (closer than 6.5536 fixed units), -1 in front (its right), 1 behind.
		int Side(double px, double py) const
		{
			double s = (y - py) * dx - (x - px) * dy;
			if (std::fabs(s) < 17179869184.0)
			{
				// A zero-length line has every point on it.
				if (lengthSquared == 0 || s * s / lengthSquared < 42.94967296) return 0;
			}
			return s > 0 ? -1 : 1;
		}

		// 0 front, 1 back, -1 cut; the sides of both ends through side1 and side2. Fixed-point
		// ends convert to doubles exactly, so either form of a seg classifies alike.
		int Classify(double x1, double y1, double x2, double y2, int &side1, int &side2) const
		{
			side1 = Side(x1, y1);
			side2 = Side(x2, y2);
			return ClassifySides(x1, y1, x2, y2, side1, side2);
		}

		// The seg's side once the sides of its ends are known.
		int ClassifySides(double x1, double y1, double x2, double y2, int side1, int side2) const
		{
			if (side1 != 0 && side2 != 0) return side1 == side2 ? (side1 < 0 ? 0 : 1) : -1;
			if (side1 != 0) return side1 < 0 ? 0 : 1;
			if (side2 != 0) return side2 < 0 ? 0 : 1;
			// On the partition: front when it runs the same way.
			bool back;
			if (!xZero)
				back = (dxPositive && x1 >= x2) || (!dxPositive && x1 <= x2);
			else
				back = (dyPositive && y2 <= y1) || (!dyPositive && !yZero && y2 >= y1) || yZero;
			return back ? 1 : 0;
		}
	};
} // namespace

int FNodeBuilder::PointSide(double px, double py, double x1, double y1, double dx, double dy)
{
	return FPartitionSides(x1, y1, dx, dy).Side(px, py);
}

double FNodeBuilder::SplitFractionAt(const FPartition &part, double x1, double y1, double x2, double y2)
{
	double den = (x2 - x1) * part.dy - (y2 - y1) * part.dx;
	if (den == 0) return 0;
	return ((part.x - x1) * part.dy + (y1 - part.y) * part.dx) / den;
}

double FNodeBuilder::SplitFraction(const FPartition &part, const FBuilderSeg &seg,
                                   const FBuilderVertex *verts)
{
	const FBuilderVertex &a = verts[seg.v1], &b = verts[seg.v2];
	return SplitFractionAt(part, a.x, a.y, b.x, b.y);
}

uint32_t FNodeBuilder::VectorAngle(double x, double y)
{
	int32_t half = int32_t(det_atan2(y, x) * 341782637.7882158);
	return uint32_t(half) * 2u;
}

int FNodeBuilder::ClassifyEnds(const FPartition &part, fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2,
                               int &side1, int &side2)
{
	return FPartitionSides(part).Classify(x1, y1, x2, y2, side1, side2);
}

int FNodeBuilder::ClassifySeg(const FPartition &part, const FBuilderSeg &seg, int &side1, int &side2) const
{
	const FBuilderVertex &a = Vertices[unsigned(seg.v1)], &b = Vertices[unsigned(seg.v2)];
	return ClassifyEnds(part, a.x, a.y, b.x, b.y, side1, side2);
}

FNodeBuilder::FPartition FNodeBuilder::PartitionFromSeg(uint32_t seg) const
{
	const FBuilderSeg &s = Segs[seg];
	if (s.plane >= 0)
	{
		const FSplitPlane &p = Planes[unsigned(s.plane)];
		return {p.x, p.y, p.dx, p.dy};
	}
	const FBuilderVertex &a = Vertices[unsigned(s.v1)], &b = Vertices[unsigned(s.v2)];
	return LineThrough(a.x, a.y, b.x, b.y);
}

FNodeBuilder::FPartition FNodeBuilder::LineThrough(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2)
{
	int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
	// INT32_MIN is left out too, so that the reversed line's difference fits as well.
	if (dx < -INT32_MAX || dx > INT32_MAX || dy < -INT32_MAX || dy > INT32_MAX) dx /= 2, dy /= 2;
	return {x1, y1, fixed_t(dx), fixed_t(dy)};
}

FNodeBuilder::FPartition FNodeBuilder::Reversed(const FPartition &part)
{
	return {fixed_t(int64_t(part.x) + part.dx), fixed_t(int64_t(part.y) + part.dy), -part.dx, -part.dy};
}

void FNodeBuilder::GatherRateSet(uint32_t set)
{
	RateSegs.Clear();
	RateX1.Clear();
	RateY1.Clear();
	RateX2.Clear();
	RateY2.Clear();
	RateRealBits.Clear();
	RateSelfBits.Clear();
	RateForced = -1;
	RateHasContainers = false;
	for (uint32_t i = set; i != NONE; i = Segs[i].next)
	{
		const FBuilderSeg &seg = Segs[i];
		const FBuilderVertex &a = Vertices[unsigned(seg.v1)], &b = Vertices[unsigned(seg.v2)];
		uint32_t flags = 0;
		if (seg.linedef >= 0) flags |= seg.frontsector == seg.backsector ? RATE_REAL | RATE_SELF : RATE_REAL;
		if (IsForcedExtra(i)) flags |= RATE_FORCED;
		const unsigned index = RateSegs.Size();
		if (i == ForcedSeg) RateForced = int(index);
		RateSegs.Push({double(a.x), double(a.y), double(b.x), double(b.y), seg.containerLoop, flags});
		RateX1.Push(a.x);
		RateY1.Push(a.y);
		RateX2.Push(b.x);
		RateY2.Push(b.y);
		if (index % RATE_BLOCK == 0)
		{
			RateRealBits.Push(0);
			RateSelfBits.Push(0);
		}
		const uint64_t bit = uint64_t(1) << (index % RATE_BLOCK);
		if (flags & RATE_REAL) RateRealBits.Last() |= bit;
		if (flags & RATE_SELF) RateSelfBits.Last() |= bit;
		RateHasContainers |= seg.containerLoop != 0;
	}
	// The first pass reads two segs at a time; the odd one out is paired with a copy of itself
	// that no mask counts.
	if (RateX1.Size() & 1)
	{
		RateX1.Push(RateX1.Last());
		RateY1.Push(RateY1.Last());
		RateX2.Push(RateX2.Last());
		RateY2.Push(RateY2.Last());
	}
}

int FNodeBuilder::RateSplitter(const FPartition &part, bool honour, int mustBeat)
{
	TouchedLoops.Clear();
	ColinearLoops.Clear();
	if (RateSegs.IsEmpty()) return 0;
	int count[2] = {}, real[2] = {}, self[2] = {};
	int64_t score = 1000000;
	bool cutContainer = false;
	auto addLoop = [](TDynArray<int> &loops, int loop)
	{
		if (loops.Find(loop) == loops.Size()) loops.Push(loop);
	};

	const FPartitionSides sides(part);
	// Once a search has a splitter, a candidate that can no longer rate above it is given up
	// early. At best every remaining seg lands whole on a side, adding 8 to the score and
	// filling the smaller side first; the axis bonus adds at most what the whole set can give.
	const int setSize = int(RateSegs.Size());
	const bool axis = part.dx == 0 || part.dy == 0;
	const int64_t bonusLimit = !axis ? 0 : RateHasContainers ? int64_t(setSize) * 8 : setSize >> 4;

	const FRateSeg *segs = RateSegs.Data();
	const double *x1s = RateX1.Data(), *y1s = RateY1.Data(), *x2s = RateX2.Data(), *y2s = RateY2.Data();
	const __m128d lx = _mm_set1_pd(sides.x), ly = _mm_set1_pd(sides.y), ldx = _mm_set1_pd(sides.dx),
	              ldy = _mm_set1_pd(sides.dy), nearLimit = _mm_set1_pd(17179869184.0),
	              absMask = _mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX)), zero = _mm_setzero_pd();
	for (int block = 0; block < setSize; block += RATE_BLOCK)
	{
		const int blockSize = setSize - block < RATE_BLOCK ? setSize - block : RATE_BLOCK;
		// First, two segs at a time and without branches, the segs that lie far off the
		// partition with both ends on one side: the point-side test's own arithmetic, with
		// only its rare near case left to the exact test below.
		uint64_t front = 0, back = 0;
		for (int j = 0; j < blockSize; j += 2)
		{
			const int i = block + j;
			const __m128d a = _mm_sub_pd(_mm_mul_pd(_mm_sub_pd(ly, _mm_loadu_pd(y1s + i)), ldx),
			                             _mm_mul_pd(_mm_sub_pd(lx, _mm_loadu_pd(x1s + i)), ldy));
			const __m128d b = _mm_sub_pd(_mm_mul_pd(_mm_sub_pd(ly, _mm_loadu_pd(y2s + i)), ldx),
			                             _mm_mul_pd(_mm_sub_pd(lx, _mm_loadu_pd(x2s + i)), ldy));
			const int nearLine = _mm_movemask_pd(_mm_or_pd(_mm_cmplt_pd(_mm_and_pd(a, absMask), nearLimit),
			                                               _mm_cmplt_pd(_mm_and_pd(b, absMask), nearLimit)));
			const int aFront = _mm_movemask_pd(_mm_cmpgt_pd(a, zero));
			const int bFront = _mm_movemask_pd(_mm_cmpgt_pd(b, zero));
			front |= uint64_t(aFront & bFront & ~nearLine) << j;
			back |= uint64_t(~aFront & ~bFront & ~nearLine & 3) << j;
		}
		const uint64_t valid = blockSize == RATE_BLOCK ? ~uint64_t(0) : (uint64_t(1) << blockSize) - 1;
		front &= valid;
		back &= valid;
		if (RateForced >= block && RateForced < block + blockSize)
		{
			const uint64_t forced = uint64_t(1) << (RateForced - block);
			front &= ~forced;
			back &= ~forced;
		}
		const uint64_t realBits = RateRealBits[unsigned(block / RATE_BLOCK)];
		const uint64_t selfBits = RateSelfBits[unsigned(block / RATE_BLOCK)];
		const uint64_t whole = front | back;
		// The score of whole segs is a sum and adds in any order, but a clamp after a cut must
		// see the score of exactly the segs before it.
		uint64_t added = 0;
		auto addWhole = [&](uint64_t bits)
		{
			const int realCount = CountBits(bits & realBits);
			score += int64_t(realCount) * 8 + int64_t(CountBits(bits) - realCount) * 2;
			added |= bits;
		};
		count[0] += CountBits(front);
		count[1] += CountBits(back);
		real[0] += CountBits(front & realBits);
		real[1] += CountBits(back & realBits);
		self[0] += CountBits(front & selfBits);
		self[1] += CountBits(back & selfBits);

		for (uint64_t rest = valid & ~whole; rest != 0; rest &= rest - 1)
		{
			const int j = std::countr_zero(rest);
			const FRateSeg &seg = segs[block + j];
			const int isReal = (seg.flags & RATE_REAL) != 0;
			const int isSelf = (seg.flags & RATE_SELF) != 0;
			int side, s1, s2;
			if (block + j == RateForced || (seg.flags & RATE_FORCED))
			{
				side = 1;
				s1 = s2 = 0;
			}
			else
				side = sides.Classify(seg.x1, seg.y1, seg.x2, seg.y2, s1, s2);
			if (side >= 0)
			{
				if (seg.containerLoop != 0 && honour)
				{
					if (s1 == 0 && s2 == 0)
						addLoop(ColinearLoops, seg.containerLoop);
					else if ((s1 == 0) != (s2 == 0))
						addLoop(TouchedLoops, seg.containerLoop);
				}
				count[side]++;
				if (!isReal)
					score += 2;
				else
				{
					score += 8;
					real[side]++;
					self[side] += isSelf;
				}
				continue;
			}
			if (seg.containerLoop != 0)
			{
				if (honour) return -1;
				cutContainer = true;
			}
			double f = SplitFractionAt(part, seg.x1, seg.y1, seg.x2, seg.y2);
			if (f < 0.001 || f > 0.999)
			{
				// A cut this close to an end would leave a sliver no renderer can draw.
				double px = seg.x1 + f * (seg.x2 - seg.x1), py = seg.y1 + f * (seg.y2 - seg.y1);
				if ((std::fabs(px - seg.x1) < 7 && std::fabs(py - seg.y1) < 7) ||
				    (std::fabs(px - seg.x2) < 7 && std::fabs(py - seg.y2) < 7))
					return -1;
				double penalty = f < 0.001 ? 1 / f : 1 / (1 - f);
				addWhole(whole & ((uint64_t(1) << j) - 1) & ~added);
				score -= penalty >= 1e12 ? int64_t(1e12) : int64_t(penalty);
				if (score <= 0) score = 1;
			}
			count[0]++;
			count[1]++;
			if (isReal)
			{
				real[0]++;
				real[1]++;
				self[0] += isSelf;
				self[1] += isSelf;
			}
		}
		addWhole(whole & ~added);

		if (mustBeat > 0)
		{
			const int64_t remaining = setSize - block - blockSize;
			const int64_t lo = count[0] < count[1] ? count[0] : count[1];
			const int64_t filled = lo + remaining, even = (count[0] + count[1] + remaining) / 2;
			if (score + remaining * 8 + 2 * (filled < even ? filled : even) + bonusLimit <= mustBeat)
				return 0;
		}
	}
	if (count[0] == 0 || count[1] == 0) return 0;
	if (real[0] == 0 || real[1] == 0) return -1;
	if (honour && (self[0] == real[0] || self[1] == real[1])) return -1;
	if (!ColinearLoops.IsEmpty())
	{
		for (int loop : TouchedLoops)
		{
			if (ColinearLoops.Find(loop) == ColinearLoops.Size()) return -1;
		}
	}
	else if (!TouchedLoops.IsEmpty())
		return -1;
	if (axis) score += cutContainer ? int64_t(setSize) * 8 : setSize >> 4;
	int smaller = count[0] < count[1] ? count[0] : count[1];
	int64_t total = score + 2 * int64_t(smaller);
	return total > INT32_MAX ? INT32_MAX : int(total);
}

bool FNodeBuilder::FRatedLines::Insert(const FPartition &p)
{
	if (CountGeneration != Generation)
	{
		CountGeneration = Generation;
		Count = 0;
	}
	if (2 * (Count + 1) > Table.Size())
	{
		// Rebuilt at twice the size from this search's entries; the older ones are dead.
		TDynArray<FEntry> old = std::move(Table);
		Table.Resize(old.Size() < 64 ? 128 : old.Size() * 2);
		for (FEntry &e : Table)
			e.generation = 0;
		Count = 0;
		for (const FEntry &e : old)
		{
			if (e.generation == Generation) Insert(e.line);
		}
	}
	const uint64_t key = (uint64_t(uint32_t(p.x)) * 0x9E3779B97F4A7C15ull) ^
	                     (uint64_t(uint32_t(p.y)) * 0xC2B2AE3D27D4EB4Full) ^
	                     (uint64_t(uint32_t(p.dx)) * 0x165667B19E3779F9ull) ^
	                     (uint64_t(uint32_t(p.dy)) * 0x27D4EB2F165667C5ull);
	const unsigned mask = Table.Size() - 1;
	for (unsigned i = unsigned(key ^ (key >> 29)) & mask;; i = (i + 1) & mask)
	{
		FEntry &e = Table[i];
		if (e.generation != Generation)
		{
			e = {p, Generation};
			Count++;
			return true;
		}
		if (e.line.x == p.x && e.line.y == p.y && e.line.dx == p.dx && e.line.dy == p.dy) return false;
	}
}

int FNodeBuilder::ChooseSplitter(uint32_t set, FPartition &part, uint32_t &chosen, int step, bool honour)
{
	if (!PlaneChecked.IsEmpty()) memset(PlaneChecked.Data(), 0, PlaneChecked.Size());
	RatedLines.Clear();
	uint32_t best = NONE;
	int bestValue = 0;
	bool rejected = false;
	int countdown = 0;
	FPartition bestPart{};
	for (uint32_t i = set; i != NONE; i = Segs[i].next)
	{
		if (--countdown > 0) continue;
		int plane = Segs[i].plane;
		if (plane >= 0)
		{
			uint8_t &bits = PlaneChecked[unsigned(plane) >> 3];
			uint8_t bit = uint8_t(1u << (plane & 7));
			if (bits & bit) continue;
			bits |= bit;
		}
		FPartition p = PartitionFromSeg(i);
		// A seg of no plane (a miniseg of a forced split) whose line was rated already in this
		// search would rate the same again and could not win: the first of equals stays.
		if (plane < 0 && !RatedLines.Insert(p))
		{
			countdown = step;
			continue;
		}
		int value = RateSplitter(p, honour, bestValue);
		if (value > bestValue)
		{
			bestValue = value;
			best = i;
			bestPart = p;
		}
		else if (value < 0)
			rejected = true;
		countdown = step;
	}
	if (best == NONE) return rejected ? -1 : 0;
	part = bestPart;
	chosen = best;
	return 1;
}

bool FNodeBuilder::ForceSegBehind(uint32_t set, uint32_t seg, uint32_t mate, FPartition &part)
{
	part = PartitionFromSeg(seg);
	ForcedSeg = seg;
	ForcedMate = mate;
	if (!Segs[seg].alignedWithPlane) part = Reversed(part);
	GatherRateSet(set);
	return RateSplitter(part, false, 0) > 0;
}

void FNodeBuilder::ClearForcedExtras()
{
	for (uint32_t seg : ForcedExtras)
		ForcedExtraMarks[seg] = 0;
	ForcedExtras.Clear();
}

bool FNodeBuilder::FindOverlappingSegs(uint32_t set, FPartition &part, uint32_t &chosen)
{
	// The first real seg A (in set order) that some later seg shares both vertices with, and
	// the first such seg B after it: the set's segs sorted by their ends, then by order.
	SetEnds.Clear();
	uint32_t order = 0;
	for (uint32_t i = set; i != NONE; i = Segs[i].next)
		SetEnds.Push({(uint64_t(uint32_t(Segs[i].v1)) << 32) | uint32_t(Segs[i].v2), order++, i});
	std::sort(SetEnds.begin(), SetEnds.end(),
	          [](const FSegEnds &a, const FSegEnds &b)
	          { return a.ends != b.ends ? a.ends < b.ends : a.order < b.order; });
	unsigned best = ~0u; // A's place in SetEnds
	for (unsigned start = 0, end; start < SetEnds.Size(); start = end)
	{
		for (end = start + 1; end < SetEnds.Size() && SetEnds[end].ends == SetEnds[start].ends; end++)
		{
		}
		for (unsigned k = start; k + 1 < end; k++)
		{
			if (Segs[SetEnds[k].seg].linedef < 0) continue;
			if (best == ~0u || SetEnds[k].order < SetEnds[best].order) best = k;
			break;
		}
	}
	if (best == ~0u) return false;

	const uint32_t a = SetEnds[best].seg, b = SetEnds[best + 1].seg;
	const uint32_t seg = Segs[b].linedef < 0 ? a : b, mate = Segs[b].linedef < 0 ? b : a;
	chosen = NONE;
	GroupStackBehind(set, seg);
	if (ForceSegBehind(set, seg, mate, part)) return true;
	ClearForcedExtras();
	return false;
}

void FNodeBuilder::GroupStackBehind(uint32_t set, uint32_t seg)
{
	// The real segs on the seg's two vertices with its front sector: when there are many, all
	// go behind with it, provided nothing else of the set would lie behind the line (a back set
	// of the stack alone gets its leaves in one balanced subtree; anything more would meet the
	// same split again).
	// Without GL nodes no miniseg closes the leaves, and polyobject pieces never stack.
	if (!BuildGLNodes) return;
	const FBuilderSeg &lead = Segs[seg];
	ForcedExtraMarks.Resize(Segs.Size());
	for (uint32_t i = set; i != NONE; i = Segs[i].next)
	{
		const FBuilderSeg &s = Segs[i];
		if (i != seg && s.linedef >= 0 && s.v1 == lead.v1 && s.v2 == lead.v2 &&
		    s.frontsector == lead.frontsector)
		{
			ForcedExtraMarks[i] = 1;
			ForcedExtras.Push(i);
		}
	}
	if (ForcedExtras.Size() + 1 < StackHalvingMin)
	{
		ClearForcedExtras();
		return;
	}
	FPartition part = PartitionFromSeg(seg);
	if (!lead.alignedWithPlane) part = Reversed(part);
	bool realInFront = false;
	for (uint32_t i = set; i != NONE; i = Segs[i].next)
	{
		if (i == seg || IsForcedExtra(i)) continue;
		int s1, s2;
		if (ClassifySeg(part, Segs[i], s1, s2) != 0)
		{
			ClearForcedExtras();
			return;
		}
		realInFront |= Segs[i].linedef >= 0;
	}
	// A split needs a real seg in front: of a set that is the stack alone, one stays there.
	if (!realInFront)
	{
		ForcedExtraMarks[ForcedExtras.Last()] = 0;
		ForcedExtras.Pop();
	}
}

bool FNodeBuilder::NeedsForcedSplit(uint32_t set, FPartition &part, uint32_t &chosen)
{
	Sector *sector = nullptr;
	bool haveSector = false;
	for (uint32_t i = set; i != NONE; i = Segs[i].next)
	{
		if (Segs[i].linedef < 0) continue;
		if (!haveSector)
		{
			sector = Segs[i].frontsector;
			haveSector = true;
		}
		else if (Segs[i].frontsector != sector)
		{
			chosen = NONE;
			GroupStackBehind(set, i);
			if (ForceSegBehind(set, i, NONE, part)) return true;
			ClearForcedExtras();
			return false;
		}
	}
	return BuildGLNodes && FindOverlappingSegs(set, part, chosen);
}

void FNodeBuilder::GrowBoundsBySeg(fixed_t bbox[4], uint32_t seg) const
{
	for (int v : {Segs[seg].v1, Segs[seg].v2})
	{
		const FBuilderVertex &p = Vertices[unsigned(v)];
		if (p.x < bbox[BOXLEFT]) bbox[BOXLEFT] = p.x;
		if (p.x > bbox[BOXRIGHT]) bbox[BOXRIGHT] = p.x;
		if (p.y < bbox[BOXBOTTOM]) bbox[BOXBOTTOM] = p.y;
		if (p.y > bbox[BOXTOP]) bbox[BOXTOP] = p.y;
	}
}

uint32_t FNodeBuilder::AddLeafSet(uint32_t set, fixed_t bbox[4])
{
	uint32_t leaf = LeafSets.Push(set);
	bbox[BOXTOP] = INT32_MIN;
	bbox[BOXBOTTOM] = INT32_MAX;
	bbox[BOXLEFT] = INT32_MAX;
	bbox[BOXRIGHT] = INT32_MIN;
	for (uint32_t i = set; i != NONE; i = Segs[i].next)
		GrowBoundsBySeg(bbox, i);
	return leaf;
}

uint32_t FNodeBuilder::BuildLeafOrSplit(uint32_t set, uint32_t count, FPartition &part, uint32_t &frontSet,
                                        uint32_t &backSet, uint32_t &frontCount, uint32_t &backCount,
                                        fixed_t bbox[4])
{
	const int step = int(count >> 6);
	uint32_t chosen = NONE;
	// Every search of this set rates the same segs: they are gathered once.
	GatherRateSet(set);
	int found = ChooseSplitter(set, part, chosen, step, true);
	if (found != 1 && step > 0) found = ChooseSplitter(set, part, chosen, 1, true);
	if (found == -1)
	{
		found = ChooseSplitter(set, part, chosen, step, false);
		if (found != 1 && step > 0) found = ChooseSplitter(set, part, chosen, 1, false);
	}
	bool split = found == 1;
	if (!split)
	{
		chosen = NONE;
		split = NeedsForcedSplit(set, part, chosen);
	}
	if (!split) return AddLeafSet(set, bbox) | LEAF_BIT;
	PartitionSet(set, part, chosen, frontSet, backSet, frontCount, backCount);
	return NONE;
}

void FNodeBuilder::BuildTree(uint32_t set, uint32_t count)
{
	// One frame per node under construction: stage 0 chooses its splitter, 1 waits for the
	// front subtree, 2 for the back one. Front subtrees are finished before back ones and a
	// node is appended after both, which fixes the numbering of nodes and leaves.
	struct Frame
	{
		uint32_t set, count;
		int stage;
		uint32_t backSet, backCount;
		FBuildNode node;
		bool stackBehind = false; // the back set is a stack of segs on one line and its miniseg
		bool isStack = false;
	};
	TDynArray<Frame> stack;
	stack.Push({set, count, 0, NONE, 0, {}});
	uint32_t result = NONE;
	fixed_t resultBox[4] = {};
	bool haveResult = false;

	while (!stack.IsEmpty())
	{
		if (haveResult)
		{
			haveResult = false;
			Frame &f = stack.Last();
			int child = f.stage == 1 ? 0 : 1;
			f.node.children[child] = result;
			memcpy(f.node.bbox[child], resultBox, sizeof(resultBox));
			if (f.stage == 1)
			{
				f.stage = 2;
				Frame back{f.backSet, f.backCount, 0, NONE, 0, {}};
				back.isStack = f.stackBehind;
				back.node = f.node; // the stack's nodes reuse the partition
				stack.Push(back);
				continue;
			}
			const fixed_t(&b)[2][4] = f.node.bbox;
			resultBox[BOXTOP] = std::max(b[0][BOXTOP], b[1][BOXTOP]);
			resultBox[BOXBOTTOM] = std::min(b[0][BOXBOTTOM], b[1][BOXBOTTOM]);
			resultBox[BOXLEFT] = std::min(b[0][BOXLEFT], b[1][BOXLEFT]);
			resultBox[BOXRIGHT] = std::max(b[0][BOXRIGHT], b[1][BOXRIGHT]);
			result = Nodes.Push(f.node);
			stack.Pop();
			haveResult = true;
			continue;
		}

		Frame &f = stack.Last();
		if (f.isStack)
		{
			const FPartition line{f.node.x, f.node.y, f.node.dx, f.node.dy};
			unsigned depth = 0;
			result = BuildStackSubtree(f.set, line, resultBox, depth);
			if (stack.Size() + depth > MaxTreeDepth)
				ThrowRecoverableError("The BSP tree grew deeper than %u nodes: the map cannot be built.\n",
				                      MaxTreeDepth);
			if (stack.Size() + depth > MaxDepth) MaxDepth = stack.Size() + depth;
			stack.Pop();
			haveResult = true;
			continue;
		}
		FPartition part{};
		uint32_t frontSet = NONE, backSet = NONE, frontCount = 0, backCount = 0;
		StackBehind = false;
		uint32_t leaf =
		    BuildLeafOrSplit(f.set, f.count, part, frontSet, backSet, frontCount, backCount, resultBox);
		if (leaf != NONE)
		{
			result = leaf;
			stack.Pop();
			haveResult = true;
			continue;
		}
		f.node.x = part.x;
		f.node.y = part.y;
		f.node.dx = part.dx;
		f.node.dy = part.dy;
		f.backSet = backSet;
		f.backCount = backCount;
		f.stackBehind = StackBehind;
		f.stage = 1;
		if (stack.Size() > MaxTreeDepth)
			ThrowRecoverableError("The BSP tree grew deeper than %u nodes: the map cannot be built.\n",
			                      MaxTreeDepth);
		stack.Push({frontSet, frontCount, 0, NONE, 0, {}});
		if (stack.Size() > MaxDepth) MaxDepth = stack.Size();
	}
}

uint32_t FNodeBuilder::BuildStackSubtree(uint32_t set, const FPartition &line, fixed_t bbox[4],
                                         unsigned &depth)
{
	// The set: real segs on the same two vertices and one miniseg back along them. Each real seg
	// gets a leaf closed by a miniseg of its own (the first one takes the set's), and the leaves
	// hang from a balanced tree of nodes on the stack's line: they have no area, so either side
	// of the line holds them alike.
	StackLeaves.Clear();
	uint32_t closing = NONE;
	for (uint32_t i = set; i != NONE; i = Segs[i].next)
	{
		if (Segs[i].linedef < 0)
			closing = i;
		else
			StackLeaves.Push(i);
	}
	const unsigned count = StackLeaves.Size();
	for (unsigned k = 0; k < count; k++)
	{
		const uint32_t seg = StackLeaves[k];
		uint32_t back = closing;
		if (k > 0 || back == NONE)
		{
			back = NewMiniseg(Segs[seg].v2, Segs[seg].v1, NONE, NONE);
			Segs[back].frontsector = Segs[back].backsector = Segs[seg].frontsector;
		}
		Segs[seg].next = NONE;
		PushSet(Segs[seg].next, back);
	}
	// Bottom up, pairing neighbours: a leaf is its set's index with the leaf bit, a node its index.
	TDynArray<uint32_t> level;
	TDynArray<std::array<fixed_t, 4>> boxes, nextBoxes;
	for (unsigned k = 0; k < count; k++)
	{
		std::array<fixed_t, 4> box;
		level.Push(AddLeafSet(StackLeaves[k], box.data()) | LEAF_BIT);
		boxes.Push(box);
	}
	depth = 0;
	while (level.Size() > 1)
	{
		TDynArray<uint32_t> next;
		nextBoxes.Clear();
		for (unsigned k = 0; k + 1 < level.Size(); k += 2)
		{
			FBuildNode node{};
			node.x = line.x;
			node.y = line.y;
			node.dx = line.dx;
			node.dy = line.dy;
			node.children[0] = level[k];
			node.children[1] = level[k + 1];
			memcpy(node.bbox[0], boxes[k].data(), sizeof(node.bbox[0]));
			memcpy(node.bbox[1], boxes[k + 1].data(), sizeof(node.bbox[1]));
			const std::array<fixed_t, 4> &a = boxes[k], &b = boxes[k + 1];
			std::array<fixed_t, 4> box;
			box[BOXTOP] = std::max(a[BOXTOP], b[BOXTOP]);
			box[BOXBOTTOM] = std::min(a[BOXBOTTOM], b[BOXBOTTOM]);
			box[BOXLEFT] = std::min(a[BOXLEFT], b[BOXLEFT]);
			box[BOXRIGHT] = std::max(a[BOXRIGHT], b[BOXRIGHT]);
			next.Push(Nodes.Push(node));
			nextBoxes.Push(box);
		}
		if (level.Size() & 1)
		{
			next.Push(level.Last());
			nextBoxes.Push(boxes.Last());
		}
		level = std::move(next);
		boxes = nextBoxes;
		depth++;
	}
	memcpy(bbox, boxes[0].data(), sizeof(fixed_t) * 4);
	return level[0];
}

uint32_t FNodeBuilder::NewMiniseg(int v1, int v2, uint32_t partner, uint32_t chosen)
{
	uint32_t index = AddSeg(v1, v2, -1, -1, nullptr, nullptr);
	FBuilderSeg &seg = Segs[index];
	seg.partner = partner;
	seg.plane = chosen != NONE ? Segs[chosen].plane : -1;
	seg.alignedWithPlane = true;
	if (partner != NONE) Segs[partner].partner = index;
	return index;
}

void FNodeBuilder::UnlinkSegStart(uint32_t seg)
{
	uint32_t *link = &Vertices[unsigned(Segs[seg].v1)].FirstFrom;
	while (*link != NONE)
	{
		if (*link == seg)
		{
			*link = Segs[seg].nextFromV1;
			return;
		}
		link = &Segs[*link].nextFromV1;
	}
}

void FNodeBuilder::UnlinkSegEnd(uint32_t seg)
{
	uint32_t *link = &Vertices[unsigned(Segs[seg].v2)].FirstTo;
	while (*link != NONE)
	{
		if (*link == seg)
		{
			*link = Segs[seg].nextToV2;
			return;
		}
		link = &Segs[*link].nextToV2;
	}
}

uint32_t FNodeBuilder::CutSeg(uint32_t seg, int vertex, int sideOfV1)
{
	// The copy is taken before the push: the push may move the array.
	FBuilderSeg piece = Segs[seg];
	uint32_t index = Segs.Push(piece);
	FBuilderSeg &s = Segs[seg];
	FBuilderVertex &v = Vertices[unsigned(vertex)];
	if (sideOfV1 > 0)
	{
		UnlinkSegEnd(seg);
		s.v2 = vertex;
		s.nextToV2 = v.FirstTo;
		v.FirstTo = seg;
		Segs[index].v1 = vertex;
	}
	else
	{
		UnlinkSegStart(seg);
		s.v1 = vertex;
		s.nextFromV1 = v.FirstFrom;
		v.FirstFrom = seg;
		Segs[index].v2 = vertex;
	}
	FBuilderSeg &n = Segs[index];
	n.nextFromV1 = Vertices[unsigned(n.v1)].FirstFrom;
	Vertices[unsigned(n.v1)].FirstFrom = index;
	n.nextToV2 = Vertices[unsigned(n.v2)].FirstTo;
	Vertices[unsigned(n.v2)].FirstTo = index;
	return index;
}

double FNodeBuilder::RecordSplitPoint(const FPartition &part, int vertex)
{
	const FBuilderVertex &v = Vertices[unsigned(vertex)];
	double distance = (double(v.x) - part.x) * part.dx + (double(v.y) - part.y) * part.dy;
	SplitPoints.Push({distance, vertex});
	return distance;
}

void FNodeBuilder::SortSplitPoints()
{
	// Ordered by distance; of points at one distance the first recorded stays.
	std::stable_sort(SplitPoints.begin(), SplitPoints.end(),
	                 [](const FSplitPoint &a, const FSplitPoint &b) { return a.distance < b.distance; });
	unsigned kept = 0;
	for (unsigned i = 0; i < SplitPoints.Size(); i++)
	{
		if (kept == 0 || SplitPoints[kept - 1].distance != SplitPoints[i].distance)
			SplitPoints[kept++] = SplitPoints[i];
	}
	SplitPoints.Resize(kept);
}

const FNodeBuilder::FSplitPoint *FNodeBuilder::FindSplitPoint(double distance) const
{
	const FSplitPoint *p = std::lower_bound(SplitPoints.begin(), SplitPoints.end(), distance,
	                                        [](const FSplitPoint &a, double d) { return a.distance < d; });
	return p != SplitPoints.end() && p->distance == distance ? p : nullptr;
}

void FNodeBuilder::RecordOnPartition(uint32_t seg, int side1, int side2, const FPartition &part)
{
	if (side1 == 0)
	{
		double d1 = RecordSplitPoint(part, Segs[seg].v1);
		if (side2 == 0)
		{
			double d2 = RecordSplitPoint(part, Segs[seg].v2);
			ColinearSegs.Push({d1, seg, d2 > d1});
		}
	}
	else if (side2 == 0)
		RecordSplitPoint(part, Segs[seg].v2);
}

void FNodeBuilder::PartitionSet(uint32_t set, const FPartition &part, uint32_t chosen, uint32_t &frontSet,
                                uint32_t &backSet, uint32_t &frontCount, uint32_t &backCount)
{
	frontSet = backSet = NONE;
	frontCount = backCount = 0;
	SplitPoints.Clear();
	UnsplitSegs.Clear();
	ColinearSegs.Clear();

	for (uint32_t i = set, next; i != NONE; i = next)
	{
		next = Segs[i].next;
		if (IsForcedExtra(i))
		{
			PushSet(backSet, i);
			backCount++;
			if (BuildGLNodes) RecordOnPartition(i, 0, 0, part);
			continue;
		}
		if (i == ForcedSeg)
		{
			ForcedSeg = NONE;
			PushSet(backSet, i);
			backCount++;
			if (!BuildGLNodes) continue;
			RecordOnPartition(i, 0, 0, part);
			// Close the forced seg's sides along the splitter with a miniseg pair, so both
			// halves stay closed regions.
			const int fv1 = Segs[i].v1, fv2 = Segs[i].v2;
			Sector *sector = Segs[i].frontsector;
			uint32_t back = NewMiniseg(fv2, fv1, NONE, chosen);
			uint32_t front;
			// A real seg keeps its own sectors and partner; only a miniseg can stand in for the
			// front miniseg, and its old partner is let go so no link runs one way.
			if (ForcedMate != NONE && Segs[ForcedMate].linedef < 0)
			{
				front = ForcedMate;
				uint32_t old = Segs[front].partner;
				if (old != NONE && Segs[old].partner == front) Segs[old].partner = NONE;
				Segs[front].partner = back;
				Segs[back].partner = front;
			}
			else
			{
				front = NewMiniseg(fv1, fv2, back, chosen);
				PushSet(frontSet, front);
			}
			Segs[front].frontsector = Segs[front].backsector = sector;
			Segs[back].frontsector = Segs[back].backsector = sector;
			PushSet(backSet, back);
			continue;
		}
		int s1, s2;
		int side = ClassifySeg(part, Segs[i], s1, s2);
		if (side >= 0)
		{
			PushSet(side == 0 ? frontSet : backSet, i);
			(side == 0 ? frontCount : backCount)++;
			if (BuildGLNodes) RecordOnPartition(i, s1, s2, part);
			continue;
		}
		const FBuilderVertex &a = Vertices[unsigned(Segs[i].v1)], &b = Vertices[unsigned(Segs[i].v2)];
		double f = SplitFraction(part, Segs[i], Vertices.Data());
		fixed_t nx = fixed_t(a.x + std::trunc((double(b.x) - a.x) * f));
		fixed_t ny = fixed_t(a.y + std::trunc((double(b.y) - a.y) * f));
		int vertex = VertexMap->FindOrAddNear(nx, ny);
		if (vertex == Segs[i].v1 || vertex == Segs[i].v2)
		{
			UnsplitSegs.Push(i);
			continue;
		}
		uint32_t piece = CutSeg(i, vertex, s1);
		PushSet(frontSet, piece);
		PushSet(backSet, i);
		frontCount++;
		backCount++;
		uint32_t partner = Segs[i].partner;
		if (partner != NONE)
		{
			uint32_t partnerPiece = CutSeg(partner, vertex, s2);
			Segs[partnerPiece].next = Segs[partner].next;
			Segs[partner].next = partnerPiece;
			Segs[piece].partner = partnerPiece;
			Segs[partnerPiece].partner = piece;
		}
		if (BuildGLNodes) RecordSplitPoint(part, vertex);
	}

	// The back set of a stack split holds the stack and its miniseg alone unless something else
	// lay behind the line too; only then are its leaves made directly.
	StackBehind = !ForcedExtras.IsEmpty() && backCount == ForcedExtras.Size() + 1 && UnsplitSegs.IsEmpty();
	ClearForcedExtras();
	for (uint32_t i : UnsplitSegs)
	{
		int s1, s2;
		ClassifySeg(part, Segs[i], s1, s2);
		if (frontCount == 0)
		{
			PushSet(frontSet, i);
			frontCount = 1;
		}
		else
		{
			PushSet(backSet, i);
			backCount++;
		}
		if (BuildGLNodes) RecordOnPartition(i, s1, s2, part);
	}

	if (BuildGLNodes)
	{
		SortSplitPoints();
		CutColinearSegs();
		AddSplitterMinisegs(part, chosen, frontSet, backSet);
	}
}

void FNodeBuilder::CutColinearSegs()
{
	const int count = int(SplitPoints.Size());
	for (const FColinearSeg &entry : ColinearSegs)
	{
		const FSplitPoint *p = FindSplitPoint(entry.distance);
		if (p == nullptr) continue;
		const int dir = entry.forward ? 1 : -1;
		int at = int(p - SplitPoints.Data()) + dir;
		uint32_t seg = entry.seg;
		while (at >= 0 && at < count && at + dir >= 0 && at + dir < count &&
		       SplitPoints[at].vertex != Segs[seg].v2)
		{
			int vertex = SplitPoints[at].vertex;
			uint32_t piece = CutSeg(seg, vertex, 1);
			Segs[seg].next = piece;
			uint32_t partner = Segs[seg].partner;
			if (partner != NONE)
			{
				uint32_t partnerPiece = CutSeg(partner, vertex, 1);
				Segs[partner].next = partnerPiece;
				Segs[seg].partner = partnerPiece;
				Segs[partnerPiece].partner = seg;
				Segs[partner].partner = piece;
				Segs[piece].partner = partner;
			}
			seg = piece;
			at += dir;
		}
	}
}

uint32_t FNodeBuilder::FindLoopEntry(double dx, double dy, int vertex, int other)
{
	const FBuilderVertex &v = Vertices[unsigned(vertex)];
	// A seg from here to the other point rules the entry out whatever the angles give; looked
	// for first, since a vertex where a stack of lines ends has every seg of the stack in its
	// lists and the angles cost far more.
	for (uint32_t i = v.FirstFrom; i != NONE; i = Segs[i].nextFromV1)
	{
		if (Segs[i].v2 == other) return NONE;
	}
	const uint32_t splitAngle = VectorAngle(dx, dy);
	uint32_t best = NONE, bestDiff = 0xffffffffu;
	for (uint32_t i = v.FirstTo; i != NONE; i = Segs[i].nextToV2)
	{
		const FBuilderVertex &from = Vertices[unsigned(Segs[i].v1)];
		uint32_t diff = splitAngle - VectorAngle(double(from.x) - v.x, double(from.y) - v.y);
		if (diff < 5000 && PointSide(from.x, from.y, v.x, v.y, dx, dy) == 0) continue;
		if (diff <= bestDiff)
		{
			bestDiff = diff;
			best = i;
		}
	}
	if (best == NONE) return NONE;
	for (uint32_t i = v.FirstFrom; i != NONE; i = Segs[i].nextFromV1)
	{
		const FBuilderVertex &to = Vertices[unsigned(Segs[i].v2)];
		if (splitAngle - VectorAngle(double(to.x) - v.x, double(to.y) - v.y) < bestDiff &&
		    Segs[best].partner != i)
			return NONE;
	}
	return best;
}

uint32_t FNodeBuilder::FindLoopExit(double dx, double dy, int vertex)
{
	const FBuilderVertex &v = Vertices[unsigned(vertex)];
	const uint32_t splitAngle = VectorAngle(dx, dy) + 0x80000000u;
	uint32_t best = NONE, bestDiff = 0xffffffffu;
	for (uint32_t i = v.FirstFrom; i != NONE; i = Segs[i].nextFromV1)
	{
		const FBuilderVertex &to = Vertices[unsigned(Segs[i].v2)];
		uint32_t diff = VectorAngle(double(to.x) - v.x, double(to.y) - v.y) - splitAngle;
		if (diff < 5000 && PointSide(to.x, to.y, v.x, v.y, dx, dy) == 0) continue;
		if (diff <= bestDiff)
		{
			bestDiff = diff;
			best = i;
		}
	}
	if (best == NONE) return NONE;
	for (uint32_t i = v.FirstTo; i != NONE; i = Segs[i].nextToV2)
	{
		const FBuilderVertex &from = Vertices[unsigned(Segs[i].v1)];
		if (VectorAngle(double(from.x) - v.x, double(from.y) - v.y) - splitAngle < bestDiff &&
		    Segs[best].partner != i)
			return NONE;
	}
	return best;
}

void FNodeBuilder::AddSplitterMinisegs(const FPartition &part, uint32_t chosen, uint32_t &frontSet,
                                       uint32_t &backSet)
{
	const double dx = part.dx, dy = part.dy;
	for (unsigned i = 1; i < SplitPoints.Size(); i++)
	{
		const int prev = SplitPoints[i - 1].vertex, cur = SplitPoints[i].vertex;
		uint32_t fseg = FindLoopEntry(dx, dy, prev, cur);
		if (fseg == NONE) continue;
		uint32_t bseg = FindLoopEntry(-dx, -dy, cur, prev);
		if (bseg == NONE || FindLoopExit(dx, dy, cur) == NONE || FindLoopExit(-dx, -dy, prev) == NONE)
			continue;
		uint32_t front = NewMiniseg(prev, cur, NONE, chosen);
		uint32_t back = NewMiniseg(cur, prev, front, chosen);
		Segs[front].frontsector = Segs[fseg].frontsector;
		Segs[front].backsector = Segs[bseg].frontsector;
		Segs[back].frontsector = Segs[bseg].frontsector;
		Segs[back].backsector = Segs[fseg].frontsector;
		PushSet(frontSet, front);
		PushSet(backSet, back);
	}
}

void FNodeBuilder::DumpSet(uint32_t set) const
{
	PrintfEx(PRINT_LOGONLY, "set %d:\n", int(set));
	for (uint32_t i = set; i != NONE && i < Segs.Size(); i = Segs[i].next)
	{
		const FBuilderSeg &seg = Segs[i];
		const FBuilderVertex &v1 = Vertices[unsigned(seg.v1)], &v2 = Vertices[unsigned(seg.v2)];
		PrintfEx(PRINT_LOGONLY, "\t%u(%d)%c%d(%d,%d)-%d(%d,%d)\n", i,
		         seg.frontsector != nullptr ? seg.frontsector->sectornum : -1, seg.linedef == -1 ? '+' : ':',
		         seg.v1, v1.x >> 16, v1.y >> 16, seg.v2, v2.x >> 16, v2.y >> 16);
	}
	PrintfEx(PRINT_LOGONLY, "*\n");
}

void FNodeBuilder::DumpSplitPoints() const
{
	for (const FSplitPoint &point : SplitPoints)
	{
		char text[100];
		snprintf(text, sizeof(text), " Distance %g, vertex %d, seg %u\n", sqrt(point.distance / 4294967296.0),
		         point.vertex, unsigned(-1));
		PrintfEx(PRINT_LOGONLY, "%s", text);
	}
}
