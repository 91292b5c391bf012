// The hardware scene of freedoom2 MAP01 drawn through the Vulkan device on lavapipe, against a
// model the test computes from the map alone (the ray cast the software renderer's tests use):
// the centre row of each column shows the wall and texture column the ray meets, the bottom rows
// near the viewer show its own sector's flat. Every sector is lit full and fake contrast is off,
// so a pixel is its texel as the palette gives it. Things of the test's own pictures stand where
// a pinhole model of the view puts their rectangle, and show the side that faces the eye. Needs
// the private X server of run-with-display.sh.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "simulation/actors/viewoffset.h"
#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/platform/window.h"
#include "framework/platform/renderstats.h"
#include "framework/rendering/renderstate.h"
#include "framework/vulkanbackend/renderdevice.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/textures/material.h"
#include "framework/textures/imagesource.h"
#include "framework/textures/palette.h"
#include "framework/textures/renderstyles.h"
#include "framework/utility/services/textureservice.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/textures/textureservices.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/definitionservice.h"
#include "presentation/renderview/polyobjpieces.h"
#include "simulation/records/actorflags.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/services/gamedefinitionservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "mapraycast.h"
#include "simulation/maploading/xlat.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"
#include "presentation/hwrenderer/clipper.h"
#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/hwrenderer/sprites.h"
#include "simulation/records/compatflags.h"
#include "presentation/hwrenderer/lighting.h"
#include "presentation/hwrenderer/renderview.h"
#include "presentation/hwrenderer/weapon.h"
#include "presentation/hwrenderer/stereo.h"
#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/drawers.h"
#include "presentation/swrenderer/scene.h"
#include "presentation/swrenderer/swrenderer.h"
#include "presentation/swrenderer/viewport.h"
#include "presentation/renderview/skysetup.h"
#include "simulation/records/dthinker.h"
#include "enginestart.h"
#include "framework/textures/formats/pngwrite.h"
#include "framework/utility/files.h"
#include "fixturemaps.h"
#include "floorsmap.h"
#include "pngread.h"
#include "recordingrenderstate.h"
#include "scenelight.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "vulkantest.h"
#include "simulation/world/walldecals.h"
#include "worldtest_helpers.h"

void R_InitTextureSystem(FTextureManager::FFixupHook fixup);

EXTERN_CVAR(Bool, vk_debug);
EXTERN_CVAR(Int, gl_texture_filter);
EXTERN_CVAR(Int, gl_multisample);
EXTERN_CVAR(Bool, r_showhitbox);
EXTERN_CVAR(Int, gl_spriteclip);

namespace
{
	constexpr int WindowWidth = 640, WindowHeight = 400;

	bool PrivateServer()
	{
		const char *driver = getenv("SDL_VIDEODRIVER");
		return driver != nullptr && strcmp(driver, "x11") == 0 && I_DisplayAvailable();
	}

	FGameDefinitionService &DoomDefinitions = testsupport::DoomLevelDefinitions;

	// The palette colours of a texture's texels: all of them, or one column's (wrapped).
	std::set<uint32_t> TexelColours(int textureId, int column, bool wholeTexture)
	{
		std::set<uint32_t> out;
		FGameTexture *game = TexMan.GetGameTexture(textureId);
		if (game == nullptr) return out;
		const std::vector<uint8_t> pixels = game->GetTexture()->GetPalettedPixels(false);
		const int w = game->TexelWidth, h = game->TexelHeight;
		if (w <= 0 || h <= 0 || pixels.size() < size_t(w) * size_t(h)) return out;
		column = ((column % w) + w) % w;
		for (int x = wholeTexture ? 0 : column; x <= (wholeTexture ? w - 1 : column); x++)
			for (int y = 0; y < h; y++)
				out.insert(GamePalette.BaseColors[pixels[size_t(x) * size_t(h) + size_t(y)]] & 0xffffff);
		return out;
	}

	// A picture of one opaque colour (0xRRGGBB).
	class SolidColourPicture : public FTexture
	{
	public:
		SolidColourPicture(int w, int h, uint32_t rgb) : Colour(0xff000000u | rgb)
		{
			Width = uint16_t(w);
			Height = uint16_t(h);
		}
		FPixelBuffer GetBgraBitmap(const uint32_t *, int *translucency) override
		{
			FPixelBuffer out(Width, Height);
			std::fill(out.Pixels.begin(), out.Pixels.end(), Colour);
			if (translucency != nullptr) *translucency = 0;
			return out;
		}
		uint32_t Colour;
	};

	// An image of w x h texels, transparent but for the opaque box [x0, x1) x [y0, y1) of one
	// colour: a sprite's picture with empty margins round what it shows.
	class MarginImage : public FImageSource
	{
	public:
		MarginImage(int w, int h, const int box[4], uint32_t rgb)
		    : FImageSource(-1), Colour(0xff000000u | rgb), Box{box[0], box[1], box[2], box[3]}
		{
			Width = w;
			Height = h;
			Masked = true;
		}
		int CopyPixels(FPixelBuffer &out, int) override
		{
			out.Pixels.assign(size_t(Width) * size_t(Height), 0);
			for (int y = Box[1]; y < Box[3]; y++)
				for (int x = Box[0]; x < Box[2]; x++)
					out.Pixels[size_t(y) * size_t(Width) + size_t(x)] = Colour;
			return 0;
		}
		uint32_t Colour;
		int Box[4];
	};

	// A sprite picture of the texture manager: w x h of one colour, its origin `left` texels in
	// from its left edge and `top` down from its top.
	int AddSpritePicture(int w, int h, int left, int top, uint32_t rgb)
	{
		auto *game = new FGameTexture(new SolidColourPicture(w, h, rgb), "TESTSPRT");
		game->UseType = ETextureUse::Sprite;
		game->LeftOffset[0] = game->LeftOffset[1] = int16_t(left);
		game->TopOffset[0] = game->TopOffset[1] = int16_t(top);
		return TexMan.AddGameTexture(game, false);
	}

	bool NearOneOf(uint32_t rgb, const std::set<uint32_t> &colours, int tolerance)
	{
		for (uint32_t c : colours)
		{
			const int dr = int((c >> 16) & 255) - int((rgb >> 16) & 255);
			const int dg = int((c >> 8) & 255) - int((rgb >> 8) & 255);
			const int db = int(c & 255) - int(rgb & 255);
			if (std::abs(dr) <= tolerance && std::abs(dg) <= tolerance && std::abs(db) <= tolerance)
				return true;
		}
		return false;
	}

	class HardwareScenePicture : public VulkanTest::DeviceTest
	{
	protected:
		static inline std::string Wad;
		static inline FLevelLocals *Level = nullptr;
		static inline bool SuiteVideo = false;
		static inline testsupport::FEngineStart Engine;

