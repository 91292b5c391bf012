// Screen geometry: the clean scaling factors 320x200-style graphics are drawn at, the scaling
// modes that turn a window's client size into the screen size, the aspect ratio, the -width and
// -height options and the hooks the game answers (minimum size, its reaction to a new size, the
// 3D view window).
#pragma once

#include "framework/platform/framebuffer.h"

// Defined beside the drawer service (utility/services), so that the script globals below this
// layer read them too; the clean scaling here writes them.
extern int CleanXfac, CleanYfac, CleanWidth, CleanHeight;
extern int CleanXfac_1, CleanYfac_1, CleanWidth_1, CleanHeight_1;
extern int cleanBaseWidth, cleanBaseHeight;
// Raised by the vid_fullscreen callback; the display loop toggles the device and clears it.
extern bool FullscreenChangePending;

// The geometry or a setting it depends on changed: the game sets its view up again. Null:
// nothing is set up again.
extern void (*ViewSizeChangedHook)();

void V_CalcCleanScaling(int width, int height);
void V_UpdateScreenSize(int width, int height);
// -width and -height become vid_defwidth and vid_defheight (capped at 16384).
void V_ParseResolutionArgs();

// The screen size for a client size under vid_scalemode, vid_scalefactor and vid_cropaspect.
int V_GetScaledWidth(int clientWidth, int clientHeight);
int V_GetScaledHeight(int clientWidth, int clientHeight);
float V_GetPixelAspect();
bool V_UseLinearScaling();
// The ratio vid_aspect forces (1..6), else width / height over the pixel aspect.
float V_GetActiveAspectRatio(int width, int height, float *trueRatio = nullptr);
// The factor of scaling mode 1: the smallest size of the window's shape at least 640 x 400.
float V_MinimumFitFactor(int clientWidth, int clientHeight);

// The frame limiter's target for a vid_maxfps value: 0 none, else 35 to 1000.
int V_ClampMaxFps(int fps);
// Integer text with an automatic base (decimal, "0x" hexadecimal, leading-zero octal), capped
// at 16384 either way; what vid_setsize reads.
int V_ParseSize(const char *text);
