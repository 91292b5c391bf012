// The swap chain on an SDL window under the test's own X server: presented pictures read back
// from the server, a resize, a triangle checked against the test's rasteriser, and the lost and
// failure paths with results injected into the entry points volk loaded.
#include <gtest/gtest.h>

#include <cstring>

#include "vulkan/vulkanerror.h"
#include "vulkantest.h"
#include "vulkantriangle.h"
#include "vulkanwindow.h"

namespace
{
	// The wrappers below are lambdas without captures, so this global is how a test steers them
	// and reads what they saw. SetUp resets it for each test.
	struct FRecord
	{
		// OldChains takes the oldSwapchain of each creation call, Destroyed each handle given to
		// the destroy call, both in call order.
		std::vector<VkSwapchainKHR> OldChains, Destroyed;
		size_t QueueCreateInfos = 0;
		bool ZeroExtent = false;
		int Acquires = 0;
		bool InjectAcquire = false, InjectPresent = false;
		// Returned by whichever call has its inject flag set; ignored while both flags are off.
		VkResult Injected = VK_SUCCESS;
	};
	FRecord Record;
	PFN_vkCreateSwapchainKHR RealCreateSwapchain;
	PFN_vkDestroySwapchainKHR RealDestroySwapchain;
	PFN_vkAcquireNextImageKHR RealAcquire;
	PFN_vkQueuePresentKHR RealPresent;
	PFN_vkCreateDevice RealCreateDevice;
	PFN_vkGetPhysicalDeviceSurfaceCapabilities2KHR RealCapabilities2;

	void WrapInstance(VkInstance)
	{
		// vkCreateDevice has to be wrapped at the instance stage, since the device hook runs when
		// the device already exists.
		RealCreateDevice = vkCreateDevice;
		vkCreateDevice = [](VkPhysicalDevice physicalDevice, const VkDeviceCreateInfo *info,
		                    const VkAllocationCallbacks *callbacks, VkDevice *device)
		{
			Record.QueueCreateInfos = info->queueCreateInfoCount;
			return RealCreateDevice(physicalDevice, info, callbacks, device);
		};
		RealCapabilities2 = vkGetPhysicalDeviceSurfaceCapabilities2KHR;
		vkGetPhysicalDeviceSurfaceCapabilities2KHR = [](VkPhysicalDevice physicalDevice,
		                                                const VkPhysicalDeviceSurfaceInfo2KHR *info,
		                                                VkSurfaceCapabilities2KHR *caps)
		{
			// The real call fills the structure first; overwriting the limits before it would be
			// undone. Only the minimum and maximum change, so a wanted size of 64 clamped to the
			// range 0 to 0 becomes 0.
			VkResult result = RealCapabilities2(physicalDevice, info, caps);
			if (Record.ZeroExtent)
			{
				// A minimised window.
				caps->surfaceCapabilities.minImageExtent = {0, 0};
				caps->surfaceCapabilities.maxImageExtent = {0, 0};
			}
			return result;
		};
	}

