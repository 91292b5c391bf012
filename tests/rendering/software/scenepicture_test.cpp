// The drawn scene of freedoom2's starts at 320 x 200, against a model the test computes from the
// map alone: a ray per screen column through the map's lines says which wall the centre row shows
// and at which texture column, and whether the bottom row lies on the floor of the viewer's own
// sector. The view is drawn through an identity light table, so every pixel is the texel itself.
// Every thread count draws the same bytes, in both pixel formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "commandrun.h"
#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/services/gamedefinitionservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "maplabels.h"
#include "mapraycast.h"
#include "pngread.h"
#include "simulation/maploading/xlat.h"
#include "simulation/records/levellocals.h"
#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/drawers.h"
#include "presentation/renderview/skysetup.h"
#include "presentation/swrenderer/scene.h"
#include "presentation/swrenderer/screenplanes.h"
#include "presentation/swrenderer/swrenderer.h"
#include "presentation/swrenderer/swtexture.h"
#include "presentation/swrenderer/viewport.h"
#include "enginestart.h"
#include "skipunlessci.h"
#include "worldtest_helpers.h"

void R_InitTextureSystem(FTextureManager::FFixupHook fixup);

EXTERN_CVAR(Int, r_scene_multithreaded);
EXTERN_CVAR(Int, r_multithreaded);
EXTERN_CVAR(Int, r_skymode);
EXTERN_CVAR(Bool, tilt);
EXTERN_CVAR(Bool, vid_nopalsubstitutions);

namespace
{
	using MapRayCast::CastColumn;
	using MapRayCast::ColumnHit;
	using MapRayCast::FindStart;

	class ScenePicture : public ::testing::Test
	{
	protected:
		static inline testsupport::FEngineStart Engine;
		static inline std::string Wad;
		static inline FLevelLocals *Level = nullptr;
		static inline std::string LoadedMap;
		static inline FLightColormap Identity;
		static inline LevelInfo DefaultInfo;
		static inline uint8_t IdentityRows[32 * 256];

		// Mounts one Freedoom WAD with its palette, textures and light tables.
		static void MountWad(const std::string &file)
		{
			FreeLevel();
			const std::string path = (std::filesystem::path(TARVEX_TEST_DATA_DIR) / file).string();
			std::ifstream in(path, std::ios::binary);
			Wad.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
			ASSERT_TRUE(Engine.Mount({path}));
			Engine.ReadTextures();
			swrenderer::InitDrawerColorTables();
			R_InitSoftwareRenderer();
			ClearLineTranslators();
		}

		static void SetUpTestSuite()
		{
			if (!testsupport::HaveFreedoom2()) return;
			Engine.StartLevelServices();
			for (int r = 0; r < 32; r++)
				for (int i = 0; i < 256; i++)
					IdentityRows[r * 256 + i] = uint8_t(i);
			Identity.Maps = IdentityRows;
			MountWad("freedoom2.wad");
		}
		static void TearDownTestSuite()
		{
			FreeLevel();
			R_ShutdownSoftwareRenderer();
			Engine.Stop();
		}
		static void FreeLevel()
		{
			if (Level == nullptr) return;
			Level->Thinkers.DestroyAllThinkers(false);
			Level->FreeLevel(true);
			delete Level;
			Level = nullptr;
			LoadedMap.clear();
		}
		static FLevelLocals &LoadMap(const std::string &label)
		{
			if (LoadedMap != label)
			{
				FreeLevel();
				Level = new FLevelLocals;
				Level->MapName = label.c_str();
				maptest::PrintCapture capture;
				Level->SetupLevel(0, true);
				// The wall shades and pixel stretch a map gets from MAPINFO's defaults, as in the game.
				Level->info = &DefaultInfo;
				Level->pixelstretch = DefaultInfo.pixelstretch;
				Level->skytexture1 = Level->skytexture2 =
				    FTexHandle(TexMan.CheckForTexture("SKY1", ETextureUse::Wall));
				LoadedMap = label;
			}
			return *Level;
		}

		void SetUp() override { TARVEX_REQUIRE(!Wad.empty(), "Freedoom WADs not downloaded"); }
		void TearDown() override
		{
			ViewerLight.FixedColormap = nullptr;
			r_scene_multithreaded->SetValue("1");
		}

