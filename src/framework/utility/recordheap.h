// The heap of the records the play simulation walks in no particular order: objects (actors and
// other thinkers) and the pools of link nodes. Their blocks come from 2 MB regions the kernel is
// asked to back with huge pages, so a walk over tens of thousands of actors spread over tens of
// megabytes misses the address translation caches far less than on 4 KB pages.
// Blocks are counted in the collector's byte counters (memory.h) like any other.
#pragma once

#include <cstddef>

// A block of at least `size` bytes, 16-byte aligned. Never null: failure is a fatal engine error.
// Blocks too big for the record heap's size classes, and every block when the address space
// cannot be reserved or under the address sanitizer (which must see each block on its own), are
// plain counted blocks (M_CheckedMalloc).
[[nodiscard]] void *M_RecordAlloc(size_t size);
// Releases a block of M_RecordAlloc; null does nothing. Freed blocks are reused by later blocks
// of their size class and never go back to the system.
void M_RecordFree(void *block);

// The counted heap's big blocks (memory.h): the level's arrays, which a move to any spot of a
// big map reads here and there, come from runs of the record heap's spans, so that they too lie
// on huge pages. From RecordLargeMin bytes up to 32 MB; a freed run is reused whole by a block
// of its span count, or split for a smaller one. Null when the heap cannot give one (past 32 MB,
// under the address sanitizer, or with no address space): the caller takes the C library's.
// The counted heap counts these blocks; the record heap does not count them again.
constexpr size_t RecordLargeMin = size_t(64) << 10;
[[nodiscard]] void *M_RecordAllocLarge(size_t size);
// The usable bytes of a block of M_RecordAllocLarge; 0 for any other block.
size_t M_RecordLargeSize(const void *block);
// Releases a block of M_RecordAllocLarge; its run's pages but the first go back to the system.
void M_RecordFreeLarge(void *block);
