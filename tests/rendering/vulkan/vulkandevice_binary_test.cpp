// The built tarvex on a private X server (run-with-display.sh) and lavapipe with the validation
// layer on: the window gets the Vulkan device, the device commands answer, a screenshot of the
// window's size is written, the pipeline cache file is left for the next run, and the layer says
// nothing; in the default mode the view shows its things and the weapon where the classic screen
// puts it; the hardware scene goes through the tone map and through a mod's GLDEFS post-process
// shader once the console turns it on; an add-on's MODELDEF draws the barrel and the pistol as its
// models; an add-on's camera texture shows its camera's view. Without that server the test is
// skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "../../models/modelwriters.h"
#include "commandrun.h"
#include "framegate.h"
#include "pngread.h"
#include "testfiles.h"
#include "testhome.h"
#include "privateserver.h"
#include "programshots.h"
#include "roommap.h"

namespace
{
	std::string ReadFile(const std::filesystem::path &path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	// A lump of a WAD file by name (the last one of that name), empty when there is none.
	std::string WadLump(const std::string &wad, const char *name)
	{
		auto read32 = [&](size_t at)
		{
			return at + 4 <= wad.size()
			           ? uint32_t(uint8_t(wad[at])) | uint32_t(uint8_t(wad[at + 1])) << 8 |
			                 uint32_t(uint8_t(wad[at + 2])) << 16 | uint32_t(uint8_t(wad[at + 3])) << 24
			           : 0u;
		};
		const uint32_t count = read32(4), directory = read32(8);
		std::string found;
		for (uint32_t i = 0; i < count; i++)
		{
			const size_t entry = size_t(directory) + size_t(i) * 16;
			if (entry + 16 > wad.size()) break;
			if (strncmp(wad.data() + entry + 8, name, 8) == 0 &&
			    read32(entry) + size_t(read32(entry + 4)) <= wad.size())
				found = wad.substr(read32(entry), read32(entry + 4));
		}
		return found;
	}

	// Width and height from a PNG's header chunk; 0 x 0 when it is none.
	void PngSize(const std::string &png, unsigned &width, unsigned &height)
	{
		width = height = 0;
		if (png.size() < 24 || png.compare(1, 3, "PNG") != 0 || png.compare(12, 4, "IHDR") != 0) return;
		auto be = [&](size_t at)
		{
			return (unsigned(uint8_t(png[at])) << 24) | (unsigned(uint8_t(png[at + 1])) << 16) |
			       (unsigned(uint8_t(png[at + 2])) << 8) | unsigned(uint8_t(png[at + 3]));
		};
		width = be(16);
		height = be(20);
	}

	// The program on Freedoom 2 with `arguments`, in `home` as its folder and home.
	testsupport::FCommandResult RunTarvexOnFreedoom2(const std::filesystem::path &home,
	                                                 const std::string &arguments)
	{
		return testsupport::FProgramRun("-iwad '" TARVEX_TEST_DATA_DIR "/freedoom2.wad' " + arguments)
		    .TimeLimit(120)
		    .Home(home)
		    .KeepDisplay()
		    .WadDir({})
		    .Run();
	}

	testsupport::FCommandResult RunTarvex(const std::filesystem::path &home)
	{
		return RunTarvexOnFreedoom2(home, "+vk_listdevices +vk_membudget -exec run.cfg");
	}

	// The RGB rows of the (last) screenshot the run left in `home`; empty when there is none.
	std::vector<uint8_t> ShotOf(const std::filesystem::path &home, int &w, int &h)
	{
		std::filesystem::path shot;
		for (const auto &entry : std::filesystem::recursive_directory_iterator(home))
			if (entry.path().extension() == ".png") shot = entry.path();
		w = h = 0;
		if (shot.empty()) return {};
		const std::string bytes = ReadFile(shot);
		return testsupport::DecodeRgbPng(std::vector<uint8_t>(bytes.begin(), bytes.end()), w, h);
	}

	// The hardware view of MAP01 (no weapon, no status bar) in the first frame drawn after the
	// console's `start`, from a run in `home` with `arguments`: its RGB rows, empty when the run
	// fails or leaves no picture; the run's output goes to `output`.
	std::vector<uint8_t> FirstViewShot(const std::filesystem::path &home, const std::string &arguments,
	                                   const std::string &start, int &w, int &h, std::string &output)
	{
		if (!testsupport::WriteFrameGateWad(home / "gate.wad")) return {};
		std::ofstream(home / "shots.cfg") << testsupport::GatedShots(start, {{"", "wait 1"}});
		const testsupport::FCommandResult r = RunTarvexOnFreedoom2(
		    home, "-file gate.wad -nosound +vid_rendermode 4 +screenblocks 12 +r_drawplayersprites 0 " +
		              arguments + " +map MAP01 -exec shots.cfg");
		output = r.Output;
		return r.Status == 0 ? ShotOf(home, w, h) : std::vector<uint8_t>();
	}
} // namespace

TEST(VulkanDeviceBinary, TheWindowPresentsThroughVulkanWithASilentLayer)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_vkdevice_");
	{
		std::ofstream ini(home / ".config/tarvex/tarvex.ini", std::ios::app);
		ini << "[GlobalSettings]\nvk_debug=true\n";
	}
	// The screenshot is taken by the next game tic, so the quit waits a few.
	std::ofstream(home / "run.cfg") << "wait 35; screenshot; wait 5; quit\n";

	const testsupport::FCommandResult first = RunTarvex(home);
	EXPECT_EQ(first.Status, 0) << first.Output;
	EXPECT_NE(first.Output.find("Vulkan device: llvmpipe"), std::string::npos) << first.Output;
	EXPECT_NE(first.Output.find("Vulkan device type: cpu\n"), std::string::npos) << first.Output;
	EXPECT_NE(first.Output.find("Vulkan version: "), std::string::npos) << first.Output;
	EXPECT_NE(first.Output.find("#0 - llvmpipe"), std::string::npos) << first.Output;
	EXPECT_NE(first.Output.find("total hardware textures\n"), std::string::npos) << first.Output;
	EXPECT_EQ(first.Output.find("[vulkan"), std::string::npos) << first.Output;

	// The window is fullscreen on the server's 800 x 600 screen.
	std::filesystem::path shot;
	for (const auto &entry : std::filesystem::recursive_directory_iterator(home))
		if (entry.path().extension() == ".png") shot = entry.path();
	ASSERT_FALSE(shot.empty()) << first.Output;
	unsigned width = 0, height = 0;
	PngSize(ReadFile(shot), width, height);
	EXPECT_EQ(width, 800u);
	EXPECT_EQ(height, 600u);

	const std::filesystem::path cache = home / ".config/korva/cache/pipelinecache.kdpc";
	ASSERT_TRUE(std::filesystem::exists(cache));
	const std::string bytes = ReadFile(cache);
	EXPECT_GE(bytes.size(), 32u);
	EXPECT_TRUE(std::filesystem::exists(cache.string() + ".sum"));

	// The second run starts from the file and leaves it as good as it found it.
	const testsupport::FCommandResult second = RunTarvex(home);
	EXPECT_EQ(second.Status, 0) << second.Output;
	EXPECT_EQ(second.Output.find("[vulkan"), std::string::npos) << second.Output;
	EXPECT_EQ(ReadFile(cache).size(), bytes.size());
	std::filesystem::remove_all(home);
}

// The automap over the hardware view draws its lines and its centre mark, a point of the 2D list,
// without a word from the validation layer.
TEST(VulkanDeviceBinary, TheAutomapDrawsWithASilentLayer)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_vkautomap_");
	std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app) << "[GlobalSettings]\nvk_debug=true\n";
	std::ofstream(home / "run.cfg") << "wait 10; togglemap; wait 10; quit\n";
	const testsupport::FCommandResult r =
	    RunTarvexOnFreedoom2(home, "-nosound +vid_rendermode 4 +map MAP01 -exec run.cfg");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("Vulkan device: "), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("[vulkan"), std::string::npos) << r.Output;
	std::filesystem::remove_all(home);
}

