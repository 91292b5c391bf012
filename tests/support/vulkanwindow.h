// An SDL window with a Vulkan surface on it, the device and swap chain of the wrapper, one frame
// loop (acquire, record, submit, present) and the X server's copy of the window's pixels
// (XGetImage), which tests compare with what they drew. Needs a display: run-with-display.sh.
#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <SDL2/SDL_vulkan.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "vulkan/vulkanbuilders.h"
#include "vulkan/vulkancommands.h"
#include "vulkan/vulkanswapchain.h"

namespace VulkanWindow
{
	class FWindow
	{
	public:
		FWindow(int width, int height, bool debugLayer = true)
		{
			if (SDL_Init(SDL_INIT_VIDEO) != 0)
				throw std::runtime_error(std::string("SDL_Init: ") + SDL_GetError());
			Window = SDL_CreateWindow("Tarvex Vulkan test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
			                          width, height, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
			if (Window == nullptr)
				throw std::runtime_error(std::string("SDL_CreateWindow: ") + SDL_GetError());
			// The first call only yields the count, the second fills the array. The instance needs
			// these extensions before SDL can make a surface on it.
			unsigned int count = 0;
			SDL_Vulkan_GetInstanceExtensions(Window, &count, nullptr);
			std::vector<const char *> names(count);
			SDL_Vulkan_GetInstanceExtensions(Window, &count, names.data());
			VulkanInstanceBuilder builder;
			builder.DebugLayer(debugLayer);
			for (const char *name : names)
				builder.RequireExtension(name);
			Instance = builder.Create();
			VkSurfaceKHR surface = VK_NULL_HANDLE;
			if (!SDL_Vulkan_CreateSurface(Window, Instance->Instance, &surface))
				throw std::runtime_error(std::string("SDL_Vulkan_CreateSurface: ") + SDL_GetError());
			Surface = std::make_shared<VulkanSurface>(Instance, surface);
			Device = VulkanDeviceBuilder().Surface(Surface).Create(Instance);
			SwapChain = VulkanSwapChainBuilder().Create(Device.get());
			CommandPool = CommandPoolBuilder().DebugName("Window.CommandPool").Create(Device.get());
			ImageAvailable = SemaphoreBuilder().DebugName("Window.ImageAvailable").Create(Device.get());
			RenderFinished = SemaphoreBuilder().DebugName("Window.RenderFinished").Create(Device.get());
			FrameFence = FenceBuilder().DebugName("Window.FrameFence").Create(Device.get());
			Pump();
		}
		~FWindow()
		{
			// The GPU must be idle before anything it uses is destroyed. The explicit resets run
			// from dependants to what they depend on, because members would otherwise be released
			// only after this body, when the window under the surface is already gone.
			if (Device) vkDeviceWaitIdle(Device->Device);
			FrameFence.reset();
			RenderFinished.reset();
			ImageAvailable.reset();
			CommandPool.reset();
			SwapChain.reset();
			Device.reset();
			Surface.reset();
			Instance.reset();
			SDL_DestroyWindow(Window);
			SDL_Quit();
		}

		void Pump()
		{
			SDL_Event event;
			while (SDL_PollEvent(&event))
			{
			}
		}

		// One frame: acquire, record into the image's command buffer, submit, present, wait.
		// False when no image was acquired.
		bool Frame(const std::function<void(VulkanCommandBuffer *, int imageIndex)> &record)
		{
			// A negative index ends the frame before anything is recorded or submitted, so the
			// fence stays unsignalled for the next call.
			int index = SwapChain->AcquireImage(ImageAvailable.get());
			if (index < 0) return false;
			auto cmd = CommandPool->CreateBuffer();
			cmd->Begin();
			record(cmd.get(), index);
			cmd->End();
			// The wait stage equals the source stage of the render passes' external dependency, so
			// the image's layout change cannot start before the image is acquired.
			QueueSubmit()
			    .AddCommandBuffer(cmd.get())
			    .AddWait(VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, ImageAvailable.get())
			    .AddSignal(RenderFinished.get())
			    .Execute(Device.get(), FrameFence.get());
			SwapChain->QueuePresent(index, RenderFinished.get());
			// The command buffer dies at the end of this function, so the GPU has to be done with
			// it first. The fence is then reset because a submission needs an unsignalled one.
			vkWaitForFences(Device->Device, 1, &FrameFence->handle, VK_TRUE, UINT64_MAX);
			vkResetFences(Device->Device, 1, &FrameFence->handle);
			return true;
		}

		// The window's pixels as the X server holds them, 0xRRGGBB each.
		std::vector<uint32_t> ServerPixels(int width, int height)
		{
			SDL_SysWMinfo info;
			// SDL requires the caller to fill in the version before it writes the structure.
			SDL_VERSION(&info.version);
			std::vector<uint32_t> pixels;
			// On a video driver other than X11 the result is empty, as it is when the image cannot
			// be fetched.
			if (!SDL_GetWindowWMInfo(Window, &info) || info.subsystem != SDL_SYSWM_X11) return pixels;
			Display *display = info.info.x11.display;
			// Sends the pending requests and waits until the server has handled them; False keeps
			// the queued events.
			XSync(display, False);
			XImage *image = XGetImage(display, info.info.x11.window, 0, 0, unsigned(width), unsigned(height),
			                          AllPlanes, ZPixmap);
			if (image == nullptr) return pixels;
			pixels.resize(size_t(width) * size_t(height));
			for (int y = 0; y < height; y++)
			{
				// The mask drops the byte above the colour: 0xff204060 becomes 0x204060.
				for (int x = 0; x < width; x++)
					pixels[size_t(y) * size_t(width) + size_t(x)] =
					    uint32_t(XGetPixel(image, x, y)) & 0xffffff;
			}
			XDestroyImage(image);
			return pixels;
		}

		// Polls the server until the pixels pass the check: up to fifteen seconds, which only a failing
		// check waits out, since a loaded machine can hold the server's copy back for seconds.
		bool WaitForPixels(int width, int height,
		                   const std::function<bool(const std::vector<uint32_t> &)> &check)
		{
			auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
			do
			{
				Pump();
				// The check runs at least once and perhaps many times. It can be handed an empty
				// vector, so it must test the size before it indexes.
				if (check(ServerPixels(width, height))) return true;
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
			} while (std::chrono::steady_clock::now() < until);
			return false;
		}

		SDL_Window *Window = nullptr;
		std::shared_ptr<VulkanInstance> Instance;
		std::shared_ptr<VulkanSurface> Surface;
		std::shared_ptr<VulkanDevice> Device;
		std::shared_ptr<VulkanSwapChain> SwapChain;
		std::unique_ptr<VulkanCommandPool> CommandPool;
		std::unique_ptr<VulkanSemaphore> ImageAvailable, RenderFinished;
		std::unique_ptr<VulkanFence> FrameFence;
	};

