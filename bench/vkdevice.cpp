// The render device's benchmark: a 1280 x 720 window whose frames hold 2,000 textured 16 x 16
// quads (16 textures of 64 x 64, half of the quads alpha-blended) drawn through VkRenderState
// and presented, once with one draw per texture and once with one draw per quad; and the start-up
// from the instance to the first present by phase (instance and surface, device, managers, shader
// compiles, first pipelines, first present), without and with the pipeline cache file; and
// the 2D layer's frame of 10,000 characters of the console font drawn into Screen2D and presented
// through Render2DList, with the processor time of its presentation; and the frame pacing at
// vid_maxfps 60.
// Prints the figures, to set beside vkcube's on the same driver and server.
//
//   bench_vkdevice [--frames N] [--validation]
//
// With --validation the layer is on and any line it prints makes the exit status 1.
#include <SDL.h>
#include <SDL_vulkan.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "framework/drawing2d/drawtext.h"
#include "framework/drawing2d/fonts/fontmanager.h"
#include "framework/drawing2d/fonts/hexfont.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/platform/window.h"
#include "framework/vulkanbackend/commandbuffer.h"
#include "framework/vulkanbackend/renderdevice.h"
#include "framework/vulkanbackend/renderstate.h"
#include "framework/vulkanbackend/shaders.h"
#include "framework/textures/palette.h"
#include "framework/textures/textureservices.h"
#include "vulkan/vulkaninstance.h"

EXTERN_CVAR(Bool, vk_debug);

namespace
{
	using Clock = std::chrono::steady_clock;
	int PrintedLines = 0;

	void CountLine(const char *label, const std::string &text)
	{
		PrintedLines++;
		VulkanPrintLogToStandardError(label, text);
	}

	// This thread's processor time in milliseconds: the recording's own cost, whatever else the
	// machine runs.
	double ThreadCpuMs()
	{
		timespec ts;
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
		return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
	}

	double Ms(Clock::time_point a, Clock::time_point b)
	{
		return std::chrono::duration<double, std::milli>(b - a).count();
	}

	struct FQuad
	{
		float X, Y;
		int Texture;
		bool Blended;
	};

	constexpr int StartupPhases = 6;

	VulkanRenderDevice *OpenDevice(double phases[StartupPhases])
	{
		// The window factory's own steps, timed one by one: the instance and surface, then the
		// device.
		auto t0 = Clock::now();
		unsigned int count = 0;
		SDL_Vulkan_GetInstanceExtensions(::Window, &count, nullptr);
		std::vector<const char *> names(count);
		SDL_Vulkan_GetInstanceExtensions(::Window, &count, names.data());
		VulkanInstanceBuilder builder;
		builder.DebugLayer(*vk_debug);
		for (const char *name : names)
			builder.RequireExtension(name);
		std::shared_ptr<VulkanInstance> instance = builder.Create();
		VkSurfaceKHR handle = VK_NULL_HANDLE;
		if (!SDL_Vulkan_CreateSurface(::Window, instance->Instance, &handle))
		{
			fprintf(stderr, "SDL_Vulkan_CreateSurface: %s\n", SDL_GetError());
			exit(1);
		}
		auto surface = std::make_shared<VulkanSurface>(instance, handle);
		auto t1 = Clock::now();
		auto *device = new VulkanRenderDevice(nullptr, false, surface);
		auto t2 = Clock::now();
		RenderDevice = device;
		device->InitializeState();
		auto t3 = Clock::now();
		device->SetSize(device->GetClientWidth(), device->GetClientHeight());
		device->BeginFrame();
		device->GetRenderState()->Clear(0xff000000);
		VkFlatDrawState state;
		const std::vector<VkFlatVertex> quad = {
		    {0, 0, 0, -1, 0, 0, 0xffffffff},   {16, 0, 0, -1, 1, 0, 0xffffffff},
		    {0, 16, 0, -1, 0, 1, 0xffffffff},  {16, 0, 0, -1, 1, 0, 0xffffffff},
		    {16, 16, 0, -1, 1, 1, 0xffffffff}, {0, 16, 0, -1, 0, 1, 0xffffffff}};
		device->GetRenderState()->Draw(state, 2, quad.data(), 6, nullptr, 0);
		state.RenderStyle = 0x00030201;
		device->GetRenderState()->Draw(state, 2, quad.data(), 6, nullptr, 0);
		auto t4 = Clock::now();
		device->PresentFrame();
		auto t5 = Clock::now();
		// The managers' start compiles the 2D and present programs; their share is its own phase.
		const double compiles = device->GetShaderManager()->CompileMs;
		phases[0] = Ms(t0, t1);            // instance and surface
		phases[1] = Ms(t1, t2);            // device
		phases[2] = Ms(t2, t3) - compiles; // managers
		phases[3] = compiles;              // shader compiles
		phases[4] = Ms(t3, t4);            // the first pipelines
		phases[5] = Ms(t4, t5);            // the first present
		return device;
	}