// A wall whose shader a mod names but does not have stops the frame that draws it with the
// shader's error; the frames after it draw without a word from the validation layer.
TEST(VulkanDeviceBinary, AFrameAShadersErrorCutShortLeavesTheNextFramesSilent)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_vkcutframe_");
	std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app) << "[GlobalSettings]\nvk_debug=true\n";
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "room.wad",
	    {{"MAP01", ""}, {"TEXTMAP", testsupport::RoomTextMap(512, {{1, 64, 256}})}, {"ENDMAP", ""}}));
	std::filesystem::create_directories(home / "mod");
	std::ofstream(home / "mod" / "GLDEFS") << "HardwareShader Texture \"STARTAN2\"\n{\n\tShader "
	                                          "\"shaders/missing.fp\"\n}\n";
	std::ofstream(home / "run.cfg") << "wait 20; quit\n";
	// The level mesh's draws bind sets of their own, which the next frame writes again.
	for (const char *mesh : {"0", "1"})
	{
		SCOPED_TRACE(std::string("gl_levelmesh ") + mesh);
		const testsupport::FCommandResult r = RunTarvexOnFreedoom2(
		    home, std::string("-nosound -file mod room.wad +vid_rendermode 4 +gl_levelmesh ") + mesh +
		              " +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("Unable to load 'shaders/missing.fp'"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("[vulkan"), std::string::npos) << r.Output;
	}
	std::filesystem::remove_all(home);
}

// A level's first frames in the default mode make no scene pipeline that the last run made: the
// start makes them again, before the title, and the level finds them ready.
TEST(VulkanDeviceBinary, ALevelsFirstFramesMakeNoScenePipelineTheLastRunMade)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_vkprime_");
	std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app) << "[GlobalSettings]\nvk_debug=true\n";
	// The melt holds the game's clock: the line after the load's waits comes once the level's
	// first frames are drawn.
	std::ofstream(home / "run.cfg") << "wait 1; echo level-now; map MAP01; wait 3; echo level-done; quit\n";
	const auto run = [&](int &inLevel)
	{
		const testsupport::FCommandResult r =
		    RunTarvexOnFreedoom2(home, "-nosound +developer 3 +wipetype 1 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("[vulkan"), std::string::npos) << r.Output;
		const size_t from = r.Output.find("level-now\n"), to = r.Output.find("level-done\n");
		EXPECT_LT(from, to) << r.Output;
		inLevel = from < to ? int(testsupport::CountInOutput(r.Output.substr(from, to - from),
		                                                     " made at its first draw\n"))
		                    : -1;
		return r.Output;
	};
	int first = 0, second = 0;
	run(first);
	EXPECT_GE(first, 3) << "walls, planes and sprites each have their own";
	ASSERT_TRUE(std::filesystem::exists(home / ".config/korva/cache/pipelinekeys.kdpk"));
	const std::string output = run(second);
	EXPECT_EQ(second, 0) << output;
	const size_t primed = output.find(" scene pipelines of the last run made before their first draw\n");
	ASSERT_NE(primed, std::string::npos) << output;
	const size_t line = output.rfind('\n', primed) + 1;
	EXPECT_GE(atoi(output.c_str() + line), first) << output;
	std::filesystem::remove_all(home);
}

TEST(VulkanDeviceBinary, AMapShowsItsViewOnTheWindowInTheDefaultMode)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_vkview_");
	std::ofstream(home / "run.cfg") << "wait 35; screenshot; wait 5; quit\n";
	const testsupport::FCommandResult r = RunTarvexOnFreedoom2(home, "-nosound +map MAP01 -exec run.cfg");
	ASSERT_EQ(r.Status, 0) << r.Output;
	int w = 0, h = 0;
	const std::vector<uint8_t> rgb = ShotOf(home, w, h);
	ASSERT_FALSE(rgb.empty()) << r.Output;
	ASSERT_EQ(size_t(w) * size_t(h) * 3, rgb.size()) << "not an 8-bit RGB PNG";
	// The upper half is the player's view, above the status bar: walls, floor and ceiling in
	// many colours, where an empty view is one colour.
	std::set<uint32_t> colours;
	for (size_t i = 0; i < size_t(w) * size_t(h / 2) * 3; i += 3)
		colours.insert(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
	EXPECT_GE(colours.size(), 32u);
	std::filesystem::remove_all(home);
}

TEST(VulkanDeviceBinary, TheHardwareSceneDrawsMap01WithASilentLayer)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwscene_");
	{
		std::ofstream ini(home / ".config/tarvex/tarvex.ini", std::ios::app);
		ini << "[GlobalSettings]\nvk_debug=true\n";
	}
	// A mod's post-process shader from its GLDEFS, off until the console turns it on.
	std::filesystem::create_directories(home / "mod" / "shaders" / "user");
	std::ofstream(home / "mod" / "GLDEFS") << "HardwareShader PostProcess scene\n{\n\tName \"invert\"\n"
	                                          "\tShader \"shaders/user/invert.fp\" 330\n}\n";
	std::ofstream(home / "mod" / "shaders" / "user" / "invert.fp")
	    << "void main()\n{\n\tFragColor = vec4(vec3(1.0) - texture(InputTexture, TexCoord).rgb, 1.0);\n}\n";
	// The first view, the same view through the Reinhard tone map, then a view a quarter turn
	// away, that view through the mod's shader and with ambient occlusion, each of the first frame
	// drawn after its change.
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	std::ofstream(home / "shots.cfg")
	    << testsupport::GatedShots("wait 35", {{"", "gl_portalinfo"},
	                                           {"", "gl_tonemap 3"},
	                                           {"", "gl_tonemap 0; wait 5; +right; wait 18; -right"},
	                                           {"", "shaderenable invert 1"},
	                                           {"", "shaderenable invert 0; gl_ssao 2"}});
	const testsupport::FCommandResult r = RunTarvexOnFreedoom2(
	    home, "-file mod gate.wad -nosound +vid_rendermode 4 +screenblocks 12 +map MAP01 -exec shots.cfg");
	ASSERT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(r.Output.find("[vulkan"), std::string::npos) << r.Output;
	// The start room has no portal: one frame's empty tree, printed once.
	const std::string emptyTree = "0 portals, depth = 1\n{\n}\n";
	const size_t tree = r.Output.find(emptyTree);
	ASSERT_NE(tree, std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("portals, depth", tree + emptyTree.size()), std::string::npos) << r.Output;
	std::vector<std::filesystem::path> shots;
	for (const auto &entry : std::filesystem::recursive_directory_iterator(home))
		if (entry.path().extension() == ".png") shots.push_back(entry.path());
	ASSERT_EQ(shots.size(), 5u) << r.Output;
	std::sort(shots.begin(), shots.end());
	std::vector<std::vector<uint8_t>> pictures;
	for (const std::filesystem::path &shot : shots)
	{
		const std::string bytes = ReadFile(shot);
		int w = 0, h = 0;
		pictures.push_back(testsupport::DecodeRgbPng(std::vector<uint8_t>(bytes.begin(), bytes.end()), w, h));
		ASSERT_EQ(size_t(w) * size_t(h) * 3, pictures.back().size()) << "not an 8-bit RGB PNG";
		// With the view over the whole screen, walls, floors and ceilings in many colours.
		std::set<uint32_t> colours;
		for (size_t i = 0; i < pictures.back().size(); i += 3)
			colours.insert(uint32_t(pictures.back()[i]) << 16 | uint32_t(pictures.back()[i + 1]) << 8 |
			               pictures.back()[i + 2]);
		EXPECT_GE(colours.size(), 32u) << shot;
	}
	// The turn shows another view.
	EXPECT_NE(pictures[0], pictures[2]);
	// The tone map takes each channel c to (x / (1 + x))^(1 / 2.2), x = c^2.2, its lump's
	// Reinhard formula. Where that moves a value by more than the slack, most of the view follows
	// it (things may move between the shots); the top quarter, where the console's lines come and
	// go over the view, is left out.
	ASSERT_EQ(pictures[0].size(), pictures[1].size());
	size_t moved = 0, following = 0;
	for (size_t i = pictures[0].size() / 4; i < pictures[0].size(); i++)
	{
		const double x = std::pow(pictures[0][i] / 255.0, 2.2);
		const int want = int(std::lround(std::pow(x / (1.0 + x), 1.0 / 2.2) * 255.0));
		if (std::abs(want - int(pictures[0][i])) <= 3) continue;
		moved++;
		if (std::abs(int(pictures[1][i]) - want) <= 3) following++;
	}
	EXPECT_GE(moved * 100, pictures[0].size()) << moved << " of " << pictures[0].size();
	EXPECT_GE(following * 10, moved * 8) << following << " of " << moved;
	// The mod's shader inverts each channel of the view: most of the picture below the console's
	// lines follows 255 - c.
	ASSERT_EQ(pictures[2].size(), pictures[3].size());
	size_t inverted = 0;
	for (size_t i = pictures[2].size() / 4; i < pictures[2].size(); i++)
		if (std::abs(int(pictures[3][i]) - (255 - int(pictures[2][i]))) <= 3) inverted++;
	EXPECT_GE(inverted * 10, (pictures[2].size() - pictures[2].size() / 4) * 8) << inverted;
	// Ambient occlusion only darkens: where the turned view's walls meet its floor and ceiling a
	// part of the picture grows darker, and next to nothing brighter (things may move).
	ASSERT_EQ(pictures[2].size(), pictures[4].size());
	size_t darker = 0, brighter = 0;
	for (size_t i = pictures[2].size() / 4; i < pictures[2].size(); i++)
	{
		const int change = int(pictures[4][i]) - int(pictures[2][i]);
		if (change < -3) darker++;
		if (change > 3) brighter++;
	}
	EXPECT_GE(darker * 10, pictures[2].size()) << darker << " darker";
	EXPECT_LE(brighter * 100, pictures[2].size()) << brighter << " brighter";
	std::filesystem::remove_all(home);
}

