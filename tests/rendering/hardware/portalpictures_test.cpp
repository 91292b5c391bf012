// Portal views of the hardware scene checked against pictures worked out from the map alone.
// Every wall, floor and ceiling of the fixture is one solid colour of its own, the rooms are
// lit full and the views are drawn on lavapipe; the reference picture of a view is made here by
// casting each pixel's ray through the rooms by hand (a mirror turns the ray back, a line portal
// carries it to the other line, a sky box starts it again from the camera, a stacked ceiling
// moves it to the room above, a reflective floor turns it up, a horizon line sends it on to the
// floor or ceiling for ever). So the reference owes nothing to the renderer's own output: a
// pixel agrees when it shows its surface's colour. Pixels on the border of two surfaces are not
// counted. Needs the private X server of run-with-display.sh.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/platform/window.h"
#include "framework/rendering/renderstate.h"
#include "framework/vulkanbackend/renderdevice.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/imagesource.h"
#include "framework/textures/palette.h"
#include "framework/textures/skyboxtexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/services/gamedefinitionservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/maploading/renderinfo.h"
#include "simulation/maploading/xlat.h"
#include "simulation/actors/viewoffset.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/portals.h"
#include "presentation/hwrenderer/renderview.h"
#include "presentation/hwrenderer/shadowlights.h"
#include "presentation/renderview/skysetup.h"
#include "simulation/world/mapstartspecials.h"
#include "enginestart.h"
#include "privateserver.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "vulkantest.h"
#include "sceneframe.h"
#include "worldtest_helpers.h"

void R_InitTextureSystem(FTextureManager::FFixupHook fixup);

EXTERN_CVAR(Bool, vk_debug);
EXTERN_CVAR(Int, gl_texture_filter);
EXTERN_CVAR(Int, gl_multisample);
EXTERN_CVAR(Bool, gl_noskyboxes);
EXTERN_CVAR(Bool, gl_no_skyclear);
EXTERN_CVAR(Bool, gl_multithread);
EXTERN_CVAR(Int, r_mirror_recursions);
EXTERN_CVAR(Bool, gl_mirror_envmap);

namespace
{
	class SolidPicture : public FTexture
	{
	public:
		SolidPicture(int w, int h, uint32_t rgb) : Colour(0xff000000u | rgb)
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

	// One colour as an image of its own, the picture a face of a sky box takes its size from.
	class SolidImage : public FImageSource
	{
	public:
		SolidImage(int size, uint32_t rgb) : FImageSource(-1), Colour(0xff000000u | rgb)
		{
			Width = Height = size;
		}
		int CopyPixels(FPixelBuffer &out, int) override
		{
			out.Pixels.assign(size_t(Width) * size_t(Height), Colour);
			return 0;
		}
		uint32_t Colour;
	};

	// A surface of the fixture: room * 6 + side (west, north, east, south, floor, ceiling), plus
	// the two that belong to no room.
	constexpr int SurfacesPerRoom = 6, FloorSide = 4, CeilingSide = 5;
	constexpr int Unknown = -1;

	enum RoomName
	{
		MirrorRoom,  // its east wall a mirror
		TurnRoom,    // its east wall a visual portal onto the south wall of TurnTarget
		TurnTarget,  //
		LinkRoom,    // its east wall a linked portal to the west wall of LinkTarget, and back
		LinkTarget,  //
		SkyRoom,     // a sky ceiling at 64, shown by the sky box of BoxRoom's camera
		BoxRoom,     //
		StackRoom,   // its ceiling opens onto the room above, UpperRoom
		UpperRoom,   //
		ReflectRoom, // its floor a mirror
		HorizonRoom, // its east wall a horizon line
		TwoSkyRoom,  // a sky ceiling at 64 in two halves: the west one shows the box, the east one
		             // the plain sky
		RoomCount
	};
	constexpr int ClearSurface = RoomCount * SurfacesPerRoom, SkySurface = ClearSurface + 1;
	constexpr int SurfaceCount = SkySurface + 1;

	// Colours four or more steps of 40 apart in some channel from every other, and from the
	// clear colour (black).
	uint32_t SurfaceColour(int surface)
	{
		if (surface == ClearSurface) return 0;
		const int n = surface + 6;
		const int r = n % 5, g = (n / 5) % 5, b = (n / 25) % 5;
		return uint32_t(40 + 50 * r) << 16 | uint32_t(40 + 50 * g) << 8 | uint32_t(40 + 50 * b);
	}

	struct Room
	{
		double x0, ceiling;
		double x1() const { return x0 + 256; }
	};
	constexpr Room Rooms[RoomCount] = {{0, 128},     {2048, 128},  {4096, 128},  {6144, 128},
	                                   {8192, 128},  {10240, 64},  {12288, 256}, {14336, 128},
	                                   {16384, 256}, {18432, 128}, {20480, 128}, {22528, 64}};
	// TwoSkyRoom's halves meet at this x; its east half is the sector after the rooms'.
	constexpr double TwoSkySplit = 22528 + 128;
	const DVector3 CameraPos(12288 + 100, 140, 64);
	constexpr double CameraYaw = 40;
	constexpr double LinkShift = 8192 - (6144 + 256);

	std::string TextureName(int surface, bool flat)
	{
		char name[9];
		snprintf(name, sizeof name, "%s%03d", flat ? "PPF" : "PPW", surface);
		return name;
	}

