// Polyobject movement: offsets and turns of the outline's vertices, each undone exactly when an
// actor is in the way, and the linked portals a moving polyobject carries along.
#include <cmath>

#include "framework/utility/detmath.h"
#include "simulation/world/polyobjects.h"

namespace
{
	// Moves and turns a polyobject as a trial. Move and Rotate unlink it from the blockmap, change
	// the vertices, and ask PolyobjActorService about each side; if an actor blocks, the outline
	// is put back, relinked, and false is returned. On success the pose fields are updated and the
	// actors around the old and new places are refitted. UpdatePortalLinks is a separate step that
	// callers run after a slide.
	void OffsetVertices(Polyobj *po, const DVector2 &offset)
	{
		for (Vertex *v : po->Vertices)
			v->p += offset;
		for (DVector2 &prev : po->PrevPts)
			prev += offset;
		for (Line *line : po->Linedefs)
		{
			line->bbox[BOXTOP] += offset.Y;
			line->bbox[BOXBOTTOM] += offset.Y;
			line->bbox[BOXLEFT] += offset.X;
			line->bbox[BOXRIGHT] += offset.X;
		}
	}

	// A turn changes the direction of each line, so deltas and boxes are computed anew. A slide
	// keeps the deltas, and OffsetVertices only shifts the boxes.
	void UpdateLinesAndCenter(Polyobj *po)
	{
		for (Line *line : po->Linedefs)
			line->UpdateDeltaAndBox();
		po->CalcCenter();
	}

	// Every side is checked even after a block, so that every actor in the way is pushed.
	bool AnyActorBlocks(Polyobj *po)
	{
		bool blocked = false;
		for (Side *side : po->Sidedefs)
			if (PolyobjActorService->CheckActorBlocking(po, side)) blocked = true;
		return blocked;
	}

	// Grows box to cover both. The refit needs the old place as well as the new one, for actors
	// the polyobject has just left.
	void UnionBox(double box[4], const double other[4])
	{
		box[BOXTOP] = std::max(box[BOXTOP], other[BOXTOP]);
		box[BOXBOTTOM] = std::min(box[BOXBOTTOM], other[BOXBOTTOM]);
		box[BOXLEFT] = std::min(box[BOXLEFT], other[BOXLEFT]);
		box[BOXRIGHT] = std::max(box[BOXRIGHT], other[BOXRIGHT]);
	}
} // namespace

bool Polyobj::Move(const DVector2 &offset, bool force)
{
	double oldBounds[4];
	std::copy(Bounds, Bounds + 4, oldBounds);
	UnlinkFromBlockmap();
	OffsetVertices(this, offset);
	// A forced move, as when a save is loaded, skips the check and so pushes nobody.
	if (!force && Sidedefs.Size() > 0 && AnyActorBlocks(this))
	{
		OffsetVertices(this, -offset);
		LinkToBlockmap();
		return false;
	}
	StartSpot += offset;
	CenterSpot += offset;
	LinkToBlockmap();
	MarkShapeChanged();
	UnionBox(oldBounds, Bounds);
	PolyobjActorService->RefitActors(Level, oldBounds);
	return true;
}

bool Polyobj::Rotate(double angle, bool fromSave)
{
	double oldBounds[4];
	std::copy(Bounds, Bounds + 4, oldBounds);
	// The outline is built from BasePts at the full angle, not by turning the current points a
	// little further, so rounding does not pile up over many tics.
	const double newAngle = Angle + angle;
	UnlinkFromBlockmap();
	const uint32_t bam = det_BinaryAngle(newAngle * det_DegToBam);
	const double c = FQuarterSineTable::Cos(bam), s = FQuarterSineTable::Sin(bam);
	for (unsigned i = 0; i < Vertices.Size(); i++)
	{
		PrevPts[i] = Vertices[i]->p;
		const DVector2 &base = BasePts[i];
		// A base point (64,0) turned by 90 degrees around a StartSpot of (100,50) lands on
		// (100,114).
		Vertices[i]->p = {base.X * c - base.Y * s + StartSpot.X, base.X * s + base.Y * c + StartSpot.Y};
	}
	UpdateLinesAndCenter(this);
	if (!fromSave && Sidedefs.Size() > 0 && AnyActorBlocks(this))
	{
		for (unsigned i = 0; i < Vertices.Size(); i++)
			Vertices[i]->p = PrevPts[i];
		UpdateLinesAndCenter(this);
		LinkToBlockmap();
		return false;
	}
	// Changed only once the turn has succeeded, so a blocked one leaves Angle matching the
	// restored vertices.
	Angle += angle;
	LinkToBlockmap();
	MarkShapeChanged();
	UnionBox(oldBounds, Bounds);
	PolyobjActorService->RefitActors(Level, oldBounds);
	return true;
}

void Polyobj::UpdatePortalLinks()
{
	if (bHasPortals != 2) return;
	FLevelLocals *level = Level;
	TDynArray<int> groupsDone;
	for (Line *line : Linedefs)
	{
		if (line->portalindex < 0 || unsigned(line->portalindex) >= level->linePortals.Size()) continue;
		FLinePortal &port = level->linePortals[unsigned(line->portalindex)];
		if (!(port.mFlags & PORTF_PASSABLE) || port.mType != PORTT_LINKED || port.mDestination == nullptr)
			continue;
		const DVector2 old = port.mDisplacement;
		// The two lines of a linked pair run in opposite directions, so this line's v1 corresponds
		// to v2 of the destination.
		port.mDisplacement = port.mDestination->v2->p - line->v1->p;
		Line *dest = port.mDestination;
		if (dest->portalindex >= 0 && unsigned(dest->portalindex) < level->linePortals.Size())
			level->linePortals[unsigned(dest->portalindex)].mDisplacement = -port.mDisplacement;
		if (dest->frontsector == nullptr) continue;
		const int group = dest->frontsector->PortalGroup;
		bool done = false;
		for (int g : groupsDone)
			if (g == group) done = true;
		// Several lines can lead to the same group. Applying the change once per line would shift
		// its offsets more than once.
		if (done) continue;
		groupsDone.Push(group);
		const DVector2 change = port.mDisplacement - old;
		FGroupOffsetTable &table = level->Displacements;
		if (!table.InRange(group, group)) continue;
		for (int g = 1; g < table.size; g++)
		{
			if (g == group) continue;
			// If the displacement goes from (100,0) to (92,0), the change is (-8,0): the offsets
			// from this group grow by 8 in X and those towards it shrink by 8.
			table.At(group, g).offset = table.At(group, g).offset - change;
			table.At(g, group).offset += change;
		}
	}
}
