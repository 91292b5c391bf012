// The built tarvex with an add-on whose script drives its GLDEFS post-process shader through the
// PPShader class: the uniforms it sets reach the definition (read back with "listuniforms"), and
// on the private X server with lavapipe the shader it enables paints the scene with them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commandrun.h"
#include "framegate.h"
#include "pngread.h"
#include "privateserver.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"
#include "thingpictures.h"

namespace
{
	// A "scene" shader named "paint", off until the script enables it, that paints every pixel
	// (A × N, Pair.y, Trio.z): each of the four setters has a channel to show.
	void WritePaintAddOn(const std::filesystem::path &folder, bool script)
	{
		std::filesystem::create_directories(folder / "shaders");
		std::ofstream(folder / "GLDEFS") << "HardwareShader PostProcess scene\n{\n\tName \"paint\"\n"
		                                    "\tShader \"shaders/paint.fp\" 330\n\tUniform float A\n"
		                                    "\tUniform vec2 Pair\n\tUniform vec3 Trio\n\tUniform int N\n}\n";
		std::ofstream(folder / "shaders" / "paint.fp")
		    << "void main()\n{\n\tFragColor = vec4(A * float(N), Pair.y, Trio.z, 1.0);\n}\n";
		if (!script) return;
		std::ofstream(folder / "KSCRIPT")
		    << "version \"4.13\"\n"
		       "class PaintSetter : StaticEventHandler\n{\n"
		       "\toverride void WorldLoaded(WorldEvent e)\n\t{\n"
		       "\t\tPPShader.SetEnabled(\"paint\", true);\n"
		       "\t\tPPShader.SetUniform1f(\"paint\", \"A\", 0.25);\n"
		       "\t\tPPShader.SetUniform2f(\"paint\", \"Pair\", 0.5, 0.75);\n"
		       "\t\tPPShader.SetUniform3f(\"paint\", \"Trio\", 0.125, 0.25, 0.375);\n"
		       "\t\tPPShader.SetUniform1i(\"paint\", \"N\", 2);\n"
		       "\t\tPPShader.SetUniform1f(\"nosuchshader\", \"A\", 1);\n"
		       "\t}\n}\n";
		std::ofstream(folder / "MAPINFO") << "gameinfo { AddEventHandlers = \"PaintSetter\" }\n";
	}

	// The mean colour of the middle quarter of a screenshot; empty when it is missing.
	std::vector<double> MiddleColour(const std::filesystem::path &path)
	{
		std::ifstream in(path, std::ios::binary);
		const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
		int w = 0, h = 0;
		const std::vector<uint8_t> rgb = bytes.empty() ? bytes : testsupport::DecodeRgbPng(bytes, w, h);
		if (w == 0 || rgb.size() != size_t(w) * size_t(h) * 3) return {};
		std::vector<double> sum(3, 0.0);
		int count = 0;
		for (int y = h * 3 / 8; y < h * 5 / 8; y++)
			for (int x = w * 3 / 8; x < w * 5 / 8; x++, count++)
				for (size_t c = 0; c < 3; c++)
					sum[c] += rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + c];
		for (double &s : sum)
			s /= count;
		return sum;
	}
} // namespace

TEST(PPShaderScript, AScriptsSettersReachEveryUniformOfItsShader)
{
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_ppshader_");
	WritePaintAddOn(home / "paint", true);
	std::ofstream(home / "run.cfg") << "wait 2; listuniforms paint; quit\n";
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun("-iwad freedoom2.wad -file paint -nosound +map MAP01 -exec run.cfg")
	        .Home(home)
	        .Run();
	std::filesystem::remove_all(home);
	ASSERT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(r.Output.find("Unknown identifier"), std::string::npos) << r.Output;
	for (const char *line : {"Shader 'paint' uniforms:\n", "  A : 0.250000 0.000000 0.000000\n",
	                         "  Pair : 0.500000 0.750000 0.000000\n", "  Trio : 0.125000 0.250000 0.375000\n",
	                         "  N : 2.000000 0.000000 0.000000\n"})
		EXPECT_NE(r.Output.find(line), std::string::npos) << line << r.Output;
}

