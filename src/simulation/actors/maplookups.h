// The rough look-ups of the play simulation over the blockmap and angles: the spiral search
// homing missiles, friendly monsters and bots find targets with, the field-of-view test, and
// the integer distance approximation.
#pragma once

#include <cstdint>

class AActor;

// The block check of a search: a found actor ends it.
typedef AActor *(*FBlockmapSearchCheck)(AActor *actor, int blockIndex, void *data);

// Calls `check` on the block of `actor`, then on square rings around it out to `distance`
// blocks, clamped to the grid; the first non-null answer is the result. Rings stop once they
// cover the whole grid, since every further one would only repeat its border; a check that
// draws random numbers (`checkDraws`) is asked those repeated borders too, ring by ring, since
// each visit draws again and may answer otherwise.
AActor *BlockmapSearch(AActor *actor, int distance, FBlockmapSearchCheck check, void *data = nullptr,
                       bool checkDraws = false);

// |dx| + |dy| - min(|dx|, |dy|) / 2, in integers.
int32_t P_AproxDistance(int32_t dx, int32_t dy);
