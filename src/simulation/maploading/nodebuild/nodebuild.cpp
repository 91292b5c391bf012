// The node builder's set-up: map bounds, the vertex map that merges coincident vertices, segs
// from line sides, polyobject container loops and the grouping of segs into planes. The tree is
// built in nodebuild_tree.cpp and written out in nodebuild_extract.cpp.
#include "simulation/maploading/nodebuild/nodebuild.h"

#include <cmath>

#include "framework/utility/engineerrors.h"
#include "simulation/records/mapgeometry.h"
#include "framework/utility/printf.h"

namespace
{
	// The two polyobject line specials whose first argument names the polyobject.
	constexpr int POLYOBJ_STARTLINE = 1;
	constexpr int POLYOBJ_EXPLICITLINE = 5;

	// Map units to fixed point, truncating toward zero as every builder input does.
	fixed_t ToFixed(double v)
	{
		return fixed_t(v * 65536.0);
	}

	bool FitsFixed(double v)
	{
		return v * 65536.0 > -2147483649.0 && v * 65536.0 < 2147483648.0;
	}
} // namespace

void FNodeBuilderInput::ComputeBounds()
{
	if (NumLines == 0 || NumVertices == 0)
	{
		MinX = MinY = MaxX = MaxY = 0;
		return;
	}
	auto check = [this](const Vertex *v)
	{
		if (!FitsFixed(v->p.X) || !FitsFixed(v->p.Y))
			ThrowRecoverableError("Vertex %d at (%g, %g) is outside the range the node builder can handle.\n",
			                      int(v - Vertices), v->p.X, v->p.Y);
	};
	double minx = Vertices[0].p.X, maxx = minx, miny = Vertices[0].p.Y, maxy = miny;
	check(&Vertices[0]);
	for (int i = 0; i < NumLines; i++)
	{
		for (const Vertex *v : {Lines[i].v1, Lines[i].v2})
		{
			check(v);
			if (v->p.X < minx)
				minx = v->p.X;
			else if (v->p.X > maxx)
				maxx = v->p.X;
			if (v->p.Y < miny)
				miny = v->p.Y;
			else if (v->p.Y > maxy)
				maxy = v->p.Y;
		}
	}
	MinX = ToFixed(minx);
	MinY = ToFixed(miny);
	MaxX = ToFixed(maxx);
	MaxY = ToFixed(maxy);
}

// Vertices filed by cells of 32 fixed units, each cell found through a hash of its position. A
// vertex is filed in every cell a point within the near distance of it can fall in (at most four),
// so either search looks at one cell only and finds the first vertex added that matches. Vertices
// closer than the near distance merge, so a cell holds a few dozen at most however densely a map's
// lines cross: cells of 256 map units let thousands of cut points share one, and every cut
// searched them all.
class FNodeBuilder::FVertexMap final : public FNodeBuilder::IVertexMap
{
public:
	explicit FVertexMap(FNodeBuilder &builder) : Builder(builder) { Slots.Resize(1024); }

	int FindOrAddExact(fixed_t x, fixed_t y) override
	{
		const FBuilderVertex *verts = Builder.Vertices.Data();
		for (uint32_t e = FirstInCell(x, y); e != NONE; e = Entries[e].next)
		{
			const FBuilderVertex &v = verts[Entries[e].vertex];
			if (v.x == x && v.y == y) return Entries[e].vertex;
		}
		return Add(x, y);
	}

	int FindOrAddNear(fixed_t x, fixed_t y) override
	{
		const FBuilderVertex *verts = Builder.Vertices.Data();
		for (uint32_t e = FirstInCell(x, y); e != NONE; e = Entries[e].next)
		{
			const FBuilderVertex &v = verts[Entries[e].vertex];
			int64_t ddx = int64_t(v.x) - x, ddy = int64_t(v.y) - y;
			if (ddx >= -5 && ddx <= 5 && ddy >= -5 && ddy <= 5) return Entries[e].vertex;
		}
		return Add(x, y);
	}

private:
	static constexpr int CELL_SHIFT = 5; // wider than a point's near box of 13, so it spans two cells at most

