// UpdateLevelMesh: what the level mesh (the lightmaps and the hardware renderer's geometry) is
// told when the world changes a surface under it. The level mesh installs its receiver when it
// exists; until then and between levels FNullLevelMeshUpdates drops every notice. Notices only
// queue work: nothing is rebuilt while the caller waits.
//
// World code calls the Notify functions; they call the receiver's slot for the sector and then
// for every sector that takes planes from it (the level's ffloorControlTargets: 3D floors and
// height transfers), one level deep, so callers need not know those links.
#pragma once

#include "framework/utility/services/serviceslot.h"

struct Sector;
struct Side;
class DLighting;

class UpdateLevelMesh
{
public:
	virtual ~UpdateLevelMesh() = default;

	// The receiver's slots, in the order the level mesh relies on.
	// A plane was moved (and the sector's things refitted), or a frame's interpolation draws it
	// at another height than the real one.
	virtual void FloorHeightChanged(Sector *) {}
	virtual void CeilingHeightChanged(Sector *) {}
	// The plane-move check moved the sector along with a plane through a 3D middle texture.
	virtual void AttachedSectorHeightChanged(Sector *) {}
	virtual void CeilingTextureChanged(Sector *) {}
	virtual void FloorTextureChanged(Sector *) {}
	virtual void PlaneTexZChanged(Sector *) {}
	// `part` is the wall part (0 top, 1 middle, 2 bottom): only that part is rebuilt.
	virtual void SideTextureChanged(Side *, int /*part*/) {}
	// A decal was linked to the side or unlinked from it.
	virtual void SideDecalsChanged(Side *) {}
	virtual void SectorLightChanged(Sector *) {}
	// A light effect started on the sector, or ended there (told before it lets go of it).
	virtual void SectorLightEffectCreated(Sector *, DLighting *) {}
	virtual void SectorLightEffectDestroyed(Sector *, DLighting *) {}

	using SectorEvent = void (UpdateLevelMesh::*)(Sector *);
	using SectorLightEffectEvent = void (UpdateLevelMesh::*)(Sector *, DLighting *);

	// The slot for the sector, then for each sector that takes planes from it, in list order.
	void ForwardSectorEvent(SectorEvent event, Sector *sector);
	void ForwardSectorLightEffectEvent(SectorLightEffectEvent event, Sector *sector, DLighting *effect);

	void NotifyFloorHeightChanged(Sector *sector)
	{
		ForwardSectorEvent(&UpdateLevelMesh::FloorHeightChanged, sector);
	}
	void NotifyCeilingHeightChanged(Sector *sector)
	{
		ForwardSectorEvent(&UpdateLevelMesh::CeilingHeightChanged, sector);
	}
	void NotifyAttachedSectorHeightChanged(Sector *sector)
	{
		ForwardSectorEvent(&UpdateLevelMesh::AttachedSectorHeightChanged, sector);
	}
	void NotifyCeilingTextureChanged(Sector *sector)
	{
		ForwardSectorEvent(&UpdateLevelMesh::CeilingTextureChanged, sector);
	}
	void NotifyFloorTextureChanged(Sector *sector)
	{
		ForwardSectorEvent(&UpdateLevelMesh::FloorTextureChanged, sector);
	}
	void NotifyPlaneTexZChanged(Sector *sector)
	{
		ForwardSectorEvent(&UpdateLevelMesh::PlaneTexZChanged, sector);
	}
	// A plane's tint, added colour, glow or alpha changed: they live in the draw states of the
	// sector's flats and of the walls around it, which a texture change rebuilds in place.
	// `plane` 1 is the ceiling, anything else the floor.
	void NotifyPlaneLookChanged(Sector *sector, int plane)
	{
		if (plane == 1)
			NotifyCeilingTextureChanged(sector);
		else
			NotifyFloorTextureChanged(sector);
	}
	void NotifySectorLightChanged(Sector *sector)
	{
		ForwardSectorEvent(&UpdateLevelMesh::SectorLightChanged, sector);
	}
	void NotifySectorLightEffectCreated(Sector *sector, DLighting *effect)
	{
		ForwardSectorLightEffectEvent(&UpdateLevelMesh::SectorLightEffectCreated, sector, effect);
	}
	void NotifySectorLightEffectDestroyed(Sector *sector, DLighting *effect)
	{
		ForwardSectorLightEffectEvent(&UpdateLevelMesh::SectorLightEffectDestroyed, sector, effect);
	}
	// The side's part; a middle texture of a 3D-floor control side whose floors draw it also
	// reaches the front side of every line of every target sector (their walls show it).
	void NotifySideTextureChanged(Side *side, int part);
	void NotifySideDecalsChanged(Side *side) { SideDecalsChanged(side); }
};

class FNullLevelMeshUpdates : public UpdateLevelMesh
{
public:
	// Counted, so that a test sees the notices arrive while nothing receives them.
	void SideDecalsChanged(Side *) override { SideDecalNotices++; }
	unsigned SideDecalNotices = 0;
};

inline constinit FNullLevelMeshUpdates NullLevelMeshUpdates;
inline constinit TServiceSlot<UpdateLevelMesh> LevelMeshUpdates{NullLevelMeshUpdates};

// The map loader's first step: the receiver of the level being replaced must hear nothing more.
inline void ResetLevelMeshUpdater()
{
	LevelMeshUpdates.Install(nullptr);
}
