// Shader text from lumps without a device: every program of the base archive compiles in both
// version blocks with and without ray queries (and spirv-val accepts the modules), errors name
// the lump and line, includes are guarded, missing and nested too deep, and the legacy uniforms
// are blanked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <fstream>
#include <string>
#include <unistd.h>

#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/rendering/postprocess.h"
#include "framework/vulkanbackend/levelmesh.h"
#include "framework/vulkanbackend/lightmapper.h"
#include "framework/vulkanbackend/shaders.h"
#include "vulkan/vulkanerror.h"
#include "declaredcvars.h"

// Turns shader lumps into text and then into SPIR-V words on the CPU, and checks the text, the
// words and the error messages. Tests that load lumps first write any of their own with Lump, then
// call Mount, because the compile helpers and the include callbacks read from the process-wide
// fileSystem. VkShaderText supplies the sources, ShaderBuilder compiles them as an ordered list of
// named pieces, and CompileError turns a thrown CVulkanError into a string, with the empty string
// for success. The cvars, PostChain and usershaders are process-wide too and outlive a test, so a
// test that changes a cvar or fills the user shader list puts it back at its end.
EXTERN_CVAR(Int, gl_fxaa);
EXTERN_CVAR(Int, gl_ssao);

namespace
{
	// The archive as a plain directory of the source tree. It is mounted like a resource file, and
	// the lightmap tests also list it straight from disk.
	const std::filesystem::path BaseArchive =
	    std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex";

	// Gives a test its own scratch directory, which can be mounted as a resource file of its own,
	// after the base archive or instead of it.
	class ShaderText : public ::testing::Test
	{
	protected:
		// The compiler's process-wide state, which an instance would otherwise start.
		static void SetUpTestSuite()
		{
			ShaderBuilder::Init();
			testsupport::RegisterDeclaredCVarsOnce();
		}

		void SetUp() override
		{
			// The test's name and the process id keep tests that run at the same time in separate
			// processes out of each other's directory.
			Fixture = std::filesystem::temp_directory_path() /
			          ("tarvex_shaders_" +
			           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
			           std::to_string(getpid()));
			// A run that was killed never reaches TearDown, and a process id can come round again,
			// so leftovers are dropped before the directory is made. A directory that does not
			// exist is no error here.
			std::filesystem::remove_all(Fixture);
			std::filesystem::create_directories(Fixture);
		}
		void TearDown() override { std::filesystem::remove_all(Fixture); }

		// Writes one lump into the scratch directory. The name is the lump's full path, such as
		// shaders/pp/present.fp, so its folders are made first; a file already there is replaced,
		// which is how a copied base lump gets broken.
		void Lump(const std::string &name, const std::string &text)
		{
			std::filesystem::create_directories((Fixture / name).parent_path());
			// The unnamed stream closes at the end of the statement, so the text is on disk before
			// Mount or a compiler looks for it.
			std::ofstream(Fixture / name) << text;
		}
		// The resource files in order: the first is the one private lumps come from.
		void Mount(std::vector<std::filesystem::path> dirs)
		{
			TDynArray<FString> files;
			for (const auto &dir : dirs)
				files.Push(FString(dir.string().c_str()));
			// A failed assertion here returns from Mount alone: the test is marked as failed but
			// goes on with its next statement.
			ASSERT_TRUE(fileSystem.Initialize(files));
		}

		// A flat stage as the shader manager assembles it.
		static std::vector<unsigned> CompileScene(int stage, const char *lump, uint32_t api, bool rayQuery)
		{
			// The order of the sources matters: GLSL wants the #version line before anything else,
			// and the defines must precede the lumps that test them. Stages are numbered as in
			// glslang's EShLanguage: 0 goes with the vert_ lumps, 4 with frag_ and 5 with comp_.
			return ShaderBuilder()
			    .Type(stage)
			    .AddSource("VersionBlock", VkShaderText::GetVersionBlock(api, rayQuery).GetText())
			    .AddSource("DefinesBlock", "#define SIMPLE2D\n")
			    .AddSource("shaders/scene/layout_flat.glsl",
			               VkShaderText::LoadPrivateShaderLump("shaders/scene/layout_flat.glsl").GetText())
			    .AddSource(lump, VkShaderText::LoadPrivateShaderLump(lump).GetText())
			    .OnIncludeLocal(Include(false))
			    .OnIncludeSystem(Include(true))
			    .CompileSpirv(api);
		}
		// A scene program's stage from its named sources.
		static std::vector<unsigned> CompileSources(int stage, const VkShaderSources &sources, uint32_t api)
		{
			// The list has to bring its own version block as its first entry, since nothing is put
			// before it here. The first half of each pair is the name an error message will use.
			ShaderBuilder builder;
			builder.Type(stage);
			for (const auto &source : sources)
				builder.AddSource(source.first.GetText(), source.second.GetText());
			return builder.OnIncludeLocal(Include(false)).OnIncludeSystem(Include(true)).CompileSpirv(api);
		}
		// Post-process lumps come through LoadShaderCode, which is handed the defines and the API
		// version, so one source is enough. Unlike a private lump, such a lump can be replaced by
		// a resource file mounted later.
		static std::vector<unsigned> CompilePP(int stage, const char *lump, uint32_t api,
		                                       const char *defines = "")
		{
			return ShaderBuilder()
			    .Type(stage)
			    .AddSource(lump, VkShaderText::LoadShaderCode(lump, defines, api).GetText())
			    .OnIncludeLocal(Include(false))
			    .OnIncludeSystem(Include(true))
			    .CompileSpirv(api);
		}
		// Makes the callback for one form of include, quoted when system is false and in angle
		// brackets when it is true. The flag is captured by value because the callback outlives
		// this call. The depth is passed on for the limit on nesting; the including file's name is
		// not used.
		static ShaderIncludeHandler Include(bool system)
		{
			return [system](std::string name, std::string, size_t depth)
			{ return VkShaderText::OnInclude(FString(name.c_str()), depth, system); };
		}

