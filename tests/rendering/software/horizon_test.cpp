// A horizon line (special 9) in the software view: the wall it stands for is not drawn; the
// ceiling runs on above it and the floor below it up to the view's centre row, as if the room
// went on for ever. The view is drawn through an identity light table, so each pixel is a texel.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "presentation/swrenderer/colormaps.h"
#include "blockmaptest_helpers.h"
#include "udmfscene.h"

namespace
{
	// One room, 512 square; the east line carries the horizon special when `horizon` is set.
	std::string RoomMap(bool horizon)
	{
		return std::string("namespace = \"Korva\";\n"
		                   "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 512.0; }\n"
		                   "vertex { x = 512.0; y = 512.0; } vertex { x = 512.0; y = 0.0; }\n"
		                   "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR4_8\"; "
		                   "textureceiling = \"CEIL3_5\"; lightlevel = 192; }\n"
		                   "sidedef { sector = 0; texturemiddle = \"STARTAN3\"; }\n"
		                   "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }\n"
		                   "linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }\n"
		                   "linedef { v1 = 2; v2 = 3; sidefront = 0; blocking = true; ") +
		       (horizon ? "special = 9; " : "") +
		       "}\n"
		       "linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }\n";
	}

	std::set<uint8_t> Texels(const char *name, ETextureUse use)
	{
		std::set<uint8_t> out;
		FGameTexture *game = TexMan.GetGameTexture(TexMan.CheckForTexture(name, use));
		if (game == nullptr) return out;
		const std::vector<uint8_t> pixels = game->GetTexture()->GetPalettedPixels(false);
		out.insert(pixels.begin(), pixels.end());
		return out;
	}

	TEST(HorizonLine, TheFloorAndCeilingRunToTheCentreRowWhereTheWallWouldBe)
	{
		uint8_t rows[32 * 256];
		for (int r = 0; r < 32; r++)
			for (int i = 0; i < 256; i++)
				rows[r * 256 + i] = uint8_t(i);
		FLightColormap identity;
		identity.Maps = rows;
		std::vector<uint8_t> pictures[2];
		for (bool horizon : {false, true})
		{
			testsupport::FEngineStart engine;
			FLevelLocals *level = udmfscene::Load(engine, RoomMap(horizon));
			TARVEX_REQUIRE(level != nullptr, "Freedoom WADs not downloaded");
			RenderScene scene;
			DCanvas canvas(320, 200, false);
			ViewerLight.FixedColormap = &identity;
			pictures[horizon] = udmfscene::Draw(level, scene, canvas, DVector3(64, 256, 64), 0, 3);
			ViewerLight.FixedColormap = nullptr;
			udmfscene::Free(engine, level);
		}
		const std::set<uint8_t> floor = Texels("FLOOR4_8", ETextureUse::Flat);
		const std::set<uint8_t> ceiling = Texels("CEIL3_5", ETextureUse::Flat);
		ASSERT_FALSE(floor.empty());
		ASSERT_FALSE(ceiling.empty());
		// The east wall covers columns 160 +- 91 (448 ahead, 256 to each side) and 192 x 64 / 448,
		// about 27 rows, above and below the centre row (the wall is 128 high, the eye at 64):
		// those are the wall's without the special and the planes' with it.
		int wallRows = 0, planeRows = 0, changed = 0;
		for (int x = 100; x < 220; x++)
			for (int y = 80; y < 120; y++)
			{
				const size_t i = size_t(y) * 320 + size_t(x);
				changed += pictures[0][i] != pictures[1][i];
				wallRows++;
				const std::set<uint8_t> &plane = y < 100 ? ceiling : floor;
				planeRows += plane.count(pictures[1][i]) > 0;
			}
		EXPECT_GT(changed, wallRows / 2);
		EXPECT_EQ(planeRows, wallRows);
		// Outside those columns and rows the two pictures agree: only the wall went.
		size_t elsewhere = 0;
		for (int y = 0; y < 200; y++)
			for (int x = 0; x < 320; x++)
				if ((x < 68 || x >= 252 || y < 70 || y >= 130) &&
				    pictures[0][size_t(y) * 320 + size_t(x)] != pictures[1][size_t(y) * 320 + size_t(x)])
					elsewhere++;
		EXPECT_EQ(elsewhere, 0u);
	}

