// The shader builder: one unit from several pieces, includes through the handlers, the failure
// texts with the source's name and line, and SPIR-V of the version the instance's API allows,
// which spirv-val accepts for that target.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "testfiles.h"
#include "vulkan/shaderbuilder.h"
#include "vulkan/vulkanerror.h"
#include "vulkan/vulkanobjects.h"
#include "vulkantest.h"

namespace
{
	// SHADE is left undefined here, so this text compiles only when an earlier piece of the same
	// unit defines it.
	const char *Fragment = "#version 450\n"
	                       "layout(location = 0) out vec4 FragColor;\n"
	                       "void main() { FragColor = vec4(SHADE); }\n";

	// Gives the text of the compile's CVulkanError, or an empty string when the compile succeeds.
	// A test that expects a failure therefore has to check the text, since an unexpected success
	// shows up only as "". Other exception types pass through to the test.
	std::string CompileError(ShaderBuilder &builder)
	{
		try
		{
			builder.CompileSpirv(VK_API_VERSION_1_2);
		}
		catch (const CVulkanError &error)
		{
			return error.what();
		}
		return "";
	}

	class ShaderBuilderTest : public ::testing::Test
	{
	protected:
		// Runs once before the suite's first test, not before each one, so the tests share the
		// compiler's static state and only the builders are new each time.
		static void SetUpTestSuite() { ShaderBuilder::Init(); }
	};

	TEST_F(ShaderBuilderTest, PiecesFormOneUnitSoAMacroReachesTheNextPiece)
	{
		ShaderBuilder builder;
		// The two pieces join in the order they are added. A #version line must come first in a
		// unit and the first piece already has it, so + 13 skips the 12 characters of "#version
		// 450" and the newline in Fragment. Changing that first line means changing the 13.
		builder.Type(4)
		    .AddSource("defines", "#version 450\n#define SHADE 0.5\n")
		    .AddSource("frag.glsl", Fragment + 13);
		EXPECT_FALSE(builder.CompileSpirv(VK_API_VERSION_1_2).empty());
	}

	TEST_F(ShaderBuilderTest, IncludesGoThroughTheirHandlers)
	{
		// The local handler captures these by reference and fills them during CompileSpirv, so
		// they are declared before the builder and read only after the compile.
		std::string seenHeader, seenIncluder;
		ShaderBuilder builder;
		// The quoted include goes to the local handler and the angled one to the system handler.
		// The body multiplies a macro from each, 0.25 * 2.0, so losing either header leaves an
		// undefined name and the compile fails. The #extension line is what lets GLSL accept
		// #include at all.
		builder.Type(4)
		    .AddSource("main.glsl", "#version 450\n#extension GL_GOOGLE_include_directive : enable\n"
		                            "#include \"shade.h\"\n#include <system.h>\n"
		                            "layout(location = 0) out vec4 FragColor;\n"
		                            "void main() { FragColor = vec4(SHADE * OTHER); }\n")
		    .OnIncludeLocal(
		        [&](std::string header, std::string includer, size_t)
		        {
			        // The includer is the name given to AddSource, which is how a handler can tell
			        // which piece asked.
			        seenHeader = header;
			        seenIncluder = includer;
			        return ShaderIncludeResult("shade.h", "#define SHADE 0.25\n");
		        })
		    .OnIncludeSystem([](std::string, std::string, size_t)
		                     { return ShaderIncludeResult("system.h", "#define OTHER 2.0\n"); });
		EXPECT_FALSE(builder.CompileSpirv(VK_API_VERSION_1_2).empty());
		EXPECT_EQ(seenHeader, "shade.h");
		EXPECT_EQ(seenIncluder, "main.glsl");
	}

