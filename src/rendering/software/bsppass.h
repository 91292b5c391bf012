// The opaque pass of one render thread: the BSP walk front to back from the viewpoint, whole
// subtrees skipped when their box is hidden behind walls already drawn, every seg of a reached
// subsector handed to the wall code, which occludes the columns it covers.
#pragma once

#include <cstdint>
#include <vector>

#include "rendering/software/solidranges.h"
#include "rendering/software/wallcoords.h"

struct FLevelLocals;
struct Subsector;
struct Sector;
struct Seg;
struct BspNode;
namespace swrenderer
{
	class SceneThreadContext;
}

// The wall renderer of the opaque pass for one seg at a time: rejection, the line's
// classification and the clip against the occluded columns.
class SWRenderLine : public VisibleSegmentRenderer
{
public:
	explicit SWRenderLine(swrenderer::SceneThreadContext *thread) : Thread(thread) {}

	void RenderSeg(Seg *seg, Subsector *subsector, Sector *front);
	bool RenderRange(int x1, int x2) override;

	// Called with every column range a seg draws (tests record the walk through it).
	static void (*RangeHook)(swrenderer::SceneThreadContext *thread, const Seg *seg, int x1, int x2,
	                         bool solid);

private:
	bool ClosedAtBack() const;
	bool BackIsShut() const;
	bool IsSolid() const;
	bool ChangesNothing() const;

	swrenderer::SceneThreadContext *Thread;
	Subsector *InSubsector = nullptr;
	Sector *Front = nullptr, *Back = nullptr;
	Seg *CurSeg = nullptr;
	double frontCeil1 = 0, frontCeil2 = 0, frontFloor1 = 0, frontFloor2 = 0;
	double backCeil1 = 0, backCeil2 = 0, backFloor1 = 0, backFloor2 = 0;
	bool Solid = false;
	bool Prepared = false;
	WallScreenCoords Coords;
};

class SceneBspPass
{
public:
	explicit SceneBspPass(swrenderer::SceneThreadContext *thread) : Thread(thread), LineRenderer(thread) {}

	int16_t OpenBottom[MaxViewWidth] = {};
	int16_t OpenTop[MaxViewWidth] = {};
	swrenderer::SceneThreadContext *Thread;
	Subsector *InSubsector = nullptr;
	int32_t ControlSide = 0;
	bool UnderwaterLatch = false;
	SWRenderLine LineRenderer;
	std::vector<int32_t> VisitedSubsectors;
	std::vector<int32_t> SubsectorDepth;

	void RenderLevel(FLevelLocals *level);
	void RenderNode(void *node);
	bool CheckBoundingBox(const float *box) const;
	void RenderSubsector(Subsector *sub);

private:
	FLevelLocals *Level = nullptr;
};
