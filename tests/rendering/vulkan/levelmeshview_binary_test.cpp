// The built tarvex on a private X server and lavapipe: Freedoom 2's MAP01 drawn by the hardware
// scene from the level mesh (gl_levelmesh 1) looks as the BSP walk draws it. Both pictures of a
// view come from one program with the world frozen, so that nothing but the setting differs.
// Without that server the test is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <utility>
#include <string>
#include <vector>

#include "commandrun.h"
#include "framegate.h"
#include "pngread.h"
#include "privateserver.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

namespace
{
	std::vector<uint8_t> ShotPixels(const std::filesystem::path &path, int &w, int &h)
	{
		std::ifstream in(path, std::ios::binary);
		const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
		w = h = 0;
		if (bytes.empty()) return {};
		std::vector<uint8_t> rgb = testsupport::DecodeRgbPng(bytes, w, h);
		if (rgb.size() != size_t(w) * size_t(h) * 3 || w == 0) return {};
		return rgb;
	}

	// A pixel agrees when no channel is more than this apart. The mesh's vertices are the walk's
	// pieces stored once more as floats, and its flats are the subsectors' fans rather than the
	// sectors' polygons: edges and texel boundaries move by a fraction of a pixel, which changes a
	// pixel by up to a whole texel step; the light and colour of a surface must not change.
	constexpr int ChannelTolerance = 8;
	constexpr double RequiredShare = 0.99;

	// The share of pixels of two shots that agree, with where the first ones differ; -1 when a
	// shot is missing or the sizes differ.
	double AgreeingShare(const std::filesystem::path &a, const std::filesystem::path &b,
	                     std::string &differing)
	{
		int w[2] = {}, h[2] = {};
		const std::vector<uint8_t> first = ShotPixels(a, w[0], h[0]), second = ShotPixels(b, w[1], h[1]);
		if (first.empty() || first.size() != second.size()) return -1;
		size_t agree = 0, compared = 0;
		int listed = 0;
		for (size_t i = 0; i < first.size(); i += 3)
		{
			if (testsupport::InFrameStampCorner(i / 3, w[0])) continue;
			compared++;
			bool near = true;
			for (size_t c = 0; c < 3; c++)
				near = near && std::abs(int(first[i + c]) - int(second[i + c])) <= ChannelTolerance;
			agree += near;
			if (!near && listed++ < 20)
				differing += " (" + std::to_string(i / 3 % size_t(w[0])) + ", " +
				             std::to_string(i / 3 / size_t(w[0])) + ")";
		}
		return double(agree) / double(compared);
	}

	// A text map in the engine's own namespace of axis-aligned boxes, each a sector: an edge two
	// boxes share is one two-sided line, its front in the box added first.
	class PortalRoomsMap
	{
	public:
		int Box(int x0, int y0, int x1, int y1, int floor, int ceiling, const std::string &keys,
		        const std::string &ceilingTexture = "CEIL1_1")
		{
			const int sector = int(sectors.size());
			sectors.push_back("sector { heightfloor = " + std::to_string(floor) + "; heightceiling = " +
			                  std::to_string(ceiling) + "; texturefloor = \"FLOOR0_1\"; textureceiling = \"" +
			                  ceilingTexture + "\"; lightlevel = 192; " + keys + " }\n");
			const int xs[5] = {x0, x0, x1, x1, x0}, ys[5] = {y0, y1, y1, y0, y0};
			for (int i = 0; i < 4; i++)
			{
				const int a = Vertex(xs[i], ys[i]), b = Vertex(xs[i + 1], ys[i + 1]);
				bool shared = false;
				for (Edge &edge : edges)
					if (edge.v1 == b && edge.v2 == a) edge.back = sector, shared = true;
				if (!shared) edges.push_back({a, b, sector, -1, ""});
			}
			return sector;
		}
		// Keys of the line from (x1, y1) to (x2, y2), whichever way it runs.
		void Keys(int x1, int y1, int x2, int y2, const std::string &keys)
		{
			const int a = Vertex(x1, y1), b = Vertex(x2, y2);
			for (Edge &edge : edges)
				if ((edge.v1 == a && edge.v2 == b) || (edge.v1 == b && edge.v2 == a)) edge.keys += keys;
		}
		std::string Text(const std::string &things) const
		{
			std::string text = "namespace = \"Korva\";\n";
			for (const auto &[x, y] : vertices)
				text += "vertex { x = " + std::to_string(x) + ".0; y = " + std::to_string(y) + ".0; }\n";
			text += std::accumulate(sectors.begin(), sectors.end(), std::string());
			int sides = 0;
			for (const Edge &edge : edges)
			{
				text += "linedef { v1 = " + std::to_string(edge.v1) + "; v2 = " + std::to_string(edge.v2) +
				        "; sidefront = " + std::to_string(sides++) + "; " + edge.keys;
				if (edge.back >= 0)
					text += " sideback = " + std::to_string(sides++) + "; twosided = true; }\n";
				else
					text += " blocking = true; }\n";
				text += "sidedef { sector = " + std::to_string(edge.front) + "; texturemiddle = \"" +
				        (edge.back >= 0 && edge.keys.find("alpha") == std::string::npos ? "-" : "STARTAN2") +
				        "\"; }\n";
				if (edge.back >= 0) text += "sidedef { sector = " + std::to_string(edge.back) + "; }\n";
			}
			return text + things;
		}

