// Floors and ceilings that show another place: a stacked sector's floor shows the room it is
// displaced to, a sky box's ceiling shows the sky box's room from its camera. The fixture is a
// UDMF map the test writes: three rooms far apart, A and B alike but for B's floor, C the sky
// box room. The model is the plain view from where the portal looks: the portal's rows must show
// exactly what that view shows there, and the rest of the picture what A shows on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "blockmaptest_helpers.h"
#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/utility/services/gamedefinitionservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/maploading/xlat.h"
#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/drawers.h"
#include "presentation/swrenderer/portals.h"
#include "presentation/swrenderer/scene.h"
#include "presentation/swrenderer/scenecontext.h"
#include "presentation/swrenderer/swrenderer.h"
#include "presentation/swrenderer/viewport.h"
#include "presentation/renderview/skysetup.h"
#include "presentation/renderview/viewsetup.h"
#include "simulation/world/portals.h"
#include "portalcrossing.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "udmfscene.h"
#include "worldtest_helpers.h"

void R_InitTextureSystem(FTextureManager::FFixupHook fixup);

EXTERN_CVAR(Int, r_scene_multithreaded);
EXTERN_CVAR(Bool, r_skyboxes);
EXTERN_CVAR(Int, r_portal_recursions);
EXTERN_CVAR(Bool, r_drawmirrors);
EXTERN_CVAR(Bool, tilt);

namespace
{
	// Rooms A at x 0, B at x 1024 and C at x 2048, each 256 square. A and B: floor 0, ceiling
	// 64, sky ceilings; B's floor flat differs from A's. C: floor 0, ceiling 256, its own walls.
	// For line portals: P at x 3072 and Q at x 4096, 96 high, and J at x 5120, as long as the two
	// together, with P's floor; P's east wall will lead to Q's west wall, so that P and Q look
	// like J but for Q's floor. M at x 6144, under the sky: its east wall is a mirror. N at x 7168:
	// its east and west walls are mirrors facing each other.
	std::string PortalMap()
	{
		std::string text = "namespace = \"Korva\";\n";
		const struct
		{
			double x, ceiling;
			const char *floor, *ceilingFlat, *wall;
			double width = 256;
		} rooms[] = {
		    {0, 64, "FLOOR4_8", "F_SKY1", "STARTAN3"},   {1024, 64, "FLAT14", "F_SKY1", "STARTAN3"},
		    {2048, 256, "FLAT5_4", "CEIL3_5", "BROWN1"}, {3072, 96, "FLOOR4_8", "CEIL3_5", "STARTAN3"},
		    {4096, 96, "FLAT14", "CEIL3_5", "STARTAN3"}, {5120, 96, "FLOOR4_8", "CEIL3_5", "STARTAN3", 512},
		    {6144, 96, "FLAT14", "F_SKY1", "BROWN1"},    {7168, 96, "FLOOR4_8", "CEIL3_5", "STARTAN3"}};
		int room = 0;
		for (const auto &r : rooms)
		{
			const double x0 = r.x, x1 = r.x + r.width;
			text += "vertex { x = " + std::to_string(x0) + "; y = 0.0; }\n";
			text += "vertex { x = " + std::to_string(x0) + "; y = 256.0; }\n";
			text += "vertex { x = " + std::to_string(x1) + "; y = 256.0; }\n";
			text += "vertex { x = " + std::to_string(x1) + "; y = 0.0; }\n";
			text += "sector { heightfloor = 0; heightceiling = " + std::to_string(int(r.ceiling)) +
			        "; texturefloor = \"" + r.floor + "\"; textureceiling = \"" + r.ceilingFlat +
			        "\"; lightlevel = 160; }\n";
			text +=
			    "sidedef { sector = " + std::to_string(room) + "; texturemiddle = \"" + r.wall + "\"; }\n";
			for (int i = 0; i < 4; i++)
				text += "linedef { v1 = " + std::to_string(room * 4 + i) +
				        "; v2 = " + std::to_string(room * 4 + (i + 1) % 4) +
				        "; sidefront = " + std::to_string(room) +
				        ((room == 6 && i == 2) || (room == 7 && i % 2 == 0) ? "; special = 182" : "") +
				        "; blocking = true; }\n";
			room++;
		}
		// R at x 8192, under the sky: its west half (sector 8, ceiling 80) and its east half
		// (sector 9, ceiling 56) meet at the two-sided line 38 at x 8320, running south, its
		// front in the west half.
		for (const char *v : {"8192.0; y = 0.0", "8192.0; y = 256.0", "8320.0; y = 256.0", "8320.0; y = 0.0",
		                      "8448.0; y = 256.0", "8448.0; y = 0.0"})
			text += std::string("vertex { x = ") + v + "; }\n";
		for (int ceiling : {80, 56})
			text += "sector { heightfloor = 0; heightceiling = " + std::to_string(ceiling) +
			        "; texturefloor = \"FLAT14\"; textureceiling = \"F_SKY1\"; lightlevel = 160; }\n";
		text += "sidedef { sector = 8; texturemiddle = \"STARTAN3\"; }\n";
		text += "sidedef { sector = 9; texturemiddle = \"STARTAN3\"; }\n";
		text += "sidedef { sector = 8; texturetop = \"STARTAN3\"; }\n";
		text += "sidedef { sector = 9; }\n";
		const int walls[6][3] = {{32, 33, 8}, {33, 34, 8}, {35, 32, 8},
		                         {34, 36, 9}, {36, 37, 9}, {37, 35, 9}};
		for (const auto &w : walls)
			text += "linedef { v1 = " + std::to_string(w[0]) + "; v2 = " + std::to_string(w[1]) +
			        "; sidefront = " + std::to_string(w[2]) + "; blocking = true; }\n";
		text += "linedef { v1 = 34; v2 = 35; sidefront = 10; sideback = 11; twosided = true; }\n";
		return text;
	}

