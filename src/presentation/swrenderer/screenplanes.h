// Floors, ceilings and skies as the walls mark them: per column the rows of each visible plane,
// collected while the walk runs and drawn afterwards as horizontal spans (flats) or sky columns.
// Planes that look alike share one entry of the thread's plane table.
#pragma once

#include <cstdint>

#include "simulation/records/mapgeometry.h"
#include "presentation/swrenderer/drawers.h"
#include "presentation/swrenderer/solidranges.h"

struct FLightColormap;
struct FLightNode;
struct FSectorPortal;
class FSoftwareTexture;
namespace swrenderer
{
	class SceneThreadContext;
}

// A top row of this value marks a column the plane does not cover.
constexpr uint16_t PlaneColumnUnused = 0x7FFF;

struct PlaneLightRef
{
	FLightNode *light = nullptr;
	PlaneLightRef *next = nullptr;
};

struct PlaneTexTransform
{
	double xOffs = 0, yOffs = 0, baseyOffs = 0;
	double xScale = 0, yScale = 0;
	double angle = 0, baseAngle = 0; // degrees

	bool operator==(const PlaneTexTransform &o) const
	{
		return xOffs == o.xOffs && yOffs + baseyOffs == o.yOffs + o.baseyOffs && xScale == o.xScale &&
		       yScale == o.yScale && angle + baseAngle == o.angle + o.baseAngle;
	}
};

struct ScreenPlane
{
	ScreenPlane *next = nullptr;
	FLightColormap *colormap = nullptr;
	FSectorPortal *portal = nullptr;
	PlaneLightRef *lights = nullptr;
	PlaneTexTransform transform;
	Secplane plane;
	int32_t texture = 0, lightLevel = 0;
	int32_t x1 = 0, x2 = 0; // the columns in use, [x1, x2)
	int32_t sky = 0;        // 0, a sky-transfer word, or 0x80000000 | alpha for a 3D floor's plane
	int32_t extraLight = 0;
	double visibility = 0;
	DVector3 viewPos;
	double viewAngle = 0;
	int32_t alpha = 0x10000;
	bool additive = false;
	int32_t skyBox = 0, portalNumber = 0, mirrorFlags = 0;
	int32_t planeView = 0;      // ScenePortalState::CurrentPlaneView when it was made
	uint16_t *bottom = nullptr; // view-width entries
	uint16_t *top = nullptr;

	void Render(swrenderer::SceneThreadContext *thread, int32_t alpha, bool additive, bool masked);
	void RenderTextured(swrenderer::SceneThreadContext *thread, int32_t alpha, bool additive, bool masked);
	// Adds the active lights of a light-node list (a section's) that stand on the plane's front
	// side, each once; nothing while dynamic lights are off or a fixed light is in force.
	void AddLights(swrenderer::SceneThreadContext *thread, FLightNode *nodes);
};

class ScreenPlaneTable
{
public:
	explicit ScreenPlaneTable(swrenderer::SceneThreadContext *thread) : Thread(thread) {}

	void Clear();
	// The plane for these looks, made when no entry matches.
	// `fakeKind` 1 or 2 makes the plane a 3D floor's top or bottom, drawn only by RenderHeight
	// with `fakeAlpha` (16.16).
	ScreenPlane *LookupPlane(const Secplane &plane, int texture, int lightLevel, bool foggy, double alpha,
	                         bool additive, const PlaneTexTransform &transform, int sky,
	                         FSectorPortal *portal, FLightColormap *colormap, int fakeKind = 0,
	                         int32_t fakeAlpha = 0);
	// Draws the planes of 3D floors of the current view whose height is `height`.
	void RenderHeight(double height);
	// The plane to mark for columns [x1, x2): itself while those columns are free, else a copy.
	ScreenPlane *ClaimPlaneColumns(ScreenPlane *plane, int x1, int x2);
	// Draws every plane of the view; the count of planes that belonged to it.
	int Render();
	// Drops the ordinary planes drawn so far (3D floors' planes stay) for the next portal view.
	void ClearKeepFake();
	bool HasPortalPlanes() const { return Heads[PortalChain] != nullptr; }
	// Unlinks the next plane that shows a sector portal; null when none is left.
	ScreenPlane *PopPortalPlane();

