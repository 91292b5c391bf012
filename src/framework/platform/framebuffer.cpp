// The render device's base: screen size, viewport layout, coordinate mapping and frame pacing,
// the placeholder device and the software canvas, with the video CVars declared beside them and
// the clean scaling the menus, HUD and intermissions draw at.
#include "framework/platform/framebuffer.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sched.h>
#include <unistd.h>

#include "framework/console/enginehooks.h"
#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/platform/screengeometry.h"
#include "framework/utility/printf.h"
#include "framework/utility/processorinfo.h"
#include "framework/utility/services/drawer2dservice.h"
#include "framework/utility/programargs.h"

namespace
{
	void RaiseViewSizeChanged()
	{
		if (ViewSizeChangedHook != nullptr) ViewSizeChangedHook();
	}

	void ScreenResized()
	{
		if (EngineHooks.ScreenResized != nullptr) EngineHooks.ScreenResized();
	}

	int64_t SteadyMicroseconds()
	{
		using namespace std::chrono;
		return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
	}
} // namespace

void (*ViewSizeChangedHook)() = nullptr;

DFrameBuffer *RenderDevice = nullptr;

int cleanBaseWidth, cleanBaseHeight;
bool FullscreenChangePending = false;

CVAR(Int, vid_defwidth, 640, CVF_Archive | CVF_GlobalConfig, "width of a new window");
CVAR(Int, vid_defheight, 480, CVF_Archive | CVF_GlobalConfig, "height of a new window");
CUSTOM_CVAR(Bool, vid_fullscreen, true, CVF_Archive | CVF_GlobalConfig | CVF_NoInitCall, "fullscreen window")
{
	FullscreenChangePending = true;
}
CUSTOM_CVAR(Bool, vid_vsync, false, CVF_Archive | CVF_GlobalConfig, "wait for the display's refresh")
{
	if (RenderDevice != nullptr) RenderDevice->SetVSync(self);
}
CUSTOM_CVAR(Int, vid_maxfps, 500, CVF_Archive | CVF_GlobalConfig, "frame-rate cap, 0 for none")
{
	const int clamped = V_ClampMaxFps(self);
	if (clamped != self) self = clamped;
}
CVAR(Bool, cl_capfps, false, CVF_Archive | CVF_GlobalConfig, "cap the frame rate at the tic rate");
CUSTOM_CVAR(Int, vid_aspect, 0, CVF_Archive | CVF_GlobalConfig, "forced aspect ratio")
{
	RaiseViewSizeChanged();
	ScreenResized();
}
CUSTOM_CVAR(Int, uiscale, 0, CVF_Archive | CVF_NoInitCall, "user-interface scale, 0 automatic")
{
	if (self < 0)
	{
		self = 0;
		return;
	}
	ScreenResized();
	RaiseViewSizeChanged();
}
CUSTOM_CVAR(Bool, vid_hdr, false, CVF_Archive | CVF_GlobalConfig | CVF_NoInitCall,
            "high dynamic range output")
{
	Printf("This won't take effect until Tarvex is restarted.\n");
}
CUSTOM_CVAR(Int, gl_pipeline_depth, 0, CVF_Archive | CVF_GlobalConfig | CVF_NoInitCall, "frames in flight")
{
	if (self != 0 && self != 1)
	{
		self = 0;
		return;
	}
	Printf("Changing the pipeline depth requires a restart for Tarvex.\n");
}
CUSTOM_CVAR(Float, transsouls, 0.75f, CVF_Archive, "translucency of the soul render style")
{
	if (self < 0.25f)
		self = 0.25f;
	else if (self > 1.0f)
		self = 1.0f;
}
CVAR(Bool, gl_scale_viewport, true, CVF_Archive, "scale the viewport with the window");
CVAR(Bool, ticker, false, 0, "show the tic counter");
CVAR(Bool, r_skipmats, false, CVF_Archive | CVF_GlobalConfig | CVF_NoInitCall, "skip material precaching");
CVAR(Int, win_x, -1, CVF_Archive | CVF_GlobalConfig, "window position x");
CVAR(Int, win_y, -1, CVF_Archive | CVF_GlobalConfig, "window position y");
CVAR(Int, win_w, -1, CVF_Archive | CVF_GlobalConfig, "window width");
CVAR(Int, win_h, -1, CVF_Archive | CVF_GlobalConfig, "window height");
CVAR(Bool, win_maximized, false, CVF_Archive | CVF_GlobalConfig | CVF_NoInitCall, "window maximised");

// ---- the device ----

DFrameBuffer::DFrameBuffer(int clientWidth, int clientHeight)
{
	Width = V_GetScaledWidth(clientWidth, clientHeight);
	Height = V_GetScaledHeight(clientWidth, clientHeight);
}

void DFrameBuffer::SetSize(int clientWidth, int clientHeight)
{
	Width = V_GetScaledWidth(clientWidth, clientHeight);
	Height = V_GetScaledHeight(clientWidth, clientHeight);
}

