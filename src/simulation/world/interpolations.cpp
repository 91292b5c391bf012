/*
 * Smooths the drawn motion of sector planes, plane textures and wall textures between two tics. An
 * owner's SetInterpolation creates an object on first request, Enlist records its starting value
 * and enters it in the level's list and the owner's slot, and each request adds a reference.
 * UpdateInterpolation records the value to blend from, Interpolate saves the current value and
 * writes the blend into the map, and Restore puts the saved value back, so it has to follow
 * Interpolate before play reads the map again. Once nobody holds a reference and the value has
 * stopped changing, Interpolate unlinks and destroys the object.
 */
#include "simulation/world/interpolations.h"

#include "framework/scriptruntime/objects/collector.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/levelmeshservice.h"
#include "simulation/world/levelpointers.h"
#include "simulation/world/linkedsectors.h"
#include "simulation/world/midtextures.h"
#include "simulation/world/sectoreffects.h"

IMPLEMENT_CLASS(DSectorPlaneInterpolation, false, false)
IMPLEMENT_CLASS(DSectorScrollInterpolation, false, false)
IMPLEMENT_CLASS(DWallScrollInterpolation, false, false)

namespace
{
	template <class T> T *NewInterpolation()
	{
		return static_cast<T *>(RUNTIME_CLASS(T)->CreateNew());
	}

	// The owner's slot of an interpolation: empty when it holds a destroyed one.
	DInterpolation *&LiveSlot(DInterpolation *&slot)
	{
		// A destroyed interpolation counts as none, so the next request builds a new one instead
		// of reviving it.
		if (slot != nullptr && slot->IsDestroyed()) slot = nullptr;
		return slot;
	}

	// A new interpolation's first steps, once it knows its geometry: the starting value, the
	// head of the level's list, the owner's slot.
	void Enlist(DInterpolation *interpolation, FLevelLocals *level, DInterpolation *&slot)
	{
		interpolation->Level = level;
		// The count starts at zero because the hand-out that caused the creation adds the first
		// reference itself.
		interpolation->refcount = 0;
		interpolation->UpdateInterpolation();
		if (level != nullptr) level->interpolator.Add(interpolation);
		slot = interpolation;
		// The slot now refers to a collected object, and the barrier lets a collection already
		// under way take notice of it.
		GC::WriteBarrier(interpolation);
	}

	double Blend(double from, double to, double smoothratio)
	{
		return from + (to - from) * smoothratio;
	}

	FLevelLocals *LevelOfSide(const Side *side)
	{
		// A side without a sector has no level; Enlist then skips the level's list but still fills
		// the slot.
		return side->sector != nullptr ? side->sector->Level : nullptr;
	}
} // namespace

void ReleaseInterpolationSlot(DInterpolation *&slot)
{
	// Only the reference is given up here. A destroyed entry is cleared without touching its
	// count.
	if (LiveSlot(slot) != nullptr) slot->DelRef();
	slot = nullptr;
}

// ---- sector planes ----

void DSectorPlaneInterpolation::Init(Sector *owner, bool isCeiling, bool attach)
{
	// The sector and the plane choice must be set before Enlist, whose UpdateInterpolation call
	// reads them to take the starting height.
	sector = owner;
	ceiling = isCeiling;
	Enlist(this, owner->Level, owner->interpolations[isCeiling ? 0 : 1]);
	if (!attach || owner->e == nullptr) return;
	// What rides on the plane glides with it: both faces of its 3D middle textures, then the
	// planes of the sectors linked to it.
	Start3dMidtexInterpolations(attached, owner, isCeiling);
	owner->StartLinkedSectorInterpolations(attached, isCeiling);
}

void DSectorPlaneInterpolation::UnlinkFromMap()
{
	if (sector != nullptr)
	{
		// The slot is cleared only if it still holds this object, so a successor stored there is
		// left alone.
		DInterpolation *&slot = sector->interpolations[ceiling ? 0 : 1];
		if (slot == this) slot = nullptr;
		// With the sector gone, later calls to Interpolate or Restore return at once.
		sector = nullptr;
	}
	// Gives back the references taken when the riders were attached, so that they can retire in
	// turn.
	for (DInterpolation *&other : attached)
		if (LiveSlot(other) != nullptr) other->DelRef();
	attached.Clear();
	Super::UnlinkFromMap();
}

void DSectorPlaneInterpolation::UpdateInterpolation()
{
	if (sector == nullptr) return;
	oldheight = (ceiling ? sector->ceilingplane : sector->floorplane).D;
	oldtexz = sector->GetPlaneTexZ(ceiling ? SECTOR_CEILING : SECTOR_FLOOR);
}

