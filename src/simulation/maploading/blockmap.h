// The blockmap's word-level pieces, shared by the loader (blockmap.cpp) and its tests: checking
// a BLOCKMAP lump, turning it into the level's words, and packing generated block lists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/utility/dynarray.h"

// Whether `count` words of a blockmap are consistent for a level of `numlines` lines: every
// block's offset inside the words, every list starting with 0, closed by -1 and naming existing
// lines. The first fault is printed. A grid of zero width or height fails too: nothing could
// be found through it.
bool VerifyBlockMap(const int32_t *words, int count, int numlines);

// The lump's 16-bit words as the level keeps them: the origin signed, the size unsigned, and
// every later word unsigned except 0xFFFF, the list terminator, which becomes -1.
void ConvertBlockMapLump(const uint8_t *data, size_t size, TDynArray<int32_t> &words);

// Block lists in one flat run: block i holds lines[start[i]] up to lines[start[i + 1]].
struct FBlockLists
{
	TDynArray<int32_t> start;
	TDynArray<int32_t> lines;
};

// Appends the block offsets and the lists to `words`, which holds the 4-word header. Identical
// lists are stored once, which keeps the blockmaps of big maps small.
void PackBlockLists(TDynArray<int32_t> &words, const FBlockLists &lists);
