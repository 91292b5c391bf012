// What the movers need beside the sector queries (declared on Sector in mapgeometry.h, defined
// in sectorqueries.cpp): the "none" value of a query, the test that a height may be a
// destination, and the distance value of a plane through a given spot.
#pragma once

#include "simulation/records/mapgeometry.h"

// The largest single-precision value: what a query with nothing to measure answers.
constexpr double FLT_MAX_HEIGHT = 3.4028234663852886e38;

// Whether a query's answer is a real height: a "none" answer (±FLT_MAX_HEIGHT) or a value that
// is not finite must never become a mover's destination.
bool IsMoverHeight(double height);

// The D value `plane` would have, with its present normal, passing through (spot, height).
double PlaneDistThrough(const Secplane &plane, const Vertex *spot, double height);
// The same through a point of the map, such as a sector's centre spot.
double PlaneDistAt(const Secplane &plane, const DVector2 &point, double height);

// The bits of a sector's Flags that belong to its special.
constexpr uint32_t SECTOR_SPECIAL_FLAGS = 0x77b0;

// Clears a sector's special and what goes with it: the damage settings and the flag bits of the
// special (0x77b0).
void ClearSectorSpecial(Sector *sec);
