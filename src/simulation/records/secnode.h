// Sector node lists: the many-to-many tie between actors and the sectors their boxes overlap.
// Each node sits in one actor's list and one sector's list at once; the actors build the lists
// when they link into the world (src/simulation/actors/worldlinks.cpp), the world walks the sector side.
#pragma once

struct Sector;
struct FLevelLocals;
struct FLinePortal;
class AActor;

struct FSecnode
{
	union
	{
		Sector *sector;      // the sector
		FLinePortal *portal; // or, for a line-portal node, the portal
	};
	AActor *thing;       // null while a rebuild has not found the sector again
	FSecnode *thingPrev; // the actor's list
	FSecnode *thingNext;
	FSecnode *sectorPrev; // the sector's list
	FSecnode *sectorNext; // also links the free nodes of the pool
	bool visited;         // for list walkers
};

// The list heads of a sector one set of operations serves: the touching things, the render
// things and the things seen through its plane portals.
using FSecnodeListHead = FSecnode *Sector::*;

// Ties `thing` to `sector` at the front of both lists, or makes the node of `thingList` that
// already refers to `sector` fresh again; returns the actor's new list head. A null sector is a
// fatal error.
FSecnode *AddSecnode(Sector *sector, AActor *thing, FSecnode *thingList, FSecnode *&sectorList);
// Unlinks `node` from both lists and frees it; returns the next node of the actor's list.
FSecnode *DeleteSecnode(FSecnode *node, FSecnodeListHead sectorList);
// Unlinks and frees every node of the actor's list and leaves its head null.
void ClearSecnodeList(FSecnode **thingList, FSecnodeListHead sectorList);

// The line-portal kind: a node at the front of both lists, with no search for one of the same
// portal (the list is always built anew); and the clearing of such a list.
FSecnode *AddLinePortalNode(FLinePortal *portal, AActor *thing, FSecnode *thingList);
void ClearLinePortalNodeList(FSecnode **thingList);

// Called when `level` is freed, after its thinkers went: the actors that outlive it lose their
// nodes (their sectors are about to go), and once no node of any level is in use the pool gives
// its memory back, its free list emptied with it, so no later level takes a freed node.
void ReleaseLevelSecnodes(FLevelLocals *level);
// Nodes taken and not yet freed, and the nodes the pool holds in all.
unsigned SecnodesInUse();
unsigned SecnodesAllocated();
