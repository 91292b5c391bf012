// The opaque pass over every map of the three Freedoom WADs: from each map's first start
// (FreeDM's first deathmatch start) at eight yaws the walk meets no bad subsector, and one
// thread and three record the same walls over the same columns.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <tuple>

#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/statusbar/viewwindow.h"
#include "freedoommaps.h"
#include "simulation/records/levellocals.h"
#include "presentation/swrenderer/bsppass.h"
#include "presentation/swrenderer/scene.h"
#include "presentation/swrenderer/viewport.h"

EXTERN_CVAR(Int, r_scene_multithreaded);
EXTERN_CVAR(Int, r_multithreaded);

namespace
{
	using Record = std::tuple<int, int, bool>;
	std::mutex WalkMutex;
	std::set<Record> Walked;

	void Record_(SceneThreadContext *, const Seg *seg, int x1, int x2, bool solid)
	{
		std::lock_guard<std::mutex> lock(WalkMutex);
		for (int x = x1; x < x2; x++)
			Walked.emplace(seg->Index(), x, solid);
	}

	std::set<Record> Walk(RenderScene &scene, DCanvas &canvas, FLevelLocals &level, const DVector3 &eye,
	                      double yaw, int threads)
	{
		r_scene_multithreaded->SetValue(std::to_string(threads).c_str());
		Walked.clear();
		SceneViewport &vp = *scene.MainContext().Viewport;
		vp.Target = &canvas;
		vp.RenderingToTexture = true;
		R_SetViewWindow(vp.Viewpoint, vp.ViewWindow, 12, 320, 200, 200, true);
		vp.Viewpoint.Pos = eye;
		vp.Viewpoint.Yaw = yaw;
		vp.Viewpoint.ViewLevel = &level;
		vp.Viewpoint.sector = level.PointInSector(eye.X, eye.Y);
		R_UpdateAngleTerms(vp.Viewpoint, vp.ViewWindow);
		vp.ConfigureForView(&level, *scene.MainContext().Light, 320, 200, vp.ViewWindow.AspectRatio);
		vp.ApplyPitch();
		scene.RenderSlices(&level);
		return Walked;
	}

	int32_t Read32(const std::string &b, size_t at)
	{
		return int32_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 |
		               uint32_t(uint8_t(b[at + 3])) << 24);
	}
	int16_t Read16(const std::string &b, size_t at)
	{
		return int16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
	}

	// The first thing of `type` in the map's THINGS lump, read from the WAD's own bytes (Doom
	// format: x, y, angle, type, flags as 16-bit numbers): x, y and angle; false when none.
	bool FindStart(const std::string &wad, const std::string &label, int type, DVector3 &out)
	{
		const int32_t count = Read32(wad, 4), dir = Read32(wad, 8);
		for (int32_t i = 0; i + 1 < count; i++)
		{
			const size_t entry = size_t(dir) + 16 * size_t(i);
			if (wad.compare(entry + 8, label.size(), label) != 0 ||
			    (label.size() < 8 && wad[entry + 8 + label.size()] != 0))
				continue;
			const size_t things = entry + 16;
			const int32_t pos = Read32(wad, things), size = Read32(wad, things + 4);
			for (int32_t t = 0; t + 10 <= size; t += 10)
				if (Read16(wad, size_t(pos + t + 6)) == type)
				{
					out = DVector3(Read16(wad, size_t(pos + t)), Read16(wad, size_t(pos + t + 2)),
					               Read16(wad, size_t(pos + t + 4)));
					return true;
				}
			return false;
		}
		return false;
	}

	TEST(FreedoomWalk, EveryStartAtEightYawsWalksAlikeOnOneAndThreeThreads)
	{
		maptest::EnsureCVars();
		int maps = 0;
		RenderScene scene;
		DCanvas canvas(320, 200, false);
		SWRenderLine::RangeHook = Record_;
		r_multithreaded->SetValue("1");
		worldtest::ForEachFreedoomMap(
		    maps,
		    [&](const std::string &file, const std::string &wad, const std::string &label,
		        FLevelLocals &level, const std::string &)
		    {
			    DVector3 start;
			    // FreeDM's maps start deathmatch players only.
			    ASSERT_TRUE(FindStart(wad, label, file == "freedm.wad" ? 11 : 1, start));
			    Sector *sector = level.PointInSector(start.X, start.Y);
			    ASSERT_NE(sector, nullptr);
			    const DVector3 eye(start.X, start.Y, sector->floorplane.ZatPoint(start.X, start.Y) + 41);
			    for (int k = 0; k < 8; k++)
			    {
				    const double yaw = start.Z + 45.0 * k;
				    const std::set<Record> one = Walk(scene, canvas, level, eye, yaw, 0);
				    EXPECT_FALSE(one.empty()) << yaw;
				    EXPECT_EQ(Walk(scene, canvas, level, eye, yaw, 3), one) << yaw;
			    }
		    });
		SWRenderLine::RangeHook = nullptr;
		r_scene_multithreaded->SetValue("1");
		ViewWindowWidth = ViewWindowHeight = 0;
		EXPECT_EQ(maps, 100);
	}
} // namespace