	private:
		struct Edge
		{
			int v1, v2, front, back;
			std::string keys;
		};
		int Vertex(int x, int y)
		{
			for (size_t i = 0; i < vertices.size(); i++)
				if (vertices[i] == std::pair<int, int>(x, y)) return int(i);
			vertices.emplace_back(x, y);
			return int(vertices.size()) - 1;
		}
		std::vector<std::pair<int, int>> vertices;
		std::vector<std::string> sectors;
		std::vector<Edge> edges;
	};

	std::string Special(int special, int a0, int a1, int a2, int a3, int a4 = 0)
	{
		return "special = " + std::to_string(special) + "; arg0 = " + std::to_string(a0) +
		       "; arg1 = " + std::to_string(a1) + "; arg2 = " + std::to_string(a2) +
		       "; arg3 = " + std::to_string(a3) + "; arg4 = " + std::to_string(a4) + ";";
	}

	const std::string PlayerStart(int x, int y)
	{
		return "thing { x = " + std::to_string(x) + ".0; y = " + std::to_string(y) +
		       ".0; type = 1; angle = 0; skill1 = true; skill2 = true; skill3 = true; skill4 = true; "
		       "skill5 = true; single = true; }\n";
	}

	// MAP01: room A (two boxes, tag 1) with a reflective floor and a ceiling that is the floor of
	// room U far off (tag 3), by a linked sector portal each way; east of it, behind a translucent
	// middle texture, room B, and beside B room D (tag 2) under a translucent 3D floor. No two
	// see-through surfaces lie over each other in the view: the mesh draws them unsorted. MAP02: a
	// wide room under the sky.
	std::string PortalRooms()
	{
		constexpr int SetPortal = 57, Set3dFloor = 160;
		PortalRoomsMap map;
		map.Box(0, 0, 256, 128, 0, 128, "id = 1; floor_reflect = 0.5;");
		map.Box(0, 128, 256, 256, 0, 128, "id = 1; floor_reflect = 0.5;");
		map.Box(256, 0, 512, 128, 0, 128, "");
		map.Box(256, 128, 512, 256, 0, 128, "id = 2;");
		map.Box(2000, 0, 2256, 256, 128, 320, "id = 3;");
		map.Box(600, 400, 664, 464, 64, 80, "");
		map.Keys(256, 0, 256, 128, "alpha = 0.5; renderstyle = \"translucent\";");
		map.Keys(0, 0, 256, 0, Special(SetPortal, 1, 6, 1, 0));         // the anchor of A's ceiling
		map.Keys(2000, 0, 2256, 0, Special(SetPortal, 1, 6, 1, 1));     // its reference in U
		map.Keys(2000, 256, 2256, 256, Special(SetPortal, 3, 6, 0, 0)); // the anchor of U's floor
		map.Keys(0, 256, 256, 256, Special(SetPortal, 3, 6, 0, 1));     // its reference in A
		map.Keys(600, 400, 600, 464, Special(Set3dFloor, 2, 1, 0, 128));
		return map.Text(PlayerStart(40, 128));
	}
	std::string SkyRoom()
	{
		PortalRoomsMap map;
		map.Box(0, 0, 2048, 2048, 0, 128, "", "F_SKY1");
		return map.Text(PlayerStart(1024, 1024));
	}
	// The program on freedoom2's MAP01 in the hardware mode with the settings the shots are
	// compared under, running `home`'s run.cfg; `options` adds files, switches and settings.
	testsupport::FCommandResult RunShots(const std::filesystem::path &home, const std::string &options)
	{
		return testsupport::FProgramRun(
		           "-iwad freedoom2.wad -nosound -width 320 -height 200 -rngseed 1 +vid_rendermode 4 "
		           "+vid_fullscreen 0 +screenblocks 12 +gl_texture_filter 0 +gl_multisample 1 +gl_tonemap 0 "
		           "+gl_bloom 0 +gl_fxaa 0 +r_drawplayersprites 0 +con_notifylines 0 +screenshot_quiet 1 "
		           "+wipetype 0 " +
		           options + " +map MAP01 -exec run.cfg")
		    .TimeLimit(300)
		    .Home(home)
		    .KeepDisplay()
		    .Environment("LP_NUM_THREADS=4")
		    .Run();
	}
} // namespace