// Beside the status bar a mod's scene shader draws over the 3D view's rectangle, not the whole
// picture (a screen shader draws over all of it): its TexCoord runs 0..1 over that rectangle, so an effect
// placed by it (a vignette) is centred on the view above the bar, and its input there is the view itself, not
// the whole picture squeezed into it.
TEST(VulkanDeviceBinary, AModsSceneShaderSpansTheViewBesideTheStatusBar)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwhook_");
	std::filesystem::create_directories(home / "mod" / "shaders" / "user");
	std::ofstream(home / "mod" / "GLDEFS")
	    << "HardwareShader PostProcess scene\n{\n\tName \"same\"\n\tShader \"shaders/user/same.fp\" 330\n}\n"
	       "HardwareShader PostProcess scene\n{\n\tName \"place\"\n\tShader \"shaders/user/place.fp\" "
	       "330\n}\n"
	       "HardwareShader PostProcess screen\n{\n\tName \"cover\"\n\tShader \"shaders/user/place.fp\" "
	       "330\n}\n";
	std::ofstream(home / "mod" / "shaders" / "user" / "same.fp")
	    << "void main()\n{\n\tFragColor = texture(InputTexture, TexCoord);\n}\n";
	std::ofstream(home / "mod" / "shaders" / "user" / "place.fp")
	    << "void main()\n{\n\tFragColor = vec4(TexCoord, 1.0, 1.0);\n}\n";
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	std::ofstream(home / "shots.cfg")
	    << testsupport::GatedShots("shaderenable same 0; shaderenable place 0; shaderenable cover 0; wait 35",
	                               {{"", "wait 1"},
	                                {"", "shaderenable same 1"},
	                                {"", "shaderenable same 0; shaderenable place 1"},
	                                {"", "shaderenable place 0; shaderenable cover 1"}});
	const testsupport::FCommandResult r =
	    RunTarvexOnFreedoom2(home, "-file mod gate.wad -nosound +vid_rendermode 4 +screenblocks 10 "
	                               "+r_drawplayersprites 0 +map MAP01 -exec shots.cfg");
	ASSERT_EQ(r.Status, 0) << r.Output;
	int w = 0, h = 0;
	const std::vector<std::vector<uint8_t>> pictures = testsupport::AllShots(home, w, h);
	ASSERT_EQ(pictures.size(), 4u) << r.Output;
	for (const std::vector<uint8_t> &picture : pictures)
		ASSERT_EQ(size_t(w) * size_t(h) * 3, picture.size()) << "not an 8-bit RGB PNG";
	// The shader that gives back its input leaves the picture as it was.
	EXPECT_GE(testsupport::AgreeingShare(pictures[0], pictures[1], w, 3), 0.95);
	// The placing shader's pixels (blue 255) run from the top of a column a quarter across (away
	// from the crosshair) down to the bar. TexCoord.y falls from the top of the view to its bottom and passes
	// one half at the view's middle row, where a vignette has its centre.
	const std::vector<uint8_t> &placed = pictures[2];
	auto at = [&](int x, int y) { return placed.data() + (size_t(y) * size_t(w) + size_t(x)) * 3; };
	int bottom = -1, half = -1;
	for (int y = 0; y < h; y++)
		if (at(w / 4, y)[2] >= 250 && std::abs(int(at(w / 4, y)[0]) - 64) <= 4)
		{
			bottom = y;
			if (half < 0 && at(w / 4, y)[1] < 128) half = y;
		}
	ASSERT_GT(bottom, h / 2) << "no view in the column";
	ASSERT_LT(bottom, h - 1) << "no status bar below the view";
	EXPECT_NEAR(half, (bottom + 1) / 2, 2) << "the view's rows are 0 to " << bottom;
	// Across the view TexCoord.x runs from 0 at its left edge to 1 at its right.
	EXPECT_LE(int(at(0, bottom)[0]), 4);
	EXPECT_GE(int(at(w - 1, bottom)[0]), 251);
	// A screen shader draws over the whole picture, the status bar too: TexCoord.y falls to 0 at
	// its bottom row.
	const uint8_t *last = pictures[3].data() + (size_t(h - 1) * size_t(w) + size_t(w / 4)) * 3;
	EXPECT_GE(int(last[2]), 250);
	EXPECT_LE(int(last[1]), 2);
	std::filesystem::remove_all(home);
}

// An add-on's camera texture over the panels of the corridor in front of the start, bound by a
// script to the player's view two seconds into the level: until then its walls are black (no view
// was drawn into it), afterwards they show the view, drawn anew each frame they are seen. The
// level's pictures were uploaded before its first frame.
TEST(VulkanDeviceBinary, ACameraTextureShowsItsCamerasViewOnceBoundAndTheLevelIsPrecached)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_camtex_");
	{
		std::ofstream ini(home / ".config/tarvex/tarvex.ini", std::ios::app);
		ini << "[GlobalSettings]\nvk_debug=true\n";
	}
	std::filesystem::create_directories(home / "mod");
	std::ofstream(home / "mod" / "ANIMDEFS") << "cameratexture AQPANL03 64 64\n";
	std::ofstream(home / "mod" / "KSCRIPT")
	    << "version \"4.13\"\n"
	       "class CameraTestStarter : TechPillar replaces TechPillar\n{\n"
	       "\tStates { Spawn: TNT1 A -1; Stop; }\n"
	       "\toverride void Tick()\n\t{\n\t\tSuper.Tick();\n"
	       "\t\tif (level.maptime == 70) TexMan.SetCameraToTexture(players[0].mo, \"AQPANL03\", 90);\n"
	       "\t}\n}\n";
	// The binding's tic lies far from both shots, so a loaded machine's lead cannot swap them.
	std::ofstream(home / "shots.cfg") << "wait 20; screenshot; wait 120; screenshot; wait 5; quit\n";
	const testsupport::FCommandResult r = RunTarvexOnFreedoom2(
	    home,
	    "-file mod -nosound +developer 3 +vid_rendermode 4 +screenblocks 12 +map MAP01 -exec shots.cfg");
	ASSERT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(r.Output.find("[vulkan"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("Textures precached in "), std::string::npos) << r.Output;
	std::vector<std::filesystem::path> shots;
	for (const auto &entry : std::filesystem::recursive_directory_iterator(home))
		if (entry.path().extension() == ".png") shots.push_back(entry.path());
	ASSERT_EQ(shots.size(), 2u) << r.Output;
	std::sort(shots.begin(), shots.end());
	std::vector<std::vector<uint8_t>> pictures;
	for (const std::filesystem::path &shot : shots)
	{
		const std::string bytes = ReadFile(shot);
		int w = 0, h = 0;
		pictures.push_back(testsupport::DecodeRgbPng(std::vector<uint8_t>(bytes.begin(), bytes.end()), w, h));
		ASSERT_EQ(size_t(w) * size_t(h) * 3, pictures.back().size()) << "not an 8-bit RGB PNG";
	}
	ASSERT_EQ(pictures[0].size(), pictures[1].size());
	// Pixels black before the binding that show a picture after it: the camera's walls.
	size_t black = 0, lit = 0;
	for (size_t i = 0; i + 2 < pictures[0].size(); i += 3)
	{
		const auto &a = pictures[0], &b = pictures[1];
		if (a[i] != 0 || a[i + 1] != 0 || a[i + 2] != 0) continue;
		black++;
		if (int(b[i]) + int(b[i + 1]) + int(b[i + 2]) > 8) lit++;
	}
	// The corridor is dark: its walls show the view dimly, over about a tenth of the screen; the
	// view's own dark parts leave some of them black.
	const size_t pixels = pictures[0].size() / 3;
	EXPECT_GE(lit * 25, pixels) << lit << " of " << black << " black pixels lit, " << pixels << " in all";
	std::filesystem::remove_all(home);
}