	int SurfaceOf(int room, int side)
	{
		return room * SurfacesPerRoom + side;
	}

	// The stacked area: three nested squares, the outer room and the middle one opening their
	// ceilings onto UpperArea above, the ring between them looking just like them, so that map
	// set-up counts it in the middle one's portal area. The ring's sector has a second part, a
	// room of its own far off, which is in no portal's area. Appended after the rooms; `vertex`,
	// `sector` and `side` are the first numbers of each that it takes.
	enum AreaSector
	{
		AreaOuter,
		AreaRing,
		AreaMiddle,
		UpperArea,
		AreaSectorCount
	};
	constexpr double AreaX = 26624, UpperAreaX = AreaX + 1024, RingRoomX = AreaX + 2048;
	const int AreaCeiling = SurfaceOf(StackRoom, CeilingSide);

	std::string PortalAreaMap(int vertex, int sector, int side)
	{
		struct Square
		{
			double x0, y0, size;
		};
		const Square squares[AreaSectorCount + 1] = {{AreaX, 0, 512},
		                                             {AreaX + 64, 64, 384},
		                                             {AreaX + 192, 192, 128},
		                                             {UpperAreaX, 0, 512},
		                                             {RingRoomX, 0, 256}};
		std::string text;
		for (const Square &q : squares)
			for (const auto &[x, y] :
			     std::array<std::pair<double, double>, 4>{{{q.x0, q.y0},
			                                               {q.x0, q.y0 + q.size},
			                                               {q.x0 + q.size, q.y0 + q.size},
			                                               {q.x0 + q.size, q.y0}}})
				text += "vertex { x = " + std::to_string(x) + "; y = " + std::to_string(y) + "; }\n";
		for (int a = 0; a < AreaSectorCount; a++)
		{
			const bool upper = a == UpperArea;
			text += "sector { heightfloor = 0; heightceiling = " + std::string(upper ? "256" : "128") +
			        "; texturefloor = \"" +
			        TextureName(SurfaceOf(upper ? UpperRoom : StackRoom, FloorSide), true) +
			        "\"; textureceiling = \"" +
			        TextureName(upper ? SurfaceOf(UpperRoom, CeilingSide) : AreaCeiling, true) +
			        "\"; lightlevel = 255; }\n";
		}
		// Each square's lines run with the square on their right: the outer room's, the upper
		// area's and the ring's far room's are walls, the inner ones lie open between a square
		// and the one around it.
		for (int a = 0; a <= AreaSectorCount; a++)
			for (int k = 0; k < 4; k++)
			{
				const bool wall = a == AreaOuter || a >= UpperArea;
				const int room = a == UpperArea ? UpperRoom : StackRoom;
				const int front = side++;
				const int own = a == AreaSectorCount ? AreaRing : a;
				text += "sidedef { sector = " + std::to_string(sector + own) +
				        (wall ? "; texturemiddle = \"" + TextureName(SurfaceOf(room, k), false) + "\"" : "") +
				        "; }\n";
				std::string back;
				if (!wall)
				{
					text += "sidedef { sector = " + std::to_string(sector + a - 1) + "; }\n";
					back = " sideback = " + std::to_string(side++) + "; twosided = true;";
				}
				text += "linedef { v1 = " + std::to_string(vertex + a * 4 + k) +
				        "; v2 = " + std::to_string(vertex + a * 4 + (k + 1) % 4) +
				        "; sidefront = " + std::to_string(front) + ";" + (wall ? " blocking = true;" : back) +
				        " }\n";
			}
		return text;
	}