		static void SetUpTestSuite()
		{
			if (!PrivateServer() || !testsupport::HaveFreedoom2()) return;
			Engine.StartLevelServices();
			std::ifstream in(testsupport::Freedoom2Path(), std::ios::binary);
			Wad.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
			// The 3D-floor, height-transfer and polyobject fixture, mounted as map "MAP40".
			const std::string floors = Engine.WriteWad(
			    "floors.wad",
			    {{"MAP40", {}}, {"TEXTMAP", testsupport::Bytes(hwfloors::FloorsMap())}, {"ENDMAP", {}}});
			// The picture fixtures, one map each from MAP41 on.
			std::vector<testsupport::WadLump> lumps;
			const std::vector<hwfixtures::FixtureCase> cases = hwfixtures::FixtureCases();
			for (size_t i = 0; i < cases.size(); i++)
			{
				lumps.push_back({"MAP" + std::to_string(41 + i), {}});
				lumps.push_back({"TEXTMAP", testsupport::Bytes(hwfixtures::FixtureMap(cases[i]))});
				lumps.push_back({"ENDMAP", {}});
			}
			ASSERT_TRUE(Engine.MountWithFreedoom2({floors, Engine.WriteWad("fixtures.wad", lumps)}));
			Engine.ReadTextures();
			SuiteVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
			Level = Engine.LoadMap("MAP01");
		}
		static void TearDownTestSuite()
		{
			Engine.Stop();
			Level = nullptr;
			if (SuiteVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
			SuiteVideo = false;
		}

		void SetUp() override
		{
			if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
			TARVEX_REQUIRE(!Wad.empty(), "Freedoom WADs not downloaded");
			VulkanTest::DeviceTest::SetUp();
			ASSERT_TRUE(SuiteVideo) << SDL_GetError();
			Home = std::filesystem::temp_directory_path() / ("tarvex_hwscene_" + std::to_string(getpid()));
			std::filesystem::create_directories(Home);
			OldHome = getenv("HOME") != nullptr ? getenv("HOME") : "";
			setenv("HOME", Home.c_str(), 1);
			*vk_debug = true;
			// Nearest texels, no mipmaps, one sample: a pixel is one texel.
			*gl_texture_filter = 0;
			*gl_multisample = 1;
			Window = SDL_CreateWindow("Tarvex hardware scene test", 0, 0, WindowWidth, WindowHeight,
			                          SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
			ASSERT_NE(Window, nullptr) << SDL_GetError();
			Device = static_cast<VulkanRenderDevice *>(CreateVulkanDeviceForWindow(Window, false));
			ASSERT_NE(Device, nullptr);
			RenderDevice = Device;
			Device->InitializeState();
			Device->SetSize(Device->GetClientWidth(), Device->GetClientHeight());
		}
		void TearDown() override
		{
			if (!PrivateServer() || Wad.empty()) return;
			if (RenderDevice == Device) RenderDevice = nullptr;
			delete Device;
			Device = nullptr;
			if (Window != nullptr) SDL_DestroyWindow(Window);
			Window = nullptr;
			*gl_multisample = 4;
			*gl_texture_filter = 6;
			setenv("HOME", OldHome.c_str(), 1);
			std::filesystem::remove_all(Home);
			VulkanTest::DeviceTest::TearDown();
		}

		// Draws the view from a point at 41 units over its floor and reads the picture back as
		// 0xRRGGBB, rows from the top.
		// The agreement of the start views with the software renderer's: MAP01, or with
		// TARVEX_ALL_AGREEMENT=1 every map of freedoom2, the figures printed.
		void ExpectAgreement(bool thingsAndSkies, double perView, double overall);

		std::vector<uint32_t> DrawView(FRenderViewpoint &vp, const DVector2 &at, double yaw, double pitch = 0,
		                               double height = 41, AActor *camera = nullptr)
		{
			const int W = Device->Width, H = Device->Height;
			ViewWindowLeft = ViewWindowTop = 0;
			ViewWindowWidth = W;
			ViewWindowHeight = H;
			Sector *sector = Level->PointInSector(at.X, at.Y);
			vp = FRenderViewpoint();
			vp.Pos = DVector3(at.X, at.Y, sector->floorplane.ZatPoint(at.X, at.Y) + height);
			vp.Yaw = yaw;
			vp.Pitch = pitch;
			vp.sector = sector;
			vp.ViewLevel = Level;
			vp.ViewActor = camera;
			Device->BeginFrame();
			FRenderState *state = Device->RenderState();
			Device->SetSceneRenderTarget();
			state->Clear(CT_Color | CT_Depth | CT_Stencil);
			HW_RenderScene(*state, vp, Level, 90, float(W) / float(H), 1.333333f);
			// The camera's special colour map, as the frame entry passes it on.
			Device->PostProcessScene(false, LastSpecialColormap, 1.0f, nullptr);
			Device->PresentFrame();
			int w = 0, h = 0;
			const std::vector<uint8_t> rows = Device->ReadOutputPixels(w, h);
			std::vector<uint32_t> out(size_t(w) * size_t(h));
			for (size_t i = 0; i < out.size(); i++)
				out[i] = uint32_t(rows[i * 3]) << 16 | uint32_t(rows[i * 3 + 1]) << 8 | rows[i * 3 + 2];
			return out;
		}

		// Calls `view` with each of the four directions from MAP01's start (the eye, its yaw) and
		// the index of the pixel in the middle of the picture, with every wall's fake contrast off;
		// the result is the number of calls that returned true.
		int
		ForEachStartDirection(const std::function<bool(const DVector2 &eye, double yaw, size_t centre)> &view)
		{
			for (Side &side : Level->sides)
				side.Flags |= WALLF_NOFAKECONTRAST;
			const DVector3 start = MapRayCast::FindStart(Wad, "MAP01");
			const size_t centre =
			    size_t(Device->Height / 2) * size_t(Device->Width) + size_t(Device->Width / 2);
			int counted = 0;
			for (double turn : {0.0, 90.0, 180.0, 270.0})
			{
				SCOPED_TRACE(start.Z + turn);
				counted += view(DVector2(start.X, start.Y), start.Z + turn, centre);
			}
			return counted;
		}

		// With TARVEX_HW_PICTURES set, a picture goes to that folder as a PPM for a look.
		static void Keep(const std::vector<uint32_t> &picture, int w, int h, const std::string &name)
		{
			const char *folder = getenv("TARVEX_HW_PICTURES");
			if (folder == nullptr) return;
			std::ofstream out(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
			out << "P6\n" << w << " " << h << "\n255\n";
			for (uint32_t c : picture)
			{
				const char rgb[3] = {char(c >> 16), char(c >> 8), char(c)};
				out.write(rgb, 3);
			}
		}

		// MAP01's start (its angle in z), the cosine and sine of that angle, and how far ahead along
		// it a thing stands in the open: 96 units, or half the way to the wall ahead when that is
		// nearer; 0 without a wall.
		struct FOpenAhead
		{
			DVector3 start;
			double c = 1, s = 0, ahead = 0;
			DVector2 Spot() const { return DVector2(start.X + c * ahead, start.Y + s * ahead); }
		};
		FOpenAhead OpenAheadOfStart()
		{
			FOpenAhead out;
			out.start = MapRayCast::FindStart(Wad, "MAP01");
			const DVector3 &p = out.start;
			out.c = std::cos(p.Z * M_PI / 180), out.s = std::sin(p.Z * M_PI / 180);
			const MapRayCast::ColumnHit wall = MapRayCast::CastColumn(
			    *Level,
			    DVector3(p.X, p.Y, Level->PointInSector(p.X, p.Y)->floorplane.ZatPoint(p.X, p.Y) + 41), out.c,
			    out.s);
			out.ahead = wall.found ? std::min(96.0, wall.distance * 0.5) : 0;
			return out;
		}

		// Where a point `right` units right of the view's centre line, at height z and `ahead`
		// units before the eye of `vp`, lands: its column and its row.
		double PinholeColumn(double right, double ahead) const
		{
			const double W = Device->Width, H = Device->Height, hTan = W / H / 1.333333;
			return W / 2 + right / (ahead * hTan) * (W / 2);
		}
		double PinholeRow(const FRenderViewpoint &vp, double z, double ahead) const
		{
			const double H = Device->Height;
			return H / 2 - (z - vp.Pos.Z) * Level->pixelstretch / (ahead / 1.333333) * (H / 2);
		}

		// The pixels of `colour` fill the rectangle from column `left` to `right` and from row
		// `top` to `bottom` (cut at the picture's bottom), within 1.5 pixels at its edges, and
		// every pixel well inside it.
		void ExpectColourFillsRectangle(const std::vector<uint32_t> &picture, uint32_t colour, double left,
		                                double right, double top, double bottom)
		{
			const int W = Device->Width, H = Device->Height;
			int box[4] = {W, H, 0, 0};
			for (int y = 0; y < H; y++)
				for (int x = 0; x < W; x++)
					if (NearOneOf(picture[size_t(y) * size_t(W) + size_t(x)], {colour}, 6))
					{
						box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
						box[2] = std::max(box[2], x + 1), box[3] = std::max(box[3], y + 1);
					}
			EXPECT_NEAR(box[0], left, 1.5);
			EXPECT_NEAR(box[2], right, 1.5);
			EXPECT_NEAR(box[1], top, 1.5);
			EXPECT_NEAR(box[3], std::min(bottom, double(H)), 1.5);
			int inside = 0, matched = 0;
			for (int y = int(top) + 2; y < int(bottom) - 2 && y < H; y++)
				for (int x = int(left) + 2; x < int(right) - 2; x++)
				{
					inside++;
					matched += NearOneOf(picture[size_t(y) * size_t(W) + size_t(x)], {colour}, 6);
				}
			EXPECT_GT(inside, 100);
			EXPECT_EQ(matched, inside);
		}

		// A thing showing picture `picnum` at full brightness, standing on the floor at `at`,
		// facing `angle`.
		AActor *PictureThing(const DVector2 &at, int picnum, double angle)
		{
			Sector *sector = Level->PointInSector(at.X, at.Y);
			AActor *thing =
			    worldtest::LinkedThing(Level, at.X, at.Y, sector->floorplane.ZatPoint(at.X, at.Y));
			// Linked again with a render radius, so it is listed in the sectors it reaches.
			thing->UnlinkFromWorld(nullptr);
			thing->renderradius = 0;
			thing->LinkToWorld(nullptr);
			thing->Prev = thing->pos;
			thing->angle = thing->PrevAngle = angle;
			thing->picnum = FTexHandle(picnum);
			thing->sprite = 1;
			thing->Scale = DVector2(1, 1);
			thing->Alpha = 1;
			thing->RenderStyle = LegacyRenderStyle(1);
			thing->renderflags |= ARF1_FULLBRIGHT;
			return thing;
		}

		VulkanRenderDevice *Device = nullptr;
		SDL_Window *Window = nullptr;
		std::filesystem::path Home;
		std::string OldHome;
	};

	TEST(HWAngleClipperRanges, TouchingRangesMergeAbuttingOnesStayApartAndOpeningSplits)
	{
		HWAngleClipper clipper;
		clipper.CloseRange(10, 20);
		clipper.CloseRange(21, 30);
		EXPECT_EQ(clipper.ClosedRanges().size(), 2u);
		EXPECT_TRUE(clipper.RangeIsOpen(15, 25)); // no one range covers it
		EXPECT_FALSE(clipper.RangeIsOpen(12, 18));
		clipper.Clear();
		clipper.CloseRange(10, 20);
		clipper.CloseRange(20, 30);
		ASSERT_EQ(clipper.ClosedRanges().size(), 1u);
		EXPECT_EQ(clipper.ClosedRanges()[0].start, 10u);
		EXPECT_EQ(clipper.ClosedRanges()[0].end, 30u);
		clipper.OpenRange(15, 25);
		ASSERT_EQ(clipper.ClosedRanges().size(), 2u);
		EXPECT_EQ(clipper.ClosedRanges()[0].end, 15u);
		EXPECT_EQ(clipper.ClosedRanges()[1].start, 25u);
		// Opening keeps its end directions closed, also one closed alone.
		clipper.CloseRange(70, 70);
		clipper.OpenRange(65, 70);
		ASSERT_EQ(clipper.ClosedRanges().size(), 3u);
		EXPECT_EQ(clipper.ClosedRanges()[2].start, 70u);
		clipper.OpenRange(60, 80);
		EXPECT_EQ(clipper.ClosedRanges().size(), 2u);
		// A range over several closed ones leaves one.
		clipper.CloseRange(40, 50);
		clipper.CloseRange(5, 60);
		ASSERT_EQ(clipper.ClosedRanges().size(), 1u);
		clipper.Clear();
		clipper.CloseRange(0, 100);
		EXPECT_FALSE(clipper.RangeIsOpen(50, 0)); // a range ending at 0 asks about the first range
	}

	TEST(HWLightLevels, TheDarkModesFallOffBelow192AndSoftwareModesKeepTheColour)
	{
		struct Case
		{
			int mode, level, rel, expected;
		};
		const Case cases[] = {{2, 150, 0, 113}, {2, 101, -80, 5},  {2, 100, 0, 20}, {2, 200, 0, 200},
		                      {8, 150, 0, 150}, {0, 150, 20, 170}, {2, 0, 0, 0},    {0, 250, 20, 255}};
		for (const Case &c : cases)
			EXPECT_EQ(R_ComputeLightLevel(c.mode, c.level, c.rel, false, 0), c.expected)
			    << c.mode << " " << c.level << " " << c.rel;
		// A weapon is not darkened; a software-style mode with a blend is.
		EXPECT_EQ(R_ComputeLightLevel(2, 150, 0, true, 0), 150);
		EXPECT_EQ(R_ComputeLightLevel(16, 150, 0, false, 10), 113);
		EXPECT_EQ(R_ComputeLightColor(16, 100, 0xff8040, 0), 0xff8040u);
		EXPECT_EQ(R_ComputeLightColor(2, 102, 0xffffff, 0), 0xff666666u);
	}

	TEST(HWAngleClipperRanges, PseudoAnglesGrowCounterClockwiseFromEast)
	{
		EXPECT_EQ(PseudoFromDirection(1, 0), 0u);
		EXPECT_EQ(PseudoFromDirection(0, 1), 0x40000000u);
		EXPECT_EQ(PseudoFromDirection(-1, 0), 0x80000000u);
		EXPECT_EQ(PseudoFromDirection(0, -1), 0xC0000000u);
		EXPECT_EQ(PseudoFromDirection(0, 0), 0u);
		EXPECT_EQ(PseudoFromBam(0x40000000u), 0x40000000u);
		EXPECT_EQ(PseudoFromPitch(90), 0u);
		EXPECT_EQ(PseudoFromPitch(-90), 0x80000000u);
		// A guard range is never reopened.
		HWAngleClipper clipper;
		clipper.CloseRange(100, 200);
		clipper.CopyToGuard();
		clipper.CloseRange(0, 1000);
		clipper.OpenRangeOutsideGuard(0, 1000);
		EXPECT_FALSE(clipper.RangeIsOpen(120, 180));
		EXPECT_TRUE(clipper.RangeIsOpen(300, 900));
	}

	TEST_F(HardwareScenePicture, CentreRowWallsAndNearFloorsMatchARayCastOfTheMap)
	{
		for (Sector &sector : Level->sectors)
			sector.SetLightLevel(255);
		for (Side &side : Level->sides)
			side.Flags |= WALLF_NOFAKECONTRAST;
		const DVector3 start = MapRayCast::FindStart(Wad, "MAP01");
		const int W = Device->Width, H = Device->Height;
		for (double turn : {0.0, 90.0, 180.0, 270.0})
		{
			const double yaw = start.Z + turn;
			SCOPED_TRACE(yaw);
			FRenderViewpoint vp;
			R_ResetRenderStats();
			const std::vector<uint32_t> picture = DrawView(vp, DVector2(start.X, start.Y), yaw);
			// The "renderstats" page counts what the walk processed.
			const std::string stats = R_RenderStatsText().GetText();
			EXPECT_EQ(stats.substr(0, stats.find(' ', 7)), "Walls: " + std::to_string(LastSceneStats.walls));
			EXPECT_NE(stats.find("Flats: " + std::to_string(LastSceneStats.flats) + " ("), std::string::npos)
			    << stats;
			Keep(picture, W, H, "MAP01-" + std::to_string(int(turn)));
			const DVector3 eye = vp.Pos;
			const Sector *own = Level->PointInSector(eye.X, eye.Y);
			// The model's projection: a 4:3 vertical field of 90 degrees' tangent, widened by the
			// aspect ratio; heights stretched by the level's pixel stretch.
			const double vTan = 1.0 / 1.333333, hTan = vTan * double(W) / double(H);
			const double c = std::cos(yaw * M_PI / 180), s = std::sin(yaw * M_PI / 180);
			const int row = H / 2;
			int walls = 0, wallsEqual = 0, floors = 0, floorsEqual = 0;
			for (int x = 0; x < W; x++)
			{
				const double side = (x + 0.5 - W / 2.0) / (W / 2.0) * hTan;
				const double dx = c + s * side, dy = s - c * side;
				const MapRayCast::ColumnHit hit = MapRayCast::CastColumn(*Level, eye, dx, dy);
				if (!hit.found || hit.texture <= 0) continue;
				std::set<uint32_t> colours;
				for (int du = -1; du <= 1; du++)
				{
					const std::set<uint32_t> column =
					    TexelColours(hit.texture, int(std::floor(hit.u)) + du, false);
					colours.insert(column.begin(), column.end());
				}
				walls++;
				wallsEqual += NearOneOf(picture[size_t(row) * size_t(W) + size_t(x)], colours, 6);

				// The bottom row: the floor point it shows, when nearer than the wall and in the
				// viewer's own sector, is that sector's flat.
				const double ndc = (H - 1 + 0.5 - H / 2.0) / (H / 2.0);
				const double drop = (eye.Z - own->floorplane.ZatPoint(eye.X, eye.Y)) * Level->pixelstretch;
				const double forward = drop / (ndc * vTan);
				const double fx = eye.X + dx * forward, fy = eye.Y + dy * forward;
				if (forward < hit.distance * 0.9 && Level->PointInSector(fx, fy) == own)
				{
					floors++;
					floorsEqual +=
					    NearOneOf(picture[size_t(H - 1) * size_t(W) + size_t(x)],
					              TexelColours(own->GetTexture(SECTOR_FLOOR).GetIndex(), 0, true), 6);
				}
			}
			EXPECT_GT(walls, W / 2);
			EXPECT_GE(wallsEqual * 100, walls * 95) << wallsEqual << " of " << walls;
			EXPECT_GE(floorsEqual * 100, floors * 95) << floorsEqual << " of " << floors;
			EXPECT_GT(LastSceneStats.walls, 2u);
			EXPECT_GT(LastSceneStats.flats, 1u);
		}
	}

	// The walk times its clipper within the BSP walk, the seamless walls count the vertices that
	// close their T-junctions, and the device counts the command buffers the frame submitted.
	TEST_F(HardwareScenePicture, TheRenderStatisticsTimeTheClipperAndCountTSplitsAndCommandBuffers)
	{
		const DVector3 start = MapRayCast::FindStart(Wad, "MAP01");
		const bool timing = renderTimingEnabled;
		renderTimingEnabled = true;
		R_ResetRenderStats();
		rsCommandBuffers = 0;
		FRenderViewpoint vp;
		DrawView(vp, DVector2(start.X, start.Y), start.Z);
		renderTimingEnabled = timing;
		EXPECT_GT(rtClip, 0.0);
		EXPECT_LE(rtClip, rtBsp);
		EXPECT_GT(rsWallTSplits, 0);
		EXPECT_GT(rsCommandBuffers, 0);
		const std::string stats = R_RenderStatsText().GetText();
		EXPECT_NE(stats.find(" t-splits"), std::string::npos) << stats;
		EXPECT_EQ(stats.find(" 0 t-splits"), std::string::npos) << stats;
	}

	TEST_F(HardwareScenePicture, AMaskedMiddleShowsItsOpaqueTexelsAtTheirPlace)
	{
		// The first two-sided line of MAP01 with a middle texture and a front side 128 units deep
		// at eye height: looked at square on from 96 units in front, the centre row shows the
		// texture's opaque texels where the model says they lie.
		const int W = Device->Width, H = Device->Height;
		for (Sector &sector : Level->sectors)
			sector.SetLightLevel(255);
		for (Side &side : Level->sides)
			side.Flags |= WALLF_NOFAKECONTRAST;
		int tested = 0;
		for (Line &line : Level->lines)
		{
			if (tested > 0) break;
			Side *side = line.sidedef[0];
			if (side == nullptr || line.sidedef[1] == nullptr || side->GetTexture(SIDE_MID).GetIndex() <= 0)
				continue;
			FGameTexture *texture = TexMan.GetGameTexture(side->GetTexture(SIDE_MID).GetIndex());
			if (texture == nullptr || line.alpha < 1 || (line.flags & ML_WRAP_MIDTEX)) continue;
			const double length = line.delta.Length();
			if (length < 32) continue;
			// The front lies right of the line's direction.
			const DVector2 normal(line.delta.Y / length, -line.delta.X / length);
			const DVector2 mid = line.v1->p + line.delta * 0.5;
			const DVector2 eye2 = mid + normal * 96;
			if (Level->PointInSector(eye2.X, eye2.Y) != line.frontsector) continue;
			const double yaw = std::atan2(-normal.Y, -normal.X) * 180 / M_PI;
			FRenderViewpoint vp;
			const std::vector<uint32_t> picture = DrawView(vp, eye2, yaw);
			const Sector *front = line.frontsector, *back = line.backsector;
			const double h = texture->TexelHeight;
			const double texTop =
			    (line.flags & ML_DONTPEGBOTTOM)
			        ? std::max(front->GetPlaneTexZ(SECTOR_FLOOR), back->GetPlaneTexZ(SECTOR_FLOOR)) + h
			        : std::min(front->GetPlaneTexZ(SECTOR_CEILING), back->GetPlaneTexZ(SECTOR_CEILING));
			const double v = texTop + side->textures[SIDE_MID].yOffset - vp.Pos.Z;
			const double openTop =
			    std::min(front->ceilingplane.ZatPoint(mid), back->ceilingplane.ZatPoint(mid));
			const double openBottom =
			    std::max(front->floorplane.ZatPoint(mid), back->floorplane.ZatPoint(mid));
			if (v < 1 || v > h - 1 || vp.Pos.Z > openTop - 1 || vp.Pos.Z < openBottom + 1) continue;
			const FPixelBuffer pixels = texture->GetTexture()->GetBgraBitmap(nullptr, nullptr);
			const double hTan = (1.0 / 1.333333) * double(W) / double(H);
			const double c = std::cos(yaw * M_PI / 180), s = std::sin(yaw * M_PI / 180);
			int opaque = 0, matched = 0;
			for (int x = 0; x < W; x++)
			{
				const double sideways = (x + 0.5 - W / 2.0) / (W / 2.0) * hTan;
				const double dx = c + s * sideways, dy = s - c * sideways;
				// Where the ray crosses the line, as a distance along it from its first vertex.
				const double den = dx * line.delta.Y - dy * line.delta.X;
				const double ex = line.v1->p.X - eye2.X, ey = line.v1->p.Y - eye2.Y;
				const double t = (ex * line.delta.Y - ey * line.delta.X) / den;
				const double along = (ex * dy - ey * dx) / den * length;
				if (t <= 0 || along < 1 || along > length - 1) continue;
				const MapRayCast::ColumnHit wall = MapRayCast::CastColumn(*Level, vp.Pos, dx, dy);
				if (wall.found && wall.distance < t) continue;
				const double u = along + side->textures[SIDE_MID].xOffset;
				const int tx = ((int(std::floor(u)) % pixels.Width) + pixels.Width) % pixels.Width;
				const int ty = int(std::floor(v));
				// Next to a texel that differs the sample may take its neighbour.
				const uint32_t texel = pixels.Data()[size_t(ty) * size_t(pixels.Width) + size_t(tx)];
				if ((texel >> 24) < 255) continue;
				std::set<uint32_t> near;
				for (int du = -1; du <= 1; du++)
					for (int dv = -1; dv <= 1; dv++)
					{
						const int nx = ((tx + du) % pixels.Width + pixels.Width) % pixels.Width;
						const int ny = std::clamp(ty + dv, 0, pixels.Height - 1);
						near.insert(pixels.Data()[size_t(ny) * size_t(pixels.Width) + size_t(nx)] & 0xffffff);
					}
				opaque++;
				matched += NearOneOf(picture[size_t(H / 2) * size_t(W) + size_t(x)], near, 6);
			}
			if (opaque < 20) continue;
			tested++;
			SCOPED_TRACE("line " + std::to_string(line.Index()));
			EXPECT_GE(matched * 100, opaque * 95) << matched << " of " << opaque;
		}
		EXPECT_EQ(tested, 1) << "MAP01 has no masked middle the test can face";
	}

	TEST_F(HardwareScenePicture, TheStartRoomHasNoHolesWhateverTheClearColour)
	{
		// Indoors every pixel is a wall or a flat: drawn over a black and over a white clear, the
		// pictures are the same, so no crack between walls and flats lets the clear show.
		const DVector3 start = MapRayCast::FindStart(Wad, "MAP01");
		for (double turn : {0.0, 90.0, 180.0, 270.0})
		{
			SCOPED_TRACE(turn);
			std::vector<uint32_t> pictures[2];
			for (int white = 0; white < 2; white++)
			{
				for (int i = 0; i < 3; i++)
					Device->clearColor[i] = white ? 255.0f : 0.0f;
				FRenderViewpoint vp;
				pictures[white] = DrawView(vp, DVector2(start.X, start.Y), start.Z + turn);
			}
			size_t differ = 0;
			for (size_t i = 0; i < pictures[0].size(); i++)
				differ += pictures[0][i] != pictures[1][i];
			EXPECT_EQ(differ, 0u);
		}
		for (int i = 0; i < 3; i++)
			Device->clearColor[i] = 0.0f;
	}

	TEST_F(HardwareScenePicture, ASectorsFadeColourFogsTheWallAheadByItsDistance)
	{
		// Every sector fades to one colour with a fixed density: the wall at the picture's centre
		// takes the fog colour over by exp(-density x distance / 64000), the distance the ray
		// cast gives, against the same view drawn without fog.
		for (Sector &sector : Level->sectors)
			sector.SetLightLevel(255);
		for (Side &side : Level->sides)
			side.Flags |= WALLF_NOFAKECONTRAST;
		const DVector3 start = MapRayCast::FindStart(Wad, "MAP01");
		const int W = Device->Width, H = Device->Height;
		const uint32_t fog = 0x4080ff;
		const int density = 300;
		int checked = 0;
		for (double turn : {0.0, 90.0, 180.0, 270.0})
		{
			const double yaw = start.Z + turn;
			SCOPED_TRACE(yaw);
			FRenderViewpoint vp;
			const std::vector<uint32_t> plain = DrawView(vp, DVector2(start.X, start.Y), yaw);
			for (Sector &sector : Level->sectors)
			{
				sector.Colormap.FadeColor = fog;
				sector.Colormap.FogDensity = uint16_t(density);
			}
			const std::vector<uint32_t> fogged = DrawView(vp, DVector2(start.X, start.Y), yaw);
			for (Sector &sector : Level->sectors)
			{
				sector.Colormap.FadeColor = 0;
				sector.Colormap.FogDensity = 0;
			}
			const double c = std::cos(yaw * M_PI / 180), s = std::sin(yaw * M_PI / 180);
			const MapRayCast::ColumnHit hit = MapRayCast::CastColumn(*Level, vp.Pos, c, s);
			if (!hit.found) continue;
			const double visible = std::exp(-density * hit.distance / 64000.0);
			const size_t at = size_t(H / 2) * size_t(W) + size_t(W / 2);
			for (int shift : {16, 8, 0})
			{
				const double model = double((fog >> shift) & 255) * (1 - visible) +
				                     double((plain[at] >> shift) & 255) * visible;
				EXPECT_NEAR(double((fogged[at] >> shift) & 255), model, 3.0)
				    << "distance " << hit.distance << " channel " << shift;
			}
			checked++;
		}
		EXPECT_GE(checked, 3);
	}

	TEST_F(HardwareScenePicture, ANoLightFadeLevelDrawsTheDarkLightModeWithoutDistanceFog)
	{
		// In the dark light mode a dim room's walls fade into black fog with their distance; a
		// level flagged "nolightfade" draws them as the same view with the fog switched off.
		// The fog tables as the program's start-up builds them.
		R_RebuildDistanceFogTables();
		// The level's own light mode, given by a level information of the test's.
		LevelInfo info;
		info.lightmode = 2;
		LevelInfo *const oldInfo = Level->info;
		const uint32_t oldFlags = Level->flags3;
		FBaseCVar *fogMode = FindConsoleVariable("gl_fogmode");
		ASSERT_NE(fogMode, nullptr);
		Level->info = &info;
		for (Sector &sector : Level->sectors)
			sector.SetLightLevel(127);
		for (Side &side : Level->sides)
			side.Flags |= WALLF_NOFAKECONTRAST;
		const DVector3 start = MapRayCast::FindStart(Wad, "MAP01");
		FRenderViewpoint vp;
		const std::vector<uint32_t> faded = DrawView(vp, DVector2(start.X, start.Y), start.Z);
		fogMode->SetValue("0");
		const std::vector<uint32_t> unfogged = DrawView(vp, DVector2(start.X, start.Y), start.Z);
		fogMode->SetValue("2");
		Level->flags3 |= LEVEL3_NOLIGHTFADE;
		const std::vector<uint32_t> lifted = DrawView(vp, DVector2(start.X, start.Y), start.Z);
		Level->flags3 = oldFlags;
		Level->info = oldInfo;
		size_t differing = 0;
		for (size_t i = 0; i < faded.size(); i++)
			differing += faded[i] != unfogged[i];
		EXPECT_GT(differing, faded.size() / 10) << "the distance fog must show in the plain level";
		size_t stillFaded = 0;
		for (size_t i = 0; i < lifted.size(); i++)
			stillFaded += lifted[i] != unfogged[i];
		EXPECT_EQ(stillFaded, 0u) << "pixels still darkened by the distance";
	}

	TEST_F(HardwareScenePicture, ASqueezedStereoLayoutWidensTheWeaponLayerWithItsEyes)
	{
		// A weapon picture over the middle half of the view window: drawn in the mono layout it
		// covers that half; in the squeezed side-by-side layout (vr_mode 3) the layer's box is
		// half the window wide and centred, as the eyes' frusta are, so the picture fills the
		// picture's whole width.
		const int W = Device->Width, H = Device->Height;
		const uint32_t colour = 0x20c040;
		FGameTexture *texture = TexMan.GetGameTexture(AddSpritePicture(16, 16, 0, 0, colour));
		const DVector3 start = MapRayCast::FindStart(Wad, "MAP01");
		for (const int mode : {0, 3})
		{
			SCOPED_TRACE(mode);
			FRenderViewpoint vp;
			vp.Pos = DVector3(start.X, start.Y, 0);
			vp.ViewLevel = Level;
			Device->BeginFrame();
			FRenderState *state = Device->RenderState();
			Device->SetSceneRenderTarget();
			state->Clear(CT_Color | CT_Depth | CT_Stencil);
			state->SetViewport(0, 0, W, H);
			HWSceneContext context;
			HWDrawInfo *di = HWDrawInfo::Acquire(&context, Level, vp);
			di->WindowWidth = W;
			di->WindowHeight = H;
			di->Stereo = &StereoModeOf(mode);
			HWWeaponPiece piece;
			piece.texture = texture;
			piece.fullbright = true;
			const float left = float(W) / 4, right = 3 * float(W) / 4;
			const float corners[4][2] = {{left, 0}, {right, 0}, {left, float(H)}, {right, float(H)}};
			std::memcpy(piece.corners, corners, sizeof(corners));
			di->WeaponPieces.push_back(piece);
			di->DrawWeaponPieces(*state);
			di->Release();
			state->SetViewport(0, 0, -1, -1);
			Device->PostProcessScene(false, 0, 1.0f, nullptr);
			Device->PresentFrame();
			int w = 0, h = 0;
			const std::vector<uint8_t> rows = Device->ReadOutputPixels(w, h);
			auto at = [&](int x)
			{
				const size_t i = (size_t(h / 2) * size_t(w) + size_t(x)) * 3;
				return uint32_t(rows[i]) << 16 | uint32_t(rows[i + 1]) << 8 | rows[i + 2];
			};
			const bool squeezed = mode == 3;
			EXPECT_EQ(at(w / 2), colour);
			EXPECT_EQ(at(w / 8) == colour, squeezed) << "left of the middle half";
			EXPECT_EQ(at(w - 1 - w / 8) == colour, squeezed) << "right of the middle half";
		}
	}

	TEST_F(HardwareScenePicture, AFoggedRoomsOpeningFogsTheClearRoomBeyondByTheWayThroughTheFog)
	{
		// Only the start room fades to a colour. Where the centre ray leaves it through one
		// opening and meets a wall of a clear room, that wall is drawn without fog and the fog
		// curtain on the opening lays the fog of the way to it over it: the wall's plain colour
		// taken over by exp(-density x distance to the opening / 64000). Below 248, as the
		// coloured fog of a bright room bounds no fog.
		for (Sector &sector : Level->sectors)
			sector.SetLightLevel(240);
		for (Side &side : Level->sides)
			side.Flags |= WALLF_NOFAKECONTRAST;
		const DVector3 start = MapRayCast::FindStart(Wad, "MAP01");
		Sector *room = Level->PointInSector(start.X, start.Y);
		const int W = Device->Width, H = Device->Height;
		const uint32_t fog = 0x4080ff;
		const int density = 300;
		int checked = 0;
		for (double turn = 0; turn < 360 && checked < 3; turn += 30)
		{
			const double yaw = start.Z + turn;
			const double c = std::cos(yaw * M_PI / 180), s = std::sin(yaw * M_PI / 180);
			FRenderViewpoint vp;
			const std::vector<uint32_t> plain = DrawView(vp, DVector2(start.X, start.Y), yaw);
			const MapRayCast::ColumnHit hit = MapRayCast::CastColumn(*Level, vp.Pos, c, s);
			if (!hit.found || hit.side == nullptr || hit.side->sector == room) continue;
			// The ray must leave the room once, through a line between it and another sector.
			int crossings = 0;
			double leave = 0;
			for (const Line &line : Level->lines)
			{
				const Sector *f = line.sidedef[0] != nullptr ? line.sidedef[0]->sector : nullptr;
				const Sector *b = line.sidedef[1] != nullptr ? line.sidedef[1]->sector : nullptr;
				if ((f == room) == (b == room)) continue;
				const DVector2 a = line.v1->p, d = line.v2->p - line.v1->p;
				const double den = c * d.Y - s * d.X;
				if (den == 0) continue;
				const DVector2 w = a - DVector2(vp.Pos.X, vp.Pos.Y);
				const double t = (w.X * d.Y - w.Y * d.X) / den;
				const double u = (w.X * s - w.Y * c) / den;
				if (t <= 0 || t >= hit.distance || u < 0 || u > 1) continue;
				crossings++;
				leave = t;
			}
			if (crossings != 1 || leave < 32) continue;
			SCOPED_TRACE(yaw);
			room->Colormap.FadeColor = fog;
			room->Colormap.FogDensity = uint16_t(density);
			const std::vector<uint32_t> fogged = DrawView(vp, DVector2(start.X, start.Y), yaw);
			room->Colormap.FadeColor = 0;
			room->Colormap.FogDensity = 0;
			const double visible = std::exp(-density * leave / 64000.0);
			const size_t at = size_t(H / 2) * size_t(W) + size_t(W / 2);
			for (int shift : {16, 8, 0})
			{
				const double model = double((fog >> shift) & 255) * (1 - visible) +
				                     double((plain[at] >> shift) & 255) * visible;
				EXPECT_NEAR(double((fogged[at] >> shift) & 255), model, 4.0)
				    << "opening at " << leave << ", wall at " << hit.distance << " channel " << shift;
			}
			checked++;
		}
		EXPECT_GE(checked, 2);
	}

	TEST_F(HardwareScenePicture, AFixedColourMapShowsTheViewFullBrightOnItsGreyRamp)
	{
		// A camera whose player sees through the inverse map: every pixel of the full-bright view
		// goes to the map's start colour plus its grey (0.3, 0.56, 0.14) times its range.
		ASSERT_GE(SpecialColormapTable.Size(), 1u);
		for (Sector &sector : Level->sectors)
			sector.SetLightLevel(255);
		for (Side &side : Level->sides)
			side.Flags |= WALLF_NOFAKECONTRAST;
		const DVector3 start = MapRayCast::FindStart(Wad, "MAP01");
		AActor *camera = PictureThing(DVector2(start.X, start.Y), 0, start.Z);
		player_t player;
		player.camera = camera;
		camera->player = &player;
		const int W = Device->Width, H = Device->Height;
		FRenderViewpoint vp;
		const std::vector<uint32_t> plain = DrawView(vp, DVector2(start.X, start.Y), start.Z);
		player.fixedcolormap = 0;
		const std::vector<uint32_t> mapped = DrawView(vp, DVector2(start.X, start.Y), start.Z, 0, 41, camera);
		EXPECT_EQ(LastSpecialColormap, 1);
		player.fixedcolormap = -1;
		const std::vector<uint32_t> unmapped =
		    DrawView(vp, DVector2(start.X, start.Y), start.Z, 0, 41, camera);
		camera->player = nullptr;
		camera->Destroy();
		const FSpecialColormapEntry &map = SpecialColormapTable[0];
		int checked = 0, off = 0;
		for (int y = H / 4; y < H; y += H / 4)
			for (int x = W / 8; x < W; x += W / 8)
			{
				const size_t at = size_t(y) * size_t(W) + size_t(x);
				const double r = double((plain[at] >> 16) & 255) / 255,
				             g = double((plain[at] >> 8) & 255) / 255, b = double(plain[at] & 255) / 255;
				const double grey = r * 0.3 + g * 0.56 + b * 0.14;
				for (int k = 0; k < 3; k++)
				{
					const double model =
					    std::clamp(map.Start[k] + grey * (map.End[k] - map.Start[k]), 0.0, 1.0) * 255;
					if (std::fabs(double((mapped[at] >> (16 - 8 * k)) & 255) - model) > 4) off++;
				}
				checked++;
			}
		EXPECT_EQ(off, 0) << "of " << checked << " pixels";
		EXPECT_EQ(unmapped, plain) << "no map, no change";
	}

	TEST_F(HardwareScenePicture, FramesOfMap01LeaveTheValidationLayerSilent)
	{
		// The start room and beyond: a frame every 0.6 degrees of a turn, each at another point
		// along the start's facing and another pitch, through the device under the validation
		// layer, whose every message fails the test at its end. CI draws the first 30 frames;
		// TARVEX_VALIDATION_FRAMES=600 the whole turn (about 17 s here).
		const char *asked = getenv("TARVEX_VALIDATION_FRAMES");
		const int frames = asked != nullptr ? std::clamp(atoi(asked), 1, 6000) : 30;
		const DVector3 start = MapRayCast::FindStart(Wad, "MAP01");
		const int W = Device->Width, H = Device->Height;
		ViewWindowLeft = ViewWindowTop = 0;
		ViewWindowWidth = W;
		ViewWindowHeight = H;
		const double c = std::cos(start.Z * M_PI / 180), s = std::sin(start.Z * M_PI / 180);
		int drawn = 0;
		for (int frame = 0; frame < frames; frame++)
		{
			const DVector2 at(start.X + c * (frame % 100), start.Y + s * (frame % 100));
			Sector *sector = Level->PointInSector(at.X, at.Y);
			FRenderViewpoint vp;
			vp.Pos = DVector3(at.X, at.Y, sector->floorplane.ZatPoint(at.X, at.Y) + 41);
			vp.Yaw = start.Z + frame * 0.6;
			vp.Pitch = (frame % 60) - 30;
			vp.sector = sector;
			vp.ViewLevel = Level;
			Device->BeginFrame();
			FRenderState *state = Device->RenderState();
			state->ResetVertices();
			Device->SetSceneRenderTarget();
			state->Clear(CT_Color | CT_Depth | CT_Stencil);
			HW_RenderScene(*state, vp, Level, 90, float(W) / float(H), 1.333333f);
			Device->PostProcessScene(false, 0, 1.0f, nullptr);
			Device->PresentFrame();
			drawn += LastSceneStats.walls > 0 ? 1 : 0;
		}
		EXPECT_EQ(drawn, frames);
	}

	TEST_F(HardwareScenePicture, AFullBrightDecalShowsItsColourWhereItHangsOnTheWallAhead)
	{
		// A 16 x 16 picture of one colour hung on the first one-sided wall the centre ray meets,
		// its middle at the eye's height where the ray hits: the centre pixel shows its colour.
		const DVector3 start = MapRayCast::FindStart(Wad, "MAP01");
		const int W = Device->Width, H = Device->Height;
		const uint32_t colour = 0xe02080;
		const int picnum = AddSpritePicture(16, 16, 0, 0, colour);
		bool tested = false;
		for (double turn : {0.0, 90.0, 180.0, 270.0})
		{
			const double yaw = start.Z + turn;
			const double c = std::cos(yaw * M_PI / 180), s = std::sin(yaw * M_PI / 180);
			const Sector *own = Level->PointInSector(start.X, start.Y);
			const DVector3 eye(start.X, start.Y, own->floorplane.ZatPoint(start.X, start.Y) + 41);
			const MapRayCast::ColumnHit hit = MapRayCast::CastColumn(*Level, eye, c, s);
			if (!hit.found || hit.part != SIDE_MID || hit.side == nullptr) continue;
			Side *side = const_cast<Side *>(hit.side);
			const Line *line = side->linedef;
			const Sector *front = side->sector;
			const double base = (line->flags & ML_DONTPEGBOTTOM) ? front->GetPlaneTexZ(SECTOR_FLOOR)
			                                                     : front->GetPlaneTexZ(SECTOR_CEILING);
			auto *decal = new DBaseDecal;
			decal->PicNum = FTexHandle(picnum);
			decal->LeftDistance = (hit.along - 8) / (line->v2->p - line->v1->p).Length();
			decal->WallZ = eye.Z + 8 - base;
			decal->RenderFlags = DECAL_RelativeMiddle | 0x10;
			decal->RenderStyle = LegacyRenderStyle(1);
			decal->LinkToSide(side);
			FRenderViewpoint vp;
			const std::vector<uint32_t> picture = DrawView(vp, DVector2(start.X, start.Y), yaw);
			decal->UnlinkFromSide();
			decal->ObjectFlags |= OF_FreeAllowed;
			delete decal;
			Keep(picture, W, H, "decal-" + std::to_string(int(turn)));
			EXPECT_EQ(picture[size_t(H / 2) * size_t(W) + size_t(W / 2)], colour) << yaw;
			tested = true;
			break;
		}
		EXPECT_TRUE(tested);
	}

	TEST_F(HardwareScenePicture, AGlowingFloorAddsItsColourToTheWallsOverIt)
	{
		// Every floor glows red a thousand units up: at full light a wall's pixel near the eye's
		// height takes its own red again, times the glow's fade there (above 0.9), and keeps its
		// green and blue.
		for (Sector &sector : Level->sectors)
			sector.SetLightLevel(255);
		const int checked = ForEachStartDirection(
		    [&](const DVector2 &eye, double yaw, size_t at)
		    {
			    FRenderViewpoint vp;
			    // No plane glows in the plain view, not even by its flat's own glow (all bits: none).
			    for (Sector &sector : Level->sectors)
				    for (SectorPlanePart &plane : sector.planes)
					    plane.GlowColor = 0xffffffffu;
			    const std::vector<uint32_t> plain = DrawView(vp, eye, yaw);
			    for (Sector &sector : Level->sectors)
			    {
				    sector.planes[SECTOR_FLOOR].GlowColor = 0xff0000;
				    sector.planes[SECTOR_FLOOR].GlowHeight = 1000;
			    }
			    const std::vector<uint32_t> glowing = DrawView(vp, eye, yaw);
			    for (Sector &sector : Level->sectors)
				    for (SectorPlanePart &plane : sector.planes)
				    {
					    plane.GlowColor = 0;
					    plane.GlowHeight = 0;
				    }
			    const int red = int((plain[at] >> 16) & 255), glowRed = int((glowing[at] >> 16) & 255);
			    EXPECT_GE(glowRed, std::min(255, int(red * 1.9) - 2)) << red;
			    EXPECT_LE(glowRed, std::min(255, red * 2 + 2)) << red;
			    EXPECT_NEAR(int((glowing[at] >> 8) & 255), int((plain[at] >> 8) & 255), 2);
			    EXPECT_NEAR(int(glowing[at] & 255), int(plain[at] & 255), 2);
			    return red > 8;
		    });
		EXPECT_GE(checked, 2);
	}

	// A brightmap keeps its bright texels lit in the dark: with every wall texture's own picture
	// as its brightmap, a level at light 0 shows a wall's texel c as it is lit, c x c / 255 (its
	// colour under the brightness it gives itself), where the plain dark level shows it dim.
	TEST_F(HardwareScenePicture, ABrightmapKeepsTheWallsTexelsLitInTheDark)
	{
		std::vector<std::pair<FGameTexture *, FTexture *>> textures;
		for (const Side &side : Level->sides)
			for (const SideTexturePart &part : side.textures)
			{
				FGameTexture *tex = TexMan.GetGameTexture(part.texture.texnum);
				if (tex == nullptr || tex->UseType == ETextureUse::Null) continue;
				if (std::find_if(textures.begin(), textures.end(),
				                 [&](const auto &t) { return t.first == tex; }) == textures.end())
					textures.push_back({tex, tex->Brightmap});
			}
		// The materials are made again with or without the brightmap layer.
		const auto setBrightmaps = [&](bool on)
		{
			for (auto &[tex, old] : textures)
			{
				tex->Brightmap = on ? tex->GetTexture() : old;
				for (FMaterial *&material : tex->Material)
					delete material;
			}
		};
		std::vector<int> levels;
		for (const Sector &sector : Level->sectors)
			levels.push_back(sector.GetLightLevel());
		int checked = 0;
		ForEachStartDirection(
		    [&](const DVector2 &eye, double yaw, size_t at)
		    {
			    FRenderViewpoint vp;
			    for (Sector &sector : Level->sectors)
				    sector.SetLightLevel(255);
			    const std::vector<uint32_t> lit = DrawView(vp, eye, yaw);
			    for (Sector &sector : Level->sectors)
				    sector.SetLightLevel(0);
			    const std::vector<uint32_t> dark = DrawView(vp, eye, yaw);
			    setBrightmaps(true);
			    const std::vector<uint32_t> bright = DrawView(vp, eye, yaw);
			    setBrightmaps(false);
			    for (int shift : {16, 8, 0})
			    {
				    const int c = int((lit[at] >> shift) & 255);
				    if (c < 96) continue;
				    const int shown = int((bright[at] >> shift) & 255), dim = int((dark[at] >> shift) & 255);
				    EXPECT_NEAR(shown, c * c / 255, 6) << "channel " << shift << " lit " << c;
				    EXPECT_LT(dim, shown - 16) << "channel " << shift;
				    checked++;
			    }
			    return true;
		    });
		for (size_t i = 0; i < levels.size(); i++)
			Level->sectors[unsigned(i)].SetLightLevel(levels[i]);
		EXPECT_GE(checked, 2);
	}

	// The true-colour software renderer's picture of the view from `vp` (position and sector) as
	// 0xRRGGBB, rows from the top.
	std::vector<uint32_t> SoftwareView(FLevelLocals *level, const FRenderViewpoint &vp, double yaw, int W,
	                                   int H)
	{
		RenderScene scene;
		DCanvas canvas(W, H, true);
		std::fill(canvas.GetPixels(), canvas.GetPixels() + size_t(canvas.GetPitch()) * size_t(H) * 4,
		          uint8_t(0));
		SceneViewport &sv = *scene.MainContext().Viewport;
		sv.Target = &canvas;
		sv.RenderingToTexture = true;
		R_SetViewWindow(sv.Viewpoint, sv.ViewWindow, 12, W, H, H, true);
		sv.Viewpoint.Pos = vp.Pos;
		sv.Viewpoint.Yaw = yaw;
		sv.Viewpoint.Pitch = 0;
		sv.Viewpoint.ViewLevel = level;
		sv.Viewpoint.sector = vp.sector;
		R_UpdateAngleTerms(sv.Viewpoint, sv.ViewWindow);
		sv.ConfigureForView(level, *scene.MainContext().Light, W, H, sv.ViewWindow.AspectRatio);
		sv.ApplyPitch();
		scene.RenderSlices(level);
		std::vector<uint32_t> software(size_t(W) * size_t(H));
		for (int y = 0; y < H; y++)
			for (int x = 0; x < W; x++)
			{
				const uint8_t *p =
				    canvas.GetPixels() + (size_t(y) * size_t(canvas.GetPitch()) + size_t(x)) * 4;
				software[size_t(y) * size_t(W) + size_t(x)] =
				    uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
			}
		return software;
	}

	// The share of pixels of each of four views from player 1's start (a quarter turn apart) that
	// both renderers draw alike, each channel within 24 of the software picture's: every sector
	// at full light without fake contrast; unless `thingsAndSkies`, both skies one black picture
	// and no thing shown.
	std::vector<double> AgreementWithTheSoftwareRenderer(
	    FLevelLocals *level, const std::string &label, const std::string &wad, int W, int H,
	    const std::function<std::vector<uint32_t>(FRenderViewpoint &, const DVector2 &, double)> &draw,
	    bool thingsAndSkies = false,
	    const std::function<void(const std::vector<uint32_t> &, const std::string &)> &keep = nullptr)
	{
		// Glowing flats light walls only in this renderer: no plane glows here (all bits: none).
		std::vector<uint32_t> glows;
		for (Sector &sector : level->sectors)
		{
			sector.SetLightLevel(255);
			for (SectorPlanePart &plane : sector.planes)
			{
				glows.push_back(plane.GlowColor);
				plane.GlowColor = 0xffffffffu;
			}
		}
		for (Side &side : level->sides)
			side.Flags |= WALLF_NOFAKECONTRAST;
		std::vector<AActor *> hidden;
		if (!thingsAndSkies)
		{
			TThinkerIterator<AActor> it(level);
			while (AActor *a = it.Next())
				if (!(a->renderflags & ARF1_INVISIBLE))
				{
					a->renderflags |= ARF1_INVISIBLE;
					hidden.push_back(a);
				}
		}
		static FTexHandle sky;
		if (sky.GetIndex() <= 0)
			sky = FTexHandle(TexMan.AddGameTexture(
			    new FGameTexture(new SolidColourPicture(256, 128, 0x000000), "TESTSKY"), false));
		const FTexHandle oldSky[2] = {level->skytexture1, level->skytexture2};
		if (!thingsAndSkies)
			level->skytexture1 = level->skytexture2 = sky;
		else
		{
			// The levels here are set up without their map information: each takes the sky the
			// game's maps take by their number.
			const int number = std::atoi(label.c_str() + 3);
			const char *own = number <= 11 ? "SKY1" : number <= 20 ? "SKY2" : "SKY3";
			level->skytexture1 = level->skytexture2 =
			    FTexHandle(TexMan.CheckForTexture(own, ETextureUse::Wall));
		}
		R_SetupLevelSky(level);
		const DVector3 start = MapRayCast::FindStart(wad, label);
		std::vector<double> shares;
		for (double turn : {0.0, 90.0, 180.0, 270.0})
		{
			const double yaw = start.Z + turn;
			FRenderViewpoint vp;
			const std::vector<uint32_t> hardware = draw(vp, DVector2(start.X, start.Y), yaw);

			const std::vector<uint32_t> software = SoftwareView(level, vp, yaw, W, H);
			const std::string name =
			    "agree-" + label + "-" + std::to_string(int(turn)) + (thingsAndSkies ? "-all" : "");
			if (keep)
			{
				keep(hardware, name + "-hw");
				keep(software, name + "-sw");
			}
			size_t agree = 0;
			for (int y = 0; y < H; y++)
				for (int x = 0; x < W; x++)
				{
					const uint32_t sw = software[size_t(y) * size_t(W) + size_t(x)];
					const uint32_t hw = hardware[size_t(y) * size_t(W) + size_t(x)];
					bool near = true;
					for (int shift : {16, 8, 0})
						near = near && std::abs(int((sw >> shift) & 255) - int((hw >> shift) & 255)) <= 24;
					agree += near;
				}
			shares.push_back(double(agree) / (double(W) * H));
		}
		level->skytexture1 = oldSky[0];
		level->skytexture2 = oldSky[1];
		R_SetupLevelSky(level);
		for (AActor *a : hidden)
			a->renderflags &= ~ARF1_INVISIBLE;
		size_t g = 0;
		for (Sector &sector : level->sectors)
			for (SectorPlanePart &plane : sector.planes)
				plane.GlowColor = glows[g++];
		return shares;
	}

	// Freedoom's own pictures for the sprites of the things the tests show.
	void LoadThingPictures(std::initializer_list<const char *> names)
	{
		if (SpriteDefTable.Size() < 3) InitSpriteDefTable();
		for (const char *name : names)
			FindOrAddSprite(name);
		GameData_InstallDefinitionService();
		R_InitSpriteFrames();
		GameDefinitionService.Install(&DoomDefinitions);
	}

	void HardwareScenePicture::ExpectAgreement(bool thingsAndSkies, double perView, double overall)
	{
		swrenderer::InitDrawerColorTables();
		R_InitSoftwareRenderer();
		const int W = Device->Width, H = Device->Height;
		std::vector<std::string> maps = {"MAP01"};
		if (getenv("TARVEX_ALL_AGREEMENT") != nullptr)
			for (int m = 2; m <= 32; m++)
			{
				char label[16];
				std::snprintf(label, sizeof(label), "MAP%02d", m);
				maps.push_back(label);
			}
		FLevelLocals *const suiteLevel = Level;
		double sum = 0, worst = 1;
		size_t views = 0;
		std::string worstView;
		for (const std::string &label : maps)
		{
			SCOPED_TRACE(label);
			std::unique_ptr<FLevelLocals> own;
			if (label != "MAP01")
			{
				own = std::make_unique<FLevelLocals>();
				own->MapName = label.c_str();
				maptest::PrintCapture capture;
				own->SetupLevel(0, true);
				Level = own.get();
			}
			const std::vector<double> shares = AgreementWithTheSoftwareRenderer(
			    Level, label, Wad, W, H,
			    [&](FRenderViewpoint &vp, const DVector2 &at, double yaw) { return DrawView(vp, at, yaw); },
			    thingsAndSkies,
			    [&](const std::vector<uint32_t> &picture, const std::string &name)
			    { Keep(picture, W, H, name); });
			for (size_t i = 0; i < shares.size(); i++)
			{
				EXPECT_GE(shares[i], perView) << label << " view " << i;
				sum += shares[i];
				views++;
				if (shares[i] < worst) worst = shares[i], worstView = label + " view " + std::to_string(i);
			}
			Level = suiteLevel;
			if (own != nullptr)
			{
				own->Thinkers.DestroyAllThinkers(false);
				own->FreeLevel(true);
			}
		}
		EXPECT_GE(sum / double(views), overall) << "worst " << worstView;
		std::printf("agreement%s over %zu views %.4f, worst %s %.4f\n",
		            thingsAndSkies ? " with things and skies" : "", views, sum / double(views),
		            worstView.c_str(), worst);
		R_ShutdownSoftwareRenderer();
	}

	// The level's MAPINFO light model reaches the scene's shaders: a red light before MAP01's
	// start, over a sector light of 128 that leaves room above it, shows otherwise with each blend mode
	// and with the inverse-square falloff than with the defaults.
	TEST_F(HardwareScenePicture, TheLevelsLightBlendAndAttenuationModesChangeHowALightShows)
	{
		const DVector3 start = MapRayCast::FindStart(Wad, "MAP01");
		const DVector2 eye(start.X, start.Y);
		const double yaw = start.Z;
		const DVector2 ahead = eye + DVector2(std::cos(yaw * M_PI / 180), std::sin(yaw * M_PI / 180)) * 96;
		const Sector *lit = Level->PointInSector(ahead.X, ahead.Y);
		LevelInfo info;
		LevelInfo *const savedInfo = Level->info;
		Level->info = &info;
		std::vector<int> levels;
		for (Sector &sector : Level->sectors)
		{
			levels.push_back(sector.GetLightLevel());
			sector.SetLightLevel(128);
		}
		FRenderViewpoint vp;
		const auto draw = [&](int blend, int attenuation)
		{
			info.lightblendmode = int8_t(blend);
			info.lightattenuationmode = int8_t(attenuation);
			return DrawView(vp, eye, yaw);
		};
		const auto differing = [](const std::vector<uint32_t> &a, const std::vector<uint32_t> &b)
		{
			size_t n = 0;
			for (size_t i = 0; i < std::min(a.size(), b.size()); i++)
				n += a[i] != b[i];
			return n;
		};
		const std::vector<uint32_t> dark = draw(0, 0);
		{
			hwtests::FSceneLight light(
			    *Level, DVector3(ahead.X, ahead.Y, lit->floorplane.ZatPoint(ahead.X, ahead.Y) + 32), 0, 0,
			    160);
			const std::vector<uint32_t> plain = draw(0, 0);
			Keep(plain, Device->Width, Device->Height, "lightmodel-plain");
			ASSERT_GT(differing(dark, plain), 1000u) << "the light shows";
			const struct
			{
				int blend, attenuation;
				const char *what;
			} cases[] = {{1, 0, "coloured clamp"}, {2, 0, "unclamped"}, {0, 1, "inverse square"}};
			for (const auto &c : cases)
			{
				const std::vector<uint32_t> other = draw(c.blend, c.attenuation);
				Keep(other, Device->Width, Device->Height, std::string("lightmodel-") + c.what);
				EXPECT_GT(differing(plain, other), 200u) << c.what;
			}
			EXPECT_TRUE(draw(0, 0) == plain) << "the defaults again";
		}
		for (size_t i = 0; i < levels.size(); i++)
			Level->sectors[unsigned(i)].SetLightLevel(levels[i]);
		Level->info = savedInfo;
	}

	TEST_F(HardwareScenePicture, TheStartViewsAgreeWithTheSoftwareRenderer)
	{
		ExpectAgreement(false, 0.90, 0.95);
	}

	TEST_F(HardwareScenePicture, TheStartViewsWithThingsAndSkiesAgreeWithTheSoftwareRenderer)
	{
		// The suite loads no actor definitions, so the maps' own things are not spawned: the
		// things' side is the next test's, on Freedoom's sprites placed in the view.
		ExpectAgreement(true, 0.85, 0.92);
	}

	TEST_F(HardwareScenePicture, ThingsCoverThePixelsTheSoftwareRendererDrawsThemOnInItsColours)
	{
		// Freedoom's own sprites on things 96 units ahead of player 1's start, turned several ways
		// (so that each shows another rotation, mirrored ones too), one sunk into the floor, two
		// scaled: both renderers with the thing and without. The pixels it changes are the same
		// in both pictures and so, within 24 a channel, are their colours. A mirrored rotation
		// lies one texel further left here: the software renderer keeps the classic placement of
		// a flipped picture, a texel short of its mirror image.
		LoadThingPictures({"POSS", "TROO", "BAR1", "SARG", "MEDI", "COLU"});
		swrenderer::InitDrawerColorTables();
		R_InitSoftwareRenderer();
		const int W = Device->Width, H = Device->Height;
		const DVector3 start = MapRayCast::FindStart(Wad, "MAP01");
		const double yaw = start.Z, d = 96;
		const DVector2 eye(start.X, start.Y),
		    thingAt(start.X + d * std::cos(yaw * M_PI / 180), start.Y + d * std::sin(yaw * M_PI / 180));
		// Above the floor's row at the thing: the software renderer draws a picture's part below
		// its floor over the floor, this one hides it behind the floor (and does not lift it).
		*gl_spriteclip = 0;
		const int floorRow = int(H / 2.0 + 41 * Level->pixelstretch / (d * 0.75) * (H / 2.0));
		const struct
		{
			const char *sprite;
			double angle, sink, scale;
			bool mirrored;
		} cases[] = {
		    {"POSS", 180, 0, 1, false}, {"POSS", 45, 0, 1, false}, {"POSS", 270, 0, 1, true},
		    {"TROO", 135, 0, 1, false}, {"TROO", 0, 6, 1, false},  {"SARG", 225, 0, 1, true},
		    {"BAR1", 0, 0, 1, false},   {"MEDI", 0, 0, 2, false},  {"COLU", 0, 0, 0.75, false},
		};
		for (const auto &c : cases)
		{
			const std::string name = std::string(c.sprite) + "-" + std::to_string(int(c.angle));
			SCOPED_TRACE(name);
			const int sprite = FindOrAddSprite(c.sprite, false);
			ASSERT_GT(sprite, 2);
			ASSERT_GT(SpriteDefTable[unsigned(sprite)].numframes, 0) << "freedoom2 has its pictures";
			AActor *thing = worldtest::LinkedThing(Level, thingAt.X, thingAt.Y);
			thing->UnlinkFromWorld(nullptr);
			thing->renderradius = 0;
			thing->LinkToWorld(nullptr);
			thing->pos.Z = thing->floorz;
			thing->Floorclip = c.sink;
			thing->Prev = thing->pos;
			thing->angle = thing->PrevAngle = yaw + c.angle;
			thing->sprite = sprite;
			thing->frame = 0;
			thing->Scale = DVector2(c.scale, c.scale);
			thing->Alpha = 1;
			thing->RenderStyle = LegacyRenderStyle(1);
			thing->renderflags |= ARF1_FULLBRIGHT | ARF1_INVISIBLE;
			FRenderViewpoint vp;
			const std::vector<uint32_t> hwOff = DrawView(vp, eye, yaw);
			const std::vector<uint32_t> swOff = SoftwareView(Level, vp, yaw, W, H);
			thing->renderflags &= ~ARF1_INVISIBLE;
			const std::vector<uint32_t> hwOn = DrawView(vp, eye, yaw);
			const std::vector<uint32_t> swOn = SoftwareView(Level, vp, yaw, W, H);
			thing->Destroy();
			Keep(hwOn, W, H, "thing-" + name + "-hw");
			Keep(swOn, W, H, "thing-" + name + "-sw");
			// The thing's pixels in each picture, and the horizontal shift of the software
			// picture that lays the most of them on each other.
			auto changed =
			    [&](const std::vector<uint32_t> &on, const std::vector<uint32_t> &off, int x, int y)
			{
				return x >= 0 && x < W &&
				       on[size_t(y) * size_t(W) + size_t(x)] != off[size_t(y) * size_t(W) + size_t(x)];
			};
			size_t hw = 0, sw = 0;
			for (int y = 0; y < floorRow; y++)
				for (int x = 0; x < W; x++)
					hw += changed(hwOn, hwOff, x, y), sw += changed(swOn, swOff, x, y);
			int shift = 0;
			size_t both = 0;
			for (int s = -4; s <= 4; s++)
			{
				size_t n = 0;
				for (int y = 0; y < floorRow; y++)
					for (int x = 0; x < W; x++)
						n += changed(hwOn, hwOff, x, y) && changed(swOn, swOff, x + s, y);
				if (n > both) both = n, shift = s;
			}
			size_t alike = 0;
			for (int y = 0; y < floorRow; y++)
				for (int x = 0; x < W; x++)
				{
					if (!changed(hwOn, hwOff, x, y) || !changed(swOn, swOff, x + shift, y)) continue;
					const uint32_t a = hwOn[size_t(y) * size_t(W) + size_t(x)],
					               b = swOn[size_t(y) * size_t(W) + size_t(x + shift)];
					bool near = true;
					for (int bits : {16, 8, 0})
						near = near && std::abs(int((a >> bits) & 255) - int((b >> bits) & 255)) <= 24;
					alike += near;
				}
			EXPECT_GT(sw, 2000u) << "the thing stands in full view";
			if (c.mirrored)
			{
				const double texel = c.scale * (W / 2.0) / d;
				EXPECT_NEAR(shift, texel, 1.0);
			}
			else
				EXPECT_EQ(shift, 0);
			// A mirrored picture's edge column, a texel wide, may fall to one renderer only.
			EXPECT_GE(double(both), (c.mirrored ? 0.96 : 0.97) * double(std::max(hw, sw)))
			    << hw << " and " << sw;
			EXPECT_GE(double(alike), 0.95 * double(both));
		}
		*gl_spriteclip = 2;
		R_ShutdownSoftwareRenderer();
	}

	TEST_F(HardwareScenePicture, AFogVolumesSideShowsInItsFogColourOverWhatIsBehind)
	{
		// The fixture's 3D floor (64 to 96 behind the line at x = 256) made a blue fog volume of
		// half alpha: the centre, looking up at height 80 on that line, goes from the floor's
		// brown side to mostly blue, the room behind showing through.
		FLevelLocals fixture;
		hwfloors::SetupFloorsLevel(fixture, "MAP40");
		FLevelLocals *const suiteLevel = Level;
		Level = &fixture;
		const int W = Device->Width, H = Device->Height;
		const size_t at = size_t(H / 2) * size_t(W) + size_t(W / 2);
		const double pitch = -std::atan((80.0 - 41) / 128) * 180 / M_PI;
		FRenderViewpoint vp;
		const uint32_t solid = DrawView(vp, DVector2(128, 128), 0, pitch)[at];
		F3DFloor *floor = fixture.sectors[1].e->ffloors[0];
		floor->flags |= FF_FOG;
		floor->alpha = 128;
		for (auto &entry : fixture.sectors[1].e->lightlist)
			if (entry.lightsource == floor) entry.extra_colormap.FadeColor = 0x0000ff;
		fixture.sectors[3].Colormap.FadeColor = 0x0000ff;
		const uint32_t fogged = DrawView(vp, DVector2(128, 128), 0, pitch)[at];
		const int r = int((fogged >> 16) & 255), g = int((fogged >> 8) & 255), b = int(fogged & 255);
		EXPECT_NE(fogged, solid);
		EXPECT_GT(b, r + 32) << std::hex << fogged << " over " << solid;
		EXPECT_GT(b, g + 32) << std::hex << fogged;
		EXPECT_LT(b, 250) << "half see-through";
		Level = suiteLevel;
		fixture.Thinkers.DestroyAllThinkers(false);
		fixture.FreeLevel(true);
	}

	TEST_F(HardwareScenePicture, TheFloorsFixtureHasNoHolesFromBesideAboveAndBelow)
	{
		// The solid 3D floor from beside, above and below, the height transfer from beside,
		// below and above, and the polyobject room: drawn over a black and over a white clear,
		// every view is the same, so no crack lets the clear show.
		FLevelLocals fixture;
		hwfloors::SetupFloorsLevel(fixture, "MAP40");
		PolyobjPieces.Update(&fixture, true);
		FLevelLocals *const suiteLevel = Level;
		Level = &fixture;
		const struct
		{
			double x, y, yaw, pitch, height;
			const char *name;
		} views[] = {{128, 128, 0, 0, 41, "3D floor beside"},    {384, 128, 90, 30, 137, "3D floor above"},
		             {384, 128, 90, -30, 41, "3D floor below"},  {128, 200, 270, 0, 41, "transfer beside"},
		             {128, -128, 90, -20, 41, "transfer below"}, {128, -128, 270, 30, 230, "transfer above"},
		             {3100, 256, 0, 0, 41, "polyobject"}};
		const int W = Device->Width, H = Device->Height;
		for (const auto &v : views)
		{
			SCOPED_TRACE(v.name);
			std::vector<uint32_t> pictures[2];
			for (int white = 0; white < 2; white++)
			{
				for (int i = 0; i < 3; i++)
					Device->clearColor[i] = white ? 255.0f : 0.0f;
				FRenderViewpoint vp;
				pictures[white] = DrawView(vp, DVector2(v.x, v.y), v.yaw, v.pitch, v.height);
			}
			Keep(pictures[0], W, H, std::string("fixture-") + v.name);
			size_t differ = 0;
			for (size_t i = 0; i < pictures[0].size(); i++)
				differ += pictures[0][i] != pictures[1][i];
			EXPECT_EQ(differ, 0u);
			EXPECT_GE(std::set<uint32_t>(pictures[0].begin(), pictures[0].end()).size(), 16u);
		}
		for (int i = 0; i < 3; i++)
			Device->clearColor[i] = 0.0f;
		Level = suiteLevel;
		fixture.Thinkers.DestroyAllThinkers(false);
		fixture.FreeLevel(true);
	}

	TEST_F(HardwareScenePicture, ASlopedLightBandCutsTheWallItCrossesAlongItsPlane)
	{
		// B's 3D floor, hidden, keeps casting its band, its top sloped to rise eastwards across
		// B's north wall (z = x - 288). Above it the room is dark, below it bright: in each column
		// of the wall the lit part ends where the plane crosses it, higher the further east.
		FLevelLocals fixture;
		hwfloors::SetupFloorsLevel(fixture, "MAP40");
		FLevelLocals *const suiteLevel = Level;
		Level = &fixture;
		F3DFloor *floor = fixture.sectors[1].e->ffloors[0];
		floor->flags &= ~(FF_RENDERPLANES | FF_RENDERSIDES);
		const double r = std::sqrt(0.5);
		fixture.sectors[3].ceilingplane.set(r, 0, -r, -288 * r);
		fixture.sectors[3].SetLightLevel(255);
		const int W = Device->Width, H = Device->Height;
		std::vector<uint32_t> pictures[2];
		for (int banded = 0; banded < 2; banded++)
		{
			fixture.sectors[1].SetLightLevel(banded ? 40 : 255);
			fixture.Recalculate3DFloors();
			FRenderViewpoint vp;
			pictures[banded] = DrawView(vp, DVector2(384, 128), 90, 0, 137);
		}
		Keep(pictures[1], W, H, "sloped-band");
		const auto sum = [](uint32_t c) { return int((c >> 16) & 255) + int((c >> 8) & 255) + int(c & 255); };
		int lit[3] = {};
		const double at[3] = {0.5, 0.65, 0.8};
		for (int i = 0; i < 3; i++)
		{
			const int x = int(at[i] * W);
			for (int y = 0; y < H; y++)
			{
				const size_t p = size_t(y) * size_t(W) + size_t(x);
				lit[i] += sum(pictures[1][p]) * 10 > sum(pictures[0][p]) * 6;
			}
		}
		// Each column partly lit, the lit part growing eastwards.
		EXPECT_GT(lit[0], H / 10);
		EXPECT_LT(lit[2], H - H / 10);
		EXPECT_GT(lit[1], lit[0] + H / 20);
		EXPECT_GT(lit[2], lit[1] + H / 20);
		Level = suiteLevel;
		fixture.Thinkers.DestroyAllThinkers(false);
		fixture.FreeLevel(true);
	}

	// The picture as golden pictures keep it: each pixel the mean of an 8 x 8 block, RGB rows.
	std::vector<uint8_t> GoldenScale(const std::vector<uint32_t> &picture, int w, int h, int &gw, int &gh)
	{
		constexpr int Block = 8;
		gw = w / Block, gh = h / Block;
		std::vector<uint8_t> out(size_t(gw) * size_t(gh) * 3);
		for (int y = 0; y < gh; y++)
			for (int x = 0; x < gw; x++)
				for (int c = 0; c < 3; c++)
				{
					int sum = 0;
					for (int dy = 0; dy < Block; dy++)
						for (int dx = 0; dx < Block; dx++)
							sum +=
							    int((picture[size_t(y * Block + dy) * size_t(w) + size_t(x * Block + dx)] >>
							         (16 - 8 * c)) &
							        255);
					out[(size_t(y) * size_t(gw) + size_t(x)) * 3 + size_t(c)] =
					    uint8_t((sum + Block * Block / 2) / (Block * Block));
				}
		return out;
	}

	TEST_F(HardwareScenePicture, TheWallAndFlatFixturesMatchTheirGoldenPicturesWithoutHoles)
	{
		// One small map per case (pegging, the skew modes, wrapped and clipped middles, a sloped
		// upper part, 3D floors, a height transfer from three heights, a one-quad sector, a door
		// hack), seen from its start: over a black and a white clear the view is the same, and it
		// matches the golden picture kept beside this test (TARVEX_UPDATE_GOLDEN=1 writes them).
		const bool update = getenv("TARVEX_UPDATE_GOLDEN") != nullptr;
		const std::string folder = TARVEX_SOURCE_DIR "/tests/rendering/hardware/golden/";
		const std::vector<hwfixtures::FixtureCase> cases = hwfixtures::FixtureCases();
		FLevelLocals *const suiteLevel = Level;
		const int W = Device->Width, H = Device->Height;
		for (size_t i = 0; i < cases.size(); i++)
		{
			const hwfixtures::FixtureCase &c = cases[i];
			SCOPED_TRACE(c.Name);
			FLevelLocals fixture;
			const std::string map = "MAP" + std::to_string(41 + i);
			hwfloors::SetupFloorsLevel(fixture, map.c_str());
			Level = &fixture;
			std::vector<uint32_t> pictures[2];
			for (int white = 0; white < 2; white++)
			{
				for (int k = 0; k < 3; k++)
					Device->clearColor[k] = white ? 255.0f : 0.0f;
				FRenderViewpoint vp;
				pictures[white] = DrawView(vp, DVector2(0, -200), 90, 0, c.EyeHeight);
			}
			for (int k = 0; k < 3; k++)
				Device->clearColor[k] = 0.0f;
			Level = suiteLevel;
			fixture.Thinkers.DestroyAllThinkers(false);
			fixture.FreeLevel(true);
			Keep(pictures[0], W, H, std::string("golden-") + c.Name);
			size_t holes = 0;
			for (size_t p = 0; p < pictures[0].size(); p++)
				holes += pictures[0][p] != pictures[1][p];
			EXPECT_EQ(holes, 0u);
			int gw = 0, gh = 0;
			const std::vector<uint8_t> scaled = GoldenScale(pictures[0], W, H, gw, gh);
			const std::string path = folder + c.Name + ".png";
			if (update)
			{
				std::filesystem::create_directories(folder);
				std::unique_ptr<FileSys::FileWriter> file(FileSys::FileWriter::Open(path.c_str()));
				ASSERT_NE(file, nullptr) << path;
				ASSERT_TRUE(M_CreatePNG(file.get(), scaled.data(), nullptr, SS_RGB, gw, gh, gw * 3, 1.0f) &&
				            M_FinishPNG(file.get()));
				continue;
			}
			std::ifstream in(path, std::ios::binary);
			const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
			                                 std::istreambuf_iterator<char>());
			int w = 0, h = 0;
			const std::vector<uint8_t> golden = testsupport::DecodeRgbPng(bytes, w, h);
			ASSERT_EQ(w, gw) << path;
			ASSERT_EQ(h, gh);
			ASSERT_EQ(golden.size(), scaled.size());
			// The same device gives the same picture; the slack covers a rasteriser's rounding.
			size_t off = 0;
			int worst = 0;
			for (size_t p = 0; p < golden.size(); p += 3)
			{
				int d = 0;
				for (size_t k = 0; k < 3; k++)
					d = std::max(d, std::abs(int(golden[p + k]) - int(scaled[p + k])));
				off += d > 6;
				worst = std::max(worst, d);
			}
			EXPECT_LE(off * 200, golden.size() / 3) << off << " pixels off, worst by " << worst;
		}
	}

	TEST_F(HardwareScenePicture, AThingCoversTheRectangleItsPictureOffsetsAndDistanceGive)
	{
		// A 16 x 40 picture whose origin lies 5 texels from its left edge and at its bottom, 96
		// units ahead of the eye in the start room: its pixels fill the rectangle the pinhole
		// projection of its corners gives, and only that.
		const FOpenAhead open = OpenAheadOfStart();
		const int W = Device->Width, H = Device->Height;
		const double ahead = open.ahead;
		ASSERT_GT(ahead, 0);
		const uint32_t colour = 0x20c040;
		const int picnum = AddSpritePicture(16, 40, 5, 40, colour);
		AActor *thing = PictureThing(open.Spot(), picnum, 0);
		FRenderViewpoint vp;
		const std::vector<uint32_t> picture =
		    DrawView(vp, DVector2(open.start.X, open.start.Y), open.start.Z);
		const double floor = thing->pos.Z;
		thing->Destroy();
		Keep(picture, W, H, "thing-rectangle");
		EXPECT_EQ(LastSceneStats.sprites, 1u);
		ExpectColourFillsRectangle(picture, colour, PinholeColumn(-5, ahead), PinholeColumn(11, ahead),
		                           PinholeRow(vp, floor + 40, ahead), PinholeRow(vp, floor, ahead));
	}

	TEST_F(HardwareScenePicture, AThingsQuadIsTrimmedToItsVisibleTexelsWhichStayWhereItsOffsetsPutThem)
	{
		// A 32 x 48 picture with its origin at the middle of its bottom edge, opaque only in
		// columns 8..19 and rows 10..39, 96 units ahead of the eye, plain and mirrored: its
		// coloured pixels fill the pinhole projection of that box where the offsets of the whole
		// picture place it, while its quad spans the box and one empty texel round it, not the
		// whole picture.
		const FOpenAhead open = OpenAheadOfStart();
		const int W = Device->Width, H = Device->Height;
		const double ahead = open.ahead;
		ASSERT_GT(ahead, 0);
		const uint32_t colour = 0xc02080;
		const int box[4] = {8, 10, 20, 40};
		auto *game =
		    new FGameTexture(new FImageTexture(NewImageSource<MarginImage>(32, 48, box, colour)), "TESTTRIM");
		game->UseType = ETextureUse::Sprite;
		game->LeftOffset[0] = game->LeftOffset[1] = 16;
		game->TopOffset[0] = game->TopOffset[1] = 48;
		const int picnum = TexMan.AddGameTexture(game, false);
		for (const bool mirrored : {false, true})
		{
			SCOPED_TRACE(mirrored ? "mirrored" : "plain");
			AActor *thing = PictureThing(open.Spot(), picnum, 0);
			if (mirrored) thing->renderflags |= ARF1_XFLIP;
			FRenderViewpoint vp;
			const std::vector<uint32_t> picture =
			    DrawView(vp, DVector2(open.start.X, open.start.Y), open.start.Z);
			const double floor = thing->pos.Z;
			Keep(picture, W, H, mirrored ? "thing-trimmed-mirrored" : "thing-trimmed");

			// The quad the scene draws.
			{
				FRecordingRenderState state;
				HWSceneContext context;
				HWDrawInfo *di = HWDrawInfo::Acquire(&context, Level, vp);
				HWSpritePiece::FromActor(di, state, thing, thing->CurSector);
				ASSERT_EQ(di->Sprites.size(), 1u);
				const HWSpritePiece &piece = di->Sprites[0];
				EXPECT_NEAR(std::hypot(piece.x2 - piece.x1, piece.y2 - piece.y1), 12 + 2, 1e-3);
				EXPECT_NEAR(piece.z1, floor + 48 - 10 + 1, 1e-3);
				EXPECT_NEAR(piece.z2, floor + 48 - 40 - 1, 1e-3);
				di->Release();
			}
			thing->Destroy();

			// The box's edges right of the origin, turned over when mirrored.
			double boxLeft = box[0] - 16, boxRight = box[2] - 16;
			if (mirrored) std::tie(boxLeft, boxRight) = std::make_pair(-boxRight, -boxLeft);
			ExpectColourFillsRectangle(
			    picture, colour, PinholeColumn(boxLeft, ahead), PinholeColumn(boxRight, ahead),
			    PinholeRow(vp, floor + 48 - box[1], ahead), PinholeRow(vp, floor + 48 - box[3], ahead));
		}
	}

	TEST_F(HardwareScenePicture, AThingOfEightRotationsShowsTheSideThatFacesTheEye)
	{
		// Eight pictures of eight colours, one per rotation; the rotations go round the thing
		// counter-clockwise from its front, 45 degrees apart. Turned eight ways in front of the
		// eye, the thing shows at the view's centre the colour of the side the eye looks at.
		const uint32_t colours[8] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00,
		                             0xff00ff, 0x00ffff, 0xffffff, 0x808080};
		int ids[8];
		for (int i = 0; i < 8; i++)
			ids[i] = AddSpritePicture(24, 64, 12, 64, colours[i]);
		FSpriteFrame frame = {};
		// Sixteen directions, two to a rotation.
		for (int i = 0; i < 16; i++)
			frame.Texture[i] = ids[i / 2];
		frame.Flip = 0;
		SpriteFrameTable.Push(frame);
		TexMan.GetGameTexture(ids[0])->SpriteFrame = uint16_t(SpriteFrameTable.Size() - 1);

		const DVector3 start = MapRayCast::FindStart(Wad, "MAP01");
		const int W = Device->Width, H = Device->Height;
		const double yaw = start.Z;
		const double c = std::cos(yaw * M_PI / 180), s = std::sin(yaw * M_PI / 180);
		for (int turn = 0; turn < 8; turn++)
		{
			SCOPED_TRACE(turn);
			// The thing faces `facing`; the eye sits at `towardEye` from it, measured from its
			// front counter-clockwise.
			const double facing = yaw + 180 - turn * 45.0 + 10;
			const double towardEye = std::remainder(yaw + 180 - facing, 360.0);
			const int side = (int(std::lround(towardEye / 45)) % 8 + 8) % 8;
			AActor *thing = PictureThing(DVector2(start.X + c * 80, start.Y + s * 80), ids[0], facing);
			FRenderViewpoint vp;
			const std::vector<uint32_t> picture = DrawView(vp, DVector2(start.X, start.Y), yaw);
			thing->Destroy();
			Keep(picture, W, H, "thing-rotation-" + std::to_string(turn));
			EXPECT_TRUE(NearOneOf(picture[size_t(H / 2) * size_t(W) + size_t(W / 2)], {colours[side]}, 6))
			    << std::hex << picture[size_t(H / 2) * size_t(W) + size_t(W / 2)] << " side " << side;
		}
		TexMan.GetGameTexture(ids[0])->SpriteFrame = 0xFFFF;
		SpriteFrameTable.Pop();
	}