void DFrameBuffer::UpdateSizeFromWindow()
{
	const int cw = GetClientWidth(), ch = GetClientHeight();
	const int w = std::max(V_GetScaledWidth(cw, ch), 320);
	const int h = std::max(V_GetScaledHeight(cw, ch), 200);
	if (w != Width || h != Height)
	{
		Width = w;
		Height = h;
		V_UpdateScreenSize(w, h);
	}
}

int DFrameBuffer::ScreenToWindowX(int x) const
{
	if (coordSpace[0] == 0) return screenArea.x;
	return int(roundf(float(x * screenArea.width) / float(coordSpace[0]))) + screenArea.x;
}

int DFrameBuffer::ScreenToWindowY(int y) const
{
	if (coordSpace[1] == 0) return screenArea.height + screenArea.y;
	return screenArea.height + screenArea.y -
	       int(roundf(float(y * screenArea.height) / float(coordSpace[1])));
}

void DFrameBuffer::ScaleCoordsFromWindow(int16_t &x, int16_t &y) const
{
	if (windowPicture.width <= 0 || windowPicture.height <= 0) return;
	x = int16_t((int64_t(x) - windowPicture.x) * Width / windowPicture.width);
	y = int16_t((int64_t(y) - windowPicture.y) * Height / windowPicture.height);
}

void DFrameBuffer::LimitFrameRate()
{
	const int fps = *vid_maxfps;
	if (fps <= 0 || *cl_capfps) return;
	const int64_t deadline = lastFrameMicroseconds + 1000000 / fps;
	for (;;)
	{
		const int64_t now = SteadyMicroseconds();
		lastFrameMicroseconds = now;
		const int64_t remaining = deadline - now;
		if (remaining <= 0 || remaining > 1000000) return;
		if (remaining > 2000)
		{
			timespec wait{0, long((remaining - 2000) * 1000)};
			while (nanosleep(&wait, &wait) != 0 && errno == EINTR)
			{
			}
		}
		else
		{
			// The last 2 ms are polled, but each poll hands the core over first: a tight loop of
			// clock reads would hold it against the threads that finish this very frame (the
			// window system's send of the image, the Vulkan driver's), which on one core then
			// run only once the wait is over.
			sched_yield();
		}
	}
}

void DFrameBuffer::CopyScreenToBuffer(int width, int height, uint8_t *buffer)
{
	if (buffer != nullptr && width > 0 && height > 0) memset(buffer, 0, size_t(width) * size_t(height) * 3);
}

void DFrameBuffer::SetViewportRects(const IntRect *bounds)
{
	if (bounds != nullptr)
	{
		screenArea = sceneArea = windowPicture = *bounds;
		coordSpace[0] = bounds->width;
		coordSpace[1] = bounds->height;
		return;
	}
	int cw = GetClientWidth(), ch = GetClientHeight();
	if (cw == 0 || ch == 0)
	{
		cw = 160;
		ch = 120;
	}
	const float pa = V_GetPixelAspect();
	const float scale =
	    Width > 0 && Height > 0 ? std::min(float(ch) / (pa * float(Height)), float(cw) / float(Width)) : 1.0f;
	const float vscale = pa * scale;
	const int pw = int(roundf(float(Width) * scale));
	const int ph = int(roundf(float(Height) * vscale));
	windowPicture = {(cw - pw) / 2, (ch - ph) / 2, pw, ph};
	screenArea = {0, 0, Width, Height};
	sceneArea = EngineHooks.ViewWindowRect != nullptr ? EngineHooks.ViewWindowRect() : screenArea;
	// Only a frame of the window's own size may take the picture's size: one that the scaling or
	// the minimum size made larger or smaller is drawn whole at its own size and scaled when shown,
	// since 2D, the renderers and the wipes all draw in the frame's pixels.
	const bool unscaled = Width == cw && Height == ch && pa == 1.0f;
	if (*gl_scale_viewport && !IsFullscreen() && unscaled)
	{
		screenArea.width = windowPicture.width;
		screenArea.height = windowPicture.height;
		sceneArea.x = int(roundf(float(sceneArea.x) * scale));
		sceneArea.width = int(roundf(float(sceneArea.width) * scale));
		sceneArea.y = int(roundf(float(sceneArea.y) * vscale));
		sceneArea.height = int(roundf(float(sceneArea.height) * vscale));
	}
	coordSpace[0] = Width;
	coordSpace[1] = Height;
}

TDynArray<uint8_t> DFrameBuffer::GetScreenshotBuffer(int &pitch, int &colorType, float &gamma)
{
	pitch = 0;
	colorType = 0;
	gamma = 1.0f;
	return TDynArray<uint8_t>();
}

DDummyFrameBuffer *V_Placeholder()
{
	// One placeholder for the whole run, never on the heap: the headless device costs nothing and
	// is never freed under a caller.
	static DDummyFrameBuffer placeholder;
	return &placeholder;
}

