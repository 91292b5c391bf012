// Render hacks of the hardware view: classic maps leave upper and lower textures out where the
// column renderer showed the flat of the sector beyond in the gap (a closed door whose frame has
// no upper texture shows the ceiling over it). The wall code records each such gap; after the
// walk the gaps are flooded across the subsectors they open into, and the subsectors reached
// get a patch of the plane that the column renderer would have drawn there.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "framework/rendering/renderstate.h"

class FRenderState;
class HWDrawInfo;
struct Seg;
struct Subsector;

struct HWRenderHacks
{
	// A subsector next to a missing upper (lower) texture, with the lowest back ceiling (highest
	// back floor) seen from it; `seg` is cleared once the gap is covered.
	struct Gap
	{
		Seg *seg = nullptr;
		Subsector *sub = nullptr;
		double planeZ = 0;
	};
	std::vector<Gap> upperMissing, lowerMissing;
	// Every seg that reported a missing upper (lower) texture, with its entry in the list above
	// (-1 for none): what no flood covered is drawn as a gap polygon.
	struct MissingSeg
	{
		Seg *seg = nullptr;
		int gap = -1;
	};
	std::vector<MissingSeg> upperMissingSegs, lowerMissingSegs;
	// The gap polygons of each sector's ceiling (floor), by sector number: triangles in the
	// world, the gap's face and the plane seen through it, drawn with the sector's plane.
	std::map<int, std::vector<FlatVertex>> ceilingGapPolys, floorGapPolys;
	// The subsectors each sector's ceiling (floor) is patched over, by sector number: an ordered
	// map, so the patches are queued in one order whatever the walk's timing.
	std::map<int, std::vector<Subsector *>> ceilingPatches, floorPatches;
	// The floods' visit marks, one per subsector, kept on the renderer's side.
	std::vector<uint32_t> stamps;
	uint32_t stamp = 0;
	std::vector<Subsector *> collected;
	// Leaves of render-hack areas the walk reached, looked at once the walk is done; the walk's
	// mark of each leaf it reached this view (`visits` against `visitStamp`).
	std::vector<Subsector *> hackCandidates;
	std::vector<uint32_t> visits;
	uint32_t visitStamp = 0;
	// The segs round a hacked floor the eye stands under, drawn as walls.
	std::vector<Seg *> gapSegs;
	bool viewInHack = false;

	void Reset();
};

// Called by the wall code for a seg whose side lacks its upper (lower) texture where the back
// sector's ceiling (floor) at the seg's first end is `height`.
void HW_AddUpperMissing(HWDrawInfo *di, Seg *seg, double height);
void HW_AddLowerMissing(HWDrawInfo *di, Seg *seg, double height);
// Called by the walk for each leaf it reaches: the leaf of a render-hack area is kept for after.
void HW_NoteReachedLeaf(HWDrawInfo *di, Subsector *sub);
// After the walk: floods every recorded gap and queues the planes that cover them.
void HW_ResolveRenderHacks(HWDrawInfo *di, FRenderState &state);
