// The small BSP that orders the polyobjects standing in one subsector against its own segs, built
// when a renderer asks for it. One node builder serves every build; it is not re-entrant, so a
// renderer with threads calls this under a lock of its own.
#pragma once

#include "framework/utility/dynarray.h"

struct FLevelLocals;
struct FPolyBSP;
struct FPolySeg;
struct Subsector;

// Builds `bsp` anew for the subsector from its own segs and the segs of the polyobject pieces
// standing in it, in the renderer's order. Every leaf takes the subsector's
// sector and section, every seg the subsector as its own and no partner. A position the builder cannot hold
// raises a recoverable error and leaves the BSP marked dirty.
void BuildSubsectorPolyBSP(FLevelLocals *level, Subsector *sub,
                           const TDynArray<const TDynArray<FPolySeg> *> &pieces, FPolyBSP &bsp);