	static constexpr int Chains = 129; // 128 hash chains and the portal planes'
	static constexpr int PortalChain = 128;
	ScreenPlane *Heads[Chains] = {};

private:
	static int Hash(int texture, int lightLevel, double d);
	ScreenPlane *Add(int chain);

	swrenderer::SceneThreadContext *Thread;
};

// Turns a plane's per-column row ranges into horizontal spans.
class PlaneRenderer
{
public:
	explicit PlaneRenderer(swrenderer::SceneThreadContext *thread) : Thread(thread) {}
	virtual ~PlaneRenderer() = default;
	// Row y from column x1 to x2 inclusive.
	virtual void RenderSpan(int y, int x1, int x2) = 0;
	void RenderSpans(const ScreenPlane *plane);

protected:
	int16_t RunEnd[MaxViewHeight] = {};
	swrenderer::SceneThreadContext *Thread;
};

// A horizontal floor or ceiling: the texture position is linear along a row.
class RenderFlatPlane : public PlaneRenderer
{
public:
	using PlaneRenderer::PlaneRenderer;
	void Render(const ScreenPlane *plane, double xScale, double yScale, int32_t alpha, bool additive,
	            bool masked, FLightColormap *colormap, FSoftwareTexture *texture);
	void RenderSpan(int y, int x1, int x2) override;

private:
	int32_t FirstColumn = 0;
	double EyeDistance = 0;
	bool DistanceShade = false;
	int32_t LightLevel = 0;
	bool Foggy = false;
	double OriginU = 0, OriginV = 0;
	double ColumnStepU = 0, ColumnStepV = 0;
	double LeftU = 0, LeftV = 0;
	FSoftwareTexture *Texture = nullptr;
	const PlaneLightRef *Lights = nullptr;
	bool Mirrored = false;
	swrenderer::SpanParams Span;
	// The row's dynamic lights into the span record.
	void PrepareRowLights(int y, int x1);
};

// A tilted plane: the drawer divides the three gradients per pixel group.
class RenderSlopePlane : public PlaneRenderer
{
public:
	using PlaneRenderer::PlaneRenderer;
	void Render(const ScreenPlane *plane, double xScale, double yScale, int32_t alpha, bool additive,
	            bool masked, FLightColormap *colormap, FSoftwareTexture *texture);
	void RenderSpan(int y, int x1, int x2) override;

private:
	FVector3 A, U, V;
	float LightScale = 0;
	bool DistanceShade = false;
	int32_t LightLevel = 0;
	bool Foggy = false;
	int32_t OffsetU = 0, OffsetV = 0;
	FLightColormap *BaseColormap = nullptr;
	swrenderer::SpanParams Span;
	// The plane's normal in view space (sideways, up, forward) and the eye's distance term.
	DVector3 ViewNormal;
	double NormalDistance = 0;
	const PlaneLightRef *Lights = nullptr;
	// The row's dynamic lights into the span record.
	void PrepareRowLights(int y);
};

// The sky flat: every column shows a strip of the sky texture wrapped round the viewer.
class SkyRenderer
{
public:
	explicit SkyRenderer(swrenderer::SceneThreadContext *thread);
	void Render(const ScreenPlane *plane);
	void DrawColumn(int x, int y1, int y2);

	// The bases sky stretching divides by, from the sky's display height.
	static int StretchBase(int height, bool oldFreelookLimit);

private:
	swrenderer::SceneThreadContext *Thread;
	double DefaultMid = 0;
	float RowScale = 0;
	int32_t DefaultFrontColumns = 0, DefaultBackColumns = 0;
	FSoftwareTexture *Front = nullptr, *Back = nullptr;
	int32_t FlipMask = 0;
	int32_t FrontPosition = 0, BackPosition = 0;
	int32_t FrontColumns = 0, BackColumns = 0;
	double TextureMid = 0;
	uint32_t AngleOffset = 0;
	int32_t StretchBaseRows = 0;
	swrenderer::SkyParams Sky;
};
