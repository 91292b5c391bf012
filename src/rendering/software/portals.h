// Portal views of one render thread: floors and ceilings that show a sky box or a displaced part
// of the map. After a view's own planes are drawn, each portal plane is walked again from its
// viewpoint with the thread's ordinary machinery, confined to the rows and columns the plane
// covers on screen.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utility/vectors.h"

struct FLevelLocals;
struct FSectorPortal;
struct ScreenPlane;
namespace swrenderer
{
	class SceneThreadContext;
}

class ScenePortalState
{
public:
	explicit ScenePortalState(swrenderer::SceneThreadContext *context) : Context(context) {}

	// Once per frame slice, before the main walk.
	void Reset();
	// The view portal planes created from now on belong to.
	void CopyViewToAnchor();
	// Renders the views of every portal plane the plane table holds, then their masked passes.
	void DrawPlanePortalViews(FLevelLocals *level);
	// Whether a sector portal's view is being drawn: its planes are then ordinary planes.
	bool IsDrawing(const FSectorPortal *portal) const;

	static constexpr int MaxPlanePortalViews = 1000;

	swrenderer::SceneThreadContext *Context;
	int32_t WindowX1 = 0, WindowX2 = 0;
	uint16_t MirrorFlags = 0;
	int32_t CurrentPortalNumber = 0;
	bool InSkybox = false;
	int32_t AnchorExtraLight = 0;
	double AnchorVisibility = 0;
	DVector3 AnchorViewPos;
	double AnchorPitch = 0, AnchorYaw = 0, AnchorRoll = 0;
	int32_t PlanePortalCount = 0;
	std::vector<DVector3> ViewPosStack;
	std::vector<ScreenPlane *> PortalPlaneStack;
	// Kept in insertion order; only membership is asked.
	std::vector<const FSectorPortal *> DrawingPortals;

private:
	void DrawPlain(ScreenPlane *plane);
	void RemoveDrawing(const FSectorPortal *portal);
};