		// Draws the view from a start into the canvas, at eye height 41 over the floor.
		void Draw(RenderScene &scene, DCanvas &canvas, FLevelLocals &level, const DVector3 &start, double yaw,
		          int threads)
		{
			r_scene_multithreaded->SetValue(std::to_string(threads).c_str());
			std::fill(canvas.GetPixels(),
			          canvas.GetPixels() +
			              size_t(canvas.GetPitch()) * canvas.GetHeight() * (canvas.IsBgra() ? 4 : 1),
			          uint8_t(0));
			SceneViewport &vp = *scene.MainContext().Viewport;
			vp.Target = &canvas;
			vp.RenderingToTexture = true;
			R_SetViewWindow(vp.Viewpoint, vp.ViewWindow, 12, canvas.GetWidth(), canvas.GetHeight(),
			                canvas.GetHeight(), true);
			Sector *sector = level.PointInSector(start.X, start.Y);
			vp.Viewpoint.Pos = DVector3(start.X, start.Y, sector->floorplane.ZatPoint(start.X, start.Y) + 41);
			vp.Viewpoint.Yaw = yaw;
			vp.Viewpoint.Pitch = 0;
			vp.Viewpoint.ViewLevel = &level;
			vp.Viewpoint.sector = sector;
			R_UpdateAngleTerms(vp.Viewpoint, vp.ViewWindow);
			vp.ConfigureForView(&level, *scene.MainContext().Light, canvas.GetWidth(), canvas.GetHeight(),
			                    vp.ViewWindow.AspectRatio);
			vp.ApplyPitch();
			scene.RenderSlices(&level);
		}

		// With TARVEX_SW_PICTURES set, the canvas goes to that folder as a PPM for a look.
		void Keep(DCanvas &canvas, const std::string &name)
		{
			const char *folder = getenv("TARVEX_SW_PICTURES");
			if (folder == nullptr) return;
			std::ofstream out(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
			out << "P6\n" << canvas.GetWidth() << " " << canvas.GetHeight() << "\n255\n";
			for (int y = 0; y < canvas.GetHeight(); y++)
				for (int x = 0; x < canvas.GetWidth(); x++)
				{
					uint8_t rgb[3];
					if (canvas.IsBgra())
					{
						const uint8_t *p =
						    canvas.GetPixels() + (size_t(y) * size_t(canvas.GetPitch()) + size_t(x)) * 4;
						rgb[0] = p[2], rgb[1] = p[1], rgb[2] = p[0];
					}
					else
					{
						const uint32_t c =
						    GamePalette.BaseColors[canvas.GetPixels()[size_t(y) * size_t(canvas.GetPitch()) +
						                                              size_t(x)]];
						rgb[0] = uint8_t(c >> 16), rgb[1] = uint8_t(c >> 8), rgb[2] = uint8_t(c);
					}
					out.write(reinterpret_cast<const char *>(rgb), 3);
				}
		}

		std::vector<uint8_t> Bytes(DCanvas &canvas)
		{
			const size_t bytes = canvas.IsBgra() ? 4 : 1;
			std::vector<uint8_t> out;
			for (int y = 0; y < canvas.GetHeight(); y++)
			{
				const uint8_t *row = canvas.GetPixels() + size_t(y) * size_t(canvas.GetPitch()) * bytes;
				out.insert(out.end(), row, row + size_t(canvas.GetWidth()) * bytes);
			}
			return out;
		}
	};

	// The 8-bit texels of a texture's column (wrapped), straight from the texture manager's pixels.
	std::set<uint8_t> ColumnTexels(int textureId, int column)
	{
		std::set<uint8_t> out;
		FGameTexture *game = TexMan.GetGameTexture(textureId);
		if (game == nullptr) return out;
		const std::vector<uint8_t> pixels = game->GetTexture()->GetPalettedPixels(false);
		const int w = game->TexelWidth, h = game->TexelHeight;
		if (w <= 0 || h <= 0 || pixels.size() < size_t(w) * size_t(h)) return out;
		column = ((column % w) + w) % w;
		// The texture's pixels are column by column.
		for (int y = 0; y < h; y++)
			out.insert(pixels[size_t(column) * size_t(h) + size_t(y)]);
		return out;
	}
	std::set<uint8_t> AllTexels(int textureId)
	{
		std::set<uint8_t> out;
		FGameTexture *game = TexMan.GetGameTexture(textureId);
		if (game == nullptr) return out;
		const std::vector<uint8_t> pixels = game->GetTexture()->GetPalettedPixels(false);
		out.insert(pixels.begin(), pixels.end());
		return out;
	}