	TEST_F(HardwareScenePicture, ASkyWithOneMarkerColumnShowsItOncePer1024TexelsRoundTheTurn)
	{
		// From just under the middle of MAP01's largest sky, looking 30 degrees up, eight shots 45 degrees
		// apart: the sky is laid round the turn 1024 texels to the circle, so a marker column in a 256-wide
		// sky shows in four directions a quarter turn apart, in a 1024-wide sky in one.
		const int skyFlat = TextureService->SkyFlat();
		Sector *open = nullptr;
		double area = 0;
		DVector2 centre;
		for (Sector &sector : Level->sectors)
		{
			if (sector.GetTexture(SECTOR_CEILING).GetIndex() != skyFlat || sector.linecount == 0) continue;
			double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
			for (int i = 0; i < sector.linecount; i++)
				for (const Vertex *v : {sector.Lines[i]->v1, sector.Lines[i]->v2})
					x0 = std::min(x0, v->p.X), y0 = std::min(y0, v->p.Y), x1 = std::max(x1, v->p.X),
					y1 = std::max(y1, v->p.Y);
			const DVector2 mid((x0 + x1) / 2, (y0 + y1) / 2);
			if ((x1 - x0) * (y1 - y0) > area && Level->PointInSector(mid.X, mid.Y) == &sector)
				area = (x1 - x0) * (y1 - y0), open = &sector, centre = mid;
		}
		ASSERT_NE(open, nullptr) << "MAP01 has no sky";
		const FTexHandle saved = Level->skytexture1;
		const int W = Device->Width, H = Device->Height;
		const double vTan = 1.0 / 1.333333, hTan = vTan * double(W) / double(H);
		for (int width : {256, 1024})
		{
			SCOPED_TRACE(width);
			// Grey, with the marker in column 10.
			class MarkedSky : public FTexture
			{
			public:
				explicit MarkedSky(int w)
				{
					Width = uint16_t(w);
					Height = 128;
				}
				FPixelBuffer GetBgraBitmap(const uint32_t *, int *translucency) override
				{
					FPixelBuffer out(Width, Height);
					for (int y = 0; y < Height; y++)
						for (int x = 0; x < Width; x++)
							out.Pixels[size_t(y) * Width + size_t(x)] = x == 10 ? 0xffff0000u : 0xff606060u;
					if (translucency != nullptr) *translucency = 0;
					return out;
				}
			};
			auto *game = new FGameTexture(new MarkedSky(width), "TESTSKY");
			game->UseType = ETextureUse::Wall;
			Level->skytexture1 = FTexHandle(TexMan.AddGameTexture(game, false));
			std::vector<double> directions;
			for (int turn = 0; turn < 8; turn++)
			{
				const double yaw = turn * 45.0;
				FRenderViewpoint vp;
				const std::vector<uint32_t> picture =
				    DrawView(vp, centre, yaw, -30,
				             open->ceilingplane.ZatPoint(centre) - open->floorplane.ZatPoint(centre) - 2);
				Keep(picture, W, H, "sky-" + std::to_string(width) + "-" + std::to_string(turn));
				// A marker pixel's column and row give the direction of its ray about the eye.
				for (int row = 0; row < H; row += 4)
					for (int x = 0; x < W; x++)
					{
						const uint32_t c = picture[size_t(row) * size_t(W) + size_t(x)];
						if (((c >> 16) & 255) < 200 || ((c >> 8) & 255) > 60) continue;
						const double side = (x + 0.5 - W / 2.0) / (W / 2.0) * hTan;
						const double up = (H / 2.0 - row - 0.5) / (H / 2.0) * vTan;
						const double p = 30 * M_PI / 180;
						const double forward = std::cos(p) - up * std::sin(p);
						const double direction = yaw - std::atan2(side, forward) * 180 / M_PI;
						directions.push_back(std::fmod(std::fmod(direction, 360.0) + 360.0, 360.0));
					}
			}
			// The directions the marker showed in, grouped when within 3 degrees of each other.
			std::sort(directions.begin(), directions.end());
			std::vector<double> groups;
			for (double d : directions)
				if (groups.empty() || d - groups.back() > 3)
					groups.push_back(d);
				else
					groups.back() = d;
			if (groups.size() > 1 && groups.front() + 360 - groups.back() <= 3) groups.pop_back();
			std::string seen;
			for (double g : groups)
				seen += " " + std::to_string(g);
			ASSERT_EQ(groups.size(), width == 256 ? 4u : 1u)
			    << directions.size() << " marker pixels at" << seen;
			for (size_t i = 1; i < groups.size(); i++)
				EXPECT_NEAR(groups[i] - groups[i - 1], 90, 3);
		}
		Level->skytexture1 = saved;
	}