	void WrapDevice(VkDevice)
	{
		RealCreateSwapchain = vkCreateSwapchainKHR;
		vkCreateSwapchainKHR = [](VkDevice device, const VkSwapchainCreateInfoKHR *info,
		                          const VkAllocationCallbacks *callbacks, VkSwapchainKHR *swapchain)
		{
			Record.OldChains.push_back(info->oldSwapchain);
			return RealCreateSwapchain(device, info, callbacks, swapchain);
		};
		RealDestroySwapchain = vkDestroySwapchainKHR;
		vkDestroySwapchainKHR =
		    [](VkDevice device, VkSwapchainKHR swapchain, const VkAllocationCallbacks *callbacks)
		{
			// The handle is noted before it is destroyed. Later it is just compared and never
			// passed to Vulkan again.
			Record.Destroyed.push_back(swapchain);
			RealDestroySwapchain(device, swapchain, callbacks);
		};
		RealAcquire = vkAcquireNextImageKHR;
		vkAcquireNextImageKHR = [](VkDevice device, VkSwapchainKHR swapchain, uint64_t timeout,
		                           VkSemaphore semaphore, VkFence fence, uint32_t *index)
		{
			Record.Acquires++;
			// An injected result skips the real call: no image is acquired and no semaphore is
			// signalled. The index is set to 0 even for errors, so a -1 seen by the test must come
			// from the way the result is handled.
			if (Record.InjectAcquire)
			{
				*index = 0;
				return Record.Injected;
			}
			return RealAcquire(device, swapchain, timeout, semaphore, fence, index);
		};
		RealPresent = vkQueuePresentKHR;
		vkQueuePresentKHR = [](VkQueue queue, const VkPresentInfoKHR *info)
		{
			// Nothing reaches the queue on this path, so the image index passed in need not belong
			// to an acquired image.
			if (Record.InjectPresent) return Record.Injected;
			return RealPresent(queue, info);
		};
	}

	class SwapChainOnX11 : public VulkanTest::DeviceTest
	{
	protected:
		void SetUp() override
		{
			// Run by hand without a display, the program skips its tests as the other window
			// programs do; ctest runs it under its own X server.
			if (getenv("DISPLAY") == nullptr)
				GTEST_SKIP() << "no display: run under tests/support/run-with-display.sh";
			DeviceTest::SetUp();
			Record = {};
			// The hooks must be in place before a test body builds its FWindow, because that
			// creates the device whose calls are recorded.
			VulkanEntryHooks.AfterInstance = WrapInstance;
			VulkanEntryHooks.AfterDevice = WrapDevice;
		}
		void TearDown() override
		{
			VulkanEntryHooks = {};
			DeviceTest::TearDown();
		}

		// Turns both outcomes into a string, so that one table column can hold either: empty when
		// the action returns, the text when it throws a CVulkanError. Other exception types pass
		// through and fail the test.
		std::string ErrorOf(const std::function<void()> &action)
		{
			try
			{
				action();
			}
			catch (const CVulkanError &error)
			{
				return error.what();
			}
			return "";
		}
	};

	// The size is compared first, so a picture still at the old window size is a mismatch. For 160
	// by 120 exactly 19200 pixels must be there, each equal in all 32 bits; the top byte must
	// therefore be zero.
	bool AllPixels(const std::vector<uint32_t> &pixels, size_t count, uint32_t rgb)
	{
		if (pixels.size() != count) return false;
		for (uint32_t p : pixels)
		{
			if (p != rgb) return false;
		}
		return true;
	}