	TEST_F(ScenePicture, CentreRowWallsAndFloorsMatchARayCastOfTheMap)
	{
		const std::string label = "MAP01";
		FLevelLocals &level = LoadMap(label);
		const DVector3 start = FindStart(Wad, label);
		RenderScene scene;
		DCanvas canvas(320, 200, false);
		ViewerLight.FixedColormap = &Identity;
		for (double turn : {0.0, 180.0})
		{
			const double yaw = start.Z + turn;
			SCOPED_TRACE(yaw);
			Draw(scene, canvas, level, start, yaw, 1);
			Keep(canvas, label + "-identity-" + std::to_string(int(turn)));
			const SceneViewport &vp = *scene.MainContext().Viewport;
			const DVector3 eye = vp.Viewpoint.Pos;
			const Sector *own = level.PointInSector(eye.X, eye.Y);
			const double cy = vp.ScreenCenterY, cx = 160, tangent = vp.ViewWindow.HalfFovTangent;
			const double c = std::cos(yaw * M_PI / 180), s = std::sin(yaw * M_PI / 180);
			const int row = int(std::floor(cy));
			int walls = 0, wallsEqual = 0, floors = 0, floorsEqual = 0;
			for (int x = 0; x < 320; x++)
			{
				// The ray through the column's centre: forward plus sideways to the right.
				const double side = (x + 0.5 - cx) / cx * tangent;
				const double dx = c + s * side, dy = s - c * side;
				const ColumnHit hit = CastColumn(level, eye, dx, dy);
				if (!hit.found || hit.texture <= 0) continue;
				const uint8_t pixel = canvas.GetPixels()[size_t(row) * size_t(canvas.GetPitch()) + size_t(x)];
				bool near = false;
				for (int du = -1; du <= 1 && !near; du++)
					near = ColumnTexels(hit.texture, int(std::floor(hit.u)) + du).count(pixel) > 0;
				walls++;
				wallsEqual += near;

				// The bottom row: the floor point it shows, when nearer than the wall and in the
				// viewer's own sector, is that sector's flat.
				const double k = vp.DepthToRowScale / tangent;
				const double forward =
				    (eye.Z - own->floorplane.ZatPoint(eye.X, eye.Y)) * k / (199 + 0.5 - cy);
				const double t = forward; // the ray's direction has a forward component of 1
				const double fx = eye.X + dx * t, fy = eye.Y + dy * t;
				if (t < hit.distance * 0.9 && level.PointInSector(fx, fy) == own)
				{
					const uint8_t bottom =
					    canvas.GetPixels()[size_t(199) * size_t(canvas.GetPitch()) + size_t(x)];
					floors++;
					floorsEqual += AllTexels(own->GetTexture(SECTOR_FLOOR).GetIndex()).count(bottom) > 0;
				}
			}
			EXPECT_GT(walls, 200);
			EXPECT_GE(wallsEqual * 100, walls * 97) << wallsEqual << " of " << walls;
			EXPECT_GE(floorsEqual * 100, floors * 97) << floorsEqual << " of " << floors;
		}
	}

	TEST_F(ScenePicture, EveryThreadCountDrawsTheSameBytesInBothFormats)
	{
		for (const std::string label : {"MAP01", "MAP12"})
		{
			FLevelLocals &level = LoadMap(label);
			const DVector3 start = FindStart(Wad, label);
			RenderScene scene;
			for (bool bgra : {false, true})
			{
				SCOPED_TRACE(label + (bgra ? " bgra" : " 8-bit"));
				DCanvas canvas(320, 200, bgra);
				// r_scene_multithreaded 0: one thread.
				Draw(scene, canvas, level, start, start.Z, 0);
				const std::vector<uint8_t> one = Bytes(canvas);
				Keep(canvas, label + (bgra ? "-bgra" : "-pal"));
				EXPECT_GT(std::set<uint8_t>(one.begin(), one.end()).size(), 16u);
				for (int threads : {3, 4, 8, 1})
				{
					Draw(scene, canvas, level, start, start.Z, threads);
					EXPECT_TRUE(Bytes(canvas) == one) << threads << " threads";
				}
			}
		}
	}

