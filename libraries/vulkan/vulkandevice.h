// The choice of a physical device (VulkanDeviceBuilder: the filter and the ranking, over the
// instance's records) and the logical device made from it: queues, the memory allocator, a copy
// of the chosen device's properties and features, and debug names while validation is on.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vulkan/memoryallocator.h"
#include "vulkan/vulkaninstance.h"

// A device that meets the minimum requirements, with what would be enabled on it.
struct VulkanCompatibleDevice
{
	const VulkanPhysicalDevice *Device = nullptr;
	int GraphicsFamily = -1;
	int PresentFamily = -1;
	bool GraphicsTimeQueries = false;
	std::set<std::string> EnabledDeviceExtensions;
	VulkanDeviceFeatures EnabledFeatures;
};

// Whether a queue family of a device can present to the surface in question.
using VulkanPresentSupport = std::function<bool(const VulkanPhysicalDevice &device, uint32_t family)>;

// The filter and ranking of FindDevices over any records, real or made up: the devices with every
// required extension, the minimum features, a graphics family and (when presentSupport is given,
// for a surface) a presenting family, best first. Entries point into `devices`.
std::vector<VulkanCompatibleDevice> RankVulkanDevices(const std::vector<VulkanPhysicalDevice> &devices,
                                                      const std::set<std::string> &requiredExtensions,
                                                      const std::set<std::string> &optionalExtensions,
                                                      const VulkanPresentSupport *presentSupport);

class VulkanDevice;

class VulkanDeviceBuilder
{
public:
	VulkanDeviceBuilder();

	VulkanDeviceBuilder &RequireExtension(const std::string &extensionName);
	VulkanDeviceBuilder &OptionalExtension(const std::string &extensionName);
	VulkanDeviceBuilder &OptionalRayQuery();
	VulkanDeviceBuilder &OptionalDescriptorIndexing();
	VulkanDeviceBuilder &Surface(std::shared_ptr<VulkanSurface> surface);
	VulkanDeviceBuilder &SelectDevice(int index);

	std::vector<VulkanCompatibleDevice> FindDevices(const std::shared_ptr<VulkanInstance> &instance);
	std::shared_ptr<VulkanDevice> Create(std::shared_ptr<VulkanInstance> instance);

private:
	std::set<std::string> requiredDeviceExtensions;
	std::set<std::string> optionalDeviceExtensions;
	std::shared_ptr<VulkanSurface> surface;
	int deviceIndex = 0;
};

class VulkanDevice
{
public:
	VulkanDevice(std::shared_ptr<VulkanInstance> instance, std::shared_ptr<VulkanSurface> surface,
	             const VulkanCompatibleDevice &selectedDevice);
	~VulkanDevice();
	VulkanDevice(const VulkanDevice &) = delete;
	VulkanDevice &operator=(const VulkanDevice &) = delete;

	std::set<std::string> EnabledDeviceExtensions;
	VulkanDeviceFeatures EnabledFeatures;

	VulkanPhysicalDevice PhysicalDevice;

	std::shared_ptr<VulkanInstance> Instance;
	std::shared_ptr<VulkanSurface> Surface;

	VkDevice Device = VK_NULL_HANDLE;
	VmaAllocator Allocator = nullptr;

	VkQueue GraphicsQueue = VK_NULL_HANDLE;
	VkQueue PresentQueue = VK_NULL_HANDLE;

	int GraphicsFamily = -1;
	int PresentFamily = -1;
	bool GraphicsTimeQueries = false;

	// Instance-level and device-level extensions alike.
	bool SupportsExtension(const char *ext) const;

	// Names an object for the validation layer's messages; nothing without the layer.
	void SetObjectName(const char *name, uint64_t handle, VkObjectType type);

private:
	void CreateDevice();
	void CreateAllocator();
	void ReleaseResources();
};
