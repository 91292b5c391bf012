// The SDL window and its video back end. The window opens hidden and Vulkan-capable; the render
// device's constructor (through SystemBaseFrameBuffer) shows it. Its position, size and
// maximised state live in the win_* CVars, kept up to date from the window's events.
#include "framework/platform/window.h"

#include <SDL.h>
#include <SDL_vulkan.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <utility>

#include "framework/console/buttons.h"
#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/platform/input.h"
#include "framework/platform/system.h"
#include "framework/platform/screengeometry.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "framework/utility/programargs.h"
#include "framework/utility/version.h"

EXTERN_CVAR(Bool, vid_fullscreen);
EXTERN_CVAR(Bool, vid_vsync);
EXTERN_CVAR(Bool, ticker);
EXTERN_CVAR(Int, win_x);
EXTERN_CVAR(Int, win_y);
EXTERN_CVAR(Int, win_w);
EXTERN_CVAR(Int, win_h);
EXTERN_CVAR(Bool, win_maximized);
EXTERN_CVAR(Int, vid_defwidth);
EXTERN_CVAR(Int, vid_defheight);
EXTERN_CVAR(Int, vid_adapter);

IVideo *VideoBackEnd = nullptr;
SDL_Window *Window = nullptr;
bool FullscreenLeavePending = false;
DFrameBuffer *(*VulkanDeviceFactory)(SDL_Window *window, bool fullscreen) = nullptr;

namespace
{
	bool VideoRunning = false;
	SDL_Rect *DisplayRects = nullptr;
	int DisplayCount = 0;

	constexpr uint32_t FullscreenFlags = SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP;

	// The display `vid_adapter` names, within those there are; 0 when none could be read.
	int AdapterIndex();

	// The saved window size, or four fifths of the display when none is saved; without any
	// display read, the default size.
	void ApplyDefaultWindowSize()
	{
		if (*win_w > 0 && *win_h > 0) return;
		if (DisplayCount > 0 && DisplayRects != nullptr)
		{
			const SDL_Rect &display = DisplayRects[AdapterIndex()];
			*win_w = display.w * 8 / 10;
			*win_h = display.h * 8 / 10;
		}
		else
		{
			*win_w = std::clamp(int(*vid_defwidth), 320, 16384);
			*win_h = std::clamp(int(*vid_defheight), 200, 16384);
		}
	}

	void RestartMessage()
	{
		Printf("This won't take effect until Tarvex is restarted.\n");
	}

