// The swap chain's choices of format, present mode and image count, as tables over made-up
// capabilities.
#include <gtest/gtest.h>

#include "vulkan/vulkanerror.h"
#include "vulkan/vulkanswapchain.h"

namespace
{
	// As the only entry in a surface's list, this means that the surface has no preference, so the
	// choice must be a real format and not this entry.
	const VkSurfaceFormatKHR Undefined = {VK_FORMAT_UNDEFINED, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
	const VkSurfaceFormatKHR Bgra = {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
	const VkSurfaceFormatKHR Rgba = {VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
	const VkSurfaceFormatKHR Hdr = {VK_FORMAT_R16G16B16A16_SFLOAT, VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT};
	// Shares its format with Hdr but not its colour space, which shows that the HDR match needs
	// both fields.
	const VkSurfaceFormatKHR HdrOtherSpace = {VK_FORMAT_R16G16B16A16_SFLOAT,
	                                          VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};

	// The Vulkan struct has no equality operator, so both fields are compared by hand.
	bool Same(VkSurfaceFormatKHR a, VkSurfaceFormatKHR b)
	{
		return a.format == b.format && a.colorSpace == b.colorSpace;
	}

	TEST(SwapChainChoice, FormatTable)
	{
		struct Case
		{
			std::vector<VkSurfaceFormatKHR> formats;
			bool hdr;
			VkSurfaceFormatKHR chosen;
		};
		// With hdr on, the exact Hdr pair wins; otherwise Bgra wins wherever it stands in the
		// list, and failing that the first entry. So {Rgba, HdrOtherSpace} gives Rgba even when
		// HDR is wanted.
		const Case cases[] = {
		    {{Undefined}, false, Bgra},
		    {{Undefined}, true, Bgra},
		    {{Rgba, Hdr, Bgra}, true, Hdr},
		    {{Rgba, Hdr, Bgra}, false, Bgra},
		    {{Rgba, HdrOtherSpace, Bgra}, true, Bgra},
		    {{Rgba, HdrOtherSpace}, true, Rgba},
		    {{HdrOtherSpace, Rgba}, false, HdrOtherSpace},
		};
		for (const Case &c : cases)
		{
			VulkanSurfaceCapabilities caps;
			caps.Formats = c.formats;
			// The pointer difference prints the failing row's index.
			EXPECT_TRUE(Same(VulkanSwapChain::SelectFormat(caps, c.hdr), c.chosen)) << &c - cases;
		}
	}

	TEST(SwapChainChoice, AnEmptyFormatListIsAnErrorNotAFirstEntry)
	{
		VulkanSurfaceCapabilities caps;
		try
		{
			// FAIL is reached only if the call returns, and an exception of another type is not
			// caught here but fails the test.
			VulkanSwapChain::SelectFormat(caps, false);
			FAIL() << "no exception";
		}
		catch (const CVulkanError &error)
		{
			EXPECT_STREQ(error.what(), "No surface formats supported");
		}
	}

	TEST(SwapChainChoice, PresentModeTable)
	{
		const VkPresentModeKHR fifo = VK_PRESENT_MODE_FIFO_KHR, relaxed = VK_PRESENT_MODE_FIFO_RELAXED_KHR,
		                       immediate = VK_PRESENT_MODE_IMMEDIATE_KHR,
		                       mailbox = VK_PRESENT_MODE_MAILBOX_KHR;
		struct Case
		{
			std::vector<VkPresentModeKHR> modes;
			bool vsync, exclusive;
			VkPresentModeKHR chosen;
		};
		// With vsync, relaxed FIFO is preferred to plain FIFO. Without it, immediate comes first,
		// and mailbox is taken only when exclusive is set, so {fifo, mailbox} gives fifo in one
		// row and mailbox in the next.
		const Case cases[] = {
		    {{fifo, relaxed, immediate}, true, false, relaxed},
		    {{fifo, immediate}, true, false, fifo},
		    {{fifo, immediate, mailbox}, false, false, immediate},
		    {{fifo, mailbox}, false, false, fifo},
		    {{fifo, mailbox}, false, true, mailbox},
		    {{fifo}, false, true, fifo},
		};
		for (const Case &c : cases)
		{
			VulkanSurfaceCapabilities caps;
			caps.PresentModes = c.modes;
			EXPECT_EQ(VulkanSwapChain::SelectPresentMode(caps, c.vsync, c.exclusive), c.chosen) << &c - cases;
		}
	}

	TEST(SwapChainChoice, ImageCountTable)
	{
		struct Case
		{
			int wanted;
			uint32_t min, max, chosen;
		};
		// The wanted count is raised to the minimum and then held to the maximum, where a maximum
		// of 0 means no limit: 3 with 2 and 0 stays 3, 8 with 1 and 4 becomes 4, and 0 with 3 and
		// 8 becomes 3.
		for (Case c :
		     {Case{3, 2, 0, 3}, Case{3, 2, 2, 2}, Case{1, 2, 0, 2}, Case{8, 1, 4, 4}, Case{0, 3, 8, 3}})
		{
			VkSurfaceCapabilitiesKHR caps = {};
			caps.minImageCount = c.min;
			caps.maxImageCount = c.max;
			EXPECT_EQ(VulkanSwapChain::SelectImageCount(caps, c.wanted), c.chosen)
			    << c.wanted << " " << c.min << " " << c.max;
		}
	}
} // namespace
