// The corners a sprite piece is drawn with, against points worked out by hand: flat sprites on
// their backs turned by their angles, billboards that face the eye or tilt with its pitch, and
// rolled sprites turned about their bottom as the stretched screen shows them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "simulation/actors/viewoffset.h"
#include "framework/console/cvars.h"
#include "simulation/records/actorflags.h"
#include "presentation/hwrenderer/sprites.h"
#include "declaredcvars.h"

EXTERN_CVAR(Bool, gl_billboard_faces_camera);
EXTERN_CVAR(Bool, hw_force_cambbpref);

namespace
{
	// The billboard settings exist once the program's declared CVars are registered.
	void NeedCVars()
	{
		testsupport::RegisterDeclaredCVarsOnce();
	}

	struct Point
	{
		float x, h, y;
	};

	Point Corner(const float *corners, int i)
	{
		return {corners[3 * i], corners[3 * i + 1], corners[3 * i + 2]};
	}

	void ExpectNear(const Point &a, const Point &b, const std::string &what)
	{
		EXPECT_NEAR(a.x, b.x, 1e-3) << what;
		EXPECT_NEAR(a.h, b.h, 1e-3) << what;
		EXPECT_NEAR(a.y, b.y, 1e-3) << what;
	}

	// A flat sprite at (100, 200) on height 10: 32 wide with its origin 8 from its left, 50 high
	// with its origin 20 under its top, lifted 3 by its offset.
	HWSpritePiece FlatPiece(float yaw, float pitch, float roll, uint32_t flags = 0)
	{
		HWSpritePiece p;
		p.kind = HWSpritePiece::KindFlat;
		p.renderFlags = ARF1_FLATSPRITE | flags;
		p.x = 100, p.y = 200, p.z = 10;
		p.x1 = 92, p.x2 = 124;
		p.z1 = 30, p.z2 = -20;
		p.offy = 3;
		p.yaw = yaw, p.pitch = pitch, p.roll = roll;
		return p;
	}

	TEST(HWSpriteGeometry, AFlatSpriteLiesOnItsBackAndTurnsWithItsAngles)
	{
		FRenderViewpoint vp;
		float c[12];
		struct Case
		{
			const char *what;
			float yaw, pitch, roll;
			uint32_t flags;
			Point leftTop, rightTop, leftBottom;
		};
		const Case cases[] = {
		    // Facing south: its top lies north, its left west, at the lifted height.
		    {"facing south", 270, 0, 0, 0, {92, 13, 220}, {124, 13, 220}, {92, 13, 170}},
		    // Facing east: turned a quarter round, its top west.
		    {"facing east", 0, 0, 0, 0, {80, 13, 192}, {80, 13, 224}, {130, 13, 192}},
		    // Pitched a quarter up it stands, its top 20 over its origin.
		    {"pitched up", 270, 90, 0, 0, {92, 30, 197}, {124, 30, 197}, {92, -20, 197}},
		    // Rolled half round about its own middle (108, 195).
		    {"rolled about its middle",
		     270,
		     0,
		     180,
		     ARF1_ROLLCENTER,
		     {124, 13, 170},
		     {92, 13, 170},
		     {124, 13, 220}},
		    // Rolled half round about its origin.
		    {"rolled about its origin", 270, 0, 180, 0, {108, 13, 180}, {76, 13, 180}, {108, 13, 230}},
		};
		for (const Case &k : cases)
		{
			const HWSpritePiece p = FlatPiece(k.yaw, k.pitch, k.roll, k.flags);
			EXPECT_TRUE(p.ComputeCorners(vp, c)) << k.what << ": a flat sprite is drawn with a depth bias";
			ExpectNear(Corner(c, 0), k.leftTop, std::string(k.what) + ", left top");
			ExpectNear(Corner(c, 1), k.rightTop, std::string(k.what) + ", right top");
			ExpectNear(Corner(c, 2), k.leftBottom, std::string(k.what) + ", left bottom");
		}
	}