// From the start, and turned to the wall on the right after a pistol shot has left a decal on it
// (the test's DECALDEF gives the pistol one): each pair of pictures agrees on 99 % of its pixels,
// and so do the pixels the decal changed on the wall, which the mesh draws from its own copy of
// the side's decals. On failure the pictures stay in the test's folder and the first differing
// pixels are listed.
TEST(VulkanDeviceBinary, TheLevelMeshDrawsMap01AsTheBspWalkDoes)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_meshview_");
	// A small window: lavapipe's frames are quick, and every pixel counts.
	std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
	    << "[GlobalSettings]\nvid_fullscreen=false\n";
	// Freedoom's title graphic at half its size: a decal large enough to count.
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "decal.wad",
	    {{"DECALDEF", "decal MeshViewChip\n{\n\tpic M_DOOM\n\tx-scale 0.5\n\ty-scale 0.5\n}\n"
	                  "generator Pistol MeshViewChip\n"}}));
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "stamp.wad", true));
	// The world stands still while both settings are shot, each shot of the first frame drawn
	// after its switch, its turn or its shot (the puff gone). The plain shot before the pistol's
	// is the wall without its decal; two more of it, apart, show what changes while the world
	// stands still (animated textures), which is no part of the decal.
	std::ofstream(home / "run.cfg") << testsupport::GatedShots(
	    "wait 30", {{"bsp0", "freeze"},
	                {"mesh0", "gl_levelmesh 1"},
	                {"plain1", "gl_levelmesh 0; freeze; wait 2; +right; wait 12; -right; wait 5; freeze"},
	                {"plain1b", "wait 5"},
	                {"plain1c", "wait 9"},
	                {"bsp1", "freeze; +attack; wait 2; -attack; wait 40; freeze"},
	                {"mesh1", "gl_levelmesh 1"}});
	const auto r = RunShots(home, "-file decal.wad stamp.wad");
	ASSERT_EQ(r.Status, 0) << r.Output;
	auto nearPixel = [](const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, size_t i)
	{
		for (size_t c = 0; c < 3; c++)
			if (std::abs(int(a[i + c]) - int(b[i + c])) > ChannelTolerance) return false;
		return true;
	};
	bool failed = false;
	for (int view = 0; view < 2; view++)
	{
		const std::string n = std::to_string(view);
		int w[2] = {}, h[2] = {};
		const std::vector<uint8_t> bsp = ShotPixels(home / ("bsp" + n + ".png"), w[0], h[0]);
		const std::vector<uint8_t> mesh = ShotPixels(home / ("mesh" + n + ".png"), w[1], h[1]);
		ASSERT_FALSE(bsp.empty()) << "view " << view << ": no BSP shot\n" << r.Output;
		ASSERT_EQ(bsp.size(), mesh.size()) << "view " << view << ": shots missing or of different sizes";
		size_t agree = 0, compared = 0;
		std::string differing;
		int listed = 0;
		size_t box[4] = {size_t(w[0]), size_t(h[0]), 0, 0};
		for (size_t i = 0; i < bsp.size(); i += 3)
		{
			if (testsupport::InFrameStampCorner(i / 3, w[0])) continue;
			compared++;
			const bool near = nearPixel(bsp, mesh, i);
			agree += near;
			const size_t p = i / 3;
			if (!near)
			{
				box[0] = std::min(box[0], p % size_t(w[0])), box[1] = std::min(box[1], p / size_t(w[0]));
				box[2] = std::max(box[2], p % size_t(w[0])), box[3] = std::max(box[3], p / size_t(w[0]));
			}
			if (!near && listed < 20)
			{
				differing +=
				    " (" + std::to_string(p % size_t(w[0])) + ", " + std::to_string(p / size_t(w[0])) + ")";
				listed++;
			}
		}
		const double share = double(agree) / double(compared);
		std::printf("view %d: %.2f %% of the pixels agree\n", view, share * 100);
		EXPECT_GE(share, RequiredShare)
		    << "view " << view << ": " << share * 100 << " % agree; differing within (" << box[0] << ", "
		    << box[1] << ") to (" << box[2] << ", " << box[3] << "), first:" << differing << "\npictures in "
		    << home.string();
		failed = failed || share < RequiredShare;
		if (view != 1) continue;
		// The decal: what the shot changed on the wall, a small part of the picture that the share
		// above would pass without it.
		int pw = 0, ph = 0;
		const std::vector<uint8_t> plain = ShotPixels(home / "plain1.png", pw, ph);
		ASSERT_EQ(plain.size(), bsp.size()) << "no plain shot of view 1";
		const std::vector<uint8_t> later[2] = {ShotPixels(home / "plain1b.png", pw, ph),
		                                       ShotPixels(home / "plain1c.png", pw, ph)};
		ASSERT_EQ(later[0].size(), bsp.size()) << "no second plain shot of view 1";
		ASSERT_EQ(later[1].size(), bsp.size()) << "no third plain shot of view 1";
		size_t decal = 0, decalAgree = 0;
		for (size_t i = 0; i < bsp.size(); i += 3)
		{
			if (testsupport::InFrameStampCorner(i / 3, w[0]) || nearPixel(plain, bsp, i)) continue;
			if (!nearPixel(plain, later[0], i) || !nearPixel(plain, later[1], i)) continue;
			decal++;
			decalAgree += nearPixel(bsp, mesh, i);
		}
		const double pixels = double(bsp.size()) / 3;
		std::printf("view 1: the decal changed %zu pixels, %zu of them agree\n", decal, decalAgree);
		// Where the shot lands depends on the tic the held key first reaches, which the machine's
		// pace decides: a shot that left too little of its decal in view has nothing to compare. A
		// sliver of a few hundred pixels is mostly the decal's edge, where the two paths' sampling
		// of its texels may differ by a pixel (23 of 412 once): half a percent of the picture is
		// the least compared.
		if (double(decal) < pixels * 0.005)
		{
			std::printf("view 1: the shot left too little of a decal in view to compare\n");
			continue;
		}
		EXPECT_GE(double(decalAgree), double(decal) * RequiredShare)
		    << "the mesh does not draw the decal as the walk does\npictures in " << home.string();
		failed = failed || double(decalAgree) < double(decal) * RequiredShare;
	}
	if (!failed) std::filesystem::remove_all(home);
}

