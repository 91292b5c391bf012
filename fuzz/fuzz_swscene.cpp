// libFuzzer harness for the software view: the bytes are a WAD holding one map (and whatever else a
// mod may bring beside it: textures, patches, flats), mounted after a small texture set this
// harness writes (walls with and without holes, flats, a sky). A map that loads is drawn from its
// first player start (or its first vertex) at four turns into a small 8-bit and a small
// true-colour canvas, on one render thread (r_scene_multithreaded 0) and on three, so the walk,
// the walls, planes, skies, masked middles and the drawers behind them all see the map's numbers.
// Crashes, hangs, reads or writes outside a canvas or a texture, and a three-thread picture that
// differs from the one-thread picture are findings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/filesystemexception.h"
#include "framework/platform/framebuffer.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/textures/palette.h"
#include "framework/textures/textureservices.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/services/gamedefinitionservice.h"
#include "simulation/records/dthinker.h"
#include "simulation/records/levellocals.h"
#include "presentation/renderview/skysetup.h"
#include "presentation/swrenderer/drawers.h"
#include "presentation/swrenderer/scene.h"
#include "presentation/swrenderer/scenecontext.h"
#include "presentation/swrenderer/swrenderer.h"
#include "presentation/swrenderer/viewport.h"
#include "presentation/renderview/viewsetup.h"
#include "testfiles.h"

EXTERN_CVAR(Int, r_scene_multithreaded);

extern "C" const char *__lsan_default_suppressions()
{
	// The class registry's namespace levels and the render threads live for the process.
	return "leak:FNamespaceManager::NewNamespace\n";
}

namespace
{
	class FFuzzDefinitions : public FNullGameDefinitionService
	{
	public:
		int GameType() override { return 1; }
		const char *SkyFlatName() override { return "F_SKY1"; }
	};
	FFuzzDefinitions FuzzDefinitions;

	void Put16(std::vector<uint8_t> &out, int v)
	{
		out.push_back(uint8_t(v));
		out.push_back(uint8_t(v >> 8));
	}
	void Put32(std::vector<uint8_t> &out, int v)
	{
		Put16(out, v & 0xFFFF);
		Put16(out, (v >> 16) & 0xFFFF);
	}
	void PutName(std::vector<uint8_t> &out, const char *name)
	{
		for (int i = 0; i < 8; i++)
		{
			const char c = *name;
			out.push_back(uint8_t(c));
			if (c != 0) name++;
		}
	}

	// A picture of `w` × `h` in posts; with `holes`, every fourth column is empty and the others
	// have a gap in the middle, so masked middles and sprites-like cuts have something to skip.
	std::vector<uint8_t> Patch(int w, int h, int seed, bool holes)
	{
		std::vector<uint8_t> out;
		Put16(out, w);
		Put16(out, h);
		Put16(out, 0);
		Put16(out, 0);
		const size_t table = out.size();
		out.resize(table + size_t(w) * 4);
		for (int x = 0; x < w; x++)
		{
			const int at = int(out.size());
			for (int b = 0; b < 4; b++)
				out[table + size_t(x) * 4 + size_t(b)] = uint8_t(at >> (8 * b));
			auto post = [&](int top, int length)
			{
				out.push_back(uint8_t(top));
				out.push_back(uint8_t(length));
				out.push_back(0);
				for (int y = 0; y < length; y++)
					out.push_back(uint8_t(1 + (seed + x * 5 + (top + y) * 3) % 254));
				out.push_back(0);
			};
			if (!holes)
			{
				// Posts hold at most 254 rows and start below 255.
				for (int top = 0; top < h; top += 128)
					post(top, std::min(128, h - top));
			}
			else if (x % 4 != 0)
			{
				post(0, h / 3);
				post(2 * h / 3, h - 2 * h / 3);
			}
			out.push_back(0xFF);
		}
		return out;
	}