	// A cell in use has a chain of entries, oldest first.
	struct FSlot
	{
		int64_t cx = 0, cy = 0;
		uint32_t head = NONE, tail = NONE;
	};
	struct FEntry
	{
		int vertex;
		uint32_t next;
	};

	// The cell's slot, or the free slot where it would go.
	unsigned SlotOf(int64_t cx, int64_t cy) const
	{
		const uint64_t key = (uint64_t(cx) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(cy) * 0xC2B2AE3D27D4EB4Full);
		const unsigned mask = Slots.Size() - 1;
		for (unsigned i = unsigned(key ^ (key >> 31)) & mask;; i = (i + 1) & mask)
		{
			const FSlot &s = Slots[i];
			if (s.head == NONE || (s.cx == cx && s.cy == cy)) return i;
		}
	}

	uint32_t FirstInCell(fixed_t x, fixed_t y) const
	{
		return Slots[SlotOf(int64_t(x) >> CELL_SHIFT, int64_t(y) >> CELL_SHIFT)].head;
	}

	void File(int64_t cx, int64_t cy, int index)
	{
		if (2 * (UsedSlots + 1) > Slots.Size())
		{
			TDynArray<FSlot> old = std::move(Slots);
			Slots.Resize(old.Size() * 2);
			for (const FSlot &s : old)
			{
				if (s.head != NONE) Slots[SlotOf(s.cx, s.cy)] = s;
			}
		}
		FSlot &slot = Slots[SlotOf(cx, cy)];
		const uint32_t entry = Entries.Push({index, NONE});
		if (slot.head == NONE)
		{
			slot = {cx, cy, entry, entry};
			UsedSlots++;
		}
		else
		{
			Entries[slot.tail].next = entry;
			slot.tail = entry;
		}
	}

	int Add(fixed_t x, fixed_t y)
	{
		int index = int(Builder.Vertices.Push({x, y, NONE, NONE}));
		const int64_t x0 = (int64_t(x) - 6) >> CELL_SHIFT, x1 = (int64_t(x) + 6) >> CELL_SHIFT;
		const int64_t y0 = (int64_t(y) - 6) >> CELL_SHIFT, y1 = (int64_t(y) + 6) >> CELL_SHIFT;
		for (int64_t cy = y0; cy <= y1; cy++)
		{
			for (int64_t cx = x0; cx <= x1; cx++)
				File(cx, cy, index);
		}
		return index;
	}

	FNodeBuilder &Builder;
	TDynArray<FSlot> Slots;
	unsigned UsedSlots = 0;
	TDynArray<FEntry> Entries;
};

FNodeBuilder::FNodeBuilder(const FNodeBuilderInput &input, const TDynArray<FPolySpot> &polyStarts,
                           const TDynArray<FPolySpot> &polyAnchors, bool buildGLNodes)
    : Input(&input), BuildGLNodes(buildGLNodes)
{
	// The members release themselves; only the vertex map is a bare pointer.
	try
	{
		VertexMap = new FVertexMap(*this);
		MapLineVertices();
		CreateSegsFromLines();
		MarkPolyobjectContainers(polyStarts, polyAnchors);
		GroupSegsByPlane();
		ForcedSeg = ForcedMate = NONE;
		if (Segs.Size() > 0) BuildTree(0, Segs.Size());
		MaterializeLeaves();
	}
	catch (...)
	{
		delete VertexMap;
		VertexMap = nullptr;
		throw;
	}
}

FNodeBuilder::~FNodeBuilder()
{
	delete VertexMap;
}

TDynArray<int> FNodeBuilder::TakeVertexRemap()
{
	return std::move(VertexRemap);
}