// A lamp summoned before the start (the base archive's DOOMDEFS give it a point light): where its
// light changes the BSP walk's picture (against the same view with gl_lights 0), the mesh's
// picture agrees with the walk's on 99 % of the pixels and differs from the mesh's own without
// the light on most of them, so that the light is there and lit as the walk lights it; the
// validation layer says nothing. A loaded machine may draw no frame for many tics, and a shot is
// of the last frame drawn: each shot waits for the first frame drawn after its switch.
TEST(VulkanDeviceBinary, ALampLightsTheLevelMeshViewAsItLightsTheBspWalk)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_meshlights_");
	// With the validation layer: the pyramid's and the tiles' passes must leave it silent.
	std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
	    << "[GlobalSettings]\nvid_fullscreen=false\nvk_debug=true\n";
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "stamp.wad", true));
	const char *names[4] = {"bsplit", "meshlit", "meshdark", "bspdark"};
	std::ofstream(home / "run.cfg") << testsupport::GatedShots("wait 30; summon TechLamp; wait 20",
	                                                           {{names[0], "freeze"},
	                                                            {names[1], "gl_levelmesh 1"},
	                                                            {names[2], "gl_lights 0"},
	                                                            {names[3], "gl_levelmesh 0"}});
	const auto r = RunShots(home, "+gl_lights 1 -file stamp.wad");
	ASSERT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(r.Output.find("[vulkan"), std::string::npos) << r.Output;
	std::vector<uint8_t> shots[4];
	int w = 0, h = 0;
	for (int k = 0; k < 4; k++)
	{
		const std::string name = names[k];
		shots[k] = ShotPixels(home / (name + ".png"), w, h);
		ASSERT_FALSE(shots[k].empty()) << "no shot " << name << "\n" << r.Output;
		ASSERT_EQ(shots[k].size(), shots[0].size()) << name;
		ASSERT_EQ(testsupport::FrameStampOf(shots[k], w, ChannelTolerance), k + 1)
		    << name << " shows no frame drawn after its switch\npictures in " << home.string();
	}
	auto nearPixel = [](const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, size_t i)
	{
		for (size_t c = 0; c < 3; c++)
			if (std::abs(int(a[i + c]) - int(b[i + c])) > ChannelTolerance) return false;
		return true;
	};
	size_t lit = 0, agree = 0, changed = 0, compared = 0;
	for (size_t i = 0; i < shots[0].size(); i += 3)
	{
		if (testsupport::InFrameStampCorner(i / 3, w)) continue;
		compared++;
		if (nearPixel(shots[0], shots[3], i)) continue;
		lit++;
		agree += nearPixel(shots[0], shots[1], i);
		changed += !nearPixel(shots[1], shots[2], i);
	}
	std::printf("the lamp lights %zu pixels; the mesh agrees on %zu and its light changes %zu\n", lit, agree,
	            changed);
	EXPECT_GE(double(lit), double(compared) * 0.02)
	    << "the lamp lights too little to compare\npictures in " << home.string();
	EXPECT_GE(double(agree), double(lit) * RequiredShare) << "pictures in " << home.string();
	EXPECT_GE(double(changed), double(lit) * 0.9) << "pictures in " << home.string();
	if (!HasFailure()) std::filesystem::remove_all(home);
}

