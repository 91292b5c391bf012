// How one render thread projects the world: its target canvas, its copy of the viewpoint and view
// window, and the constants that turn view-space positions into screen columns and rows; beside
// it the light falloff of the view and the viewer's fixed light or colormap.
#pragma once

#include <cstdint>

#include "framework/platform/framebuffer.h"
#include "framework/statusbar/viewwindow.h"
#include "presentation/swrenderer/solidranges.h"
#include "presentation/renderview/viewsetup.h"

class AActor;
struct FLevelLocals;
struct FLightColormap;
struct FSpecialColormapEntry;

struct ViewLightFalloff;

struct SceneViewport
{

	DCanvas *Target = nullptr;
	bool RenderingToTexture = false;
	FViewWindowInfo ViewWindow;
	FRenderViewpoint Viewpoint;

	double ProjScaleX = 0, ProjScaleY = 0;
	double DepthToRowScale = 0;
	double WallTexelScale = 0;
	double ScreenCenterX = 0, ScreenCenterY = 0;
	double PixelAspectY = 0, PixelAspectYInv = 0;
	double TopRowSlope = 0, BottomRowSlope = 0;
	int32_t FovTangentFixed = 0;
	double BaseAspectScale = 0;
	// The view-relative angle of every column (2^32 a turn), decreasing from left to right.
	uint32_t ColumnAngle[MaxViewWidth + 1] = {};

	// Every projection constant for a target of width x height, and the light falloff.
	void ConfigureForView(FLevelLocals *level, ViewLightFalloff &light, int width, int height,
	                      float trueRatio);
	// Moves the projection centre for the view's pitch.
	void ApplyPitch();
	void BuildColumnAngles();
	// The address of view pixel (x, y) in the target.
	uint8_t *DestAddress(int x, int y) const;
};

struct ViewLightFalloff
{

	double VisBase = 0;
	double VisWalls = 0;
	double VisFlats = 0;
	float VisSlopes = 0;
	bool NoLightFade = false;
	double VisSetting = 8.0;
	double VisWallLimit = 0;
	double VisFlatLimit = 0;

	void ComputeFalloff(const SceneViewport &viewport, bool noLightFade, double visibility);
	// The 16.16 shade of a sector light level; callers add the extra light first when not foggy.
	int32_t LightLevelToShade(int lightLevel, bool foggy) const;
};

struct ViewerLightOverride
{
	int32_t FixedLightLevel = -1; // light level x 256, -1 for none
	FLightColormap *FixedColormap = nullptr;
	FSpecialColormapEntry *SpecialColormap = nullptr;

	void SelectForViewer(FRenderViewpoint &viewpoint, DCanvas *target, AActor *actor);
};
extern ViewerLightOverride ViewerLight;

// The screen size the falloff scales with: the render device's, or the target's while the
// device has none.
void SW_ScreenSizeForView(const SceneViewport &viewport, int &width, int &height);
