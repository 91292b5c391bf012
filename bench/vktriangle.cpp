// The presentation benchmark: a 1280 x 720 SDL window cleared with one triangle drawn and
// presented each frame through the Vulkan wrapper alone (no vsync, images recorded once, two
// frames in flight). Prints frames per second and the time from start to the first present, to
// set beside vkcube's on the same driver.
//
//   bench_vktriangle [--frames N] [--validation] [--phases] [--width W] [--height H]
//
// With --validation the layer is on and any line it prints makes the exit status 1; --phases
// prints the time each step of the start-up was done.
#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "vulkan/shaderbuilder.h"
#include "vulkan/vulkanbuilders.h"
#include "vulkan/vulkancommands.h"
#include "vulkan/vulkanerror.h"
#include "vulkan/vulkanobjects.h"
#include "vulkan/vulkanswapchain.h"

namespace
{
	// Measures start-up and steady presentation of a single triangle. Run compiles the shaders on
	// a second thread while the main thread makes the window, instance, device and swap chain,
	// then joins it, builds the pipeline and records one command buffer per swap chain image. The
	// frame loop after that only acquires, submits and presents, with a fence per slot limiting
	// how far it runs ahead of the device. main installs CountLine as the log hook before Run, and
	// the count kept here decides the exit status at the end.
	int PrintedLines = 0;

	void CountLine(const char *label, const std::string &text)
	{
		PrintedLines++;
		VulkanPrintLogToStandardError(label, text);
	}

	// The corners come from gl_VertexIndex, so no vertex buffer is bound and the draw must have
	// exactly three vertices. Clip space y points down in Vulkan: at 1280 x 720 the tip (0.0,
	// -0.6) lands at pixel (640, 144) and the base at row 576.
	const char *VertexSource =
	    "#version 450\n"
	    "layout(location = 0) out vec3 vColor;\n"
	    "const vec2 positions[3] = vec2[](vec2(0.0, -0.6), vec2(0.6, 0.6), vec2(-0.6, 0.6));\n"
	    "const vec3 colors[3] = vec3[](vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1));\n"
	    "void main()\n"
	    "{\n"
	    "\tgl_Position = vec4(positions[gl_VertexIndex], 0.0, 1.0);\n"
	    "\tvColor = colors[gl_VertexIndex];\n"
	    "}\n";

	const char *FragmentSource = "#version 450\n"
	                             "layout(location = 0) in vec3 vColor;\n"
	                             "layout(location = 0) out vec4 FragColor;\n"
	                             "void main() { FragColor = vec4(vColor, 1.0); }\n";

	// The shader module of SPIR-V words compiled ahead of the device.
	std::unique_ptr<VulkanShader> ShaderModule(VulkanDevice *device, const std::vector<unsigned int> &spirv)
	{
		auto createInfo = MakeVkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
		// codeSize is in bytes although pCode points to 32-bit words.
		createInfo.codeSize = spirv.size() * sizeof(unsigned int);
		createInfo.pCode = spirv.data();
		VkShaderModule module = VK_NULL_HANDLE;
		CheckVulkanError(vkCreateShaderModule(device->Device, &createInfo, nullptr, &module),
		                 "Could not create vulkan shader module");
		return std::make_unique<VulkanShader>(device, module);
	}