void DSectorPlaneInterpolation::Interpolate(double smoothratio)
{
	if (sector == nullptr) return;
	Secplane &plane = ceiling ? sector->ceilingplane : sector->floorplane;
	const int pos = ceiling ? SECTOR_CEILING : SECTOR_FLOOR;
	bakheight = plane.D;
	baktexz = sector->GetPlaneTexZ(pos);
	// Nobody moves the plane any more and it has come to rest: the last tic of motion was
	// smoothed, there is nothing left to blend.
	if (refcount == 0 && oldheight == bakheight)
	{
		// Unlinking comes first, while the sector is still known and its slot can be emptied. An
		// unreferenced plane that moved in the last tic gets past this test and is still smoothed.
		UnlinkFromMap();
		Destroy();
		return;
	}
	// A floor that went from 64 to 72 is drawn at 66 when smoothratio is 0.25; ratio 0 gives the
	// old height and 1 the current one.
	plane.D = Blend(oldheight, bakheight, smoothratio);
	sector->SetPlaneTexZ(pos, Blend(oldtexz, baktexz, smoothratio));
	if (sector->GetPlaneTexZ(pos) != baktexz) LevelMeshUpdates->NotifyPlaneTexZChanged(sector);
	PlaneGeometryChanged(sector);
	// The frame draws the 3D floors and the portal as they stand at the blended height.
	sector->Recalc3DFloorsAndAttached();
	// Read before CheckPortalPlane runs, so that Restore returns the tic's own mark and not the
	// one found at the blended height.
	bakPortalFlags = sector->planes[pos].Flags & PLANEF_OBSTRUCTED;
	sector->CheckPortalPlane(pos);
	if (plane.D != bakheight)
	{
		if (ceiling)
			LevelMeshUpdates->NotifyCeilingHeightChanged(sector);
		else
			LevelMeshUpdates->NotifyFloorHeightChanged(sector);
	}
}

void DSectorPlaneInterpolation::Restore()
{
	if (sector == nullptr) return;
	const int pos = ceiling ? SECTOR_CEILING : SECTOR_FLOOR;
	// The drawn offset is read before it is overwritten, because the mesh needs a notice only if
	// the blend had changed it.
	const double drawntexz = sector->GetPlaneTexZ(pos);
	(ceiling ? sector->ceilingplane : sector->floorplane).D = bakheight;
	sector->SetPlaneTexZ(pos, baktexz);
	if (drawntexz != baktexz) LevelMeshUpdates->NotifyPlaneTexZChanged(sector);
	PlaneGeometryChanged(sector);
	// The blend may have reordered the 3D floors this plane forms; the tic's order comes back.
	sector->Recalc3DFloorsAndAttached();
	// Replaces the obstruction bit alone; the plane's other flags keep their present values.
	sector->planes[pos].Flags = (sector->planes[pos].Flags & ~uint32_t(PLANEF_OBSTRUCTED)) | bakPortalFlags;
}

void DSectorPlaneInterpolation::Serialize(FSerializer &arc)
{
	// The bak values are not saved, since Interpolate fills them afresh before Restore uses them.
	Super::Serialize(arc);
	SerializePointer(arc, "sector", ELevelPointerKind::Sector, sector);
	arc("ceiling", ceiling)("oldheight", oldheight)("oldtexz", oldtexz);
	// Loading puts the object back into its sector's slot, so later requests find it instead of
	// making a second one.
	if (arc.isReading() && sector != nullptr) sector->interpolations[ceiling ? 0 : 1] = this;
	// An empty list writes no array at all, and the read below accepts that the array is absent.
	if (arc.isWriting() && attached.Size() == 0) return;
	if (arc.BeginArray("attached"))
	{
		if (arc.isReading()) attached.Resize(arc.ArraySize());
		for (DInterpolation *&other : attached)
			arc(nullptr, other);
		arc.EndArray();
	}
}

size_t DSectorPlaneInterpolation::PropagateMark()
{
	// The collector learns of the attached interpolations only through this walk.
	for (DInterpolation *&other : attached)
		GC::Mark(other);
	return Super::PropagateMark();
}

// ---- sector plane scrolls ----

void DSectorScrollInterpolation::Init(Sector *owner, bool isCeiling)
{
	sector = owner;
	ceiling = isCeiling;
	// Slots 2 and 3 hold the scrolls of ceiling and floor, beside the heights in 0 and 1, so a
	// plane can move and scroll at once.
	Enlist(this, owner->Level, owner->interpolations[isCeiling ? 2 : 3]);
}

void DSectorScrollInterpolation::UnlinkFromMap()
{
	if (sector != nullptr)
	{
		DInterpolation *&slot = sector->interpolations[ceiling ? 2 : 3];
		if (slot == this) slot = nullptr;
		sector = nullptr;
	}
	Super::UnlinkFromMap();
}

void DSectorScrollInterpolation::UpdateInterpolation()
{
	if (sector == nullptr) return;
	const SectorPlanePart &plane = sector->planes[ceiling ? SECTOR_CEILING : SECTOR_FLOOR];
	oldx = plane.xoffs;
	oldy = plane.yoffs;
}

