// The vertical opening of a two-sided line at a point: the lowest ceiling and the highest floor
// of its two sides, with the drop-off below, the sectors and textures that form them, and
// whether an actor stands on the line's 3D middle texture. Position checks, sliding, using and
// sight are built on it.
#pragma once

#include <cstdint>

#include "simulation/records/mapgeometry.h"
#include "framework/scriptruntime/objects/serializer.h"

class AActor;
struct F3DFloor;

struct FLineOpening
{
	double top;      // lowest ceiling of the two sides at the point
	double bottom;   // highest floor
	double range;    // top - bottom, within ±FLT_MAX
	double lowFloor; // the other floor: the drop-off height
	Sector *bottomSector;
	Sector *topSector;
	FTexHandle ceilingPic; // of topSector
	FTexHandle floorPic;   // of bottomSector
	Secplane frontFloorPlane;
	Secplane backFloorPlane;
	int32_t floorTerrain;
	bool touchesMidTexture; // the actor's bottom is within its step height of the 3D middle texture's top
	bool aboveMidTexture;   // the opening's bottom was raised to that top
	uint8_t adjustFlags;
	F3DFloor *top3DFloor;
	F3DFloor *bottom3DFloor;
};

// Narrows `open` by the 3D middle texture of `line` for `actor`: an overhead texture lowers the
// top, one below the actor's middle raises the bottom (unless `restrict` and the actor's feet
// are below its top). True when the actor could step onto it. Missiles and bouncers pass a
// texture the line lets them through.
bool GetMidTextureOpening(const AActor *actor, const Line *line, FLineOpening &open, bool restrict);

// What P_LineOpening(open, actor, line, pos, ref, flags) gives a floor search, without the
// reference point, for a line whose opening is plain plane heights: two sides without 3D floors,
// no portal joining them, no 3D middle texture and at most one side's floor sloped. Only top,
// bottom, lowFloor, their sectors and the middle-texture marks are set. False, with nothing
// set, for any other line.
bool PlainLineOpening(FLineOpening &open, const Line *line, const DVector2 &pos, int flags);

// FindFloorCeiling's flags; P_LineOpening reads the ones it is handed on.
enum FindFlags
{
	OnlySpawnPos = 1,  // spawn placement (implies Restrict3D)
	SameSector = 2,    // the record's cursector, not a look-up of the sector
	Only3DFloors = 4,  // the 3D-floor part only, no sector planes
	Restrict3D = 8,    // passed on to the 3D-floor and middle-texture checks
	NoPortals = 0x10,  // planes with portals are planes
	NoFloor = 0x20,    // found through a ceiling portal: leaves the floor alone
	NoCeiling = 0x40,  // found through a floor portal: leaves the ceiling alone
	NoDropoff = 0x100, // no look through a floor portal for the drop-off
};

// Fills `open` for `line` at `pos` (a line without a back sector only gets range 0) and returns
// the range. `ref`, when given, picks the floor of the side it lies on when both floors are
// within 1/256 of each other and both sloped.
double P_LineOpening(FLineOpening &open, AActor *actor, const Line *line, const DVector2 &pos,
                     const DVector2 *ref = nullptr, int flags = 0);

// The terrain of a sector's plane (SECTOR_FLOOR or SECTOR_CEILING): its own, else its
// texture's, else the default.
int32_t SectorPlaneTerrain(const Sector *sector, int plane);