	TEST_F(ShaderBuilderTest, AThrowingHandlerFailsWithItsMessageInTheLog)
	{
		ShaderBuilder builder;
		// The handler's return type is written out because its body only throws; deduced, it would
		// be void and not fit a handler that gives a ShaderIncludeResult.
		builder.Type(4)
		    .AddSource("main.glsl", "#version 450\n#extension GL_GOOGLE_include_directive : enable\n"
		                            "#include <missing.h>\nvoid main() {}\n")
		    .OnIncludeSystem([](std::string, std::string, size_t) -> ShaderIncludeResult
		                     { throw std::runtime_error("no lump named missing.h"); });
		std::string error = CompileError(builder);
		// rfind with position 0 can match only at the very start, so a result of 0 means the text
		// begins with this prefix. An empty text gives npos and fails here.
		EXPECT_EQ(error.rfind("Shader compile failed: ", 0), 0u) << error;
		EXPECT_NE(error.find("no lump named missing.h"), std::string::npos) << error;
	}

	TEST_F(ShaderBuilderTest, WithoutHandlersAnIncludeFailsAndPlainSourcesCompile)
	{
		// The first builder shows that having no handlers does no harm to a source without
		// includes. The second enables the include extension, so its failure comes from the
		// include that nothing answers and not from the directive being unknown.
		ShaderBuilder plain;
		plain.Type(0).AddSource("v.glsl", "#version 450\nvoid main() { gl_Position = vec4(1.0); }\n");
		EXPECT_FALSE(plain.CompileSpirv(VK_API_VERSION_1_1).empty());
		ShaderBuilder including;
		including.Type(0).AddSource("v.glsl",
		                            "#version 450\n#extension GL_GOOGLE_include_directive : enable\n"
		                            "#include \"x.h\"\nvoid main() {}\n");
		EXPECT_EQ(CompileError(including).rfind("Shader compile failed: ", 0), 0u);
	}

	TEST_F(ShaderBuilderTest, ASyntaxErrorNamesTheSourceAndLine)
	{
		ShaderBuilder builder;
		builder.Type(4).AddSource("frag.glsl", "#version 450\nvoid main()\n{ this is not glsl; }\n");
		std::string error = CompileError(builder);
		EXPECT_EQ(error.rfind("Shader compile failed: ", 0), 0u) << error;
		EXPECT_NE(error.find("frag.glsl:3"), std::string::npos) << error;
		ShaderBuilder vertex;
		vertex.Type(0).AddSource("v.glsl", "#version 450\nvoid main( {}\n");
		EXPECT_EQ(CompileError(vertex).rfind("Shader compile failed: ", 0), 0u);
	}

	// A software renderer's frames let the compiler go; a compile after that, of either stage,
	// starts it again and gives the same words.
	TEST_F(ShaderBuilderTest, ACompileAfterTheCompilerWasLetGoStartsItAgain)
	{
		// Each call uses a fresh builder, so only the static compiler state can carry over from
		// one compile to the next.
		const auto compile = [](int stage, const char *text)
		{
			ShaderBuilder builder;
			builder.Type(stage).AddSource("s.glsl", text);
			return builder.CompileSpirv(VK_API_VERSION_1_2);
		};
		const char *vertex = "#version 450\nvoid main() { gl_Position = vec4(0.0); }\n";
		const char *fragment = "#version 450\n#define SHADE 0.25\n"
		                       "layout(location = 0) out vec4 FragColor;\n"
		                       "void main() { FragColor = vec4(SHADE); }\n";
		// Kept from before the release, to be compared word for word with the same source compiled
		// by the restarted compiler.
		const std::vector<unsigned int> before = compile(4, fragment);
		ASSERT_FALSE(before.empty());
		ShaderBuilder::Deinit();
		ShaderBuilder::Deinit(); // a second release finds nothing to let go
		// The vertex compile comes first after the release, so it is the one that has to start the
		// compiler; the fragment compile below then runs on the restarted one.
		EXPECT_FALSE(compile(0, vertex).empty());
		EXPECT_EQ(compile(4, fragment), before);
	}