		std::filesystem::path Fixture;
	};

	// Returns the message of a CVulkanError, or an empty string when nothing was thrown, so a test
	// expects "" for success. An exception of another type passes through and fails the test in
	// GoogleTest.
	std::string CompileError(const std::function<void()> &compile)
	{
		try
		{
			compile();
		}
		catch (const CVulkanError &error)
		{
			return error.what();
		}
		return "";
	}
} // namespace

TEST_F(ShaderText, EveryProgramCompilesInBothVersionBlocksAndTheValidatorAcceptsIt)
{
	Mount({BaseArchive});
	// The shell's exit status is 0 when the tool is found. Without it the modules are still
	// compiled and their first word checked; the spirv-val step alone is left out.
	const bool validator = system("command -v spirv-val > /dev/null 2>&1") == 0;
	// Counts on through all rounds, so no two modules share a file name. A round without ray
	// queries gives 42 modules and the one with them 7, which makes module0.spv to module90.spv.
	int modules = 0;
	for (uint32_t api : {VK_API_VERSION_1_0, VK_API_VERSION_1_2})
	{
		// Three of the four combinations run: API 1.0 without ray queries, and 1.2 without and
		// with them.
		for (bool rayQuery : {false, true})
		{
			// Ray queries need SPIR-V 1.4, which API 1.0 cannot carry.
			if (rayQuery && api < VK_API_VERSION_1_2) continue;
			std::vector<std::vector<unsigned>> words = {
			    CompileScene(0, "shaders/scene/vert_flat.glsl", api, rayQuery),
			    CompileScene(4, "shaders/scene/frag_flat.glsl", api, rayQuery),
			};
			// The depth pyramid's and the light tiles' fixed shaders: the version block, the
			// defines and the lump alone.
			const struct
			{
				// The stage number, the lump and the text of its defines block. One lump stands in
				// the table twice, since MULTISAMPLE makes another program of it.
				int Stage;
				const char *Lump, *Defines;
			} fixed[] = {{0, "shaders/scene/vert_zminmax.glsl", ""},
			             {4, "shaders/scene/frag_zminmax0.glsl", ""},
			             {4, "shaders/scene/frag_zminmax0.glsl", "#define MULTISAMPLE\n"},
			             {4, "shaders/scene/frag_zminmax1.glsl", ""},
			             {5, "shaders/scene/comp_lighttiles.glsl", ""}};
			for (const auto &shader : fixed)
				words.push_back(
				    CompileSources(shader.Stage,
				                   {{"VersionBlock", VkShaderText::GetVersionBlock(api, rayQuery)},
				                    {"DefinesBlock", shader.Defines},
				                    {shader.Lump, VkShaderText::LoadPrivateShaderLump(shader.Lump)}},
				                   api));
			// CompilePP takes no ray query flag, so a second round for API 1.2 would compile the
			// very same texts again.
			if (!rayQuery)
			{
				words.push_back(CompilePP(0, "shaders/pp/screenquad.vp", api));
				words.push_back(CompilePP(4, "shaders/pp/present.fp", api));
				// Every pass of the chain, with the uniform block its fields give.
				PPChain &chain = PostChain;
				// Holds the passes that can wait until the loops below are done. The main FXAA
				// shader and the occlusion shaders are rebuilt for each quality, so they are
				// compiled inside their loops instead.
				std::vector<PPShader *> passes = {&chain.Tonemap.LinearShader,
				                                  &chain.Tonemap.ReinhardShader,
				                                  &chain.Tonemap.HejlDawsonShader,
				                                  &chain.Tonemap.Uncharted2Shader,
				                                  &chain.Tonemap.PaletteShader,
				                                  &chain.Colormap.Shader,
				                                  &chain.Lens.Shader};
				for (int quality : {1, 2, 3, 4})
				{
					*gl_fxaa = quality;
					// The quality must be set before this call, and the prologue taken before the
					// next turn replaces the shader: a pointer kept for later would see the last
					// quality four times.
					chain.Fxaa.CreateShaders();
					words.push_back(CompilePP(4, "shaders/pp/fxaa.fp", api,
					                          VkShaderText::PPShaderPrologue(chain.Fxaa.Shader).GetText()));
				}
				*gl_fxaa = 0;
				// By now gl_fxaa is back at 0, so the setting does not leak into whatever runs
				// next in this process.
				passes.push_back(&chain.Fxaa.LumaShader);
				passes.push_back(&chain.LinearDepth.Shader);
				passes.push_back(&chain.LinearDepth.MultisampleShader);
				passes.push_back(&chain.ShadowMapPass.Shader);
				// The occlusion's shaders for each quality, both sample forms.
				for (int quality : {1, 2, 3})
				{
					*gl_ssao = quality;
					chain.AmbientOcclusion.CreateShaders();
					// Six shaders for each of three qualities, 18 modules in all. Lump and
					// prologue are both read from the shader as CreateShaders has just left it.
					for (PPShader *pass :
					     {&chain.AmbientOcclusion.AmbientShader,
					      &chain.AmbientOcclusion.AmbientMultisampleShader,
					      &chain.AmbientOcclusion.BlurVerticalShader,
					      &chain.AmbientOcclusion.BlurHorizontalShader, &chain.AmbientOcclusion.CombineShader,
					      &chain.AmbientOcclusion.CombineMultisampleShader})
						words.push_back(CompilePP(4, pass->FragmentLump.GetText(), api,
						                          VkShaderText::PPShaderPrologue(*pass).GetText()));
				}
				*gl_ssao = 0;
				// Eleven passes by now: the seven from the start of the list and the four added
				// since.
				for (PPShader *pass : passes)
					words.push_back(CompilePP(4, pass->FragmentLump.GetText(), api,
					                          VkShaderText::PPShaderPrologue(*pass).GetText()));
			}
			for (const auto &module : words)
			{
				// Guards the read of the first word below; an empty module ends the test here.
				ASSERT_FALSE(module.empty());
				EXPECT_EQ(module[0], 0x07230203u) << "the SPIR-V magic number";
				if (!validator) continue;
				const std::filesystem::path file = Fixture / ("module" + std::to_string(modules++) + ".spv");
				// The size is counted in words and written in bytes, four to a word. The words go
				// out in the machine's own byte order, which SPIR-V readers recognise by the magic
				// number.
				std::ofstream(file, std::ios::binary)
				    .write(reinterpret_cast<const char *>(module.data()), std::streamsize(module.size() * 4));
				// The target environment sets the highest SPIR-V version the validator accepts:
				// 1.0 for vulkan1.0 and 1.5 for vulkan1.2.
				const std::string env = api < VK_API_VERSION_1_2 ? "vulkan1.0" : "vulkan1.2";
				EXPECT_EQ(system(("spirv-val --target-env " + env + " '" + file.string() + "'").c_str()), 0)
				    << file;
			}
		}
	}
}

