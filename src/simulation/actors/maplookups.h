// The rough look-ups of the play simulation over the blockmap and angles: the spiral search
// homing missiles, friendly monsters and bots find targets with, the field-of-view test, and
// the integer distance approximation.
#pragma once

#include <cstdint>
#include <span>

class AActor;
class FNamedRNG;

// The block check of a search: a found actor ends it.
typedef AActor *(*FBlockmapSearchCheck)(AActor *actor, int blockIndex, void *data);

// Calls `check` on the block of `actor`, then on square rings around it out to `distance`
// blocks, clamped to the grid; the first non-null answer is the result. Once the rings cover the
// whole grid every further one only repeats its border, and the walk stops there, unless the
// last ring made the check draw from one of `drawSources`: then the next ring is walked too,
// since its draws and answers may differ.
AActor *BlockmapSearch(AActor *actor, int distance, FBlockmapSearchCheck check, void *data = nullptr,
                       std::span<FNamedRNG *const> drawSources = {});

// |dx| + |dy| - min(|dx|, |dy|) / 2, in integers.
int32_t P_AproxDistance(int32_t dx, int32_t dy);
