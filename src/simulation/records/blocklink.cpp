#include "simulation/records/blocklink.h"

#include <new>
#include <vector>

#include "framework/utility/recordheap.h"

namespace
{
	// Nodes are carved from blocks that live as long as the program; the free list threads
	// through nextActor. Handing out nodes in a fixed order keeps runs repeatable, although
	// nothing may depend on node addresses anyway.
	struct FBlockLinkPool
	{
		static constexpr size_t BlockSize = 10240 / sizeof(FBlockLink); // nodes of one 10 KiB block
		std::vector<FBlockLink *> blocks;
		FBlockLink *freeList = nullptr;

		~FBlockLinkPool()
		{
			for (FBlockLink *block : blocks)
				M_RecordFree(block);
		}

		FBlockLink *Take()
		{
			if (freeList == nullptr)
			{
				// From the record heap: a move's unlink and link touch nodes of other actors
				// all over the pool.
				auto *block = static_cast<FBlockLink *>(M_RecordAlloc(BlockSize * sizeof(FBlockLink)));
				blocks.push_back(block);
				for (size_t i = BlockSize; i-- > 0;)
				{
					new (&block[i]) FBlockLink{};
					block[i].nextActor = freeList;
					freeList = &block[i];
				}
			}
			FBlockLink *node = freeList;
			freeList = node->nextActor;
			return node;
		}
	};

	FBlockLinkPool &Pool()
	{
		static FBlockLinkPool pool;
		return pool;
	}
} // namespace

uint32_t BlockLinkChanges = 0;

FBlockLink *FBlockLink::Create(AActor *actor, int x, int y, int width)
{
	BlockLinkChanges++;
	FBlockLink *node = Pool().Take();
	node->actor = actor;
	node->blockIndex = x + y * width;
	node->chainStart = node->blockIndex;
	node->prevActor = nullptr;
	node->nextActor = nullptr;
	node->prevBlock = nullptr;
	node->nextBlock = nullptr;
	return node;
}

void FBlockLink::Release()
{
	BlockLinkChanges++;
	FBlockLinkPool &pool = Pool();
	actor = nullptr;
	prevActor = nullptr;
	prevBlock = nullptr;
	nextBlock = nullptr;
	nextActor = pool.freeList;
	pool.freeList = this;
}
