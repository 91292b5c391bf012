// UpdateLevelMesh: what the level mesh (the lightmaps and the hardware renderer's geometry) is
// told when a script changes a surface under it. The level mesh installs its receiver when it
// exists; until then FNullLevelMeshUpdates drops every notice. Notices only queue work: nothing
// is rebuilt while the caller waits.
#pragma once

#include "common/utility/services/serviceslot.h"

struct Sector;
struct Side;
class DLighting;

class UpdateLevelMesh
{
public:
	virtual ~UpdateLevelMesh() = default;

	virtual void NotifyFloorTextureChanged(Sector *sector) = 0;
	virtual void NotifyCeilingTextureChanged(Sector *sector) = 0;
	virtual void NotifyPlaneTexZChanged(Sector *sector) = 0;
	// A drawn plane height differs from the real one (a frame's interpolation); receivers without
	// height-dependent geometry need not listen.
	virtual void NotifyFloorHeightChanged(Sector *) {}
	virtual void NotifyCeilingHeightChanged(Sector *) {}
	virtual void NotifySectorLightChanged(Sector *sector) = 0;
	// `part` is the wall part (0 top, 1 middle, 2 bottom): only that part is rebuilt.
	virtual void NotifySideTextureChanged(Side *side, int part) = 0;
	// A decal was linked to the side or unlinked from it.
	virtual void NotifySideDecalsChanged(Side *) {}
	// A light effect started on the sector, or ended there (told before it lets go of it).
	virtual void NotifySectorLightEffectCreated(Sector *, DLighting *) {}
	virtual void NotifySectorLightEffectDestroyed(Sector *, DLighting *) {}
};

class FNullLevelMeshUpdates : public UpdateLevelMesh
{
public:
	void NotifyFloorTextureChanged(Sector *) override {}
	void NotifyCeilingTextureChanged(Sector *) override {}
	void NotifyPlaneTexZChanged(Sector *) override {}
	void NotifySectorLightChanged(Sector *) override {}
	void NotifySideTextureChanged(Side *, int) override {}
	// Counted, so that a test sees the notices arrive while nothing receives them.
	void NotifySideDecalsChanged(Side *) override { SideDecalNotices++; }
	unsigned SideDecalNotices = 0;
};

inline constinit FNullLevelMeshUpdates NullLevelMeshUpdates;
inline constinit TServiceSlot<UpdateLevelMesh> LevelMeshUpdates{NullLevelMeshUpdates};
