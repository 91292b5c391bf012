// Linked sectors: planes that follow a control sector's plane, the same way or mirrored. The
// link special and the map-start link lines make the links; the movers move the linked planes
// after their own (sectoreffects.cpp); the height queries skip linked neighbours.
#pragma once

// The bits of a link's type.
enum ESectorLinkType
{
	LINK_FLOOR = 1,         // the linked floor follows
	LINK_CEILING = 2,       // the linked ceiling follows
	LINK_FLOORMIRROR = 4,   // ... the opposite way (only with LINK_FLOOR)
	LINK_CEILINGMIRROR = 8, // ... the opposite way (only with LINK_CEILING)
};

// A requested type with the mirror bits that have no plane to mirror dropped.
int NormalizeLinkType(int type);
