// Aspect ratios, UI scales, clean scaling, virtual-to-real coordinates and full-screen rectangles.
#include "framework/drawing2d/screengeometry.h"

#include <algorithm>
#include <cmath>

#include "framework/drawing2d/drawlist2d.h"

// Turns a screen size into aspect ratios, whole-number scales and pixel rectangles. The aspect
// helpers express a ratio as base sizes measured against a 960 by 600 picture at 4:3, and
// VirtualToRealCoords uses them to centre virtual coordinates in a 4:3 area of the screen. The two
// FDrawList2D methods pass their own Width and Height to that free function. GetFullscreenRect
// fits images separately, from the active ratio alone.
CUSTOM_CVAR(Int, vid_allowtrueultrawide, 1, CVF_Archive,
            "limit of the ratio that keeps the 4:3 picture: -1 none, 0 16:9, else 64:27")
{
	// What keeps the 4:3 picture changes with the limit: the game lays its view out again.
	if (ViewSizeChangedHook != nullptr) ViewSizeChangedHook();
}
CVAR(Bool, ui_screenborder_classic_scaling, true, CVF_Archive,
     "scale the screen border like the classic game");

int V_RoundF(float value)
{
	return int(std::lround(value));
}

int V_GetAspectCode()
{
	switch (int(*vid_aspect))
	{
	case 1:
	case 2:
	case 4:
	case 6:
		return *vid_aspect;
	case 3:
		return 0;
	case 5:
		return 3;
	default:
		return -1;
	}
}

bool V_IsNarrowAspect(float ratio)
{
	return ratio < 1.333f;
}

// 4:3 gives 960 and 16:9 gives 1280, three times the width of a 240-line screen; the factor of 3
// keeps precision through the rounding.
int V_AspectBaseWidth(float ratio)
{
	return V_RoundF(ratio * 240.f * 3.f);
}

int V_AspectBaseHeight(float ratio)
{
	if (V_IsNarrowAspect(ratio)) return V_RoundF(266.6667f / ratio * 3.f);
	return V_RoundF(320.f / (float(V_AspectBaseWidth(ratio)) / 3.f) * 200.f * 3.f);
}

// The 4:3 share of the screen in 48ths: 48 at 4:3, 36 at 16:9, 45 at 1.25.
int V_AspectMultiplier(float ratio)
{
	if (V_IsNarrowAspect(ratio)) return V_RoundF(200.f / (float(V_AspectBaseHeight(ratio)) / 3.f) * 48.f);
	return V_RoundF(320.f / (float(V_AspectBaseWidth(ratio)) / 3.f) * 48.f);
}

double V_AspectPspriteOffset(float ratio)
{
	return V_IsNarrowAspect(ratio) ? (1.3333333333333333 / ratio - 1) * 97.5 : 0;
}

int V_GetUIScale(const FDrawList2D &drawer, int requested)
{
	const int w = drawer.GetWidth(), h = drawer.GetHeight();
	int n = requested >= 1 ? requested : int(*uiscale);
	if (n == 0)
	{
		// Automatic scale keeps at least 640x400 units on both axes: 1920x1080 gives min(3, 2) =
		// 2.
		const int a = std::min(w / 640, h / 400);
		return a <= 1 ? 1 : a;
	}
	// An explicit scale is capped by the roomier axis, so 1920x1080 allows up to 6.
	n = std::min(n, std::max(h / 200, w / 320));
	return std::max(n, 1);
}

int V_GetConsoleScale(const FDrawList2D &drawer, int requested)
{
	const int w = drawer.GetWidth(), h = drawer.GetHeight();
	const int limit = std::max(h / 400, w / 640);
	if (requested >= 1 || *uiscale != 0)
	{
		// Half the UI scale, rounded up: 3 becomes 2.
		const int wanted = requested >= 1 ? (requested + 1) / 2 : (int(*uiscale) + 1) / 2;
		return std::max(std::min(wanted, limit), 1);
	}
	const int a = std::min(w / 1280, h / 720);
	if (a <= 1) return 1;
	return std::max(std::min(a, limit), 1);
}

void V_CalcCleanScale(int vwidth, int vheight, int realwidth, int realheight, int *cleanx, int *cleany)
{
	// A virtual height under 240 counts as 240 on screens of 480 lines or more: 320x200 on
	// 1920x1080 scales by min(6, 4) = 4, not 5. The factor is 0 when the real screen is smaller
	// than the virtual one.
	const int base = (vheight < 240 && realheight >= 480) ? 240 : vheight;
	int factor = 0;
	if (vwidth > 0 && base > 0) factor = std::min(realwidth / vwidth, realheight / base);
	*cleanx = factor;
	*cleany = factor;
}