void FNodeBuilder::MapLineVertices()
{
	const FNodeBuilderInput &in = *Input;
	VertexRemap.Resize(unsigned(in.NumVertices));
	for (int &entry : VertexRemap)
		entry = -1;
	LineVertices.Resize(unsigned(in.NumLines) * 2);
	for (int i = 0; i < in.NumLines; i++)
	{
		const Vertex *ends[2] = {in.Lines[i].v1, in.Lines[i].v2};
		for (int e = 0; e < 2; e++)
		{
			int mapIndex = int(ends[e] - in.Vertices);
			int &remap = VertexRemap[unsigned(mapIndex)];
			if (remap == -1) remap = VertexMap->FindOrAddExact(ToFixed(ends[e]->p.X), ToFixed(ends[e]->p.Y));
			LineVertices[unsigned(i) * 2 + e] = remap;
		}
	}
}

uint32_t FNodeBuilder::AddSeg(int v1, int v2, int sidedef, int linedef, Sector *front, Sector *back)
{
	FBuilderSeg seg;
	seg.v1 = v1;
	seg.v2 = v2;
	seg.sidedef = sidedef;
	seg.linedef = linedef;
	seg.frontsector = front;
	seg.backsector = back;
	seg.next = NONE;
	seg.nextFromV1 = Vertices[unsigned(v1)].FirstFrom;
	seg.nextToV2 = Vertices[unsigned(v2)].FirstTo;
	seg.containerLoop = 0;
	seg.partner = NONE;
	seg.outputIndex = NONE;
	seg.plane = -1;
	seg.alignedWithPlane = false;
	seg.nextInBucket = NONE;
	uint32_t index = Segs.Push(seg);
	Vertices[unsigned(v1)].FirstFrom = index;
	Vertices[unsigned(v2)].FirstTo = index;
	return index;
}

void FNodeBuilder::CreateSegsFromLines()
{
	const FNodeBuilderInput &in = *Input;
	if (in.NumLines == 0) ThrowRecoverableError("Map is empty.\n");
	Segs.Grow(unsigned(in.NumLines) * 2);
	for (int i = 0; i < in.NumLines; i++)
	{
		const Line &line = in.Lines[i];
		int v1 = LineVertices[unsigned(i) * 2], v2 = LineVertices[unsigned(i) * 2 + 1];
		uint32_t front = NONE;
		if (line.sidedef[0] != nullptr)
			front = AddSeg(v1, v2, int(line.sidedef[0] - in.Sides), i, line.frontsector, line.backsector);
		else
			Printf("Linedef %d does not have a front side.\n", i);
		if (line.sidedef[1] != nullptr)
		{
			uint32_t back =
			    AddSeg(v2, v1, int(line.sidedef[1] - in.Sides), i, line.backsector, line.frontsector);
			if (front != NONE)
			{
				Segs[front].partner = back;
				Segs[back].partner = front;
			}
		}
	}
}