void DSectorScrollInterpolation::Interpolate(double smoothratio)
{
	if (sector == nullptr) return;
	SectorPlanePart &plane = sector->planes[ceiling ? SECTOR_CEILING : SECTOR_FLOOR];
	bakx = plane.xoffs;
	baky = plane.yoffs;
	// Both offsets must be at rest; a plane that still scrolls along one axis keeps its
	// interpolation.
	if (refcount == 0 && oldx == bakx && oldy == baky)
	{
		UnlinkFromMap();
		Destroy();
		return;
	}
	plane.xoffs = Blend(oldx, bakx, smoothratio);
	plane.yoffs = Blend(oldy, baky, smoothratio);
}

void DSectorScrollInterpolation::Restore()
{
	if (sector == nullptr) return;
	SectorPlanePart &plane = sector->planes[ceiling ? SECTOR_CEILING : SECTOR_FLOOR];
	plane.xoffs = bakx;
	plane.yoffs = baky;
}

void DSectorScrollInterpolation::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	SerializePointer(arc, "sector", ELevelPointerKind::Sector, sector);
	arc("ceiling", ceiling)("oldx", oldx)("oldy", oldy);
	if (arc.isReading() && sector != nullptr) sector->interpolations[ceiling ? 2 : 3] = this;
}

// ---- wall scrolls ----

void DWallScrollInterpolation::Init(Side *owner, int which)
{
	side = owner;
	part = which;
	// Enlist reads the offsets through side and part, so both are set before it.
	Enlist(this, LevelOfSide(owner), owner->textures[which].interpolation);
}

void DWallScrollInterpolation::UnlinkFromMap()
{
	if (side != nullptr)
	{
		// The slot is found through side, which is why side is nulled only afterwards.
		DInterpolation *&slot = side->textures[part].interpolation;
		if (slot == this) slot = nullptr;
		side = nullptr;
	}
	Super::UnlinkFromMap();
}

void DWallScrollInterpolation::UpdateInterpolation()
{
	if (side == nullptr) return;
	oldx = side->textures[part].xOffset;
	oldy = side->textures[part].yOffset;
}

void DWallScrollInterpolation::Interpolate(double smoothratio)
{
	if (side == nullptr) return;
	SideTexturePart &texture = side->textures[part];
	bakx = texture.xOffset;
	baky = texture.yOffset;
	if (refcount == 0 && oldx == bakx && oldy == baky)
	{
		UnlinkFromMap();
		Destroy();
		return;
	}
	texture.xOffset = Blend(oldx, bakx, smoothratio);
	texture.yOffset = Blend(oldy, baky, smoothratio);
}

void DWallScrollInterpolation::Restore()
{
	if (side == nullptr) return;
	side->textures[part].xOffset = bakx;
	side->textures[part].yOffset = baky;
}

void DWallScrollInterpolation::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	SerializePointer(arc, "side", ELevelPointerKind::Side, side);
	arc("part", part)("oldx", oldx)("oldy", oldy);
	// A damaged save names a part no side has; the middle is the one every side draws.
	if (part < 0 || part > 2) part = SIDE_MID;
	// The part must already be in range here, because it indexes the side's textures.
	if (arc.isReading() && side != nullptr) side->textures[part].interpolation = this;
}

// ---- the owners' hand-outs ----

DInterpolation *Sector::SetInterpolation(int index, bool attach)
{
	if (index < 0 || index > 3) return nullptr;
	// The slot is a reference into the sector, so the Init calls below fill it through Enlist and
	// it is no longer null at AddRef. The attach argument matters only when a plane interpolation
	// is created; an existing one is returned as it is.
	DInterpolation *&slot = LiveSlot(interpolations[index]);
	if (slot == nullptr)
	{
		if (index < 2)
			NewInterpolation<DSectorPlaneInterpolation>()->Init(this, index == 0, attach);
		else
			NewInterpolation<DSectorScrollInterpolation>()->Init(this, index == 2);
	}
	slot->AddRef();
	return slot;
}

DInterpolation *Side::SetInterpolation(int which)
{
	if (which < 0 || which > 2) return nullptr;
	DInterpolation *&slot = LiveSlot(textures[which].interpolation);
	if (slot == nullptr) NewInterpolation<DWallScrollInterpolation>()->Init(this, which);
	// Each call adds one reference, to be matched by one StopInterpolation.
	slot->AddRef();
	return slot;
}

void Side::StopInterpolation(int which)
{
	if (which < 0 || which > 2) return;
	// The slot stays filled, so a scroll that starts again soon reuses the object; it empties the
	// slot itself once it has come to rest.
	if (DInterpolation *interpolation = LiveSlot(textures[which].interpolation)) interpolation->DelRef();
}
