// The status-bar core on a draw list without a device: the scale a screen gives, the HUD scale
// CVar's limits, where images land by the flags and their boxes, fills, and the crosshair's
// colours by health.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/console/cvars.h"
#include "framework/textures/gametexture.h"
#include "framework/utility/services/statusbarservice.h"
#include "presentation/hud/statusbar.h"
#include "presentation/hud/statusbarcore.h"
#include "testscope.h"

namespace
{
	// Checks the status-bar core's numbers without a window: each test gets a new bar and a draw
	// list 640 x 400 in size, calls SBarCore on the bar, then reads the result from the bar's
	// fields or from the geometry on the list. Tests that draw set the scale first with BeginHUD
	// or BeginStatusBar, then call DrawGraphic, then LastQuad. The draw list, the CVars and the
	// installed service are global, so TearDown puts them back for the next test.
	class StatusBarCoreTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { StartTestRegistry(); }
		static void TearDownTestSuite() { StopTestRegistry(); }

		void SetUp() override
		{
			HUD_InstallStatusBarService();
			Screen2D->ClearCommands();
			Screen2D->Begin(640, 400);
			for (FGameTexture *t : {&Big, &Small})
				t->UseType = ETextureUse::Graphic;
			Big.DisplayWidth = Big.DisplayHeight = 32;
			// The two sizes lie on either side of the 16-wide box used below, so one image has to
			// shrink and the other has room to grow.
			Small.DisplayWidth = Small.DisplayHeight = 8;
			Bar = static_cast<DBaseStatusBar *>(RUNTIME_CLASS(DBaseStatusBar)->CreateNew());
			// The old integer scaling is off unless a test turns it on or resets the CVar to its
			// default.
			hud_oldscale->SetValue(UCVarValue{.Bool = false}, CVAR_Bool);
		}
		void TearDown() override
		{
			Bar->Destroy();
			// Only these four HUD CVars are reset here. A test that changes another one, such as
			// st_scale or crosshairhealth, must reset it itself or the value leaks into later
			// tests.
			hud_oldscale->ResetToDefault();
			hud_scalefactor->ResetToDefault();
			hud_scale->ResetToDefault();
			hud_aspectscale->ResetToDefault();
			Screen2D->End();
			Screen2D->ClearCommands();
			StatusBarService.Install(nullptr);
		}

		// The first and last corners of the last quad drawn.
		void LastQuad(double &x0, double &y0, double &x1, double &y1)
		{
			// A failed ASSERT returns from this helper only and the caller runs on, which is why
			// callers set their four corners to 0 first. Without the check, a list of fewer than
			// four vertices would wrap the unsigned index below.
			ASSERT_GE(Screen2D->Vertices.Size(), 4u);
			const F2DVertex *v = &Screen2D->Vertices[Screen2D->Vertices.Size() - 4];
			x0 = v[0].x;
			y0 = v[0].y;
			x1 = v[3].x;
			y1 = v[3].y;
		}

		// The old integer scaling with the HUD at twice the virtual pixels both ways.
		void UseHudScaleTwo()
		{
			hud_oldscale->SetValue(UCVarValue{.Bool = true}, CVAR_Bool);
			hud_scale->SetValue(UCVarValue{.Int = 2}, CVAR_Int);
			// With the aspect correction on, the vertical scale would be 1.2 times the horizontal
			// one and the expected heights would no longer be plain doubles.
			hud_aspectscale->SetValue(UCVarValue{.Bool = false}, CVAR_Bool);
			SBarCore::BeginHUD(Bar, 1, false, 320, 200);
		}