// A small map with what the level mesh opens as portals and draws see-through: from room A, its
// stacked ceiling showing room U, its reflective floor, a translucent middle texture and room B's
// translucent 3D floor behind it; then, on MAP02, a view turned straight up at a sky ceiling with
// no sky wall in sight, whose sky comes from the ceiling's own query. Each mesh shot agrees with
// the BSP walk's on 99 % of its pixels.
TEST(VulkanDeviceBinary, TheLevelMeshOpensPortalPlanesAndDrawsSeeThroughSurfacesAsTheBspWalkDoes)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_meshportals_");
	std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
	    << "[GlobalSettings]\nvid_fullscreen=false\n";
	ASSERT_TRUE(testsupport::WriteWad(home / "rooms.wad", {{"MAP01", ""},
	                                                       {"TEXTMAP", PortalRooms()},
	                                                       {"ENDMAP", ""},
	                                                       {"MAP02", ""},
	                                                       {"TEXTMAP", SkyRoom()},
	                                                       {"ENDMAP", ""}}));
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "stamp.wad", true));
	std::ofstream(home / "run.cfg") << testsupport::GatedShots(
	    "wait 30",
	    {{"bsp0", "freeze"},
	     {"mesh0", "gl_levelmesh 1"},
	     {"bsp1", "gl_levelmesh 0; freeze; wait 2; map MAP02; wait 30; +lookup; wait 100; -lookup; "
	              "wait 5; freeze"},
	     {"mesh1", "gl_levelmesh 1"}});
	const auto r = RunShots(home, "-file rooms.wad stamp.wad +freelook 1");
	ASSERT_EQ(r.Status, 0) << r.Output;
	bool failed = false;
	for (int view = 0; view < 2; view++)
	{
		const std::string n = std::to_string(view);
		std::string differing;
		const double share =
		    AgreeingShare(home / ("bsp" + n + ".png"), home / ("mesh" + n + ".png"), differing);
		ASSERT_GE(share, 0.0) << "view " << view << ": shots missing or of different sizes\n" << r.Output;
		std::printf("view %d: %.2f %% of the pixels agree\n", view, share * 100);
		EXPECT_GE(share, RequiredShare)
		    << "view " << view << ": first differing:" << differing << "\npictures in " << home.string();
		failed = failed || share < RequiredShare;
	}
	if (!failed) std::filesystem::remove_all(home);
}