	std::string PortalMap()
	{
		std::string text = "namespace = \"Korva\";\n";
		for (int room = 0; room < RoomCount; room++)
		{
			const Room &r = Rooms[room];
			for (const auto &[x, y] : std::array<std::pair<double, double>, 4>{
			         {{r.x0, 0}, {r.x0, 256}, {r.x1(), 256}, {r.x1(), 0}}})
				text += "vertex { x = " + std::to_string(x) + "; y = " + std::to_string(y) + "; }\n";
			const int base = room * SurfacesPerRoom;
			text += "sector { heightfloor = 0; heightceiling = " + std::to_string(int(r.ceiling)) +
			        "; texturefloor = \"" + TextureName(base + FloorSide, true) + "\"; textureceiling = \"" +
			        (room == SkyRoom || room == TwoSkyRoom ? std::string("F_SKY1")
			                                               : TextureName(base + CeilingSide, true)) +
			        "\"; lightlevel = 255; }\n";
		}
		// TwoSkyRoom's east half: two more vertices on the split (north, then south), its own
		// sector, and the sides of the split walls and of the open line between the halves.
		const int split = RoomCount * 4, east = RoomCount;
		const int twoBase = TwoSkyRoom * SurfacesPerRoom;
		for (double y : {256.0, 0.0})
			text += "vertex { x = " + std::to_string(TwoSkySplit) + "; y = " + std::to_string(y) + "; }\n";
		text += "sector { heightfloor = 0; heightceiling = 64; texturefloor = \"" +
		        TextureName(twoBase + FloorSide, true) +
		        "\"; textureceiling = \"F_SKY1\"; lightlevel = 255; }\n";
		for (int room = 0; room < RoomCount; room++)
			for (int side = 0; side < 4; side++)
				text +=
				    "sidedef { sector = " + std::to_string(room == TwoSkyRoom && side == 2 ? east : room) +
				    "; texturemiddle = \"" + TextureName(room * SurfacesPerRoom + side, false) + "\"; }\n";
		for (int side : {1, 3})
			text += "sidedef { sector = " + std::to_string(east) + "; texturemiddle = \"" +
			        TextureName(twoBase + side, false) + "\"; }\n";
		text += "sidedef { sector = " + std::to_string(east) +
		        "; }\nsidedef { sector = " + std::to_string(TwoSkyRoom) + "; }\n";
		for (int room = 0; room < RoomCount; room++)
			for (int side = 0; side < 4; side++)
			{
				std::string keys;
				if (room == MirrorRoom && side == 2) keys = " special = 182;";
				if (room == TurnRoom && side == 2) keys = " special = 156; arg0 = 21;";
				if (room == TurnTarget && side == 3) keys = " id = 21;";
				if (room == LinkRoom && side == 2) keys = " id = 22; special = 156; arg0 = 23; arg2 = 3;";
				if (room == LinkTarget && side == 0) keys = " id = 23; special = 156; arg0 = 22; arg2 = 3;";
				if (room == HorizonRoom && side == 2) keys = " special = 9;";
				// TwoSkyRoom's north and south walls: their west halves here, the east ones after.
				int v1 = room * 4 + side, v2 = room * 4 + (side + 1) % 4;
				if (room == TwoSkyRoom && side == 1) v2 = split;
				if (room == TwoSkyRoom && side == 3) v1 = split + 1;
				text += "linedef { v1 = " + std::to_string(v1) + "; v2 = " + std::to_string(v2) +
				        "; sidefront = " + std::to_string(room * 4 + side) + "; blocking = true;" + keys +
				        " }\n";
			}
		const int sides = RoomCount * 4, corner = TwoSkyRoom * 4;
		text += "linedef { v1 = " + std::to_string(split) + "; v2 = " + std::to_string(corner + 2) +
		        "; sidefront = " + std::to_string(sides) + "; blocking = true; }\n";
		text += "linedef { v1 = " + std::to_string(corner + 3) + "; v2 = " + std::to_string(split + 1) +
		        "; sidefront = " + std::to_string(sides + 1) + "; blocking = true; }\n";
		text += "linedef { v1 = " + std::to_string(split + 1) + "; v2 = " + std::to_string(split) +
		        "; sidefront = " + std::to_string(sides + 2) + "; sideback = " + std::to_string(sides + 3) +
		        "; twosided = true; }\n";
		text += PortalAreaMap(RoomCount * 4 + 2, RoomCount + 1, RoomCount * 4 + 4);
		return text;
	}

	// What the portals of a view do, for the hand-cast reference.
	struct Portals
	{
		int mirrorDepth = 1;     // r_mirror_recursions
		bool skyBox = true;      // the camera's box over SkyRoom, not gl_noskyboxes
		bool stacked = true;     // StackRoom's ceiling onto UpperRoom
		bool reflect = false;    // ReflectRoom's floor a mirror
		bool eastOwnSky = false; // TwoSkyRoom's east half names a sky of its own
		bool noSkyClear = false; // gl_no_skyclear: no sky behind the view, each over its planes
	};

	DVector3 Rotate(const DVector3 &v, double degrees)
	{
		const double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
		return DVector3(c * v.X - s * v.Y, s * v.X + c * v.Y, v.Z);
	}