TEST(VulkanDeviceBinary, ASaveInTheHardwareModeCarriesAPictureOfTheView)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwsave_");
	{
		std::ofstream ini(home / ".config/tarvex/tarvex.ini", std::ios::app);
		ini << "[GlobalSettings]\nvk_debug=true\n";
	}
	std::ofstream(home / "s.cfg") << "wait 100; save s\nwait 150; quit\n";
	const testsupport::FCommandResult r = RunTarvexOnFreedoom2(
	    home, "-nosound +i_timescale 100000 -savedir S +vid_rendermode 4 +map MAP01 -exec s.cfg");
	EXPECT_NE(r.Output.find("Game saved."), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("[vulkan"), std::string::npos) << r.Output;
	const testsupport::FCommandResult picture =
	    testsupport::RunCommand("cd '" + home.string() + "/S' && unzip -p s.kds savepic.png");
	const std::vector<uint8_t> png(picture.Output.begin(), picture.Output.end());
	int w = 0, h = 0;
	const std::vector<uint8_t> rgb = testsupport::DecodeRgbPng(png, w, h);
	ASSERT_EQ(w, 216) << r.Output;
	ASSERT_EQ(h, 162);
	ASSERT_EQ(rgb.size(), size_t(w) * size_t(h) * 3) << "not an 8-bit RGB PNG";
	// The view: walls, floor and ceiling in many colours, where the stand-in is one pixel.
	std::set<uint32_t> colours;
	for (size_t i = 0; i < rgb.size(); i += 3)
		colours.insert(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
	EXPECT_GE(colours.size(), 32u);
	std::filesystem::remove_all(home);
}

// Under light amplification with the enhanced night vision the screen multiplies the view by a
// green (0x68, 0xff, 0x68); the saved picture is multiplied by it too, so beside the same view saved
// without it its red and blue fall to 0x68 / 255 of theirs and its green stays.
TEST(VulkanDeviceBinary, TheHardwareModesSavedPictureTakesTheNightVisionsColour)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	double sums[2][3] = {};
	for (int enhanced = 0; enhanced < 2; enhanced++)
	{
		const std::filesystem::path home = testsupport::MakeHome("tarvex_hwsavenv_");
		std::ofstream(home / "s.cfg") << "give PowerLightAmp; wait 10; save s\nwait 70; quit\n";
		const testsupport::FCommandResult r =
		    RunTarvexOnFreedoom2(home, "-nosound -savedir S +vid_rendermode 4 +gl_enhanced_nightvision " +
		                                   std::to_string(enhanced) + " +map MAP01 -exec s.cfg");
		EXPECT_NE(r.Output.find("Game saved."), std::string::npos) << r.Output;
		const testsupport::FCommandResult picture =
		    testsupport::RunCommand("cd '" + home.string() + "/S' && unzip -p s.kds savepic.png");
		const std::vector<uint8_t> png(picture.Output.begin(), picture.Output.end());
		int w = 0, h = 0;
		const std::vector<uint8_t> rgb = testsupport::DecodeRgbPng(png, w, h);
		ASSERT_EQ(rgb.size(), size_t(216) * 162 * 3) << r.Output;
		for (size_t i = 0; i < rgb.size(); i++)
			sums[enhanced][i % 3] += rgb[i];
		std::filesystem::remove_all(home);
	}
	ASSERT_GT(sums[0][1], 216.0 * 162 * 8) << "a dark picture says nothing";
	const double expected = 0x68 / 255.0;
	for (int channel : {0, 2})
		EXPECT_NEAR(sums[1][channel] / sums[0][channel], expected, 0.05) << "channel " << channel;
	EXPECT_NEAR(sums[1][1] / sums[0][1], 1.0, 0.03);
}

TEST(VulkanDeviceBinary, TheDefaultModeShowsTheWeaponWhereTheClassicScreenPutsItAndLitThings)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	// The pistol at rest: its picture's offsets place it on the classic 320 x 200 screen with its
	// origin at the layer's position (0, 32), the screen scaled into the window's 4:3 middle.
	const std::string wad = ReadFile(TARVEX_TEST_DATA_DIR "/freedoom2.wad");
	const std::string patch = WadLump(wad, "PISGA0");
	ASSERT_GE(patch.size(), 8u);
	auto s16 = [&](size_t at)
	{ return int(int16_t(uint16_t(uint8_t(patch[at])) | uint16_t(uint8_t(patch[at + 1])) << 8)); };
	const int pw = s16(0), ph = s16(2), left = s16(4), top = s16(6);

	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwthings_");
	// The weapon, the same view without it, then a monster summoned in front of the player, each
	// of the first frame drawn after its change.
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	std::ofstream(home / "shots.cfg") << testsupport::GatedShots(
	    "wait 34", {{"", "wait 1"}, {"", "r_drawplayersprites 0"}, {"", "summon ShotgunGuy"}});
	const testsupport::FCommandResult r = RunTarvexOnFreedoom2(
	    home, "-file gate.wad -nosound +vid_rendermode 4 +screenblocks 12 +map MAP01 -exec shots.cfg");
	ASSERT_EQ(r.Status, 0) << r.Output;
	int W = 0, H = 0;
	const std::vector<std::vector<uint8_t>> pictures = testsupport::AllShots(home, W, H);
	ASSERT_EQ(pictures.size(), 3u) << r.Output;
	for (const std::vector<uint8_t> &picture : pictures)
		ASSERT_EQ(size_t(W) * size_t(H) * 3, picture.size()) << "not an 8-bit RGB PNG";
	auto differs = [&](int a, int b, int x, int y)
	{
		const size_t at = (size_t(y) * size_t(W) + size_t(x)) * 3;
		return memcmp(&pictures[size_t(a)][at], &pictures[size_t(b)][at], 3) != 0;
	};
	const double xs = std::min(double(W), H * 4.0 / 3) / 320, ys = H / 200.0;
	const double x1 = W / 2.0 + (0 - 160 - left) * xs, x2 = x1 + pw * xs;
	const double y1 = (32 - top) * ys, y2 = std::min(double(H), y1 + ph * ys);
	// Below the middle the view holds still; there the weapon is all that the second shot lacks.
	int box[4] = {W, H, 0, 0}, changed = 0;
	for (int y = H * 5 / 8; y < H; y++)
		for (int x = 0; x < W; x++)
			if (differs(0, 1, x, y))
			{
				changed++;
				box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
				box[2] = std::max(box[2], x + 1), box[3] = std::max(box[3], y + 1);
			}
	ASSERT_GT(changed, 0) << "r_drawplayersprites 0 changed nothing";
	// One classic unit of slack each way: the layer's rest position and the picture's margins.
	EXPECT_NEAR(box[0], x1, xs + 1);
	EXPECT_NEAR(box[2], x2, xs + 1);
	EXPECT_NEAR(box[1], std::max(y1, H * 5 / 8.0), ys + 1);
	EXPECT_NEAR(box[3], y2, ys + 1);
	EXPECT_GE(changed * 10, int((x2 - x1) * (y2 - std::max(y1, H * 5 / 8.0)) * 3)) << changed;

	// The monster: a lit figure of many colours in the middle of the view.
	std::set<uint32_t> colours;
	int monster = 0;
	for (int y = H / 4; y < H * 3 / 4; y++)
		for (int x = W / 3; x < W * 2 / 3; x++)
			if (differs(1, 2, x, y))
			{
				monster++;
				const uint8_t *p = &pictures[2][(size_t(y) * size_t(W) + size_t(x)) * 3];
				colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
			}
	EXPECT_GT(monster, W * H / 100) << r.Output;
	EXPECT_GE(colours.size(), 16u);
	std::filesystem::remove_all(home);
}

// The anisotropy a fresh configuration's command line asks for filters the floor as the same
// setting in the configuration file does; lavapipe filters without anisotropy unless asked, so
// the plain run's floor shows the setting matters.
TEST(VulkanDeviceBinary, TheCommandLinesAnisotropyReachesTheSamplersOfAFreshConfiguration)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	struct FRun
	{
		const char *Name;
		const char *Ini;
		const char *Argument;
	};
	const FRun runs[] = {{"ini", "[GlobalSettings]\ngl_texture_filter_anisotropic=16\n", ""},
	                     {"commandline", "", "+gl_texture_filter_anisotropic 16 "},
	                     {"plain", "", ""}};
	std::vector<std::vector<uint8_t>> pictures;
	int W = 0, H = 0;
	for (const FRun &run : runs)
	{
		SCOPED_TRACE(run.Name);
		const std::filesystem::path home =
		    testsupport::MakeHome(std::string("tarvex_aniso_") + run.Name + "_");
		std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app) << run.Ini;
		std::string output;
		pictures.push_back(
		    FirstViewShot(home, std::string("-nomonsters ") + run.Argument, "wait 10", W, H, output));
		ASSERT_FALSE(pictures.back().empty()) << output;
		ASSERT_EQ(size_t(W) * size_t(H) * 3, pictures.back().size()) << "not an 8-bit RGB PNG";
		std::filesystem::remove_all(home);
	}
	// The floor ahead, below the middle of the view, where the texels shrink with distance.
	auto differing = [&](size_t a, size_t b)
	{
		int count = 0;
		for (int y = H * 9 / 16; y < H; y++)
			for (int x = 0; x < W; x++)
			{
				const size_t at = (size_t(y) * size_t(W) + size_t(x)) * 3;
				if (memcmp(&pictures[a][at], &pictures[b][at], 3) != 0) count++;
			}
		return count;
	};
	const int area = W * (H - H * 9 / 16), unfiltered = differing(0, 2), commandLine = differing(0, 1);
	EXPECT_GT(unfiltered * 50, area) << "anisotropy left the floor as it was";
	// What the world does between two runs' shots (an animated flat) is all that may differ.
	EXPECT_LT(commandLine * 20, unfiltered) << commandLine << " of " << unfiltered;
}