// With mirrors turned off a mirror line is the plain wall of its side, in the mesh as in the walk:
// the mesh has no mirror surface there to open. Turned back on, the mesh built without the mirror
// leaves the view to the walk, which shows the mirror again.
TEST(VulkanDeviceBinary, TheLevelMeshDrawsAMirrorAsAPlainWallWithMirrorsOff)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_meshmirror_");
	std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
	    << "[GlobalSettings]\nvid_fullscreen=false\n";
	constexpr int LineMirror = 182;
	PortalRoomsMap map;
	map.Box(0, 0, 256, 256, 0, 128, "");
	map.Keys(256, 0, 256, 256, Special(LineMirror, 0, 0, 0, 0));
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "mirror.wad", {{"MAP01", ""}, {"TEXTMAP", map.Text(PlayerStart(64, 128))}, {"ENDMAP", ""}}));
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "stamp.wad", true));
	std::ofstream(home / "run.cfg") << testsupport::GatedShots(
	    "wait 30", {{"bsp", "freeze"}, {"mesh", "gl_levelmesh 1"}, {"shown", "gl_mirrors 1"}});
	const auto r = RunShots(home, "-file mirror.wad stamp.wad +gl_mirrors 0");
	ASSERT_EQ(r.Status, 0) << r.Output;
	std::string differing, unused;
	const double share = AgreeingShare(home / "bsp.png", home / "mesh.png", differing);
	const double mirrored = AgreeingShare(home / "bsp.png", home / "shown.png", unused);
	std::printf("walk against mesh: %.2f %%, plain wall against mirror: %.2f %%\n", share * 100,
	            mirrored * 100);
	ASSERT_GE(share, 0.0) << "shots missing or of different sizes\n" << r.Output;
	EXPECT_GE(share, RequiredShare) << "first differing:" << differing << "\npictures in " << home.string();
	EXPECT_LT(mirrored, 0.95) << "pictures in " << home.string();
	if (!HasFailure()) std::filesystem::remove_all(home);
}

