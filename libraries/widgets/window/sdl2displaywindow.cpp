// The SDL2 back end of DisplayWindow: an SDL window and renderer per widget window, the canvas
// shown through a streaming texture, and one dispatch that finds each event's window by its SDL
// window ID. Paint requests and timer expiries are events of the toolkit's own types, so every
// callback runs on the loop's thread.
#include "widgets/window/displaywindow.h"

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace
{
	class SDL2DisplayWindow;

	// Live windows by SDL window ID: the constructor adds the entry and the destructor removes it.
	// The pointers do not own; an event whose ID is missing here is dropped.
	std::unordered_map<uint32_t, SDL2DisplayWindow *> windowsById;
	uint32_t paintEventType = 0;
	uint32_t timerEventType = 0;
	// Set by ExitLoop and tested by RunLoop between events. RunLoop clears it on entry, so a
	// request made before the loop starts is lost.
	bool exitRunLoop = false;
	bool sdlStarted = false;
	std::mutex startLock;

	struct TimerRecord
	{
		SDL_TimerID sdlTimer = 0;
		std::function<void()> onTimer;
	};
	std::unordered_map<intptr_t, TimerRecord> timers;
	// IDs count up from 1 and are not reused. 0 would equal the null pointer that StartTimer
	// returns on failure, and a late event of a stopped timer must not find another timer's
	// record.
	intptr_t nextTimerID = 1;

	// Repeated calls return at the flag, so entry points can call it freely. A failed SDL_Init
	// throws before the flag is set, and the next call tries again.
	void StartSDL()
	{
		std::lock_guard<std::mutex> lock(startLock);
		if (sdlStarted)
			return;
		if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0)
			throw std::runtime_error(std::string("Unable to initialize SDL:") + SDL_GetError());
		// SDL hands out consecutive numbers and returns the first, so the second type is the first
		// plus one.
		paintEventType = SDL_RegisterEvents(2);
		timerEventType = paintEventType + 1;
		sdlStarted = true;
	}

	// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3, where an int conversion would cut
	// both toward zero.
	long RoundHalfAway(double v)
	{
		return std::lround(v);
	}

	// SDL scancodes (SDL2 numbering) and the toolkit's key codes; every other scancode is key 0.
	const std::pair<int, KeyCode> KeyTable[] = {
		{SDL_SCANCODE_RETURN, 13}, {SDL_SCANCODE_ESCAPE, 27}, {SDL_SCANCODE_BACKSPACE, 8}, {SDL_SCANCODE_TAB, 9},
		{SDL_SCANCODE_SPACE, 32}, {SDL_SCANCODE_GRAVE, 192}, {SDL_SCANCODE_PRINTSCREEN, 42},
		{SDL_SCANCODE_SCROLLLOCK, 145}, {SDL_SCANCODE_PAUSE, 19}, {SDL_SCANCODE_INSERT, 45}, {SDL_SCANCODE_HOME, 36},
		{SDL_SCANCODE_PAGEUP, 33}, {SDL_SCANCODE_DELETE, 46}, {SDL_SCANCODE_END, 35}, {SDL_SCANCODE_PAGEDOWN, 34},
		{SDL_SCANCODE_RIGHT, 39}, {SDL_SCANCODE_LEFT, 37}, {SDL_SCANCODE_DOWN, 40}, {SDL_SCANCODE_UP, 38},
		{SDL_SCANCODE_NUMLOCKCLEAR, 144}, {SDL_SCANCODE_KP_0, 96}, {SDL_SCANCODE_KP_PERIOD, 110},
		{SDL_SCANCODE_EXECUTE, 43}, {SDL_SCANCODE_HELP, 47}, {SDL_SCANCODE_MENU, 18}, {SDL_SCANCODE_SELECT, 41},
		{SDL_SCANCODE_CLEAR, 254}, {SDL_SCANCODE_SEPARATOR, 108}, {SDL_SCANCODE_LCTRL, 162},
		{SDL_SCANCODE_LSHIFT, 160}, {SDL_SCANCODE_RCTRL, 163}, {SDL_SCANCODE_RSHIFT, 161},
	};

	// Letters, digits and function keys run in order in both numberings, so an offset maps them:
	// F5 is four past F1 and gives 112 + 4 = 116. F13 starts a new run in SDL's scancodes, hence
	// its own range.
	KeyCode ScancodeToKeyCode(int scancode)
	{
		if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
			return 65 + (scancode - SDL_SCANCODE_A);
		if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
			return 49 + (scancode - SDL_SCANCODE_1);
		if (scancode == SDL_SCANCODE_0)
			return 48;
		if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
			return 112 + (scancode - SDL_SCANCODE_F1);
		if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
			return 97 + (scancode - SDL_SCANCODE_KP_1);
		if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24)
			return 124 + (scancode - SDL_SCANCODE_F13);
		for (const auto &[code, key] : KeyTable)
		{
			if (code == scancode)
				return key;
		}
		return 0;
	}

	// Searches ScancodeToKeyCode instead of keeping a second table. The loop ends at right shift,
	// the highest scancode mapped there; a mapping beyond it would need a higher bound.
	int KeyCodeToScancode(KeyCode key)
	{
		for (int scancode = SDL_SCANCODE_A; scancode <= SDL_SCANCODE_RSHIFT; scancode++)
		{
			if (ScancodeToKeyCode(scancode) == key)
				return scancode;
		}
		return 0;
	}

	KeyCode MouseButtonToKeyCode(int button)
	{
		switch (button)
		{
		case SDL_BUTTON_LEFT: return KeyLeftMouse;
		case SDL_BUTTON_MIDDLE: return KeyMiddleMouse;
		case SDL_BUTTON_RIGHT: return KeyRightMouse;
		default: return 0;
		}
	}

	class SDL2DisplayWindow final : public DisplayWindow
	{
	public:
		SDL2DisplayWindow(DisplayWindowHost *host, bool popup) : windowHost(host)
		{
			StartSDL();
			const Uint32 flags = SDL_WINDOW_HIDDEN | (popup ? SDL_WINDOW_BORDERLESS : 0);
			if (SDL_CreateWindowAndRenderer(320, 200, flags, &sdlWindow, &sdlRenderer) != 0)
				throw std::runtime_error(std::string("Unable to create SDL window:") + SDL_GetError());
			// Registered last, so a failed creation throws without leaving an entry for a window
			// that does not exist.
			windowsById[SDL_GetWindowID(sdlWindow)] = this;
		}

		~SDL2DisplayWindow() override
		{
			// The ID must be read while the SDL window still exists. With the entry gone, events
			// still queued for this window are dropped by DispatchEvent.
			auto it = windowsById.find(SDL_GetWindowID(sdlWindow));
			if (it != windowsById.end() && it->second == this)
				windowsById.erase(it);
			// The texture belongs to the renderer and the renderer draws to the window, so they go
			// in that order.
			if (backBuffer)
				SDL_DestroyTexture(backBuffer);
			SDL_DestroyRenderer(sdlRenderer);
			SDL_DestroyWindow(sdlWindow);
		}

		void SetWindowTitle(const std::string &text) override { SDL_SetWindowTitle(sdlWindow, text.c_str()); }
		void SetWindowFrame(const Rect &box) override { SetClientFrame(box); }

		void SetClientFrame(const Rect &box) override
		{
			const double s = GetDpiScale();
			SDL_SetWindowPosition(sdlWindow, int(RoundHalfAway(box.x * s)), int(RoundHalfAway(box.y * s)));
			SDL_SetWindowSize(sdlWindow, int(RoundHalfAway(box.width * s)), int(RoundHalfAway(box.height * s)));
		}

		void Show() override { SDL_ShowWindow(sdlWindow); }
		void ShowFullscreen() override { SDL_SetWindowFullscreen(sdlWindow, SDL_WINDOW_FULLSCREEN_DESKTOP); }
		void ShowMaximized() override
		{
			SDL_ShowWindow(sdlWindow);
			SDL_MaximizeWindow(sdlWindow);
		}
		void ShowMinimized() override
		{
			SDL_ShowWindow(sdlWindow);
			SDL_MinimizeWindow(sdlWindow);
		}
		void ShowNormal() override
		{
			SDL_ShowWindow(sdlWindow);
			SDL_SetWindowFullscreen(sdlWindow, 0);
		}
		void Hide() override { SDL_HideWindow(sdlWindow); }
		void Activate() override { SDL_RaiseWindow(sdlWindow); }
		void ShowCursor(bool enable) override { SDL_ShowCursor(enable ? 1 : 0); }
		void LockCursor() override
		{
			SDL_SetWindowGrab(sdlWindow, SDL_TRUE);
			SDL_ShowCursor(0);
		}
		void UnlockCursor() override
		{
			SDL_SetWindowGrab(sdlWindow, SDL_FALSE);
			SDL_ShowCursor(1);
		}
		void CaptureMouse() override {}
		void ReleaseMouse() override {}

		// Queues a paint request and returns; OnWindowPaint runs later from Dispatch. The window
		// ID stored in the event is what EventWindowID reads to route it back here.
		void Update() override
		{
			SDL_Event event;
			std::memset(&event, 0, sizeof(event));
			event.type = paintEventType;
			event.user.windowID = SDL_GetWindowID(sdlWindow);
			SDL_PushEvent(&event);
		}

		bool GetKeyState(KeyCode key) override
		{
			int count = 0;
			const Uint8 *state = SDL_GetKeyboardState(&count);
			if (!state)
				return false;
			// A scancode of 0 or one past SDL's array reads as not held, which also keeps the
			// index in range.
			auto held = [&](int scancode) { return scancode > 0 && scancode < count && state[scancode] != 0; };
			// The generic modifiers answer for either key of the pair.
			if (key == KeyShift)
				return held(SDL_SCANCODE_LSHIFT) || held(SDL_SCANCODE_RSHIFT);
			if (key == KeyControl)
				return held(SDL_SCANCODE_LCTRL) || held(SDL_SCANCODE_RCTRL);
			return held(KeyCodeToScancode(key));
		}

		void SetCursor(CursorShape) override {}

		Rect GetWindowFrame() const override
		{
			const double s = GetDpiScale();
			int x = 0, y = 0, w = 0, h = 0;
			SDL_GetWindowPosition(sdlWindow, &x, &y);
			SDL_GetWindowSize(sdlWindow, &w, &h);
			return {x / s, y / s, w / s, h / s};
		}

		Size GetClientSize() const override
		{
			const double s = GetDpiScale();
			int w = 0, h = 0;
			SDL_GetWindowSize(sdlWindow, &w, &h);
			return {w / s, h / s};
		}

		int GetPixelWidth() const override
		{
			int w = 0, h = 0;
			SDL_GetRendererOutputSize(sdlRenderer, &w, &h);
			return w;
		}

		int GetPixelHeight() const override
		{
			int w = 0, h = 0;
			SDL_GetRendererOutputSize(sdlRenderer, &w, &h);
			return h;
		}

		double GetDpiScale() const override { return 1.0; }

		Point MapFromGlobal(const Point &pos) const override
		{
			const double s = GetDpiScale();
			int x = 0, y = 0;
			SDL_GetWindowPosition(sdlWindow, &x, &y);
			return {(pos.x - x) / s, (pos.y - y) / s};
		}

		Point MapToGlobal(const Point &pos) const override
		{
			const double s = GetDpiScale();
			int x = 0, y = 0;
			SDL_GetWindowPosition(sdlWindow, &x, &y);
			return {x / s + pos.x, y / s + pos.y};
		}

		void SetBorderColor(uint32_t) override {}
		void SetCaptionColor(uint32_t) override {}
		void SetCaptionTextColor(uint32_t) override {}

		// The pixels are 32-bit ARGB rows with no gap between them, width * height values in all.
		// They are copied before the call returns, so the caller may reuse the buffer.
		void PresentBitmap(int width, int height, const uint32_t *pixels) override
		{
			if (width <= 0 || height <= 0)
				return;
			// A texture cannot change its size, so a new canvas size drops the old one. The stored
			// width and height count only while backBuffer is set.
			if (backBuffer && (backBufferWidth != width || backBufferHeight != height))
			{
				SDL_DestroyTexture(backBuffer);
				backBuffer = nullptr;
			}
			if (!backBuffer)
			{
				backBuffer = SDL_CreateTexture(sdlRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
				if (!backBuffer)
					return;
				backBufferWidth = width;
				backBufferHeight = height;
			}
			void *destination = nullptr;
			int pitch = 0;
			if (SDL_LockTexture(backBuffer, nullptr, &destination, &pitch) != 0)
				return;
			// Copied row by row because SDL chooses the pitch: at width 3 a row has 12 bytes, but
			// the texture's next row may begin at byte 16.
			for (int y = 0; y < height; y++)
				std::memcpy(static_cast<uint8_t *>(destination) + size_t(y) * pitch, pixels + size_t(y) * width, size_t(width) * 4);
			SDL_UnlockTexture(backBuffer);
			SDL_RenderCopy(sdlRenderer, backBuffer, nullptr, nullptr);
			SDL_RenderPresent(sdlRenderer);
		}

		std::string GetClipboardText() override
		{
			// SDL allocates this text, so it is copied and then released with SDL_free, not with
			// delete.
			char *text = SDL_GetClipboardText();
			if (!text)
				return {};
			std::string result = text;
			SDL_free(text);
			return result;
		}

		void SetClipboardText(const std::string &text) override { SDL_SetClipboardText(text.c_str()); }
		void *GetNativeHandle() override { return sdlWindow; }

		void Dispatch(const SDL_Event &event)
		{
			const double s = GetDpiScale();
			// A handler may destroy this window. The host pointer is therefore read once, and no
			// member is read after a handler returns.
			DisplayWindowHost *host = windowHost;
			// The paint type is known only at run time, so it cannot be a case label below.
			if (event.type == paintEventType)
			{
				host->OnWindowPaint();
				return;
			}
			switch (event.type)
			{
			case SDL_WINDOWEVENT:
				switch (event.window.event)
				{
				case SDL_WINDOWEVENT_SHOWN:
				case SDL_WINDOWEVENT_EXPOSED: host->OnWindowPaint(); break;
				case SDL_WINDOWEVENT_MOVED:
				case SDL_WINDOWEVENT_RESIZED: host->OnWindowGeometryChanged(); break;
				case SDL_WINDOWEVENT_FOCUS_GAINED: host->OnWindowActivated(); break;
				case SDL_WINDOWEVENT_FOCUS_LOST: host->OnWindowDeactivated(); break;
				case SDL_WINDOWEVENT_CLOSE: host->OnWindowClose(); break;
				default: break;
				}
				break;
			case SDL_KEYDOWN: host->OnWindowKeyDown(ScancodeToKeyCode(event.key.keysym.scancode)); break;
			case SDL_KEYUP: host->OnWindowKeyUp(ScancodeToKeyCode(event.key.keysym.scancode)); break;
			case SDL_TEXTINPUT: host->OnWindowKeyChar(event.text.text); break;
			case SDL_MOUSEMOTION: host->OnWindowMouseMove({event.motion.x / s, event.motion.y / s}); break;
			case SDL_MOUSEBUTTONDOWN:
			case SDL_MOUSEBUTTONUP:
			{
				const KeyCode key = MouseButtonToKeyCode(event.button.button);
				if (key == 0)
					break;
				const Point pos{event.button.x / s, event.button.y / s};
				if (event.type == SDL_MOUSEBUTTONUP)
				{
					host->OnWindowMouseUp(pos, key);
					break;
				}
				host->OnWindowMouseDown(pos, key);
				// SDL counts the clicks of a quick series; every second one is a double click.
				if (event.button.clicks >= 2 && event.button.clicks % 2 == 0)
				{
					// The press handler may have destroyed this window. The lookup tells without
					// reading the object, since only the pointer value is compared.
					auto again = windowsById.find(event.button.windowID);
					if (again != windowsById.end() && again->second == this)
						host->OnWindowMouseDoubleClick(pos, key);
				}
				break;
			}
			case SDL_MOUSEWHEEL:
			{
				// A purely horizontal wheel move has y 0 and is not reported. Otherwise only the
				// sign counts, so one event gives one call.
				if (event.wheel.y == 0)
					break;
				int x = 0, y = 0;
				SDL_GetMouseState(&x, &y);
				host->OnWindowMouseWheel({x / s, y / s}, event.wheel.y > 0 ? KeyWheelUp : KeyWheelDown);
				break;
			}
			default: break;
			}
		}

	private:
		DisplayWindowHost *windowHost = nullptr;
		SDL_Window *sdlWindow = nullptr;
		SDL_Renderer *sdlRenderer = nullptr;
		SDL_Texture *backBuffer = nullptr;
		int backBufferWidth = 0;
		int backBufferHeight = 0;
	};

	// Each event type keeps its window ID in its own union member, so the type decides which one
	// is read. 0 means no window, as SDL's IDs start at 1.
	uint32_t EventWindowID(const SDL_Event &event)
	{
		switch (event.type)
		{
		case SDL_WINDOWEVENT: return event.window.windowID;
		case SDL_KEYDOWN:
		case SDL_KEYUP: return event.key.windowID;
		case SDL_TEXTINPUT: return event.text.windowID;
		case SDL_MOUSEMOTION: return event.motion.windowID;
		case SDL_MOUSEBUTTONDOWN:
		case SDL_MOUSEBUTTONUP: return event.button.windowID;
		case SDL_MOUSEWHEEL: return event.wheel.windowID;
		default: return event.type == paintEventType ? event.user.windowID : 0;
		}
	}

	void DispatchEvent(const SDL_Event &event)
	{
		if (event.type == timerEventType)
		{
			// An event may still be queued when StopTimer erases its record; the failed lookup
			// drops it, so a stopped timer's callback is not started.
			auto it = timers.find(intptr_t(event.user.code));
			if (it == timers.end())
				return;
			// The callable may stop its own timer.
			std::function<void()> onTimer = it->second.onTimer;
			onTimer();
			return;
		}
		const uint32_t id = EventWindowID(event);
		if (id == 0)
			return;
		auto it = windowsById.find(id);
		if (it != windowsById.end())
			it->second->Dispatch(event);
	}

	// SDL calls this on its own timer thread, so it leaves the timers map and the callback alone
	// and only queues an event with the ID. Returning the interval keeps the timer repeating; 0
	// would end it.
	Uint32 PostTimerEvent(Uint32 interval, void *param)
	{
		SDL_Event event;
		std::memset(&event, 0, sizeof(event));
		event.type = timerEventType;
		event.user.code = Sint32(intptr_t(param));
		SDL_PushEvent(&event);
		return interval;
	}
}