	TEST_F(HardwareScenePicture, ASpriteSunkLessThanTheThresholdIsLiftedAndAWalkingMonsterFurther)
	{
		// The floor clip with gl_sclipthreshold 10: a sprite's bottom sunk into the floor by less
		// than the threshold is lifted to one unit under it; deeper it stays, except that a
		// monster that walks is lifted up to 1.8 times the threshold.
		struct Case
		{
			bool monster;
			double sunk;
			bool lifted;
		};
		const Case cases[] = {{false, 9, true}, {false, 11, false}, {true, 11, true},
		                      {true, 17, true}, {true, 20, false},  {false, 0.5, false}};
		const DVector3 start = MapRayCast::FindStart(Wad, "MAP01");
		AActor *thing = worldtest::LinkedThing(Level, start.X, start.Y);
		for (const Case &c : cases)
		{
			SCOPED_TRACE(std::to_string(c.monster) + " " + std::to_string(c.sunk));
			thing->flags3 = c.monster ? (thing->flags3 | AF3_ISMONSTER) : (thing->flags3 & ~AF3_ISMONSTER);
			thing->flags &= ~uint32_t(AF1_CORPSE | AF1_NOGRAVITY);
			const double floor = 0;
			double z2 = floor - c.sunk, z1 = z2 + 56;
			HW_ClipSpriteToFloor(thing, floor, thing->ceilingz, z1, z2);
			if (c.lifted)
				EXPECT_DOUBLE_EQ(z2, floor - 1);
			else
				EXPECT_DOUBLE_EQ(z2, floor - c.sunk);
			EXPECT_DOUBLE_EQ(z1 - z2, 56);
		}
		thing->Destroy();
	}

