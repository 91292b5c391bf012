// The objects the game flow attaches to a level: the autosaver thinker, which turns a level's
// wish for an autosave into a net command, and the sector marker, which walks the object
// references of sectors, polyobjects and sides for the collector in bounded steps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/vectors.h"
#include "simulation/records/dthinker.h"

struct FLevelLocals;

// The level's name as the automap shows it: its map label or (by am_showmaplabel) its map name
// and ": ", then the title in that text colour.
FString FormatMapName(const FLevelLocals *level, int color);

// The centre of the level's automap window; null (the origin) until the automap installs it.
extern DVector2 (*LevelAutomapPosition)(FLevelLocals *level);

class DAutosaver : public DThinker
{
	DECLARE_CLASS(DAutosaver, DThinker)
public:
	// Sends NetCheckAutosave, so that every node saves in the same tic, then goes.
	void Tick() override;
};

class DSectorMarker : public DObject
{
	DECLARE_CLASS(DSectorMarker, DObject)
public:
	// Marks from the cursors on: 32 sectors, then 120 polyobjects, then 240 sides a step; a step
	// that leaves more to do puts the marker back on the gray list. Returns the bytes of records
	// visited.
	size_t PropagateMark() override;

	// One step without the collector's bookkeeping; `more` tells whether anything is left.
	size_t MarkStep(bool &more);

	FLevelLocals *Level = nullptr;
	int32_t SecNum = 0, PolyNum = 0, SideNum = 0;
};

// The level's sector marker with its cursors back at the start, made when missing; null (and the
// level's reference dropped) when the level has no sectors, sides or polyobjects.
DSectorMarker *SectorMarkerFor(FLevelLocals *level);

// Whether the point lies inside the map: in a subsector, not behind one of its one-sided walls,
// and between the floor and the ceiling there (levelinfonatives.cpp).
bool IsPointInLevel(const FLevelLocals *level, double x, double y, double z);
