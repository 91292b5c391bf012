// The play side of 3D floors: the planes an actor finds above and below it, how solid 3D floors
// narrow a line opening, which floor a point lies on, and the sector effects of a 3D floor a
// player stands on or is inside. Sector::NextHighestCeilingAt and Sector::NextLowestFloorAt,
// AActor::CheckFor3DFloorHit and CheckFor3DCeilingHit are defined here too.
#pragma once

#include "simulation/records/ffloor.h"
#include "framework/utility/vectors.h"

class AActor;
struct FLineOpening;
struct player_t;

// Narrows `open` by the solid 3D floors on both sides of `line` at (x, y) for `actor`: a floor
// nearer the actor's top is a ceiling, one nearer its feet a floor (with `restrict`, only when
// the actor's feet are on or above its top).
void Adjust3DFloorOpening(FLineOpening &open, AActor *actor, const Line *line, bool restrict, double x,
                          double y);

// The plane an actor at `pos` in `sector` stands on: the top of a solid 3D floor exactly at its
// height there (turned to face up), else the sector's floor.
void FindStandingFloorPlane(Secplane &out, const Sector *sector, const DVector3 &pos);

// The index of the solid 3D floor of `sector` next to `pos` (above or below it, by its top
// or bottom as `floor` says), -1 when none; `height` holds the last height compared.
int Find3DFloorIndex(const Sector *sector, const DVector3 &pos, bool above, bool floor, double &height);

// The sector special and terrain of the 3D floor the player's body stands on or is inside.
void PlayerOnSpecial3DFloor(player_t *player);

// Whether the sector lists any 3D floor.
inline bool SectorHas3DFloors(const Sector *sector)
{
	return sector != nullptr && sector->e != nullptr && sector->e->ffloors.Size() > 0;
}

// Whether a sector holds no water an actor could be in: not underwater itself, no height sector in
// use and no 3D floors, so that the water updates find no depth.
inline bool SectorHoldsNoWater(const Sector *sector)
{
	return !(sector->MoreFlags & SECMF_UNDERWATER) &&
	       (sector->heightsec == nullptr || (sector->MoreFlags & SECMF_IGNOREHEIGHTSEC)) &&
	       !SectorHas3DFloors(sector);
}

// A solid floor the movement code stands on and bumps into.
inline bool IsSolid3DFloor(const F3DFloor *rover)
{
	return (rover->flags & (FF_EXISTS | FF_SOLID)) == (FF_EXISTS | FF_SOLID);
}