	class PlanePortals : public ::testing::Test
	{
	protected:
		static inline testsupport::FEngineStart Engine;
		static inline FLevelLocals *Level = nullptr;
		static inline FLightColormap Identity;
		static inline uint8_t IdentityRows[32 * 256];
		static inline bool Ready = false;

		static void SetUpTestSuite()
		{
			for (int r = 0; r < 32; r++)
				for (int i = 0; i < 256; i++)
					IdentityRows[r * 256 + i] = uint8_t(i);
			Identity.Maps = IdentityRows;
			Level = udmfscene::Load(Engine, PortalMap());
			Ready = Level != nullptr && Level->sectors.Size() == 10;
		}
		static void TearDownTestSuite()
		{
			udmfscene::Free(Engine, Level);
			R_ShutdownSoftwareRenderer();
		}

		void SetUp() override
		{
			TARVEX_REQUIRE(Ready, "Freedoom WADs not downloaded");
			for (Line &line : Level->lines)
				line.portalindex = NO_LINE_PORTAL;
			for (Sector &s : Level->sectors)
			{
				s.Portals[0] = s.Portals[1] = 0;
				s.planes[0].alpha = s.planes[1].alpha = 1;
			}
			ViewerLight.FixedColormap = &Identity;
		}
		void TearDown() override
		{
			ViewerLight.FixedColormap = nullptr;
			r_scene_multithreaded->SetValue("1");
			r_skyboxes->SetValue("1");
			r_drawmirrors->SetValue("1");
			if (SkyBox != nullptr) SkyBox->Destroy();
		}

		Sector &RoomAt(double x) { return *Level->PointInSector(x + 128, 128); }

		// Room A's floor shows room B, 1024 units east.
		void StackFloor()
		{
			// A portal's plane alpha is its own surface laid over the view: none, as the map
			// loader sets for an opaque portal.
			RoomAt(0).planes[SECTOR_FLOOR].alpha = 0;
			RoomAt(0).Portals[SECTOR_FLOOR] = int32_t(
			    Level->GetPortal(PORTS_PORTAL, SECTOR_FLOOR, &RoomAt(0), &RoomAt(1024), DVector2(1024, 0)));
		}
		// Room A's sky shows room C from a camera in its middle, 64 over the floor.
		void SkyBoxCeiling(double cameraYaw)
		{
			SkyBox = blockmaptest::PlaceActor(*Level, 2048 + 128, 128, 8);
			SkyBox->pos.Z = 64;
			SkyBox->Prev = SkyBox->pos;
			SkyBox->angle = SkyBox->PrevAngle = cameraYaw;
			SkyBox->CurSector = &RoomAt(2048);
			RoomAt(0).Portals[SECTOR_CEILING] = int32_t(Level->GetSkyboxPortal(SkyBox));
		}