	std::vector<uint8_t> Flat(int seed)
	{
		std::vector<uint8_t> out(4096);
		for (int i = 0; i < 4096; i++)
			out[size_t(i)] = uint8_t(1 + (seed + (i & 63) * 7 + (i >> 6) * 11) % 254);
		return out;
	}

	// The textures of the fuzz seeds and the renderer's tests: named walls of common sizes, a
	// masked grate, a sky, three flats and the sky flat.
	std::vector<uint8_t> TextureWad()
	{
		std::vector<uint8_t> playpal;
		for (int i = 0; i < 256; i++)
		{
			playpal.push_back(uint8_t(i));
			playpal.push_back(uint8_t((i * 7) & 0xFF));
			playpal.push_back(uint8_t(255 - i));
		}
		std::vector<uint8_t> pnames;
		Put32(pnames, 3);
		PutName(pnames, "WALLPAT");
		PutName(pnames, "GRATEPAT");
		PutName(pnames, "SKYPAT");
		struct FTextureDef
		{
			const char *name;
			int width, height, patch;
		};
		const FTextureDef defs[] = {{"STARTAN3", 128, 128, 0}, {"STARTAN2", 64, 72, 0},
		                            {"BROWN1", 96, 128, 0},    {"MIDGRATE", 64, 128, 1},
		                            {"SKY1", 256, 128, 2},     {"SUPPORT3", 64, 200, 0}};
		const int count = int(std::size(defs));
		std::vector<uint8_t> texture1;
		Put32(texture1, count);
		const size_t offsets = texture1.size();
		texture1.resize(offsets + size_t(count) * 4);
		for (int i = 0; i < count; i++)
		{
			const int at = int(texture1.size());
			for (int b = 0; b < 4; b++)
				texture1[offsets + size_t(i) * 4 + size_t(b)] = uint8_t(at >> (8 * b));
			PutName(texture1, defs[i].name);
			Put32(texture1, 0);
			Put16(texture1, defs[i].width);
			Put16(texture1, defs[i].height);
			Put32(texture1, 0);
			Put16(texture1, 2);
			for (int x = 0; x < 2; x++)
			{
				Put16(texture1, x * 64);
				Put16(texture1, 0);
				Put16(texture1, defs[i].patch);
				Put16(texture1, 0);
				Put16(texture1, 0);
			}
		}
		return testsupport::BuildWad({{"PLAYPAL", playpal},
		                              {"PNAMES", pnames},
		                              {"TEXTURE1", texture1},
		                              {"WALLPAT", Patch(64, 200, 3, false)},
		                              {"GRATEPAT", Patch(64, 128, 9, true)},
		                              {"SKYPAT", Patch(128, 128, 40, false)},
		                              {"F_START", {}},
		                              {"FLOOR4_8", Flat(1)},
		                              {"CEIL3_5", Flat(60)},
		                              {"FLAT5", Flat(120)},
		                              {"F_SKY1", Flat(200)},
		                              {"F_END", {}}});
	}

	void Mount(const std::vector<uint8_t> &textures, const uint8_t *data, size_t size)
	{
		fileSystem.Clear();
		fileSystem.IwadFirstFile = fileSystem.IwadLastFile = 0;
		FileReader base;
		base.OpenMemory(textures.data(), int64_t(textures.size()));
		fileSystem.AddFile("textures.wad", &base, nullptr, nullptr, nullptr);
		FileReader map;
		map.OpenMemory(data, int64_t(size));
		fileSystem.AddFile("fuzz.wad", &map, nullptr, nullptr, nullptr);
		fileSystem.BuildHashTables();
	}