TEST(VulkanDeviceBinary, AShaderAScriptEnablesPaintsTheSceneWithTheUniformsItSet)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_ppshaderview_");
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	WritePaintAddOn(home / "plain", false);
	WritePaintAddOn(home / "scripted", true);
	std::vector<double> colour[2];
	for (int scripted = 0; scripted < 2; scripted++)
	{
		std::ofstream(home / "run.cfg") << testsupport::GatedShots("wait 5", {{"shot", "wait 1"}});
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun(
		        std::string("-iwad freedoom2.wad -file ") + (scripted ? "scripted" : "plain") +
		        " gate.wad -nosound -width 320 -height 200 +vid_rendermode 4 "
		        "+vid_fullscreen 0 +screenblocks 12 +gl_bloom 0 +gl_fxaa 0 +gl_tonemap 0 "
		        "+r_drawplayersprites 0 +con_notifylines 0 +crosshair 0 +screenshot_quiet 1 "
		        "+wipetype 0 +map MAP01 -exec run.cfg")
		        .TimeLimit(120)
		        .Home(home)
		        .KeepDisplay()
		        .Environment("LP_NUM_THREADS=4")
		        .Run();
		ASSERT_EQ(r.Status, 0) << r.Output;
		colour[scripted] = MiddleColour(home / "shot.png");
		ASSERT_EQ(colour[scripted].size(), 3u) << r.Output;
		std::filesystem::remove(home / "shot.png");
	}
	std::filesystem::remove_all(home);
	// Off, the view is MAP01's start: not one flat colour of the shader's.
	EXPECT_GT(
	    std::abs(colour[0][0] - 127.5) + std::abs(colour[0][1] - 191.25) + std::abs(colour[0][2] - 95.6), 30);
	EXPECT_NEAR(colour[1][0], 0.5 * 255, 3) << "A (1f) times N (1i)";
	EXPECT_NEAR(colour[1][1], 0.75 * 255, 3) << "Pair.y (2f)";
	EXPECT_NEAR(colour[1][2], 0.375 * 255, 3) << "Trio.z (3f)";
}

// A shader whose definition names a texture no archive has: the draw still has an input at every
// binding the declarations give, the missing texture reading as clear black and the found one as
// its own picture, with the validation layer silent (before, the sampler without an input crashed
// the program).
TEST(VulkanDeviceBinary, AShaderNamingAMissingTextureStillDrawsWithTheTexturesItHas)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string iwad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(iwad), "freedoom2.wad is missing");
	const std::vector<uint8_t> palette = testsupport::ReadWadLump(iwad, "PLAYPAL");
	ASSERT_GE(palette.size(), 768u);
	constexpr uint8_t Index = 176;
	const std::filesystem::path home = testsupport::MakeHome("tarvex_ppshadermissing_");
	{
		std::ofstream ini(home / ".config/tarvex/tarvex.ini", std::ios::app);
		ini << "[GlobalSettings]\nvk_debug=true\n";
	}
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	const std::filesystem::path mod = home / "tint";
	std::filesystem::create_directories(mod / "shaders");
	std::filesystem::create_directories(mod / "textures");
	std::ofstream(mod / "GLDEFS") << "HardwareShader PostProcess scene\n{\n\tName \"tint\"\n"
	                                 "\tShader \"shaders/tint.fp\" 330\n\tTexture Missing \"NOSUCHTX\"\n"
	                                 "\tTexture Found \"PPTINT\"\n\tEnabled\n}\n";
	std::ofstream(mod / "shaders" / "tint.fp")
	    << "void main()\n{\n\tFragColor = vec4(texture(Found, vec2(0.5)).rgb + "
	       "texture(Missing, vec2(0.5)).rgb, 1.0);\n}\n";
	std::ofstream(mod / "textures" / "PPTINT.lmp", std::ios::binary) << testsupport::SolidPatch(8, Index);
	std::ofstream(home / "run.cfg") << testsupport::GatedShots("wait 5", {{"shot", "wait 1"}});
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun(
	        "-iwad freedoom2.wad -file tint gate.wad -nosound -width 320 -height 200 "
	        "+vid_rendermode 4 +vid_fullscreen 0 +screenblocks 12 +gl_bloom 0 +gl_fxaa 0 "
	        "+gl_tonemap 0 +crosshair 0 +con_notifylines 0 +screenshot_quiet 1 "
	        "+wipetype 0 +map MAP01 -exec run.cfg")
	        .TimeLimit(120)
	        .Home(home)
	        .KeepDisplay()
	        .Environment("LP_NUM_THREADS=4")
	        .Run();
	const std::vector<double> colour = MiddleColour(home / "shot.png");
	std::filesystem::remove_all(home);
	ASSERT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(r.Output.find("[vulkan"), std::string::npos) << r.Output;
	ASSERT_EQ(colour.size(), 3u) << r.Output;
	for (size_t c = 0; c < 3; c++)
		EXPECT_NEAR(colour[c], palette[Index * 3 + c], 2) << "channel " << c;
}