// The baker's and the viewer's lumps after the texts the engine puts before them, through the
// reference compiler as well as the engine's own: all 16 trace variants and every other program,
// with and without ray queries. Every lump of the folder is a program or included by one.
TEST_F(ShaderText, EveryLightmapProgramPassesTheReferenceCompilerInEachVariant)
{
	// The skip covers the whole test, so without the tool the engine's own compile and the check
	// of the folder do not run here either.
	if (system("command -v glslangValidator > /dev/null 2>&1") != 0) GTEST_SKIP() << "no glslangValidator";
	Mount({BaseArchive});
	// One compile: a file name within shaders/lightmap, its stage, and the text that goes before
	// the lump. A lump appears once for each different block.
	struct Program
	{
		std::string Lump;
		int Stage;
		FString Block;
	};
	std::vector<Program> programs;
	for (bool rayQuery : {false, true})
	{
		// The trace variants are 16 of the 20 programs in each of the two ray query rounds; the
		// four pushes after them make up the rest.
		for (int variant = 0; variant < VkLightmapper::VariantCount; variant++)
			programs.push_back(
			    {"frag_raytrace.glsl", 4, VkLightmapper::TraceVersionBlock(variant, rayQuery)});
		programs.push_back({"vert_raytrace.glsl", 0, VkLightmapper::VersionBlock(true, rayQuery)});
		programs.push_back({"vert_viewer.glsl", 0, VkLevelMesh::ViewerVersionBlock(rayQuery)});
		programs.push_back({"frag_viewer.glsl", 4, VkLevelMesh::ViewerVersionBlock(rayQuery)});
		// The same fragment lump a second time, now with the viewer block's last argument set,
		// which gives it another block.
		programs.push_back({"frag_viewer.glsl", 4, VkLevelMesh::ViewerVersionBlock(rayQuery, true)});
	}
	// These take no part in ray queries, so they stand outside the loop and are compiled once: the
	// screen quad and the blur in its two directions.
	programs.push_back({"vert_screenquad.glsl", 0, VkLightmapper::VersionBlock(false, false)});
	for (const char *direction : {"HORIZONTAL", "VERTICAL"})
		programs.push_back(
		    {"frag_blur.glsl", 4,
		     VkLightmapper::VersionBlock(false, false) + "#define BLUR_" + direction + "\r\n"});

	// Starts with the lumps that are reached through includes and are not programs themselves. A
	// new file in the folder must either become a program above or be named here, or the last
	// check of this test fails.
	std::set<std::string> covered = {"binding_raytrace.glsl", "trace_levelmesh.glsl", "lighting.glsl",
	                                 "mesh_records.glsl"};
	int index = 0;
	for (const Program &program : programs)
	{
		covered.insert(program.Lump);
		const std::string lump = "shaders/lightmap/" + program.Lump;
		// The reference compiler reads a single file, so block and lump are joined. Line numbers
		// in its log therefore count from the top of the block, not from the top of the lump.
		const std::string text = std::string(program.Block.GetText()) +
		                         VkShaderText::LoadPrivateShaderLump(lump.c_str()).GetText();
		// glslangValidator picks the stage by the file's extension. The index keeps the names
		// apart, since many programs share a lump: the first is program0.frag.
		const std::filesystem::path file =
		    Fixture / ("program" + std::to_string(index++) + (program.Stage == 0 ? ".vert" : ".frag"));
		std::ofstream(file) << text;
		const std::filesystem::path log = file.string() + ".log";
		// The include path is the archive's root, because the lumps name their includes by full
		// path, as in shaders/lightmap/. Output goes to a log because system() hands back nothing
		// but the exit status.
		const std::string command = "glslangValidator -V --target-env vulkan1.2 -I'" + BaseArchive.string() +
		                            "' -o '" + file.string() + ".spv' '" + file.string() + "' > '" +
		                            log.string() + "' 2>&1";
		std::string output;
		if (system(command.c_str()) != 0)
		{
			std::ifstream in(log);
			output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
			// Records the failure without ending the test, so the engine's compiler still gets
			// this program and the loop goes on to the rest.
			ADD_FAILURE() << lump << " after\n" << program.Block.GetText() << "\n" << output;
		}
		const std::string engine = CompileError(
		    [&]
		    {
			    // Here block and lump stay separate sources, so an error of the engine's compiler
			    // names the lump and counts lines from its own start.
			    ShaderBuilder()
			        .Type(program.Stage)
			        .AddSource("versionblock", program.Block.GetText())
			        .AddSource(program.Lump, VkShaderText::LoadPrivateShaderLump(lump.c_str()).GetText())
			        .OnIncludeLocal(Include(false))
			        .OnIncludeSystem(Include(true))
			        .CompileSpirv(VK_API_VERSION_1_2);
		    });
		EXPECT_EQ(engine, "") << lump;
	}
	// Twice 16 trace variants plus raytrace vertex, viewer vertex and two viewer fragments, then
	// the screen quad and two blurs: 43. A change in the number of variants or programs has to be
	// made here as well.
	EXPECT_EQ(index, 2 * 20 + 3);
	// Reads the folder on disk rather than the mounted files, so a lump that nobody asked for
	// shows up too.
	for (const auto &entry : std::filesystem::directory_iterator(BaseArchive / "shaders" / "lightmap"))
		EXPECT_EQ(covered.count(entry.path().filename().string()), 1u)
		    << entry.path() << " is never compiled";
}

