// A weapon layer's quad as its corner offsets, turn, scale, pivot and alignment shape it,
// against corners worked out by hand on the rectangle (10, 20) to (50, 100) of the view window.
#include <gtest/gtest.h>

#include <string>

#include "presentation/hwrenderer/weapon.h"

namespace
{
	// Checks the corners HW_ShapeWeaponQuad works out for a layer shape against a table of
	// expected ones. The shaping writes into the piece it is given, so each case starts from a new
	// rectangle, 40 wide and 80 high. The two unit sizes passed with it differ, which makes an
	// across and down mix-up show in the offset cases.
	HWWeaponPiece Rectangle()
	{
		HWWeaponPiece piece;
		piece.x1 = 10, piece.y1 = 20, piece.x2 = 50, piece.y2 = 100;
		return piece;
	}

	TEST(HWWeaponQuad, ALayersCornersFollowItsOffsetsTurnScaleAndPivot)
	{
		struct Case
		{
			const char *what;
			HWWeaponLayerShape shape;
			// Left top, right top, left bottom, right bottom.
			float corners[4][2];
		};
		// Starts from the default shape, so a case names only the fields it changes and also
		// checks the defaults of the rest.
		auto shape = [](auto change)
		{
			HWWeaponLayerShape s;
			change(s);
			return s;
		};
		// The quarter turn takes (dx, dy) from the pivot to (dy, -dx): the right top, (40, 0)
		// away, lands at (10, -20). Flipping reverses the turn. Offsets and the unit pivot count
		// in classic units: 10 + 2 × 2 = 14 and 20 + 3 × 2.4 = 27.2.
		const Case cases[] = {
		    {"as it is", shape([](HWWeaponLayerShape &) {}), {{10, 20}, {50, 20}, {10, 100}, {50, 100}}},
		    {"a quarter turn about its left top",
		     shape([](HWWeaponLayerShape &s) { s.rotation = 90; }),
		     {{10, 20}, {10, -20}, {90, 20}, {90, -20}}},
		    {"twice its size about its middle",
		     shape([](HWWeaponLayerShape &s) { s.pivotX = s.pivotY = 0.5, s.scaleX = s.scaleY = 2; }),
		     {{-10, -20}, {70, -20}, {-10, 140}, {70, 140}}},
		    {"half a turn about its bottom's middle",
		     shape([](HWWeaponLayerShape &s) { s.rotation = 180, s.hAlign = 1, s.vAlign = 2; }),
		     {{50, 180}, {10, 180}, {50, 100}, {10, 100}}},
		    {"flipped, a quarter turn about its right top",
		     shape([](HWWeaponLayerShape &s) { s.rotation = 90, s.flip = true; }),
		     {{50, -20}, {50, 20}, {-30, -20}, {-30, 20}}},
		    {"a pivot in screen units",
		     shape([](HWWeaponLayerShape &s)
		           { s.pivotPercent = false, s.pivotX = 5, s.pivotY = 10, s.scaleX = 0.5; }),
		     {{15, 20}, {35, 20}, {15, 100}, {35, 100}}},
		    {"the left top's own offset",
		     shape([](HWWeaponLayerShape &s) { s.offsetX[0] = 2, s.offsetY[0] = 3; }),
		     {{14, 27.2f}, {50, 20}, {10, 100}, {50, 100}}},
		    {"the same offset flipped",
		     shape([](HWWeaponLayerShape &s) { s.offsetX[0] = 2, s.offsetY[0] = 3, s.flip = true; }),
		     {{6, 27.2f}, {50, 20}, {10, 100}, {50, 100}}},
		};
		for (const Case &c : cases)
		{
			HWWeaponPiece piece = Rectangle();
			// Two pixels a classic unit across and 2.4 down.
			ASSERT_TRUE(HW_ShapeWeaponQuad(piece, c.shape, 2, 2.4)) << c.what;
			for (int i = 0; i < 4; i++)
			{
				EXPECT_NEAR(piece.corners[i][0], c.corners[i][0], 1e-3) << c.what << ", corner " << i;
				EXPECT_NEAR(piece.corners[i][1], c.corners[i][1], 1e-3) << c.what << ", corner " << i;
			}
		}
		HWWeaponPiece piece = Rectangle();
		HWWeaponLayerShape flat;
		flat.scaleY = 0;
		EXPECT_FALSE(HW_ShapeWeaponQuad(piece, flat, 2, 2.4)) << "a scale of 0 draws nothing";
	}
} // namespace
