// The window's swap chain: chooses the surface format, the present mode, the extent and the image
// count, (re)creates the VkSwapchainKHR with an image and a view per image, acquires and
// presents. Conditions that only need a new swap chain set Lost; it never re-creates itself.
#pragma once

#include <memory>
#include <vector>

#include "vulkan/vulkanobjects.h"

struct VulkanSurfaceCapabilities
{
	VkSurfaceCapabilitiesKHR Capabilities = {};
	bool FullScreenExclusiveSupported = false;
	std::vector<VkPresentModeKHR> PresentModes;
	std::vector<VkSurfaceFormatKHR> Formats;
};

class VulkanSwapChain
{
public:
	explicit VulkanSwapChain(VulkanDevice *device);
	~VulkanSwapChain();
	VulkanSwapChain(const VulkanSwapChain &) = delete;
	VulkanSwapChain &operator=(const VulkanSwapChain &) = delete;

	void Create(int width, int height, int imageCount, bool vsync, bool hdr, bool exclusiveFullscreen);
	bool Lost() const { return lost; }

	VkExtent2D ActualExtent() const { return actualExtent; }
	VkSurfaceFormatKHR Format() const { return format; }
	VkPresentModeKHR PresentMode() const { return presentMode; }
	VkSwapchainKHR Swapchain() const { return swapchain; }
	// Whether the images can be written by transfers (copies) as well as drawn into.
	bool TransferTarget() const { return transferTarget; }
	// Whether they can be read by transfers as well.
	bool TransferSource() const { return transferSource; }

	int ImageCount() const { return int(images.size()); }
	VulkanImage *GetImage(int index) { return images[size_t(index)].get(); }
	VulkanImageView *GetImageView(int index) { return views[size_t(index)].get(); }

	// The index of the acquired image, -1 when none was (always without Vulkan while lost).
	int AcquireImage(VulkanSemaphore *semaphore = nullptr, VulkanFence *fence = nullptr);
	void QueuePresent(int imageIndex, VulkanSemaphore *semaphore = nullptr);

	// The choices, over any capabilities.
	static VkSurfaceFormatKHR SelectFormat(const VulkanSurfaceCapabilities &caps, bool hdr);
	static VkPresentModeKHR SelectPresentMode(const VulkanSurfaceCapabilities &caps, bool vsync,
	                                          bool exclusiveFullscreen);
	static uint32_t SelectImageCount(const VkSurfaceCapabilitiesKHR &caps, int imageCount);

private:
	bool CreateSwapchain(int width, int height, int imageCount, bool vsync, bool hdr,
	                     bool exclusiveFullscreen);
	VulkanSurfaceCapabilities GetSurfaceCapabilities(bool exclusiveFullscreen);

	VulkanDevice *device = nullptr;
	bool lost = true;
	VkExtent2D actualExtent = {};
	VkSwapchainKHR swapchain = VK_NULL_HANDLE;
	VkSurfaceFormatKHR format = {};
	VkPresentModeKHR presentMode = VK_PRESENT_MODE_FIFO_KHR;
	bool transferTarget = false;
	bool transferSource = false;
	std::vector<std::unique_ptr<VulkanImage>> images;
	std::vector<std::unique_ptr<VulkanImageView>> views;
};

class VulkanSwapChainBuilder
{
public:
	// A swap chain with no VkSwapchainKHR yet, lost, so the first action is Create.
	std::shared_ptr<VulkanSwapChain> Create(VulkanDevice *device);
};
