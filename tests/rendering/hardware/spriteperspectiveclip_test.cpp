// The perspective clip of ordinary sprites (gl_spriteclip -1) in a two-room text map: a quad that
// reaches below the floors or above the ceilings between the eye and the thing is pulled
// towards the eye by a factor worked out by hand, bounded below by the clamped bias and the
// thing's radius over its distance, and left alone in water.
#include <gtest/gtest.h>

#include <string>

#include "simulation/actors/viewoffset.h"
#include "framework/console/cvars.h"
#include "presentation/hwrenderer/sprites.h"
#include "worldtest_helpers.h"

EXTERN_CVAR(Float, r_spriteclipanamorphicminbias);
EXTERN_CVAR(Bool, r_debug_nolimitanamorphoses);

namespace
{
	TEST(HWSpritePerspectiveClip, AQuadOutsideThePlanesIsPulledTowardsTheEyeByTheBoundedFactor)
	{
		// The eye in room 0 (floor 0, ceiling 128) at (32, 64, 41); the thing in room 1 (floor 16,
		// ceiling 96) at (224, 64), 192 away, radius 16: its radius bound is 1 - 16/192.
		worldtest::LoadedMap map(worldtest::RowMap({{128, 0, 128}, {128, 16, 96}}));
		AActor *thing = worldtest::LinkedThing(map.get(), 224, 64, 16);
		ASSERT_EQ(thing->CurSector, &map.sector(1));
		FRenderViewpoint vp;
		vp.Pos = DVector3(32, 64, 41);
		vp.sector = &map.sector(0);
		const double radiusBound = 1 - 16.0 / 192;
		struct Case
		{
			const char *what;
			float z1, z2;
			float bias;
			bool noLimit;
			int waterlevel;
			double floorclip;
			double f; // worked out by hand
		};
		const Case cases[] = {
		    // Bottom 16, top 72: inside both rooms' planes.
		    {"inside", 72, 16, 0.6f, false, 0, 0, 1},
		    // Sunk to -20: the lower floor (the eye's, 41 below it) over 61 down to the bottom.
		    {"sunk, radius bound", 36, -20, 0.6f, false, 0, 0, radiusBound},
		    {"sunk, no bound", 36, -20, 0.6f, true, 0, 0, 41.0 / 61},
		    {"sunk, bias above", 36, -20, 0.8f, true, 0, 0, 0.8},
		    // The thing's floor less its floor clip (16 - 30) lies under the eye's.
		    {"sunk with floor clip", 36, -20, 0.3f, true, 0, 30, 55.0 / 61},
		    // Deep down: 41 over 241; the bias is clamped to 0.3 below and 1 above.
		    {"deep, bias clamped up", -144, -200, 0.1f, true, 0, 0, 0.3},
		    {"deep, bias clamped down", -144, -200, 2.0f, true, 0, 0, 1},
		    // Tall: the thing's ceiling (96, 55 over the eye) over 159 up to the top.
		    {"tall", 200, 16, 0.3f, true, 0, 0, 55.0 / 159},
		    {"tall, bias above", 200, 16, 0.6f, true, 0, 0, 0.6},
		    {"sunk, feet in water", 36, -20, 0.3f, true, 1, 0, 1},
		    {"sunk, waist in water", 36, -20, 0.3f, true, 2, 0, 1},
		    {"sunk, under water", 36, -20, 0.3f, true, 3, 0, 41.0 / 61},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.what);
			*r_spriteclipanamorphicminbias = c.bias;
			*r_debug_nolimitanamorphoses = c.noLimit;
			thing->waterlevel = c.waterlevel;
			thing->Floorclip = c.floorclip;
			HWSpritePiece p;
			p.x = 224, p.y = 64, p.z = 16;
			p.x1 = 224, p.y1 = 72, p.x2 = 224, p.y2 = 56;
			p.z1 = c.z1, p.z2 = c.z2;
			HW_PerspectiveClipSprite(p, thing, vp);
			const auto moved = [&](double corner, double eye) { return corner * c.f + eye * (1 - c.f); };
			EXPECT_NEAR(p.x1, moved(224, 32), 1e-3);
			EXPECT_NEAR(p.y1, moved(72, 64), 1e-3);
			EXPECT_NEAR(p.z1, moved(c.z1, 41), 1e-3);
			EXPECT_NEAR(p.x2, moved(224, 32), 1e-3);
			EXPECT_NEAR(p.y2, moved(56, 64), 1e-3);
			EXPECT_NEAR(p.z2, moved(c.z2, 41), 1e-3);
			// The origin stays where the thing stands.
			EXPECT_EQ(p.x, 224);
			EXPECT_EQ(p.z, 16);
		}
		*r_spriteclipanamorphicminbias = 0.6f;
		*r_debug_nolimitanamorphoses = false;
	}
} // namespace
