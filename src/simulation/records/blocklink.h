// The blockmap's actor links: one node for each block an actor's box overlaps. A node sits in
// two lists at once: its block's actor list (FLevelLocals::blockLinks heads it) and the actor's
// own chain of blocks (AActor::blockNode heads it, in the order the blocks were linked). Nodes
// come from one pool that only grows, so a relink reuses the nodes the unlink released.
#pragma once

#include <cstdint>

class AActor;

struct FBlockLink
{
	AActor *actor;
	int32_t blockIndex; // column + row × the blockmap's width
	// The blockIndex of the first node of the actor's chain; -1 for a node of its box seen
	// through a linked portal, which the iterators tell apart by the actor itself.
	int32_t chainStart;
	FBlockLink **prevActor; // the pointer that points at this node in the block's list
	FBlockLink *nextActor;
	FBlockLink **prevBlock; // the pointer that points at this node in the actor's chain
	FBlockLink *nextBlock;

	// A node of `actor` for the block (x, y) of a grid `width` blocks wide, in no list yet.
	static FBlockLink *Create(AActor *actor, int x, int y, int width);
	// Back to the pool; the caller has taken it out of both lists.
	void Release();
};

// Asks for the node's memory ahead of its use: a node may straddle two cache lines, and a walk
// reads all of its fields.
inline void PrefetchBlockLink(const FBlockLink *node)
{
	__builtin_prefetch(node);
	__builtin_prefetch(reinterpret_cast<const char *>(node) + sizeof(FBlockLink) - 1);
}

// Counts every change of the blocks' actor lists (nodes made, released, taken out or put
// back), so that a walk of the lists can tell whether they stayed as they were.
extern uint32_t BlockLinkChanges;

// The sector node lists an unlink hands to the following link, so that a move rebuilds them
// from the nodes it already had.
struct FSecnode;
using FSectorNode = FSecnode;
struct FLinkContext
{
	FSectorNode *sectorList = nullptr;
	FSectorNode *renderList = nullptr;
};