	TEST(SkyStretch, BasesFollowTheSkyHeight)
	{
		const std::pair<int, int> table[] = {{256, 166}, {255, 150}, {240, 150}, {239, 110},
		                                     {200, 110}, {199, 138}, {128, 138}, {100, 138}};
		for (const auto &[height, base] : table)
			EXPECT_EQ(SkyRenderer::StretchBase(height, false), base) << height;
		EXPECT_EQ(SkyRenderer::StretchBase(200, true), 0);
	}

	TEST_F(ScenePicture, AnOutdoorStartShowsTheSkyAboveItsWalls)
	{
		// The first freedoom2 map whose player start stands under the sky.
		const int sky = TexMan.CheckForTexture("F_SKY1", ETextureUse::Flat);
		ASSERT_GT(sky, 0);
		std::string label;
		for (int map = 1; map <= 32 && label.empty(); map++)
		{
			char name[16];
			snprintf(name, sizeof(name), "MAP%02d", map);
			FLevelLocals &level = LoadMap(name);
			const DVector3 start = FindStart(Wad, name);
			if (level.PointInSector(start.X, start.Y)->GetTexture(SECTOR_CEILING).GetIndex() == sky)
				label = name;
		}
		ASSERT_FALSE(label.empty());
		FLevelLocals &level = LoadMap(label);
		const DVector3 start = FindStart(Wad, label);

		// The sky set-up: stretched only in sky mode 1 for a sky 128 to 256 high.
		r_skymode->SetValue("1");
		R_SetupLevelSky(&level);
		EXPECT_TRUE(level.skyStretched);
		r_skymode->SetValue("2");
		R_SetupLevelSky(&level);
		EXPECT_FALSE(level.skyStretched);

		RenderScene scene;
		DCanvas canvas(320, 200, false);
		ViewerLight.FixedColormap = &Identity;
		const std::set<uint8_t> skyTexels = AllTexels(level.skytexture1.GetIndex());
		int best = 0;
		for (double turn : {0.0, 90.0, 180.0, 270.0})
		{
			Draw(scene, canvas, level, start, start.Z + turn, 1);
			Keep(canvas, label + "-sky-" + std::to_string(int(turn)));
			int onSky = 0;
			for (int x = 0; x < 320; x++)
				onSky += skyTexels.count(canvas.GetPixels()[x]) > 0;
			best = std::max(best, onSky);
		}
		// In some direction a quarter of row 0 is open sky (MAP02's start is in a courtyard whose
		// roofs and walls hide the rest).
		EXPECT_GE(best, 80) << label;
	}

	uint64_t Fnv1a64(const std::vector<uint8_t> &bytes)
	{
		uint64_t h = 14695981039346656037ull;
		for (uint8_t b : bytes)
			h = (h ^ b) * 1099511628211ull;
		return h;
	}

