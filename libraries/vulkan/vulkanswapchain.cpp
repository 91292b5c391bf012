// The swap chain (vulkanswapchain.h).
#include "vulkan/vulkanswapchain.h"

#include <algorithm>

#include "vulkan/vulkanbuilders.h"
#include "vulkan/vulkanerror.h"

// Keeps a window's presentable images in step with its surface. Create queries what the surface
// offers, picks format, present mode, extent and image count through the static Select methods,
// then builds the VkSwapchainKHR and wraps each of its images with a view. A frame then runs
// AcquireImage, drawing, and QueuePresent with the index acquired. Both of these report an
// outdated swap chain through the shared lost flag, after which AcquireImage returns -1 until the
// owner calls Create again. The builder hands out an object in that lost state, so Create has to
// come first.
std::shared_ptr<VulkanSwapChain> VulkanSwapChainBuilder::Create(VulkanDevice *device)
{
	return std::make_shared<VulkanSwapChain>(device);
}

VulkanSwapChain::VulkanSwapChain(VulkanDevice *device) : device(device) {}

// Views refer to images and the images belong to the swap chain, so they go in that order. Nothing
// here waits for the GPU; Vulkan requires that work on the images has finished by now.
VulkanSwapChain::~VulkanSwapChain()
{
	views.clear();
	images.clear();
	if (swapchain != VK_NULL_HANDLE) vkDestroySwapchainKHR(device->Device, swapchain, nullptr);
}

// Also serves to rebuild after a resize or a loss. Old views and images are dropped first because
// CreateSwapchain destroys the swap chain that owns their VkImages, so pointers from GetImage and
// GetImageView do not survive this call.
void VulkanSwapChain::Create(int width, int height, int imageCount, bool vsync, bool hdr,
                             bool exclusiveFullscreen)
{
	views.clear();
	images.clear();

	CreateSwapchain(width, height, imageCount, vsync, hdr, exclusiveFullscreen);
	// CreateSwapchain leaves lost set when it fails, which is the cue to try once more without
	// exclusive fullscreen.
	if (exclusiveFullscreen && lost) CreateSwapchain(width, height, imageCount, vsync, hdr, false);

	// Still no swap chain, for example with a zero-sized surface: the lists stay empty and lost
	// stays set.
	if (swapchain == VK_NULL_HANDLE) return;
	// The usual Vulkan pair of calls: the first yields the count, the second fills the array. The
	// driver may create more images than were asked for, so the count is read back instead of
	// assumed.
	uint32_t count = 0;
	VkResult result = vkGetSwapchainImagesKHR(device->Device, swapchain, &count, nullptr);
	if (result != VK_SUCCESS) VulkanError("vkGetSwapchainImagesKHR failed");
	std::vector<VkImage> handles(count);
	result = vkGetSwapchainImagesKHR(device->Device, swapchain, &count, handles.data());
	if (result != VK_SUCCESS) VulkanError("vkGetSwapchainImagesKHR failed (2)");
	handles.resize(count);
	for (VkImage handle : handles)
	{
		auto image = std::make_unique<VulkanImage>(device, handle, nullptr, int(actualExtent.width),
		                                           int(actualExtent.height), 1, 1);
		auto view = ImageViewBuilder()
		                .Type(VK_IMAGE_VIEW_TYPE_2D)
		                .Image(image.get(), format.format)
		                .DebugName("SwapchainImageView")
		                .Create(device);
		// Both lists grow together in driver order, so the index from AcquireImage fits GetImage
		// and GetImageView alike.
		images.push_back(std::move(image));
		views.push_back(std::move(view));
	}
}