// A level entered in a software mode makes no level mesh (the software renderer draws from the
// map, and the mesh is most of a window's memory on a big map); the first frame drawn after a
// switch to the hardware mode makes it, and the scene drawn from that mesh agrees with the walk.
TEST(VulkanDeviceBinary, ALevelEnteredInASoftwareModeGetsItsMeshAtTheFirstHardwareFrame)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_meshlater_");
	std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
	    << "[GlobalSettings]\nvid_fullscreen=false\n";
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "stamp.wad", true));
	// cpublasinfo reports the ray structure of the mesh the level has, and builds none.
	std::ofstream(home / "run.cfg") << testsupport::GatedShots(
	    "wait 30", {{"soft", "freeze"},
	                {"mesh", "echo before; cpublasinfo; echo switching; gl_levelmesh 1; vid_rendermode 4"},
	                {"bsp", "echo after; cpublasinfo; echo drawn; gl_levelmesh 0"}});
	const auto r = RunShots(home, "-file stamp.wad +vid_rendermode 1");
	ASSERT_EQ(r.Status, 0) << r.Output;
	const size_t before = r.Output.find("before\n"), switching = r.Output.find("switching\n");
	const size_t after = r.Output.find("after\n"), drawn = r.Output.find("drawn\n");
	ASSERT_TRUE(before < switching && switching < after && after < drawn && drawn != std::string::npos)
	    << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output.substr(before, switching - before), "#0 "), 0u)
	    << "a mesh in the software mode:\n"
	    << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output.substr(after, drawn - after), "#0 avg="), 1u)
	    << "no mesh after the first hardware frame:\n"
	    << r.Output;
	std::string differing;
	const double share = AgreeingShare(home / "mesh.png", home / "bsp.png", differing);
	std::printf("mesh made late against walk: %.2f %%\n", share * 100);
	ASSERT_GE(share, 0.0) << "shots missing or of different sizes\n" << r.Output;
	EXPECT_GE(share, RequiredShare) << "first differing:" << differing << "\npictures in " << home.string();
	if (!HasFailure()) std::filesystem::remove_all(home);
}