	// Every map's first start at 320 x 200 8-bit and 1920 x 1080 true colour, hashed, against the
	// digests of startdigests.txt (TARVEX_SW_DIGESTS_UPDATE=path writes them there instead).
	TEST_F(ScenePicture, EveryFirstStartDrawsItsRecordedDigests)
	{
		const std::filesystem::path source(TARVEX_SOURCE_DIR);
		const std::filesystem::path listPath =
		    source / "tests" / "rendering" / "software" / "startdigests.txt";
		std::vector<std::string> expected;
		{
			std::ifstream in(listPath);
			for (std::string line; std::getline(in, line);)
				if (!line.empty() && line[0] != '#') expected.push_back(line);
		}
		std::vector<std::string> got;
		RenderScene scene;
		DCanvas small(320, 200, false), large(1920, 1080, true);
		for (const char *file : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
		{
			MountWad(file);
			for (const std::string &label : maptest::MountedMapLabels())
			{
				FLevelLocals &level = LoadMap(label);
				const DVector3 start = FindStart(Wad, label, std::string(file) == "freedm.wad" ? 11 : 1);
				Draw(scene, small, level, start, start.Z, 1);
				const uint64_t a = Fnv1a64(Bytes(small));
				Draw(scene, large, level, start, start.Z, 8);
				const uint64_t b = Fnv1a64(Bytes(large));
				char line[96];
				snprintf(line, sizeof(line), "%s %s %016llx %016llx", file, label.c_str(),
				         (unsigned long long)a, (unsigned long long)b);
				got.push_back(line);
			}
		}
		MountWad("freedoom2.wad");
		EXPECT_EQ(got.size(), 100u);
		if (const char *update = getenv("TARVEX_SW_DIGESTS_UPDATE"))
		{
			std::ofstream out(update);
			out << "# The drawn view of every Freedoom map's first start (FreeDM: its first deathmatch "
			       "start),\n"
			       "# as FNV-1a 64 of the view's rows at 320x200 8-bit and at 1920x1080 true colour.\n"
			       "# It catches change, not wrong output: an intended change regenerates it with\n"
			       "# tools/sw-digests.sh --update, and its commit says why.\n";
			for (const std::string &line : got)
				out << line << "\n";
			return;
		}
		ASSERT_EQ(expected.size(), got.size()) << listPath;
		for (size_t i = 0; i < got.size(); i++)
			EXPECT_EQ(got[i], expected[i]);
	}

	// With `tilt` every flat goes through the sloped-plane renderer: the viewer's floor still
	// shows its own flat's texels along the bottom row.
	// With `tilt` every plane goes through the slope renderer, whose perspective division must
	// land on the texels the flat renderer's steps reach: the same picture, but for a few pixels
	// that a rounding puts on the neighbouring texel. (In true colour the two choose their mip
	// levels differently, so only the 8-bit pictures compare texel for texel.)
	TEST_F(ScenePicture, TiltDrawsTheFlatPlanesAsTheFlatRendererDoes)
	{
		FLevelLocals &level = LoadMap("MAP01");
		const DVector3 start = FindStart(Wad, "MAP01");
		RenderScene scene;
		ViewerLight.FixedColormap = &Identity;
		DCanvas canvas(320, 200, false);
		for (double yaw : {0.0, 37.0, 200.0})
		{
			SCOPED_TRACE(yaw);
			auto picture = [&]
			{
				Draw(scene, canvas, level, start, start.Z + yaw, 1);
				std::vector<uint8_t> out;
				for (int y = 0; y < 200; y++)
				{
					const uint8_t *row = canvas.GetPixels() + size_t(y) * size_t(canvas.GetPitch());
					out.insert(out.end(), row, row + 320);
				}
				return out;
			};
			const std::vector<uint8_t> flat = picture();
			tilt->SetValue("1");
			const std::vector<uint8_t> tilted = picture();
			tilt->SetValue("0");
			if (yaw == 0) Keep(canvas, "MAP01-tilt");
			size_t same = 0;
			for (size_t i = 0; i < flat.size(); i++)
				same += flat[i] == tilted[i];
			EXPECT_GE(double(same) / double(flat.size()), 0.995) << same << " of " << flat.size();
		}
	}

	// Under a full automap nothing of the view is drawn, no walls, planes, portals or sprites,
	// where the view shown covers most of the canvas; yet the walls still close their columns and
	// mark their lines for the map.
	TEST_F(ScenePicture, AHiddenViewMarksLinesButDrawsNothing)
	{
		FLevelLocals &level = LoadMap("MAP01");
		const DVector3 start = FindStart(Wad, "MAP01");
		RenderScene scene;
		DCanvas canvas(320, 200, false);
		ViewerLight.FixedColormap = &Identity;
		const auto drawn = [&]
		{
			int n = 0;
			for (uint8_t b : Bytes(canvas))
				n += b != 0;
			return n;
		};
		Draw(scene, canvas, level, start, start.Z, 1);
		EXPECT_GT(drawn(), 320 * 200 / 2);
		for (Line &line : level.lines)
			line.flags &= ~0x100u;
		scene.ViewActive = false;
		Draw(scene, canvas, level, start, start.Z, 1);
		EXPECT_EQ(drawn(), 0);
		int mapped = 0;
		for (const Line &line : level.lines)
			mapped += (line.flags & 0x100u) != 0;
		EXPECT_GT(mapped, 10);
	}

	// The statistics pages' timers measure the main thread's walk, planes and masked pass, with
	// one thread and with several.
	TEST_F(ScenePicture, DrawingAViewRunsTheWallPlaneAndMaskedTimers)
	{
		FLevelLocals &level = LoadMap("MAP01");
		const DVector3 start = FindStart(Wad, "MAP01");
		RenderScene scene;
		DCanvas canvas(320, 200, false);
		for (int threads : {1, 3})
		{
			WallCycles = PlaneCycles = MaskedCycles = 0;
			Draw(scene, canvas, level, start, start.Z, threads);
			EXPECT_GT(WallCycles, 0.0) << threads;
			EXPECT_GT(PlaneCycles, 0.0) << threads;
			EXPECT_GT(MaskedCycles, 0.0) << threads;
		}
		WallCycles = PlaneCycles = MaskedCycles = 0;
	}

	// Switching the paletted substitutions sets the primary level's sky up again.
	TEST_F(ScenePicture, SwitchingPaletteSubstitutionsSetsThePrimarySkyUpAgain)
	{
		FLevelLocals &level = LoadMap("MAP01");
		FLevelLocals *saved = CurrentLevel;
		CurrentLevel = &level;
		const bool enabled = C_CVarCallbacksEnabled();
		if (!enabled) C_RunCVarCallbacks();
		r_skymode->SetValue("1");
		ASSERT_TRUE(level.skyStretched);
		for (const char *value : {"1", "0"})
		{
			level.skyStretched = false;
			vid_nopalsubstitutions->SetValue(value);
			EXPECT_TRUE(level.skyStretched) << value;
		}
		r_skymode->SetValue("2");
		if (!enabled) C_DisableCVarCallbacks();
		CurrentLevel = saved;
	}

	// With a line cull distance the far walls are gone from the picture, the planes in front run
	// up to their floor lines, and every thread count still draws the same bytes.
	TEST_F(ScenePicture, TheLineCullDistanceReplacesFarWallsAlikeOnEveryThreadCount)
	{
		FLevelLocals &level = LoadMap("MAP01");
		const DVector3 start = FindStart(Wad, "MAP01");
		RenderScene scene;
		DCanvas canvas(320, 200, false);
		Draw(scene, canvas, level, start, start.Z, 1);
		const std::vector<uint8_t> whole = Bytes(canvas);
		// What `r_line_distance_cull 128` sets once CVar callbacks run.
		LineCullDistanceSquared = 128.0 * 128.0;
		Draw(scene, canvas, level, start, start.Z, 1);
		Keep(canvas, "MAP01-cull");
		const std::vector<uint8_t> culled = Bytes(canvas);
		Draw(scene, canvas, level, start, start.Z, 0);
		const std::vector<uint8_t> threads = Bytes(canvas);
		LineCullDistanceSquared = 1e16;
		EXPECT_TRUE(culled != whole);
		EXPECT_TRUE(threads == culled);
	}

	// The elements of the JSON array that follows `key` ("name":[...]) in `json`, as texts.
	std::vector<std::string> JsonArrayElements(const std::string &json, const std::string &key)
	{
		std::vector<std::string> out;
		size_t at = json.find("\"" + key + "\":[");
		if (at == std::string::npos) return out;
		at += key.size() + 4;
		int depth = 0;
		size_t begin = at;
		for (; at < json.size(); at++)
		{
			const char c = json[at];
			if (c == '"')
			{
				at = json.find('"', at + 1);
				if (at == std::string::npos) break;
			}
			else if (c == '{' || c == '[')
			{
				if (depth++ == 0) begin = at;
			}
			else if (c == '}' || c == ']')
			{
				if (depth-- == 0) break;
				if (depth == 0) out.push_back(json.substr(begin, at + 1 - begin));
			}
		}
		return out;
	}

	// A number field of a JSON object's own text, or `otherwise`.
	double JsonNumber(const std::string &object, const std::string &key, double otherwise)
	{
		const size_t at = object.find("\"" + key + "\":");
		return at == std::string::npos ? otherwise : std::atof(object.c_str() + at + key.size() + 3);
	}

	// The program's saved game on MAP01 carries the view the harness draws from the same start: the
	// same bytes at 216 x 162, paletted. The harness's level has no things (their classes are not
	// compiled here), so the program culls its sprites; the game is saved a few tics in, before a
	// light or a door has changed anything in view.
	TEST_F(ScenePicture, TheSavedGamesPictureIsTheHarnessViewPixelForPixel)
	{
		char pattern[] = "/tmp/tarvex-savepic-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		const std::string home = pattern;
		std::filesystem::create_directories(home + "/.config/tarvex");
		std::ofstream(home + "/.config/tarvex/tarvex.ini")
		    << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n[FileSearch.Directories]\nPath=$DOOMWADDIR\n";
		std::ofstream(home + "/s.cfg") << "wait 1; save s\nwait 61; quit\n";
		const auto run =
		    testsupport::FProgramRun("-iwad freedoom2.wad -savedir S +vid_rendermode 0 +cl_capfps 1 "
		                             "+r_sprite_distance_cull 1 +map MAP01 -exec s.cfg")
		        .TimeLimit(120)
		        .Home(home)
		        .Run();
		ASSERT_NE(run.Output.find("Game saved."), std::string::npos) << run.Output;
		const auto picture = testsupport::RunCommand("cd '" + home + "/S' && unzip -p s.kds savepic.png");
		const std::vector<uint8_t> png(picture.Output.begin(), picture.Output.end());
		int w = 0, h = 0;
		const std::vector<uint8_t> saved = testsupport::DecodePngRows(png, w, h, 3, 1);
		ASSERT_EQ(w, 216);
		ASSERT_EQ(h, 162);
		const auto json = testsupport::RunCommand("cd '" + home + "/S' && unzip -p s.kds map01.map.json");
		std::filesystem::remove_all(home);

		// The harness's level runs no light specials and no scrollers: it takes the light levels and
		// texture offsets the save holds (written only where they moved away from the map's).
		FLevelLocals &level = LoadMap("MAP01");
		const std::vector<std::string> sectors = JsonArrayElements(json.Output, "sectors");
		const std::vector<std::string> sides = JsonArrayElements(json.Output, "sidedefs");
		ASSERT_EQ(sectors.size(), level.sectors.Size());
		ASSERT_EQ(sides.size(), level.sides.Size());
		const std::vector<Sector> mapSectors(level.sectors.begin(), level.sectors.end());
		std::vector<std::array<SideTexturePart, 3>> mapSides;
		int moved = 0;
		for (size_t i = 0; i < sectors.size(); i++)
		{
			Sector &sector = level.sectors[i];
			sector.lightlevel = int16_t(JsonNumber(sectors[i], "lightlevel", sector.lightlevel));
			moved += sector.lightlevel != mapSectors[i].lightlevel;
		}
		for (size_t i = 0; i < sides.size(); i++)
		{
			Side &side = level.sides[i];
			mapSides.push_back({side.textures[0], side.textures[1], side.textures[2]});
			const std::vector<std::string> parts = JsonArrayElements(sides[i], "textures");
			for (size_t k = 0; k < parts.size() && k < 3; k++)
			{
				side.textures[k].xOffset = JsonNumber(parts[k], "xoffset", side.textures[k].xOffset);
				side.textures[k].yOffset = JsonNumber(parts[k], "yoffset", side.textures[k].yOffset);
				moved += side.textures[k].xOffset != mapSides[i][k].xOffset;
			}
		}
		EXPECT_GT(moved, 0);
		const DVector3 start = FindStart(Wad, "MAP01");
		RenderScene scene;
		DCanvas canvas(216, 162, false);
		Draw(scene, canvas, level, start, start.Z, 1);
		for (size_t i = 0; i < sectors.size(); i++)
			level.sectors[i].lightlevel = mapSectors[i].lightlevel;
		for (size_t i = 0; i < sides.size(); i++)
			for (int k = 0; k < 3; k++)
				level.sides[i].textures[k] = mapSides[i][k];
		const std::vector<uint8_t> drawn = Bytes(canvas);
		Keep(canvas, "MAP01-savepic-harness");
		ASSERT_EQ(drawn.size(), saved.size());
		size_t same = 0;
		int first = -1;
		for (size_t i = 0; i < drawn.size(); i++)
		{
			same += drawn[i] == saved[i];
			if (drawn[i] != saved[i] && first < 0) first = int(i);
		}
		EXPECT_EQ(same, drawn.size()) << "first difference at (" << first % 216 << ", " << first / 216 << ")";
	}
} // namespace
