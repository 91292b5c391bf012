// The shared view set-up: the view window from screenblocks and the screen, the field-of-view
// clamp, the angle terms, the interpolation records and the null camera.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/statusbar/basestatusbar.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/utility/engineerrors.h"
#include "presentation/renderview/viewsetup.h"

namespace
{
	// The first row is what goes into R_SetViewWindow, the second the sizes expected from it.
	struct FWindowCase
	{
		int Blocks, Width, Height, StatusBarTop;
		int ViewWidth, ViewHeight, FullHeight;
	};

	TEST(ViewWindow, ScreenBlocksSizeTheViewAgainstTheStatusBar)
	{
		// Below 10 blocks each size is that many tenths, with heights cut to a multiple of 8: for
		// 9 blocks, 1920 gives 1728, 1008 gives 907 and then 904, and 1080 gives 972 and then 968.
		// At 10 the view ends at the status bar's top; from 11 on it takes the whole screen.
		const FWindowCase cases[] = {
		    {10, 1920, 1080, 1008, 1920, 1008, 1080}, {9, 1920, 1080, 1008, 1728, 904, 968},
		    {11, 1920, 1080, 1008, 1920, 1080, 1080}, {12, 320, 200, 168, 320, 200, 200},
		    {3, 320, 200, 168, 96, 48, 56},
		};
		for (const FWindowCase &c : cases)
		{
			FRenderViewpoint vp;
			FViewWindowInfo vw;
			AppliedScreenBlocks = c.Blocks;
			R_SetViewWindow(vp, vw, c.Blocks, c.Width, c.Height, c.StatusBarTop, true);
			EXPECT_EQ(ViewWindowWidth, c.ViewWidth) << c.Blocks;
			EXPECT_EQ(ViewWindowHeight, c.ViewHeight) << c.Blocks;
			EXPECT_EQ(FullViewHeight, c.FullHeight) << c.Blocks;
			EXPECT_EQ(vw.CenterX, c.ViewWidth / 2);
			EXPECT_EQ(vw.CenterY, c.ViewHeight / 2);
		}
		// This is a global, so it is left at 10 for the tests that run after this one.
		AppliedScreenBlocks = 10;
	}

	TEST(ViewWindow, FourByThreeKeepsTheFieldOfViewAndWideScreensWidenIt)
	{
		FRenderViewpoint vp;
		FViewWindowInfo vw;
		// 320 x 240 is 4:3: the half-field tangent of 90 degrees is 1.
		R_SetViewWindow(vp, vw, 11, 320, 240, 240, true);
		EXPECT_NEAR(vw.HalfFovTangent, 1.0, 1e-12);
		EXPECT_EQ(vw.CenterXAspect, vw.CenterX);
		// 16:9 keeps the 4:3 vertical field, so the horizontal one widens by 4/3.
		R_SetViewWindow(vp, vw, 11, 1920, 1080, 1080, true);
		// CenterX is 960 here, and a widening by 4/3 puts CenterXAspect at 720.
		EXPECT_LT(vw.CenterXAspect, vw.CenterX);
		EXPECT_NEAR(vw.HalfFovTangent, double(vw.CenterX) / vw.CenterXAspect, 1e-9);
	}

	TEST(ViewWindow, FieldOfViewClampsAndRaisesTheSizeChangeOnlyOnChange)
	{
		FRenderViewpoint vp;
		ViewSizeChanged = false;
		// A new viewpoint already stands at 90 degrees, so setting 90 is no change and must not
		// raise the flag.
		R_SetFieldOfView(vp, 90);
		EXPECT_FALSE(ViewSizeChanged);
		R_SetFieldOfView(vp, 3);
		EXPECT_EQ(vp.FovDegrees, 5);
		EXPECT_TRUE(ViewSizeChanged);
		// The flag is lowered by hand so that the next check can only pass if the second call
		// raises it again.
		ViewSizeChanged = false;
		R_SetFieldOfView(vp, 500);
		EXPECT_EQ(vp.FovDegrees, 170);
		EXPECT_TRUE(ViewSizeChanged);
		ViewSizeChanged = false;
	}

	TEST(ViewWindow, AngleTermsFollowTheYawAndTheFocalTangent)
	{
		FRenderViewpoint vp;
		FViewWindowInfo vw;
		// The tangent is set directly, without a view window, so the scaled sine is simply 2 times
		// sin 90, which is 2.
		vw.HalfFovTangent = 2;
		vp.Yaw = 90;
		R_UpdateAngleTerms(vp, vw);
		EXPECT_NEAR(vp.SinYaw, 1, 1e-9);
		EXPECT_NEAR(vp.CosYaw, 0, 1e-9);
		EXPECT_NEAR(vp.TanSinYaw, 2, 1e-9);
		EXPECT_FLOAT_EQ(vp.GpuAngles[1], 180.f);
		// The root of two is written as a float on purpose: widened to double it is about 2.4e-8
		// off the exact root, more than the 1e-9 allowed, so a double constant would fail here.
		EXPECT_NEAR(vp.ClipTerms[0], 1 + double(1.4142135f), 1e-9);
		EXPECT_NEAR(vp.ClipTerms[1], 0, 1e-9);
	}

	TEST(ViewInterpolation, RecordsAreFoundAgainAndDroppedByCamera)
	{
		R_ClearViewInterpolations();
		// These addresses stand for no real actors and serve only as keys, so the functions called
		// here must not read through them.
		auto *a = reinterpret_cast<AActor *>(0x1000);
		auto *b = reinterpret_cast<AActor *>(0x2000);
		FViewInterpolation *ra = R_AddViewInterpolation(a);
		EXPECT_EQ(ra->LastTic, -1);
		ra->LastTic = 5;
		R_AddViewInterpolation(b);
		// The record is looked up again instead of using ra, so the test does not rely on the
		// pointer staying valid after another record is added.
		EXPECT_EQ(R_AddViewInterpolation(a)->LastTic, 5);
		R_ClearViewInterpolationForActor(a);
		// A LastTic of -1 marks a new record, so the 5 stored earlier went with the dropped one.
		EXPECT_EQ(R_AddViewInterpolation(a)->LastTic, -1);
		R_ClearViewInterpolations();
	}

	TEST(ViewFrame, ANullCameraIsARecoverableError)
	{
		FRenderViewpoint vp;
		FViewWindowInfo vw;
		try
		{
			R_SetupViewpointFrame(vp, vw, nullptr);
			// Reached only if nothing was thrown. An exception of another type is not caught below
			// and fails the test too.
			FAIL() << "no error";
		}
		catch (const CRecoverableError &error)
		{
			EXPECT_STREQ(error.what(), "Tried to render from a null actor.");
		}
	}

	TEST(ViewWindow, VisibilityIsLimitedToItsRange)
	{
		// The comparison is exact because the limit itself is returned, with the sign of the
		// input; 8 is within the range and comes back unchanged.
		EXPECT_EQ(R_LimitVisibility(300), 204.7);
		EXPECT_EQ(R_LimitVisibility(-300), -204.7);
		EXPECT_EQ(R_LimitVisibility(8), 8);
	}
} // namespace
