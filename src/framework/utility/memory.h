// Counted heap allocation: the storage behind the containers (dynarray.h, tmap.h), the name table,
// the arenas (memarena.h) and much else. Never returns null: failure is a fatal engine error
// (engineerrors.h). The byte counters pace the garbage collector of the object model.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Counted in the usable sizes of the blocks (what the C library reports, or a run's whole spans,
// recordheap.h), not the requested sizes. Changed with relaxed atomic additions, so blocks may
// come and go on worker threads; the collector reads them and stores 0 into the last two as it
// records its history.
extern std::atomic<int64_t> HeapBytesInUse;     // held by live counted blocks
extern std::atomic<int64_t> HeapBytesAllocated; // gained since the collector last took the figure
extern std::atomic<int64_t> HeapBytesFreed;     // released since the collector last reset it

// Every block from these is released with M_CheckedFree or handed back to M_CheckedRealloc,
// never to the plain free, or the counters drift.
[[nodiscard]] void *M_CheckedMalloc(size_t size);
// size x count bytes, cleared; an overflowing product is an allocation failure.
[[nodiscard]] void *M_CheckedCalloc(size_t size, size_t count);
// Null allocates. A size of 0 keeps a minimal live block (use M_CheckedFree to release).
[[nodiscard]] void *M_CheckedRealloc(void *ptr, size_t size);
// Null does nothing.
void M_CheckedFree(void *ptr);