	TEST_F(HardwareScenePicture, TranslucentItemsAreDrawnFarthestFirstAndTiesInTheOrderOfTheSpriteSort)
	{
		HWDrawInfo di(nullptr);
		di.Level = Level;
		di.Viewpoint.Yaw = 0;
		// The two at depth 100: the one queued first spawned after the other.
		const std::pair<float, int> pieces[] = {{100.0f, 8}, {50.0f, 1}, {100.0f, 5}, {300.0f, 2}};
		for (auto [depth, serial] : pieces)
		{
			HWSpritePiece piece;
			piece.depth = depth;
			piece.spawnserial = serial;
			di.QueueSprite(piece);
		}
		auto order = [&]
		{
			std::vector<uint32_t> out;
			for (const HWItemList::Item &item : di.SortedTranslucent())
				out.push_back(item.index);
			return out;
		};
		// At one depth the one spawned last is drawn last, in front; the compatibility order draws
		// it first.
		EXPECT_EQ(order(), (std::vector<uint32_t>{3, 2, 0, 1}));
		const uint32_t saved = Level->compatflags;
		Level->compatflags |= COMPATF_SPRITESORT;
		EXPECT_EQ(order(), (std::vector<uint32_t>{3, 0, 2, 1}));
		Level->compatflags = saved;
	}

