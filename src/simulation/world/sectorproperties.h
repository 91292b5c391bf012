// Sector, side and line properties the movers, specials, scripts and renderers read or change:
// plane and wall light (with the fake-contrast shade of walls), colour and fog, the sector
// special as one record, terrain and friction, glow, sector actions, flat alignment and the
// level-wide texture replacement. The operations are members of Sector, Side and FLevelLocals
// (mapgeometry.h, levellocals.h); this header holds what they share with their callers.
#pragma once

#include <cstdint>

#include "framework/console/cvars.h"
#include "simulation/records/mapgeometry.h"
#include "framework/utility/name.h"
#include "simulation/world/sectorqueries.h"

class FSerializer;

// The sector special as one value: what a mover keeps to apply when it finishes.
struct SecSpecial
{
	FName damagetype = NAME_None;
	int32_t damageamount = 0;
	int32_t special = 0;
	int16_t damageinterval = 0;
	int16_t leakydamage = 0;
	uint32_t Flags = 0; // the sector's flags masked with SECTOR_SPECIAL_FLAGS

	bool operator==(const SecSpecial &) const = default;
};

FSerializer &Serialize(FSerializer &arc, const char *key, SecSpecial &spec, SecSpecial *def);

// 0 no wall shading, 1 only walls along an axis, 2 every wall by its angle.
EXTERN_CVAR(Int, r_fakecontrast);