	TEST_F(ShaderBuilderTest, AStageNumberOutOfRangeKeepsTheStage)
	{
		ShaderBuilder builder;
		// A fragment-only built-in compiles only while the stage stays fragment.
		builder.Type(4).Type(9).AddSource(
		    "f.glsl", "#version 450\nvoid main() { if (gl_FragCoord.x > 1.0) discard; }\n");
		EXPECT_FALSE(builder.CompileSpirv(VK_API_VERSION_1_2).empty());
	}

	// The SPIR-V version word and spirv-val's verdict for the target.
	TEST_F(ShaderBuilderTest, TheSpirvVersionFollowsTheApiVersionAndValidates)
	{
		testsupport::TempDir dir;
		struct Case
		{
			uint32_t api;
			uint32_t version;
			const char *target;
		};
		// The version word holds the major number in its third byte and the minor in its second,
		// so 0x00010400 is SPIR-V 1.4. API 1.1 is expected to get the same 1.0 word as API 1.0,
		// and is validated against vulkan1.0 as well.
		for (Case c : {Case{VK_API_VERSION_1_0, 0x00010000u, "vulkan1.0"},
		               Case{VK_API_VERSION_1_1, 0x00010000u, "vulkan1.0"},
		               Case{VK_API_VERSION_1_2, 0x00010400u, "vulkan1.2"}})
		{
			for (int stage : {0, 4, 5})
			{
				const char *source =
				    stage == 0 ? "#version 450\nvoid main() { gl_Position = vec4(0.5); }\n"
				    : stage == 4
				        ? "#version 450\nlayout(location=0) out vec4 c;\nvoid main() { c = vec4(1); }\n"
				        : "#version 450\nlayout(local_size_x = 8) in;\n"
				          "layout(set=0, binding=0) buffer B { uint v[]; };\n"
				          "void main() { v[gl_GlobalInvocationID.x] = 1u; }\n";
				ShaderBuilder builder;
				std::vector<unsigned int> spirv =
				    builder.Type(stage).AddSource("s.glsl", source).CompileSpirv(c.api);
				// A SPIR-V header is five words long, so a module with any instruction has more.
				// The assertion also guards the read of word 1 below.
				ASSERT_GT(spirv.size(), 5u);
				EXPECT_EQ(spirv[1], c.version) << c.target << " stage " << stage;
				std::string path = (dir.Path / "s.spv").string();
				// The stream is a temporary that closes at the end of this statement, so the file
				// is complete before spirv-val opens it. Each round overwrites the same file, and
				// every word is four bytes.
				std::ofstream(path, std::ios::binary)
				    .write(reinterpret_cast<const char *>(spirv.data()), std::streamsize(spirv.size() * 4));
				std::string command =
				    std::string("spirv-val --target-env ") + c.target + " " + path + " 2>&1";
				// Zero means the tool ran and accepted the module. A missing spirv-val gives a
				// nonzero status too, so the test fails and does not pass unchecked.
				EXPECT_EQ(system(command.c_str()), 0) << command;
			}
		}
	}

	class ShaderModules : public VulkanTest::DeviceTest
	{
	};

	TEST_F(ShaderModules, CreateMakesANamedModuleForTheDevice)
	{
		auto instance = CreateInstance();
		auto device = VulkanDeviceBuilder().Create(instance);
		// The module is made from the raw device pointer. Locals go in reverse order, so the
		// shader is destroyed before the device and the device before the instance.
		auto shader = ShaderBuilder()
		                  .Type(5)
		                  .AddSource("c.glsl", "#version 450\nlayout(local_size_x = 1) in;\nvoid main() {}\n")
		                  .DebugName("Test.Compute")
		                  .Create("compute", device.get());
		ASSERT_NE(shader, nullptr);
		EXPECT_NE(shader->handle, VK_NULL_HANDLE);
	}
} // namespace