	int Run(int frames, bool validation, int width, int height, bool phases)
	{
		// Taken before the compiler thread and SDL start, so the first-present figure includes
		// both.
		auto start = std::chrono::steady_clock::now();
		// With --phases, the time since start at each step of the way to the first present.
		auto phase = [&](const char *name)
		{
			// The times are cumulative: 50 ms at "instance" and 80 ms at "device" mean the device
			// took 30 ms.
			if (phases)
				printf("  %-10s %7.1f ms\n", name,
				       std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
				           .count());
		};
		// The compiler's first run builds its tables, which takes longer than making the window,
		// the instance and the device together: it runs beside them, for the 1.2 target the
		// instance is asked for, and again below should the driver give an older version.
		std::vector<unsigned int> vertexSpirv, fragmentSpirv;
		// Carries a failure out of the thread, since an exception leaving a thread function ends
		// the process. It and the two word vectors belong to the thread until the join, and may be
		// read only after it.
		std::string compileError;
		std::thread compiler(
		    [&]
		    {
			    try
			    {
				    ShaderBuilder::Init();
				    vertexSpirv = ShaderBuilder()
				                      .Type(0)
				                      .AddSource("vktriangle.vert", VertexSource)
				                      .CompileSpirv(VK_API_VERSION_1_2);
				    fragmentSpirv = ShaderBuilder()
				                        .Type(4)
				                        .AddSource("vktriangle.frag", FragmentSource)
				                        .CompileSpirv(VK_API_VERSION_1_2);
			    }
			    catch (const std::exception &error)
			    {
				    compileError = error.what();
			    }
		    });
		// Destroying a std::thread that is still joinable calls std::terminate. This guard is
		// declared after the thread, so it is destroyed first and joins on every early return or
		// exception below; after the explicit join it does nothing.
		struct FJoin
		{
			std::thread &Thread;
			~FJoin()
			{
				if (Thread.joinable()) Thread.join();
			}
		} joinCompiler{compiler};
		if (SDL_Init(SDL_INIT_VIDEO) != 0)
		{
			fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
			return 1;
		}
		SDL_Window *window =
		    SDL_CreateWindow("bench_vktriangle", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
		                     height, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
		if (window == nullptr)
		{
			fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
			return 1;
		}
		// The Vulkan objects live in the block below so that their destructors run at its closing
		// brace, before the window under the surface is destroyed.
		int status = 0;
		{
			unsigned int count = 0;
			// The first call only gets the count, the second fills the array.
			SDL_Vulkan_GetInstanceExtensions(window, &count, nullptr);
			std::vector<const char *> names(count);
			SDL_Vulkan_GetInstanceExtensions(window, &count, names.data());
			VulkanInstanceBuilder instanceBuilder;
			instanceBuilder.DebugLayer(validation);
			for (const char *name : names)
				instanceBuilder.RequireExtension(name);
			phase("window");
			auto instance = instanceBuilder.Create();
			phase("instance");
			// The instance can come up without the layer. Going on would then print no lines and
			// look like a clean validation run.
			if (validation && !instance->DebugLayerActive)
			{
				fprintf(stderr, "the validation layer is missing: run tools/install-deps.sh\n");
				return 1;
			}
			VkSurfaceKHR surfaceHandle = VK_NULL_HANDLE;
			if (!SDL_Vulkan_CreateSurface(window, instance->Instance, &surfaceHandle))
			{
				fprintf(stderr, "SDL_Vulkan_CreateSurface: %s\n", SDL_GetError());
				return 1;
			}
			auto surface = std::make_shared<VulkanSurface>(instance, surfaceHandle);
			auto device = VulkanDeviceBuilder().Surface(surface).Create(instance);
			phase("device");
			VulkanDevice *dev = device.get();

			auto swapChain = VulkanSwapChainBuilder().Create(dev);
			swapChain->Create(width, height, 3, false, false, false);
			if (swapChain->Lost())
			{
				fprintf(stderr, "no swap chain\n");
				return 1;
			}
			// The surface may impose a size other than the one asked for, so the framebuffers,
			// viewport, scissor and render area all take this one.
			VkExtent2D extent = swapChain->ActualExtent();
			phase("swapchain");

			// The "shaders" phase shows only what was left to wait for: with the swap chain ready
			// at 250 ms and the compile done at 300 ms, it adds 50 ms.
			compiler.join();
			phase("shaders");
			if (!compileError.empty())
			{
				fprintf(stderr, "%s\n", compileError.c_str());
				return 1;
			}
			std::unique_ptr<VulkanShader> vertexShader, fragmentShader;
			// Versions are packed with the major number in the highest bits, then minor, then
			// patch, so a plain comparison orders them: 1.1.250 is 4198650, below 1.2.0 at
			// 4202496. An older instance need not accept SPIR-V built for 1.2, hence the second
			// compile.
			if (instance->ApiVersion < VK_API_VERSION_1_2)
			{
				vertexShader =
				    ShaderBuilder().Type(0).AddSource("vktriangle.vert", VertexSource).Create("vert", dev);
				fragmentShader =
				    ShaderBuilder().Type(4).AddSource("vktriangle.frag", FragmentSource).Create("frag", dev);
			}
			else
			{
				vertexShader = ShaderModule(dev, vertexSpirv);
				fragmentShader = ShaderModule(dev, fragmentSpirv);
			}
			// The initial layout UNDEFINED discards the old image, which is fine because the pass
			// clears it, and the final layout leaves it ready to present without a barrier. The
			// external dependency holds the first layout transition back to the colour output
			// stage, where the submission waits for the acquired image; without it the transition
			// could come before that wait.
			auto renderPass = RenderPassBuilder()
			                      .AddAttachment(swapChain->Format().format, VK_SAMPLE_COUNT_1_BIT,
			                                     VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE,
			                                     VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR)
			                      .AddSubpass()
			                      .AddColorAttachmentRef(0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
			                      .AddExternalSubpassDependency(VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
			                                                    VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
			                                                    0, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT)
			                      .DebugName("VkTriangle.RenderPass")
			                      .Create(dev);
			// The shaders use no descriptors or push constants, but a pipeline still needs a
			// layout.
			auto layout = PipelineLayoutBuilder().DebugName("VkTriangle.Layout").Create(dev);
			GraphicsPipelineBuilder pipelineBuilder;
			pipelineBuilder.AddVertexShader(vertexShader.get())
			    .AddFragmentShader(fragmentShader.get())
			    .Viewport(0.0f, 0.0f, float(extent.width), float(extent.height))
			    .Scissor(0, 0, int(extent.width), int(extent.height))
			    .Layout(layout.get())
			    .RenderPass(renderPass.get())
			    .DebugName("VkTriangle.Pipeline");
			auto pipeline = pipelineBuilder.Create(dev);
			phase("pipeline");

			auto pool = CommandPoolBuilder().DebugName("VkTriangle.Pool").Create(dev);
			std::vector<std::unique_ptr<VulkanFramebuffer>> framebuffers;
			std::vector<std::unique_ptr<VulkanCommandBuffer>> commands;
			std::vector<std::unique_ptr<VulkanSemaphore>> renderFinished;
			// Framebuffers, command buffers and renderFinished semaphores are all indexed by swap
			// chain image, so the three vectors must grow together.
			for (int i = 0; i < swapChain->ImageCount(); i++)
			{
				framebuffers.push_back(FramebufferBuilder()
				                           .RenderPass(renderPass.get())
				                           .AddAttachment(swapChain->GetImageView(i))
				                           .Size(int(extent.width), int(extent.height))
				                           .DebugName("VkTriangle.Framebuffer")
				                           .Create(dev));
				auto cmd = pool->CreateBuffer();
				auto info =
				    MakeVkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
				// Recorded once and submitted every time this image comes round.
				CheckVulkanError(vkBeginCommandBuffer(cmd->buffer, &info),
				                 "Could not begin recording command buffer");
				VkClearValue clear = {};
				clear.color.float32[0] = 0.1f;
				clear.color.float32[1] = 0.15f;
				clear.color.float32[2] = 0.2f;
				clear.color.float32[3] = 1.0f;
				auto begin = MakeVkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
				begin.renderPass = renderPass->handle;
				begin.framebuffer = framebuffers.back()->handle;
				begin.renderArea.extent = extent;
				begin.clearValueCount = 1;
				// The clear value is read while the command is recorded, so a local is enough. The
				// one entry matches the one attachment.
				begin.pClearValues = &clear;
				cmd->beginRenderPass(begin);
				cmd->bindPipeline(VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->handle);
				cmd->draw(3, 1, 0, 0);
				cmd->endRenderPass();
				cmd->End();
				commands.push_back(std::move(cmd));
				// One per image rather than per slot: the slot's fence says nothing about when the
				// present has finished with its semaphore, whereas getting the same image back
				// from an acquire does.
				renderFinished.push_back(
				    SemaphoreBuilder().DebugName("VkTriangle.RenderFinished").Create(dev));
			}

			const int inFlight = 2;
			std::unique_ptr<VulkanSemaphore> imageAvailable[inFlight];
			std::unique_ptr<VulkanFence> fences[inFlight];
			// Marks the slots whose fence has a submission behind it. The wait below has no
			// timeout, and an unsignalled fence that was never submitted would block it for good.
			bool submitted[inFlight] = {};
			for (int i = 0; i < inFlight; i++)
			{
				imageAvailable[i] = SemaphoreBuilder().DebugName("VkTriangle.ImageAvailable").Create(dev);
				fences[i] = FenceBuilder().DebugName("VkTriangle.Fence").Create(dev);
			}

			double firstPresentMs = 0.0;
			auto loopStart = std::chrono::steady_clock::now();
			int presented = 0;
			for (int frame = 0; frame < frames; frame++)
			{
				SDL_Event event;
				// Events are drained and dropped, so closing the window does not stop the run.
				while (SDL_PollEvent(&event))
				{
				}
				// Frames 0, 1, 2 use slots 0, 1, 0, so frame 2 first waits for frame 0 to finish.
				// That wait also means the slot's imageAvailable semaphore has been consumed and
				// can go to a new acquire.
				int slot = frame % inFlight;
				if (submitted[slot])
				{
					vkWaitForFences(dev->Device, 1, &fences[slot]->handle, VK_TRUE, UINT64_MAX);
					vkResetFences(dev->Device, 1, &fences[slot]->handle);
					submitted[slot] = false;
				}
				// The semaphore is per slot because the image index is not known until this
				// returns. A negative index ends the run with status 1; the swap chain is not made
				// again.
				int index = swapChain->AcquireImage(imageAvailable[slot].get());
				if (index < 0)
				{
					fprintf(stderr, "no image acquired at frame %d\n", frame);
					status = 1;
					break;
				}
				// Only colour output waits for the image, so vertex work may start earlier.
				QueueSubmit()
				    .AddCommandBuffer(commands[size_t(index)].get())
				    .AddWait(VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, imageAvailable[slot].get())
				    .AddSignal(renderFinished[size_t(index)].get())
				    .Execute(dev, fences[slot].get());
				submitted[slot] = true;
				swapChain->QueuePresent(index, renderFinished[size_t(index)].get());
				presented++;
				if (frame == 0)
				{
					firstPresentMs =
					    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
					        .count();
					// The clock restarts after the first present, which keeps start-up out of the
					// frame rate.
					loopStart = std::chrono::steady_clock::now();
				}
			}
			// Nothing may be destroyed while the device still uses it. The wait falls inside the
			// measured time, so the last frames' device work is counted.
			vkDeviceWaitIdle(dev->Device);
			double seconds =
			    std::chrono::duration<double>(std::chrono::steady_clock::now() - loopStart).count();
			// The first frame only starts the clock, so it is left out of the rate: 300 frames
			// with 2 s on the clock give 299 / 2 = 149.5. A run of one frame has no rate and
			// prints nothing.
			if (presented > 1)
				printf("bench_vktriangle: %d frames at %ux%u, %.1f frames per second, first present after "
				       "%.1f ms\n",
				       presented, extent.width, extent.height, double(presented - 1) / seconds,
				       firstPresentMs);
		}
		SDL_DestroyWindow(window);
		SDL_Quit();
		// Checked after the block has closed, so lines printed during the teardown count too. It
		// does not depend on --validation: whatever reaches the hook fails the run.
		if (PrintedLines > 0)
		{
			fprintf(stderr, "bench_vktriangle: the validation layer printed %d line(s)\n", PrintedLines);
			status = 1;
		}
		return status;
	}
} // namespace

// Exit status 2 is a bad command line, 1 a failed run or a printed line, 0 success.
int main(int argc, char **argv)
{
	int frames = 300, width = 1280, height = 720;
	bool validation = false, phases = false;
	for (int i = 1; i < argc; i++)
	{
		// An option given last without its value fails the second test and ends in the usage
		// message.
		if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
			frames = atoi(argv[++i]);
		else if (strcmp(argv[i], "--width") == 0 && i + 1 < argc)
			width = atoi(argv[++i]);
		else if (strcmp(argv[i], "--height") == 0 && i + 1 < argc)
			height = atoi(argv[++i]);
		else if (strcmp(argv[i], "--validation") == 0)
			validation = true;
		else if (strcmp(argv[i], "--phases") == 0)
			phases = true;
		else
		{
			fprintf(stderr, "usage: %s [--frames N] [--validation] [--phases] [--width W] [--height H]\n",
			        argv[0]);
			return 2;
		}
	}
	// atoi gives 0 for text that is not a number, so this check rejects that as well.
	if (frames < 1 || width < 1 || height < 1)
	{
		fprintf(stderr, "frames, width and height must be positive\n");
		return 2;
	}
	// Set before Run so that messages from creating the instance are already counted.
	VulkanPrintLog = CountLine;
	try
	{
		return Run(frames, validation, width, height, phases);
	}
	catch (const CVulkanError &error)
	{
		// Unwinding has joined the compiler thread by the time this runs.
		fprintf(stderr, "bench_vktriangle: %s\n", error.what());
		return 1;
	}
}