		FGameTexture Big{nullptr, "BIGPIC"};
		FGameTexture Small{nullptr, "SMALLPIC"};
		DBaseStatusBar *Bar = nullptr;
	};

	TEST_F(StatusBarCoreTest, SixteenByNineAt1920x1080GivesACleanScaleOfFour)
	{
		// Replaces the 640 x 400 of SetUp. The plain ratios to 320 x 200 would be 6 and 5.4, so
		// the expected 4 is not a simple fit to the screen.
		Screen2D->Begin(1920, 1080);
		SBarCore::SetScale(Bar, 0, 320, 200);
		EXPECT_EQ(Bar->defaultScale[0], 4);
		EXPECT_EQ(Bar->defaultScale[1], 4);
	}

	TEST_F(StatusBarCoreTest, HudScaleFactorIsKeptBetweenItsLimits)
	{
		// The start-up turns the change callbacks on; a test program runs them itself.
		if (!C_CVarCallbacksEnabled()) C_RunCVarCallbacks();
		hud_scalefactor->SetValue(UCVarValue{.Float = 0.1f}, CVAR_Float);
		EXPECT_NEAR(float(*hud_scalefactor), 0.36f, 1e-6);
		hud_scalefactor->SetValue(UCVarValue{.Float = 3.f}, CVAR_Float);
		EXPECT_FLOAT_EQ(float(*hud_scalefactor), 1.f);
	}

	TEST_F(StatusBarCoreTest, SetSizeTakesTheBarSizeForANegativeHudSize)
	{
		// The resolution of 0 x 0 becomes 320 x 200, and the HUD size of -1 then takes that same
		// result.
		SBarCore::SetSize(Bar, 0, 0, 0, -1, -1);
		EXPECT_EQ(Bar->HorizontalResolution, 320);
		EXPECT_EQ(Bar->VerticalResolution, 200);
		EXPECT_EQ(Bar->BaseHUDHorizontalResolution, 320);
		EXPECT_EQ(Bar->BaseHUDVerticalResolution, 200);
		SBarCore::SetSize(Bar, 32, 320, 200, 0, 0);
		EXPECT_EQ(Bar->BaseHUDHorizontalResolution, 0) << "a size of 0 stays for SetScale to read as 320";
	}

	TEST_F(StatusBarCoreTest, TheOldScaleBarAtScaleTwoCoversA640x400Screen)
	{
		hud_oldscale->SetValue(UCVarValue{.Bool = true}, CVAR_Bool);
		st_scale->SetValue(UCVarValue{.Int = 2}, CVAR_Int);
		hud_aspectscale->SetValue(UCVarValue{.Bool = false}, CVAR_Bool);
		SBarCore::BeginStatusBar(Bar, false, 320, 200, 32);
		// The bar already holds its scale in StatusBarScale, so the CVars can go back before the
		// checks and the drawing.
		st_scale->ResetToDefault();
		hud_aspectscale->ResetToDefault();
		EXPECT_EQ(Bar->StatusBarX, 0);
		EXPECT_EQ(Bar->StatusBarY, 0);
		EXPECT_DOUBLE_EQ(Bar->StatusBarScale[0], 2);
		EXPECT_DOUBLE_EQ(Bar->StatusBarScale[1], 2);
		// 400 less the bar's 32 rows at scale 2, which is 400 - 64.
		EXPECT_EQ(Bar->StatusBarTop, 336);
		// The position doubles, 143 to 286 and 168 to 336, and the 32-pixel image becomes 64 wide
		// and high, ending at 350 and 400.
		SBarCore::DrawGraphic(Bar, &Big, DI_ITEM_OFFSETS, 1, 0xffffffff, 0, 143, 168, 1, -1, -1, 1, 1, -1);
		double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
		LastQuad(x0, y0, x1, y1);
		EXPECT_DOUBLE_EQ(x0, 286);
		EXPECT_DOUBLE_EQ(y0, 336);
		EXPECT_DOUBLE_EQ(x1, 350);
		EXPECT_DOUBLE_EQ(y1, 400);
	}

	TEST_F(StatusBarCoreTest, TheOldScaleBarIsCentredAndStretchedForTheAspect)
	{
		hud_oldscale->SetValue(UCVarValue{.Bool = true}, CVAR_Bool);
		Screen2D->Begin(1280, 800);
		SBarCore::BeginStatusBar(Bar, false, 320, 200, 32);
		// The UI scale of 1280 x 800 is 2 (the height over 400): two virtual pixels a pixel,
		// 1.2 times that downwards.
		EXPECT_DOUBLE_EQ(Bar->StatusBarScale[0], 2);
		EXPECT_DOUBLE_EQ(Bar->StatusBarScale[1], 2.4);
		// The bar is 640 wide, which leaves (1280 - 640) / 2 on each side.
		EXPECT_EQ(Bar->StatusBarX, 320);
		EXPECT_EQ(Bar->StatusBarTop, int(800 - 32 * 2.4));
	}

	// The default settings (old integer scaling, st_scale and uiscale 0, aspect correction on)
	// at the screens players use: the automatic UI scale is the smaller of W / 640 and H / 400, so
	// the bar is 320, 640 and 960 pixels wide, centred, 1.2 times as tall as its scale.
	TEST_F(StatusBarCoreTest, TheDefaultBarGrowsWithTheUIScaleOfTheScreen)
	{
		// SetUp turned this off, so it must be reset for the defaults to be tested.
		hud_oldscale->ResetToDefault();
		hud_aspectscale->ResetToDefault();
		st_scale->ResetToDefault();
		struct
		{
			// The UI scale and the top are both cut to whole numbers, not rounded: 1280 x 720
			// gives min(2, 1.8), so 1, and a top of 720 - 38.4 = 681.6, so 681.
			int w, h, scale, x, top;
		} cases[] = {{1280, 720, 1, 480, 681}, {1920, 1080, 2, 640, 1003}, {2560, 1440, 3, 800, 1324}};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.w);
			Screen2D->Begin(c.w, c.h);
			SBarCore::BeginStatusBar(Bar, false, 320, 200, 32);
			EXPECT_DOUBLE_EQ(Bar->StatusBarScale[0], c.scale);
			EXPECT_DOUBLE_EQ(Bar->StatusBarScale[1], c.scale * 1.2);
			EXPECT_EQ(Bar->StatusBarX, c.x);
			EXPECT_EQ(Bar->StatusBarTop, c.top);
		}
	}

	TEST_F(StatusBarCoreTest, ScreenEdgesFollowTheSignsUnlessManual)
	{
		UseHudScaleTwo();
		struct Case
		{
			// Positions are in virtual pixels, wanted corners in screen pixels. A negative x
			// counts from the right edge, (320 - 10) * 2 = 620, but with manual alignment it stays
			// -10 * 2 = -20.
			double x, y;
			int flags;
			double wantX, wantY;
		} cases[] = {
		    {10, 10, DI_ITEM_LEFT_TOP, 20, 20},
		    {-10, 10, DI_ITEM_LEFT_TOP, 620, 20},
		    {10, -10, DI_ITEM_LEFT_TOP, 20, 380},
		    {-10, 10, DI_ITEM_LEFT_TOP | DI_SCREEN_MANUAL_ALIGN, -20, 20},
		    {0, 0, DI_ITEM_LEFT_TOP | DI_SCREEN_CENTER, 320, 200},
		};
		for (const Case &c : cases)
		{
			SBarCore::DrawGraphic(Bar, &Small, c.flags, 1, 0xffffffff, 0, c.x, c.y, 1, -1, -1, 1, 1, -1);
			double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
			LastQuad(x0, y0, x1, y1);
			EXPECT_DOUBLE_EQ(x0, c.wantX) << c.x << "," << c.y;
			EXPECT_DOUBLE_EQ(y0, c.wantY) << c.x << "," << c.y;
			EXPECT_DOUBLE_EQ(x1 - x0, 16);
		}
	}

	TEST_F(StatusBarCoreTest, ABoxShrinksLargeImagesAndGrowsSmallOnesOnlyWhenForced)
	{
		UseHudScaleTwo();
		struct Case
		{
			FGameTexture *tex;
			int flags;
			// The box and the wanted size are in virtual pixels. A box 16 wide with a height of -1
			// keeps the image's proportions, while DI_FORCEFILL gives them up: 32 x 32 becomes 10
			// x 20.
			double bw, bh;
			double wantW, wantH;
		} cases[] = {
		    {&Big, 0, 16, -1, 16, 16},
		    {&Small, 0, 16, -1, 8, 8},
		    {&Small, DI_FORCESCALE, 16, -1, 16, 16},
		    {&Big, DI_FORCEFILL, 10, 20, 10, 20},
		    // A filled box without a width keeps the image's.
		    {&Big, DI_FORCEFILL, 0, 20, 32, 20},
		    // A height of 0 sets no limit on the height.
		    {&Big, 0, 64, 0, 32, 32},
		};
		for (const Case &c : cases)
		{
			SBarCore::DrawGraphic(Bar, c.tex, c.flags | DI_ITEM_LEFT_TOP, 1, 0xffffffff, 0, 0, 0, 1, c.bw,
			                      c.bh, 1, 1, -1);
			double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
			LastQuad(x0, y0, x1, y1);
			// Dividing by the HUD scale of 2 turns screen pixels back into virtual ones.
			EXPECT_DOUBLE_EQ((x1 - x0) / 2, c.wantW) << c.tex->Name.GetText() << " " << c.flags;
			EXPECT_DOUBLE_EQ((y1 - y0) / 2, c.wantH) << c.tex->Name.GetText() << " " << c.flags;
		}
	}

	TEST_F(StatusBarCoreTest, AFillOfAlphaZeroDrawsNothing)
	{
		SBarCore::BeginStatusBar(Bar, false, 320, 200, 32);
		// Comparing with a count taken here keeps the check independent of whatever BeginStatusBar
		// put on the list.
		const unsigned before = Screen2D->Commands.Size();
		SBarCore::Fill(Bar, 0x00ff0000, 0, 0, 100, 100, 0);
		EXPECT_EQ(Screen2D->Commands.Size(), before);
		// The same box with only the alpha byte changed, which shows that the first fill was
		// dropped for its alpha and not for its place or size.
		SBarCore::Fill(Bar, 0x80ff0000, 0, 0, 100, 100, 0);
		EXPECT_GT(Screen2D->Commands.Size(), before);
	}

	TEST_F(StatusBarCoreTest, CrosshairColoursFollowHealth)
	{
		crosshairhealth->SetValue(UCVarValue{.Int = 1}, CVAR_Int);
		struct Case
		{
			int health;
			// From 85 down to 55 red rises over 30 points, so 84 has 255 / 30 = 8.5, cut to 0x08.
			// Below 55 green falls likewise: 54 has 29 * 255 / 30 = 246.5, cut to 0xF6.
			uint32_t want;
		} bands[] = {{100, 0x00FF00}, {85, 0x00FF00}, {84, 0x08FF00}, {55, 0xFFFF00},
		             {54, 0xFFF600},  {25, 0xFF0000}, {24, 0xFF0000}, {0, 0xFF0000}};
		for (const Case &c : bands)
			EXPECT_EQ(SBarCore::CrosshairColor(c.health), c.want) << c.health;
		crosshairhealth->SetValue(UCVarValue{.Int = 2}, CVAR_Int);
		EXPECT_EQ(SBarCore::CrosshairColor(-5), 0xFF0000u);
		EXPECT_EQ(SBarCore::CrosshairColor(100), 0x00FF00u) << "hue 120";
		EXPECT_EQ(SBarCore::CrosshairColor(300), 0x7F7FFFu) << "hue 240 at half saturation";
		// With 0 the health no longer matters and the crosshaircolor value comes back as it is.
		crosshairhealth->SetValue(UCVarValue{.Int = 0}, CVAR_Int);
		crosshaircolor->SetValue(UCVarValue{.Int = 0x123456}, CVAR_Color);
		EXPECT_EQ(SBarCore::CrosshairColor(50), 0x123456u);
		crosshairhealth->ResetToDefault();
		crosshaircolor->ResetToDefault();
	}

	TEST_F(StatusBarCoreTest, FormatNumberClampsPadsAndHidesZero)
	{
		struct Case
		{
			// A maxsize of 0 sets no limit. Otherwise the minus sign takes one of the places, so
			// -150 in three becomes -99, yet in a single place -5 still gives -1. Flag 1 makes
			// zero an empty string, and flag 2 pads to minsize with zeros instead of spaces.
			int number, minsize, maxsize, flags;
			const char *want;
		} cases[] = {
		    {-150, 0, 3, 0, "-99"}, {0, 0, 0, 1, ""},        {5, 3, 0, 2, "005"}, {5, 3, 0, 0, "  5"},
		    {1234, 0, 3, 0, "999"}, {1234, 1, 0, 0, "1234"}, {-5, 0, 1, 0, "-1"},
		};
		for (const Case &c : cases)
			EXPECT_STREQ(FormatNumber(c.number, c.minsize, c.maxsize, c.flags, "").GetText(), c.want)
			    << c.number;
	}
} // namespace