	// The surface a ray from `p` (inside `room`) along `d` ends on.
	int Trace(int room, DVector3 p, DVector3 d, const Portals &portals, int mirrorsPassed = 0, int hops = 0)
	{
		if (hops > 8) return Unknown;
		const Room &r = Rooms[room];
		double t = 1e30;
		int side = Unknown;
		auto consider = [&](double distance, int s)
		{
			if (distance >= 0 && distance < t) t = distance, side = s;
		};
		if (d.X > 0) consider((r.x1() - p.X) / d.X, 2);
		if (d.X < 0) consider((r.x0 - p.X) / d.X, 0);
		if (d.Y > 0) consider((256 - p.Y) / d.Y, 1);
		if (d.Y < 0) consider((0 - p.Y) / d.Y, 3);
		if (d.Z > 0) consider((r.ceiling - p.Z) / d.Z, CeilingSide);
		if (d.Z < 0) consider((0 - p.Z) / d.Z, FloorSide);
		if (side == Unknown) return Unknown;
		const DVector3 hit = p + d * t;
		const int surface = room * SurfacesPerRoom + side;
		if (room == MirrorRoom && side == 2)
		{
			if (mirrorsPassed >= portals.mirrorDepth) return ClearSurface;
			return Trace(room, hit, DVector3(-d.X, d.Y, d.Z), portals, mirrorsPassed + 1, hops + 1);
		}
		if (room == TurnRoom && side == 2)
		{
			// The east wall, run from its north end south, lies on the target's south wall run
			// from its east end west: a quarter turn to the left, the north end to the west end.
			const DVector3 from(Rooms[TurnRoom].x1(), 256, 0), to(Rooms[TurnTarget].x0, 0, 0);
			const DVector3 q = to + Rotate(hit - from, 90);
			return Trace(TurnTarget, DVector3(q.X, std::max(q.Y, 0.0), hit.Z), Rotate(d, 90), portals,
			             mirrorsPassed, hops + 1);
		}
		if (room == LinkRoom && side == 2)
			return Trace(LinkTarget, hit + DVector3(LinkShift, 0, 0), d, portals, mirrorsPassed, hops + 1);
		if (room == LinkTarget && side == 0)
			return Trace(LinkRoom, hit - DVector3(LinkShift, 0, 0), d, portals, mirrorsPassed, hops + 1);
		if (room == TwoSkyRoom && side == CeilingSide)
			return portals.skyBox && hit.X < TwoSkySplit
			           ? Trace(BoxRoom, CameraPos, Rotate(d, CameraYaw), portals, mirrorsPassed, hops + 1)
			       : hit.X >= TwoSkySplit && portals.eastOwnSky ? surface
			                                                    : SkySurface;
		if (room == SkyRoom && side == CeilingSide)
			return portals.skyBox
			           ? Trace(BoxRoom, CameraPos, Rotate(d, CameraYaw), portals, mirrorsPassed, hops + 1)
			           : SkySurface;
		if (room == StackRoom && side == CeilingSide && portals.stacked)
			return Trace(UpperRoom, hit + DVector3(Rooms[UpperRoom].x0 - Rooms[StackRoom].x0, 0, 0), d,
			             portals, mirrorsPassed, hops + 1);
		if (room == ReflectRoom && side == FloorSide && portals.reflect)
			return Trace(room, hit, DVector3(d.X, d.Y, -d.Z), portals, mirrorsPassed, hops + 1);
		if (room == HorizonRoom && side == 2)
			return d.Z < 0   ? room * SurfacesPerRoom + FloorSide
			       : d.Z > 0 ? room * SurfacesPerRoom + CeilingSide
			                 : Unknown;
		return surface;
	}

	// The surface each pixel of a W x H view from `eye` sees, rows from the top: the ray of a
	// pixel's centre, the heights stretched about the eye before the view turns.
	std::vector<int> ReferenceView(int room, const DVector3 &eye, double yaw, double pitch, int W, int H,
	                               double stretch, const Portals &portals)
	{
		const double vTan = 0.75, hTan = vTan * double(W) / double(H);
		const double cy = std::cos(yaw * M_PI / 180), sy = std::sin(yaw * M_PI / 180);
		const double cp = std::cos(pitch * M_PI / 180), sp = std::sin(pitch * M_PI / 180);
		// Right, up and forward in (x, y, z), pitch positive looking down.
		const DVector3 right(sy, -cy, 0), up(cy * sp, sy * sp, cp), forward(cy * cp, sy * cp, -sp);
		std::vector<int> out(size_t(W) * size_t(H));
		for (int y = 0; y < H; y++)
			for (int x = 0; x < W; x++)
			{
				const double u = (2 * (x + 0.5) / W - 1) * hTan, v = (1 - 2 * (y + 0.5) / H) * vTan;
				DVector3 d = forward + right * u + up * v;
				d.Z /= stretch;
				out[size_t(y) * size_t(W) + size_t(x)] = Trace(room, eye, d, portals);
			}
		return out;
	}

	struct Score
	{
		size_t counted = 0, agreeing = 0, border = 0;
		std::vector<int> seen; // surfaces with counted pixels
	};

	// Each channel within 12 of the wanted colour's.
	bool NearColour(uint32_t got, uint32_t want)
	{
		for (int c = 0; c < 24; c += 8)
			if (std::abs(int((got >> c) & 0xff) - int((want >> c) & 0xff)) > 12) return false;
		return true;
	}

	// Pixels whose eight neighbours see the same surface are counted; one agrees when each of its
	// channels lies within 12 of its surface's colour.
	Score Compare(const std::vector<int> &reference, const std::vector<uint32_t> &picture, int W, int H)
	{
		Score s;
		std::vector<bool> present(SurfaceCount, false);
		for (int y = 0; y < H; y++)
			for (int x = 0; x < W; x++)
			{
				const int surface = reference[size_t(y) * size_t(W) + size_t(x)];
				bool inside = surface != Unknown;
				for (int dy = -1; dy <= 1 && inside; dy++)
					for (int dx = -1; dx <= 1 && inside; dx++)
					{
						const int nx = std::clamp(x + dx, 0, W - 1), ny = std::clamp(y + dy, 0, H - 1);
						inside = reference[size_t(ny) * size_t(W) + size_t(nx)] == surface;
					}
				if (!inside)
				{
					s.border++;
					continue;
				}
				s.counted++;
				present[size_t(surface)] = true;
				s.agreeing += NearColour(picture[size_t(y) * size_t(W) + size_t(x)], SurfaceColour(surface));
			}
		for (int i = 0; i < SurfaceCount; i++)
			if (present[size_t(i)]) s.seen.push_back(i);
		return s;
	}

	class HardwareScenePortalPictures : public VulkanTest::DeviceTest
	{
	protected:
		static inline testsupport::FEngineStart Engine;
		static inline FLevelLocals *Level = nullptr;
		static inline bool SuiteVideo = false;

