// The node builder's polyobject BSP mode: the small tree that orders the polyobject segs standing
// in one subsector against the subsector's own segs. It reuses the splitter choice and partition
// of nodebuild_tree.cpp without GL nodes, gives every seg a plane of its own, and writes the
// result into the subsector's FPolyBSP instead of the level.
#include "framework/utility/engineerrors.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/maploading/nodebuild/nodebuild.h"

FNodeBuilder::FNodeBuilder(const FNodeBuilderInput &input) : Input(&input), BuildGLNodes(false) {}

int FNodeBuilder::FVertexMapSimple::FindOrAddExact(fixed_t x, fixed_t y)
{
	const TDynArray<FBuilderVertex> &verts = Builder.Vertices;
	for (unsigned i = 0; i < verts.Size(); i++)
	{
		if (verts[i].x == x && verts[i].y == y) return int(i);
	}
	return int(Builder.Vertices.Push({x, y, NONE, NONE}));
}

int FNodeBuilder::FVertexMapSimple::FindOrAddNear(fixed_t x, fixed_t y)
{
	const TDynArray<FBuilderVertex> &verts = Builder.Vertices;
	for (unsigned i = 0; i < verts.Size(); i++)
	{
		int64_t ddx = int64_t(verts[i].x) - x, ddy = int64_t(verts[i].y) - y;
		if (ddx >= -5 && ddx <= 5 && ddy >= -5 && ddy <= 5) return int(i);
	}
	return int(Builder.Vertices.Push({x, y, NONE, NONE}));
}

void FNodeBuilder::ClearPolyBSP()
{
	Nodes.Clear();
	Leaves.Clear();
	LeafSets.Clear();
	Segs.Clear();
	Vertices.Clear();
	LeafSegList.Clear();
	PlaneChecked.Clear();
	Planes.Clear();
	TouchedLoops.Clear();
	ColinearLoops.Clear();
	ColinearSegs.Clear();
	SplitPoints.Clear();
	UnsplitSegs.Clear();
	RateSegs.Clear();
	ForcedSeg = ForcedMate = NONE;
	MaxDepth = 0;
	// A full build's grid still files the vertices it had by index; searched after the clear it
	// would hand out vertices that no longer exist, so it gives way to the simple map.
	if (dynamic_cast<FVertexMapSimple *>(VertexMap) == nullptr)
	{
		IVertexMap *simple = new FVertexMapSimple(*this);
		delete VertexMap;
		VertexMap = simple;
	}
}

int FNodeBuilder::FindOrAddPolyVertex(double x, double y)
{
	// A polyobject can be moved anywhere; a position the fixed point cannot hold would wrap and
	// build a tree over a different place.
	auto fits = [](double v) { return v * 65536.0 > -2147483649.0 && v * 65536.0 < 2147483648.0; };
	if (!fits(x) || !fits(y))
		ThrowRecoverableError(
		    "Polyobject BSP vertex at (%g, %g) is outside the range the node builder can handle.\n", x, y);
	return VertexMap->FindOrAddExact(fixed_t(x * 65536.0), fixed_t(y * 65536.0));
}

void FNodeBuilder::AddSubsectorSegs(const Seg *first, unsigned count)
{
	for (unsigned i = 0; i < count; i++)
	{
		const Seg &seg = first[i];
		int v1 = FindOrAddPolyVertex(seg.v1->p.X, seg.v1->p.Y);
		int v2 = FindOrAddPolyVertex(seg.v2->p.X, seg.v2->p.Y);
		int linedef = seg.linedef != nullptr ? int(seg.linedef - Input->Lines) : -1;
		int sidedef = seg.sidedef != nullptr ? int(seg.sidedef - Input->Sides) : -1;
		AddSeg(v1, v2, sidedef, linedef, seg.frontsector, seg.backsector);
	}
}

void FNodeBuilder::AddPolySegs(const FPolySeg *first, unsigned count)
{
	for (unsigned i = 0; i < count; i++)
	{
		const FPolySeg &seg = first[i];
		const Side *side = seg.side;
		const Line *line = side->linedef;
		Sector *front = side->sector;
		Sector *back = line->frontsector == front ? line->backsector : line->frontsector;
		int v1 = FindOrAddPolyVertex(seg.start.X, seg.start.Y);
		int v2 = FindOrAddPolyVertex(seg.end.X, seg.end.Y);
		AddSeg(v1, v2, int(side - Input->Sides), int(line - Input->Lines), front, back);
	}
}

void FNodeBuilder::AssignOwnPlanes()
{
	// A handful of segs: grouping them by plane would cost more than rating each on its own.
	const unsigned count = Segs.Size();
	Planes.Resize(count);
	for (unsigned i = 0; i < count; i++)
	{
		FBuilderSeg &seg = Segs[i];
		const FBuilderVertex &a = Vertices[unsigned(seg.v1)], &b = Vertices[unsigned(seg.v2)];
		const FPartition line = LineThrough(a.x, a.y, b.x, b.y);
		Planes[i] = {line.x, line.y, line.dx, line.dy};
		seg.plane = int(i);
		seg.alignedWithPlane = true;
		seg.next = i + 1 < count ? i + 1 : NONE;
	}
	PlaneChecked.Resize((count + 7) / 8);
}

void FNodeBuilder::BuildPolyBSP(bool makeGLNodes)
{
	BuildGLNodes = makeGLNodes;
	AssignOwnPlanes();
	ForcedSeg = ForcedMate = NONE;
	if (Segs.Size() > 0) BuildTree(0, Segs.Size());
	MaterializeLeaves();
}

void FNodeBuilder::ExtractPolyBSP(FPolyBSP &bsp) const
{
	bsp.dirty = false;
	// Every array is sized before any address into one is taken.
	bsp.Verts.Resize(Vertices.Size());
	bsp.Subsectors.Resize(Leaves.Size());
	bsp.Nodes.Resize(Nodes.Size());
	bsp.Segs.Resize(LeafSegList.Size());

	// A rebuilt vertex starts afresh: the heights the renderer kept for it belong to the place
	// it stood before.
	for (unsigned i = 0; i < Vertices.Size(); i++)
	{
		bsp.Verts[i] = Vertex();
		bsp.Verts[i].p = {Vertices[i].x / 65536.0, Vertices[i].y / 65536.0};
	}
	for (unsigned i = 0; i < LeafSegList.Size(); i++)
	{
		const FBuilderSeg &s = Segs[LeafSegList[i]];
		Seg &o = bsp.Segs[i];
		o = Seg();
		o.v1 = &bsp.Verts[unsigned(s.v1)];
		o.v2 = &bsp.Verts[unsigned(s.v2)];
		if (s.sidedef >= 0)
		{
			o.sidedef = &Input->Sides[s.sidedef];
			o.linedef = s.linedef >= 0 ? &Input->Lines[s.linedef] : nullptr;
		}
		o.frontsector = s.frontsector;
		o.backsector = s.backsector;
	}
	for (unsigned i = 0; i < Leaves.Size(); i++)
	{
		Subsector &sub = bsp.Subsectors[i];
		sub = Subsector();
		sub.firstline = bsp.Segs.Data() + Leaves[i].firstSeg;
		sub.numlines = Leaves[i].numSegs;
	}
	for (unsigned i = 0; i < Nodes.Size(); i++)
	{
		bsp.Nodes[i] = BspNode();
		ConvertNode(Nodes[i], bsp.Nodes[i], bsp.Nodes.Data(), bsp.Subsectors.Data());
	}
}