bool FNodeBuilder::GetPolyobjectBounds(int polynum, fixed_t bbox[4])
{
	bbox[BOXTOP] = INT32_MIN;
	bbox[BOXBOTTOM] = INT32_MAX;
	bbox[BOXLEFT] = INT32_MAX;
	bbox[BOXRIGHT] = INT32_MIN;
	auto addPoint = [&](const FBuilderVertex &v)
	{
		if (v.x < bbox[BOXLEFT]) bbox[BOXLEFT] = v.x;
		if (v.x > bbox[BOXRIGHT]) bbox[BOXRIGHT] = v.x;
		if (v.y < bbox[BOXBOTTOM]) bbox[BOXBOTTOM] = v.y;
		if (v.y > bbox[BOXTOP]) bbox[BOXTOP] = v.y;
	};
	auto lineOf = [this](const FBuilderSeg &seg) -> const Line *
	{ return seg.linedef >= 0 ? &Input->Lines[seg.linedef] : nullptr; };
	const unsigned count = Segs.Size();
	for (unsigned i = 0; i < count; i++)
	{
		const Line *line = lineOf(Segs[i]);
		if (line != nullptr && line->special == POLYOBJ_STARTLINE && line->args[0] == polynum)
		{
			// Follow the loop from its start line; a loop that never closes ends after as many
			// steps as there are segs.
			const FBuilderVertex &start = Vertices[unsigned(Segs[i].v1)];
			uint32_t seg = i;
			for (unsigned steps = 0; steps < count && seg != NONE; steps++)
			{
				const FBuilderVertex &a = Vertices[unsigned(Segs[seg].v1)];
				const FBuilderVertex &b = Vertices[unsigned(Segs[seg].v2)];
				addPoint(a);
				addPoint(b);
				if (b.x == start.x && b.y == start.y) break;
				seg = b.FirstFrom;
			}
			return true;
		}
	}
	bool found = false;
	for (unsigned i = 0; i < count; i++)
	{
		const Line *line = lineOf(Segs[i]);
		if (line != nullptr && line->special == POLYOBJ_EXPLICITLINE && line->args[0] == polynum)
		{
			addPoint(Vertices[unsigned(Segs[i].v1)]);
			addPoint(Vertices[unsigned(Segs[i].v2)]);
			found = true;
		}
	}
	return found;
}

void FNodeBuilder::MarkPolyobjectContainers(const TDynArray<FPolySpot> &starts,
                                            const TDynArray<FPolySpot> &anchors)
{
	int loop = 1;
	for (const FPolySpot &spot : starts)
	{
		fixed_t bbox[4];
		if (!GetPolyobjectBounds(spot.polynum, bbox)) continue;
		const FPolySpot *anchor = nullptr;
		for (const FPolySpot &a : anchors)
		{
			if (a.polynum == spot.polynum)
			{
				anchor = &a;
				break;
			}
		}
		if (anchor == nullptr) continue;
		// Where the polyobject's centre lands once it moves to its start spot.
		fixed_t cx = fixed_t(int64_t(bbox[BOXLEFT]) + (int64_t(bbox[BOXRIGHT]) - bbox[BOXLEFT]) / 2 -
		                     anchor->x + spot.x);
		fixed_t cy = fixed_t(int64_t(bbox[BOXBOTTOM]) + (int64_t(bbox[BOXTOP]) - bbox[BOXBOTTOM]) / 2 -
		                     anchor->y + spot.y);

		uint32_t best = NONE;
		uint32_t bestDist = 0x7fffffff;
		for (unsigned i = 0; i < Segs.Size(); i++)
		{
			const FBuilderVertex &a = Vertices[unsigned(Segs[i].v1)];
			const FBuilderVertex &b = Vertices[unsigned(Segs[i].v2)];
			if (a.y == b.y) continue;
			if ((a.y > cy && b.y > cy) || (a.y < cy && b.y < cy)) continue;
			const FPartition part = LineThrough(a.x, a.y, b.x, b.y);
			if (PointSide(cx, cy, part) > 0) continue;
			int32_t t = int32_t(((int64_t(cy) - a.y) << 30) / (int64_t(b.y) - a.y));
			fixed_t crossx = fixed_t(a.x + ((int64_t(t) * (int64_t(b.x) - a.x)) >> 30));
			uint32_t dist = uint32_t(crossx) - uint32_t(spot.x);
			if (dist < bestDist)
			{
				bestDist = dist;
				best = i;
			}
		}
		if (best != NONE) loop = MarkSectorLoop(best, loop);
	}
}

