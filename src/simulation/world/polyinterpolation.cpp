// The render interpolation of a polyobject: every vertex and the centre at the start of the tic,
// blended towards where the polyobject stands while a frame is drawn.
#include <algorithm>

#include "framework/scriptruntime/objects/collector.h"
#include "simulation/world/levelpointers.h"
#include "simulation/world/polyobjects.h"
#include "framework/scriptruntime/objects/serializer.h"

// Smooths a polyobject's motion between tics. UpdateInterpolation records the positions at the
// start of a tic, Interpolate backs up the real ones and writes blended ones into the live
// vertices, and Restore puts the real ones back. Restore therefore has to run before anything
// moves the polyobject again. Actions share one interpolation per polyobject through a reference
// count, and it removes itself once nobody holds it and nothing moved.
IMPLEMENT_CLASS(DPolyobjInterpolation, false, false)

void DPolyobjInterpolation::Init(Polyobj *owner)
{
	poly = owner;
	oldverts.Resize(owner->Vertices.Size() * 2);
	bakverts.Resize(owner->Vertices.Size() * 2);
	Level = owner->Level;
	refcount = 0;
	// Fills the old positions with the current ones, so that a blend before the next tic has no
	// stale data to start from.
	UpdateInterpolation();
	if (Level != nullptr) Level->interpolator.Add(this);
	owner->interpolation = this;
	GC::WriteBarrier(this);
}

void DPolyobjInterpolation::UnlinkFromMap()
{
	if (poly != nullptr)
	{
		if (poly->interpolation == this) poly->interpolation = nullptr;
		poly = nullptr;
	}
	Super::UnlinkFromMap();
}

void DPolyobjInterpolation::UpdateInterpolation()
{
	if (poly == nullptr) return;
	const unsigned n = std::min(poly->Vertices.Size(), oldverts.Size() / 2);
	for (unsigned i = 0; i < n; i++)
	{
		oldverts[i * 2] = poly->Vertices[i]->p.X;
		oldverts[i * 2 + 1] = poly->Vertices[i]->p.Y;
	}
	oldcx = poly->CenterSpot.X;
	oldcy = poly->CenterSpot.Y;
}

void DPolyobjInterpolation::Interpolate(double smoothratio)
{
	if (poly == nullptr) return;
	bool changed = false;
	const unsigned n = std::min(poly->Vertices.Size(), oldverts.Size() / 2);
	for (unsigned i = 0; i < n; i++)
	{
		DVector2 &p = poly->Vertices[i]->p;
		bakverts[i * 2] = p.X;
		bakverts[i * 2 + 1] = p.Y;
		if (p.X != oldverts[i * 2] || p.Y != oldverts[i * 2 + 1])
		{
			// An old 10 and a real 20 at a ratio of 0.25 are drawn at 12.5.
			p.X = oldverts[i * 2] + (bakverts[i * 2] - oldverts[i * 2]) * smoothratio;
			p.Y = oldverts[i * 2 + 1] + (bakverts[i * 2 + 1] - oldverts[i * 2 + 1]) * smoothratio;
			changed = true;
		}
	}
	// Waiting for a frame without change lets the last step of a finished action still be blended.
	// The vertices are untouched here, so leaving without a Restore loses nothing.
	if (refcount == 0 && !changed)
	{
		UnlinkFromMap();
		Destroy();
		return;
	}
	bakcx = poly->CenterSpot.X;
	bakcy = poly->CenterSpot.Y;
	poly->CenterSpot = {oldcx + (bakcx - oldcx) * smoothratio, oldcy + (bakcy - oldcy) * smoothratio};
	poly->MarkShapeChanged();
}

void DPolyobjInterpolation::Restore()
{
	if (poly == nullptr) return;
	const unsigned n = std::min(poly->Vertices.Size(), bakverts.Size() / 2);
	for (unsigned i = 0; i < n; i++)
		poly->Vertices[i]->p = {bakverts[i * 2], bakverts[i * 2 + 1]};
	poly->CenterSpot = {bakcx, bakcy};
	poly->MarkShapeChanged();
}

void DPolyobjInterpolation::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	SerializePointer(arc, "poly", ELevelPointerKind::Polyobj, poly);
	if (!arc.isWriting() || oldverts.Size() > 0)
	{
		if (arc.BeginArray("oldverts"))
		{
			if (arc.isReading()) oldverts.Resize(arc.ArraySize());
			for (double &v : oldverts)
				arc(nullptr, v);
			arc.EndArray();
		}
	}
	arc("oldcx", oldcx)("oldcy", oldcy);
	if (arc.isReading())
	{
		// Only as many vertices as the polyobject has: a damaged save cannot reach past them.
		if (poly != nullptr && oldverts.Size() > poly->Vertices.Size() * 2)
			oldverts.Resize(poly->Vertices.Size() * 2);
		// Interpolate bounds its loop by oldverts alone but also writes bakverts, so both must
		// have the same size.
		bakverts.Resize(oldverts.Size());
		if (poly != nullptr) poly->interpolation = this;
	}
}

DInterpolation *Polyobj::SetInterpolation()
{
	if (interpolation != nullptr && interpolation->IsDestroyed()) interpolation = nullptr;
	// Init stores the new object in the interpolation field, which the next line relies on.
	if (interpolation == nullptr)
		static_cast<DPolyobjInterpolation *>(RUNTIME_CLASS(DPolyobjInterpolation)->CreateNew())->Init(this);
	interpolation->AddRef();
	return interpolation;
}

// The count is tested so that a surplus call cannot take it below zero.
void Polyobj::StopInterpolation()
{
	if (interpolation != nullptr && !interpolation->IsDestroyed() && interpolation->refcount > 0)
		interpolation->DelRef();
}