		static void SetUpTestSuite()
		{
			if (!PrivateServer() || !I_DisplayAvailable() || !testsupport::HaveFreedoom2()) return;
			Engine.StartLevelServices(&testsupport::DoomLevelDefinitions, true);
			const bool mounted = Engine.MountWithFreedoom2({Engine.WriteTextMap("portals.wad", PortalMap())});
			EXPECT_TRUE(mounted);
			if (!mounted) return;
			Engine.ReadTextures();
			for (int surface = 0; surface < SurfaceCount; surface++)
				for (bool flat : {false, true})
				{
					auto *game =
					    new FGameTexture(new SolidPicture(64, flat ? 64 : 128, SurfaceColour(surface)),
					                     TextureName(surface, flat).c_str());
					game->UseType = flat ? ETextureUse::Flat : ETextureUse::Wall;
					TexMan.AddGameTexture(game);
				}
			SuiteVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
			Level = Engine.LoadMap("MAP01");
			Engine.SetSky(TextureName(SkySurface, false).c_str());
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
			if (!PrivateServer() || !I_DisplayAvailable())
				GTEST_SKIP() << "needs the private X server of run-with-display.sh";
			TARVEX_REQUIRE(Level != nullptr && Level->sectors.Size() == RoomCount + 1 + AreaSectorCount,
			               "Freedoom WADs not downloaded");
			VulkanTest::DeviceTest::SetUp();
			ASSERT_TRUE(SuiteVideo) << SDL_GetError();
			*vk_debug = true;
			*gl_texture_filter = 0;
			*gl_multisample = 1;
			// The views are cast through the glass: its sheen would only lighten them.
			*gl_mirror_envmap = false;
			Window = SDL_CreateWindow("Tarvex portal pictures", 0, 0, 320, 200,
			                          SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
			ASSERT_NE(Window, nullptr) << SDL_GetError();
			Device = static_cast<VulkanRenderDevice *>(CreateVulkanDeviceForWindow(Window, false));
			ASSERT_NE(Device, nullptr);
			RenderDevice = Device;
			Device->InitializeState();
			Device->SetSize(Device->GetClientWidth(), Device->GetClientHeight());
			for (int i = 0; i < 3; i++)
				Device->clearColor[i] = 0.0f;
		}
		void TearDown() override
		{
			if (!PrivateServer() || Level == nullptr) return;
			*gl_noskyboxes = false;
			*r_mirror_recursions = 4;
			*gl_multithread = true;
			*gl_mirror_envmap = true;
			if (RenderDevice == Device) RenderDevice = nullptr;
			delete Device;
			Device = nullptr;
			if (Window != nullptr) SDL_DestroyWindow(Window);
			Window = nullptr;
			*gl_multisample = 4;
			*gl_texture_filter = 6;
			VulkanTest::DeviceTest::TearDown();
		}

		std::vector<uint32_t> DrawView(const DVector3 &eye, double yaw, double pitch)
		{
			hwfixtures::DrawSceneFrame(Device, Level, eye, yaw, pitch);
			int w = 0, h = 0;
			const std::vector<uint8_t> rows = Device->ReadOutputPixels(w, h);
			std::vector<uint32_t> out(size_t(w) * size_t(h));
			for (size_t i = 0; i < out.size(); i++)
				out[i] = uint32_t(rows[i * 3]) << 16 | uint32_t(rows[i * 3 + 1]) << 8 | rows[i * 3 + 2];
			return out;
		}

		// With TARVEX_HW_PICTURES set, the drawn view and its reference go to that folder as PPMs.
		void Keep(const std::vector<uint32_t> &picture, const std::vector<int> &reference,
		          const std::string &name) const
		{
			const char *folder = getenv("TARVEX_HW_PICTURES");
			if (folder == nullptr) return;
			for (bool ref : {false, true})
			{
				std::ofstream out(std::string(folder) + "/" + name + (ref ? "-reference" : "") + ".ppm",
				                  std::ios::binary);
				out << "P6\n" << Device->Width << " " << Device->Height << "\n255\n";
				for (size_t i = 0; i < picture.size(); i++)
				{
					const uint32_t c =
					    ref ? (reference[i] == Unknown ? 0xffffffu : SurfaceColour(reference[i]))
					        : picture[i];
					const char rgb[3] = {char(c >> 16), char(c >> 8), char(c)};
					out.write(rgb, 3);
				}
			}
		}

		VulkanRenderDevice *Device = nullptr;
		SDL_Window *Window = nullptr;
	};

	struct ViewCase
	{
		const char *name;
		int room;
		DVector3 eye; // x from the room's west wall
		double yaw, pitch;
		Portals portals;
		// Surfaces that must fill part of the view: what the portal shows.
		std::vector<int> through;
	};