	// Looking up or down moves the centre row off a whole row. The horizon stands for a wall at
	// infinite depth, whose floor and ceiling edges round to the nearest row like every far edge,
	// so the last ceiling row is the one above the rounded centre row.
	TEST(HorizonLine, UnderAPitchTheCeilingReachesTheRowAboveTheRoundedCentre)
	{
		testsupport::FEngineStart engine;
		// A ceiling of colours the floor does not have, so that every row tells which plane it is.
		std::string map = RoomMap(true);
		map.replace(map.find("CEIL3_5"), 7, "NUKAGE1");
		FLevelLocals *level = udmfscene::Load(engine, map);
		TARVEX_REQUIRE(level != nullptr, "Freedoom WADs not downloaded");
		// Only its presence matters: a view without a camera ignores the pitch.
		AActor *camera = blockmaptest::PlaceActor(*level, 64, 256, 16);
		std::set<uint8_t> floor = Texels("FLOOR4_8", ETextureUse::Flat);
		std::set<uint8_t> ceiling = Texels("NUKAGE1", ETextureUse::Flat);
		std::set<uint8_t> floorOnly, ceilingOnly;
		for (uint8_t t : floor)
			if (!ceiling.count(t)) floorOnly.insert(t);
		for (uint8_t t : ceiling)
			if (!floor.count(t)) ceilingOnly.insert(t);
		ASSERT_FALSE(floorOnly.empty());
		ASSERT_FALSE(ceilingOnly.empty());

		RenderScene scene;
		DCanvas canvas(320, 200, false);
		SceneViewport &vp = *scene.MainContext().Viewport;
		r_scene_multithreaded->SetValue("1");
		int tested = 0;
		for (double pitch = -10; pitch <= 10; pitch += 0.25)
		{
			vp.Target = &canvas;
			vp.RenderingToTexture = true;
			R_SetViewWindow(vp.Viewpoint, vp.ViewWindow, 12, 320, 200, 200, true);
			vp.Viewpoint.Pos = DVector3(64, 256, 64);
			vp.Viewpoint.Yaw = 0;
			vp.Viewpoint.Pitch = pitch;
			vp.Viewpoint.TicFrac = 1;
			vp.Viewpoint.ViewLevel = level;
			vp.Viewpoint.ViewActor = camera;
			vp.Viewpoint.sector = level->PointInSector(64, 256);
			R_UpdateAngleTerms(vp.Viewpoint, vp.ViewWindow);
			vp.ConfigureForView(level, *scene.MainContext().Light, 320, 200, vp.ViewWindow.AspectRatio);
			vp.ApplyPitch();
			const double fraction = vp.ScreenCenterY - std::floor(vp.ScreenCenterY);
			if (fraction < 0.6 || fraction > 0.9) continue;
			const int centre = int(std::floor(vp.ScreenCenterY)) + 1;
			if (centre < 20 || centre > 180) continue;
			ViewerLight.FixedColormap = udmfscene::IdentityLight();
			scene.RenderSlices(level);
			ViewerLight.FixedColormap = nullptr;
			int above = 0, aboveFloor = 0, at = 0, atCeiling = 0;
			for (int x = 110; x < 210; x++)
			{
				const uint8_t up = canvas.GetPixels()[size_t(centre - 1) * canvas.GetPitch() + x];
				const uint8_t down = canvas.GetPixels()[size_t(centre) * canvas.GetPitch() + x];
				above += ceilingOnly.count(up) > 0;
				aboveFloor += floorOnly.count(up) > 0;
				at += floorOnly.count(down) > 0;
				atCeiling += ceilingOnly.count(down) > 0;
			}
			EXPECT_GT(above, 0) << "pitch " << pitch << ", centre " << vp.ScreenCenterY;
			EXPECT_EQ(aboveFloor, 0) << "pitch " << pitch << ", centre " << vp.ScreenCenterY;
			EXPECT_GT(at, 0) << "pitch " << pitch << ", centre " << vp.ScreenCenterY;
			EXPECT_EQ(atCeiling, 0) << "pitch " << pitch << ", centre " << vp.ScreenCenterY;
			tested++;
		}
		vp.Viewpoint.ViewActor = nullptr;
		EXPECT_GT(tested, 2);
		udmfscene::Free(engine, level);
	}
} // namespace