	// One frame of the quads: with perQuad one draw each, else one per texture and style.
	double Frame(VulkanRenderDevice *device, const std::vector<FQuad> &quads,
	             const std::vector<IHardwareTexture *> &textures, bool perQuad, double &drawCpuMs)
	{
		VkRenderState *rs = device->GetRenderState();
		device->BeginFrame();
		rs->Clear(0xff101010);
		auto start = Clock::now();
		const double cpuStart = ThreadCpuMs();
		std::vector<VkFlatVertex> vertices;
		auto add = [&](const FQuad &q)
		{
			const VkFlatVertex v[6] = {
			    {q.X, q.Y, 0, -1, 0, 0, 0xffffffff},           {q.X + 16, q.Y, 0, -1, 1, 0, 0xffffffff},
			    {q.X, q.Y + 16, 0, -1, 0, 1, 0xffffffff},      {q.X + 16, q.Y, 0, -1, 1, 0, 0xffffffff},
			    {q.X + 16, q.Y + 16, 0, -1, 1, 1, 0xffffffff}, {q.X, q.Y + 16, 0, -1, 0, 1, 0xffffffff}};
			vertices.insert(vertices.end(), v, v + 6);
		};
		int draws = 0;
		if (perQuad)
		{
			for (const FQuad &q : quads)
			{
				vertices.clear();
				add(q);
				VkFlatDrawState state;
				state.TextureIndex = rs->GetTextureIndex(textures[size_t(q.Texture)], 4);
				state.RenderStyle = q.Blended ? 0x00030201 : 257;
				rs->Draw(state, 2, vertices.data(), 6, nullptr, 0);
				draws++;
			}
		}
		else
		{
			for (int t = 0; t < int(textures.size()); t++)
			{
				vertices.clear();
				for (const FQuad &q : quads)
					if (q.Texture == t) add(q);
				VkFlatDrawState state;
				state.TextureIndex = rs->GetTextureIndex(textures[size_t(t)], 4);
				// Half the textures are the blended ones.
				state.RenderStyle = (t % 2) != 0 ? 0x00030201 : 257;
				rs->Draw(state, 2, vertices.data(), int(vertices.size()), nullptr, 0);
				draws++;
			}
		}
		drawCpuMs = (ThreadCpuMs() - cpuStart) / draws;
		device->PresentFrame();
		return Ms(start, Clock::now());
	}

