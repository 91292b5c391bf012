// The scaling modes: how a window's client size becomes the screen size the engine draws at,
// the pixel aspect of each mode, the optional crop to the active aspect ratio and the minimum
// size, with the console commands that set up a custom mode.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/console/enginehooks.h"
#include "framework/platform/screengeometry.h"
#include "framework/utility/printf.h"

// Computes the drawing size from the window's client size. CheckedMode picks the row of
// ScaleModes, the client size is cropped if asked, the row's function gives a base size, and that
// is multiplied by the scale factor, truncated and raised to the minimum. V_GetScaledWidth also
// switches the minimum between 320x200 and 640x400, while V_GetScaledHeight only reads it, so ask
// for the width first. The settings' callbacks raise ViewSizeChangedHook, and the console commands
// work by storing combinations of those settings.
EXTERN_CVAR(Int, vid_aspect);

namespace
{
	int minScaledWidth = 320;
	int minScaledHeight = 200;
	bool largeMinimumActive = false;

	// The last size scaling mode 1 was asked for, and its factor.
	struct
	{
		// Zero means nothing is cached; V_MinimumFitFactor turns away sizes of 0 or less before it
		// compares.
		int width = 0, height = 0;
		float factor = 1.0f;
	} MinimumFitCache;

	void RaiseViewSizeChanged()
	{
		if (ViewSizeChangedHook != nullptr) ViewSizeChangedHook();
	}

	// Declared early because the vid_scalefactor callback calls it.
	void PrintCurrentScaling();
} // namespace

CUSTOM_CVAR(Int, vid_scalemode, 0, CVF_Archive | CVF_GlobalConfig,
            "how the window size becomes the screen size")
{
	RaiseViewSizeChanged();
	// The range is that of the ScaleModes rows; a new row needs this limit and the one in
	// CheckedMode raised.
	if (self < 0 || self > 6) self = 0;
}
CUSTOM_CVAR(Float, vid_scalefactor, 1.0f, CVF_Archive | CVF_GlobalConfig | CVF_NoInitCall,
            "scale of the screen size")
{
	RaiseViewSizeChanged();
	// NaN fails both comparisons: it must read as the default like any value out of range.
	if (!std::isfinite(float(self)) || double(float(self)) < 0.05 || float(self) > 2.0f)
	{
		self = 1.0f;
		return;
	}
	// A factor of 1 prints nothing, which keeps the commands that first reset it to 1 quiet.
	if (float(self) != 1.0f) PrintCurrentScaling();
}
CUSTOM_CVAR(Bool, vid_cropaspect, false, CVF_Archive | CVF_GlobalConfig,
            "crop the screen to the aspect ratio")
{
	RaiseViewSizeChanged();
}
CUSTOM_CVAR(Int, vid_scale_customwidth, 320, CVF_Archive | CVF_GlobalConfig,
            "width of the custom scaling mode")
{
	if (self < 320)
	{
		self = 320;
		return;
	}
	if (self > 16384)
	{
		self = 16384;
		return;
	}
	RaiseViewSizeChanged();
}
CUSTOM_CVAR(Int, vid_scale_customheight, 200, CVF_Archive | CVF_GlobalConfig,
            "height of the custom scaling mode")
{
	if (self < 200)
	{
		self = 200;
		return;
	}
	if (self > 16384)
	{
		self = 16384;
		return;
	}
	RaiseViewSizeChanged();
}
CUSTOM_CVAR(Float, vid_scale_custompixelaspect, 1.0f, CVF_Archive | CVF_GlobalConfig,
            "pixel aspect of the custom scaling mode")
{
	RaiseViewSizeChanged();
	if (!std::isfinite(float(self)) || double(float(self)) < 0.2 || float(self) > 5.0f) self = 1.0f;
}
CVAR(Bool, vid_scale_linear, false, CVF_Archive | CVF_GlobalConfig,
     "magnify the picture with linear filtering");

namespace
{
	struct FScaleMode
	{
		bool valid;
		unsigned (*width)(int w, int h);
		unsigned (*height)(int w, int h);
		float pixelAspect;
		bool customAspect;
	};

	// Indexed by vid_scalemode. The fixed sizes are all 1.6 wide to high, and a pixel aspect of
	// 1.2 shows them as 1.6 / 1.2 = 1.333. Row 5 takes its aspect from the custom setting, so its
	// 1.0 is not read.
	const FScaleMode ScaleModes[7] = {
	    {true, [](int w, int) { return unsigned(w); }, [](int, int h) { return unsigned(h); }, 1.0f, false},
	    {true, [](int w, int h) { return unsigned(float(w) * V_MinimumFitFactor(w, h)); },
	     [](int w, int h) { return unsigned(float(h) * V_MinimumFitFactor(w, h)); }, 1.0f, false},
	    {true, [](int, int) { return 640u; }, [](int, int) { return 400u; }, 1.2f, false},
	    {true, [](int, int) { return 960u; }, [](int, int) { return 600u; }, 1.2f, false},
	    {true, [](int, int) { return 1280u; }, [](int, int) { return 800u; }, 1.2f, false},
	    {true, [](int, int) { return unsigned(int(*vid_scale_customwidth)); },
	     [](int, int) { return unsigned(int(*vid_scale_customheight)); }, 1.0f, true},
	    {true, [](int, int) { return 320u; }, [](int, int) { return 200u; }, 1.2f, false},
	};