// The baker and the viewer read the same mesh buffers: each GPU record of the mesh is declared
// in one lump, so that the two cannot come to read a buffer differently.
TEST_F(ShaderText, EachMeshRecordOfTheLightmapShadersIsDeclaredInOneLump)
{
	// A declaration counts when the struct's name ends its line and the brace follows on the next.
	// The shared lump has to keep that form, or it is not found and the list below comes out
	// empty.
	for (const char *record : {"SurfaceInfo", "MeshNodeInfo", "MeshVertexInfo"})
	{
		std::vector<std::string> declaring;
		for (const auto &entry : std::filesystem::directory_iterator(BaseArchive / "shaders" / "lightmap"))
		{
			std::ifstream in(entry.path());
			const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
			if (text.find("struct " + std::string(record) + "\n") != std::string::npos)
				declaring.push_back(entry.path().filename().string());
		}
		// Comparing the whole list catches both a record declared nowhere and one declared twice,
		// and the failure shows the file names.
		EXPECT_EQ(declaring, std::vector<std::string>{"mesh_records.glsl"}) << record;
	}
}

TEST_F(ShaderText, AnErrorNamesTheLumpAndItsLine)
{
	// A resource file's present shader in place of the base archive's, broken on line 5.
	Lump("shaders/pp/present.fp",
	     "layout(location = 0) out vec4 FragColor;\n\nvoid main()\n{\n\tFragColor = nothing;\n}\n");
	// The order decides: private lumps still come from the base archive as the first entry, while
	// the present shader is taken from the scratch directory after it.
	Mount({BaseArchive, Fixture});
	const std::string message =
	    CompileError([] { CompilePP(4, "shaders/pp/present.fp", VK_API_VERSION_1_2); });
	// Searching backwards from position 0 can match at the very start alone, so this tests for a
	// prefix.
	EXPECT_EQ(message.rfind("Shader compile failed: ", 0), 0u) << message;
	// The bad assignment is the fifth line of the lump as written above. Whatever LoadShaderCode
	// puts before the text must not shift that count.
	EXPECT_NE(message.find("shaders/pp/present.fp:5"), std::string::npos) << message;
}

TEST_F(ShaderText, ABrokenSceneLumpOfTheBaseArchiveNamesThatLump)
{
	// Private lumps come from the first resource file, so a broken one mounted second would go
	// unnoticed. The whole shader folder is copied instead, one lump in it is overwritten, and the
	// copy is mounted alone.
	std::filesystem::copy(BaseArchive / "shaders", Fixture / "shaders",
	                      std::filesystem::copy_options::recursive);
	Lump("shaders/scene/vert_flat.glsl", "void main()\n{\n\tgl_Position = vec4(undefinedThing);\n}\n");
	Mount({Fixture});
	const std::string message =
	    CompileError([] { CompileScene(0, "shaders/scene/vert_flat.glsl", VK_API_VERSION_1_2, false); });
	// The lump is the fourth source of the program, after the version block, the defines and the
	// layout, yet its own third line is named: each source counts its lines afresh.
	EXPECT_NE(message.find("shaders/scene/vert_flat.glsl:3"), std::string::npos) << message;
}

