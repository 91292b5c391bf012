// Screen geometry: the window's effective aspect ratio, the UI and console scales, the clean
// scale that fits a virtual screen into the real one, the virtual-to-real conversion and the
// full-screen fitting rectangles. Pure arithmetic over a drawer's size and a few CVars.
#pragma once

#include "framework/console/cvars.h"
#include "framework/platform/screengeometry.h"
#include "framework/utility/services/drawer2dservice.h"

class FDrawList2D;

// vid_aspect, uiscale and the active aspect ratio are the window layer's (screengeometry.h).
EXTERN_CVAR(Int, vid_aspect);
EXTERN_CVAR(Int, uiscale);
EXTERN_CVAR(Int, vid_allowtrueultrawide);
EXTERN_CVAR(Bool, ui_screenborder_classic_scaling);

// The clean scale globals (CleanXfac and the rest) are declared with the drawer service; screens
// designed for 320 × 200 replace the first four for a while.

int V_GetAspectCode();
bool V_IsNarrowAspect(float ratio);
int V_AspectBaseWidth(float ratio);
int V_AspectBaseHeight(float ratio);
int V_AspectMultiplier(float ratio);
double V_AspectPspriteOffset(float ratio);
int V_GetUIScale(const FDrawList2D &drawer, int requested);
int V_GetConsoleScale(const FDrawList2D &drawer, int requested);
void V_CalcCleanScale(int vwidth, int vheight, int realwidth, int realheight, int *cleanx, int *cleany);

// The conversion core: x, y, w, h in virtual units of vwidth × vheight onto realwidth × realheight.
void VirtualToRealCoords(double &x, double &y, double &w, double &h, double vwidth, double vheight,
                         bool vbottom, bool handleaspect, int realwidth, int realheight);

struct DoubleRect
{
	double left = 0, top = 0, width = 0, height = 0;
};
// The rectangle of full-screen fitting mode `mode` for an image of imgwidth × imgheight on the
// drawer's size.
void GetFullscreenRect(const FDrawList2D &drawer, double imgwidth, double imgheight, int mode,
                       DoubleRect *rect);

// Single-precision rounding to the nearest integer, halves away from zero.
int V_RoundF(float value);

// The classic flat-fill scale factors of the screen's size (classic_scaling_factor and
// classic_scaling_pixelaspect).
float V_GetClassicScaleFactors();
float V_GetClassicFlatScale();
