// The shared Vulkan instance: loads the loader through volk, creates the VkInstance with the
// layers and extensions asked for, installs the debug messenger when validation is wanted and
// present, and lists every physical device with what device selection (vulkandevice.h) reads.
// Also the window surface's owner, which is destroyed through the instance.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vulkan/vulkanloader.h"

// Everything device selection and the logical device read of one device's properties. The
// extension structures are zero (type set, no next pointer) unless the device was asked for them.
struct VulkanDeviceProperties
{
	VkPhysicalDeviceProperties Properties = {};
	VkPhysicalDeviceMemoryProperties Memory = {};
	VkPhysicalDeviceAccelerationStructurePropertiesKHR AccelerationStructure =
	    MakeVkStruct<VkPhysicalDeviceAccelerationStructurePropertiesKHR>(
	        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_PROPERTIES_KHR);
	VkPhysicalDeviceDescriptorIndexingProperties DescriptorIndexing =
	    MakeVkStruct<VkPhysicalDeviceDescriptorIndexingProperties>(
	        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_PROPERTIES);
	VkPhysicalDeviceLayeredDriverPropertiesMSFT LayeredDriver =
	    MakeVkStruct<VkPhysicalDeviceLayeredDriverPropertiesMSFT>(
	        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_LAYERED_DRIVER_PROPERTIES_MSFT);
};

// A device's features, and the same shape for the features to enable.
struct VulkanDeviceFeatures
{
	VkPhysicalDeviceFeatures Features = {};
	VkPhysicalDeviceBufferDeviceAddressFeatures BufferDeviceAddress =
	    MakeVkStruct<VkPhysicalDeviceBufferDeviceAddressFeatures>(
	        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_BUFFER_DEVICE_ADDRESS_FEATURES);
	VkPhysicalDeviceAccelerationStructureFeaturesKHR AccelerationStructure =
	    MakeVkStruct<VkPhysicalDeviceAccelerationStructureFeaturesKHR>(
	        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR);
	VkPhysicalDeviceRayQueryFeaturesKHR RayQuery = MakeVkStruct<VkPhysicalDeviceRayQueryFeaturesKHR>(
	    VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_QUERY_FEATURES_KHR);
	VkPhysicalDeviceDescriptorIndexingFeatures DescriptorIndexing =
	    MakeVkStruct<VkPhysicalDeviceDescriptorIndexingFeatures>(
	        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES);
	VkPhysicalDeviceLineRasterizationFeaturesEXT LineRasterization =
	    MakeVkStruct<VkPhysicalDeviceLineRasterizationFeaturesEXT>(
	        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_LINE_RASTERIZATION_FEATURES_EXT);
};

struct VulkanPhysicalDevice
{
	VkPhysicalDevice Device = VK_NULL_HANDLE;
	std::vector<VkExtensionProperties> Extensions;
	std::vector<VkQueueFamilyProperties> QueueFamilies;
	VulkanDeviceProperties Properties;
	VulkanDeviceFeatures Features;
};

// Reads every physical device of an instance; the extension structures only above API 1.0.
std::vector<VulkanPhysicalDevice> EnumerateVulkanPhysicalDevices(VkInstance instance, uint32_t apiVersion);

class VulkanInstance
{
public:
	VulkanInstance(std::vector<uint32_t> apiVersionsToTry, std::set<std::string> requiredExtensions,
	               std::set<std::string> optionalExtensions, bool wantDebugLayer);
	~VulkanInstance();
	VulkanInstance(const VulkanInstance &) = delete;
	VulkanInstance &operator=(const VulkanInstance &) = delete;

	std::vector<uint32_t> ApiVersionsToTry;
	std::set<std::string> RequiredExtensions;
	std::set<std::string> OptionalExtensions;

	std::vector<VkLayerProperties> AvailableLayers;
	std::vector<VkExtensionProperties> AvailableExtensions;

	std::set<std::string> EnabledValidationLayers;
	std::set<std::string> EnabledExtensions;

	std::vector<VulkanPhysicalDevice> PhysicalDevices;

	uint32_t ApiVersion = 0;
	VkInstance Instance = VK_NULL_HANDLE;

	bool DebugLayerActive = false;
	bool WantDebugLayer = false;
	VkDebugUtilsMessengerEXT DebugMessenger = VK_NULL_HANDLE;

	// The messenger's callback: prints each distinct message once, at most 20 in the whole run,
	// through VulkanPrintLog. Always answers VK_FALSE.
	static VkBool32 VKAPI_PTR DebugCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
	                                        VkDebugUtilsMessageTypeFlagsEXT types,
	                                        const VkDebugUtilsMessengerCallbackDataEXT *data, void *userData);

private:
	void CreateInstance();
	void ReleaseResources();
};

class VulkanInstanceBuilder
{
public:
	VulkanInstanceBuilder();

	VulkanInstanceBuilder &RequireSurfaceExtensions(bool enable = true);
	VulkanInstanceBuilder &RequireExtension(const std::string &extensionName);
	VulkanInstanceBuilder &OptionalExtension(const std::string &extensionName);
	VulkanInstanceBuilder &DebugLayer(bool enable = true);

	std::shared_ptr<VulkanInstance> Create();

	// Which versions are tried, in order (1.2, 1.1, 1.0 unless changed).
	VulkanInstanceBuilder &ApiVersions(std::vector<uint32_t> versions);

private:
	std::vector<uint32_t> apiVersionsToTry;
	std::set<std::string> requiredExtensions;
	std::set<std::string> optionalExtensions;
	bool debugLayer = false;
};

// Owns the window surface; made by the video back end after its window system created it.
class VulkanSurface
{
public:
	VulkanSurface(std::shared_ptr<VulkanInstance> instance, VkSurfaceKHR surface);
	~VulkanSurface();
	VulkanSurface(const VulkanSurface &) = delete;
	VulkanSurface &operator=(const VulkanSurface &) = delete;

	std::shared_ptr<VulkanInstance> Instance;
	VkSurfaceKHR Surface = VK_NULL_HANDLE;
};

// The debug callback's printer: the label ("vulkan error", "vulkan warning", ...) and the text,
// written as one line. The render device installs the console's; until then it writes
// "[label] text" to standard error (with an empty line before an error). Never null.
using VulkanPrintLogFunc = void (*)(const char *label, const std::string &text);
extern VulkanPrintLogFunc VulkanPrintLog;
void VulkanPrintLogToStandardError(const char *label, const std::string &text);

// Called right after volk has filled entry points (the loader's global ones, an instance's, a
// device's), so that a test can wrap what it loaded. All null outside tests.
struct VulkanEntryPointHooks
{
	void (*AfterLoader)() = nullptr;
	void (*AfterInstance)(VkInstance instance) = nullptr;
	void (*AfterDevice)(VkDevice device) = nullptr;
};
extern VulkanEntryPointHooks VulkanEntryHooks;
