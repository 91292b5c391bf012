// The kinds of render interpolation the world's moving geometry takes: a sector's floor or
// ceiling height (taking along the 3D middle textures and linked sectors that ride on it), a
// sector plane's texture offsets, and a side part's texture offsets. Owners keep at most one
// of each in their slots; Sector::SetInterpolation and Side::SetInterpolation hand them out.
#pragma once

#include "simulation/records/interpolation.h"
#include "framework/utility/dynarray.h"

struct Sector;
struct Side;

class DSectorPlaneInterpolation : public DInterpolation
{
	DECLARE_CLASS(DSectorPlaneInterpolation, DInterpolation)
public:
	DSectorPlaneInterpolation() = default;
	void Init(Sector *sector, bool ceiling, bool attach);

	void UnlinkFromMap() override;
	void UpdateInterpolation() override;
	void Restore() override;
	void Interpolate(double smoothratio) override;
	void Serialize(FSerializer &arc) override;
	size_t PropagateMark() override;

	Sector *sector = nullptr;
	double oldheight = 0, oldtexz = 0;
	double bakheight = 0, baktexz = 0;
	// The plane's portal obstruction mark of the tic, put back by Restore: the drawn frame may
	// see the linked portal obstructed, the play must not.
	uint32_t bakPortalFlags = 0;
	bool ceiling = false;
	TDynArray<DInterpolation *> attached;
};

class DSectorScrollInterpolation : public DInterpolation
{
	DECLARE_CLASS(DSectorScrollInterpolation, DInterpolation)
public:
	DSectorScrollInterpolation() = default;
	void Init(Sector *sector, bool ceiling);

	void UnlinkFromMap() override;
	void UpdateInterpolation() override;
	void Restore() override;
	void Interpolate(double smoothratio) override;
	void Serialize(FSerializer &arc) override;

	Sector *sector = nullptr;
	double oldx = 0, oldy = 0;
	double bakx = 0, baky = 0;
	bool ceiling = false;
};

class DWallScrollInterpolation : public DInterpolation
{
	DECLARE_CLASS(DWallScrollInterpolation, DInterpolation)
public:
	DWallScrollInterpolation() = default;
	void Init(Side *side, int part);

	void UnlinkFromMap() override;
	void UpdateInterpolation() override;
	void Restore() override;
	void Interpolate(double smoothratio) override;
	void Serialize(FSerializer &arc) override;

	Side *side = nullptr;
	int32_t part = 0;
	double oldx = 0, oldy = 0;
	double bakx = 0, baky = 0;
};

// Drops one reference of the interpolation in `slot` (without force) and empties the slot.
void ReleaseInterpolationSlot(DInterpolation *&slot);
