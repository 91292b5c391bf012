// Dynamic lights on floors and ceilings in the software view: a light over the floor of a room
// the test writes brightens the floor around it and nowhere else. The model is a pinhole camera:
// each pixel's ray meets the floor at a point, and only points within the light's reach (twice
// its radius) may change; the ones well inside it must.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "simulation/actors/lightsources.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/sectiontable.h"
#include "presentation/swrenderer/scene.h"
#include "presentation/swrenderer/scenecontext.h"
#include "udmfscene.h"

EXTERN_CVAR(Bool, r_dynlights);
EXTERN_CVAR(Bool, tilt);

namespace
{
	// One room, 512 square, floor 0, ceiling 128, dim so that a light shows.
	std::string RoomMap()
	{
		return "namespace = \"Korva\";\n"
		       "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 512.0; }\n"
		       "vertex { x = 512.0; y = 512.0; } vertex { x = 512.0; y = 0.0; }\n"
		       "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR4_8\"; "
		       "textureceiling = \"CEIL3_5\"; lightlevel = 96; }\n"
		       "sidedef { sector = 0; texturemiddle = \"STARTAN3\"; }\n"
		       "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 2; v2 = 3; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }\n";
	}

	class PlaneLights : public ::testing::Test
	{
	protected:
		static inline testsupport::FEngineStart Engine;
		static inline FLevelLocals *Level = nullptr;

		static void SetUpTestSuite() { Level = udmfscene::Load(Engine, RoomMap()); }
		static void TearDownTestSuite() { udmfscene::Free(Engine, Level); }

		void SetUp() override
		{
			TARVEX_REQUIRE(Level != nullptr && Level->sectors.Size() == 1, "Freedoom WADs not downloaded");
			Light.Active = true;
			Light.CurrentRadius = 40;
			Light.Args = Args;
			Light.LightFlags = &Flags;
			Node.light = &Light;
		}
		void TearDown() override
		{
			Attach(false);
			r_dynlights->SetValue("1");
			tilt->SetValue("0");
			r_scene_multithreaded->SetValue("1");
		}

		// The light joins (or leaves) the light lists of every section of the room.
		void Attach(bool on)
		{
			for (Subsector &sub : Level->subsectors)
				if (sub.section != nullptr) sub.section->lighthead = on ? &Node : nullptr;
		}

		std::vector<uint8_t> Draw(RenderScene &scene, DCanvas &canvas, int threads = 1)
		{
			return udmfscene::Draw(Level, scene, canvas, Eye, 0, threads);
		}

		// Where the ray through the centre of pixel (x, y) meets the floor, for the eye looking
		// east over a 90-degree field; false for rows at or above the horizon.
		bool FloorPoint(int x, int y, DVector2 &at) const
		{
			const double down = (y + 0.5 - 100) / 160, right = (x + 0.5 - 160) / 160;
			if (down <= 0) return false;
			const double t = Eye.Z / down;
			at = DVector2(Eye.X + t, Eye.Y - right * t);
			return true;
		}

		const DVector3 Eye{100, 256, 41};
		int32_t Args[5] = {255, 64, 32, 0, 0};
		int32_t Flags = 0;
		FLightSource Light;
		FLightNode Node;
	};

	TEST_F(PlaneLights, ALightBrightensTheFloorWithinItsReachOnly)
	{
		RenderScene scene;
		const DVector3 at(300, 256, 16);
		const double reach = 2 * 40;
		for (const char *sloped : {"0", "1"})
			for (bool bgra : {false, true})
			{
				SCOPED_TRACE(std::string(bgra ? "true colour" : "8-bit") + " tilt " + sloped);
				tilt->SetValue(sloped);
				DCanvas canvas(320, 200, bgra);
				const size_t bytes = bgra ? 4 : 1;
				const std::vector<uint8_t> dark = Draw(scene, canvas);
				Light.Pos = at;
				Attach(true);
				const std::vector<uint8_t> lit = Draw(scene, canvas);
				size_t changed = 0, strayed = 0, core = 0, coreLit = 0;
				for (int y = 0; y < 200; y++)
					for (int x = 0; x < 320; x++)
					{
						const size_t i = (size_t(y) * 320 + size_t(x)) * bytes;
						const bool differs =
						    !std::equal(dark.begin() + ptrdiff_t(i), dark.begin() + ptrdiff_t(i + bytes),
						                lit.begin() + ptrdiff_t(i));
						DVector2 p;
						const bool floor = FloorPoint(x, y, p);
						const double d = floor ? std::sqrt((p.X - at.X) * (p.X - at.X) +
						                                   (p.Y - at.Y) * (p.Y - at.Y) + at.Z * at.Z)
						                       : 1e9;
						changed += differs;
						strayed += differs && d > reach * 1.05;
						if (d < reach / 2)
						{
							core++;
							coreLit += differs;
						}
					}
				EXPECT_GT(core, 200u);
				EXPECT_EQ(strayed, 0u) << "of " << changed << " changed pixels";
				EXPECT_GE(coreLit * 100, core * 95) << coreLit << " of " << core;
				EXPECT_TRUE(Draw(scene, canvas, 3) == lit) << "on 3 threads";
				// A light under the floor is behind it; with lights off nothing is lit.
				Light.Pos = DVector3(at.X, at.Y, -16);
				EXPECT_TRUE(Draw(scene, canvas) == dark) << "a light below the floor";
				Light.Pos = at;
				r_dynlights->SetValue("0");
				EXPECT_TRUE(Draw(scene, canvas) == dark) << "r_dynlights 0";
				// A lightmapped level's lights are drawn whatever the switch says.
				Level->lightmapsEnabled = 1;
				const bool lightmappedLit = Draw(scene, canvas) == lit;
				Level->lightmapsEnabled = 0;
				EXPECT_TRUE(lightmappedLit) << "r_dynlights 0 on a lightmapped level";
				r_dynlights->SetValue("1");
				Attach(false);
			}
	}
} // namespace
