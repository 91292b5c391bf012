// The software view's projection: the per-column view angles of a 320 x 200 view, the visibility
// range, the light shade of sector light levels and the pitch's move of the centre row.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/console/cvars.h"
#include "framework/statusbar/viewwindow.h"
#include "presentation/swrenderer/viewport.h"
#include "declaredcvars.h"

EXTERN_CVAR(Float, r_visibility);

namespace
{
	struct FViewFixture : testing::Test
	{
		SceneViewport Viewport;
		ViewLightFalloff Light;

		void Configure(int width, int height)
		{
			AppliedScreenBlocks = 11;
			R_SetViewWindow(Viewport.Viewpoint, Viewport.ViewWindow, 11, width, height, height, true);
			Viewport.RenderingToTexture = true;
			Viewport.ConfigureForView(nullptr, Light, width, height, Viewport.ViewWindow.AspectRatio);
		}
		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			if (!C_CVarCallbacksEnabled()) C_RunCVarCallbacks();
		}
		void TearDown() override { AppliedScreenBlocks = 10; }
	};

	TEST_F(FViewFixture, ColumnAnglesOfA320By200View)
	{
		Configure(320, 200);
		ASSERT_EQ(Viewport.ViewWindow.CenterX, 160);
		const uint32_t *a = Viewport.ColumnAngle;
		EXPECT_EQ(a[160], 0xFFFFFFFFu);
		EXPECT_EQ(a[0], 0u - a[319]);
		for (int i = 161; i < 320; i++)
			EXPECT_LT(a[i], a[i - 1]) << i;
		// Each column's angle is the arc tangent of its distance from the centre over the focal
		// length, a right turn below a full circle.
		const double focal = 160 / Viewport.ViewWindow.HalfFovTangent;
		for (int i : {161, 200, 280, 319, 320})
		{
			const double expected = 4294967296.0 - std::atan((i - 160) / focal) * (4294967296.0 / (2 * M_PI));
			EXPECT_NEAR(double(a[i]), expected, 2.0) << i;
		}
	}

	TEST_F(FViewFixture, VisibilityIsClampedBothWays)
	{
		Configure(320, 200);
		for (auto [set, expected] : {std::pair{300.0, 204.7}, std::pair{-300.0, -204.7}, std::pair{8.0, 8.0}})
		{
			Light.ComputeFalloff(Viewport, false, set);
			EXPECT_DOUBLE_EQ(Light.VisSetting, expected);
			EXPECT_DOUBLE_EQ(Light.VisBase, expected);
		}
		// The CVar clamps itself too.
		r_visibility->SetValue("300");
		EXPECT_FLOAT_EQ(float(*r_visibility), 204.7f);
		r_visibility->SetValue("-300");
		EXPECT_FLOAT_EQ(float(*r_visibility), -204.7f);
		r_visibility->SetValue("8");
	}

	TEST(ViewLight, LightLevelToShadeWithAndWithoutLightFade)
	{
		ViewLightFalloff light;
		struct FCase
		{
			bool NoFade, Foggy;
			int Level;
			int32_t Shade;
		};
		const FCase cases[] = {
		    {false, false, 244, 0}, {false, false, 160, 84 << 14}, {false, false, 255, -11 << 14},
		    {true, false, 255, 0},  {true, false, 300, 0},         {true, false, 160, 95 << 13},
		    {true, true, 244, 0},   {true, true, 160, 84 << 14},
		};
		for (const FCase &c : cases)
		{
			light.NoLightFade = c.NoFade;
			EXPECT_EQ(light.LightLevelToShade(c.Level, c.Foggy), c.Shade) << c.Level << " " << c.NoFade;
		}
	}

	TEST_F(FViewFixture, PitchMovesTheCentreRow)
	{
		Configure(320, 200);
		Viewport.ApplyPitch();
		EXPECT_DOUBLE_EQ(Viewport.ScreenCenterY, 100);
		EXPECT_DOUBLE_EQ(Viewport.TopRowSlope, -100 / Viewport.DepthToRowScale);
		Viewport.Viewpoint.ViewActor = reinterpret_cast<AActor *>(0x1000);
		Viewport.Viewpoint.Pitch = -10; // looking up moves the horizon down
		Viewport.ApplyPitch();
		EXPECT_NEAR(Viewport.ScreenCenterY, 100 + std::tan(10 * M_PI / 180) * Viewport.ProjScaleY, 1e-3);
		EXPECT_EQ(Viewport.ViewWindow.CenterY, int(std::nearbyint(Viewport.ScreenCenterY)));
	}
} // namespace