	TEST_F(HardwareScenePicture, ASpriteCrossingATranslucentWallShowsItsNearPartOverItAndItsFarPartThroughIt)
	{
		// The first wall fixture's line into B (y = 128) given a half-transparent middle over its
		// opening (B's floor 32 to its ceiling 96), seen aslant from A; a thing stands on the line
		// with its picture across the view: left of the crossing (a little left of the middle) it
		// lies beyond the line, right of it before the line.
		FLevelLocals fixture;
		hwfloors::SetupFloorsLevel(fixture, "MAP41");
		FLevelLocals *const suiteLevel = Level;
		Level = &fixture;
		Line &line = fixture.lines[1];
		line.alpha = 0.5;
		line.sidedef[0]->SetTexture(SIDE_MID,
		                            FTexHandle(TexMan.CheckForTexture("STARTAN2", ETextureUse::Wall)));
		const int W = Device->Width, H = Device->Height;
		const DVector2 eye(-150, -23);
		FRenderViewpoint vp;
		const std::vector<uint32_t> bare = DrawView(vp, eye, 45);
		const uint32_t colour = 0x20c040;
		const int picnum = AddSpritePicture(48, 64, 24, 64, colour);
		AActor *thing = PictureThing(DVector2(0, 127), picnum, 0);
		const std::vector<uint32_t> picture = DrawView(vp, eye, 45);
		thing->Destroy();
		Level = suiteLevel;
		fixture.Thinkers.DestroyAllThinkers(false);
		fixture.FreeLevel(true);
		Keep(picture, W, H, "sprite-crossing-translucent-wall");

		// The thing is 150 sqrt 2 ahead; its rows from 44 to 60 units up lie in the opening.
		const double ahead = 150 * std::sqrt(2.0), vTan = 1.0 / 1.333333, hTan = vTan * double(W) / double(H);
		auto column = [&](double right) { return int(W / 2.0 + right / (ahead * hTan) * (W / 2.0)); };
		auto row = [&](double z)
		{ return int(H / 2.0 - (z - vp.Pos.Z) * fixture.pixelstretch / (ahead * vTan) * (H / 2.0)); };
		int nearPixels = 0, nearShown = 0, farPixels = 0, farOwn = 0, farThrough = 0;
		for (int y = row(60); y <= row(44); y++)
		{
			for (int x = column(4); x <= column(20); x++)
			{
				nearPixels++;
				nearShown += NearOneOf(picture[size_t(y) * size_t(W) + size_t(x)], {colour}, 6);
			}
			for (int x = column(-20); x <= column(-6); x++)
			{
				const size_t p = size_t(y) * size_t(W) + size_t(x);
				farPixels++;
				farOwn += NearOneOf(picture[p], {colour}, 6);
				farThrough += picture[p] != bare[p];
			}
		}
		EXPECT_GT(nearPixels, 50);
		EXPECT_GT(farPixels, 50);
		// Before the wall the picture is drawn over it; beyond, it shows through the wall's blend.
		EXPECT_EQ(nearShown, nearPixels);
		EXPECT_EQ(farOwn, 0);
		EXPECT_EQ(farThrough, farPixels);
	}

