// What the node readers share: emptying the BSP arrays, growing the vertex array without
// leaving lines pointing into the old storage, the checked node-record reader, and the 4-byte
// node signatures as the 32-bit values read from a lump.
#pragma once

#include <cstdint>

#include "levellocals.h"

constexpr uint32_t NodeSignature(const char *s)
{
	return uint32_t(uint8_t(s[0])) | (uint32_t(uint8_t(s[1])) << 8) | (uint32_t(uint8_t(s[2])) << 16) |
	       (uint32_t(uint8_t(s[3])) << 24);
}

void ClearNodeArrays(FLevelLocals *level, bool segs, bool subsectors, bool nodes);
// Grows the vertex array to newCount default vertices (never shrinks) and rebases every line's
// vertex references when the storage moved.
void GrowVertexes(FLevelLocals *level, unsigned newCount);
// Fills level->nodes from numnodes records of recordSize bytes: partition as four int16, two
// boxes of four int16, two children (u32 with bit 31 for a subsector when wideChildren, else
// u16 with bit 15). A child out of range, a node taken twice or a link back to the root (the
// last node) empties the nodes and returns false, printing why when reportErrors.
bool ReadNodeRecords(FLevelLocals *level, const uint8_t *data, unsigned numnodes, unsigned recordSize,
                     bool wideChildren, bool reportErrors);