	TEST_F(HardwareScenePortalPictures, EachPortalKindShowsWhatACastOfItsRaysThroughTheRoomsSees)
	{
		Portals noMirror;
		noMirror.mirrorDepth = 0;
		Portals noBox;
		noBox.skyBox = false;
		Portals reflecting;
		reflecting.reflect = true;
		Portals twoSkies = noBox;
		twoSkies.eastOwnSky = true;
		Portals noClear;
		noClear.noSkyClear = true;
		Portals twoSkiesNoClear = twoSkies;
		twoSkiesNoClear.noSkyClear = true;
		const ViewCase cases[] = {
		    // The mirror shows the west wall behind the eye, north and south exchanged.
		    {"mirror", MirrorRoom, {64, 100, 41}, 10, 0, {}, {SurfaceOf(MirrorRoom, 0)}},
		    {"mirror-unrecursed", MirrorRoom, {64, 100, 41}, 10, 0, noMirror, {ClearSurface}},
		    // A quarter turn: looking east through the portal is looking north in the target.
		    {"lineportal-turned", TurnRoom, {100, 90, 41}, 10, 0, {}, {SurfaceOf(TurnTarget, 1)}},
		    {"lineportal-linked", LinkRoom, {100, 90, 41}, -15, 0, {}, {SurfaceOf(LinkTarget, 2)}},
		    {"lineportal-linked-back", LinkTarget, {150, 160, 41}, 170, 0, {}, {SurfaceOf(LinkRoom, 0)}},
		    {"skybox", SkyRoom, {128, 100, 41}, 10, -30, {}, {SurfaceOf(BoxRoom, 1)}},
		    {"skybox-turned", SkyRoom, {128, 100, 41}, 135, -30, {}, {SurfaceOf(BoxRoom, 0)}},
		    {"sky-noskyboxes", SkyRoom, {128, 100, 41}, 10, -30, noBox, {SkySurface}},
		    // Looking north up at the split: the box on the west half, the plain sky on the east.
		    {"skybox-and-sky",
		     TwoSkyRoom,
		     {128, 100, 41},
		     90,
		     -40,
		     {},
		     {SurfaceOf(BoxRoom, CeilingSide), SkySurface}},
		    {"two-skies",
		     TwoSkyRoom,
		     {128, 100, 41},
		     90,
		     -40,
		     twoSkies,
		     {SkySurface, SurfaceOf(TwoSkyRoom, CeilingSide)}},
		    // Without the sky behind the view every sky and box is drawn over its own planes alone,
		    // and the views are the same.
		    {"skybox-and-sky-noclear",
		     TwoSkyRoom,
		     {128, 100, 41},
		     90,
		     -40,
		     noClear,
		     {SurfaceOf(BoxRoom, CeilingSide), SkySurface}},
		    {"two-skies-noclear",
		     TwoSkyRoom,
		     {128, 100, 41},
		     90,
		     -40,
		     twoSkiesNoClear,
		     {SkySurface, SurfaceOf(TwoSkyRoom, CeilingSide)}},
		    {"stacked", StackRoom, {128, 100, 41}, 180, -35, {}, {SurfaceOf(UpperRoom, 0)}},
		    {"planemirror",
		     ReflectRoom,
		     {128, 100, 41},
		     60,
		     30,
		     reflecting,
		     {SurfaceOf(ReflectRoom, CeilingSide)}},
		    {"horizon",
		     HorizonRoom,
		     {40, 100, 41},
		     10,
		     0,
		     {},
		     {SurfaceOf(HorizonRoom, FloorSide), SurfaceOf(HorizonRoom, CeilingSide)}},
		};
		Sector &stack = *Level->PointInSector(Rooms[StackRoom].x0 + 128, 128);
		Sector &upper = *Level->PointInSector(Rooms[UpperRoom].x0 + 128, 128);
		Sector &sky = *Level->PointInSector(Rooms[SkyRoom].x0 + 128, 128);
		Sector &reflect = *Level->PointInSector(Rooms[ReflectRoom].x0 + 128, 128);
		// With its plane's alpha 0, as map set-up leaves a portal's: none of the ceiling over it.
		stack.planes[SECTOR_CEILING].alpha = 0;
		stack.Portals[SECTOR_CEILING] =
		    int32_t(Level->AddSectorPortal(PORTS_PORTAL, SECTOR_CEILING, &stack, &upper,
		                                   DVector2(Rooms[UpperRoom].x0 - Rooms[StackRoom].x0, 0)));
		AActor *camera = worldtest::LinkedThing(Level, CameraPos.X, CameraPos.Y, CameraPos.Z);
		camera->Prev = camera->pos;
		camera->angle = camera->PrevAngle = CameraYaw;
		sky.Portals[SECTOR_CEILING] = int32_t(Level->GetSkyboxPortal(camera));
		Sector &twoSkyWest = *Level->PointInSector(Rooms[TwoSkyRoom].x0 + 64, 128);
		twoSkyWest.Portals[SECTOR_CEILING] = sky.Portals[SECTOR_CEILING];
		Sector &twoSkyEast = *Level->PointInSector(TwoSkySplit + 64, 128);
		const FTexHandle eastSky(TexMan.CheckForTexture(
		    TextureName(SurfaceOf(TwoSkyRoom, CeilingSide), false).c_str(), ETextureUse::Wall));
		const int W = Device->Width, H = Device->Height;
		for (bool threaded : {false, true})
			for (const ViewCase &k : cases)
			{
				SCOPED_TRACE(std::string(k.name) + (threaded ? " with the worker" : " on one thread"));
				*gl_multithread = threaded;
				*r_mirror_recursions = k.portals.mirrorDepth;
				*gl_noskyboxes = !k.portals.skyBox;
				*gl_no_skyclear = k.portals.noSkyClear;
				reflect.reflect[SECTOR_FLOOR] = k.portals.reflect ? 1.0f : 0.0f;
				twoSkyEast.planes[SECTOR_CEILING].skytexture[0] =
				    k.portals.eastOwnSky ? eastSky : FTexHandle();
				const DVector3 eye(Rooms[k.room].x0 + k.eye.X, k.eye.Y, k.eye.Z);
				const std::vector<uint32_t> picture = DrawView(eye, k.yaw, k.pitch);
				const std::vector<int> reference =
				    ReferenceView(k.room, eye, k.yaw, k.pitch, W, H, Level->pixelstretch, k.portals);
				Keep(picture, reference, std::string(k.name) + (threaded ? "-mt" : ""));
				const Score s = Compare(reference, picture, W, H);
				EXPECT_GE(double(s.counted), 0.8 * double(picture.size())) << "few borders in the view";
				EXPECT_GE(double(s.agreeing), 0.995 * double(s.counted))
				    << s.agreeing << " of " << s.counted << " pixels show their surface's colour";
				for (int surface : k.through)
					EXPECT_NE(std::find(s.seen.begin(), s.seen.end(), surface), s.seen.end())
					    << "the view through the portal reaches surface " << surface;
			}
		*gl_no_skyclear = false;
		reflect.reflect[SECTOR_FLOOR] = 0;
		stack.Portals[SECTOR_CEILING] = 0;
		stack.planes[SECTOR_CEILING].alpha = 1;
		sky.Portals[SECTOR_CEILING] = 0;
		twoSkyWest.Portals[SECTOR_CEILING] = 0;
		twoSkyEast.planes[SECTOR_CEILING].skytexture[0] = FTexHandle();
		camera->Destroy();
	}

