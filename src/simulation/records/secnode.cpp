// The node pool of the sector node lists: a free list over chunks of the record heap, which go
// back when the last level using them is freed.
#include "simulation/records/secnode.h"

#include <new>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/records/dthinker.h"
#include "framework/utility/engineerrors.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/portals.h"
#include "framework/utility/recordheap.h"

namespace
{
	// Nodes come from the free list first, then from the unused tail of the newest chunk. Given
	// nodes go back to the free list, never to their chunk, so chunks are released only all
	// together.
	struct FSecnodePool
	{
		// Whole nodes that fit in 16384 bytes; at 56 bytes a node that is 292.
		static constexpr size_t ChunkSize = 16384 / sizeof(FSecnode);
		// From the record heap: a move's relink touches nodes of other actors all over the pool.
		std::vector<FSecnode *> Chunks;
		// Starting as if a chunk were full makes the first Take allocate one, so Chunks.back() is
		// never reached while Chunks is empty.
		unsigned ChunkUsed = ChunkSize;
		FSecnode *FreeList = nullptr;
		unsigned InUse = 0;
		// Counts nodes ever built from the current chunks, not chunk capacity. After three takes
		// and one give, Allocated is 3, InUse 2, and the free list holds the difference of 1.
		unsigned Allocated = 0;

		~FSecnodePool() { FreeMemory(); }

		// The node's fields are not set up for use: a recycled one still has its free-list link in
		// sectorNext. The caller sets the sector or portal, and LinkAtFronts fills in the rest.
		FSecnode *Take()
		{
			FSecnode *node = FreeList;
			if (node != nullptr)
				FreeList = node->sectorNext;
			else
			{
				if (ChunkUsed == ChunkSize)
				{
					Chunks.push_back(static_cast<FSecnode *>(M_RecordAlloc(ChunkSize * sizeof(FSecnode))));
					ChunkUsed = 0;
				}
				node = new (Chunks.back() + ChunkUsed++) FSecnode;
				Allocated++;
			}
			InUse++;
			return node;
		}

		// Leaves FreeList alone, although its nodes lie in these chunks, so a pool that is used
		// again needs that list emptied as well.
		void FreeMemory()
		{
			for (FSecnode *chunk : Chunks)
				M_RecordFree(chunk);
			Chunks.clear();
			ChunkUsed = ChunkSize;
		}

		void Give(FSecnode *node)
		{
			node->thing = nullptr;
			node->sector = nullptr;
			node->thingPrev = node->thingNext = node->sectorPrev = nullptr;
			node->sectorNext = FreeList;
			FreeList = node;
			InUse--;
		}
	};

	FSecnodePool &Pool()
	{
		static FSecnodePool pool;
		return pool;
	}

	// A fresh node goes to the front of both its lists; the actor's new list head.
	FSecnode *LinkAtFronts(FSecnode *node, AActor *thing, FSecnode *thingList, FSecnode *&otherList)
	{
		node->thing = thing;
		node->visited = false;
		node->thingPrev = nullptr;
		node->thingNext = thingList;
		if (thingList != nullptr) thingList->thingPrev = node;
		node->sectorPrev = nullptr;
		node->sectorNext = otherList;
		if (otherList != nullptr) otherList->sectorPrev = node;
		otherList = node;
		return node;
	}
} // namespace

FSecnode *AddSecnode(Sector *sector, AActor *thing, FSecnode *thingList, FSecnode *&sectorList)
{
	if (sector == nullptr)
	{
		I_FatalError("AddSecnode of 0 for %s\n", thing->GetClass()->TypeName.GetChars());
	}
	for (FSecnode *node = thingList; node != nullptr; node = node->thingNext)
	{
		if (node->sector == sector)
		{
			node->thing = thing;
			return thingList;
		}
	}
	FSecnode *node = Pool().Take();
	node->sector = sector;
	return LinkAtFronts(node, thing, thingList, sectorList);
}

// The actor's own head is not updated here. With a list A, B, C, deleting A returns B, which the
// caller must store as the new head; deleting B returns C while the head stays A.
FSecnode *DeleteSecnode(FSecnode *node, FSecnodeListHead sectorList)
{
	if (node == nullptr) return nullptr;
	FSecnode *next = node->thingNext;
	if (node->thingPrev != nullptr) node->thingPrev->thingNext = next;
	if (next != nullptr) next->thingPrev = node->thingPrev;
	// A node without a predecessor is the first of the sector's list, so the sector's head has to
	// move on. sectorList must name the same list the node was added to, or the wrong head is
	// changed.
	if (node->sectorPrev != nullptr)
		node->sectorPrev->sectorNext = node->sectorNext;
	else
		node->sector->*sectorList = node->sectorNext;
	if (node->sectorNext != nullptr) node->sectorNext->sectorPrev = node->sectorPrev;
	Pool().Give(node);
	return next;
}

FSecnode *AddLinePortalNode(FLinePortal *portal, AActor *thing, FSecnode *thingList)
{
	FSecnode *node = Pool().Take();
	node->portal = portal;
	return LinkAtFronts(node, thing, thingList, portal->lineportal_thinglist);
}

// DeleteSecnode cannot serve here: these nodes hold a portal in the union, and the list head to
// repair lies in that portal, not in a sector.
void ClearLinePortalNodeList(FSecnode **thingList)
{
	for (FSecnode *node = *thingList; node != nullptr;)
	{
		// Read before Give, which clears thingNext.
		FSecnode *next = node->thingNext;
		if (node->sectorPrev != nullptr)
			node->sectorPrev->sectorNext = node->sectorNext;
		else
			node->portal->lineportal_thinglist = node->sectorNext;
		if (node->sectorNext != nullptr) node->sectorNext->sectorPrev = node->sectorPrev;
		Pool().Give(node);
		node = next;
	}
	*thingList = nullptr;
}

void ClearSecnodeList(FSecnode **thingList, FSecnodeListHead sectorList)
{
	for (FSecnode *node = *thingList; node != nullptr;)
		node = DeleteSecnode(node, sectorList);
	*thingList = nullptr;
}

void ReleaseLevelSecnodes(FLevelLocals *level)
{
	if (level != nullptr)
	{
		TThinkerIterator<AActor> it(level);
		while (AActor *actor = it.Next())
		{
			// Each clearing also writes to list heads in the sectors and portals, so this has to
			// run while those still exist.
			ClearSecnodeList(&actor->touchingSectors, &Sector::touching_thinglist);
			ClearSecnodeList(&actor->touchingRenderSectors, &Sector::touching_renderthings);
			ClearSecnodeList(&actor->SectorPortalNodes, &Sector::sectorportal_thinglist);
			ClearLinePortalNodeList(&actor->RenderNodes);
		}
	}
	FSecnodePool &pool = Pool();
	// Another level (a snapshot being read, a test's second map) may still hold nodes.
	if (pool.InUse != 0) return;
	// The free nodes lie in the chunks about to be freed; a list kept past this point would make
	// Take hand out released memory.
	pool.FreeList = nullptr;
	pool.FreeMemory();
	pool.Allocated = 0;
}

unsigned SecnodesInUse()
{
	return Pool().InUse;
}

unsigned SecnodesAllocated()
{
	return Pool().Allocated;
}