	TEST_F(SwapChainOnX11, EachPresentedColourReachesTheServerAndAResizeMakesANewChain)
	{
		VulkanWindow::FWindow window(160, 120);
		// Graphics and present share family 0, and Vulkan wants each family named once in the
		// queue infos. Two entries here would make the device creation invalid.
		EXPECT_EQ(Record.QueueCreateInfos, 1u);
		EXPECT_EQ(window.Device->GraphicsFamily, 0);
		EXPECT_EQ(window.Device->PresentFamily, 0);
		EXPECT_EQ(window.Device->GraphicsQueue, window.Device->PresentQueue);

		auto swapChain = window.SwapChain;
		// The window comes with a chain object that has no images yet. It counts as lost until
		// Create succeeds, so each test calls Create itself.
		EXPECT_TRUE(swapChain->Lost());
		swapChain->Create(160, 120, 2, false, false, false);
		ASSERT_FALSE(swapChain->Lost());
		EXPECT_EQ(swapChain->ActualExtent().width, 160u);
		EXPECT_EQ(swapChain->ActualExtent().height, 120u);
		EXPECT_EQ(swapChain->Format().format, VK_FORMAT_B8G8R8A8_UNORM);
		// The driver may make more images than asked for, so the framebuffers below are counted by
		// ImageCount().
		EXPECT_GE(swapChain->ImageCount(), 2);

		auto pass = VulkanWindow::ClearPass(window.Device.get(), swapChain->Format().format);
		// The lambda reads the views and the extent when it is called, so the same one serves
		// again after the resize.
		auto framebuffers = [&]
		{
			std::vector<std::unique_ptr<VulkanFramebuffer>> list;
			for (int i = 0; i < swapChain->ImageCount(); i++)
				list.push_back(
				    FramebufferBuilder()
				        .RenderPass(pass.get())
				        .AddAttachment(swapChain->GetImageView(i))
				        .Size(int(swapChain->ActualExtent().width), int(swapChain->ActualExtent().height))
				        .Create(window.Device.get()));
			return list;
		};
		auto targets = framebuffers();
		// The three bytes of 0x2040c0 all differ, so swapped red and blue would show as 0xc04020.
		for (uint32_t rgb : {0xff0000u, 0x00ff00u, 0x2040c0u})
		{
			ASSERT_TRUE(window.Frame(
			    [&](VulkanCommandBuffer *cmd, int index)
			    {
				    // The framebuffer must be picked by the image index handed in, as images need
				    // not come in a fixed order.
				    VulkanWindow::RecordClear(cmd, pass.get(), targets[size_t(index)].get(),
				                              swapChain->ActualExtent(), rgb);
			    }));
			EXPECT_TRUE(window.WaitForPixels(
			    160, 120, [&](const auto &pixels) { return AllPixels(pixels, 160 * 120, rgb); }))
			    << std::hex << rgb;
		}

		// Create replaces the handle, so the old one is kept for the comparison with the recorded
		// calls.
		VkSwapchainKHR old = swapChain->Swapchain();
		SDL_SetWindowSize(window.Window, 800, 600);
		window.Pump();
		int w = 0, h = 0;
		// The X server handles the resize in its own time. The loop pumps events until both sides
		// match, for at most 100 rounds of 10 ms, about a second.
		for (int i = 0; i < 100 && (w != 800 || h != 600); i++)
		{
			SDL_Delay(10);
			window.Pump();
			SDL_GetWindowSize(window.Window, &w, &h);
		}
		// The framebuffers hold views of the old chain's images and have to go before Create
		// replaces that chain.
		targets.clear();
		// Drops the entry of the first Create, so that the list holds the resize alone. Destroyed
		// is not cleared, so its check below also proves that no chain was destroyed earlier in
		// this test.
		Record.OldChains.clear();
		swapChain->Create(800, 600, 2, false, false, false);
		ASSERT_FALSE(swapChain->Lost());
		EXPECT_EQ(swapChain->ActualExtent().width, 800u);
		EXPECT_EQ(swapChain->ActualExtent().height, 600u);
		// The old chain must be handed over as oldSwapchain and then destroyed once.
		EXPECT_EQ(Record.OldChains, std::vector<VkSwapchainKHR>{old});
		EXPECT_EQ(Record.Destroyed, std::vector<VkSwapchainKHR>{old});
		targets = framebuffers();
		ASSERT_TRUE(window.Frame(
		    [&](VulkanCommandBuffer *cmd, int index)
		    {
			    VulkanWindow::RecordClear(cmd, pass.get(), targets[size_t(index)].get(),
			                              swapChain->ActualExtent(), 0x805020u);
		    }));
		EXPECT_TRUE(window.WaitForPixels(
		    800, 600, [&](const auto &pixels) { return AllPixels(pixels, 800 * 600, 0x805020u); }));
	}

