// The native window behind every top-level widget, and the process-wide event loop, timers and
// screen size. The only back end is SDL2 (sdl2displaywindow.cpp); input reaches the owning widget
// through its DisplayWindowHost callbacks, always on the loop's thread.
#pragma once

#include "widgets/core/geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class DisplayWindowHost
{
public:
	virtual void OnWindowPaint() = 0;
	virtual void OnWindowMouseMove(const Point &pos) = 0;
	virtual void OnWindowMouseLeave() = 0;
	virtual void OnWindowMouseDown(const Point &pos, KeyCode key) = 0;
	virtual void OnWindowMouseDoubleClick(const Point &pos, KeyCode key) = 0;
	virtual void OnWindowMouseUp(const Point &pos, KeyCode key) = 0;
	virtual void OnWindowMouseWheel(const Point &pos, KeyCode key) = 0;
	virtual void OnWindowRawMouseMove(int dx, int dy) = 0;
	virtual void OnWindowKeyChar(std::string chars) = 0;
	virtual void OnWindowKeyDown(KeyCode key) = 0;
	virtual void OnWindowKeyUp(KeyCode key) = 0;
	virtual void OnWindowGeometryChanged() = 0;
	virtual void OnWindowClose() = 0;
	virtual void OnWindowActivated() = 0;
	virtual void OnWindowDeactivated() = 0;
	virtual void OnWindowDpiScaleChanged() = 0;

protected:
	~DisplayWindowHost() = default;
};

class DisplayWindow
{
public:
	// A new native window, hidden at 320 x 200 until the widget shows, moves and sizes it. A popup
	// has no border. Errors: std::runtime_error "Unable to initialize SDL:" or "Unable to create
	// SDL window:" followed by SDL's text.
	static std::unique_ptr<DisplayWindow> Create(DisplayWindowHost *windowHost, bool popupWindow,
		DisplayWindow *owner);

	// Dispatches every pending event and returns.
	static void ProcessEvents();
	// Waits for and dispatches events until ExitLoop is called from one of them. Entering it
	// clears an earlier ExitLoop, so that each modal window runs its own loop.
	static void RunLoop();
	static void ExitLoop();

	// The callable runs on the loop's thread once every interval until the timer is stopped; an
	// expiry already queued when the timer stops is dropped.
	static void *StartTimer(int timeoutMilliseconds, std::function<void()> onTimer);
	static void StopTimer(void *timerID);

	// Display 0's size. Error: "Unable to get screen size:" followed by SDL's text.
	static Size GetScreenSize();

	virtual ~DisplayWindow() = default;

	virtual void SetWindowTitle(const std::string &text) = 0;
	virtual void SetWindowFrame(const Rect &box) = 0;
	virtual void SetClientFrame(const Rect &box) = 0;
	virtual void Show() = 0;
	virtual void ShowFullscreen() = 0;
	virtual void ShowMaximized() = 0;
	virtual void ShowMinimized() = 0;
	virtual void ShowNormal() = 0;
	virtual void Hide() = 0;
	virtual void Activate() = 0;
	virtual void ShowCursor(bool enable) = 0;
	virtual void LockCursor() = 0;
	virtual void UnlockCursor() = 0;
	virtual void CaptureMouse() = 0;
	virtual void ReleaseMouse() = 0;
	// Asks for one later OnWindowPaint; requests are not merged.
	virtual void Update() = 0;
	virtual bool GetKeyState(KeyCode key) = 0;
	virtual void SetCursor(CursorShape cursor) = 0;
	virtual Rect GetWindowFrame() const = 0;
	virtual Size GetClientSize() const = 0;
	virtual int GetPixelWidth() const = 0;
	virtual int GetPixelHeight() const = 0;
	virtual double GetDpiScale() const = 0;
	virtual Point MapFromGlobal(const Point &pos) const = 0;
	virtual Point MapToGlobal(const Point &pos) const = 0;
	virtual void SetBorderColor(uint32_t bgra8) = 0;
	virtual void SetCaptionColor(uint32_t bgra8) = 0;
	virtual void SetCaptionTextColor(uint32_t bgra8) = 0;
	// Shows a finished frame: width x height pixels 0xAARRGGBB, rows top first, no gaps.
	virtual void PresentBitmap(int width, int height, const uint32_t *pixels) = 0;
	virtual std::string GetClipboardText() = 0;
	virtual void SetClipboardText(const std::string &text) = 0;
	virtual void *GetNativeHandle() = 0;
};