		// P's east wall (line 14) shows what lies past Q's west wall (line 16).
		void LinkWalls()
		{
			Line &east = Level->lines[14], &west = Level->lines[16];
			ASSERT_EQ(east.v1->p, DVector2(3072 + 256, 256));
			ASSERT_EQ(west.v1->p, DVector2(4096, 0));
			FLinePortal portal;
			portal.mOrigin = &east;
			portal.mDestination = &west;
			portal.mType = PORTT_VISUAL;
			portal.mFlags = PORTF_VISIBLE;
			Level->linePortals.Push(portal);
			UpdatePortalRotation(&Level->linePortals[Level->linePortals.Size() - 1]);
			east.portalindex = int32_t(Level->linePortals.Size() - 1);
		}

		// The view from an eye (absolute height) at a yaw into the canvas.
		void Draw(RenderScene &scene, DCanvas &canvas, const DVector3 &eye, double yaw, int threads = 1)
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
			vp.Viewpoint.Pos = eye;
			vp.Viewpoint.Yaw = yaw;
			vp.Viewpoint.Pitch = 0;
			vp.Viewpoint.TicFrac = 1;
			vp.Viewpoint.ViewLevel = Level;
			vp.Viewpoint.sector = Level->PointInSector(eye.X, eye.Y);
			R_UpdateAngleTerms(vp.Viewpoint, vp.ViewWindow);
			vp.ConfigureForView(Level, *scene.MainContext().Light, canvas.GetWidth(), canvas.GetHeight(),
			                    vp.ViewWindow.AspectRatio);
			vp.ApplyPitch();
			scene.RenderSlices(Level);
		}

		static std::vector<uint8_t> Bytes(DCanvas &canvas)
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