TEST_F(ShaderText, IncludesAreGuardedMissingOnesNamedAndNineLevelsTooDeep)
{
	Lump("shaders/a.glsl", "#include \"shaders/b.glsl\"\n#include \"shaders/b.glsl\"\n");
	Lump("shaders/b.glsl", "float Twice(float x) { return 2.0 * x; }\n");
	Lump("shaders/missing.glsl", "#include \"shaders/nothere.glsl\"\n");
	// A chain in which each lump includes the next: nest1 leads to nest2 and so on, and nest9 ends
	// it with a function.
	for (int i = 1; i <= 9; i++)
		Lump("shaders/nest" + std::to_string(i) + ".glsl",
		     i < 9 ? "#include \"shaders/nest" + std::to_string(i + 1) + ".glsl\"\n"
		           : "float Deep() { return 1.0; }\n");
	Lump("shaders/nest8only.glsl", "float Deep() { return 1.0; }\n");
	Mount({Fixture});
	auto compile = [](const std::string &include)
	{
		// The included lump hangs below a small main source, so it is itself the first level of
		// nesting.
		ShaderBuilder()
		    .Type(4)
		    .AddSource("VersionBlock", VkShaderText::GetVersionBlock(VK_API_VERSION_1_2, false).GetText())
		    .AddSource("main", "#include \"" + include +
		                           "\"\nlayout(location = 0) out vec4 c;\nvoid main() { c = vec4(0.0); }\n")
		    .OnIncludeLocal(Include(false))
		    .OnIncludeSystem(Include(true))
		    .CompileSpirv(VK_API_VERSION_1_2);
	};
	// Twice defined twice would not compile: the guard keeps the second copy out.
	EXPECT_EQ(CompileError([&] { compile("shaders/a.glsl"); }), "");
	const std::string missing = CompileError([&] { compile("shaders/missing.glsl"); });
	// The message must name the lump that could not be found, not the one that asked for it.
	EXPECT_NE(missing.find("Unable to load 'shaders/nothere.glsl'"), std::string::npos) << missing;
	// Starting at nest1, the chain to nest9 is nine levels deep, one more than allowed; starting
	// at nest2 it is eight and still compiles.
	const std::string deep = CompileError([&] { compile("shaders/nest1.glsl"); });
	EXPECT_NE(deep.find("Too much include recursion!"), std::string::npos) << deep;
	EXPECT_EQ(CompileError([&] { compile("shaders/nest2.glsl"); }), "") << "eight levels are fine";
}

// Spaces replace the old declarations character for character and line breaks stay, so an error in
// an add-on's shader still points at the line and column its author sees. No lumps are needed,
// hence no fixture.
TEST(ShaderTextLegacy, LegacyUniformsAreBlankedToTheSameLengthKeepingTheirWhitespace)
{
	// A declaration goes up to and including its semicolon, initialiser too, or to the end of the
	// text when there is none. The name must match whole, so timer2 stays. Likewise texture2d
	// loses its last two letters as a whole word in lower case, while mytexture2d, texture2dx and
	// Texture2D stay. Spaces, tabs and line breaks may stand between the words; a vertical tab may
	// not.
	const struct
	{
		const char *In, *Out;
	} cases[] = {
	    {"uniform sampler2D tex;\nvoid f() {}", "                      \nvoid f() {}"},
	    {"uniform float timer;x", "                    x"},
	    {"uniform float timer = 1.0;y", "                          y"},
	    {"vec4 c = texture2d(t, uv);", "vec4 c = texture  (t, uv);"},
	    {"vec4 c = mytexture2d(t, uv);", "vec4 c = mytexture2d(t, uv);"},
	    {"texture2dx", "texture2dx"},
	    {"vec4 c = Texture2D(t, uv);", "vec4 c = Texture2D(t, uv);"},
	    {"uniform float timer2;", "uniform float timer2;"},
	    {"myuniform float timer;", "my                    "},
	    {"xuniform float timer ;", "xuniform float timer ;"},
	    {"uniform  float\ttimer ;z", "              \t       z"},
	    {"uniform\n float\r\n timer\n;\nvoid f();", "       \n      \r\n      \n \nvoid f();"},
	    {"c = texture2d(t, uv);\nuniform float  timer;", "c = texture  (t, uv);\n                     "},
	    {"uniform float timer", "                   "},
	    {"uniform\vfloat timer;", "uniform\vfloat timer;"},
	};
	for (const auto &c : cases)
		EXPECT_STREQ(VkShaderText::StripLegacyMaterialUniforms(c.In).GetText(), c.Out) << c.In;
}