	const FScaleMode &CheckedMode()
	{
		if (*vid_scalemode < 0 || *vid_scalemode > 6 || !ScaleModes[*vid_scalemode].valid) *vid_scalemode = 0;
		return ScaleModes[*vid_scalemode];
	}

	float ScaleFactor()
	{
		const float f = *vid_scalefactor;
		return std::isfinite(f) ? f : 1.0f;
	}

	// A product held inside the int range before it is truncated.
	int ToInt(float value)
	{
		// Converting a float outside the int range is undefined. 2147483520 is the largest float
		// below 2^31; NaN fails the first test and gives 0.
		if (!(value > -2147483520.0f)) return value != value ? 0 : INT32_MIN;
		if (value >= 2147483520.0f) return INT32_MAX;
		return int(value);
	}

	int ClientWidth()
	{
		return RenderDevice != nullptr ? RenderDevice->GetClientWidth() : 0;
	}
	int ClientHeight()
	{
		return RenderDevice != nullptr ? RenderDevice->GetClientHeight() : 0;
	}

	void PrintCurrentScaling()
	{
		Printf("Current vid_scalefactor: %f\n", double(float(*vid_scalefactor)));
		const int cw = ClientWidth(), ch = ClientHeight();
		Printf("Real resolution: %i x %i\nEmulated resolution: %i x %i\n", cw, ch, V_GetScaledWidth(cw, ch),
		       V_GetScaledHeight(cw, ch));
	}
} // namespace

float V_MinimumFitFactor(int w, int h)
{
	if (w <= 0 || h <= 0) return 1.0f;
	if (w == MinimumFitCache.width && h == MinimumFitCache.height) return MinimumFitCache.factor;
	MinimumFitCache.width = w;
	MinimumFitCache.height = h;
	// The larger ratio makes both sides reach the minimum: 1920x1080 gives max(0.333, 0.370),
	// about 711x400. A window below 640x400 gets a factor above 1.
	MinimumFitCache.factor = std::max(640.0f / float(w), 400.0f / float(h));
	return MinimumFitCache.factor;
}

float V_GetActiveAspectRatio(int width, int height, float *trueRatio)
{
	static const float forced[7] = {0, 1.7777778f, 1.6f, 1.3333334f, 1.25f, 1.7f, 2.3703704f};
	const float r = height != 0 ? float(width) / float(height) : 1.0f;
	// Stored before any forced ratio applies, so the caller gets the plain width over height.
	if (trueRatio != nullptr) *trueRatio = r;
	const int aspect = *vid_aspect;
	if (aspect >= 1 && aspect <= 6) return forced[aspect];
	return r / V_GetPixelAspect();
}

int V_GetScaledWidth(int w, int h)
{
	const FScaleMode &mode = CheckedMode();
	// With no hook set, the large minimum applies.
	const bool large = EngineHooks.NeedsLargeMinimum == nullptr || EngineHooks.NeedsLargeMinimum();
	if (large && !largeMinimumActive)
	{
		// Set before the hook is raised, so a hook that asks for the width again does not enter
		// this branch a second time.
		largeMinimumActive = true;
		RaiseViewSizeChanged();
		minScaledWidth = 640;
		minScaledHeight = 400;
	}
	else if (!large && largeMinimumActive)
	{
		largeMinimumActive = false;
		RaiseViewSizeChanged();
		minScaledWidth = 320;
		minScaledHeight = 200;
	}
	if (*vid_cropaspect && h > 0)
	{
		float r = float(w) / float(h);
		const float a = V_GetActiveAspectRatio(w, h);
		// Too wide for the ratio: 1920x1080 at a forced 1.3333334 narrows to 1440. The opposite
		// case below shortens the height instead.
		if (r > a)
		{
			w = ToInt(a * float(h));
			r = float(w) / float(h);
		}
		const float a2 = V_GetActiveAspectRatio(w, h);
		if (a2 > r && a2 > 0) h = ToInt(float(w) / a2);
	}
	const int result = ToInt(float(mode.width(w, h)) * ScaleFactor());
	// Applied last, so no scale factor gets below it: 1920 at 0.1 is 192 and becomes 320 under the
	// small minimum.
	return std::max(result, minScaledWidth);
}