namespace
{
	// Room A (x 0 to 256) and room B (x 256 to 512), 256 deep, 128 high and fully lit, with a
	// barrel in B. With `shared` they meet at x 256 on one mirror line with a side in each, marked
	// neither two-sided nor a 3D middle; without it only one room is there, `fromBehind` choosing
	// B, and the mirror is a one-sided line: A's east wall or B's west wall. The player stands in
	// A looking east, or with `fromBehind` in B looking west.
	std::string MirrorRoomsMap(bool shared, bool fromBehind)
	{
		std::string map = "namespace = \"Korva\";\n";
		const int vertices[6][2] = {{0, 0}, {0, 256}, {256, 256}, {256, 0}, {512, 256}, {512, 0}};
		for (const auto &v : vertices)
			map += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
		map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
		       "textureceiling = \"CEIL1_1\"; lightlevel = 255; }\n"
		       "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR4_8\"; "
		       "textureceiling = \"CEIL3_5\"; lightlevel = 255; }\n";
		int sides = 0;
		auto line = [&](int v1, int v2, int sector, const char *texture, const std::string &keys = "")
		{
			map +=
			    "sidedef { sector = " + std::to_string(sector) + "; texturemiddle = \"" + texture + "\"; }\n";
			map += "linedef { v1 = " + std::to_string(v1) + "; v2 = " + std::to_string(v2) +
			       "; sidefront = " + std::to_string(sides++) + "; blocking = true;" + keys + " }\n";
		};
		const bool roomA = shared || !fromBehind, roomB = shared || fromBehind;
		if (roomA)
		{
			line(0, 1, 0, "BROWN1");
			line(1, 2, 0, "STARTAN2");
			line(3, 0, 0, "STARG3");
		}
		if (roomB)
		{
			line(2, 4, 1, "TEKGREN2");
			line(4, 5, 1, "METAL");
			line(5, 3, 1, "SUPPORT3");
		}
		if (shared)
		{
			map += "sidedef { sector = 1; texturemiddle = \"STONE2\"; }\n";
			line(2, 3, 0, "STARTAN3", " special = 182; sideback = " + std::to_string(sides) + ";");
		}
		else if (roomA)
			line(2, 3, 0, "STARTAN3", " special = 182;");
		else
			line(3, 2, 1, "STONE2", " special = 182;");
		const std::string everywhere =
		    "skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true; }\n";
		map += std::string("thing { x = ") + (fromBehind ? "480.0" : "64.0") +
		       "; y = 128.0; type = 1; angle = " + (fromBehind ? "180" : "0") + "; " + everywhere;
		if (roomB) map += "thing { x = 400.0; y = 128.0; type = 2035; " + everywhere;
		return map;
	}

	// A mirror line with a room on each side, seen from either side, shows the room the eye
	// stands in as the same mirror on a one-sided line does: over the whole span of the line, and
	// nothing of the room behind it. `arguments` choose how the scene is drawn.
	void ExpectMirrorLineBetweenTwoRoomsToMirrorEachRoom(const std::string &arguments)
	{
		std::vector<std::vector<uint8_t>> pictures;
		int W = 0, H = 0;
		for (const bool fromBehind : {false, true})
			for (const bool shared : {true, false})
			{
				const std::string name =
				    std::string(shared ? "shared" : "alone") + (fromBehind ? "_behind_" : "_");
				SCOPED_TRACE(name);
				const std::filesystem::path home = testsupport::MakeHome("tarvex_mirrorline_" + name);
				ASSERT_TRUE(testsupport::WriteWad(
				    home / "rooms.wad",
				    {{"MAP01", ""}, {"TEXTMAP", MirrorRoomsMap(shared, fromBehind)}, {"ENDMAP", ""}}));
				std::string output;
				pictures.push_back(FirstViewShot(home, "-file rooms.wad +gl_texture_filter 0 " + arguments,
				                                 "wait 5", W, H, output));
				ASSERT_FALSE(pictures.back().empty()) << output;
				ASSERT_EQ(size_t(W) * size_t(H) * 3, pictures.back().size()) << "not an 8-bit RGB PNG";
				std::filesystem::remove_all(home);
			}
		auto differing = [&](size_t a, size_t b)
		{
			size_t count = 0;
			for (size_t i = 0; i < pictures[a].size(); i += 3)
				count += memcmp(&pictures[a][i], &pictures[b][i], 3) != 0;
			return count;
		};
		const size_t pixels = size_t(W) * size_t(H);
		// The line, 192 units ahead of the eye and 256 long, spans the middle two thirds of the view
		// from the floor to the ceiling: what the one-sided mirror shows there, the shared line shows.
		EXPECT_LE(differing(0, 1) * 200, pixels) << differing(0, 1) << " pixels differ, seen from the front";
		EXPECT_LE(differing(2, 3) * 200, pixels) << differing(2, 3) << " pixels differ, seen from behind";
		// The two sides show different pictures: the reflections of room A and of room B.
		EXPECT_GT(differing(0, 2) * 4, pixels);
	}
} // namespace

TEST(VulkanDeviceBinary, AMirrorLineBetweenTwoRoomsMirrorsEachRoomAsAOneSidedMirrorDoes)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	ExpectMirrorLineBetweenTwoRoomsToMirrorEachRoom("");
}

// The level mesh draws the line as the walk does: solid, a mirror on each side.
TEST(VulkanDeviceBinary, TheLevelMeshMirrorsEachRoomOfAMirrorLineBetweenTwoRooms)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	ExpectMirrorLineBetweenTwoRoomsToMirrorEachRoom("+gl_levelmesh 1");
}

