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