	// What a sky box shows stands for what lies far off: its floors and ceilings take their fog
	// half as thick again. Straight up from SkyRoom the box shows BoxRoom's ceiling; from the
	// box's camera, looking the same way, the same ceiling is seen in its own fog.
	TEST_F(HardwareScenePortalPictures, ASkyBoxsPlanesAreSeenInThickerFogThanFromInsideTheBox)
	{
		Sector &sky = *Level->PointInSector(Rooms[SkyRoom].x0 + 128, 128);
		Sector &box = *Level->PointInSector(Rooms[BoxRoom].x0 + 128, 128);
		AActor *camera = worldtest::LinkedThing(Level, CameraPos.X, CameraPos.Y, CameraPos.Z);
		camera->Prev = camera->pos;
		camera->angle = camera->PrevAngle = CameraYaw;
		sky.Portals[SECTOR_CEILING] = int32_t(Level->GetSkyboxPortal(camera));
		const SectorColormap saved = box.Colormap;
		// Blue, which the ceiling has little of.
		constexpr uint32_t Fog = 0x0000ff;
		box.Colormap.FadeColor = Fog;
		box.Colormap.FogDensity = 200;
		const int W = Device->Width, H = Device->Height;
		// How far the middle of the view has gone from the ceiling's own colour towards the
		// fog's blue.
		auto blueOfTheMiddle = [&](const DVector3 &eye, double yaw)
		{
			const std::vector<uint32_t> picture = DrawView(eye, yaw, -89);
			int blue = 0;
			for (int y = H / 2 - 4; y <= H / 2 + 4; y++)
				for (int x = W / 2 - 4; x <= W / 2 + 4; x++)
					blue += int(picture[size_t(y) * size_t(W) + size_t(x)] & 0xff);
			return blue / 81;
		};
		const int inBox = blueOfTheMiddle(CameraPos, 10 + CameraYaw);
		const int throughSky = blueOfTheMiddle(DVector3(Rooms[SkyRoom].x0 + 128, 100, 41), 10);
		box.Colormap = saved;
		sky.Portals[SECTOR_CEILING] = 0;
		camera->Destroy();
		const int own = int(SurfaceColour(SurfaceOf(BoxRoom, CeilingSide)) & 0xff);
		EXPECT_GT(inBox, own + 20) << "the box's own fog over its ceiling";
		EXPECT_GT(throughSky, inBox + 20) << "the thicker fog of the view through the sky";
	}

