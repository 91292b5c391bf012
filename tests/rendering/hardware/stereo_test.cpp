// The stereo layouts of vr_mode: the eyes each draws, their projections beside the viewpoint and
// the weapon layer's box.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/console/cvars.h"
#include "presentation/hwrenderer/renderview.h"
#include "presentation/hwrenderer/stereo.h"
#include "declaredcvars.h"

EXTERN_CVAR(Int, vr_mode);
EXTERN_CVAR(Float, vr_ipd);
EXTERN_CVAR(Bool, vr_swap_eyes);

namespace
{
	// The x range the projection `m` maps to the screen's edges at depth z (positive ahead).
	void EdgesAt(const float *m, double z, double &left, double &right)
	{
		// Clip x = m0 x + m8 (-z), w = z: x / w = +-1.
		left = (-1 * z + m[8] * z) / m[0];
		right = (1 * z + m[8] * z) / m[0];
	}

	TEST(HWStereo, EachModeHasItsEyesAndSqueeze)
	{
		const struct
		{
			int mode, eyes;
			float first, second, aspect, weapon;
		} cases[] = {{0, 1, 0, 0, 1, 1},           {-1, 1, 0, 0, 1, 1},       {15, 1, 0, 0, 1, 1},
		             {10, 1, 0, 0, 1, 1},          {1, 2, -0.5f, 0.5f, 1, 1}, {14, 2, -0.5f, 0.5f, 1, 1},
		             {3, 2, -0.5f, 0.5f, 0.5f, 2}, {5, 1, -0.5f, 0, 1, 1},    {6, 1, 0.5f, 0, 1, 1}};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.mode);
			const StereoMode &m = StereoModeOf(c.mode);
			EXPECT_EQ(m.EyeCount, c.eyes);
			EXPECT_EQ(m.Eyes[0].Offset, c.first);
			EXPECT_EQ(m.Eyes[0].AspectFactor, c.aspect);
			if (c.eyes == 2)
			{
				EXPECT_EQ(m.Eyes[1].Offset, c.second);
			}
			EXPECT_EQ(m.WeaponScale, c.weapon);
		}
	}

	TEST(HWStereo, OnlyAScreenViewInTheHardwareModeDrawsTheLayout)
	{
		testsupport::RegisterDeclaredCVarsOnce();
		*vr_mode = 3;
		EXPECT_EQ(SelectStereoMode(true).EyeCount, 2);
		EXPECT_EQ(SelectStereoMode(false).EyeCount, 1) << "a camera texture or canvas is mono";
		*vr_mode = -1;
		EXPECT_EQ(SelectStereoMode(true).EyeCount, 1);
		*vr_mode = 0;
	}

	TEST(HWStereo, SideBySideEyesHaveHalfWideFrustaShiftedTowardsTheScreenPlane)
	{
		testsupport::RegisterDeclaredCVarsOnce();
		const StereoMode &m = StereoModeOf(3);
		const float fov = 90, ratio = 16.0f / 9, fovratio = 1.333333f;
		float mono[16], eyes[2][16];
		StereoModeOf(0).Eyes[0].BuildProjection(mono, false, fov, ratio, fovratio);
		for (int e = 0; e < 2; e++)
			m.Eyes[e].BuildProjection(eyes[e], false, fov, ratio, fovratio);
		double ml, mr;
		EdgesAt(mono, 5, ml, mr);
		// The near plane (5 units) is half as wide for each eye, shifted by s 5 / 0.8 with
		// s = -+0.031 m; the vertical field is the mono view's.
		const double s = 0.5 * 0.062;
		for (int e = 0; e < 2; e++)
		{
			double l, r;
			EdgesAt(eyes[e], 5, l, r);
			EXPECT_NEAR(r - l, (mr - ml) / 2, 1e-4) << e;
			const double shift = (e == 0 ? -s : s) * 5 / 0.8;
			EXPECT_NEAR((l + r) / 2, -shift, 1e-4) << e;
			EXPECT_NEAR(eyes[e][5], mono[5], 1e-5);
		}
		// Looking along +x (yaw 0), the right eye stands 0.031 m x 41 units to the right (-y);
		// swapped eyes exchange their places.
		const DVector3 right = m.Eyes[1].ViewOffset(0);
		EXPECT_NEAR(right.X, 0, 1e-9);
		EXPECT_NEAR(right.Y, -s * 41, 1e-4);
		*vr_swap_eyes = true;
		EXPECT_NEAR(m.Eyes[1].ViewOffset(90).X, -s * 41, 1e-4);
		*vr_swap_eyes = false;
		EXPECT_EQ(StereoModeOf(0).Eyes[0].ViewOffset(30).Length(), 0);
		// Mono keeps the plain perspective of the scene.
		float plain[16];
		HW_PerspectiveMatrix(plain, 2 * std::atan(std::tan(fov * M_PI / 360) / fovratio) * 180 / M_PI, ratio);
		for (int i = 0; i < 16; i++)
			EXPECT_NEAR(mono[i], plain[i], 1e-6) << i;
	}

	TEST(HWStereo, TheSqueezedLayoutsWeaponBoxIsHalfTheScreenCentred)
	{
		float m[16];
		StereoModeOf(3).WeaponProjection(m, 1920, 1080);
		// x = 480 and 1440 land on the edges, y = 0 on the top.
		EXPECT_NEAR(m[0] * 480 + m[12], -1, 1e-5);
		EXPECT_NEAR(m[0] * 1440 + m[12], 1, 1e-5);
		EXPECT_NEAR(m[13], 1, 1e-6);
		EXPECT_NEAR(m[5] * 1080 + m[13], -1, 1e-5);
		StereoModeOf(0).WeaponProjection(m, 1920, 1080);
		EXPECT_NEAR(m[0] * 0 + m[12], -1, 1e-5);
		EXPECT_NEAR(m[0] * 1920 + m[12], 1, 1e-5);
	}
} // namespace