	// The view's bytes row by row.
	std::vector<uint8_t> Draw(FLevelLocals &level, RenderScene &scene, DCanvas &canvas, const DVector3 &eye,
	                          double yaw, int threads)
	{
		r_scene_multithreaded->SetValue(std::to_string(threads).c_str());
		// Both pictures start from the same bytes, so a pixel only one of them draws shows.
		const size_t bytes = canvas.IsBgra() ? 4 : 1;
		memset(canvas.GetPixels(), 0xA5, size_t(canvas.GetPitch()) * size_t(canvas.GetHeight()) * bytes);
		SceneViewport &vp = *scene.MainContext().Viewport;
		vp.Target = &canvas;
		vp.RenderingToTexture = true;
		R_SetViewWindow(vp.Viewpoint, vp.ViewWindow, 12, canvas.GetWidth(), canvas.GetHeight(),
		                canvas.GetHeight(), true);
		vp.Viewpoint.Pos = eye;
		vp.Viewpoint.Yaw = yaw;
		vp.Viewpoint.Pitch = 0;
		vp.Viewpoint.TicFrac = 1;
		vp.Viewpoint.ViewLevel = &level;
		vp.Viewpoint.sector = level.PointInSector(eye.X, eye.Y);
		R_UpdateAngleTerms(vp.Viewpoint, vp.ViewWindow);
		vp.ConfigureForView(&level, *scene.MainContext().Light, canvas.GetWidth(), canvas.GetHeight(),
		                    vp.ViewWindow.AspectRatio);
		vp.ApplyPitch();
		scene.RenderSlices(&level);
		std::vector<uint8_t> out;
		for (int y = 0; y < canvas.GetHeight(); y++)
		{
			const uint8_t *row = canvas.GetPixels() + size_t(y) * size_t(canvas.GetPitch()) * bytes;
			out.insert(out.end(), row, row + size_t(canvas.GetWidth()) * bytes);
		}
		return out;
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const std::vector<uint8_t> textures = TextureWad();
	static bool started = false;
	if (!started)
	{
		RegisterDeclaredCVars();
		PClassInfo::StaticInit();
		World_InstallService();
		GameDefinitionService.Install(&FuzzDefinitions);
		V_InitDummyFrameBuffer();
		// The light tables come from the harness's palette alone: the colour-map harness covers
		// the lumps a mod brings for them.
		Mount(textures, nullptr, 0);
		V_InitPalette();
		swrenderer::InitDrawerColorTables();
		R_InitSoftwareRenderer();
		started = true;
	}
	Mount(textures, data, size);
	const int first = fileSystem.GetFirstLumpOfFile(1);
	if (first < 0 || !fileSystem.ValidLump(first)) return 0;

	static FLevelLocals level;
	static RenderScene scene;
	level.MapName = fileSystem.GetShortName(first);
	try
	{
		R_InitTextureSystem(nullptr);
		level.SetupLevel(0, true);
		if (level.sectors.Size() > 0 && level.vertexes.Size() > 0 &&
		    level.nodes.Size() + level.subsectors.Size() > 0)
		{
			level.skytexture1 = level.skytexture2 =
			    FTexHandle(TexMan.CheckForTexture("SKY1", ETextureUse::Wall));
			R_SetupLevelSky(&level);
			DVector2 at = level.vertexes[0].p;
			if (level.playerstarts[0].type != 0)
				at = DVector2(level.playerstarts[0].pos.X, level.playerstarts[0].pos.Y);
			Sector *sector = level.PointInSector(at.X, at.Y);
			const double z = sector != nullptr ? sector->floorplane.ZatPoint(at) + 41 : 41;
			for (bool bgra : {false, true})
			{
				DCanvas canvas(64, 40, bgra);
				for (int turn = 0; turn < 4; turn++)
				{
					const DVector3 eye(at.X, at.Y, z);
					const double yaw = turn * 90.0 + 30.0;
					if (Draw(level, scene, canvas, eye, yaw, 0) != Draw(level, scene, canvas, eye, yaw, 3))
						abort();
				}
			}
		}
	}
	catch (const CRecoverableError &)
	{
	}
	catch (const FileSys::FileSystemException &)
	{
	}
	level.Thinkers.DestroyAllThinkers(false);
	level.FreeLevel(true);
	GC::FullGC();
	return 0;
}