TEST(VulkanDeviceBinary, AnAddOnsModelsAndTextureShaderShowWhereTheBarrelStandsAndBeforeTheEye)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwmodel_");
	{
		// Without anisotropy: lavapipe's anisotropic filter blends texels even where it magnifies,
		// and the skins' colours are read where the models' corners put them.
		std::ofstream ini(home / ".config/tarvex/tarvex.ini", std::ios::app);
		ini << "[GlobalSettings]\nvk_debug=true\ngl_texture_filter_anisotropic=1\n";
	}
	// A box 24 units wide and 32 high standing on its origin, every corner on the middle of a
	// magenta skin, which no picture of the game has.
	const int across[2] = {-12, 12}, up[2] = {0, 32};
	const std::vector<uint8_t> md3 =
	    modelwriters::WriteMD3({"still"}, {modelwriters::BoxSurface("skin.tga", across, across, up)});
	std::filesystem::create_directories(home / "mod/models");
	std::ofstream(home / "mod/models/barrel.md3", std::ios::binary)
	    .write(reinterpret_cast<const char *>(md3.data()), std::streamsize(md3.size()));
	// 8 x 8 uncompressed true-colour TGAs (blue, green, red), top row first: the barrel's
	// magenta, the pistol's cyan.
	for (const auto &[name, bgr] :
	     {std::pair<const char *, const char *>{"skin.tga", "\xff\x00\xff"}, {"weapon.tga", "\xff\xff\x00"}})
	{
		std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 24, 0x20};
		for (int i = 0; i < 64; i++)
			tga += std::string(bgr, 3);
		std::ofstream(home / "mod/models" / name, std::ios::binary) << tga;
	}
	// The pistol's ready frame as the box, small, below the eye and ahead of it.
	std::ofstream(home / "mod/MODELDEF")
	    << "model ExplosiveBarrel { path \"models\" model 0 \"barrel.md3\" skin 0 \"skin.tga\"\n"
	       "frame BAR1 A 0 \"still\"\nframe BAR1 B 0 \"still\" }\n"
	       "model Pistol { path \"models\" model 0 \"barrel.md3\" skin 0 \"weapon.tga\" scale 0.3 0.3 0.3\n"
	       "offset 0 -20 -12\nframe PISG A 0 \"still\" }\n";
	// A texture shader on the map's solid flats that paints them with a custom texture of its own,
	// yellow, which neither the flats nor the skins are; at half strength, so that the player's
	// green light below still has room to raise the floor's green.
	std::filesystem::create_directories(home / "mod/shaders");
	std::filesystem::create_directories(home / "mod/textures");
	std::ofstream(home / "mod/shaders/paint.fp")
	    << "vec4 ProcessTexel()\n{\n\treturn texture(paint, vTexCoord.st) * PAINT_SCALE;\n}\n";
	{
		std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 24, 0x20};
		for (int i = 0; i < 64; i++)
			tga += std::string("\x00\xff\xff", 3);
		std::ofstream(home / "mod/textures/paint.tga", std::ios::binary) << tga;
	}
	std::string shaders;
	for (const char *flat : {"AQF001", "MFLR8_2", "FLOOR5_2", "FLAT23", "AQF075",  "AQF049", "AQF024",
	                         "AQF026", "AQF018",  "STEP2",    "AQF036", "AQF076",  "AQF068", "AQF007",
	                         "AQF050", "RROCK19", "RROCK17",  "AQF071", "CEIL1_2", "AQF028", "FLAT22"})
		shaders += std::string("hardwareshader flat ") + flat +
		           " { shader \"shaders/paint.fp\" texture paint PAINT define PAINT_SCALE = 0.5 }\n";
	// And a green light carried by the player, which lights the floor round the eye but not the
	// player's own weapon.
	std::ofstream(home / "mod/GLDEFS")
	    << "pointlight BARRELTESTLIGHT { color 0.0 1.0 0.0 size 48 }\n"
	       "object ExplosiveBarrel { frame BAR1 { light BARRELTESTLIGHT } }\n"
	       "pointlight PLAYERTESTLIGHT { color 0.0 1.0 0.0 size 96 dontlightself 1 }\n"
	       "object DoomPlayer { frame PLAY { light PLAYERTESTLIGHT } }\n"
	    << shaders;
	// The weapon, then the view without it and a barrel summoned in front of the player, then
	// that view with the dynamic lights off. A screenshot saves the last frame drawn, and on a
	// loaded machine one frame may take many tics, all run before the next is drawn: each shot is
	// of the first frame drawn after its change.
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	std::ofstream(home / "shots.cfg")
	    << testsupport::GatedShots("wait 19", {{"", "wait 1"},
	                                           {"", "r_drawplayersprites 0; summon ExplosiveBarrel"},
	                                           {"", "listlights; wait 1; gl_lights 0"}});
	const testsupport::FCommandResult r = RunTarvexOnFreedoom2(
	    home, "-file mod gate.wad -nosound +vid_rendermode 4 +screenblocks 12 +map MAP01 -exec shots.cfg");
	ASSERT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(r.Output.find("[vulkan"), std::string::npos) << r.Output;
	// The map's own barrels carry the add-on's light, the player its own.
	EXPECT_NE(r.Output.find("color = 0x00ff00, radius = 48.000000"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("DoomPlayer at ("), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("ExplosiveBarrel at ("), std::string::npos) << r.Output;

	std::vector<std::filesystem::path> shots;
	for (const auto &entry : std::filesystem::recursive_directory_iterator(home))
		if (entry.path().extension() == ".png") shots.push_back(entry.path());
	std::sort(shots.begin(), shots.end());
	ASSERT_EQ(shots.size(), 3u) << r.Output;
	// The pixels of one skin's colour, whatever the light makes of its brightness: the block
	// they cover and their count.
	struct FBlock
	{
		int box[4];
		int count;
	};
	auto find = [](const std::vector<uint8_t> &rgb, int W, int H, int a, int b, int off)
	{
		FBlock block = {{W, H, 0, 0}, 0};
		for (int y = 0; y < H; y++)
			for (int x = 0; x < W; x++)
			{
				const uint8_t *p = &rgb[(size_t(y) * size_t(W) + size_t(x)) * 3];
				if (p[a] > 60 && p[b] > 60 && std::abs(int(p[a]) - int(p[b])) < 24 && p[off] * 4 < p[a])
				{
					block.count++;
					block.box[0] = std::min(block.box[0], x), block.box[1] = std::min(block.box[1], y);
					block.box[2] = std::max(block.box[2], x + 1),
					block.box[3] = std::max(block.box[3], y + 1);
				}
			}
		return block;
	};
	int W = 0, H = 0;
	std::vector<std::vector<uint8_t>> pictures;
	for (const std::filesystem::path &shot : shots)
	{
		const std::string bytes = ReadFile(shot);
		pictures.push_back(testsupport::DecodeRgbPng(std::vector<uint8_t>(bytes.begin(), bytes.end()), W, H));
		ASSERT_EQ(size_t(W) * size_t(H) * 3, pictures.back().size()) << "not an 8-bit RGB PNG";
	}
	// One solid block across the middle of the view, standing on the floor below the eye: its
	// front face and, narrowing away from the eye, its top fill most of their bounding box.
	auto expectBlockBelowTheMiddle = [&](const FBlock &b)
	{
		ASSERT_GT(b.count, W * H / 100) << "no model skin in the view";
		EXPECT_GE(b.count * 3, (b.box[2] - b.box[0]) * (b.box[3] - b.box[1]) * 2) << b.count;
		EXPECT_LT(std::abs((b.box[0] + b.box[2]) - W), W / 10) << b.box[0] << " " << b.box[2];
		EXPECT_GT(b.box[3], H * 3 / 4);
		EXPECT_GT(b.box[1], H / 2);
	};
	// The pistol's model before the eye in cyan; hidden with the weapon layers, and the barrel
	// in magenta where it was summoned.
	expectBlockBelowTheMiddle(find(pictures[0], W, H, 1, 2, 0));
	EXPECT_EQ(find(pictures[1], W, H, 1, 2, 0).count, 0);
	const FBlock barrel = find(pictures[1], W, H, 0, 2, 1);
	expectBlockBelowTheMiddle(barrel);
	// The player's green light on the floor before the eye: with the lights off those pixels lose
	// green and keep their red and blue.
	int greener = 0, floor = 0;
	for (int y = H * 3 / 4; y < H; y++)
		for (int x = 0; x < W; x++)
		{
			if (x >= barrel.box[0] && x < barrel.box[2] && y >= barrel.box[1] && y < barrel.box[3]) continue;
			const uint8_t *on = &pictures[1][(size_t(y) * size_t(W) + size_t(x)) * 3];
			const uint8_t *off = &pictures[2][(size_t(y) * size_t(W) + size_t(x)) * 3];
			floor++;
			greener += on[1] >= off[1] + 8 && std::abs(int(on[0]) - int(off[0])) <= 2 &&
			           std::abs(int(on[2]) - int(off[2])) <= 2;
		}
	EXPECT_GT(greener * 2, floor) << greener << " of " << floor;
	// The floor below the view's middle in the shader's yellow, whatever the light makes of it; in
	// the picture without the dynamic lights, as the player's green one would tip it to green.
	const std::vector<uint8_t> lower(pictures[2].begin() + std::ptrdiff_t(size_t(W) * size_t(H / 2) * 3),
	                                 pictures[2].end());
	const FBlock yellowFloor = find(lower, W, H - H / 2, 0, 1, 2);
	EXPECT_GT(yellowFloor.count, W * H / 10) << "the texture shader's colour is missing from the floor";
	std::filesystem::remove_all(home);
}

// "stat gpu" shows the back end's pass timings in green console text at the lower left of the
// frame, which the screenshot takes; once switched off again the corner is as before.
TEST(VulkanDeviceBinary, TheGpuStatisticsPageIsDrawnAtTheLowerLeft)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_statpage_");
	// The page's text comes a frame after it asks for the timings: on a loaded machine a frame may
	// take several tics, so the waits are seconds long.
	std::ofstream(home / "shots.cfg")
	    << "wait 20; stat gpu; wait 105; screenshot; wait 3; stat gpu; wait 70; "
	       "screenshot; wait 3; quit\n";
	const testsupport::FCommandResult r = RunTarvexOnFreedoom2(
	    home, "-nosound +vid_rendermode 4 +screenblocks 12 +gl_bloom 1 +map MAP01 -exec shots.cfg");
	ASSERT_EQ(r.Status, 0) << r.Output;
	std::vector<std::filesystem::path> shots;
	for (const auto &entry : std::filesystem::recursive_directory_iterator(home))
		if (entry.path().extension() == ".png") shots.push_back(entry.path());
	std::sort(shots.begin(), shots.end());
	ASSERT_EQ(shots.size(), 2u) << r.Output;
	// The text's pixels: green well over red and blue, which the start room's lower left is not.
	std::vector<size_t> green;
	for (const std::filesystem::path &shot : shots)
	{
		const std::string bytes = ReadFile(shot);
		int W = 0, H = 0;
		const std::vector<uint8_t> rgb =
		    testsupport::DecodeRgbPng(std::vector<uint8_t>(bytes.begin(), bytes.end()), W, H);
		ASSERT_EQ(rgb.size(), size_t(W) * size_t(H) * 3);
		size_t n = 0;
		for (int y = H * 3 / 4; y < H; y++)
			for (int x = 0; x < W / 3; x++)
			{
				const uint8_t *p = &rgb[(size_t(y) * size_t(W) + size_t(x)) * 3];
				n += p[1] > p[0] + 60 && p[1] > p[2] + 60;
			}
		green.push_back(n);
	}
	EXPECT_GT(green[0], 200u) << "no page text";
	EXPECT_LT(green[1] * 20, green[0]) << "the page stays after it is switched off";
	std::filesystem::remove_all(home);
}
namespace
{
	// A mod whose ShadowLampTest is a white light of 400 that casts shadows, under a home whose
	// device runs with the validation layer.
	std::filesystem::path MakeShadowLampHome(const char *prefix)
	{
		const std::filesystem::path home = testsupport::MakeHome(prefix);
		{
			std::ofstream ini(home / ".config/tarvex/tarvex.ini", std::ios::app);
			ini << "[GlobalSettings]\nvk_debug=true\n";
		}
		std::filesystem::create_directories(home / "mod");
		std::ofstream(home / "mod" / "KSCRIPT") << R"(version "4.13"
class ShadowLampTest : Actor
{
	States
	{
	Spawn:
		TNT1 A 1 NoDelay A_AttachLight("lamp", 0, 0xFFFFFF, 400, 0);
		TNT1 A -1;
		Stop;
	}
}
)";
		return home;
	}
} // namespace