	TEST_F(HardwareScenePicture, AHalfTranslucentSpriteThroughATranslucentFloorIsDrawnOnceOnEachSideOfIt)
	{
		// The translucent 3D-floor fixture (B holds a half-transparent floor from 32 to 64) seen
		// from 100 units up: a half-transparent thing in B reaching from B's floor to 96 is drawn
		// once under the floor's top and once over it, each part cut at the plane, so that above
		// the plane the view shows it blended once over what lies behind it.
		const std::vector<hwfixtures::FixtureCase> cases = hwfixtures::FixtureCases();
		size_t index = 0;
		while (index < cases.size() && std::string(cases[index].Name) != "translucent3dfloor")
			index++;
		ASSERT_LT(index, cases.size());
		FLevelLocals fixture;
		hwfloors::SetupFloorsLevel(fixture, ("MAP" + std::to_string(41 + index)).c_str());
		FLevelLocals *const suiteLevel = Level;
		Level = &fixture;
		const int W = Device->Width, H = Device->Height;
		const DVector2 eye(0, -200);
		FRenderViewpoint vp;
		const std::vector<uint32_t> bare = DrawView(vp, eye, 90, 0, 100);
		const uint32_t colour = 0x20c040;
		const int picnum = AddSpritePicture(32, 96, 16, 96, colour);
		AActor *thing = PictureThing(DVector2(0, 200), picnum, 0);
		thing->Alpha = 0.5;
		thing->RenderStyle = LegacyRenderStyle(6);
		const std::vector<uint32_t> picture = DrawView(vp, eye, 90, 0, 100);
		thing->Destroy();
		Level = suiteLevel;
		fixture.Thinkers.DestroyAllThinkers(false);
		fixture.FreeLevel(true);
		Keep(picture, W, H, "sprite-through-translucent-floor");

		// 400 units ahead; from 68 units up the eye sees the picture over the floor's side and top.
		const double ahead = 400, vTan = 1.0 / 1.333333, hTan = vTan * double(W) / double(H);
		auto row = [&](double z)
		{ return int(H / 2.0 - (z - vp.Pos.Z) * fixture.pixelstretch / (ahead * vTan) * (H / 2.0)); };
		const int left = int(W / 2.0 - 12 / (ahead * hTan) * (W / 2.0)),
		          right = int(W / 2.0 + 12 / (ahead * hTan) * (W / 2.0));
		int above = 0, blendedOnce = 0, below = 0, belowShown = 0;
		for (int x = left; x <= right; x++)
		{
			for (int y = row(92); y <= row(68); y++)
			{
				const size_t p = size_t(y) * size_t(W) + size_t(x);
				uint32_t once = 0;
				for (int shift : {16, 8, 0})
					once |= uint32_t((int((colour >> shift) & 255) + int((bare[p] >> shift) & 255)) / 2)
					        << shift;
				above++;
				blendedOnce += NearOneOf(picture[p], {once}, 8);
			}
			for (int y = row(60); y <= row(36); y++)
			{
				const size_t p = size_t(y) * size_t(W) + size_t(x);
				below++;
				belowShown += picture[p] != bare[p];
			}
		}
		EXPECT_GT(above, 50);
		EXPECT_GT(below, 50);
		EXPECT_EQ(blendedOnce, above);
		EXPECT_EQ(belowShown, below);
	}

