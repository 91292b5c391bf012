// The SDL window layer: the one game window, the video back end that makes a render device for
// it, and SystemBaseFrameBuffer, the window side of every render device (show, fullscreen,
// resize, drawable size). The window exists only with a display; without one (or under SDL's
// dummy driver) the engine stays on its placeholder device and these calls find no window.
#pragma once

#include "framework/platform/framebuffer.h"
#include "framework/utility/fstring.h"

struct SDL_Window;
struct SDL_WindowEvent;

class IVideo
{
public:
	virtual ~IVideo() = default;
	virtual DFrameBuffer *CreateFrameBuffer() = 0;
	// One line per display; the base has none to list.
	virtual void DumpAdapters();
	// Makes the device, stores it in RenderDevice and computes the clean scaling; false when no
	// device could be made.
	bool InitRenderDevice();
};

class SystemBaseFrameBuffer : public DFrameBuffer
{
public:
	// Shows the window, fullscreen or windowed.
	SystemBaseFrameBuffer(void *monitor, bool fullscreen);

	bool IsFullscreen() override;
	void ToggleFullscreen(bool yes) override;
	void SetWindowSize(int width, int height) override;
	int GetClientWidth() override;
	int GetClientHeight() override;
};

// Where the render device for the window comes from: the Vulkan back end puts its factory here
// (it creates the window's Vulkan surface through SDL and the device over it). Null until that
// back end exists: with a display the window is then closed again and the engine runs on the
// placeholder device.
extern DFrameBuffer *(*VulkanDeviceFactory)(SDL_Window *window, bool fullscreen);

extern IVideo *VideoBackEnd;
extern SDL_Window *Window;
extern bool FullscreenLeavePending;

// Starts SDL's video and the back end with its (hidden) window; fatal when a display there is
// cannot be used.
void I_StartVideo();
// Deletes the device and the back end and stops SDL's video.
void I_ShutdownGraphics();
// Whether SDL's video runs (a window can send events).
bool I_VideoRunning();
// Whether this run has a display to open a window on: a display variable is set and SDL's
// driver is not one of those without a screen (dummy, offscreen).
bool I_DisplayAvailable();
void I_RefreshDisplays();
void I_OpenGameWindow(unsigned flags);
// The window's own title: the program and its version, then the build's extra text in brackets
// when it has one.
FString I_DefaultWindowTitle();
// A window event from the SDL event pump (focus, move, resize, maximise).
void I_HandleWindowEvent(const SDL_WindowEvent &event);
// The number of displays the last refresh found.
int I_DisplayCount();

// The screen allocation of the first start: the window and its device when there are both, else
// the placeholder stays (said once).
void V_InitScreen();