std::unique_ptr<DisplayWindow> DisplayWindow::Create(DisplayWindowHost *windowHost, bool popupWindow, DisplayWindow *)
{
	return std::make_unique<SDL2DisplayWindow>(windowHost, popupWindow);
}

// Handles what is queued and returns without waiting, unlike RunLoop.
void DisplayWindow::ProcessEvents()
{
	StartSDL();
	SDL_Event event;
	while (SDL_PollEvent(&event))
		DispatchEvent(event);
}

void DisplayWindow::RunLoop()
{
	StartSDL();
	exitRunLoop = false;
	while (!exitRunLoop)
	{
		SDL_Event event;
		std::memset(&event, 0, sizeof(event));
		// Sleeps until an event arrives. An ExitLoop called from a callback is seen before the
		// next wait.
		if (SDL_WaitEvent(&event) == 1)
			DispatchEvent(event);
	}
}

void DisplayWindow::ExitLoop()
{
	StartSDL();
	exitRunLoop = true;
}

void *DisplayWindow::StartTimer(int timeoutMilliseconds, std::function<void()> onTimer)
{
	StartSDL();
	const intptr_t id = nextTimerID++;
	// A timeout of 0 or less becomes 1 ms; the cast alone would turn -1 into about 49 days.
	const SDL_TimerID sdlTimer = SDL_AddTimer(Uint32(timeoutMilliseconds > 0 ? timeoutMilliseconds : 1), PostTimerEvent,
		reinterpret_cast<void *>(id));
	if (sdlTimer == 0)
		return nullptr;
	timers[id] = {sdlTimer, std::move(onTimer)};
	return reinterpret_cast<void *>(id);
}

// A null, unknown or already stopped ID finds no record and is ignored.
void DisplayWindow::StopTimer(void *timerID)
{
	auto it = timers.find(reinterpret_cast<intptr_t>(timerID));
	if (it == timers.end())
		return;
	SDL_RemoveTimer(it->second.sdlTimer);
	timers.erase(it);
}

// Measures display 0 alone, not a desktop spread over several displays.
Size DisplayWindow::GetScreenSize()
{
	StartSDL();
	SDL_Rect bounds;
	if (SDL_GetDisplayBounds(0, &bounds) != 0)
		throw std::runtime_error(std::string("Unable to get screen size:") + SDL_GetError());
	return {double(bounds.w), double(bounds.h)};
}