// A light with walls around it in the hardware mode: each frame its slot goes to the shadow map,
// which the device draws, and again at another size once gl_shadowmap_quality changes, the layer
// silent throughout; "listlights" shows the light casting shadow-map shadows.
TEST(VulkanDeviceBinary, AShadowCastingLightIsDrawnIntoTheShadowMapWithASilentLayer)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = MakeShadowLampHome("tarvex_shadowmap_");
	std::ofstream(home / "shots.cfg")
	    << "wait 5; summon ShadowLampTest; wait 20; listlights; stat shadowmap; "
	       "wait 10; gl_shadowmap_quality 1024; wait 20; screenshot; wait 5; quit\n";
	const testsupport::FCommandResult r = RunTarvexOnFreedoom2(
	    home, "-file mod -nosound +vid_rendermode 4 +gl_light_shadows 1 +map MAP01 -exec shots.cfg");
	ASSERT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(r.Output.find("[vulkan"), std::string::npos) << r.Output;
	const size_t lamp = r.Output.find("ShadowLampTest at ");
	ASSERT_NE(lamp, std::string::npos) << r.Output;
	EXPECT_NE(r.Output.substr(lamp, r.Output.find('\n', lamp) - lamp).find(" shadowmapped"),
	          std::string::npos)
	    << r.Output;
	bool shot = false;
	for (const auto &entry : std::filesystem::recursive_directory_iterator(home))
		shot = shot || entry.path().extension() == ".png";
	EXPECT_TRUE(shot) << r.Output;
	std::filesystem::remove_all(home);
}

// The same light's shadows softened by the shadow filter, then traced through the level mesh with
// the occlusion on, the layer silent throughout; a filter outside 0 to 8 reads back as 1.
TEST(VulkanDeviceBinary, FilteredAndTracedShadowsAndTheOcclusionDrawWithASilentLayer)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = MakeShadowLampHome("tarvex_tracedshadows_");
	std::ofstream(home / "shots.cfg")
	    << "wait 5; summon ShadowLampTest; wait 10; gl_light_shadow_filter 4; wait 10; "
	       "gl_light_shadows 2; gl_ssao 1; wait 20; screenshot; gl_light_shadow_filter 12; "
	       "gl_light_shadow_filter; wait 5; quit\n";
	const testsupport::FCommandResult r = RunTarvexOnFreedoom2(
	    home, "-file mod -nosound +vid_rendermode 4 +gl_light_shadows 1 +map MAP01 -exec shots.cfg");
	ASSERT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(r.Output.find("[vulkan"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("\"gl_light_shadow_filter\" is \"1\""), std::string::npos) << r.Output;
	bool shot = false;
	for (const auto &entry : std::filesystem::recursive_directory_iterator(home))
		shot = shot || entry.path().extension() == ".png";
	EXPECT_TRUE(shot) << r.Output;
	std::filesystem::remove_all(home);
}

// A 320 x 200 window is under the 640 x 400 frame the screen never goes below: the window shows
// all of the frame, each of its pixels the mean of the frame's 2 x 2 block there or one of its
// texels, rather than the frame's top left corner at its own size.
TEST(VulkanDeviceBinary, AWindowSmallerThanTheFrameShowsAllOfItScaledDown)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_smallwindow_");
	{
		std::ofstream ini(home / ".config/tarvex/tarvex.ini", std::ios::app);
		// The title page needs no large screen: a scale factor of 2 makes the frame 640 x 400.
		ini << "[GlobalSettings]\nvk_debug=true\nvid_fullscreen=false\nwin_w=320\nwin_h=200\n"
		       "vid_scalefactor=2\n";
	}
	// The title page stands still for seconds: the window is taken once the screenshot is written.
	std::ofstream(home / "run.cfg") << "wait 35; screenshot; wait 175; quit\n";
	// The run goes into the background with its own `cd`: the script takes the picture from the home too.
	std::ofstream(home / "grab.sh")
	    << "cd '" << home.string() << "'\n"
	    << testsupport::FProgramRun("-iwad '" TARVEX_TEST_DATA_DIR
	                                "/freedoom2.wad' -nosound -exec run.cfg > out.txt")
	           .TimeLimit(120)
	           .Home(home)
	           .KeepDisplay()
	           .WadDir({})
	           .Command()
	    << " &\npid=$!\n"
	       "for i in $(seq 1 1500); do f=$(find . -name 'Screenshot*.png' | head -1); [ -n \"$f\" ] && "
	       "break; "
	       "sleep 0.1; done\n"
	       "win=$(xdotool search --class tarvex 2>/dev/null | head -1)\n"
	       "[ -n \"$win\" ] && import -window \"$win\" -type TrueColor PNG24:window.png\n"
	       "wait $pid\necho status=$?\n";
	const testsupport::FCommandResult r =
	    testsupport::RunCommand("bash '" + (home / "grab.sh").string() + "' 2>&1");
	const std::string output = ReadFile(home / "out.txt");
	EXPECT_NE(r.Output.find("status=0"), std::string::npos) << r.Output << output;
	EXPECT_EQ(output.find("[vulkan"), std::string::npos) << output;
	std::filesystem::path shot;
	for (const auto &entry : std::filesystem::recursive_directory_iterator(home))
		if (entry.path().filename().string().rfind("Screenshot", 0) == 0) shot = entry.path();
	ASSERT_FALSE(shot.empty()) << output;
	auto decode = [](const std::filesystem::path &path, int &w, int &h)
	{
		const std::string bytes = ReadFile(path);
		return testsupport::DecodeRgbPng(std::vector<uint8_t>(bytes.begin(), bytes.end()), w, h);
	};
	int fw = 0, fh = 0, ww = 0, wh = 0;
	const std::vector<uint8_t> frame = decode(shot, fw, fh), window = decode(home / "window.png", ww, wh);
	ASSERT_EQ(fw, 640);
	ASSERT_EQ(fh, 400);
	ASSERT_EQ(ww, 320) << r.Output;
	ASSERT_EQ(wh, 200);
	ASSERT_EQ(window.size(), size_t(ww) * size_t(wh) * 3);
	// Below the top quarter, where the screenshot's notice may come.
	size_t scaled = 0, corner = 0, all = 0;
	for (int y = wh / 4; y < wh; y++)
		for (int x = 0; x < ww; x++)
			for (int c = 0; c < 3; c++)
			{
				auto at = [&](int fx, int fy)
				{ return int(frame[(size_t(fy) * size_t(fw) + size_t(fx)) * 3 + size_t(c)]); };
				const double mean = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
				                     at(2 * x + 1, 2 * y + 1)) /
				                    4.0;
				const int got = window[(size_t(y) * size_t(ww) + size_t(x)) * 3 + size_t(c)];
				// Filtered or nearest: the mean, or one texel of the block.
				bool near = std::abs(got - mean) <= 3;
				for (int k = 0; k < 4; k++)
					near = near || std::abs(got - at(2 * x + (k & 1), 2 * y + (k >> 1))) <= 3;
				scaled += near;
				corner += std::abs(got - at(x, y)) <= 3;
				all++;
			}
	EXPECT_GE(scaled * 100, all * 99) << scaled << " of " << all;
	EXPECT_LE(corner * 2, all) << "the frame's corner at its own size";
	std::filesystem::remove_all(home);
}