	// A billboard 20 wide and 40 high standing at (100, 0) on the floor, seen from the origin
	// looking east: its left at +y, since the eye's right is -y.
	HWSpritePiece Billboard(uint32_t flags, uint32_t flags2 = 0)
	{
		HWSpritePiece p;
		p.renderFlags = flags;
		p.renderFlags2 = flags2;
		p.x = 100, p.y = 0, p.z = 0;
		p.x1 = p.x2 = 100;
		p.y1 = 10, p.y2 = -10;
		p.z1 = 40, p.z2 = 0;
		p.pixelStretch = 1.2f;
		return p;
	}

	// The same across a view turned `yaw` degrees: its width along the eye's right.
	HWSpritePiece BillboardAcross(double yaw, uint32_t flags2)
	{
		HWSpritePiece p = Billboard(0, flags2);
		const double rx = std::sin(yaw * M_PI / 180), ry = -std::cos(yaw * M_PI / 180);
		p.x1 = float(100 - 10 * rx), p.y1 = float(-10 * ry);
		p.x2 = float(100 + 10 * rx), p.y2 = float(10 * ry);
		return p;
	}

	TEST(HWSpriteGeometry, APlainBillboardIsDrawnAtItsCornersAndARolledOneTurnsAboutItsBottom)
	{
		NeedCVars();
		FRenderViewpoint vp;
		float c[12];
		HWSpritePiece plain = Billboard(0);
		EXPECT_FALSE(plain.ComputeCorners(vp, c));
		ExpectNear(Corner(c, 0), {100, 40, 10}, "plain, left top");
		ExpectNear(Corner(c, 3), {100, 0, -10}, "plain, right bottom");

		HWSpritePiece rolled = Billboard(ARF1_ROLLSPRITE);
		EXPECT_FALSE(rolled.ComputeCorners(vp, c));
		ExpectNear(Corner(c, 0), {100, 40, 10}, "unrolled, left top");
		ExpectNear(Corner(c, 3), {100, 0, -10}, "unrolled, right bottom");
		// A quarter turn about the line of sight, in the screen's proportions: the 40 high
		// side (48 on the screen) now lies along the view's width, the 20 wide side (20 on the
		// screen, so 20 / 1.2 high) across it; the bottom's middle stays.
		rolled.roll = 90;
		rolled.ComputeCorners(vp, c);
		ExpectNear(Corner(c, 0), {100, -10 / 1.2f, 48}, "rolled, left top");
		ExpectNear(Corner(c, 1), {100, 10 / 1.2f, 48}, "rolled, right top");
		ExpectNear(Corner(c, 2), {100, -10 / 1.2f, 0}, "rolled, left bottom");
		ExpectNear(Corner(c, 3), {100, 10 / 1.2f, 0}, "rolled, right bottom");
		// About its middle (100, 20, 0) with ROLLCENTER.
		HWSpritePiece centred = Billboard(ARF1_ROLLSPRITE | ARF1_ROLLCENTER);
		centred.roll = 90;
		centred.ComputeCorners(vp, c);
		ExpectNear(Corner(c, 0), {100, 20 - 10 / 1.2f, 24}, "rolled about its middle, left top");
		ExpectNear(Corner(c, 3), {100, 20 + 10 / 1.2f, -24}, "rolled about its middle, right bottom");
	}

