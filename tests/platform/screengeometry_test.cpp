// Screen geometry: clean scaling, the scaling modes, the viewport layout, frame pacing limits,
// the resolution options and the software canvas's row padding, on a device of the test's own
// whose client size it sets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/console/enginehooks.h"
#include "framework/platform/framebuffer.h"
#include "framework/platform/screengeometry.h"
#include "framework/utility/processorinfo.h"
#include "framework/utility/programargs.h"
#include "declaredcvars.h"

namespace
{
	// Stands in for a window: the client size is whatever the fields say. SetWindowSize only notes
	// the request and leaves ClientW and ClientH alone, so a test can read exactly what a command
	// asked for.
	class FTestDevice : public DFrameBuffer
	{
	public:
		// The size is handed to the base constructor because the overrides below do not take
		// effect until that constructor has finished.
		FTestDevice(int w, int h) : DFrameBuffer(w, h), ClientW(w), ClientH(h) {}
		void InitializeState() override {}
		bool IsFullscreen() override { return Fullscreen; }
		int GetClientWidth() override { return ClientW; }
		int GetClientHeight() override { return ClientH; }
		void SetWindowSize(int w, int h) override
		{
			SetW = w;
			SetH = h;
		}
		int ClientW, ClientH;
		bool Fullscreen = true;
		int SetW = 0, SetH = 0;
	};

