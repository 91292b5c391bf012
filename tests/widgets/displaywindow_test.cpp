// The SDL2 native window under SDL's dummy video driver: events pushed into SDL's queue reach the
// right window's host with the toolkit's key codes, paint requests and timers come back through
// the loop, and a presented frame is what the renderer shows.
#include "widgets/window/displaywindow.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
	// Turns every callback into a line of text, so one comparison of calls checks which callbacks
	// ran, with what arguments and in what order.
	struct RecordingHost final : DisplayWindowHost
	{
		std::vector<std::string> calls;
		std::function<void()> onPaint;

		void Record(const std::string &text) { calls.push_back(text); }
		// Drops the fraction of the coordinates, which keeps the expected strings short.
		static std::string At(const Point &p)
		{
			return std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
		}

		void OnWindowPaint() override
		{
			// Recorded before onPaint runs, so a paint that leaves the loop is still counted. An
			// empty onPaint is skipped.
			Record("paint");
			if (onPaint) onPaint();
		}
		void OnWindowMouseMove(const Point &pos) override { Record("move " + At(pos)); }
		void OnWindowMouseLeave() override { Record("leave"); }
		void OnWindowMouseDown(const Point &pos, KeyCode key) override
		{
			Record("down " + At(pos) + " " + std::to_string(key));
		}
		void OnWindowMouseDoubleClick(const Point &pos, KeyCode key) override
		{
			Record("double " + At(pos) + " " + std::to_string(key));
		}
		void OnWindowMouseUp(const Point &pos, KeyCode key) override
		{
			Record("up " + At(pos) + " " + std::to_string(key));
		}
		// The position is left out of the record; the tests compare only the wheel's key code.
		void OnWindowMouseWheel(const Point &, KeyCode key) override
		{
			Record("wheel " + std::to_string(key));
		}
		void OnWindowRawMouseMove(int, int) override { Record("raw"); }
		void OnWindowKeyChar(std::string chars) override { Record("char " + chars); }
		void OnWindowKeyDown(KeyCode key) override { Record("keydown " + std::to_string(key)); }
		void OnWindowKeyUp(KeyCode key) override { Record("keyup " + std::to_string(key)); }
		void OnWindowGeometryChanged() override { Record("geometry"); }
		void OnWindowClose() override { Record("close"); }
		void OnWindowActivated() override { Record("activated"); }
		void OnWindowDeactivated() override { Record("deactivated"); }
		void OnWindowDpiScaleChanged() override { Record("dpi"); }
	};

	class DummyDisplay : public ::testing::Test
	{
	protected:
		// Runs once, before the first window of the suite is created. SDL reads these variables
		// when it picks its drivers, so setting them later would be too late.
		static void SetUpTestSuite()
		{
			setenv("SDL_VIDEODRIVER", "dummy", 1);
			setenv("SDL_RENDER_DRIVER", "software", 1);
		}

		void SetUp() override
		{
			window = DisplayWindow::Create(&host, false, nullptr);
			id = SDL_GetWindowID(static_cast<SDL_Window *>(window->GetNativeHandle()));
			// Creating a window can queue events of its own. They are delivered and forgotten
			// here, so each test starts with an empty record.
			DisplayWindow::ProcessEvents();
			host.calls.clear();
		}

		// SDL copies the event into its queue, so the address of the parameter is needed only
		// during the call.
		void Push(SDL_Event event) { SDL_PushEvent(&event); }

		SDL_Event Key(Uint32 type, SDL_Scancode scancode)
		{
			SDL_Event event;
			// SDL_Event is a union, so it is zeroed first and the fields a test doesn't set have a
			// known value. Only the scancode is filled in, not the key symbol.
			std::memset(&event, 0, sizeof(event));
			event.type = type;
			event.key.windowID = id;
			event.key.keysym.scancode = scancode;
			return event;
		}

		// Builds a button event aimed at this window. A clicks value of 2 is how SDL marks the
		// second press of a double click.
		SDL_Event Button(Uint32 type, Uint8 button, int x, int y, Uint8 clicks = 1)
		{
			SDL_Event event;
			std::memset(&event, 0, sizeof(event));
			event.type = type;
			event.button.windowID = id;
			event.button.button = button;
			event.button.x = x;
			event.button.y = y;
			event.button.clicks = clicks;
			return event;
		}

		// Declared before window and therefore destroyed after it, so the host outlives the window
		// that was given its address.
		RecordingHost host;
		std::unique_ptr<DisplayWindow> window;
		Uint32 id = 0;
	};

	TEST_F(DummyDisplay, EveryUpdateIsOnePaint)
	{
		window->Update();
		window->Update();
		// Update only asks for a paint. The host is called from here, once per request, without
		// merging the two.
		DisplayWindow::ProcessEvents();
		EXPECT_EQ(host.calls, (std::vector<std::string>{"paint", "paint"}));
	}

	TEST_F(DummyDisplay, KeysComeAsTheToolkitsCodes)
	{
		Push(Key(SDL_KEYDOWN, SDL_SCANCODE_A));
		Push(Key(SDL_KEYUP, SDL_SCANCODE_Z));
		Push(Key(SDL_KEYDOWN, SDL_SCANCODE_0));
		Push(Key(SDL_KEYDOWN, SDL_SCANCODE_F12));
		Push(Key(SDL_KEYDOWN, SDL_SCANCODE_KP_9));
		Push(Key(SDL_KEYDOWN, SDL_SCANCODE_PAGEUP));
		Push(Key(SDL_KEYDOWN, SDL_SCANCODE_PAGEDOWN));
		Push(Key(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT));
		// Caps Lock and the right Alt have no code of their own in the toolkit: they still arrive,
		// but as key 0.
		Push(Key(SDL_KEYDOWN, SDL_SCANCODE_CAPSLOCK));
		Push(Key(SDL_KEYDOWN, SDL_SCANCODE_RALT));
		SDL_Event text;
		std::memset(&text, 0, sizeof(text));
		text.type = SDL_TEXTINPUT;
		text.text.windowID = id;
		// One accented letter in two UTF-8 bytes, which has to reach the host as a single char
		// call.
		std::strcpy(text.text.text, "\xC3\xA9");
		Push(text);
		DisplayWindow::ProcessEvents();
		EXPECT_EQ(host.calls,
		          (std::vector<std::string>{"keydown 65", "keyup 90", "keydown 48", "keydown 123",
		                                    "keydown 105", "keydown 33", "keydown 34", "keydown 161",
		                                    "keydown 0", "keydown 0", "char \xC3\xA9"}));
		EXPECT_FALSE(window->GetKeyState(KeyShift)) << "no key is held under the dummy driver";
		// A code outside the known keys answers false.
		EXPECT_FALSE(window->GetKeyState(999));
	}

	TEST_F(DummyDisplay, MouseButtonsWheelAndDoubleClicks)
	{
		Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20));
		Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 20));
		// The second click arrives as an ordinary down followed by double, so a host that handles
		// only down misses no press.
		Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20, 2));
		Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 3, 4));
		Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 3, 4));
		// The extra button has no entry in the expected list, so pressing it reaches no callback.
		Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 3, 4));
		SDL_Event wheel;
		std::memset(&wheel, 0, sizeof(wheel));
		wheel.type = SDL_MOUSEWHEEL;
		wheel.wheel.windowID = id;
		wheel.wheel.x = 1; // horizontal only: nothing
		Push(wheel);
		// The x of 1 is still set. Two notches down give one wheel call, not two.
		wheel.wheel.y = -2;
		Push(wheel);
		SDL_Event motion;
		std::memset(&motion, 0, sizeof(motion));
		motion.type = SDL_MOUSEMOTION;
		motion.motion.windowID = id;
		motion.motion.x = 7;
		motion.motion.y = 8;
		Push(motion);
		DisplayWindow::ProcessEvents();
		EXPECT_EQ(host.calls,
		          (std::vector<std::string>{"down 10,20 1", "up 10,20 1", "down 10,20 1", "double 10,20 1",
		                                    "down 3,4 2", "down 3,4 4", "wheel 237", "move 7,8"}));
	}

	TEST_F(DummyDisplay, WindowEventsAndEventsOfAGoneWindow)
	{
		SDL_Event event;
		std::memset(&event, 0, sizeof(event));
		event.type = SDL_WINDOWEVENT;
		event.window.windowID = id;
		// Five of these six kinds have a callback; minimising produces no call.
		for (Uint8 sub : {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_RESIZED, SDL_WINDOWEVENT_FOCUS_GAINED,
		                  SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_CLOSE, SDL_WINDOWEVENT_MINIMIZED})
		{
			event.window.event = sub;
			Push(event);
		}
		DisplayWindow::ProcessEvents();
		EXPECT_EQ(host.calls,
		          (std::vector<std::string>{"paint", "geometry", "activated", "deactivated", "close"}));

		host.calls.clear();
		window->Update();
		Push(Key(SDL_KEYDOWN, SDL_SCANCODE_A));
		// A paint request and a key press are still queued for the window when it goes. Delivering
		// them afterwards must not reach the host, which is still alive.
		window.reset();
		DisplayWindow::ProcessEvents();
		EXPECT_TRUE(host.calls.empty());
	}

	TEST_F(DummyDisplay, RunLoopEndsWhenACallbackExitsAndRunsAgainAfterwards)
	{
		host.onPaint = [] { DisplayWindow::ExitLoop(); };
		window->Update();
		DisplayWindow::RunLoop();
		EXPECT_EQ(host.calls.size(), 1u);
		// onPaint is still set, so this loop also ends at its first paint and the count goes from
		// 1 to 2.
		window->Update();
		DisplayWindow::RunLoop();
		EXPECT_EQ(host.calls.size(), 2u) << "an earlier ExitLoop does not end the next loop at once";
	}

	TEST_F(DummyDisplay, TimersExpireOnTheLoopThreadUntilStopped)
	{
		int ticks = 0;
		// Declared apart from the call because the callable captures it by reference and needs the
		// handle at its third tick, long after StartTimer has returned and stored it.
		void *timer = nullptr;
		timer = DisplayWindow::StartTimer(5,
		                                  [&]
		                                  {
			                                  if (++ticks == 3)
			                                  {
				                                  // The timer is stopped from inside its own callable,
				                                  // so that has to work while an expiry is being
				                                  // handled.
				                                  DisplayWindow::StopTimer(timer);
				                                  DisplayWindow::ExitLoop();
			                                  }
		                                  });
		ASSERT_NE(timer, nullptr);
		DisplayWindow::RunLoop();
		EXPECT_EQ(ticks, 3);
		// Waits four periods of 5 ms, time enough for a timer still running to expire, and then
		// gives the queue a chance to deliver it.
		SDL_Delay(20);
		DisplayWindow::ProcessEvents();
		EXPECT_EQ(ticks, 3) << "no expiry after the stop";
	}

	TEST_F(DummyDisplay, PresentedFrameIsWhatTheRendererShows)
	{
		window->SetClientFrame({0, 0, 6, 4});
		// The size is read back and not assumed to be 6 x 4, and the buffers follow what the
		// window reports.
		const int w = window->GetPixelWidth(), h = window->GetPixelHeight();
		ASSERT_GT(w, 0);
		std::vector<uint32_t> pixels(size_t(w) * h);
		// Gives neighbouring pixels very different colours, so a shifted row or a swapped channel
		// can't go unseen. Alpha is forced to full.
		for (size_t i = 0; i < pixels.size(); i++)
			pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
		window->PresentBitmap(w, h, pixels.data());
		std::vector<uint32_t> shown(pixels.size());
		SDL_Renderer *renderer = SDL_GetRenderer(static_cast<SDL_Window *>(window->GetNativeHandle()));
		// The pitch is in bytes, four per pixel. ARGB8888 has the layout of the presented words,
		// so the two buffers compare directly.
		ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(), w * 4), 0);
		EXPECT_EQ(shown, pixels);
		EXPECT_EQ(window->GetDpiScale(), 1.0);
	}
} // namespace