	TEST_F(HardwareScenePortalPictures, ASkyBoxTextureShowsEachFaceInTheDirectionItsDefinitionNames)
	{
		// The faces of a sky box are named north, east, south, west, top and bottom; with three,
		// the first wraps round all four walls. From the middle of SkyRoom, 30 degrees up, the
		// middle of the view lies on the sky in every direction; straight up it is the top face.
		const uint32_t colours[6] = {0xc03030, 0x30c030, 0x3030c0, 0xc0c030, 0xc030c0, 0x30c0c0};
		auto makeBox = [&](const char *name, int faceCount)
		{
			auto *box = new FSkyBox(name);
			for (int i = 0; i < faceCount; i++)
			{
				// A face with an image of its own, as the faces a definition names have.
				auto *face = new FGameTexture(new FImageTexture(NewImageSource<SolidImage>(64, colours[i])),
				                              (std::string(name) + char('0' + i)).c_str());
				face->UseType = ETextureUse::Wall;
				TexMan.AddGameTexture(face);
				box->faces[i] = face;
			}
			box->UpdateImage();
			auto *texture = new FGameTexture(box, name);
			texture->UseType = ETextureUse::Override;
			return FTexHandle(TexMan.AddGameTexture(texture));
		};
		const FTexHandle six = makeBox("PPBOXSIX", 6), three = makeBox("PPBOXTRI", 3);
		const struct
		{
			const char *name;
			FTexHandle sky;
			double yaw, pitch;
			uint32_t colour;
		} cases[] = {
		    {"six faces, north", six, 90, -30, colours[0]},
		    {"six faces, east", six, 0, -30, colours[1]},
		    {"six faces, south", six, 270, -30, colours[2]},
		    {"six faces, west", six, 180, -30, colours[3]},
		    {"six faces, up", six, 0, -89, colours[4]},
		    {"three faces, north", three, 90, -30, colours[0]},
		    {"three faces, west", three, 180, -30, colours[0]},
		    {"three faces, up", three, 0, -89, colours[1]},
		};
		const FTexHandle saved[2] = {Level->skytexture1, Level->skytexture2};
		const int W = Device->Width, H = Device->Height;
		for (const auto &k : cases)
		{
			SCOPED_TRACE(k.name);
			Level->skytexture1 = Level->skytexture2 = k.sky;
			R_SetupLevelSky(Level);
			const std::vector<uint32_t> picture =
			    DrawView(DVector3(Rooms[SkyRoom].x0 + 128, 128, 41), k.yaw, k.pitch);
			int agreeing = 0;
			for (int y = H / 2 - 4; y <= H / 2 + 4; y++)
				for (int x = W / 2 - 4; x <= W / 2 + 4; x++)
				{
					agreeing += NearColour(picture[size_t(y) * size_t(W) + size_t(x)], k.colour);
				}
			EXPECT_EQ(agreeing, 81) << std::hex << "the middle shows "
			                        << picture[size_t(H / 2) * size_t(W) + size_t(W / 2)] << ", not "
			                        << k.colour;
		}
		Level->skytexture1 = saved[0];
		Level->skytexture2 = saved[1];
		R_SetupLevelSky(Level);
	}

	// The ring around a stacked ceiling that looks just like it is drawn through the portal too,
	// once map set-up has counted it in the portal's area: from the ring, looking up at it, its
	// own ceiling is gone and the upper area's ceiling shows instead. The outer room keeps its
	// ceiling drawn over its own portal (alpha 1), so it closes the area without being in it.
	TEST_F(HardwareScenePortalPictures, ALookAlikeRingInAStackedPortalsAreaShowsThePortalsView)
	{
		auto sectorAt = [](double x, double y) { return Level->PointInSector(x, y); };
		Sector *outer = sectorAt(AreaX + 16, 16), *ring = sectorAt(AreaX + 100, 256),
		       *middle = sectorAt(AreaX + 256, 256), *upper = sectorAt(UpperAreaX + 256, 256);
		ASSERT_TRUE(outer != ring && ring != middle && middle != outer && upper != outer);
		middle->planes[SECTOR_CEILING].alpha = 0;
		for (Sector *opening : {outer, middle})
			opening->Portals[SECTOR_CEILING] = int32_t(Level->AddSectorPortal(
			    PORTS_STACKEDSECTORTHING, SECTOR_CEILING, opening, upper, DVector2(UpperAreaX - AreaX, 0)));
		auto clearMarks = []
		{
			for (FLevelSection &section : Level->sections.allSections)
				section.flags = 0;
		};
		// The ring's sections in the portal's area: the one of the area and not the far room's.
		auto ringPartsMarked = [&]
		{
			int count = 0, marked = 0;
			const FLevelSection *sections = Level->sections.SectionsOfSector(ring->Index(), count);
			for (int i = 0; i < count; i++)
				marked += (sections[i].flags & SECTION_CEILINGPORTALAREA) != 0;
			return std::make_pair(count, marked);
		};
		const int W = Device->Width, H = Device->Height;
		// The middle of the view, steeply up from the ring's west side, meets the ring's ceiling
		// 32 units east; through the portal it goes on to the upper area's ceiling.
		auto middleShows = [&](uint32_t colour, double x = AreaX + 100, double y = 256)
		{
			const std::vector<uint32_t> picture = DrawView(DVector3(x, y, 41), 0, -70);
			int agreeing = 0;
			for (int y = H / 2 - 4; y <= H / 2 + 4; y++)
				for (int x = W / 2 - 4; x <= W / 2 + 4; x++)
					agreeing += NearColour(picture[size_t(y) * size_t(W) + size_t(x)], colour);
			return agreeing;
		};
		for (bool threaded : {false, true})
		{
			SCOPED_TRACE(threaded ? "with the worker" : "on one thread");
			*gl_multithread = threaded;
			clearMarks();
			EXPECT_EQ(middleShows(SurfaceColour(AreaCeiling)), 81)
			    << "unmarked, the ring draws its own ceiling";
			validcount++;
			MarkPortalAreas(Level);
			ASSERT_EQ(ringPartsMarked(), std::make_pair(2, 1));
			EXPECT_EQ(middleShows(SurfaceColour(SurfaceOf(UpperRoom, CeilingSide))), 81)
			    << "marked, the ring shows the portal's view";
			EXPECT_EQ(middleShows(SurfaceColour(AreaCeiling), RingRoomX + 100, 128), 81)
			    << "the ring sector's part outside the area still draws its ceiling";
		}
		clearMarks();
		for (Sector *opening : {outer, middle})
			opening->Portals[SECTOR_CEILING] = 0;
		middle->planes[SECTOR_CEILING].alpha = 1;
	}
} // namespace