// A new sector colour and a new plane light, set while the level runs, change the light of the
// sector's surfaces, which the mesh keeps with its draw states: the mesh's picture of the room
// agrees with the walk's, and the walk's has changed from the room's picture before.
TEST(VulkanDeviceBinary, ASectorLookSetInPlayShowsInTheLevelMeshAsInTheBspWalk)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	struct Case
	{
		const char *Name, *Change;
		double MostUnchanged;
		// The walk draws a scroller's flat where the tic's interpolation puts it, which the mesh
		// only follows from tic to tic: it is checked to have moved, not to match.
		bool Interpolated = false;
	};
	// The plane lights and the floor's colours change the floor alone, under a third of the
	// picture; the wall colours and the floor's glow change the walls. A floor's texture moved
	// and turned keeps most of its pixels, the flat being a tiled pattern.
	const Case cases[] = {
	    {"colour", "special Sector_SetColor 1 255 64 64 0", 0.5},
	    {"plane light", "netevent floorlight", 0.8},
	    {"absolute plane light", "netevent floorabsolute", 0.8},
	    {"floor tint", "netevent floortint", 0.8},
	    {"floor added colour", "netevent flooradd", 0.8},
	    {"wall tint", "netevent walltint", 0.8},
	    {"floor glow", "netevent floorglow", 0.8},
	    {"floor glow special", "special Sector_SetFloorGlow 1 128 0 255 0", 0.8},
	    {"wall's own tint", "netevent sidetint", 0.8},
	    {"wall's own added colour", "netevent sideadd", 0.8},
	    {"floor turned and moved", "netevent flooroffset", 0.95},
	    {"scrolling floor", "special Scroll_Floor 1 64 0 0; freeze; wait 9; freeze", 0.95, true}};
	const std::string script =
	    "version \"4.13\"\n"
	    "class FloorLight : EventHandler\n{\n"
	    "\toverride void NetworkProcess(ConsoleEvent e)\n\t{\n"
	    "\t\tif (e.Name == \"floorlight\") level.Sectors[0].SetPlaneLight(0, -96);\n"
	    // Flag 1: the floor's light stands alone, here at its light of 0.
	    "\t\tif (e.Name == \"floorabsolute\") level.Sectors[0].ChangeFlags(0, 0, 1);\n"
	    "\t\tif (e.Name == \"flooroffset\")\n\t\t{\n"
	    "\t\t\tlevel.Sectors[0].SetXOffset(0, 19);\n"
	    "\t\t\tlevel.Sectors[0].SetAngle(0, 30);\n\t\t}\n"
	    "\t\tif (e.Name == \"floortint\") level.Sectors[0].SetSpecialColor(0, Color(255, 255, 0, 0));\n"
	    "\t\tif (e.Name == \"flooradd\") level.Sectors[0].SetAdditiveColor(0, Color(255, 0, 0, 160));\n"
	    "\t\tif (e.Name == \"walltint\")\n\t\t{\n"
	    "\t\t\tlevel.Sectors[0].SetSpecialColor(2, Color(255, 0, 255, 0));\n"
	    "\t\t\tlevel.Sectors[0].SetSpecialColor(3, Color(255, 0, 255, 0));\n\t\t}\n"
	    "\t\tif (e.Name == \"floorglow\")\n\t\t{\n"
	    "\t\t\tlevel.Sectors[0].SetGlowColor(0, Color(0, 0, 255, 255));\n"
	    "\t\t\tlevel.Sectors[0].SetGlowHeight(0, 128);\n\t\t}\n"
	    // The box's walls are the middle parts (1) of the lines' front sides.
	    "\t\tfor (int i = 0; i < level.Lines.Size(); i++)\n\t\t{\n"
	    "\t\t\tSide s = level.Lines[i].sidedef[0];\n"
	    "\t\t\tif (e.Name == \"sidetint\") s.SetSpecialColor(1, 0, Color(255, 255, 0, 255), true);\n"
	    "\t\t\tif (e.Name == \"sidetint\") s.SetSpecialColor(1, 1, Color(255, 255, 0, 255), true);\n"
	    "\t\t\tif (e.Name == \"sideadd\") s.SetAdditiveColor(1, Color(255, 0, 128, 0));\n"
	    "\t\t\tif (e.Name == \"sideadd\") s.EnableAdditiveColor(1, true);\n\t\t}\n"
	    "\t}\n}\n";
	PortalRoomsMap map;
	map.Box(0, 0, 256, 256, 0, 128, "id = 1;");
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.Name);
		const std::filesystem::path home = testsupport::MakeHome("tarvex_meshsectorlight_");
		std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
		    << "[GlobalSettings]\nvid_fullscreen=false\n";
		ASSERT_TRUE(testsupport::WriteWad(home / "room.wad",
		                                  {{"MAPINFO", "gameinfo { AddEventHandlers = \"FloorLight\" }\n"},
		                                   {"KSCRIPT", script},
		                                   {"MAP01", ""},
		                                   {"TEXTMAP", map.Text(PlayerStart(64, 128))},
		                                   {"ENDMAP", ""}}));
		ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "stamp.wad", true));
		std::ofstream(home / "run.cfg") << testsupport::GatedShots(
		    "wait 30", {{"before", "freeze"}, {"bsp", c.Change}, {"mesh", "gl_levelmesh 1"}});
		const auto r = RunShots(home, "-file room.wad stamp.wad");
		ASSERT_EQ(r.Status, 0) << r.Output;
		std::string differing, unused;
		const double share = AgreeingShare(home / "bsp.png", home / "mesh.png", differing);
		const double unchanged = AgreeingShare(home / "before.png", home / "bsp.png", unused);
		std::printf("%s: walk against mesh: %.2f %%, walk before against after: %.2f %%\n", c.Name,
		            share * 100, unchanged * 100);
		ASSERT_GE(share, 0.0) << "shots missing or of different sizes\n" << r.Output;
		EXPECT_LT(unchanged, c.MostUnchanged)
		    << "the change did not show in the walk's picture\npictures in " << home.string();
		if (c.Interpolated)
			EXPECT_LT(AgreeingShare(home / "before.png", home / "mesh.png", unused), c.MostUnchanged)
			    << "the change did not show in the mesh's picture\npictures in " << home.string();
		else
			EXPECT_GE(share, RequiredShare)
			    << "first differing:" << differing << "\npictures in " << home.string();
		if (!HasFailure()) std::filesystem::remove_all(home);
	}
}
