// A level from a UDMF text map a test writes, loaded over freedoom2's textures, and the software
// view of it drawn into a canvas: what the scene tests on their own fixtures share.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/services/gamedefinitionservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/maploading/xlat.h"
#include "simulation/records/levellocals.h"
#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/drawers.h"
#include "presentation/swrenderer/scene.h"
#include "presentation/swrenderer/scenecontext.h"
#include "presentation/swrenderer/swrenderer.h"
#include "presentation/swrenderer/viewport.h"
#include "presentation/renderview/skysetup.h"
#include "presentation/renderview/viewsetup.h"
#include "enginestart.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "worldtest_helpers.h"

EXTERN_CVAR(Int, r_scene_multithreaded);

namespace udmfscene
{
	// The level of a text map, or null when freedoom2.wad is not there, brought up by `engine`
	// (whose Stop, through Free, lets it go). `services` runs before the level loads (for what its
	// things need).
	template <class Services>
	FLevelLocals *Load(testsupport::FEngineStart &engine, const std::string &textmap, Services services)
	{
		if (!testsupport::HaveFreedoom2()) return nullptr;
		engine.StartLevelServices();
		services();
		if (!engine.MountWithFreedoom2({engine.WriteTextMap("scene.wad", textmap)})) return nullptr;
		engine.ReadTextures();
		swrenderer::InitDrawerColorTables();
		R_InitSoftwareRenderer();
		FLevelLocals *level = engine.LoadMap("MAP01");
		engine.SetSky("SKY1");
		return level;
	}
	inline FLevelLocals *Load(testsupport::FEngineStart &engine, const std::string &textmap)
	{
		return Load(engine, textmap, [] {});
	}

	// The renderer's tables stay: suites that follow in the same program draw with the textures
	// loaded here and expect light tables beside them.
	inline void Free(testsupport::FEngineStart &engine, FLevelLocals *&level)
	{
		engine.Stop();
		level = nullptr;
	}

	// The view from an eye (absolute height) at a yaw on `threads` render threads, as the
	// canvas's bytes row by row.
	inline std::vector<uint8_t> Draw(FLevelLocals *level, RenderScene &scene, DCanvas &canvas,
	                                 const DVector3 &eye, double yaw, int threads = 1)
	{
		r_scene_multithreaded->SetValue(std::to_string(threads).c_str());
		SceneViewport &vp = *scene.MainContext().Viewport;
		vp.Target = &canvas;
		vp.RenderingToTexture = true;
		R_SetViewWindow(vp.Viewpoint, vp.ViewWindow, 12, canvas.GetWidth(), canvas.GetHeight(),
		                canvas.GetHeight(), true);
		vp.Viewpoint.Pos = eye;
		vp.Viewpoint.Yaw = yaw;
		vp.Viewpoint.Pitch = 0;
		vp.Viewpoint.TicFrac = 1;
		vp.Viewpoint.ViewLevel = level;
		vp.Viewpoint.sector = level->PointInSector(eye.X, eye.Y);
		R_UpdateAngleTerms(vp.Viewpoint, vp.ViewWindow);
		vp.ConfigureForView(level, *scene.MainContext().Light, canvas.GetWidth(), canvas.GetHeight(),
		                    vp.ViewWindow.AspectRatio);
		vp.ApplyPitch();
		scene.RenderSlices(level);
		const size_t bytes = canvas.IsBgra() ? 4 : 1;
		std::vector<uint8_t> out;
		for (int y = 0; y < canvas.GetHeight(); y++)
		{
			const uint8_t *row = canvas.GetPixels() + size_t(y) * size_t(canvas.GetPitch()) * bytes;
			out.insert(out.end(), row, row + size_t(canvas.GetWidth()) * bytes);
		}
		return out;
	}

	// The share of bytes two pictures have alike.
	inline double Alike(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
	{
		size_t same = 0;
		for (size_t i = 0; i < a.size() && i < b.size(); i++)
			same += a[i] == b[i];
		return a.empty() ? 0 : double(same) / double(a.size());
	}
	// One room, 512 square, light 192, STARTAN3 walls; the east wall (v1 at 512, 512), which a
	// view from the west faces, on a sidedef of its own for a test to give another texture.
	inline std::string EastWallRoom()
	{
		return "namespace = \"Korva\";\n"
		       "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 512.0; }\n"
		       "vertex { x = 512.0; y = 512.0; } vertex { x = 512.0; y = 0.0; }\n"
		       "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR4_8\"; "
		       "textureceiling = \"CEIL3_5\"; lightlevel = 192; }\n"
		       "sidedef { sector = 0; texturemiddle = \"STARTAN3\"; }\n"
		       "sidedef { sector = 0; texturemiddle = \"STARTAN3\"; }\n"
		       "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 2; v2 = 3; sidefront = 1; blocking = true; }\n"
		       "linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }\n";
	}

	// A light table whose every row is the identity: 8-bit pixels drawn through it (as the
	// viewer's fixed colormap) are the texels themselves.
	inline FLightColormap *IdentityLight()
	{
		static uint8_t rows[32 * 256];
		static FLightColormap table;
		for (int r = 0; r < 32; r++)
			for (int i = 0; i < 256; i++)
				rows[r * 256 + i] = uint8_t(i);
		table.Maps = rows;
		return &table;
	}
} // namespace udmfscene
