// The shader builder on a 300-line fragment shader with an include, beside glslangValidator -V
// on the same text (its whole run, as a build would call it).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "vulkan/shaderbuilder.h"
#include "vulkan/vulkanloader.h"

namespace
{
	// Times the same generated GLSL by two routes: in process through ShaderBuilder, and as a
	// glslangValidator process started anew for each iteration. CommonText and MainText make the
	// text in memory; the first benchmark passes it on through Builder and an include callback,
	// the second writes it to a temporary folder once, before its timed loop. Both ask for the
	// Vulkan 1.2 target.
	std::string CommonText()
	{
		std::string text =
		    "float Shade(float v) { return clamp(v * 0.5 + 0.25, 0.0, 1.0); }\n"
		    "vec3 Tint(vec3 c, float amount) { return mix(c, vec3(1.0, 0.9, 0.8), amount); }\n";
		for (int i = 0; i < 18; i++)
			text += "float Wave" + std::to_string(i) + "(float x) { return sin(x * " + std::to_string(i + 1) +
			        ".0) * 0.5 + 0.5; }\n";
		return text;
	}

	// 300 lines: a header, the include, uniforms and a long main.
	std::string MainText()
	{
		std::string text = "#version 450\n"
		                   "#extension GL_GOOGLE_include_directive : enable\n"
		                   "#include \"common.glsl\"\n"
		                   "layout(location = 0) in vec2 vTexCoord;\n"
		                   "layout(location = 1) in vec4 vColor;\n"
		                   "layout(set = 0, binding = 0) uniform sampler2D Tex;\n"
		                   "layout(set = 0, binding = 1) uniform Params { vec4 Light[8]; float Time; };\n"
		                   "layout(location = 0) out vec4 FragColor;\n"
		                   "void main()\n"
		                   "{\n"
		                   "\tvec4 c = texture(Tex, vTexCoord) * vColor;\n"
		                   "\tfloat acc = 0.0;\n";
		// The text above is 12 lines, so the loop adds 285 (lines runs from 12 to 296) and the
		// three closing lines make 300. A line added above needs this count raised too.
		int lines = 12;
		for (int i = 0; lines < 297; i++, lines++)
		{
			// The indices wrap at the 8 Light entries and the 18 Wave functions of CommonText: i =
			// 20 gives Light[4] and Wave2.
			int k = i % 8;
			text += "\tacc += Shade(dot(c.rgb, Light[" + std::to_string(k) + "].xyz) * Wave" +
			        std::to_string(i % 18) + "(Time + " + std::to_string(i) + ".0));\n";
		}
		text += "\tc.rgb = Tint(c.rgb, fract(acc));\n"
		        "\tFragColor = c;\n"
		        "}\n";
		return text;
	}

	ShaderBuilder Builder()
	{
		ShaderBuilder builder;
		// The callback ignores its arguments and answers any local include with the common text.
		builder.Type(4)
		    .AddSource("main.frag", MainText())
		    .OnIncludeLocal([](std::string, std::string, size_t)
		                    { return ShaderIncludeResult("common.glsl", CommonText()); });
		return builder;
	}

	void BM_ShaderBuilder300Lines(benchmark::State &state)
	{
		// A static initialiser runs once per process, while the library may call this function
		// several times to settle the iteration count.
		static bool started = (ShaderBuilder::Init(), true);
		(void)started;
		for (auto _ : state)
		{
			// Generating the text is part of the timed work here.
			ShaderBuilder builder = Builder();
			benchmark::DoNotOptimize(builder.CompileSpirv(VK_API_VERSION_1_2));
		}
	}
	BENCHMARK(BM_ShaderBuilder300Lines)->Unit(benchmark::kMillisecond);

	void BM_GlslangValidator300Lines(benchmark::State &state)
	{
		// mkdtemp overwrites the X's in place, so this must be a writable array.
		char dir[] = "/tmp/tarvex-vkshaders-XXXXXX";
		if (mkdtemp(dir) == nullptr)
		{
			state.SkipWithError("no temporary folder");
			return;
		}
		std::string folder = dir;
		std::ofstream(folder + "/main.frag") << MainText();
		std::ofstream(folder + "/common.glsl") << CommonText();
		std::string command = "glslangValidator -V --target-env vulkan1.2 " + folder + "/main.frag -o " +
		                      folder + "/main.spv >/dev/null";
		for (auto _ : state)
		{
			if (system(command.c_str()) != 0)
			{
				state.SkipWithError("glslangValidator failed: run tools/install-deps.sh");
				// Leaves the loop but not the function, so the folder is still removed below.
				break;
			}
		}
		std::string clean = "rm -rf " + folder;
		if (system(clean.c_str()) != 0) state.SkipWithError("could not remove the temporary folder");
	}
	BENCHMARK(BM_GlslangValidator300Lines)->Unit(benchmark::kMillisecond);
} // namespace