void V_InitDummyFrameBuffer()
{
	if (RenderDevice != V_Placeholder()) delete RenderDevice;
	RenderDevice = V_Placeholder();
	RenderDevice->Width = *vid_defwidth;
	RenderDevice->Height = *vid_defheight;
}

// ---- the canvas ----

DCanvas::DCanvas(int width, int height, bool bgra) : Bgra(bgra)
{
	Resize(width, height, true);
}

void DCanvas::Resize(int width, int height, bool padPitch)
{
	Width = std::max(width, 0);
	Height = std::max(height, 0);
	Pitch = Width;
	if (Width > 640 && padPitch)
	{
		// The start-up's processor reading gives the line; a canvas made before it (or on a
		// processor that reports none) pads for a 32-byte line, and keeps that for later ones.
		if (CPU.L1DataCache[0] == 0) CPU.L1DataCache[0] = 32;
		const int line = CPU.L1DataCache[0];
		Pitch = CPU.IsAMD ? Width + line : Width + std::max(line - 8, 0);
	}
	Pixels.assign(size_t(Height) * size_t(Pitch) * (Bgra ? 4 : 1), 0);
}

// ---- clean scaling and the screen size ----

void V_CalcCleanScaling(int w, int h)
{
	const int W = RenderDevice != nullptr ? RenderDevice->Width : w;
	const int H = RenderDevice != nullptr ? RenderDevice->Height : h;
	int f = std::min(H / 240, W / 400);
	if (f < 1)
	{
		f = 1;
		CleanWidth = W;
		CleanHeight = H;
	}
	else
	{
		if (f > 3) f--;
		CleanWidth = W / f;
		CleanHeight = H / f;
	}
	CleanXfac = CleanYfac = f;

	int ww = W;
	if (H > 0 && double(W) / H > 1.7) ww = int(W * 1.7 / (double(W) / H));
	int g;
	if (ww <= 1359)
		g = 1;
	else if (ww < 1920)
		g = 2;
	else
		g = int((ww / 640) * 0.7);
	if (g < 1) g = 1;
	CleanXfac_1 = CleanYfac_1 = g;
	CleanWidth_1 = w / g;
	CleanHeight_1 = h / g;
	cleanBaseWidth = w;
	cleanBaseHeight = h;
}

void V_UpdateScreenSize(int width, int height)
{
	V_CalcCleanScaling(width, height);
	RaiseViewSizeChanged();
	if (RenderDevice != nullptr)
	{
		Drawer2DService->SetScreenSize(RenderDevice->Width, RenderDevice->Height);
		ConsoleScreenWidth = width;
		ConsoleScreenHeight = height;
		C_AdjustToScreenSize();
	}
	ScreenResized();
}

int V_ClampMaxFps(int fps)
{
	if (fps == 0) return 0;
	if (fps < 35) return 35;
	if (fps > 1000) return 1000;
	return fps;
}

int V_ParseSize(const char *text)
{
	if (text == nullptr) return 0;
	const long long value = strtoll(text, nullptr, 0);
	if (value > 16384) return 16384;
	if (value < -16384) return -16384;
	return int(value);
}

void V_ParseResolutionArgs()
{
	int width = *vid_defwidth, height = *vid_defheight;
	const char *w = ProgramArgs.OptionValue("-width");
	const char *h = ProgramArgs.OptionValue("-height");
	// A size beyond what any device makes is held at 16384 rather than overflowing the 6/8 rule.
	auto read = [](const char *text) { return std::clamp(int(strtol(text, nullptr, 10)), 0, 16384); };
	if (w != nullptr)
	{
		width = read(w);
		height = width * 6 / 8;
		if (h != nullptr)
		{
			const int hv = read(h);
			if (width == 0)
			{
				if (hv != 0)
				{
					height = hv;
					width = hv * 8 / 6;
				}
				else
				{
					width = *vid_defwidth;
					height = *vid_defheight;
				}
			}
			else if (hv != 0)
				height = hv;
		}
	}
	else if (h != nullptr)
	{
		const int hv = read(h);
		if (hv != 0)
		{
			height = hv;
			width = hv * 8 / 6;
		}
	}
	*vid_defwidth = width;
	*vid_defheight = height;
}

CCMD(clean)
{
	Printf("CleanXfac: %d\nCleanYfac: %d\n", CleanXfac, CleanYfac);
}

CCMD(vid_setsize)
{
	if (argv.argc() < 3)
	{
		Printf("Usage: vid_setsize width height\n");
		return;
	}
	if (RenderDevice == nullptr) return;
	RenderDevice->SetWindowSize(V_ParseSize(argv[1]), V_ParseSize(argv[2]));
	V_UpdateScreenSize(RenderDevice->GetClientWidth(), RenderDevice->GetClientHeight());
}
