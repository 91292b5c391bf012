// The status-bar core's algorithms on the screen's draw list: the virtual resolution and its
// scale (SetScale, RecalculateGeometry), the coordinate transforms, the drawing primitives the
// script natives reach, and the crosshair image.
#pragma once

#include "framework/console/cvars.h"
#include "framework/statusbar/basestatusbar.h"
#include "framework/statusbar/statusbarnatives.h"

class FGameTexture;

EXTERN_CVAR(Bool, hud_aspectscale);
EXTERN_CVAR(Float, hud_scalefactor);
EXTERN_CVAR(Bool, hud_oldscale);
EXTERN_CVAR(Int, st_scale);
EXTERN_CVAR(Int, hud_scale);
EXTERN_CVAR(Float, crosshairscale);
EXTERN_CVAR(Int, crosshairhealth);
EXTERN_CVAR(Color, crosshaircolor);
EXTERN_CVAR(Bool, crosshairgrow);

namespace SBarCore
{
	void SetSize(DStatusBarCore *bar, int reltop, int hres, int vres, int hhres, int hvres);
	void SetScale(DStatusBarCore *bar, int reltop, int hres, int vres);
	void BeginStatusBar(DStatusBarCore *bar, bool forceScaled, int hres, int vres, int reltop);
	void BeginHUD(DStatusBarCore *bar, double alpha, bool forceScaled, int hres, int vres);
	// The core's geometry, or the old integer scaling of a base status bar under hud_oldscale.
	void RecalculateGeometry(DStatusBarCore *bar);
	void GetHUDScale(DStatusBarCore *bar, double &x, double &y);
	void StatusbarToRealCoords(DStatusBarCore *bar, double &x, double &y, double &w, double &h);
	void TransformRect(DStatusBarCore *bar, double &x, double &y, double &w, double &h, int flags);

	void DrawGraphic(DStatusBarCore *bar, FGameTexture *tex, int flags, int style, uint32_t color,
	                 int translation, double x, double y, double alpha, double boxwidth, double boxheight,
	                 double scalex, double scaley, double clipwidth);
	// The id form: ids of 0 and less draw nothing; without DI_DONTANIMATE through the animations.
	void DrawGraphic(DStatusBarCore *bar, int texid, int flags, int style, uint32_t color, int translation,
	                 double x, double y, double alpha, double boxwidth, double boxheight, double scalex,
	                 double scaley, double clipwidth);
	void DrawRotated(DStatusBarCore *bar, int texid, int flags, uint32_t color, int translation, int style,
	                 double x, double y, double angle, double alpha, double scalex, double scaley);
	void DrawString(DStatusBarCore *bar, DHUDFont *font, const FString &text, double x, double y, int flags,
	                int fontcolor, double alpha, int wrapwidth, int linespacing, double scalex, double scaley,
	                int translation, int style);
	void Fill(DStatusBarCore *bar, uint32_t color, double x, double y, double w, double h, int flags);
	void SetClipRect(DStatusBarCore *bar, double x, double y, double w, double h, int flags);

	// The crosshair image of that number ("XHAIR" with S below 640 pixels of width, B above).
	void LoadCrosshair(int number, bool force);
	void UnloadCrosshair();
	FGameTexture *CrosshairImage();
	// The crosshair's colour for a health percentage under crosshairhealth, 0xRRGGBB.
	uint32_t CrosshairColor(int health);
	void DrawCrosshairImage(int health, double x, double y, double grow, double angle);
} // namespace SBarCore
