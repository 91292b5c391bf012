// A wall projected to the screen: its columns, depth and line positions against a pinhole model
// the test computes itself, the rows of a floor and a ceiling along it, the culls of edges wholly
// above or below the view, and the texture mapping's u at the wall's ends.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/statusbar/viewwindow.h"
#include "simulation/records/mapgeometry.h"
#include "presentation/swrenderer/viewport.h"
#include "presentation/swrenderer/wallcoords.h"

namespace
{
	struct FWallFixture : testing::Test
	{
		SceneViewport Viewport;
		ViewLightFalloff Light;
		Vertex A, B;
		Line Wall;
		Seg WallSeg;

		void SetUp() override
		{
			R_SetViewWindow(Viewport.Viewpoint, Viewport.ViewWindow, 12, 320, 200, 200, true);
			Viewport.RenderingToTexture = true;
			Viewport.Viewpoint.Pos = DVector3(0, 0, 41);
			Viewport.Viewpoint.Yaw = 0;
			R_UpdateAngleTerms(Viewport.Viewpoint, Viewport.ViewWindow);
			Viewport.ConfigureForView(nullptr, Light, 320, 200, Viewport.ViewWindow.AspectRatio);
			Viewport.ApplyPitch();
			// A wall 250 units ahead, 256 wide, facing the view (no column edge falls on a tie).
			A.p = DVector2(250, 128);
			B.p = DVector2(250, -128);
			Wall.v1 = &A;
			Wall.v2 = &B;
			WallSeg.v1 = &A;
			WallSeg.v2 = &B;
			WallSeg.linedef = &Wall;
		}

		// The pinhole model: a point `side` units to the right at `ahead` units lands this many
		// columns right of the centre.
		double Column(double side, double ahead) const
		{
			const double cx = Viewport.ScreenCenterX;
			return cx + side * cx / (ahead * Viewport.ViewWindow.HalfFovTangent);
		}
	};

	TEST_F(FWallFixture, ProjectionMatchesAPinholeModel)
	{
		WallScreenCoords c;
		ASSERT_FALSE(c.Project(Viewport, 320, false, A.p, B.p, &WallSeg));
		EXPECT_EQ(c.x1, int(std::nearbyint(Column(-128, 250))));
		EXPECT_EQ(c.x2, int(std::nearbyint(Column(128, 250))));
		const double scaled = 250 * Viewport.ViewWindow.HalfFovTangent;
		EXPECT_NEAR(c.depth1, scaled, 1e-3);
		EXPECT_NEAR(c.depth2, scaled, 1e-3);
		// Column centres along the line: the centre of column x lies at this fraction.
		auto fraction = [&](double x)
		{
			const double cx = Viewport.ScreenCenterX;
			return ((x - cx) * scaled / cx + 128) / 256;
		};
		EXPECT_NEAR(c.texFrac1, fraction(c.x1 + 0.5), 1e-5);
		EXPECT_NEAR(c.texFrac2, fraction(c.x2 + 0.5), 1e-5);
	}

	TEST_F(FWallFixture, WallsBehindOrEdgeOnAreRejected)
	{
		WallScreenCoords c;
		// Behind the view.
		EXPECT_TRUE(c.Project(Viewport, 320, false, DVector2(-256, -128), DVector2(-256, 128), nullptr));
		// Too close to the eye.
		EXPECT_TRUE(
		    c.Project(Viewport, 320, false, DVector2(0.001, 0.0001), DVector2(0.001, -0.0001), nullptr));
		// Wider than the view on both sides: clipped to the view's columns.
		ASSERT_FALSE(c.Project(Viewport, 320, false, DVector2(64, 4000), DVector2(64, -4000), nullptr));
		EXPECT_EQ(c.x1, 0);
		EXPECT_EQ(c.x2, 320);
	}

	TEST_F(FWallFixture, FloorAndCeilingRowsAndTheirCulls)
	{
		WallScreenCoords c;
		ASSERT_FALSE(c.Project(Viewport, 320, false, A.p, B.p, &WallSeg));
		WallEdgeRows floor, ceiling, above, below;
		const double k = Viewport.DepthToRowScale, cy = Viewport.ScreenCenterY;
		EXPECT_EQ(floor.ProjectHeight(Viewport, 200, -41, c), EdgeVisible);
		EXPECT_EQ(ceiling.ProjectHeight(Viewport, 200, 128 - 41, c), EdgeVisible);
		for (int x = c.x1; x < c.x2; x++)
		{
			EXPECT_EQ(floor.Rows[x], int(std::nearbyint(cy + 41 * k / c.depth1))) << x;
			EXPECT_EQ(ceiling.Rows[x], int(std::nearbyint(cy - 87 * k / c.depth1))) << x;
		}
		EXPECT_EQ(above.ProjectHeight(Viewport, 200, 100000, c), EdgeAbove);
		EXPECT_EQ(above.Rows[c.x1], 0);
		EXPECT_EQ(below.ProjectHeight(Viewport, 200, -100000, c), EdgeBelow);
		EXPECT_EQ(below.Rows[c.x2 - 1], 200);
		// A flat plane projects as its height.
		Secplane plane;
		plane.SetAtHeight(0, 0);
		WallEdgeRows flat;
		EXPECT_EQ(flat.ProjectPlane(Viewport, 320, 200, plane, c, &WallSeg, false), EdgeVisible);
		EXPECT_EQ(flat.Rows[c.x1], floor.Rows[c.x1]);
	}

	TEST_F(FWallFixture, TextureMappingRunsAlongTheLine)
	{
		WallScreenCoords c;
		ASSERT_FALSE(c.Project(Viewport, 320, false, A.p, B.p, &WallSeg));
		WallTexMapping m;
		// A 64-texel texture over a 256-unit line: four repeats.
		m.Build(Viewport, c, 64, 128, 0, 256, 0, 1);
		// texFrac1 and texFrac2 are taken at the centres of columns x1 and x2.
		auto u = [&](double x)
		{
			const double dx = x - m.mapCenterX;
			return (m.uOrigin + dx * m.uPerColumn) / (m.wOrigin + dx * m.wPerColumn);
		};
		EXPECT_NEAR(u(c.x1 + 0.5), 4 * c.texFrac1, 1e-4);
		EXPECT_NEAR(u(c.x2 + 0.5), 4 * c.texFrac2, 1e-4);
		EXPECT_EQ(m.mapCenterX, c.x1 + 0.5f);
		EXPECT_TRUE(std::signbit(m.uPerRow));
	}
} // namespace