// Falls from the wished pair to the common one to whatever comes first. With hdr set but no linear
// extended sRGB float format on offer, the result is the ordinary BGRA8 pair, so callers must look
// at Format() to learn whether HDR was granted.
VkSurfaceFormatKHR VulkanSwapChain::SelectFormat(const VulkanSurfaceCapabilities &caps, bool hdr)
{
	if (caps.Formats.empty()) VulkanError("No surface formats supported");
	// A single VK_FORMAT_UNDEFINED entry means the surface has no preference, and it cannot itself
	// be used as an image format.
	if (caps.Formats.size() == 1 && caps.Formats[0].format == VK_FORMAT_UNDEFINED)
		return {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
	if (hdr)
	{
		for (const VkSurfaceFormatKHR &f : caps.Formats)
		{
			if (f.format == VK_FORMAT_R16G16B16A16_SFLOAT &&
			    f.colorSpace == VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT)
				return f;
		}
	}
	for (const VkSurfaceFormatKHR &f : caps.Formats)
	{
		if (f.format == VK_FORMAT_B8G8R8A8_UNORM && f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)
			return f;
	}
	return caps.Formats[0];
}

// FIFO is the one mode Vulkan guarantees, so it ends both paths without a check. Relaxed FIFO
// still waits for the vertical blank but shows a late frame at once. Without vsync, immediate mode
// comes first and mailbox is considered only for exclusive fullscreen.
VkPresentModeKHR VulkanSwapChain::SelectPresentMode(const VulkanSurfaceCapabilities &caps, bool vsync,
                                                    bool exclusiveFullscreen)
{
	auto offers = [&](VkPresentModeKHR mode) {
		return std::find(caps.PresentModes.begin(), caps.PresentModes.end(), mode) != caps.PresentModes.end();
	};
	if (vsync)
		return offers(VK_PRESENT_MODE_FIFO_RELAXED_KHR) ? VK_PRESENT_MODE_FIFO_RELAXED_KHR
		                                                : VK_PRESENT_MODE_FIFO_KHR;
	if (offers(VK_PRESENT_MODE_IMMEDIATE_KHR)) return VK_PRESENT_MODE_IMMEDIATE_KHR;
	if (exclusiveFullscreen && offers(VK_PRESENT_MODE_MAILBOX_KHR)) return VK_PRESENT_MODE_MAILBOX_KHR;
	return VK_PRESENT_MODE_FIFO_KHR;
}

// Clamps the request to the surface limits, where a maxImageCount of 0 means no upper limit. With
// limits 2 to 3, a request of 5 gives 3 and a request of 1 or -4 gives 2.
uint32_t VulkanSwapChain::SelectImageCount(const VkSurfaceCapabilitiesKHR &caps, int imageCount)
{
	uint32_t count = uint32_t(std::max(imageCount, 0));
	if (caps.maxImageCount != 0) count = std::min(count, caps.maxImageCount);
	return std::max(count, caps.minImageCount);
}

// Replaces the swap chain with one for the current surface state. On a false return swapchain is
// null and lost is set; the previous swap chain is gone in either case.
bool VulkanSwapChain::CreateSwapchain(int width, int height, int imageCount, bool vsync, bool hdr,
                                      bool exclusiveFullscreen)
{
	lost = false;
	VulkanSurfaceCapabilities caps = GetSurfaceCapabilities(exclusiveFullscreen);
	if (exclusiveFullscreen && (caps.PresentModes.empty() || !caps.FullScreenExclusiveSupported))
	{
		caps = GetSurfaceCapabilities(false);
		exclusiveFullscreen = false;
	}
	if (caps.PresentModes.empty()) VulkanError("No surface present modes supported");

	presentMode = SelectPresentMode(caps, vsync, exclusiveFullscreen);
	format = SelectFormat(caps, hdr);

	const VkSurfaceCapabilitiesKHR &c = caps.Capabilities;
	// Negative sizes count as 0 before the unsigned cast, which would otherwise turn them huge.
	// The size is then held within the surface limits: 5000 with limits 1 to 4096 becomes 4096.
	actualExtent.width =
	    std::max(c.minImageExtent.width, std::min(uint32_t(std::max(width, 0)), c.maxImageExtent.width));
	actualExtent.height =
	    std::max(c.minImageExtent.height, std::min(uint32_t(std::max(height, 0)), c.maxImageExtent.height));
	// A minimised window can report a zero extent, for which Vulkan allows no swap chain. The
	// object waits in the lost state instead.
	if (actualExtent.width == 0 || actualExtent.height == 0)
	{
		if (swapchain != VK_NULL_HANDLE) vkDestroySwapchainKHR(device->Device, swapchain, nullptr);
		swapchain = VK_NULL_HANDLE;
		lost = true;
		return false;
	}

	auto createInfo = MakeVkStruct<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
	createInfo.surface = device->Surface->Surface;
	createInfo.minImageCount = SelectImageCount(c, imageCount);
	createInfo.imageFormat = format.format;
	createInfo.imageColorSpace = format.colorSpace;
	createInfo.imageExtent = actualExtent;
	createInfo.imageArrayLayers = 1;
	// A picture that needs no drawing on its way can be copied in where the surface allows it.
	// and the parts drawn over it kept for the next such frame where they can be read back.
	transferTarget = (c.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT) != 0;
	transferSource = (c.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0;
	// Drawing is a usage every surface supports; the transfer bits are added only when reported,
	// since asking for an unsupported usage is invalid.
	createInfo.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
	                        (transferTarget ? VK_IMAGE_USAGE_TRANSFER_DST_BIT : 0) |
	                        (transferSource ? VK_IMAGE_USAGE_TRANSFER_SRC_BIT : 0);
	// Concurrent sharing lets two different queue families use the images without ownership
	// transfers. The array must live until vkCreateSwapchainKHR has read it.
	uint32_t families[2] = {uint32_t(device->GraphicsFamily), uint32_t(device->PresentFamily)};
	if (device->GraphicsFamily != device->PresentFamily)
	{
		createInfo.imageSharingMode = VK_SHARING_MODE_CONCURRENT;
		createInfo.queueFamilyIndexCount = 2;
		createInfo.pQueueFamilyIndices = families;
	}
	else
	{
		createInfo.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
	}
	createInfo.preTransform = c.currentTransform;
	createInfo.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
	createInfo.presentMode = presentMode;
	createInfo.clipped = VK_TRUE;
	// Passing the old handle lets the driver reuse its resources. It is retired even if creation
	// fails, so it is destroyed below before the result is looked at.
	createInfo.oldSwapchain = swapchain;

	VkSwapchainKHR oldSwapchain = swapchain;
	VkSwapchainKHR newSwapchain = VK_NULL_HANDLE;
	VkResult result = vkCreateSwapchainKHR(device->Device, &createInfo, nullptr, &newSwapchain);
	if (oldSwapchain != VK_NULL_HANDLE) vkDestroySwapchainKHR(device->Device, oldSwapchain, nullptr);
	if (result != VK_SUCCESS)
	{
		swapchain = VK_NULL_HANDLE;
		lost = true;
		return false;
	}
	swapchain = newSwapchain;
	return true;
}

VulkanSurfaceCapabilities VulkanSwapChain::GetSurfaceCapabilities(bool)
{
	VulkanSurfaceCapabilities caps;
	VkPhysicalDevice physicalDevice = device->PhysicalDevice.Device;
	VkSurfaceKHR surface = device->Surface->Surface;
	bool capabilities2 = device->SupportsExtension(VK_KHR_GET_SURFACE_CAPABILITIES_2_EXTENSION_NAME);
	if (capabilities2)
	{
		auto info = MakeVkStruct<VkPhysicalDeviceSurfaceInfo2KHR>(
		    VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SURFACE_INFO_2_KHR);
		info.surface = surface;
		auto result2 = MakeVkStruct<VkSurfaceCapabilities2KHR>(VK_STRUCTURE_TYPE_SURFACE_CAPABILITIES_2_KHR);
		if (vkGetPhysicalDeviceSurfaceCapabilities2KHR(physicalDevice, &info, &result2) != VK_SUCCESS)
			VulkanError("vkGetPhysicalDeviceSurfaceCapabilities2KHR failed");
		caps.Capabilities = result2.surfaceCapabilities;
	}
	else
	{
		if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physicalDevice, surface, &caps.Capabilities) !=
		    VK_SUCCESS)
			VulkanError("vkGetPhysicalDeviceSurfaceCapabilitiesKHR failed");
	}

	// Count first, then data; the second resize trims the list if fewer entries were written than
	// announced.
	uint32_t count = 0;
	if (vkGetPhysicalDeviceSurfacePresentModesKHR(physicalDevice, surface, &count, nullptr) != VK_SUCCESS)
		VulkanError("vkGetPhysicalDeviceSurfacePresentModesKHR failed");
	if (count > 0)
	{
		caps.PresentModes.resize(count);
		if (vkGetPhysicalDeviceSurfacePresentModesKHR(physicalDevice, surface, &count,
		                                              caps.PresentModes.data()) != VK_SUCCESS)
			VulkanError("vkGetPhysicalDeviceSurfacePresentModesKHR failed");
		caps.PresentModes.resize(count);
	}

	count = 0;
	if (capabilities2)
	{
		auto info = MakeVkStruct<VkPhysicalDeviceSurfaceInfo2KHR>(
		    VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SURFACE_INFO_2_KHR);
		info.surface = surface;
		if (vkGetPhysicalDeviceSurfaceFormats2KHR(physicalDevice, &info, &count, nullptr) != VK_SUCCESS)
			VulkanError("vkGetPhysicalDeviceSurfaceFormats2KHR failed");
		if (count > 0)
		{
			// Each element needs its structure type set before the call, hence the prepared value
			// that is copied into all of them.
			std::vector<VkSurfaceFormat2KHR> formats(
			    count, MakeVkStruct<VkSurfaceFormat2KHR>(VK_STRUCTURE_TYPE_SURFACE_FORMAT_2_KHR));
			if (vkGetPhysicalDeviceSurfaceFormats2KHR(physicalDevice, &info, &count, formats.data()) !=
			    VK_SUCCESS)
				VulkanError("vkGetPhysicalDeviceSurfaceFormats2KHR failed");
			for (uint32_t i = 0; i < count && i < formats.size(); i++)
				caps.Formats.push_back(formats[i].surfaceFormat);
		}
	}
	else
	{
		if (vkGetPhysicalDeviceSurfaceFormatsKHR(physicalDevice, surface, &count, nullptr) != VK_SUCCESS)
			VulkanError("vkGetPhysicalDeviceSurfaceFormatsKHR failed");
		if (count > 0)
		{
			caps.Formats.resize(count);
			if (vkGetPhysicalDeviceSurfaceFormatsKHR(physicalDevice, surface, &count, caps.Formats.data()) !=
			    VK_SUCCESS)
				VulkanError("vkGetPhysicalDeviceSurfaceFormatsKHR failed");
			caps.Formats.resize(count);
		}
	}
	return caps;
}