int FNodeBuilder::MarkSectorLoop(uint32_t seg, int loop)
{
	if (Segs[seg].containerLoop != 0) return loop;
	Sector *sector = Segs[seg].frontsector;
	for (;;)
	{
		Segs[seg].containerLoop = loop;
		const FBuilderVertex &from = Vertices[unsigned(Segs[seg].v1)];
		const FBuilderVertex &at = Vertices[unsigned(Segs[seg].v2)];
		uint32_t ownAngle = VectorAngle(double(from.x) - at.x, double(from.y) - at.y);
		uint32_t best = NONE, bestDiff = 0xffffffffu;
		for (uint32_t cand = at.FirstFrom; cand != NONE; cand = Segs[cand].nextFromV1)
		{
			if (Segs[cand].frontsector != sector) continue;
			const FBuilderVertex &c2 = Vertices[unsigned(Segs[cand].v2)];
			uint32_t candAngle = VectorAngle(double(at.x) - c2.x, double(at.y) - c2.y);
			uint32_t diff = candAngle - ownAngle;
			if (diff != 0 && diff < bestDiff)
			{
				bestDiff = diff;
				best = cand;
			}
		}
		if (best == NONE || Segs[best].containerLoop != 0) break;
		seg = best;
	}
	return loop + 1;
}

void FNodeBuilder::GroupSegsByPlane()
{
	const unsigned count = Segs.Size();
	for (unsigned i = 0; i < count; i++)
	{
		Segs[i].next = i + 1 < count ? i + 1 : NONE;
		Segs[i].nextInBucket = NONE;
	}
	constexpr unsigned BUCKETS = 4096;
	TDynArray<uint32_t> buckets;
	buckets.Resize(BUCKETS);
	for (uint32_t &b : buckets)
		b = NONE;
	// Each bucket's chain again, as one array of its planes' lines (oldest first, so walked
	// backwards in chain order): the walk reads them in a row instead of chasing each plane's
	// seg and its two vertices.
	struct FBucketLine
	{
		double x, y, dx, dy;
		uint32_t seg;
	};
	TDynArray<TDynArray<FBucketLine>> bucketLines;
	bucketLines.Resize(BUCKETS);

	for (unsigned i = 0; i < count; i++)
	{
		FBuilderSeg &seg = Segs[i];
		const FBuilderVertex &a = Vertices[unsigned(seg.v1)];
		const FBuilderVertex &b = Vertices[unsigned(seg.v2)];
		uint32_t angle = VectorAngle(double(b.x) - a.x, double(b.y) - a.y);
		if (angle >= 0x80000000u) angle -= 0x80000000u;
		uint32_t &bucket = buckets[angle >> 19];
		TDynArray<FBucketLine> &lines = bucketLines[angle >> 19];
		uint32_t match = NONE;
		const double ax = a.x, ay = a.y;
		for (unsigned k = lines.Size(); k-- > 0;)
		{
			const FBucketLine &line = lines[k];
			// The point-side test's first bound rules out most planes before the whole test.
			const double s = (line.y - ay) * line.dx - (line.x - ax) * line.dy;
			if (!(std::fabs(s) < 17179869184.0)) continue;
			if (PointSide(ax, ay, line.x, line.y, line.dx, line.dy) == 0 &&
			    PointSide(b.x, b.y, line.x, line.y, line.dx, line.dy) == 0)
			{
				match = line.seg;
				break;
			}
		}
		if (match != NONE)
		{
			seg.plane = Segs[match].plane;
			const FSplitPlane &plane = Planes[unsigned(seg.plane)];
			if (plane.dx != 0)
				seg.alignedWithPlane = (plane.dx > 0 && b.x > a.x) || (plane.dx < 0 && b.x < a.x);
			else if (plane.dy != 0)
				seg.alignedWithPlane = (plane.dy > 0 && b.y > a.y) || (plane.dy < 0 && b.y < a.y);
			else
				seg.alignedWithPlane = false;
		}
		else
		{
			const FPartition line = LineThrough(a.x, a.y, b.x, b.y);
			const fixed_t dx = line.dx, dy = line.dy;
			seg.plane = int(Planes.Push({a.x, a.y, dx, dy}));
			seg.alignedWithPlane = true;
			seg.nextInBucket = bucket;
			bucket = i;
			lines.Push({ax, ay, double(dx), double(dy), i});
		}
	}
	PlaneChecked.Resize((Planes.Size() + 7) / 8);
}
