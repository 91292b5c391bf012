// The forwarding of level-mesh notices to the sectors that take planes from a changed sector.
#include "simulation/records/levelmeshservice.h"

#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"

namespace
{
	// Null covers a null sector, a sector without a level and an index with no list, so callers
	// need a single test before forwarding.
	const TDynArray<int32_t> *TargetsOf(const Sector *sector)
	{
		if (sector == nullptr || sector->Level == nullptr) return nullptr;
		return sector->Level->ffloorControlTargets.CheckKey(sector->Index());
	}

	// A target index the level does not have is skipped rather than read past its sectors.
	Sector *TargetSector(const Sector *control, int32_t index)
	{
		TDynArray<Sector> &sectors = control->Level->sectors;
		// With 10 sectors, index 9 gives the last one, while 10 and -1 give null.
		return index >= 0 && unsigned(index) < sectors.Size() ? &sectors[unsigned(index)] : nullptr;
	}
} // namespace

// The call through the member pointer is still virtual, so the installed receiver's override runs.
void UpdateLevelMesh::ForwardSectorEvent(SectorEvent event, Sector *sector)
{
	(this->*event)(sector);
	if (const TDynArray<int32_t> *targets = TargetsOf(sector))
	{
		for (int32_t index : *targets)
		{
			// Calls the slot, not this function again, so two sectors that target each other
			// cannot recurse endlessly.
			if (Sector *target = TargetSector(sector, index)) (this->*event)(target);
		}
	}
}

void UpdateLevelMesh::ForwardSectorLightEffectEvent(SectorLightEffectEvent event, Sector *sector,
                                                    DLighting *effect)
{
	(this->*event)(sector, effect);
	if (const TDynArray<int32_t> *targets = TargetsOf(sector))
	{
		for (int32_t index : *targets)
		{
			// Targets get the same effect pointer as the control sector.
			if (Sector *target = TargetSector(sector, index)) (this->*event)(target, effect);
		}
	}
}

void UpdateLevelMesh::NotifySideTextureChanged(Side *side, int part)
{
	SideTextureChanged(side, part);
	// Tested left to right, so each pointer is checked before it is followed.
	if (part != SIDE_MID || side == nullptr || side->sector == nullptr || side->sector->e == nullptr ||
	    !side->sector->e->ffloorDrawsMidtex)
		return;
	const TDynArray<int32_t> *targets = TargetsOf(side->sector);
	if (targets == nullptr) return;
	for (int32_t index : *targets)
	{
		Sector *target = TargetSector(side->sector, index);
		if (target == nullptr) continue;
		for (int32_t i = 0; i < target->linecount; i++)
		{
			// A line bordering two targets is reported once for each.
			if (Side *front = target->Lines[i]->sidedef[0]) SideTextureChanged(front, SIDE_MID);
		}
	}
}
