// Portal views of one render thread: floors and ceilings that show a sky box or a displaced part
// of the map, and lines that show the place their line portal leads to. After a view's own
// planes are drawn, each portal is walked again from its viewpoint with the thread's ordinary
// machinery, confined to the rows and columns it covers on screen.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/utility/vectors.h"
#include "presentation/renderview/sceneportals.h"

struct FLevelLocals;
struct FSectorPortal;
struct Line;
struct ScreenPlane;
struct Seg;
namespace swrenderer
{
	class SceneThreadContext;
}

// One visible stretch of a portal line: columns [x1, x2) and their open rows (entry 0 for x1).

struct WallPortalRecord
{
	Line *source = nullptr;
	Line *destination = nullptr;
	int32_t x1 = 0, x2 = 0;
	int16_t *topRows = nullptr;
	int16_t *bottomRows = nullptr;
	bool mirror = false;
};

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
	bool Mirrored() const { return (MirrorFlags & 1) != 0; }
	// Keeps a visible stretch of a portal line for the line portal pass; the rows are addressed
	// by absolute column, as slices keep them.
	void AddLinePortal(Line *line, int x1, int x2, const int16_t *topRows, const int16_t *bottomRows);
	// Renders the line portals the main view recorded, each with the ones seen through it.
	void RenderLinePortals(FLevelLocals *level);
	// Whether the line portal being walked hides `seg`, a seg of a line, seen from `view`.
	bool HidesSeg(const Seg *seg, const DVector2 &view) const;
	// Whether what stands at `p` lies between the eye and the far line of the line portal being
	// walked, where nothing is seen. With `playSide`, a far line that asks for the classic side
	// test is asked as the play code asks it.
	bool HidesPoint(const DVector2 &p, bool playSide = false) const;

	static constexpr int MaxPlanePortalViews = 1000;

	swrenderer::SceneThreadContext *Context;
	int32_t WindowX1 = 0, WindowX2 = 0;
	uint16_t MirrorFlags = 0; // bit 0: the view is reflected an odd number of times
	bool InMirror = false;
	// Inside a line portal or mirror view the camera's own sprite shows, though the main view
	// hides it: decided here per thread, never by writing the actor's flags.
	bool ShowCamera = false;
	int32_t CurrentPortalNumber = 0;
	bool InSkybox = false;
	int32_t AnchorExtraLight = 0;
	double AnchorVisibility = 0;
	DVector3 AnchorViewPos;
	double AnchorPitch = 0, AnchorYaw = 0, AnchorRoll = 0;
	int32_t PlanePortalCount = 0;
	// What a portal-plane view's masked pass, run after every view's walk, needs of its view.
	struct PlaneViewRecord
	{
		DVector3 pos;
		double yaw = 0, visibility = 0;
		int32_t extraLight = 0;
		int32_t number = 0;
		std::vector<double> heights;
	};
	std::vector<ScreenPlane *> PortalPlaneStack;
	std::vector<PlaneViewRecord> PlaneViewStack;
	// The portal-plane view being walked or drawn, numbered from 1 within a slice (0 outside
	// them): 3D floors' planes of one view are neither shared with nor drawn by another.
	int32_t CurrentPlaneView = 0;
	int32_t PlaneViewSerial = 0;
	// Kept in insertion order; only membership is asked.
	std::vector<const FSectorPortal *> DrawingPortals;
	std::vector<WallPortalRecord *> VisibleLinePortals;
	WallPortalRecord *CurrentLinePortal = nullptr;

private:
	void DrawLinePortalView(WallPortalRecord *record, int depth, FLevelLocals *level);
	// A line portal past the recursion limit: its area in the colour nearest to black.
	void PaintLinePortal(const WallPortalRecord *record);
	void DrawPlain(ScreenPlane *plane);
	void RemoveDrawing(const FSectorPortal *portal);
};