TEST_F(ShaderText, SceneKeysGiveTheirDefinesInTheFixedOrder)
{
	VkShaderKey key;
	// An untouched key still gives defines, since some state what is absent: without the AlphaTest
	// flag the text says NO_ALPHATEST, and the blend and light modes name their value 0.
	EXPECT_EQ(std::string(VkShaderText::GetFragKeyDefines(key).GetText()),
	          "#define NO_ALPHATEST\n#define LIGHT_BLEND_CLAMPED\n#define LIGHT_ATTENUATION_LINEAR\n"
	          "#define LIGHTMODE_DEFAULT\n#define uFogEnabled 0\n");
	// The flags are given in another order than the defines come out, which shows that the text
	// follows a fixed order. AlphaTest removes NO_ALPHATEST, blend mode 3 gives no blend define at
	// all, and light mode 3 gives LIGHTMODE_BUILD.
	key.Flags = VkShaderKey::AlphaTest | VkShaderKey::Simple2D | (1u << VkShaderKey::TextureModeShift) |
	            VkShaderKey::FogRadial | VkShaderKey::GBufferPass | (3u << VkShaderKey::LightBlendModeShift) |
	            VkShaderKey::LightAttenuationMode | (3u << VkShaderKey::LightModeShift);
	EXPECT_EQ(std::string(VkShaderText::GetFragKeyDefines(key).GetText()),
	          "#define GBUFFER_PASS\n#define LIGHT_ATTENUATION_INVERSE_SQUARE\n#define SIMPLE2D\n"
	          "#define TM_STENCIL\n#define LIGHTMODE_BUILD\n#define FOG_RADIAL\n#define uFogEnabled -3\n");
	// In the 2D program the last texture mode is the special colour map.
	key.Flags = VkShaderKey::AlphaTest | VkShaderKey::Simple2D | (7u << VkShaderKey::TextureModeShift) |
	            VkShaderKey::PalettedCanvas | VkShaderKey::BurnMask;
	// uFogEnabled is -3 here as well, although FogRadial is no longer set.
	EXPECT_EQ(
	    std::string(VkShaderText::GetFragKeyDefines(key).GetText()),
	    "#define LIGHT_BLEND_CLAMPED\n#define LIGHT_ATTENUATION_LINEAR\n#define SIMPLE2D\n"
	    "#define TM_SPECIALCOLORMAP\n#define PALETTED_CANVAS\n#define BURN_MASK\n#define LIGHTMODE_DEFAULT\n"
	    "#define uFogEnabled -3\n");
	key.Flags = 7u << VkShaderKey::TextureModeShift;
	EXPECT_NE(std::string(VkShaderText::GetFragKeyDefines(key).GetText()).find("#define TM_FOGLAYER\n"),
	          std::string::npos)
	    << "outside it, the fog layer";
	key.Flags = VkShaderKey::NoDynamicLights | VkShaderKey::UncutUnglowed;
	const std::string leaner = VkShaderText::GetFragKeyDefines(key).GetText();
	EXPECT_NE(leaner.find("#define NO_DYNAMIC_LIGHTS\n"), std::string::npos);
	EXPECT_NE(leaner.find("#define UNCUT_UNGLOWED\n"), std::string::npos);
}

TEST_F(ShaderText, SceneVariantsCompileForEachFlagAloneAndFullWords)
{
	Mount({BaseArchive});
	// Builds both stages of one key and expects them to compile. A failed ASSERT_TRUE leaves this
	// lambda alone, so the loops below go on with the next key.
	auto compile = [&](const VkShaderKey &key, uint32_t api, bool rayQuery, bool clipDistance = true)
	{
		VkShaderSources vert, frag;
		FString name;
		ASSERT_TRUE(VkShaderText::GetProgramSources(key, api, rayQuery, clipDistance, vert, frag, name));
		const std::string what = std::string(name.GetText()) + " flags " + std::to_string(key.Flags) +
		                         (clipDistance ? "" : " without clip distances");
		// Two checks in one: the inner one wants words to come out, the outer one wants no error
		// to have been thrown.
		EXPECT_EQ(CompileError([&] { EXPECT_FALSE(CompileSources(0, vert, api).empty()); }), "") << what;
		// A key with this flag stands for a vertex stage alone, and its fragment list must then be
		// empty rather than merely unused.
		if ((key.Flags & VkShaderKey::NoFragmentShader) != 0)
			EXPECT_TRUE(frag.empty()) << what;
		else
			EXPECT_EQ(CompileError([&] { EXPECT_FALSE(CompileSources(4, frag, api).empty()); }), "") << what;
	};
	// Sets bits 0 to 28 one at a time. Some belong to fields of several bits: the lowest bit of
	// the texture mode field, for one, selects mode 1.
	for (int bit = 0; bit < 29; bit++)
	{
		VkShaderKey key;
		key.SpecialEffect = -1;
		key.Flags = 1u << bit;
		compile(key, VK_API_VERSION_1_2, false);
	}
	// The material shaders and effects that draw with our lumps, every texture mode and a full
	// word, in both version blocks, with ray queries and without clip distances.
	const std::pair<int, int> programs[] = {{-1, 0}, {-1, 6}, {1, 0}, {5, 0}};
	// The pairs are an effect and a material row. An effect of -1 means none, and the second
	// number then picks the material; with a real effect it is left at 0.
	for (const auto &[effect, state] : programs)
	{
		for (uint32_t mode = 0; mode < 8; mode++)
		{
			VkShaderKey key;
			key.SpecialEffect = effect;
			key.EffectState = state;
			key.Flags = (mode << VkShaderKey::TextureModeShift) | VkShaderKey::AlphaTest;
			compile(key, VK_API_VERSION_1_2, false);
		}
		VkShaderKey full;
		full.SpecialEffect = effect;
		full.EffectState = state;
		// Bits 0 to 26 all set, with NoFragmentShader taken out again because it would leave no
		// fragment stage to compile.
		full.Flags = 0x07ffffffu & ~VkShaderKey::NoFragmentShader;
		compile(full, VK_API_VERSION_1_0, false);
		compile(full, VK_API_VERSION_1_2, false);
		compile(full, VK_API_VERSION_1_2, true);
		// The last two arguments are the ray query and the clip distance flags, so this one is the
		// full word without clip distances.
		compile(full, VK_API_VERSION_1_2, false, false);
	}
	// Every other row of both tables: the plain key and a full word in both version blocks, with
	// ray queries and without clip distances.
	std::vector<std::pair<int, int>> rows;
	// Rows 0 and 6, and effects 1 and 5 in the next loop, are passed over because the table above
	// has already taken them through more variants.
	for (int state = 0; state < VkShaderText::NumMaterialShaders; state++)
		if (state != 0 && state != 6) rows.push_back({-1, state});
	for (int effect = 0; effect < VkShaderText::NumEffectShaders; effect++)
		if (effect != 1 && effect != 5) rows.push_back({effect, 0});
	for (const auto &[effect, state] : rows)
	{
		VkShaderKey key;
		key.SpecialEffect = effect;
		key.EffectState = state;
		key.Flags = VkShaderKey::AlphaTest;
		compile(key, VK_API_VERSION_1_2, false);
		key.Flags = 0x07ffffffu & ~VkShaderKey::NoFragmentShader;
		compile(key, VK_API_VERSION_1_0, false);
		compile(key, VK_API_VERSION_1_2, false);
		compile(key, VK_API_VERSION_1_2, true);
		compile(key, VK_API_VERSION_1_2, false, false);
	}
	// The 2D list's variants: every texture mode (the last is the special colour map), a paletted
	// canvas and a burning draw, textured and untextured.
	for (int state : {0, 6})
		for (uint32_t mode = 0; mode < 8; mode++)
		{
			// Two material rows by eight texture modes make 16 keys, each with the flags of the 2D
			// list set together.
			VkShaderKey key;
			key.SpecialEffect = -1;
			key.EffectState = state;
			key.Flags = (mode << VkShaderKey::TextureModeShift) | VkShaderKey::AlphaTest |
			            VkShaderKey::Simple2D | VkShaderKey::PalettedCanvas | VkShaderKey::BurnMask;
			compile(key, VK_API_VERSION_1_2, false);
		}
}