	// A render pass that clears the swap-chain image and leaves it for presenting.
	inline std::unique_ptr<VulkanRenderPass> ClearPass(VulkanDevice *device, VkFormat format)
	{
		// The starting layout UNDEFINED suits an image in its first frame as well as one presented
		// before. The clear happens through the load operation, so no pipeline is needed.
		return RenderPassBuilder()
		    .AddAttachment(format, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR,
		                   VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED,
		                   VK_IMAGE_LAYOUT_PRESENT_SRC_KHR)
		    .AddSubpass()
		    .AddColorAttachmentRef(0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
		    .AddExternalSubpassDependency(VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
		                                  VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0,
		                                  VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT)
		    .DebugName("Window.ClearPass")
		    .Create(device);
	}

	inline void RecordClear(VulkanCommandBuffer *cmd, VulkanRenderPass *pass, VulkanFramebuffer *framebuffer,
	                        VkExtent2D extent, uint32_t rgb)
	{
		VkClearValue clear = {};
		// For 0x204060 the channels are 32, 64 and 96, each divided by 255.
		clear.color.float32[0] = float((rgb >> 16) & 0xff) / 255.0f;
		clear.color.float32[1] = float((rgb >> 8) & 0xff) / 255.0f;
		clear.color.float32[2] = float(rgb & 0xff) / 255.0f;
		clear.color.float32[3] = 1.0f;
		auto begin = MakeVkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
		begin.renderPass = pass->handle;
		begin.framebuffer = framebuffer->handle;
		begin.renderArea.extent = extent;
		begin.clearValueCount = 1;
		begin.pClearValues = &clear;
		// Beginning and ending the pass is enough, since the clear and the store belong to the
		// pass itself. The pass must therefore load with a clear, as ClearPass does.
		cmd->beginRenderPass(begin);
		cmd->endRenderPass();
	}
} // namespace VulkanWindow