	class ScreenGeometry : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			C_RunCVarCallbacks();
			// These values make scaling an identity: mode 0, factor 1, no crop and no forced
			// aspect. A test then changes only the setting it is about.
			Set("vid_scalemode", "0");
			Set("vid_scalefactor", "1");
			Set("vid_cropaspect", "0");
			Set("vid_aspect", "0");
			Set("vid_maxfps", "500");
			// Without this hook the 640 x 400 minimum applies, and small sizes such as 320 x 200
			// would be raised before a test could see them.
			EngineHooks.NeedsLargeMinimum = [] { return false; };
			Saved = RenderDevice;
			// Commands run at once only once the start-up is over.
			OldState = gamestate;
			gamestate = GameState_Level;
		}
		void TearDown() override
		{
			EngineHooks.NeedsLargeMinimum = nullptr;
			// Only a device made by Device belongs to the test. The saved one and the shared
			// placeholder must not be deleted, and the delete has to come before RenderDevice is
			// overwritten, or the pointer would be lost.
			if (RenderDevice != Saved && RenderDevice != V_Placeholder()) delete RenderDevice;
			RenderDevice = Saved;
			ProgramArgs.SetArgs(0, nullptr);
			gamestate = OldState;
		}
		// A failed ASSERT leaves only this helper, not the test that called it, so the test goes
		// on with the setting unchanged.
		static void Set(const char *name, const char *value)
		{
			FBaseCVar *var = FindConsoleVariable(name);
			ASSERT_NE(var, nullptr) << name;
			var->SetValue(value);
		}
		static int IntOf(const char *name) { return FindConsoleVariable(name)->GetValueAs(CVAR_Int).Int; }
		static float FloatOf(const char *name)
		{
			return FindConsoleVariable(name)->GetValueAs(CVAR_Float).Float;
		}

		// RenderDevice owns the result. A second call deletes the device made by the first, so a
		// pointer from an earlier call must not be used afterwards. Scaling settings have to be
		// set before the call, since the frame size is worked out during construction.
		FTestDevice *Device(int w, int h)
		{
			if (RenderDevice != Saved && RenderDevice != V_Placeholder()) delete RenderDevice;
			auto *device = new FTestDevice(w, h);
			RenderDevice = device;
			return device;
		}

		DFrameBuffer *Saved = nullptr;
		int OldState = 0;
	};

	TEST_F(ScreenGeometry, CleanScalingFollowsTheScreenSize)
	{
		struct Row
		{
			int w, h, f, cw, ch, g, cw1, ch1;
		};
		// The clean sizes are the screen size divided by the factor, rounded down: 1920 / 3 = 640
		// and 1080 / 3 = 360, while 1366 / 3 = 455.3 gives 455. The second group uses its own
		// smaller factor, such as 1920 / 2 = 960.
		const Row rows[] = {
		    {1920, 1080, 3, 640, 360, 2, 960, 540}, {640, 480, 1, 640, 480, 1, 640, 480},
		    {320, 200, 1, 320, 200, 1, 320, 200},   {3840, 2160, 8, 480, 270, 3, 1280, 720},
		    {1366, 768, 3, 455, 256, 1, 1366, 768},
		};
		for (const Row &r : rows)
		{
			Device(r.w, r.h);
			V_CalcCleanScaling(r.w, r.h);
			EXPECT_EQ(CleanXfac, r.f) << r.w;
			EXPECT_EQ(CleanYfac, r.f);
			EXPECT_EQ(CleanWidth, r.cw) << r.w;
			EXPECT_EQ(CleanHeight, r.ch) << r.w;
			EXPECT_EQ(CleanXfac_1, r.g) << r.w;
			EXPECT_EQ(CleanWidth_1, r.cw1) << r.w;
			EXPECT_EQ(CleanHeight_1, r.ch1) << r.w;
		}
	}

	TEST_F(ScreenGeometry, ScalingModesTurnTheClientSizeIntoTheScreenSize)
	{
		struct Row
		{
			const char *mode, *factor;
			int w, h;
			float aspect;
		};
		// Mode 1 fixes the height at 400 and keeps the window's shape: 1920 * 400 / 1080 = 711.1,
		// so 711. Modes 2, 3, 4 and 6 are fixed sizes with pixels 1.2 times as tall as wide, which
		// makes each of them 4:3: 640 x 400 is shown as 640 x 480.
		const Row rows[] = {
		    {"0", "1", 1920, 1080, 1.0f}, {"0", "0.5", 960, 540, 1.0f}, {"1", "1", 711, 400, 1.0f},
		    {"2", "1", 640, 400, 1.2f},   {"3", "1", 960, 600, 1.2f},   {"4", "1", 1280, 800, 1.2f},
		    {"6", "1", 320, 200, 1.2f},
		};
		for (const Row &r : rows)
		{
			Set("vid_scalemode", r.mode);
			Set("vid_scalefactor", r.factor);
			EXPECT_EQ(V_GetScaledWidth(1920, 1080), r.w) << r.mode << " " << r.factor;
			EXPECT_EQ(V_GetScaledHeight(1920, 1080), r.h) << r.mode << " " << r.factor;
			EXPECT_FLOAT_EQ(V_GetPixelAspect(), r.aspect);
		}
		// With the large minimum each axis is held at 640 x 400 on its own.
		EngineHooks.NeedsLargeMinimum = nullptr;
		Set("vid_scalemode", "0");
		// A tenth of the window is 192 x 108. Each axis is raised separately, so the result is 640
		// x 400 and no longer has the window's 16:9 shape.
		Set("vid_scalefactor", "0.1");
		EXPECT_EQ(V_GetScaledWidth(1920, 1080), 640);
		EXPECT_EQ(V_GetScaledHeight(1920, 1080), 400);
	}

	TEST_F(ScreenGeometry, CustomModeSettingsAndFactorsOutOfRangeReadAsTheirLimits)
	{
		Set("vid_scale_customwidth", "100");
		EXPECT_EQ(IntOf("vid_scale_customwidth"), 320);
		Set("vid_scale_customheight", "99999");
		EXPECT_EQ(IntOf("vid_scale_customheight"), 16384);
		Set("vid_scalefactor", "3");
		EXPECT_EQ(FloatOf("vid_scalefactor"), 1.0f);
		Set("vid_scalefactor", "nan");
		EXPECT_EQ(FloatOf("vid_scalefactor"), 1.0f);
		Set("vid_scale_custompixelaspect", "inf");
		EXPECT_EQ(FloatOf("vid_scale_custompixelaspect"), 1.0f);
		Set("vid_scalemode", "9");
		// Called for its effect on the setting, not its result: once a size has been asked for,
		// the unknown mode 9 must read as 0.
		V_GetScaledWidth(640, 480);
		EXPECT_EQ(IntOf("vid_scalemode"), 0);
	}

	TEST_F(ScreenGeometry, CroppingToAForcedFourToThreeGivesWidth1440)
	{
		Set("vid_cropaspect", "1");
		Set("vid_aspect", "3");
		// The height is kept and the width cut to match: 1080 * 4 / 3 = 1440.
		EXPECT_EQ(V_GetScaledWidth(1920, 1080), 1440);
		EXPECT_EQ(V_GetScaledHeight(1920, 1080), 1080);
		// A window of height 0 skips the crop; the mode still runs.
		EXPECT_EQ(V_GetScaledWidth(1920, 0), 1920);
	}

	TEST_F(ScreenGeometry, TheFrameCapIsZeroOrBetweenTheTicRateAndOneThousand)
	{
		// Zero is the one value below 35 that is kept. Every other value is moved to the nearer
		// limit, so 20 and -1 both become 35 and 5000 becomes 1000.
		const std::pair<const char *, int> rows[] = {
		    {"20", 35}, {"0", 0}, {"5000", 1000}, {"-1", 35}, {"60", 60}};
		for (const auto &[value, expected] : rows)
		{
			Set("vid_maxfps", value);
			EXPECT_EQ(IntOf("vid_maxfps"), expected) << value;
		}
	}

	TEST_F(ScreenGeometry, SetSizeReadsAutomaticBasesAndNeedsTwoArguments)
	{
		FTestDevice *device = Device(1024, 768);
		// The prefix picks the base: 0x320 is 800 and 0x258 is 600. Below, the leading zero makes
		// 0100 octal, which is 64, and the oversized height stops at 16384.
		ExecuteCommandText("vid_setsize 0x320 0x258");
		EXPECT_EQ(device->SetW, 800);
		EXPECT_EQ(device->SetH, 600);
		ExecuteCommandText("vid_setsize 0100 99999999");
		EXPECT_EQ(device->SetW, 64);
		EXPECT_EQ(device->SetH, 16384);
		// Cleared first, so a width still at 0 afterwards proves that the call with one argument
		// never reached the device.
		device->SetW = 0;
		ExecuteCommandText("vid_setsize 800");
		EXPECT_EQ(device->SetW, 0);
	}

	TEST_F(ScreenGeometry, ALetterboxedPictureIsCentredInTheWindow)
	{
		Set("vid_scalemode", "2");
		FTestDevice *device = Device(1280, 1024);
		ASSERT_EQ(device->Width, 640);
		ASSERT_EQ(device->Height, 400);
		// The 640 x 400 frame with its tall pixels is a 4:3 picture. In a 1280 x 1024 window it
		// fits at 1280 x 960, and the 64 rows left over are split into 32 above and 32 below.
		device->SetViewportRects(nullptr);
		EXPECT_EQ(device->windowPicture.x, 0);
		EXPECT_EQ(device->windowPicture.y, 32);
		EXPECT_EQ(device->windowPicture.width, 1280);
		EXPECT_EQ(device->windowPicture.height, 960);
		EXPECT_EQ(device->screenArea.width, 640);
		// A window position maps back into the screen.
		int16_t x = 640, y = 32 + 480;
		device->ScaleCoordsFromWindow(x, y);
		EXPECT_EQ(x, 320);
		EXPECT_EQ(y, 200);
	}

	// In a window, the screen area is the picture's size only where the frame is the window's own
	// size: a frame the minimum size or a scaling mode made larger or smaller stays whole (2D and the
	// renderers draw all of its pixels) and is scaled into the picture when shown.
	TEST_F(ScreenGeometry, InAWindowOnlyAFrameOfTheWindowsSizeTakesThePicturesSize)
	{
		struct Row
		{
			const char *mode;
			bool largeMinimum;
			int clientW, clientH;
			int width, height;
			IntRect picture, screen;
		};
		// In the first row the 400 x 300 window gets a 640 x 400 frame. Its 1.6 shape fits 400
		// wide and 250 high, leaving 50 rows and so an offset of 25. The last row is a custom 320
		// x 200 frame enlarged four times.
		const Row rows[] = {
		    {"0", true, 400, 300, 640, 400, {0, 25, 400, 250}, {0, 0, 640, 400}},
		    {"0", true, 320, 200, 640, 400, {0, 0, 320, 200}, {0, 0, 640, 400}},
		    {"0", true, 640, 400, 640, 400, {0, 0, 640, 400}, {0, 0, 640, 400}},
		    {"0", false, 1024, 768, 1024, 768, {0, 0, 1024, 768}, {0, 0, 1024, 768}},
		    {"5", false, 1280, 800, 320, 200, {0, 0, 1280, 800}, {0, 0, 320, 200}},
		};
		Set("gl_scale_viewport", "1");
		Set("vid_scale_customwidth", "320");
		Set("vid_scale_customheight", "200");
		Set("vid_scale_custompixelaspect", "1");
		for (const Row &row : rows)
		{
			SCOPED_TRACE(std::to_string(row.clientW) + "x" + std::to_string(row.clientH) + " mode " +
			             row.mode);
			Set("vid_scalemode", row.mode);
			const bool large = row.largeMinimum;
			// The unary plus turns each lambda into a plain function pointer, giving both branches
			// one type. The lambdas cannot capture the flag, so the choice is made between two of
			// them.
			EngineHooks.NeedsLargeMinimum = large ? +[] { return true; } : +[] { return false; };
			FTestDevice *device = Device(row.clientW, row.clientH);
			device->Fullscreen = false;
			// The device is built as fullscreen, so its size is worked out again after the flag
			// has been cleared.
			device->UpdateSizeFromWindow();
			ASSERT_EQ(device->Width, row.width);
			ASSERT_EQ(device->Height, row.height);
			device->SetViewportRects(nullptr);
			const IntRect &p = device->windowPicture, &s = device->screenArea;
			EXPECT_EQ(
			    (std::vector<int>{p.x, p.y, p.width, p.height}),
			    (std::vector<int>{row.picture.x, row.picture.y, row.picture.width, row.picture.height}));
			EXPECT_EQ((std::vector<int>{s.x, s.y, s.width, s.height}),
			          (std::vector<int>{row.screen.x, row.screen.y, row.screen.width, row.screen.height}));
			EXPECT_EQ(device->sceneArea.width, row.screen.width);
			EXPECT_EQ(device->coordSpace[0], row.width);
			// The frame's far corner lands on the screen area's far edge.
			EXPECT_EQ(device->ScreenToWindowX(row.width), row.screen.width);
		}
		Set("vid_scalemode", "0");
	}

	TEST_F(ScreenGeometry, TheResolutionOptionsBecomeTheDefaultSize)
	{
		struct Row
		{
			std::vector<const char *> args;
			int w, h;
		};
		// A single option brings the other side along at 4:3: 600 gives 800 and 1000 gives 750.
		// Zeros leave the defaults alone. The huge width is limited before the height is derived,
		// hence 16384 * 3 / 4 = 12288.
		const Row rows[] = {
		    {{"tarvex", "-height", "600"}, 800, 600},
		    {{"tarvex", "-width", "1000"}, 1000, 750},
		    {{"tarvex", "-width", "0", "-height", "0"}, 640, 480},
		    {{"tarvex", "-width", "99999999"}, 16384, 12288},
		};
		for (const Row &r : rows)
		{
			// The parser writes its result into these same settings, so each row has to start
			// again from 640 x 480.
			Set("vid_defwidth", "640");
			Set("vid_defheight", "480");
			ProgramArgs.SetArgs(int(r.args.size()), const_cast<char **>(r.args.data()));
			V_ParseResolutionArgs();
			EXPECT_EQ(IntOf("vid_defwidth"), r.w) << r.args[1];
			EXPECT_EQ(IntOf("vid_defheight"), r.h) << r.args[1];
		}
	}

	TEST_F(ScreenGeometry, ThePlaceholderHasTheDefaultSizeNoWindowAndNoPicture)
	{
		Set("vid_defwidth", "640");
		Set("vid_defheight", "480");
		RenderDevice = nullptr;
		V_InitDummyFrameBuffer();
		ASSERT_NE(RenderDevice, nullptr);
		EXPECT_EQ(RenderDevice->Width, 640);
		EXPECT_EQ(RenderDevice->Height, 480);
		EXPECT_EQ(RenderDevice->GetClientWidth(), 0);
		EXPECT_FALSE(RenderDevice->IsFullscreen());
		EXPECT_FALSE(V_HasRealRenderDevice());
		RenderDevice->PresentFrame();
		EXPECT_EQ(RenderDevice->Width, 640);
		int pitch = 1, type = 1;
		float gamma = 0;
		EXPECT_EQ(RenderDevice->GetScreenshotBuffer(pitch, type, gamma).Size(), 0u);
		uint8_t buffer[12];
		// Filled with a nonzero value so that the zeros found below must have been written by the
		// call. Twelve bytes is 2 x 2 pixels at three bytes each.
		memset(buffer, 7, sizeof(buffer));
		RenderDevice->CopyScreenToBuffer(2, 2, buffer);
		for (uint8_t b : buffer)
			EXPECT_EQ(b, 0);
	}

	// The rows follow the processor record that start-up fills, not a reading of their own.
	TEST_F(ScreenGeometry, CanvasRowsArePaddedPastTheProcessorsCacheLine)
	{
		const ProcessorInfo saved = CPU;
		// Both fields are forced so the expected pitches do not depend on the machine running the
		// test. A row of 640 gets no padding; 641 gets 8 more for a 16-byte line, or 16 more when
		// the processor is AMD.
		CPU.L1DataCache[0] = 16;
		CPU.IsAMD = false;
		EXPECT_EQ(DCanvas(640, 10, false).GetPitch(), 640);
		EXPECT_EQ(DCanvas(641, 10, false).GetPitch(), 649);
		CPU.IsAMD = true;
		EXPECT_EQ(DCanvas(641, 10, false).GetPitch(), 657);
		DCanvas bgra(100, 10, true);
		// Four bytes a pixel with no padding at this width: 100 * 10 * 4 = 4000.
		EXPECT_EQ(bgra.GetBufferSize(), 4000u);
		CPU = saved;
	}

	TEST_F(ScreenGeometry, CanvasTakesA32ByteLineWhenTheProcessorGaveNone)
	{
		const ProcessorInfo saved = CPU;
		CPU.L1DataCache[0] = 0;
		CPU.IsAMD = false;
		EXPECT_EQ(DCanvas(641, 10, false).GetPitch(), 665);
		// The fallback is written back into the processor record, not just used for this canvas.
		// The pitch follows from it: 641 + 24 = 665.
		EXPECT_EQ(CPU.L1DataCache[0], 32);
		CPU = saved;
	}
} // namespace