TEST_F(ShaderText, EffectsWithTheirOwnLumpsBringNoMaterialAndTheirDefines)
{
	Mount({BaseArchive});
	VkShaderKey key;
	key.SpecialEffect = 2;
	VkShaderSources vert, frag;
	FString name;
	ASSERT_TRUE(VkShaderText::GetProgramSources(key, VK_API_VERSION_1_2, false, true, vert, frag, name));
	EXPECT_STREQ(name.GetText(), "burn");
	// The checks below index the list, so a wrong length has to end the test here.
	ASSERT_EQ(frag.size(), 8u);
	EXPECT_STREQ(frag[7].first.GetText(), "shaders/scene/frag_burn.glsl");
	// Found at position 0, so the effect's own define comes first and the key's defines follow it.
	EXPECT_EQ(std::string(frag[1].second.GetText()).find("#define SIMPLE\n#define NO_ALPHATEST\n"), 0u);
	// The named blocks are there, empty, under their own names.
	EXPECT_STREQ(frag[4].first.GetText(), "MaterialEffectBlock");
	// Unfilled blocks keep their place in the list, so the indices mean the same for other
	// programs: the main lump is last and the light block is at 6.
	EXPECT_STREQ(frag[5].first.GetText(), "MaterialBlock");
	EXPECT_STREQ(frag[6].first.GetText(), "LightBlock");
	EXPECT_TRUE(frag[5].second.IsEmpty());
	// The paletted row's light block is the no-lights model alone.
	key.SpecialEffect = -1;
	// The material row counts because the effect has just been set back to -1.
	key.EffectState = 5;
	ASSERT_TRUE(VkShaderText::GetProgramSources(key, VK_API_VERSION_1_2, false, true, vert, frag, name));
	// A block that is filled carries the name of its lump instead of the placeholder LightBlock,
	// so errors in it point at the lump.
	EXPECT_STREQ(frag[6].first.GetText(), "shaders/scene/lightmodel_nolights.glsl");
	EXPECT_STREQ(frag[6].second.GetText(),
	             VkShaderText::LoadPrivateShaderLump("shaders/scene/lightmodel_nolights.glsl").GetText());
	// A user shader's key is not ours to build yet.
	key.EffectState = 15;
	// Numbers from 15 on select entries of usershaders, and that list is empty here. The test that
	// fills it has to clear it again, or this key would find a program.
	EXPECT_FALSE(VkShaderText::GetProgramSources(key, VK_API_VERSION_1_2, false, true, vert, frag, name));
}