// Freedoom 2's MAP01 in the hardware mode, played from a command file that walks ahead, fires and
// looks up, a shot after each: the run ends well with its four shots, and its recording played
// back without a display gives the very digest lines the drawn run printed (the state-digest mod
// prints a hash of every actor and sector every 35 tics), so the window and renderer left the
// game as it was. No sky is in sight of the start. The look pitches the view: a new game's body
// starts with no pitch limits until the console player's come through the net stream.
TEST(VulkanDeviceBinary, Map01WalkedFiredAndLookedUpTakesItsShotsAndItsRecordingReplaysItsDigests)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_shotscfg_");
	// Each shot a second after its move ends, so that a loaded machine's slow frames have shown it.
	std::ofstream(home / "shots.cfg")
	    << "wait 35; screenshot; wait 3; +forward; wait 35; -forward; wait 35; "
	       "screenshot; wait 3; +attack; wait 20; -attack; wait 35; screenshot; "
	       "wait 3; +lookup; wait 35; -lookup; wait 35; screenshot; wait 5; quit\n";
	const std::string demo = (home / "walk").string();
	const testsupport::FCommandResult r = RunTarvexOnFreedoom2(
	    home, "-file '" TARVEX_SOURCE_DIR "/tests/game/digest_fixture' -nosound -rngseed 1 "
	          "+vid_rendermode 4 +map MAP01 -record '" +
	              demo + "' -exec shots.cfg");
	ASSERT_EQ(r.Status, 0) << r.Output;
	std::vector<std::filesystem::path> shots;
	for (const auto &entry : std::filesystem::recursive_directory_iterator(home))
		if (entry.path().extension() == ".png") shots.push_back(entry.path());
	std::sort(shots.begin(), shots.end());
	ASSERT_EQ(shots.size(), 4u) << r.Output;
	std::vector<std::vector<uint8_t>> pictures;
	for (const std::filesystem::path &shot : shots)
	{
		const std::string bytes = ReadFile(shot);
		int w = 0, h = 0;
		pictures.push_back(testsupport::DecodeRgbPng(std::vector<uint8_t>(bytes.begin(), bytes.end()), w, h));
		ASSERT_EQ(size_t(w) * size_t(h) * 3, pictures.back().size()) << "not an 8-bit RGB PNG";
		std::set<uint32_t> colours;
		for (size_t i = 0; i < pictures.back().size(); i += 3)
			colours.insert(uint32_t(pictures.back()[i]) << 16 | uint32_t(pictures.back()[i + 1]) << 8 |
			               pictures.back()[i + 2]);
		EXPECT_GE(colours.size(), 32u) << shot;
	}
	// Below the console's lines, the walk changes much of the view, the shot at least the
	// ammunition's figures.
	auto changed = [&](size_t a, size_t b)
	{
		size_t n = 0;
		for (size_t i = pictures[a].size() / 4; i < std::min(pictures[a].size(), pictures[b].size()); i++)
			n += std::abs(int(pictures[a][i]) - int(pictures[b][i])) > 8;
		return double(n) / double(pictures[a].size());
	};
	EXPECT_GT(changed(0, 1), 0.1) << "the walk";
	EXPECT_GT(changed(1, 2), 0.0) << "the shot";
	EXPECT_GT(changed(2, 3), 0.1) << "the look up";

	std::vector<std::string> drawn;
	{
		std::istringstream in(r.Output);
		for (std::string line; std::getline(in, line);)
			if (line.rfind("digest MAP01 ", 0) == 0) drawn.push_back(line);
	}
	// 244 tics: a line at maptime 0, 35, ... 210.
	ASSERT_GE(drawn.size(), 7u) << r.Output;
	const testsupport::FCommandResult played = testsupport::RunCommand(
	    "bash '" TARVEX_SOURCE_DIR "/tools/digest-run.sh' '" TARVEX_BINARY "' --play '" + demo +
	    ".lmp' 2>&1");
	ASSERT_EQ(played.Status, 0) << played.Output;
	std::vector<std::string> replayed;
	{
		std::istringstream in(played.Output);
		for (std::string line; std::getline(in, line);)
			replayed.push_back(line);
	}
	// The playback may print one line more, at the tic the recording stopped.
	ASSERT_GE(replayed.size(), drawn.size()) << played.Output;
	replayed.resize(drawn.size());
	EXPECT_EQ(replayed, drawn);

	// Played back on the window with the view drawn from the level mesh: the mesh, rebuilt as
	// the door and lights change, leaves the game as it was.
	const testsupport::FCommandResult meshPlayed =
	    testsupport::RunCommand("TARVEX_DIGEST_DISPLAY=1 ALSOFT_DRIVERS=null bash '" TARVEX_SOURCE_DIR
	                            "/tools/digest-run.sh' '" TARVEX_BINARY "' --play '" +
	                            demo + ".lmp' +vid_rendermode 4 +gl_levelmesh 1 -nosound 2>&1");
	ASSERT_EQ(meshPlayed.Status, 0) << meshPlayed.Output;
	std::vector<std::string> meshReplayed;
	{
		std::istringstream in(meshPlayed.Output);
		for (std::string line; std::getline(in, line);)
			meshReplayed.push_back(line);
	}
	ASSERT_GE(meshReplayed.size(), drawn.size()) << meshPlayed.Output;
	meshReplayed.resize(drawn.size());
	EXPECT_EQ(meshReplayed, drawn) << "with gl_levelmesh 1";
	std::filesystem::remove_all(home);
}

// The device, the validation layer and ray queries are chosen when the device is made: a change
// the user makes while the game runs says so, once per change, and the values the configuration
// and the command line give at start-up say nothing. The swap-chain settings act at the next
// frame and have nothing to say.
TEST(VulkanDeviceBinary, DeviceChoicesChangedInGameSayTheyWaitForARestart)
{
	const std::filesystem::path home = testsupport::MakeHome("tarvex_vkrestart_");
	std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
	    << "[GlobalSettings]\nvk_debug=true\nvk_rayquery=false\n";
	// Toggled rather than set: a setting in an exec file is taken at start-up.
	std::ofstream(home / "run.cfg") << "wait 1\necho in game\ntoggle vk_device\ntoggle vk_debug\n"
	                                   "toggle vk_rayquery\ntoggle vk_hdr\ntoggle vk_exclusivefullscreen\n"
	                                   "toggle vk_rayquery\nquit\n";
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun("-iwad '" TARVEX_TEST_DATA_DIR
	                             "/freedoom2.wad' -nosound +vk_device 2 -exec run.cfg")
	        .Home(home)
	        .Run();
	ASSERT_EQ(r.Status, 0) << r.Output;
	const std::string notice = "This won't take effect until Tarvex is restarted.\n";
	const size_t inGame = r.Output.find("in game\n");
	ASSERT_NE(inGame, std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find(notice), r.Output.find(notice, inGame)) << r.Output;
	// Each change, then its new value: vk_device 2 toggles to 0.
	const std::string expected =
	    notice + "\"vk_device\" = \"false\"\n" + notice + "\"vk_debug\" = \"false\"\n" + notice +
	    "\"vk_rayquery\" = \"true\"\n\"vk_hdr\" = \"true\"\n" + "\"vk_exclusivefullscreen\" = \"true\"\n" +
	    notice + "\"vk_rayquery\" = \"false\"\n";
	EXPECT_EQ(r.Output.substr(inGame + 8, expected.size()), expected) << r.Output;
	std::filesystem::remove_all(home);
}

// A Vulkan driver that finds no device of its own (Intel's, on a machine without that GPU) leaves
// the window without a device: the player is told there is none, in the device builder's words.
TEST(VulkanDeviceBinary, ADriverWithoutDevicesSaysNoVulkanDeviceWasFound)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const char *icd = "/usr/share/vulkan/icd.d/intel_icd.json";
	if (!std::filesystem::exists(icd)) GTEST_SKIP() << "no driver file " << icd;
	const std::filesystem::path home = testsupport::MakeHome("tarvex_vknodevice_");
	std::ofstream(home / "run.cfg") << "wait 3; quit\n";
	// The error's dialog waits for a reader: the program is ended once the message is out.
	std::ofstream(home / "untildone.sh")
	    << "\"$@\" > out.txt 2>&1 &\n"
	       "pid=$!\n"
	       "while kill -0 $pid 2>/dev/null && ! grep -q 'No Vulkan device' out.txt; do sleep 0.1; done\n"
	       "kill $pid 2>/dev/null; wait $pid\n"
	       "cat out.txt\n";
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun("-iwad '" TARVEX_TEST_DATA_DIR "/freedoom2.wad' -nosound -exec run.cfg")
	        .Home(home)
	        .KeepDisplay()
	        .WadDir({})
	        .Environment(std::string("VK_ICD_FILENAMES='") + icd + "'")
	        .Under("bash untildone.sh")
	        .TimeLimit(120)
	        .Run();
	if (r.Output.find("Vulkan device: ") != std::string::npos)
		GTEST_SKIP() << "this machine has a device for " << icd;
	EXPECT_NE(r.Output.find("No Vulkan devices found. The graphics card may have no vulkan support or the "
	                        "driver may be too old."),
	          std::string::npos)
	    << r.Output;
	EXPECT_EQ(r.Output.find("install-deps"), std::string::npos) << r.Output;
	std::filesystem::remove_all(home);
}