int V_GetScaledHeight(int w, int h)
{
	const FScaleMode &mode = CheckedMode();
	if (*vid_cropaspect && h > 0)
	{
		float r = float(w) / float(h);
		const float a = V_GetActiveAspectRatio(w, h);
		if (a > r && a > 0)
		{
			h = ToInt(float(w) / a);
			// A very flat window can truncate h to 0; keeping the old ratio avoids dividing by it.
			r = h > 0 ? float(w) / float(h) : r;
		}
		if (r > V_GetActiveAspectRatio(w, h)) w = ToInt(V_GetActiveAspectRatio(w, h) * float(h));
	}
	const int result = ToInt(float(mode.height(w, h)) * ScaleFactor());
	return std::max(result, minScaledHeight);
}

float V_GetPixelAspect()
{
	const FScaleMode &mode = CheckedMode();
	if (!mode.customAspect) return mode.pixelAspect;
	const float custom = *vid_scale_custompixelaspect;
	return std::isfinite(custom) && custom > 0 ? custom : 1.0f;
}

bool V_UseLinearScaling()
{
	CheckedMode();
	const int cw = ClientWidth(), ch = ClientHeight();
	float p = V_GetPixelAspect();
	// Folds the aspect to at most 1, so 1.2 becomes 0.833. A 1280x800 picture in a 1280x720 window
	// then exceeds 1280 * 0.833 = 1066 and is filtered whatever the setting says.
	if (p > 1) p = 1 / p;
	if (float(V_GetScaledWidth(cw, ch)) > float(cw) * p || float(V_GetScaledHeight(cw, ch)) > float(ch) * p)
		return true;
	return *vid_scale_linear;
}

CCMD(vid_scaletowidth)
{
	if (argv.argc() < 2) return;
	*vid_scalefactor = 1.0f;
	// Measured with the factor at 1, or the old factor would be counted twice. A base width of
	// 1920 and a request for 960 give 0.5; a quotient outside 0.05 to 2 is put back to 1 by the
	// callback.
	const int scaled = V_GetScaledWidth(ClientWidth(), ClientHeight());
	if (scaled > 0) *vid_scalefactor = float(strtod(argv[1], nullptr) / double(scaled));
}

CCMD(vid_scaletoheight)
{
	if (argv.argc() < 2) return;
	*vid_scalefactor = 1.0f;
	const int scaled = V_GetScaledHeight(ClientWidth(), ClientHeight());
	if (scaled > 0) *vid_scalefactor = float(strtod(argv[1], nullptr) / double(scaled));
}

// Stores the size before selecting mode 5, so the mode's callback already finds it in place. The
// callbacks lift small sizes: 100 by 100 ends as 320x200. Linear filtering and pixel aspect keep
// their values when not given.
CCMD(vid_setscale)
{
	if (argv.argc() < 3)
	{
		Printf("Usage: vid_setscale <x> <y> [bool linear] [float pixel-shape]\nThis command will create a "
		       "custom "
		       "viewport scaling mode.\n");
		return;
	}
	*vid_scale_customwidth = std::clamp(int(strtol(argv[1], nullptr, 10)), 0, 16384);
	*vid_scale_customheight = std::clamp(int(strtol(argv[2], nullptr, 10)), 0, 16384);
	if (argv.argc() > 3) *vid_scale_linear = strcasecmp(argv[3], "true") == 0 || strcmp(argv[3], "1") == 0;
	if (argv.argc() > 4) *vid_scale_custompixelaspect = float(strtod(argv[4], nullptr));
	*vid_scalemode = 5;
	*vid_scalefactor = 1.0f;
}

CCMD(vid_scaletolowest)
{
	const int n = argv.argc() > 1 ? atoi(argv[1]) : 0;
	const int cw = ClientWidth(), ch = ClientHeight();
	switch (n)
	{
	case 1:
	{
		*vid_scalemode = 5;
		*vid_scalefactor = 1.0f;
		*vid_scale_custompixelaspect = 1.0f;
		// Fixes the size once from the present window; case 2 selects mode 1, which follows later
		// resizing.
		const float k = V_MinimumFitFactor(cw, ch);
		*vid_scale_customwidth = ToInt(float(cw) * k);
		*vid_scale_customheight = ToInt(float(ch) * k);
		break;
	}
	case 2:
		*vid_scalemode = 1;
		*vid_scalefactor = 1.0f;
		break;
	// Also taken without an argument. The factor's limits apply here: a 100x100 window asks for
	// 6.4, which the callback resets to 1.
	default:
		*vid_scalemode = 0;
		*vid_scalefactor = V_MinimumFitFactor(cw, ch);
		break;
	}
}

CCMD(vid_showcurrentscaling)
{
	PrintCurrentScaling();
}