TEST_F(ShaderText, OldStyleUserMaterialsCompileInTheirFrames)
{
	// An add-on's material lumps in each of the old forms, with the legacy uniforms they declared.
	const char *const materials[][2] = {
	    {"shaders/user/ptexel.fp",
	     "uniform float timer;\nvec4 ProcessTexel()\n{\n\treturn getTexel(gl_TexCoord[0].st) * 0.5;\n}\n"},
	    {"shaders/user/process.fp", "uniform sampler2D tex;\nvec4 Process(vec4 color)\n{\n\treturn "
	                                "texture2d(tex, vTexCoord.st) * color;\n}\n"},
	    {"shaders/user/coord.fp", "vec2 GetTexCoord()\n{\n\treturn vTexCoord.st * 2.0;\n}\n"},
	    {"shaders/user/pmaterial.fp", "Material ProcessMaterial()\n{\n\tMaterial m;\n\tm.Base = "
	                                  "getTexel(vTexCoord.st);\n\treturn m;\n}\n"},
	    {"shaders/user/setup.fp",
	     "void SetupMaterial(inout Material m)\n{\n\tm.Base = getTexel(GetTexCoord()).bgra;\n}\n"},
	};
	// The lumps have to be written before the mount below, and the base archive goes first because
	// the frame around them is made of private lumps.
	for (const auto &material : materials)
		Lump(material[0], material[1]);
	Mount({BaseArchive, Fixture});
	// Row 0 lends its effect, light model and defines; in the loop the material lump is the one
	// part of the program that changes.
	const VkShaderText::FMaterialShaderRow &row = VkShaderText::MaterialShader(0);
	for (const auto &material : materials)
	{
		VkShaderKey key;
		key.Flags = VkShaderKey::AlphaTest;
		const VkShaderSources frag = VkShaderText::GetFragSources(
		    "shaders/scene/frag_main.glsl", material[0], row.MaterialEffect, row.LightModelShared,
		    row.LightModel, row.Defines, key, VK_API_VERSION_1_2, false, true);
		// Vulkan GLSL refuses a loose float uniform and knows no function texture2d, so the first
		// two materials compile because their legacy text has been blanked on the way.
		EXPECT_EQ(CompileError([&] { EXPECT_FALSE(CompileSources(4, frag, VK_API_VERSION_1_2).empty()); }),
		          "")
		    << material[0];
	}
}

TEST_F(ShaderText, AUserShaderTakesItsRowsEffectAndLightModelAndAddsItsDefines)
{
	Lump("shaders/mod/shiny.fp",
	     "void SetupMaterial(inout Material m)\n{\n\tm.Base = getTexel(GetTexCoord()) * "
	     "SHINE;\n}\n");
	Mount({BaseArchive, Fixture});
	usershaders.Clear();
	// Written for the specular shader, then one that names no built-in row.
	usershaders.Push({"shaders/mod/shiny.fp", 3, "#define SHINE 2.0\n"});
	// An entry holds a lump, the built-in row it builds on and its extra defines. Built-in rows
	// end below 15, so this one refers to a row that is not there.
	usershaders.Push({"shaders/mod/shiny.fp", 15, ""});
	VkShaderKey key;
	// The key's number less 15 is the index in the list: 15 is the first entry, 16 the second, and
	// 17 lies past the end.
	key.EffectState = 15;
	VkShaderSources vert, frag;
	FString name;
	ASSERT_TRUE(VkShaderText::GetProgramSources(key, VK_API_VERSION_1_2, false, true, vert, frag, name));
	// The program's name is the lump's file name without its folder and extension.
	EXPECT_EQ(name, "shiny");
	// Looks a source up by name. The marker for a missing one differs from an empty text, which a
	// block may rightly have.
	auto text = [](const VkShaderSources &sources, const char *source)
	{
		for (const auto &s : sources)
			if (s.first.Compare(source) == 0) return std::string(s.second.GetText());
		return std::string("(none)");
	};
	// The defines of built-in row 3 come first and the entry's own follow them directly.
	EXPECT_NE(text(frag, "DefinesBlock").find("#define SPECULAR\n#define NORMALMAP\n#define SHINE 2.0\n"),
	          std::string::npos);
	// The vertex stage gets the entry's defines too, though SHINE is used in the fragment lump.
	EXPECT_NE(text(vert, "DefinesBlock").find("#define SHINE 2.0\n"), std::string::npos);
	EXPECT_NE(text(frag, "shaders/mod/shiny.fp").find("* SHINE"), std::string::npos);
	EXPECT_NE(text(frag, "shaders/scene/lightmodel_specular.glsl"), "(none)");
	// SHINE is declared nowhere but in the entry's defines, so a successful compile also shows
	// that they come before the lump.
	EXPECT_EQ(CompileError([&] { EXPECT_FALSE(CompileSources(4, frag, VK_API_VERSION_1_2).empty()); }), "");
	EXPECT_EQ(CompileError([&] { EXPECT_FALSE(CompileSources(0, vert, VK_API_VERSION_1_2).empty()); }), "");
	// No program for a built-in row that does not exist, nor past the list's end.
	key.EffectState = 16;
	// The entry exists, but the row it builds on does not, so there is no effect or light model to
	// take.
	EXPECT_FALSE(VkShaderText::GetProgramSources(key, VK_API_VERSION_1_2, false, true, vert, frag, name));
	key.EffectState = 17;
	EXPECT_FALSE(VkShaderText::GetProgramSources(key, VK_API_VERSION_1_2, false, true, vert, frag, name));
	// The list outlives the test, and the check that number 15 has no program relies on finding it
	// empty, whatever order the tests run in.
	usershaders.Clear();
}
