// The light records the hardware view hands to the scene shaders: which list a light goes to,
// its radius, colour, shadow value and spot fields, and the plane test that keeps lights off
// walls and flats they cannot reach. No device is needed: the lists are plain memory.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "simulation/actors/lightsources.h"
#include "framework/platform/framebuffer.h"
#include "framework/rendering/shadowmap.h"
#include "simulation/records/levellocals.h"
#include "presentation/hwrenderer/dynlights.h"
#include "declaredcvars.h"

namespace
{
	// A light of its own storage, as the world's lights point into their owner's fields.
	struct FTestLight
	{
		int32_t args[5] = {255, 128, 0, 32, 0};
		int32_t flags = 0;
		double linearity = 2.5, softness = 6;
		FLightSource light;
		FTestLight()
		{
			light.Args = args;
			light.LightFlags = &flags;
			light.Linearity = &linearity;
			light.SoftShadowRadius = &softness;
			light.Pos = DVector3(10, 20, 30);
			light.CurrentRadius = 32;
			light.SizeFactor = LightSizeFactor(32);
			light.Active = true;
		}
	};

	TEST(HWDynLightList, EachLightsRecordCarriesItsListRadiusColourAndShadowValue)
	{
		const struct
		{
			const char *what;
			int32_t flags;
			bool active, forceAttenuate;
			int subList;
			float radius, shadow;
			float colour[3];
		} cases[] = {
		    {"normal", 0, true, false, 0, 64, 1025, {1, 128.0f / 255, 0}},
		    {"inactive", 0, false, false, 0, 0, 1025, {1, 128.0f / 255, 0}},
		    {"attenuated by its flag", 0x8, true, false, 0, 64, -1025, {1, 128.0f / 255, 0}},
		    {"attenuated by the caller", 0, true, true, 0, 64, -1025, {1, 128.0f / 255, 0}},
		    {"additive", 0x2, true, false, 2, 64, 1025, {0.2f, 0.2f * 128 / 255, 0}},
		    // Subtractive wins over additive; the 0.2 comes before the inversion.
		    {"additive and subtractive", 0x3, true, false, 1, 64, 1025, {0, 0, 0}},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.what);
			FTestLight t;
			t.flags = c.flags;
			t.light.Active = c.active;
			FDynLightList list;
			list.AppendLight(0, &t.light, c.forceAttenuate);
			for (int i = 0; i < 3; i++)
				ASSERT_EQ(list.arrays[i].size(), i == c.subList ? 16u : 0u) << i;
			const std::vector<float> &r = list.arrays[c.subList];
			// Position in x, height, y order, never moved within one portal group.
			EXPECT_EQ(r[0], 10);
			EXPECT_EQ(r[1], 30);
			EXPECT_EQ(r[2], 20);
			EXPECT_EQ(r[3], c.radius);
			EXPECT_EQ(r[7], c.shadow);
			if (c.subList == 1)
			{
				// The inverted colour: the length of the colour less each channel.
				const float r0 = 0.2f * 0.003921569f * 255, g0 = 0.2f * 0.003921569f * 128;
				const float L = std::sqrt(r0 * r0 + g0 * g0);
				EXPECT_NEAR(r[4], L - r0, 1e-6);
				EXPECT_NEAR(r[5], L - g0, 1e-6);
				EXPECT_NEAR(r[6], L, 1e-6);
			}
			else
				for (int i = 0; i < 3; i++)
					EXPECT_NEAR(r[4 + i], c.colour[i], 1e-6) << i;
			for (int i : {8, 9, 10, 12, 13})
				EXPECT_EQ(r[size_t(i)], 0) << "no spot data at " << i;
			EXPECT_EQ(r[11], 1) << "linearity clamped to 0..1";
			EXPECT_EQ(r[14], 6);
			EXPECT_NEAR(r[15], 64.0f * 64 / 10, 1e-3);
		}
	}

	TEST(HWDynLightList, AnotherPortalGroupsLightIsShiftedInXAndYOnly)
	{
		FLevelLocals level;
		level.Displacements.Create(2);
		level.Displacements.At(1, 0).offset = DVector2(100, -50);
		Sector sector;
		sector.PortalGroup = 1;
		FTestLight t;
		t.light.Level = &level;
		t.light.Sector = &sector;
		FDynLightList list;
		list.AppendLight(0, &t.light, false);
		ASSERT_EQ(list.arrays[0].size(), 16u);
		EXPECT_EQ(list.arrays[0][0], 110);
		EXPECT_EQ(list.arrays[0][1], 30);
		EXPECT_EQ(list.arrays[0][2], -30);
		list.Clear();
		list.AppendLight(1, &t.light, false);
		EXPECT_EQ(list.arrays[0][0], 10) << "the light's own group";
	}

	// A tree of one line, enough for the shadow map to say it holds the level's.
	class FOneLineTree : public hwrenderer::LevelAABBTree
	{
	public:
		FOneLineTree() { BuildFromLines({{0, 0, 10, 0}}); }
		bool Update() override { return false; }
	};

	TEST(HWDynLightList, WhileTheShadowMapHoldsATreeEachLightCarriesItsOwnRowPlusOne)
	{
		testsupport::RegisterDeclaredCVarsOnce();
		DDummyFrameBuffer device;
		ShadowMap map(&device);
		device.shadowMap = &map;
		DFrameBuffer *const oldDevice = RenderDevice;
		RenderDevice = &device;
		FOneLineTree tree;
		FLevelLocals level;
		level.Displacements.Create(2);
		level.Displacements.At(1, 0).offset = DVector2(100, -50);
		Sector near, far;
		far.PortalGroup = 1;
		const struct
		{
			const char *what;
			bool tree;
			int32_t slot, flags;
			Sector *sector;
			float shadow;
		} cases[] = {
		    {"the first slot", true, 0, 0, &near, 1},
		    {"another slot", true, 5, 0, &near, 6},
		    {"attenuated", true, 5, 0x8, &near, -6},
		    {"the last slot", true, 1023, 0, &near, 1024},
		    {"without a slot", true, 1024, 0, &near, 1025},
		    {"no tree", false, 5, 0, &near, 1025},
		    {"no tree, attenuated", false, 5, 0x8, &near, -1025},
		    // Its row was cast where it stands, not where the portal shows it.
		    {"shifted from another portal group", true, 5, 0, &far, 1025},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.what);
			map.SetTree(c.tree ? &tree : nullptr);
			FTestLight t;
			t.flags = c.flags;
			t.light.ShadowmapIndex = c.slot;
			t.light.Level = &level;
			t.light.Sector = c.sector;
			FDynLightList list;
			list.AppendLight(0, &t.light, false);
			ASSERT_EQ(list.arrays[0].size(), 16u);
			EXPECT_EQ(list.arrays[0][7], c.shadow);
		}
		// Two lights side by side keep their own rows, through the plane test too.
		map.SetTree(&tree);
		FTestLight a, b;
		a.light.ShadowmapIndex = 2;
		b.light.ShadowmapIndex = 9;
		const float floor[4] = {0, 1, 0, 0};
		FDynLightList list;
		ASSERT_TRUE(list.AppendPlaneLight(0, floor, &a.light, false));
		ASSERT_TRUE(list.AppendPlaneLight(0, floor, &b.light, false));
		ASSERT_EQ(list.arrays[0].size(), 32u);
		EXPECT_EQ(list.arrays[0][7], 3);
		EXPECT_EQ(list.arrays[0][16 + 7], 10);
		map.SetTree(nullptr);
		device.shadowMap = nullptr;
		RenderDevice = oldDevice;
	}

	TEST(HWDynLightList, APlaneTakesALightWhoseDoubledRadiusReachesItExactlyButNotFurther)
	{
		// The floor at height 0 seen from above: (0, 1, 0, 0) in x, height, y order.
		const float floor[4] = {0, 1, 0, 0};
		const struct
		{
			const char *what;
			double height;
			bool active, frontOnly, taken;
		} cases[] = {
		    {"inside", 30, true, false, true},
		    {"at the doubled radius", 64, true, false, true},
		    {"past it", 64.5, true, false, false},
		    {"behind, both sides", -30, true, false, true},
		    {"behind, front only", -30, true, true, false},
		    {"inactive", 30, false, false, false},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.what);
			FTestLight t;
			t.light.Pos.Z = c.height;
			t.light.Active = c.active;
			FDynLightList list;
			EXPECT_EQ(list.AppendPlaneLight(0, floor, &t.light, c.frontOnly), c.taken);
			EXPECT_EQ(list.arrays[0].size(), c.taken ? 16u : 0u);
		}
	}

	TEST(HWDynLightList, TheSunStandsFarAlongItsWayAttenuatedWithoutShadowSlot)
	{
		FDynLightList list;
		const float way[3] = {0, 0.6f, 0.8f}, colour[3] = {1, 0.9f, 0.8f}, base[3] = {10, 20, 30};
		list.AppendSunLight(0, way, colour, base);
		ASSERT_EQ(list.arrays[0].size(), 16u);
		const std::vector<float> &r = list.arrays[0];
		EXPECT_EQ(r[0], 10);
		EXPECT_EQ(r[1], 30 + 0.8f * 100000);
		EXPECT_EQ(r[2], 20 + 0.6f * 100000);
		EXPECT_EQ(r[3], 1e8f);
		EXPECT_EQ(r[4], 1);
		EXPECT_EQ(r[7], -1025);
		EXPECT_EQ(r[15], 1500);
	}

	TEST(HWDynLightList, ASpotLightWhoseOwnerIsGoneShinesAllRoundWithoutSpotData)
	{
		FTestLight t;
		t.flags = 0x40;
		double inner = 10, outer = 30;
		t.light.SpotInner = &inner;
		t.light.SpotOuter = &outer;
		FDynLightList list;
		// Without an owner the facing is unknown: the light shines all round, without spot data.
		list.AppendLight(0, &t.light, false);
		ASSERT_EQ(list.arrays[0].size(), 16u);
		EXPECT_EQ(list.arrays[0][3], 64);
		EXPECT_EQ(list.arrays[0][12], 0);
	}

	TEST(HWLightColorAtPoint, ALightFallsOffOverItsDoubledRadiusAndSubtractiveOnesTakeAway)
	{
		FTestLight t;
		t.args[1] = 0;
		FLightNode node;
		node.light = &t.light;
		float out[3];
		// Half the doubled radius away: half the colour.
		HW_LightColorAtPoint(nullptr, &node, 0, out, 10 + 32, 20, 30);
		EXPECT_NEAR(out[0], 0.5f, 1e-6);
		EXPECT_EQ(out[1], 0);
		HW_LightColorAtPoint(nullptr, &node, 0, out, 10 + 64, 20, 30);
		EXPECT_EQ(out[0], 0) << "nothing at the doubled radius";
		t.flags = 0x1;
		HW_LightColorAtPoint(nullptr, &node, 0, out, 10, 20, 30);
		EXPECT_NEAR(out[0], 0, 1e-6) << "red less its own length";
		t.args[2] = 255;
		HW_LightColorAtPoint(nullptr, &node, 0, out, 10, 20, 30);
		EXPECT_LT(out[0], 0);
		EXPECT_LT(out[2], 0);
		t.flags = 0x20;
		HW_LightColorAtPoint(nullptr, &node, 0, out, 10, 20, 30);
		EXPECT_EQ(out[0], 0) << "a light that lights no actors";
	}

	// A light whose walk met a wall lights a point only where the shadow map's lines let it
	// through; one that met none is not tested, and without a tree nothing is hidden.
	TEST(HWLightColorAtPoint, ALightBehindAShadowMapLineLightsNothingThere)
	{
		testsupport::RegisterDeclaredCVarsOnce();
		DDummyFrameBuffer device;
		ShadowMap map(&device);
		device.shadowMap = &map;
		DFrameBuffer *const oldDevice = RenderDevice;
		RenderDevice = &device;
		FOneLineTree tree;
		FTestLight t;
		t.light.Pos = DVector3(5, -10, 30);
		FLightNode node;
		node.light = &t.light;
		const struct
		{
			const char *what;
			bool walled, tree;
			double y;
			bool lit;
		} cases[] = {
		    {"across the line", true, true, 10, false},
		    {"on the light's side", true, true, -20, true},
		    {"a light that met no wall", false, true, 10, true},
		    {"no tree", true, false, 10, true},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.what);
			t.light.Shadowmapped = c.walled;
			map.SetTree(c.tree ? &tree : nullptr);
			float out[3];
			HW_LightColorAtPoint(nullptr, &node, 0, out, 5, c.y, 30);
			EXPECT_EQ(out[0] > 0, c.lit);
		}
		map.SetTree(nullptr);
		device.shadowMap = nullptr;
		RenderDevice = oldDevice;
	}
} // namespace