	TEST_F(HardwareScenePicture, AShownHitBoxLiesInsideTheProjectionOfTheThingsBox)
	{
		// A solid thing's box (radius 16, height 56) drawn in green with r_showhitbox: every green
		// pixel lies inside the rectangle round the pinhole projections of its eight corners, and
		// without the setting there is none.
		const DVector3 start = MapRayCast::FindStart(Wad, "MAP01");
		const int W = Device->Width, H = Device->Height;
		const double yaw = start.Z;
		const double c = std::cos(yaw * M_PI / 180), s = std::sin(yaw * M_PI / 180);
		const double ahead = 80;
		const int picnum = AddSpritePicture(16, 40, 8, 40, 0x4040c0);
		AActor *thing = PictureThing(DVector2(start.X + c * ahead, start.Y + s * ahead), picnum, 0);
		thing->flags = (thing->flags | AF1_SOLID) & ~uint32_t(AF1_SHOOTABLE | AF1_NOBLOCKMAP);
		thing->flags3 &= ~AF3_ISMONSTER;
		thing->special = 0;
		std::vector<uint32_t> pictures[2];
		FRenderViewpoint vp;
		for (int shown = 0; shown < 2; shown++)
		{
			*r_showhitbox = shown != 0;
			pictures[shown] = DrawView(vp, DVector2(start.X, start.Y), yaw);
		}
		*r_showhitbox = false;
		const DVector3 pos = thing->pos;
		thing->Destroy();
		Keep(pictures[1], W, H, "hitbox");
		const double vTan = 1.0 / 1.333333, hTan = vTan * double(W) / double(H);
		double left = W, right = 0, top = H, bottom = 0;
		for (int sx : {-1, 1})
			for (int sy : {-1, 1})
				for (int h : {0, 1})
				{
					const double dx = pos.X + sx * 16 - vp.Pos.X, dy = pos.Y + sy * 16 - vp.Pos.Y;
					const double forward = dx * c + dy * s, sideways = dx * s - dy * c;
					const double column = W / 2.0 + sideways / (forward * hTan) * (W / 2.0);
					const double row = H / 2.0 - (pos.Z + h * 56 - vp.Pos.Z) * Level->pixelstretch /
					                                 (forward * vTan) * (H / 2.0);
					left = std::min(left, column), right = std::max(right, column);
					top = std::min(top, row), bottom = std::max(bottom, row);
				}
		int green[2] = {0, 0}, outside = 0;
		for (int shown = 0; shown < 2; shown++)
			for (int y = 0; y < H; y++)
				for (int x = 0; x < W; x++)
					if (NearOneOf(pictures[shown][size_t(y) * size_t(W) + size_t(x)], {0x00ff00}, 6))
					{
						green[shown]++;
						if (shown && (x < left - 2 || x > right + 2 || y < top - 2 || y > bottom + 2))
							outside++;
					}
		EXPECT_EQ(green[0], 0);
		EXPECT_GT(green[1], 200);
		EXPECT_EQ(outside, 0);
	}

	TEST_F(HardwareScenePicture, AKorvaTranslucentThingIsQueuedSolidOnlyUnderVanillaTranslucency)
	{
		// An additive thing at half alpha in front of the eye: with the KORVATRANS flag and vanilla
		// translucency in effect it is queued as the original games drew it, solid (add, one, zero
		// at alpha 1, an opaque piece); without either it keeps its own style and alpha.
		const DVector3 start = MapRayCast::FindStart(Wad, "MAP01");
		const double c = std::cos(start.Z * M_PI / 180), s = std::sin(start.Z * M_PI / 180);
		const int picnum = AddSpritePicture(16, 40, 5, 40, 0xc04020);
		AActor *thing = PictureThing(DVector2(start.X + c * 64, start.Y + s * 64), picnum, 0);
		thing->RenderStyle = LegacyRenderStyle(7);
		thing->Alpha = 0.5;
		HWDrawInfo di(nullptr);
		di.Level = Level;
		di.Viewpoint.Pos = DVector3(start.X, start.Y, thing->pos.Z + 41);
		di.Viewpoint.Yaw = start.Z;
		const bool savedVanilla = VanillaTranslucencyInEffect;
		const struct
		{
			bool vanilla, korva, solid;
		} rows[] = {{true, true, true}, {false, true, false}, {true, false, false}, {false, false, false}};
		for (const auto &row : rows)
		{
			VanillaTranslucencyInEffect = row.vanilla;
			thing->renderflags = row.korva ? thing->renderflags | ARF1_KORVATRANS
			                               : thing->renderflags & ~uint32_t(ARF1_KORVATRANS);
			di.Sprites.clear();
			HWSpritePiece::FromActor(&di, *Device->RenderState(), thing, thing->CurSector);
			ASSERT_EQ(di.Sprites.size(), 1u) << row.vanilla << row.korva;
			const HWSpritePiece &piece = di.Sprites[0];
			const FBlendStyle solid = {1, 1, 0, 0}, add = {1, 2, 1, 0};
			EXPECT_EQ(piece.RenderStyle, row.solid ? solid : add) << row.vanilla << row.korva;
			EXPECT_EQ(piece.trans, row.solid ? 1.0f : 0.5f) << row.vanilla << row.korva;
			EXPECT_EQ(piece.blendmode,
			          row.solid ? HWSpritePiece::BlendOpaque : HWSpritePiece::BlendTranslucent)
			    << row.vanilla << row.korva;
		}
		VanillaTranslucencyInEffect = savedVanilla;
		thing->Destroy();
	}
} // namespace