	TEST_F(SwapChainOnX11, ATrianglePresentedMatchesTheReferenceRasteriser)
	{
		const int width = 96, height = 64;
		VulkanWindow::FWindow window(width, height);
		window.SwapChain->Create(width, height, 2, false, false, false);
		ASSERT_FALSE(window.SwapChain->Lost());
		// The picture goes to the screen, so the scene has to leave its image in the layout that
		// presenting requires.
		VulkanTriangle::FScene scene(window.Device.get(), window.SwapChain->Format().format, width, height,
		                             VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
		std::vector<std::unique_ptr<VulkanFramebuffer>> targets;
		for (int i = 0; i < window.SwapChain->ImageCount(); i++)
			targets.push_back(scene.Framebuffer(window.SwapChain->GetImageView(i)));
		ASSERT_TRUE(window.Frame([&](VulkanCommandBuffer *cmd, int index)
		                         { scene.Record(cmd, targets[size_t(index)].get()); }));

		std::vector<uint8_t> expected =
		    VulkanTriangle::Reference(width, height, VulkanTriangle::Vertices(width, height));
		// Filled by the comparison and printed only if no picture matched. Each failed try
		// overwrites it, so it tells of the last difference found; it stays empty if the size was
		// wrong every time.
		std::string fault;
		bool matched =
		    window.WaitForPixels(width, height,
		                         [&](const std::vector<uint32_t> &pixels)
		                         {
			                         if (pixels.size() != size_t(width * height)) return false;
			                         for (size_t i = 0; i < pixels.size(); i++)
			                         {
				                         const uint8_t *want = &expected[i * 4];
				                         // The server's pixel is split from the top: 0x2040c0
				                         // gives 0x20, 0x40 and 0xc0. The reference has four bytes
				                         // per pixel, of which the first three are compared.
				                         int got[3] = {int(pixels[i] >> 16) & 0xff,
				                                       int(pixels[i] >> 8) & 0xff, int(pixels[i]) & 0xff};
				                         bool wantClear = memcmp(want, VulkanTriangle::ClearBytes, 3) == 0;
				                         bool gotClear = got[0] == VulkanTriangle::ClearBytes[0] &&
				                                         got[1] == VulkanTriangle::ClearBytes[1] &&
				                                         got[2] == VulkanTriangle::ClearBytes[2];
				                         // Coverage has to match exactly. The tolerance below
				                         // would otherwise let a pixel pass that is covered in one
				                         // picture and clear in the other, if its colour were
				                         // within 1 of the clear colour.
				                         if (wantClear != gotClear)
				                         {
					                         fault = "coverage differs at pixel " + std::to_string(i);
					                         return false;
				                         }
				                         for (int c = 0; c < 3; c++)
				                         {
					                         // One step per channel is allowed for rounding in the
					                         // interpolation: 127 against 128 passes, 126 against
					                         // 128 does not.
					                         if (std::abs(got[c] - int(want[c])) > 1)
					                         {
						                         fault = "colour differs at pixel " + std::to_string(i);
						                         return false;
					                         }
				                         }
			                         }
			                         return true;
		                         });
		EXPECT_TRUE(matched) << fault;
	}

	TEST_F(SwapChainOnX11, AZeroExtentLeavesItLostAndAcquireCallsNoVulkan)
	{
		VulkanWindow::FWindow window(64, 64);
		// Set after the window exists and before Create, which asks for the surface limits.
		Record.ZeroExtent = true;
		window.SwapChain->Create(64, 64, 2, false, false, false);
		EXPECT_TRUE(window.SwapChain->Lost());
		EXPECT_EQ(window.SwapChain->ImageCount(), 0);
		EXPECT_EQ(window.SwapChain->Swapchain(), VK_NULL_HANDLE);
		Record.Acquires = 0;
		// Without a swapchain handle there is nothing valid to pass to Vulkan, so -1 must come
		// back before the entry point is reached. The counter shows that it was not called.
		EXPECT_EQ(window.SwapChain->AcquireImage(window.ImageAvailable.get()), -1);
		EXPECT_EQ(Record.Acquires, 0);
		// The state is not final: once the limits are real again, the same object can be created
		// anew.
		Record.ZeroExtent = false;
		window.SwapChain->Create(64, 64, 2, false, false, false);
		EXPECT_FALSE(window.SwapChain->Lost());
	}

	TEST_F(SwapChainOnX11, InjectedAcquireAndPresentResultsGiveTheirFlagOrText)
	{
		VulkanWindow::FWindow window(64, 64);
		auto swapChain = window.SwapChain;
		struct AcquireCase
		{
			VkResult result;
			int index;
			bool lost;
			const char *error;
		};
		// Only an out-of-date chain becomes lost here. A lost surface throws on acquire, whereas
		// the present table below expects it to set the flag without throwing. Timeout and not
		// ready give -1 and leave the chain usable.
		const AcquireCase acquires[] = {
		    {VK_SUCCESS, 0, false, ""},
		    {VK_SUBOPTIMAL_KHR, 0, false, ""},
		    {VK_TIMEOUT, -1, false, ""},
		    {VK_NOT_READY, -1, false, ""},
		    {VK_ERROR_OUT_OF_DATE_KHR, -1, true, ""},
		    {VK_ERROR_SURFACE_LOST_KHR, -1, false, "Failed to acquire next image!"},
		    {VK_ERROR_OUT_OF_DEVICE_MEMORY, -1, false, "Failed to acquire next image!"},
		    {VK_ERROR_DEVICE_LOST, -1, false, "Failed to acquire next image!"},
		};
		for (const AcquireCase &c : acquires)
		{
			// A fresh chain for each row clears the lost flag that the out-of-date row leaves
			// behind.
			swapChain->Create(64, 64, 2, false, false, false);
			ASSERT_FALSE(swapChain->Lost());
			Record.InjectAcquire = true;
			Record.Injected = c.result;
			// Neither 0 nor -1, so a call that returned without giving an index could not pass by
			// chance.
			int index = -2;
			EXPECT_EQ(ErrorOf([&] { index = swapChain->AcquireImage(); }), c.error) << c.result;
			// When the call throws, index is never assigned and stays -2, so it is compared only
			// in rows without an error text.
			if (*c.error == 0)
			{
				EXPECT_EQ(index, c.index) << c.result;
			}
			EXPECT_EQ(swapChain->Lost(), c.lost) << c.result;
			Record.InjectAcquire = false;
		}
		struct PresentCase
		{
			VkResult result;
			bool lost;
			const char *error;
		};
		// Both memory errors share one text, device lost has its own, and a result without a
		// special case, here -13, gets the bare message. None of the rows that throw marks the
		// chain as lost.
		const PresentCase presents[] = {
		    {VK_SUCCESS, false, ""},
		    {VK_SUBOPTIMAL_KHR, false, ""},
		    {VK_ERROR_OUT_OF_DATE_KHR, true, ""},
		    {VK_ERROR_SURFACE_LOST_KHR, true, ""},
		    {VK_ERROR_OUT_OF_HOST_MEMORY, false, "vkQueuePresentKHR failed: out of memory"},
		    {VK_ERROR_OUT_OF_DEVICE_MEMORY, false, "vkQueuePresentKHR failed: out of memory"},
		    {VK_ERROR_DEVICE_LOST, false, "vkQueuePresentKHR failed: device lost"},
		    {VkResult(-13), false, "vkQueuePresentKHR failed"},
		};
		for (const PresentCase &c : presents)
		{
			swapChain->Create(64, 64, 2, false, false, false);
			ASSERT_FALSE(swapChain->Lost());
			// The flag must be on before QueuePresent, because image 0 was never acquired from
			// this chain and a real present of it would be invalid.
			Record.InjectPresent = true;
			Record.Injected = c.result;
			EXPECT_EQ(ErrorOf([&] { swapChain->QueuePresent(0); }), c.error) << c.result;
			EXPECT_EQ(swapChain->Lost(), c.lost) << c.result;
			Record.InjectPresent = false;
		}
	}
} // namespace