		AActor *SkyBox = nullptr;
	};

	// With TARVEX_SW_PICTURES set, an 8-bit picture goes to that folder as a PPM for a look.
	void Keep(const std::vector<uint8_t> &pixels, const std::string &name)
	{
		const char *folder = getenv("TARVEX_SW_PICTURES");
		if (folder == nullptr) return;
		std::ofstream out(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
		out << "P6\n320 200\n255\n";
		for (uint8_t index : pixels)
		{
			const uint32_t c = GamePalette.BaseColors[index];
			const char rgb[3] = {char(c >> 16), char(c >> 8), char(c)};
			out.write(rgb, 3);
		}
	}

	// For failure messages: how many bytes differ and the rows they lie in.
	std::string Differences(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, size_t rowBytes)
	{
		size_t count = 0, first = SIZE_MAX, last = 0;
		for (size_t i = 0; i < std::min(a.size(), b.size()); i++)
			if (a[i] != b[i])
			{
				count++;
				first = std::min(first, i / rowBytes);
				last = i / rowBytes;
			}
		return std::to_string(count) + " bytes differ, rows " + std::to_string(first) + " to " +
		       std::to_string(last);
	}

	const DVector3 EyeA(128, 100, 41);
	const DVector3 EyeB(1024 + 128, 100, 41);

	TEST_F(PlanePortals, AStackedFloorShowsTheRoomItIsDisplacedTo)
	{
		RenderScene scene;
		DCanvas canvas(320, 200, false);
		for (bool fixedLight : {true, false})
			for (double yaw : {0.0, 30.0, 200.0})
			{
				SCOPED_TRACE(std::to_string(yaw) + (fixedLight ? " fixed light" : " sector light"));
				ViewerLight.FixedColormap = fixedLight ? &Identity : nullptr;
				Level->sectors[0].Portals[SECTOR_FLOOR] = 0;
				Draw(scene, canvas, EyeA, yaw);
				const std::vector<uint8_t> plainA = Bytes(canvas);
				Draw(scene, canvas, EyeB, yaw);
				const std::vector<uint8_t> plainB = Bytes(canvas);
				ASSERT_NE(plainA, plainB) << "B's floor flat must show";
				StackFloor();
				Draw(scene, canvas, EyeA, yaw);
				const std::vector<uint8_t> stacked = Bytes(canvas);
				EXPECT_TRUE(stacked == plainB) << "the portal's rows show B's floor, the rest is alike: "
				                               << Differences(stacked, plainB, 320);
				r_skyboxes->SetValue("0");
				Draw(scene, canvas, EyeA, yaw);
				const std::vector<uint8_t> unboxed = Bytes(canvas);
				EXPECT_TRUE(unboxed == plainA)
				    << "r_skyboxes 0 draws A's own floor: " << Differences(unboxed, plainA, 320);
				r_skyboxes->SetValue("1");
				RoomAt(0).Portals[SECTOR_FLOOR] = 0;
			}
	}

	TEST_F(PlanePortals, ASkyBoxCeilingShowsItsRoomFromTheCamera)
	{
		RenderScene scene;
		DCanvas canvas(320, 200, false);
		for (double cameraYaw : {0.0, 90.0})
			for (double yaw : {0.0, 45.0, 260.0})
			{
				SCOPED_TRACE(std::to_string(yaw) + " camera " + std::to_string(cameraYaw));
				// Where A shows its sky: the pixels that change when its ceiling is a flat.
				Draw(scene, canvas, EyeA, yaw);
				const std::vector<uint8_t> plain = Bytes(canvas);
				SectorPlanePart &ceiling = RoomAt(0).planes[SECTOR_CEILING];
				const FTexHandle skyFlat = ceiling.Texture;
				ceiling.Texture = FTexHandle(TexMan.CheckForTexture("CEIL3_5", ETextureUse::Flat));
				Draw(scene, canvas, EyeA, yaw);
				const std::vector<uint8_t> otherSky = Bytes(canvas);
				ceiling.Texture = skyFlat;
				// The camera's view turns with the viewer, from the camera's own yaw.
				Draw(scene, canvas, DVector3(2048 + 128, 128, 64), yaw + cameraYaw);
				const std::vector<uint8_t> fromCamera = Bytes(canvas);

				SkyBoxCeiling(cameraYaw);
				Draw(scene, canvas, EyeA, yaw);
				const std::vector<uint8_t> boxed = Bytes(canvas);
				size_t skyPixels = 0, equal = 0;
				for (size_t i = 0; i < boxed.size(); i++)
				{
					const bool sky = plain[i] != otherSky[i];
					skyPixels += sky;
					equal += boxed[i] == (sky ? fromCamera[i] : plain[i]);
				}
				EXPECT_GT(skyPixels, boxed.size() / 8);
				EXPECT_NE(boxed, plain) << "the sky box's room shows";
				// A sky pixel that happens to equal the flat's counts as A's own: a few in the thousands.
				EXPECT_GE(equal * 1000, boxed.size() * 995) << equal << " of " << boxed.size();
				r_skyboxes->SetValue("0");
				Draw(scene, canvas, EyeA, yaw);
				EXPECT_TRUE(Bytes(canvas) == plain) << "r_skyboxes 0 draws the sky";
				r_skyboxes->SetValue("1");
				SkyBox->Destroy();
				Draw(scene, canvas, EyeA, yaw);
				EXPECT_TRUE(Bytes(canvas) == plain) << "a destroyed sky box leaves the sky";
				SkyBox = nullptr;
				RoomAt(0).Portals[SECTOR_CEILING] = 0;
			}
	}

	// J's pixels against P's with the portal: the floor past the portal line is Q's, so the model
	// is J with Q's floor there, which is J's picture where the floor lies beyond x 5376.
	TEST_F(PlanePortals, ALinePortalShowsTheRoomBehindItsDestinationLine)
	{
		RenderScene scene;
		DCanvas canvas(320, 200, false);
		Sector &joined = RoomAt(5120);
		const FTexHandle jFloor = joined.planes[SECTOR_FLOOR].Texture;
		for (double yaw : {0.0, 20.0, -35.0})
		{
			SCOPED_TRACE(yaw);
			Draw(scene, canvas, DVector3(3072 + 100, 128, 41), yaw);
			const std::vector<uint8_t> wall = Bytes(canvas);
			Draw(scene, canvas, DVector3(5120 + 100, 128, 41), yaw);
			const std::vector<uint8_t> plainJ = Bytes(canvas);
			joined.planes[SECTOR_FLOOR].Texture = RoomAt(4096).planes[SECTOR_FLOOR].Texture;
			Draw(scene, canvas, DVector3(5120 + 100, 128, 41), yaw);
			const std::vector<uint8_t> flatJ = Bytes(canvas);
			joined.planes[SECTOR_FLOOR].Texture = jFloor;

			LinkWalls();
			Draw(scene, canvas, DVector3(3072 + 100, 128, 41), yaw);
			const std::vector<uint8_t> portal = Bytes(canvas);
			EXPECT_NE(portal, wall) << "the wall no longer shows";
			size_t equal = 0, throughPortal = 0;
			for (size_t i = 0; i < portal.size(); i++)
			{
				// Where J shows its floor differently with Q's flat, the floor lies past the seam
				// only when P's picture is not its own floor there either.
				const bool farFloor = plainJ[i] != flatJ[i] && portal[i] != plainJ[i];
				equal += portal[i] == (farFloor ? flatJ[i] : plainJ[i]);
				throughPortal += portal[i] != wall[i];
			}
			EXPECT_GT(throughPortal, portal.size() / 10);
			// Edges of two walls meeting at the seam against one long wall: a row here and there.
			EXPECT_GE(equal * 100, portal.size() * 99) << equal << " of " << portal.size();

			r_portal_recursions->SetValue("0");
			Draw(scene, canvas, DVector3(3072 + 100, 128, 41), yaw);
			const std::vector<uint8_t> painted = Bytes(canvas);
			r_portal_recursions->SetValue("4");
			std::set<uint8_t> inside;
			size_t changed = 0;
			for (size_t i = 0; i < painted.size(); i++)
				if (painted[i] != wall[i]) inside.insert(painted[i]), changed++;
			EXPECT_GT(changed, painted.size() / 10);
			EXPECT_EQ(inside.size(), 1u) << "the portal's area is one colour";
			if (!inside.empty())
			{
				const uint32_t c = GamePalette.BaseColors[*inside.begin()];
				EXPECT_LE(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF), 30u) << "black or nearly";
			}
			Level->lines[14].portalindex = NO_LINE_PORTAL;
		}
	}

	// A mirror shows the room as the plain view from the eye reflected about the mirror line
	// shows it, mirrored left to right: walls, flats and the sky.
	TEST_F(PlanePortals, AMirrorShowsTheReflectedViewFlipped)
	{
		ASSERT_EQ(Level->lines[26].special, 182);
		RenderScene scene;
		DCanvas canvas(320, 200, false);
		// With `tilt` the floors go through the slope renderer, which mirrors on its own.
		for (const char *sloped : {"0", "1"})
			for (double yaw : {0.0, 25.0, -40.0})
			{
				SCOPED_TRACE(std::to_string(yaw) + " tilt " + sloped);
				tilt->SetValue(sloped);
				const DVector3 eye(6144 + 100, 140, 41);
				r_drawmirrors->SetValue("0");
				Draw(scene, canvas, eye, yaw);
				const std::vector<uint8_t> wall = Bytes(canvas);
				r_drawmirrors->SetValue("1");
				Draw(scene, canvas, eye, yaw);
				const std::vector<uint8_t> mirror = Bytes(canvas);
				// The mirror line is x = 6400, running south: twice its angle (-90) less the yaw.
				Draw(scene, canvas, DVector3(2 * 6400 - eye.X, eye.Y, eye.Z), -180 - yaw);
				const std::vector<uint8_t> reflected = Bytes(canvas);
				Keep(mirror, "mirror" + std::to_string(int(yaw)));
				Keep(wall, "wall" + std::to_string(int(yaw)));
				Keep(reflected, "reflected" + std::to_string(int(yaw)));
				size_t changed = 0, explained = 0;
				for (int y = 0; y < 200; y++)
					for (int x = 0; x < 320; x++)
					{
						const size_t i = size_t(y) * 320 + size_t(x);
						if (mirror[i] == wall[i]) continue;
						changed++;
						explained += mirror[i] == reflected[size_t(y) * 320 + size_t(319 - x)];
					}
				EXPECT_GT(changed, mirror.size() / 10) << "the mirror shows something else than its wall";
				// Wall edges round their columns one way on each side of the centre: a few differ.
				EXPECT_GE(explained * 100, changed * 98) << explained << " of " << changed;
			}
		tilt->SetValue("0");
	}

	// The records of the line portals the last view marked that look through `line`.
	std::vector<const WallPortalRecord *> PortalRecordsOf(RenderScene &scene, const Line &line)
	{
		std::vector<const WallPortalRecord *> out;
		for (const WallPortalRecord *record : scene.MainContext().Portals->VisibleLinePortals)
			if (record->source == &line) out.push_back(record);
		return out;
	}

	// A two-sided mirror between two sky ceilings, its front under the higher one, shows its
	// reflection up to its own ceiling, as under a ceiling of its own: the sky hack that draws a
	// front sky no higher than the back one leaves the mirror alone.
	TEST_F(PlanePortals, AMirrorUnderTwoSkiesShowsItsReflectionUpToItsOwnCeiling)
	{
		Line &divider = Level->lines[38];
		ASSERT_EQ(divider.frontsector, Level->PointInSector(8192 + 64, 128));
		Sector &back = *divider.backsector;
		const FTexHandle sky = back.GetTexture(SECTOR_CEILING);
		divider.special = 182;
		RenderScene scene;
		DCanvas canvas(320, 200, false);
		const DVector3 eye(8192 + 8, 128, 41);
		std::vector<std::vector<int16_t>> tops;
		for (bool backSky : {false, true})
		{
			back.SetTexture(SECTOR_CEILING,
			                backSky ? sky : FTexHandle(TexMan.CheckForTexture("CEIL3_5", ETextureUse::Flat)));
			Draw(scene, canvas, eye, 0);
			const std::vector<const WallPortalRecord *> records = PortalRecordsOf(scene, divider);
			ASSERT_EQ(records.size(), 1u) << backSky;
			tops.emplace_back(records[0]->topRows, records[0]->topRows + (records[0]->x2 - records[0]->x1));
		}
		back.SetTexture(SECTOR_CEILING, sky);
		divider.special = 0;
		EXPECT_TRUE(tops[1] == tops[0]) << "the mirror's window reaches its own ceiling";
	}

	// A visual portal on a two-sided line shows its view seen from its back too.
	TEST_F(PlanePortals, ATwoSidedPortalIsMarkedFromBehindToo)
	{
		Line &divider = Level->lines[38];
		FLinePortal portal;
		portal.mOrigin = &divider;
		portal.mDestination = &Level->lines[16];
		portal.mType = PORTT_VISUAL;
		portal.mFlags = PORTF_VISIBLE;
		Level->linePortals.Push(portal);
		UpdatePortalRotation(&Level->linePortals[Level->linePortals.Size() - 1]);
		divider.portalindex = int32_t(Level->linePortals.Size() - 1);
		RenderScene scene;
		DCanvas canvas(320, 200, false);
		Draw(scene, canvas, DVector3(8192 + 40, 128, 41), 0);
		EXPECT_EQ(PortalRecordsOf(scene, divider).size(), 1u) << "from the front";
		Draw(scene, canvas, DVector3(8448 - 40, 128, 41), 180);
		EXPECT_EQ(PortalRecordsOf(scene, divider).size(), 1u) << "from behind";
		divider.portalindex = NO_LINE_PORTAL;
		Level->linePortals.Pop();
	}

	// Seen in the east mirror, the west mirror shows the room unmirrored: as the plain view from
	// the eye reflected twice, 512 units west, at the same yaw.
	TEST_F(PlanePortals, AMirrorSeenInAMirrorShowsThePlainView)
	{
		RenderScene scene;
		DCanvas canvas(320, 200, false);
		const DVector3 eye(7168 + 100, 140, 41);
		for (double yaw : {0.0, 15.0})
		{
			SCOPED_TRACE(yaw);
			r_portal_recursions->SetValue("1");
			Draw(scene, canvas, eye, yaw);
			const std::vector<uint8_t> inner = Bytes(canvas);
			r_portal_recursions->SetValue("4");
			Draw(scene, canvas, eye, yaw);
			const std::vector<uint8_t> nested = Bytes(canvas);
			Draw(scene, canvas, DVector3(eye.X - 512, eye.Y, eye.Z), yaw);
			const std::vector<uint8_t> twice = Bytes(canvas);
			size_t changed = 0, explained = 0;
			for (size_t i = 0; i < nested.size(); i++)
				if (nested[i] != inner[i])
				{
					changed++;
					explained += nested[i] == twice[i];
				}
			EXPECT_GT(changed, nested.size() / 40) << "the inner mirror shows a view";
			// The views deeper in stop at different depths: a small area differs.
			EXPECT_GE(explained * 100, changed * 97) << explained << " of " << changed;
		}
	}

	TEST_F(PlanePortals, EveryThreadCountDrawsThePortalViewsAlike)
	{
		RenderScene scene;
		StackFloor();
		SkyBoxCeiling(30);
		LinkWalls();
		ViewerLight.FixedColormap = nullptr;
		for (bool bgra : {false, true})
			for (const DVector3 &eye : {EyeA, DVector3(3072 + 100, 128, 41), DVector3(6144 + 100, 140, 41)})
			{
				SCOPED_TRACE((bgra ? "bgra " : "8-bit ") + std::to_string(eye.X));
				DCanvas canvas(320, 200, bgra);
				Draw(scene, canvas, eye, 20, 0);
				const std::vector<uint8_t> one = Bytes(canvas);
				for (int threads : {3, 4, 8})
				{
					Draw(scene, canvas, eye, 20, threads);
					EXPECT_TRUE(Bytes(canvas) == one) << threads << " threads";
				}
			}
	}

	// A camera that walked through P's portal in this tic stands just past Q's west wall, right
	// before the eye carried through the portal: while the eye is still on the piece of its path
	// that crosses the portal, the portal's view leaves the camera's own sprite out. Off that
	// piece, without a crossing, or with a camera that asks to be seen, the sprite shows.
	TEST_F(PlanePortals, ACameraThatJustCrossedALinePortalIsNotSeenThroughIt)
	{
		RenderScene scene;
		DCanvas canvas(320, 200, false);
		LinkWalls();
		const int picture = TexMan.CheckForTexture("BROWN1", ETextureUse::Wall);
		ASSERT_GT(picture, 0);
		AActor *camera = blockmaptest::PlaceActor(*Level, 4096 + 48, 128, 16, true);
		// Linked for drawing too, as things with no render radius of their own are.
		camera->UnlinkFromWorld();
		camera->renderradius = 0;
		camera->pos.Z = 64;
		camera->Prev = camera->pos;
		camera->LinkToWorld(nullptr);
		camera->picnum = FTexHandle(picture);
		camera->RenderStyle = LegacyRenderStyle(1);
		camera->Alpha = 1;
		camera->Scale = DVector2(1, 1);
		// As the renderer marks the camera it draws from when it is not to be seen.
		constexpr uint32_t HideCamera = 0x2000000;
		FRenderViewpoint &vp = scene.MainContext().Viewport->Viewpoint;
		const DVector3 eye(3072 + 256 - 24, 128, 41);
		const DVector3 before(3072 + 256 - 40, 128, 41), met(3072 + 256, 128, 41);
		auto draw = [&](const DVector3 &start, const DVector3 &end, bool drawCamera, bool invisible)
		{
			camera->renderflags =
			    (drawCamera ? 0u : HideCamera) | (invisible ? uint32_t(ARF1_INVISIBLE) : 0u);
			vp.ViewActor = camera;
			vp.DrawCameraActor = drawCamera;
			vp.SegmentStart = start;
			vp.SegmentEnd = end;
			Draw(scene, canvas, eye, 0);
			vp.ViewActor = nullptr;
			return Bytes(canvas);
		};
		const std::vector<uint8_t> without = draw(eye, eye, false, true);
		const std::vector<testsupport::FPortalCrossingCase> cases =
		    testsupport::PortalCrossingCases(eye, before, met);
		for (const testsupport::FPortalCrossingCase &c : cases)
		{
			SCOPED_TRACE(std::to_string(&c - cases.data()));
			const std::vector<uint8_t> picture = draw(c.start, c.end, c.drawCamera, false);
			EXPECT_EQ(picture != without, c.seen) << Differences(picture, without, 320);
		}
		camera->Destroy();
	}
} // namespace