void VirtualToRealCoords(double &x, double &y, double &w, double &h, double vwidth, double vheight,
                         bool vbottom, bool handleaspect, int realwidth, int realheight)
{
	// A virtual screen with no size has nothing to convert from: the values are left alone, so
	// that a script's zero never becomes a NaN cast to int.
	if (!(vwidth > 0) || !(vheight > 0)) return;
	float ratio = 1.3333334f;
	if (handleaspect)
	{
		ratio = V_GetActiveAspectRatio(realwidth, realheight);
		const int limit = *vid_allowtrueultrawide;
		if (limit == 0)
		{
			if (ratio >= 1.7777778f) ratio = 1.7777778f;
		}
		else if (limit != -1)
			ratio = std::min(ratio, 2.3703704f);
	}
	const double W = realwidth, H = realheight;
	if (ratio > 1.334f)
	{
		const double base = V_AspectBaseWidth(ratio);
		// The right edge is converted before x is overwritten. At 16:9 on 1920x1080, a 320-wide
		// virtual screen gets 4.5 pixels a unit and spans 240 to 1680.
		const double right = ((x + w) - vwidth / 2) * W * 960 / (vwidth * base) + W / 2;
		x = (x - vwidth / 2) * W * 960 / (vwidth * base) + W / 2;
		w = right - x;
	}
	else
	{
		const double right = (x + w) * W / vwidth;
		x = x * W / vwidth;
		w = right - x;
	}
	if (ratio < 1.333f)
	{
		const double base = V_AspectBaseHeight(ratio);
		const double bottom = ((y + h) - vheight / 2) * H * 600 / (vheight * base) + H / 2;
		y = (y - vheight / 2) * H * 600 / (vheight * base) + H / 2;
		h = bottom - y;
		// Moves the centred picture down by the bar below it, onto the bottom edge. At ratio 1.25
		// and 1024 lines that is (1024 - 960) / 2 = 32.
		if (vbottom) y += (H - V_AspectMultiplier(ratio) * H / 48) / 2;
	}
	else
	{
		const double bottom = (y + h) * H / vheight;
		y = y * H / vheight;
		h = bottom - y;
	}
}

void FDrawList2D::VirtualToRealCoords(double &x, double &y, double &w, double &h, double vwidth,
                                      double vheight, bool vbottom, bool handleaspect) const
{
	::VirtualToRealCoords(x, y, w, h, vwidth, vheight, vbottom, handleaspect, Width, Height);
}

void FDrawList2D::VirtualToRealCoordsInt(int &x, int &y, int &w, int &h, int vwidth, int vheight,
                                         bool vbottom, bool handleaspect) const
{
	double dx = x, dy = y, dw = w, dh = h;
	::VirtualToRealCoords(dx, dy, dw, dh, vwidth, vheight, vbottom, handleaspect, Width, Height);
	x = int(dx + 0.5);
	y = int(dy + 0.5);
	// Sizes come from the rounded edges, so rectangles that touch before rounding still touch
	// after it: x 10.4 and w 10.4 give x 10 and w 11.
	w = int(dx + dw + 0.5) - x;
	h = int(dy + dh + 0.5) - y;
}

void GetFullscreenRect(const FDrawList2D &drawer, double imgwidth, double imgheight, int mode,
                       DoubleRect *rect)
{
	const double W = drawer.GetWidth(), H = drawer.GetHeight();
	if (mode == 4)
	{
		*rect = {0, 0, W, H};
		return;
	}
	// No image size to fit: the rectangle is the whole screen rather than a division by zero.
	if (!(imgwidth > 0) || !(imgheight > 0) || !(W > 0) || !(H > 0))
	{
		*rect = {0, 0, W, H};
		return;
	}
	// Images of 200 or 400 lines have tall pixels, so 320x200 is treated as 320x240, a 4:3
	// picture.
	const double ih = imgheight == 200 ? 240 : imgheight == 400 ? 480 : imgheight;
	const double a = imgwidth / ih;
	const double s = V_GetActiveAspectRatio(drawer.GetWidth(), drawer.GetHeight());
	rect->left = rect->top = 0;
	bool fill = mode == 2;
	if (mode == 3 || mode == 5 || mode == 6)
	{
		if (s >= a || a < 1.4)
			fill = false;
		else if (s > 1.32)
			fill = true;
		else
		{
			// Wide image on a screen of about 4:3 or narrower: its middle 4:3 part spans the
			// screen width and the sides run off, hence the negative left.
			const double iw43 = ih * 4 / 3;
			rect->width = imgwidth * W / iw43;
			rect->height = H * s * 0.75;
			rect->left = -(imgwidth - iw43) / 2 * W / iw43;
			rect->top = mode == 5 ? 0 : mode == 6 ? H - rect->height : (H - rect->height) / 2;
			return;
		}
	}
	// Fitting and filling pick opposite axes. A 4:3 image on 1920x1080 fits by height, 1440 wide
	// at left 240; filling matches the width and overflows top and bottom.
	const bool toheight = mode == 7 || ((s > a) != fill);
	if (toheight)
	{
		rect->width = a * W / s;
		rect->height = H;
		rect->left = (W - rect->width) / 2;
	}
	else
	{
		rect->width = W;
		rect->height = H * s / a;
		rect->top = mode == 5 ? 0 : mode == 6 ? H - rect->height : (H - rect->height) / 2;
	}
}