	int Run(int frames, bool validation)
	{
		if (SDL_Init(SDL_INIT_VIDEO) != 0)
		{
			fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
			return 1;
		}
		if (FindConsoleVariable("vk_debug") == nullptr) RegisterDeclaredCVars();
		*vk_debug = validation;
		VulkanPrintLog = CountLine;
		TDynArray<FString> files;
		files.Push(
		    FString((std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex").string().c_str()));
		files.Push(
		    FString((std::filesystem::path(TARVEX_SOURCE_DIR) / "data" / "freedoom2.wad").string().c_str()));
		fileSystem.IwadFirstFile = fileSystem.IwadLastFile = 1;
		if (!fileSystem.Initialize(files)) return 1;
		// The fonts for the text frame.
		V_LoadHexFontFromFile(
		    (std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex").string().c_str());
		V_InitPalette();
		R_InitTextureSystem();
		V_InitFontColors(fileSystem);
		V_InitFonts();
		V_ReloadFontTranslations();
		const std::filesystem::path home =
		    std::filesystem::temp_directory_path() / ("tarvex_bench_vkdevice_" + std::to_string(getpid()));
		std::filesystem::create_directories(home);
		setenv("HOME", home.c_str(), 1);

		::Window = SDL_CreateWindow("Tarvex device benchmark", 0, 0, 1280, 720,
		                            SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
		if (::Window == nullptr) return 1;
		double cold[StartupPhases], warm[StartupPhases];
		VulkanRenderDevice *device = OpenDevice(cold);
		delete device;
		device = OpenDevice(warm);
		const char *names[StartupPhases] = {"instance and surface", "device",          "managers",
		                                    "shader compiles",      "first pipelines", "first present"};
		double coldTotal = 0, warmTotal = 0;
		for (int i = 0; i < StartupPhases; i++)
		{
			printf("start-up %-22s cold %7.2f ms   warm %7.2f ms\n", names[i], cold[i], warm[i]);
			coldTotal += cold[i];
			warmTotal += warm[i];
		}
		printf("start-up total                  cold %7.2f ms   warm %7.2f ms\n", coldTotal, warmTotal);

		std::vector<IHardwareTexture *> textures;
		for (int t = 0; t < 16; t++)
		{
			std::vector<uint32_t> texels(64 * 64);
			for (int i = 0; i < 64 * 64; i++)
				texels[size_t(i)] =
				    ((t % 2) != 0 ? 0x80000000u : 0xff000000u) | uint32_t(t * 0x0f0f0f + i * 37);
			IHardwareTexture *hw = device->CreateHardwareTexture(4);
			hw->CreateTexture(reinterpret_cast<const unsigned char *>(texels.data()), 64, 64, 0, true);
			textures.push_back(hw);
		}
		std::vector<FQuad> quads;
		uint32_t seed = 1;
		for (int i = 0; i < 2000; i++)
		{
			seed = seed * 1103515245u + 12345u;
			const int t = int((seed >> 16) % 16);
			quads.push_back({float((seed >> 4) % 1264), float((seed >> 12) % 704), t, (t % 2) != 0});
		}
		for (bool perQuad : {false, true})
		{
			double drawMs = 0, total = 0, cpu = 0;
			Frame(device, quads, textures, perQuad, drawMs);
			auto start = Clock::now();
			for (int f = 0; f < frames; f++)
			{
				SDL_Event event;
				while (SDL_PollEvent(&event))
				{
				}
				total += Frame(device, quads, textures, perQuad, drawMs);
				cpu += drawMs;
			}
			const double seconds = Ms(start, Clock::now()) / 1000.0;
			printf("%-22s %8.1f frames per second, %7.3f us of CPU per draw\n",
			       perQuad ? "one draw per quad" : "one draw per texture", frames / seconds,
			       cpu / frames * 1000.0);
			(void)total;
		}
		// The text frame: 40 lines of 140 glyphs and 4,400 more over them, one command.
		std::string lines, rest;
		for (int line = 0; line < 40; line++)
			lines += std::string(140, '=') + "\n";
		for (int line = 0; line < 31; line++)
			rest += std::string(140, '=') + "\n";
		rest += std::string(60, '=');
		double presentCpu = 0, buildCpu = 0;
		unsigned commands = 0;
		auto textFrame = [&]
		{
			device->BeginFrame();
			const double t0 = ThreadCpuMs();
			Screen2D->Begin(device->Width, device->Height);
			DrawText(Screen2D, NewConsoleFont, CR_GOLD, 0, 0, lines.c_str(), TAG_DONE);
			DrawText(Screen2D, NewConsoleFont, CR_GOLD, 0, 8, rest.c_str(), TAG_DONE);
			Screen2D->End();
			commands = Screen2D->Commands.Size();
			const double t1 = ThreadCpuMs();
			device->PresentFrame();
			buildCpu += t1 - t0;
			presentCpu += ThreadCpuMs() - t1;
		};
		textFrame();
		presentCpu = buildCpu = 0;
		auto textStart = Clock::now();
		for (int f = 0; f < frames; f++)
		{
			SDL_Event event;
			while (SDL_PollEvent(&event))
			{
			}
			textFrame();
		}
		const double textSeconds = Ms(textStart, Clock::now()) / 1000.0;
		printf("2D text frame          %8.1f frames per second, %u command(s), %7.3f ms of CPU to build, "
		       "%7.3f ms of CPU to present (Render2DList and submission)\n",
		       frames / textSeconds, commands, buildCpu / frames, presentCpu / frames);

		// Frame pacing at vid_maxfps 60 without vsync: light frames, the interval between the
		// returns of successive presents against 1,000,000 / 60 us.
		{
			FBaseCVar *maxfps = FindConsoleVariable("vid_maxfps"), *vsync = FindConsoleVariable("vid_vsync");
			if (maxfps != nullptr && vsync != nullptr)
			{
				vsync->SetValue("0");
				// The same frames unpaced first: a mean above the target's is the device's and
				// the machine's, which no limiter can make up.
				std::vector<double> intervals;
				auto lightFrames = [&]()
				{
					intervals.clear();
					auto last = Clock::now();
					for (int f = 0; f <= frames; f++)
					{
						SDL_Event event;
						while (SDL_PollEvent(&event))
						{
						}
						device->BeginFrame();
						device->GetRenderState()->Clear(0xff000000);
						device->PresentFrame();
						const auto now = Clock::now();
						if (f > 0) intervals.push_back(Ms(last, now) * 1000.0);
						last = now;
					}
				};
				maxfps->SetValue("0");
				lightFrames();
				double unpaced = 0;
				for (double us : intervals)
					unpaced += us;
				unpaced /= double(intervals.size());
				std::vector<double> sorted = intervals;
				std::sort(sorted.begin(), sorted.end());
				printf("unpaced light frames   %6zu frames, mean interval %9.1f us, median %9.1f us\n",
				       intervals.size(), unpaced, sorted[sorted.size() / 2]);
				maxfps->SetValue("60");
				lightFrames();
				double mean = 0;
				for (double us : intervals)
					mean += us;
				mean /= double(intervals.size());
				std::vector<double> deviation;
				for (double us : intervals)
					deviation.push_back(std::abs(us - 1000000.0 / 60));
				std::sort(deviation.begin(), deviation.end());
				const double p99 = deviation[std::min(deviation.size() - 1, deviation.size() * 99 / 100)];
				printf("pacing at vid_maxfps 60 %6zu frames, mean interval %9.1f us (target 16666.7), 99th "
				       "percentile off by %7.1f us\n",
				       intervals.size(), mean, p99);
				maxfps->SetValue("500");
			}
		}

		for (IHardwareTexture *hw : textures)
			delete hw;
		delete device;
		RenderDevice = nullptr;
		SDL_DestroyWindow(::Window);
		SDL_Quit();
		std::filesystem::remove_all(home);
		return validation && PrintedLines > 0 ? 1 : 0;
	}
} // namespace

int main(int argc, char **argv)
{
	int frames = 200;
	bool validation = false;
	for (int i = 1; i < argc; i++)
	{
		if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
			frames = atoi(argv[++i]);
		else if (strcmp(argv[i], "--validation") == 0)
			validation = true;
	}
	return Run(frames, validation);
}