// Vulkan wants at least one of semaphore and fence, and signals it when the image is really free;
// the index may come back earlier. A -1 with Lost() false means only that no image was ready in
// time, so the same swap chain can be tried again.
int VulkanSwapChain::AcquireImage(VulkanSemaphore *semaphore, VulkanFence *fence)
{
	if (lost) return -1;
	uint32_t imageIndex = 0;
	// The timeout is in nanoseconds, so this waits at most one second.
	VkResult result = vkAcquireNextImageKHR(device->Device, swapchain, 1000000000,
	                                        semaphore != nullptr ? semaphore->handle : VK_NULL_HANDLE,
	                                        fence != nullptr ? fence->handle : VK_NULL_HANDLE, &imageIndex);
	// A suboptimal swap chain still delivers a usable image, so it is not treated as lost.
	if (result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR) return int(imageIndex);
	if (result == VK_NOT_READY || result == VK_TIMEOUT) return -1;
	if (result == VK_ERROR_OUT_OF_DATE_KHR || result == VK_ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT)
	{
		lost = true;
		return -1;
	}
	VulkanError("Failed to acquire next image!");
}

// Expects an index from AcquireImage that has not been presented yet. The semaphore, if given,
// holds presentation back until the drawing that signals it is done.
void VulkanSwapChain::QueuePresent(int imageIndex, VulkanSemaphore *semaphore)
{
	uint32_t index = uint32_t(imageIndex);
	auto presentInfo = MakeVkStruct<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
	if (semaphore != nullptr)
	{
		presentInfo.waitSemaphoreCount = 1;
		presentInfo.pWaitSemaphores = &semaphore->handle;
	}
	presentInfo.swapchainCount = 1;
	presentInfo.pSwapchains = &swapchain;
	presentInfo.pImageIndices = &index;
	VkResult result = vkQueuePresentKHR(device->PresentQueue, &presentInfo);
	if (result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR) return;
	// These need a new swap chain and not an error, so the frame is dropped and the owner finds
	// out through Lost().
	if (result == VK_ERROR_OUT_OF_DATE_KHR || result == VK_ERROR_SURFACE_LOST_KHR ||
	    result == VK_ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT)
	{
		lost = true;
		return;
	}
	if (result == VK_ERROR_OUT_OF_HOST_MEMORY || result == VK_ERROR_OUT_OF_DEVICE_MEMORY)
		VulkanError("vkQueuePresentKHR failed: out of memory");
	if (result == VK_ERROR_DEVICE_LOST) VulkanError("vkQueuePresentKHR failed: device lost");
	VulkanError("vkQueuePresentKHR failed");
}