	TEST(HWSpriteGeometry, AFacingBillboardTurnsToTheEyeAndATiltedOneStaysSquareToIt)
	{
		NeedCVars();
		FRenderViewpoint vp;
		vp.Pos = DVector3(0, 0, 20);
		vp.Yaw = 30; // the sprite at (100, 0) lies 30 degrees right of the view's middle
		float c[12];
		auto across = [&](const float *k) { return Point{k[3] - k[0], k[4] - k[1], k[5] - k[2]}; };

		// Facing the eye: its width square to the line from the eye to its middle.
		HWSpritePiece facing = BillboardAcross(30, ARF2_BILLBOARDFACECAMERA);
		facing.ComputeCorners(vp, c);
		const Point w = across(c);
		EXPECT_NEAR(w.x, 0, 1e-3) << "square to the line to the eye, which runs along x";
		EXPECT_NEAR(std::hypot(w.x, w.y), 20, 1e-3);
		// The setting overrides the thing's own refusal, and the forced preference the thing.
		HWSpritePiece refusing = BillboardAcross(30, ARF2_BILLBOARDFACECAMERA | ARF2_BILLBOARDNOFACECAMERA);
		refusing.ComputeCorners(vp, c);
		EXPECT_NEAR(c[0], refusing.x1, 1e-3) << "a refusing thing keeps the view's plane";
		*gl_billboard_faces_camera = true;
		refusing.ComputeCorners(vp, c);
		EXPECT_NEAR(across(c).x, 0, 1e-3) << "gl_billboard_faces_camera turns every billboard";
		*hw_force_cambbpref = true;
		*gl_billboard_faces_camera = false;
		facing.ComputeCorners(vp, c);
		EXPECT_NEAR(c[0], facing.x1, 1e-3) << "the forced preference keeps the view's plane";
		*hw_force_cambbpref = false;

		// Tilted: looking 30 degrees down, its height runs along the view's up direction.
		vp.Yaw = 0;
		vp.Pitch = 30;
		HWSpritePiece tilted = Billboard(ARF1_FORCEXYBILLBOARD);
		tilted.ComputeCorners(vp, c);
		const Point up = {c[0] - c[6], c[1] - c[7], c[2] - c[8]};
		const double sp = std::sin(30 * M_PI / 180), cp = std::cos(30 * M_PI / 180);
		EXPECT_NEAR(up.x, 40 * sp, 1e-3) << "the top leans towards the eye's forward as it looks down";
		EXPECT_NEAR(up.h, 40 * cp, 1e-3);
		EXPECT_NEAR(up.y, 0, 1e-3);
		HWSpritePiece upright = Billboard(ARF1_FORCEXYBILLBOARD | ARF1_FORCEYBILLBOARD);
		upright.ComputeCorners(vp, c);
		EXPECT_NEAR(c[0], 100, 1e-3) << "FORCEYBILLBOARD keeps it upright";
	}
	// A turned billboard's offset moves it in the view's plane, up the view as it tilts with the
	// pitch, and the turns pivot about the moved picture: every corner moves by the same vector.
	TEST(HWSpriteGeometry, ATurnedBillboardsOffsetMovesItInTheViewsPlaneWithItsPivot)
	{
		NeedCVars();
		FRenderViewpoint vp;
		vp.Pos = DVector3(0, 0, 20);
		vp.Pitch = 30; // looking down
		const double sp = std::sin(30 * M_PI / 180), cp = std::cos(30 * M_PI / 180);
		// 4 to the view's left (+y looking east), 6 up the tilted view.
		const Point moved = {float(6 * sp), float(6 * cp), 4};
		const struct
		{
			const char *what;
			uint32_t flags;
			float roll;
		} cases[] = {
		    {"tilted", ARF1_FORCEXYBILLBOARD, 0},
		    {"tilted and rolled about its bottom", ARF1_FORCEXYBILLBOARD | ARF1_ROLLSPRITE, 40},
		    {"rolled about its bottom", ARF1_ROLLSPRITE, 40},
		};
		for (const auto &k : cases)
		{
			HWSpritePiece still = Billboard(k.flags);
			still.roll = k.roll;
			HWSpritePiece offset = still;
			offset.offx = 4, offset.offy = 6;
			float a[12], b[12];
			still.ComputeCorners(vp, a);
			offset.ComputeCorners(vp, b);
			for (int i = 0; i < 4; i++)
			{
				const Point p = Corner(a, i);
				ExpectNear(Corner(b, i), {p.x + moved.x, p.h + moved.h, p.y + moved.y},
				           std::string(k.what) + ", corner " + std::to_string(i));
			}
		}
	}
} // namespace