	class SDLVideo : public IVideo
	{
	public:
		SDLVideo()
		{
			if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0)
			{
				fprintf(stderr, "Video initialization failed: %s\n", SDL_GetError());
				return;
			}
			I_OpenGameWindow(SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN |
			                 (*vid_fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
			Started = true;
		}
		~SDLVideo() override
		{
			if (Started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
		}
		DFrameBuffer *CreateFrameBuffer() override
		{
			if (VulkanDeviceFactory == nullptr || Window == nullptr) return nullptr;
			return VulkanDeviceFactory(Window, *vid_fullscreen);
		}
		void DumpAdapters() override
		{
			I_RefreshDisplays();
			for (int i = 0; i < DisplayCount; i++)
			{
				const SDL_Rect &r = DisplayRects[i];
				Printf("%s%d. [%dx%d @ (%d,%d)]\n", i == *vid_adapter ? "\034+" : "", i, r.w, r.h, r.x, r.y);
			}
		}

	private:
		bool Started = false;
	};
} // namespace

CUSTOM_CVAR(Int, vid_adapter, 0, CVF_Archive | CVF_GlobalConfig | CVF_NoInitCall,
            "display the window opens on")
{
	if (Window == nullptr) return;
	I_RefreshDisplays();
	ApplyDefaultWindowSize();
	*win_x = -1;
	*win_y = -1;
	if (SDL_GetWindowFlags(Window) & FullscreenFlags)
	{
		Printf(
		    "Changing adapter on fullscreen, isn't full supported by SDL. Instead try to switch to windowed "
		    "mode, change the adapter and then switch again to fullscreen.\n");
	}
	else
	{
		SDL_SetWindowSize(Window, *win_w, *win_h);
		SDL_SetWindowPosition(Window, SDL_WINDOWPOS_CENTERED_DISPLAY(AdapterIndex()),
		                      SDL_WINDOWPOS_CENTERED_DISPLAY(AdapterIndex()));
	}
	const int display = SDL_GetWindowDisplayIndex(Window);
	if (display < 0)
		Printf("A problem occured trying to change of display %s\n", SDL_GetError());
	else
		Printf("New display is %d\n", display);
}
CUSTOM_CVAR(String, vid_sdl_render_driver, "", CVF_Archive | CVF_GlobalConfig | CVF_NoInitCall,
            "SDL render driver")
{
	RestartMessage();
}
CUSTOM_CVAR(Bool, gl_es, false, CVF_Archive | CVF_GlobalConfig | CVF_NoInitCall, "OpenGL ES")
{
	RestartMessage();
}
CUSTOM_CVAR(Bool, gl_debug, false, CVF_Archive | CVF_GlobalConfig | CVF_NoInitCall, "graphics debug output")
{
	RestartMessage();
}

namespace
{
	int AdapterIndex()
	{
		if (DisplayCount <= 0) return 0;
		const int index = *vid_adapter % DisplayCount;
		return index < 0 ? index + DisplayCount : index;
	}
} // namespace

// ---- the back end ----

void IVideo::DumpAdapters()
{
	Printf("Multi-monitor support unavailable.\n");
}

bool IVideo::InitRenderDevice()
{
	DFrameBuffer *device = CreateFrameBuffer();
	if (device == nullptr) return false;
	RenderDevice = device;
	device->InitializeState();
	V_CalcCleanScaling(device->Width, device->Height);
	return true;
}

bool I_DisplayAvailable()
{
	const char *driver = getenv("SDL_VIDEODRIVER");
	if (driver != nullptr && (strcasecmp(driver, "dummy") == 0 || strcasecmp(driver, "offscreen") == 0))
		return false;
	const char *x = getenv("DISPLAY");
	const char *wayland = getenv("WAYLAND_DISPLAY");
	return (x != nullptr && *x != 0) || (wayland != nullptr && *wayland != 0);
}

void I_StartVideo()
{
	SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
	if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0)
		ThrowFatalError("Could not initialize SDL video:\n%s\n", SDL_GetError());
	VideoRunning = true;
	Printf("Using video driver %s\n", SDL_GetCurrentVideoDriver());
	VideoBackEnd = new SDLVideo;
	if (VideoBackEnd == nullptr) ThrowFatalError("Failed to initialize display");
}

void I_ShutdownGraphics()
{
	if (V_HasRealRenderDevice())
	{
		delete RenderDevice;
		RenderDevice = nullptr;
	}
	if (VideoBackEnd != nullptr)
	{
		delete VideoBackEnd;
		VideoBackEnd = nullptr;
		// The window is SDL's to close when it quits; a run that goes on without a device has
		// no use for it and closes it now.
		if (Window != nullptr && !V_HasRealRenderDevice())
		{
			SDL_DestroyWindow(Window);
			Window = nullptr;
		}
		SDL_QuitSubSystem(SDL_INIT_VIDEO);
		VideoRunning = SDL_WasInit(SDL_INIT_VIDEO) != 0;
	}
}

bool I_VideoRunning()
{
	return VideoRunning;
}

int I_DisplayCount()
{
	return DisplayCount;
}

void I_RefreshDisplays()
{
	const int count = SDL_GetNumVideoDisplays();
	if (count <= 0)
	{
		DisplayCount = 0;
		Printf("%sWrong number of displays detected.\n", "\034+");
		return;
	}
	Printf("Number of detected displays %d .\n", count);
	free(DisplayRects);
	DisplayRects = static_cast<SDL_Rect *>(calloc(size_t(count), sizeof(SDL_Rect)));
	DisplayCount = DisplayRects != nullptr ? count : 0;
	for (int i = 0; i < DisplayCount; i++)
	{
		if (SDL_GetDisplayBounds(i, &DisplayRects[i]) != 0)
		{
			Printf("%sError getting display %d size: %s\n", "\034+", i, SDL_GetError());
			if (i == 0)
			{
				free(DisplayRects);
				DisplayRects = nullptr;
			}
			DisplayCount = i;
			break;
		}
	}
}

FString I_DefaultWindowTitle()
{
	FString title;
	const char *extra = GetVersionExtraString();
	// A build without the extra text would show an empty pair of brackets, which reads as a
	// field left out.
	if (*extra != 0)
		title.Format("Tarvex %s (%s)", GetVersionString(), extra);
	else
		title.Format("Tarvex %s", GetVersionString());
	return title;
}

void I_OpenGameWindow(unsigned flags)
{
	I_RefreshDisplays();
	ApplyDefaultWindowSize();
	const int adapter = AdapterIndex();
	const int x = *win_x > 0 ? int(*win_x) : int(SDL_WINDOWPOS_CENTERED_DISPLAY(adapter));
	const int y = *win_y > 0 ? int(*win_y) : int(SDL_WINDOWPOS_CENTERED_DISPLAY(adapter));
	Printf("Creating window [%dx%d] on adapter %d\n", int(*win_w), int(*win_h), int(*vid_adapter));
	Window = SDL_CreateWindow(I_DefaultWindowTitle().GetText(), x, y, *win_w, *win_h,
	                          flags | SDL_WINDOW_RESIZABLE | (*win_maximized ? SDL_WINDOW_MAXIMIZED : 0));
	if (Window == nullptr)
	{
		// The run goes on without a window; the player should learn why (no Vulkan driver, for
		// one, is found out only here).
		Printf("The window could not be opened: %s\n", SDL_GetError());
		return;
	}
	SDL_SetWindowMinimumSize(Window, 320, 200);
	const char *driver = SDL_GetCurrentVideoDriver();
	if (driver != nullptr && strncasecmp(driver, "wayland", 7) == 0) SDL_StartTextInput();
}

void I_HandleWindowEvent(const SDL_WindowEvent &event)
{
	switch (event.event)
	{
	// A window that is fullscreen in fact, whatever the wish says (a wish to leave that is not
	// carried out yet), never gives its size or place as the windowed one.
	case SDL_WINDOWEVENT_MOVED:
		if (!*vid_fullscreen && Window != nullptr && !(SDL_GetWindowFlags(Window) & FullscreenFlags))
		{
			int top = 0, left = 0;
			SDL_GetWindowBordersSize(Window, &top, &left, nullptr, nullptr);
			*win_x = event.data1 - left;
			*win_y = event.data2 - top;
		}
		break;
	case SDL_WINDOWEVENT_RESIZED:
		if (!*vid_fullscreen && !FullscreenLeavePending &&
		    !(Window != nullptr && (SDL_GetWindowFlags(Window) & FullscreenFlags)))
		{
			*win_w = event.data1;
			*win_h = event.data2;
		}
		break;
	case SDL_WINDOWEVENT_MAXIMIZED:
		*win_maximized = true;
		break;
	case SDL_WINDOWEVENT_RESTORED:
		*win_maximized = false;
		break;
	case SDL_WINDOWEVENT_FOCUS_GAINED:
		if (WindowFocusHook != nullptr) WindowFocusHook(true);
		WindowHasFocus = true;
		ConsoleWindowFocused = true;
		break;
	case SDL_WINDOWEVENT_FOCUS_LOST:
		if (WindowFocusHook != nullptr) WindowFocusHook(false);
		WindowHasFocus = false;
		ConsoleWindowFocused = false;
		// The key-up and button-up events of whatever is held now go to the other window: the
		// buttons are let go here, or the player would run and fire on alone.
		ButtonTable.ResetButtonStates();
		break;
	default:
		break;
	}
}

// ---- the window side of a device ----

SystemBaseFrameBuffer::SystemBaseFrameBuffer(void *, bool fullscreen)
    : DFrameBuffer(*vid_defwidth, *vid_defheight)
{
	if (Window == nullptr) return;
	SDL_SetWindowFullscreen(Window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
	SDL_ShowWindow(Window);
	// The default size stands only until the window is there: the screen is the window's from the
	// start, and the start-up's report of it says so.
	const int w = GetClientWidth(), h = GetClientHeight();
	if (w > 0 && h > 0) SetSize(w, h);
}

bool SystemBaseFrameBuffer::IsFullscreen()
{
	return Window != nullptr && (SDL_GetWindowFlags(Window) & FullscreenFlags) != 0;
}

void SystemBaseFrameBuffer::ToggleFullscreen(bool yes)
{
	if (Window == nullptr) return;
	if (yes)
	{
		SDL_SetWindowFullscreen(Window, SDL_WINDOW_FULLSCREEN_DESKTOP);
		return;
	}
	SDL_SetWindowFullscreen(Window, 0);
	if (FullscreenLeavePending)
	{
		FullscreenLeavePending = false;
		SetWindowSize(*win_w, *win_h);
	}
	else
	{
		// The window manager settles the windowed size over the next frame; the size is put
		// back on the frame after, without the resize events in between overwriting it.
		FullscreenLeavePending = true;
		*vid_fullscreen = false;
	}
}

void SystemBaseFrameBuffer::SetWindowSize(int w, int h)
{
	if (w < 320 || h < 200)
	{
		w = 320;
		h = 200;
	}
	w = std::min(w, 16384);
	h = std::min(h, 16384);
	*win_w = w;
	*win_h = h;
	if (*vid_fullscreen)
	{
		*vid_fullscreen = false;
		return;
	}
	if (Window == nullptr) return;
	*win_maximized = false;
	SDL_SetWindowSize(Window, w, h);
	SDL_SetWindowPosition(Window, SDL_WINDOWPOS_CENTERED_DISPLAY(AdapterIndex()),
	                      SDL_WINDOWPOS_CENTERED_DISPLAY(AdapterIndex()));
	SetSize(GetClientWidth(), GetClientHeight());
	int x = 0, y = 0;
	SDL_GetWindowPosition(Window, &x, &y);
	*win_x = x;
	*win_y = y;
}

int SystemBaseFrameBuffer::GetClientWidth()
{
	int w = 0, h = 0;
	if (Window != nullptr) SDL_Vulkan_GetDrawableSize(Window, &w, &h);
	return w;
}

int SystemBaseFrameBuffer::GetClientHeight()
{
	int w = 0, h = 0;
	if (Window != nullptr) SDL_Vulkan_GetDrawableSize(Window, &w, &h);
	return h;
}

// ---- the screen allocation ----

void V_InitScreen()
{
	*ticker = ProgramArgs.FindOption("-devparm") > 0;
	if (!I_DisplayAvailable()) return;
	DFrameBuffer *placeholder = RenderDevice;
	RenderDevice = nullptr;
	I_StartVideo();
	if (!VideoBackEnd->InitRenderDevice())
	{
		// A display but nothing to draw on it with: the run goes on as a headless one.
		RenderDevice = placeholder;
		I_ShutdownGraphics();
		Printf("No render device for the window: running without one.\n");
		return;
	}
	if (placeholder != V_Placeholder()) delete placeholder;
	Printf("Resolution: %d x %d\n", RenderDevice->Width, RenderDevice->Height);
	// The resolution menu's custom size starts at the screen's (the menu sits above this layer,
	// so its variables are reached by name).
	for (const auto &[name, size] : {std::pair{"menu_resolution_custom_width", RenderDevice->Width},
	                                 std::pair{"menu_resolution_custom_height", RenderDevice->Height}})
		if (FBaseCVar *var = FindConsoleVariable(name))
		{
			UCVarValue value;
			value.Int = size;
			var->SetValue(value, CVAR_Int);
		}
	RenderDevice->SetVSync(*vid_vsync);
	C_RefreshColorCVars();
	ConsoleScreenWidth = RenderDevice->Width;
	ConsoleScreenHeight = RenderDevice->Height;
	C_AdjustToScreenSize();
	if (ViewSizeChangedHook != nullptr) ViewSizeChangedHook();
}

CCMD(vid_listadapters)
{
	if (VideoBackEnd != nullptr)
		VideoBackEnd->DumpAdapters();
	else
		Printf("Multi-monitor support unavailable.\n");
}

CCMD(vid_list_sdl_render_drivers)
{
	for (int i = 0; i < SDL_GetNumRenderDrivers(); i++)
	{
		SDL_RendererInfo info;
		if (SDL_GetRenderDriverInfo(i, &info) == 0) Printf("%s\n", info.name);
	}
}
