// What the node readers share: emptying the BSP arrays, growing the vertex array without
// leaving lines pointing into the old storage, the checked node-record reader, and the 4-byte
// node signatures as the 32-bit values read from a lump.
#pragma once

#include <cstdint>
#include <vector>

#include "simulation/records/levellocals.h"

class FileReader;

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

inline uint16_t NodeGet16(const uint8_t *p)
{
	return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t NodeGet32(const uint8_t *p)
{
	return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// The whole lump from its first byte, in one read; empty for a closed reader.
std::vector<uint8_t> ReadWholeLump(FileReader &fr);
// A seg of a line's side: its line, side and front sector, and the back sector when the line is
// two-sided and has that other side; a line without it loses its two-sided flag.
void SetSegSides(Seg &seg, Line *line, int side);
