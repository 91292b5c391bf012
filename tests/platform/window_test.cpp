// The SDL window under a private X server (run-with-display.sh): its default size and place,
// the size command, the window events that keep the win_* settings, fullscreen and back, and the
// run that goes on without a window when no render device can be made for it. Without that
// server the tests are skipped.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/platform/input.h"
#include "framework/platform/system.h"
#include "framework/platform/window.h"
#include "framework/platform/screengeometry.h"
#include "framework/utility/printf.h"
#include "declaredcvars.h"

namespace
{
	std::string Printed;

	int Hook(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	class FTestWindowDevice : public SystemBaseFrameBuffer
	{
	public:
		explicit FTestWindowDevice(bool fullscreen) : SystemBaseFrameBuffer(nullptr, fullscreen) {}
		void InitializeState() override {}
	};

	bool PrivateServer()
	{
		const char *driver = getenv("SDL_VIDEODRIVER");
		return driver != nullptr && strcmp(driver, "x11") == 0 && I_DisplayAvailable();
	}

	class SDLWindow : public ::testing::Test
	{
	protected:
		// One connection to the server for the suite: the tests start and stop the window layer
		// over it, and a server connection made and dropped for each test is refused now and then.
		static void SetUpTestSuite()
		{
			if (PrivateServer()) SuiteVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
		}
		static void TearDownTestSuite()
		{
			if (SuiteVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
			SuiteVideo = false;
		}

		void SetUp() override
		{
			if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
			ASSERT_TRUE(SuiteVideo) << SDL_GetError();
			testsupport::RegisterDeclaredCVarsOnce();
			C_RunCVarCallbacks();
			for (const char *name : {"win_x", "win_y", "win_w", "win_h"})
				Set(name, "-1");
			Set("win_maximized", "0");
			Set("vid_fullscreen", "0");
			Set("vid_adapter", "0");
			Set("vid_scalemode", "0");
			Saved = RenderDevice;
			// Commands run at once only once the start-up is over.
			OldState = gamestate;
			gamestate = GameState_Level;
			Previous = SetPrintStringHook(Hook);
			Printed.clear();
		}
		void TearDown() override
		{
			if (IsSkipped()) return;
			gamestate = OldState;
			SetPrintStringHook(Previous);
			if (RenderDevice != Saved && RenderDevice != V_Placeholder())
			{
				delete RenderDevice;
				RenderDevice = Saved;
			}
			I_ShutdownGraphics();
			if (Window != nullptr) SDL_DestroyWindow(Window);
			Window = nullptr;
			FullscreenLeavePending = false;
		}
		static void Set(const char *name, const char *value) { FindConsoleVariable(name)->SetValue(value); }
		static int IntOf(const char *name) { return FindConsoleVariable(name)->GetValueAs(CVAR_Int).Int; }
		static void Pump()
		{
			SDL_PumpEvents();
			I_PumpInput();
		}
		static void PushWindowEvent(int type, int a, int b)
		{
			SDL_Event event{};
			event.type = SDL_WINDOWEVENT;
			event.window.event = uint8_t(type);
			event.window.windowID = SDL_GetWindowID(Window);
			event.window.data1 = a;
			event.window.data2 = b;
			ASSERT_EQ(SDL_PushEvent(&event), 1);
		}

		static inline bool SuiteVideo = false;
		DFrameBuffer *Saved = nullptr;
		int OldState = 0;
		PrintStringFunc Previous = nullptr;
	};

	TEST_F(SDLWindow, AFirstWindowIsFourFifthsOfTheDisplayCentredOnIt)
	{
		I_StartVideo();
		ASSERT_NE(Window, nullptr) << SDL_GetError();
		EXPECT_NE(Printed.find("Using video driver x11\n"), std::string::npos) << Printed;
		EXPECT_NE(Printed.find("Creating window [1536x864] on adapter 0\n"), std::string::npos) << Printed;
		EXPECT_TRUE(SDL_GetWindowFlags(Window) & SDL_WINDOW_VULKAN);
		EXPECT_TRUE(SDL_GetWindowFlags(Window) & SDL_WINDOW_HIDDEN);
		int x = 0, y = 0;
		SDL_GetWindowPosition(Window, &x, &y);
		EXPECT_EQ(x, (1920 - 1536) / 2);
		EXPECT_EQ(y, (1080 - 864) / 2);
		RenderDevice = new FTestWindowDevice(false);
		EXPECT_FALSE(SDL_GetWindowFlags(Window) & SDL_WINDOW_HIDDEN);
		EXPECT_EQ(RenderDevice->GetClientWidth(), 1536);
		EXPECT_EQ(RenderDevice->GetClientHeight(), 864);
		Printed.clear();
		ExecuteCommandText("vid_listadapters");
		EXPECT_NE(Printed.find("\034+0. [1920x1080 @ (0,0)]\n"), std::string::npos) << Printed;
	}

	TEST_F(SDLWindow, ASizeBelowTheMinimumBecomes320By200AndIsKept)
	{
		I_StartVideo();
		ASSERT_NE(Window, nullptr);
		RenderDevice = new FTestWindowDevice(false);
		ExecuteCommandText("vid_setsize 100 100");
		int w = 0, h = 0;
		SDL_GetWindowSize(Window, &w, &h);
		EXPECT_EQ(w, 320);
		EXPECT_EQ(h, 200);
		EXPECT_EQ(IntOf("win_w"), 320);
		EXPECT_EQ(IntOf("win_h"), 200);
		EXPECT_EQ(RenderDevice->GetClientWidth(), 320);
		// The screen stays at the large minimum the menus need.
		EXPECT_EQ(RenderDevice->Width, 640);
	}

	TEST_F(SDLWindow, WindowEventsKeepTheSavedSizeAndState)
	{
		I_StartVideo();
		ASSERT_NE(Window, nullptr);
		RenderDevice = new FTestWindowDevice(false);
		SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
		PushWindowEvent(SDL_WINDOWEVENT_RESIZED, 1024, 768);
		PushWindowEvent(SDL_WINDOWEVENT_MAXIMIZED, 0, 0);
		Pump();
		EXPECT_EQ(IntOf("win_w"), 1024);
		EXPECT_EQ(IntOf("win_h"), 768);
		EXPECT_EQ(IntOf("win_maximized"), 1);
		PushWindowEvent(SDL_WINDOWEVENT_RESTORED, 0, 0);
		Pump();
		EXPECT_EQ(IntOf("win_maximized"), 0);
	}

	TEST_F(SDLWindow, WhileTheWindowHasLostTheFocusEscapeDoesNotCloseTheConsole)
	{
		I_StartVideo();
		ASSERT_NE(Window, nullptr);
		RenderDevice = new FTestWindowDevice(false);
		// The server's own focus events for the new window come first, so they cannot follow
		// the ones given here.
		Pump();
		ConsoleState = ConsoleDown;
		InputEventData esc;
		esc.type = EV_GUI;
		esc.subtype = 1;
		esc.data1 = 27;
		SDL_WindowEvent focus{};
		focus.type = SDL_WINDOWEVENT;
		focus.windowID = SDL_GetWindowID(Window);
		focus.event = SDL_WINDOWEVENT_FOCUS_LOST;
		I_HandleWindowEvent(focus);
		EXPECT_FALSE(C_Responder(&esc));
		EXPECT_EQ(ConsoleState, ConsoleDown);
		focus.event = SDL_WINDOWEVENT_FOCUS_GAINED;
		I_HandleWindowEvent(focus);
		EXPECT_TRUE(C_Responder(&esc));
		EXPECT_EQ(ConsoleState, ConsoleRising);
		ConsoleState = ConsoleUp;
	}

	TEST_F(SDLWindow, LeavingFullscreenRestoresTheWindowedSizeOnTheSecondCall)
	{
		Set("win_w", "1024");
		Set("win_h", "768");
		I_StartVideo();
		ASSERT_NE(Window, nullptr);
		RenderDevice = new FTestWindowDevice(false);
		RenderDevice->ToggleFullscreen(true);
		EXPECT_TRUE(RenderDevice->IsFullscreen());
		Set("vid_fullscreen", "1");
		FullscreenChangePending = false;
		RenderDevice->ToggleFullscreen(false);
		EXPECT_FALSE(RenderDevice->IsFullscreen());
		EXPECT_TRUE(FullscreenLeavePending);
		EXPECT_EQ(IntOf("vid_fullscreen"), 0);
		EXPECT_TRUE(FullscreenChangePending);
		// The resize events of the way back do not overwrite the saved size.
		PushWindowEvent(SDL_WINDOWEVENT_RESIZED, 1920, 1080);
		Pump();
		EXPECT_EQ(IntOf("win_w"), 1024);
		RenderDevice->ToggleFullscreen(false);
		EXPECT_FALSE(FullscreenLeavePending);
		int w = 0, h = 0;
		SDL_GetWindowSize(Window, &w, &h);
		EXPECT_EQ(w, 1024);
		EXPECT_EQ(h, 768);
	}

	// While the window runs the clipboard and the primary selection are the server's: what the
	// engine puts there SDL reads back, and what another client put there the engine reads.
	TEST_F(SDLWindow, TheClipboardAndTheSelectionAreTheServersWhileTheWindowRuns)
	{
		I_PutInClipboard("kept before the window");
		EXPECT_STREQ(I_GetFromClipboard().GetText(), "kept before the window");
		I_StartVideo();
		ASSERT_NE(Window, nullptr) << SDL_GetError();
		I_PutInClipboard("copied from the console");
		char *text = SDL_GetClipboardText();
		EXPECT_STREQ(text, "copied from the console");
		SDL_free(text);
		SDL_SetClipboardText("copied elsewhere");
		EXPECT_STREQ(I_GetFromClipboard().GetText(), "copied elsewhere");
		I_PutInPrimarySelection("selected");
		text = SDL_GetPrimarySelectionText();
		EXPECT_STREQ(text, "selected");
		SDL_free(text);

		// The console goes through the same calls once they are installed.
		I_InstallClipboard();
		C_PutClipboardText("console line");
		EXPECT_STREQ(I_GetFromClipboard().GetText(), "console line");
		SDL_SetPrimarySelectionText("middle click");
		EXPECT_STREQ(C_GetClipboardText(true).GetText(), "middle click");
		ConsoleGameHooks.GetClipboard = nullptr;
		ConsoleGameHooks.PutClipboard = nullptr;
	}

	// A colour cursor is at most 32 x 32: a bigger picture keeps the cursor there is, and none
	// goes back to the system's.
	TEST_F(SDLWindow, AColourCursorOfAtMost32PixelsReplacesTheSystemsUntilCleared)
	{
		I_StartVideo();
		ASSERT_NE(Window, nullptr) << SDL_GetError();
		std::vector<uint32_t> small(16 * 8, 0xFFFF0000u), big(40 * 40, 0xFF00FF00u);
		ASSERT_TRUE(I_SetCursorPixels(small.data(), 16, 8)) << SDL_GetError();
		SDL_Cursor *colour = SDL_GetCursor();
		EXPECT_NE(colour, SDL_GetDefaultCursor());
		EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
		EXPECT_FALSE(I_SetCursorPixels(big.data(), 40, 40));
		EXPECT_EQ(SDL_GetCursor(), colour) << "the cursor stays";
		EXPECT_TRUE(I_SetCursorPixels(nullptr, 0, 0));
		EXPECT_EQ(SDL_GetCursor(), SDL_GetDefaultCursor());
	}

	TEST_F(SDLWindow, WithoutARenderDeviceTheWindowClosesAndThePlaceholderStays)
	{
		ASSERT_EQ(VulkanDeviceFactory, nullptr);
		V_InitDummyFrameBuffer();
		DFrameBuffer *placeholder = RenderDevice;
		Saved = placeholder;
		V_InitScreen();
		EXPECT_EQ(RenderDevice, placeholder);
		EXPECT_EQ(Window, nullptr);
		EXPECT_EQ(VideoBackEnd, nullptr);
		EXPECT_NE(Printed.find("No render device for the window: running without one.\n"), std::string::npos)
		    << Printed;
	}
} // namespace
