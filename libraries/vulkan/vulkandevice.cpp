// Device selection and the logical device (vulkandevice.h).
#include "vulkan/vulkandevice.h"

#include <algorithm>
#include <cstring>

#include "vulkan/vulkanerror.h"

namespace
{
	// The match is exact and case-sensitive. The driver's names are zero-terminated char arrays,
	// so they compare directly with a std::string.
	bool ListsExtension(const VulkanPhysicalDevice &device, const std::string &name)
	{
		for (const VkExtensionProperties &extension : device.Extensions)
		{
			if (name == extension.extensionName) return true;
		}
		return false;
	}

	// Lower is better. The mapping is spelled out because the Vulkan enum is not in order of
	// preference: OTHER is 0 and DISCRETE_GPU is 2, so sorting by the raw value would put an
	// unclassified device before a real graphics card.
	uint32_t DeviceTypeRank(VkPhysicalDeviceType type)
	{
		switch (type)
		{
		case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
			return 0;
		case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
			return 1;
		case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
			return 2;
		case VK_PHYSICAL_DEVICE_TYPE_CPU:
			return 3;
		case VK_PHYSICAL_DEVICE_TYPE_OTHER:
			return 4;
		default:
			// The known types have the values 0 to 4, so a type added to Vulkan later keeps its
			// own number, 5 or more, and sorts behind them.
			return uint32_t(type);
		}
	}

	// The strict "less than" that the sort in RankVulkanDevices needs: device type first, then the
	// layered-driver API, then the pipeline cache UUID. Two devices equal in all three compare
	// false both ways and count as ties.
	bool RanksBefore(const VulkanCompatibleDevice &a, const VulkanCompatibleDevice &b)
	{
		uint32_t rankA = DeviceTypeRank(a.Device->Properties.Properties.deviceType);
		uint32_t rankB = DeviceTypeRank(b.Device->Properties.Properties.deviceType);
		if (rankA != rankB) return rankA < rankB;
		// The value for "no underlying API" is 0, so of two devices of the same type a native
		// driver comes before one layered over another API.
		uint32_t layeredA = uint32_t(a.Device->Properties.LayeredDriver.underlyingAPI);
		uint32_t layeredB = uint32_t(b.Device->Properties.LayeredDriver.underlyingAPI);
		if (layeredA != layeredB) return layeredA < layeredB;
		// uint8_t arrays: memcmp compares as unsigned bytes.
		return memcmp(a.Device->Properties.Properties.pipelineCacheUUID,
		              b.Device->Properties.Properties.pipelineCacheUUID, VK_UUID_SIZE) < 0;
	}
} // namespace

// Each device passes three gates in turn: required extensions, minimum features, queue families.
// The survivors are then sorted. The entries hold plain pointers to elements of the argument, so
// that vector must outlive the result and must not be resized while the result is in use.
std::vector<VulkanCompatibleDevice> RankVulkanDevices(const std::vector<VulkanPhysicalDevice> &devices,
                                                      const std::set<std::string> &requiredExtensions,
                                                      const std::set<std::string> &optionalExtensions,
                                                      const VulkanPresentSupport *presentSupport)
{
	std::vector<VulkanCompatibleDevice> supported;
	for (const VulkanPhysicalDevice &dev : devices)
	{
		// One missing name is enough to drop the device. An empty required set drops none.
		bool missing = false;
		for (const std::string &name : requiredExtensions)
		{
			if (!ListsExtension(dev, name))
			{
				missing = true;
				break;
			}
		}
		if (missing) continue;

		// These four features are the minimum, so they are always on in an accepted entry. The
		// others copied below may be on or off, depending on the device.
		const VkPhysicalDeviceFeatures &features = dev.Features.Features;
		if (features.samplerAnisotropy != VK_TRUE || features.fragmentStoresAndAtomics != VK_TRUE ||
		    features.multiDrawIndirect != VK_TRUE || features.independentBlend != VK_TRUE)
			continue;

		VulkanCompatibleDevice entry;
		entry.Device = &dev;
		// The required names are known to be listed at this point. Optional names are added only
		// when the device lists them, because vkCreateDevice fails as a whole when it is given one
		// unsupported extension.
		entry.EnabledDeviceExtensions = requiredExtensions;
		for (const VkExtensionProperties &extension : dev.Extensions)
		{
			if (optionalExtensions.count(extension.extensionName) != 0)
				entry.EnabledDeviceExtensions.insert(extension.extensionName);
		}

		// Features are copied one by one from what the device supports, so nothing unsupported is
		// ever requested. A supported feature that is not copied here is not passed on to
		// CreateDevice, so code that starts to depend on a new one needs a line here too.
		VulkanDeviceFeatures &enabled = entry.EnabledFeatures;
		enabled.Features.imageCubeArray = features.imageCubeArray;
		enabled.Features.independentBlend = features.independentBlend;
		enabled.Features.multiDrawIndirect = features.multiDrawIndirect;
		enabled.Features.depthClamp = features.depthClamp;
		enabled.Features.samplerAnisotropy = features.samplerAnisotropy;
		enabled.Features.fragmentStoresAndAtomics = features.fragmentStoresAndAtomics;
		enabled.Features.shaderClipDistance = features.shaderClipDistance;
		// The extension features are copied whether or not their extension is enabled.
		// CreateDevice decides which of these structures it really hands to Vulkan.
		enabled.BufferDeviceAddress.bufferDeviceAddress =
		    dev.Features.BufferDeviceAddress.bufferDeviceAddress;
		enabled.AccelerationStructure.accelerationStructure =
		    dev.Features.AccelerationStructure.accelerationStructure;
		enabled.RayQuery.rayQuery = dev.Features.RayQuery.rayQuery;
		const VkPhysicalDeviceDescriptorIndexingFeatures &indexing = dev.Features.DescriptorIndexing;
		enabled.DescriptorIndexing.shaderSampledImageArrayNonUniformIndexing =
		    indexing.shaderSampledImageArrayNonUniformIndexing;
		enabled.DescriptorIndexing.descriptorBindingSampledImageUpdateAfterBind =
		    indexing.descriptorBindingSampledImageUpdateAfterBind;
		enabled.DescriptorIndexing.descriptorBindingPartiallyBound = indexing.descriptorBindingPartiallyBound;
		enabled.DescriptorIndexing.descriptorBindingVariableDescriptorCount =
		    indexing.descriptorBindingVariableDescriptorCount;
		enabled.DescriptorIndexing.runtimeDescriptorArray = indexing.runtimeDescriptorArray;
		enabled.LineRasterization.smoothLines = dev.Features.LineRasterization.smoothLines;

		// The first family that can present wins, without regard to graphics support. If family 0
		// can only present and family 1 has graphics, the entry gets PresentFamily 0 and
		// GraphicsFamily 1, and CreateDevice asks for a queue from each.
		if (presentSupport != nullptr)
		{
			for (uint32_t i = 0; i < uint32_t(dev.QueueFamilies.size()); i++)
			{
				if (dev.QueueFamilies[i].queueCount > 0 && (*presentSupport)(dev, i))
				{
					entry.PresentFamily = int(i);
					break;
				}
			}
		}
		for (uint32_t i = 0; i < uint32_t(dev.QueueFamilies.size()); i++)
		{
			const VkQueueFamilyProperties &family = dev.QueueFamilies[i];
			if (family.queueCount > 0 && (family.queueFlags & VK_QUEUE_GRAPHICS_BIT))
			{
				entry.GraphicsFamily = int(i);
				// Zero valid bits means that the family's queues cannot write timestamps, so time
				// queries have to stay off there.
				entry.GraphicsTimeQueries = family.timestampValidBits != 0;
				break;
			}
		}

		// -1 still means "none found". Without a present check PresentFamily stays -1 and is no
		// reason to reject the device.
		if (entry.GraphicsFamily != -1 && (presentSupport == nullptr || entry.PresentFamily != -1))
			supported.push_back(std::move(entry));
	}
	// The stable sort leaves ties in enumeration order, which keeps the index given to
	// SelectDevice repeatable over the same records. An integrated, a discrete and a CPU device,
	// enumerated in that order, come out as discrete, integrated, CPU.
	std::stable_sort(supported.begin(), supported.end(), RanksBefore);
	return supported;
}

// All of these are optional, so a device without them still qualifies. CreateAllocator later turns
// the ones that were enabled into allocator flags.
VulkanDeviceBuilder::VulkanDeviceBuilder()
{
	// The extensions the memory allocator can use.
	optionalDeviceExtensions = {
	    VK_KHR_DEDICATED_ALLOCATION_EXTENSION_NAME, VK_KHR_GET_MEMORY_REQUIREMENTS_2_EXTENSION_NAME,
	    VK_KHR_BIND_MEMORY_2_EXTENSION_NAME,        VK_EXT_MEMORY_BUDGET_EXTENSION_NAME,
	    VK_EXT_MEMORY_PRIORITY_EXTENSION_NAME,      VK_AMD_DEVICE_COHERENT_MEMORY_EXTENSION_NAME};
}

// The names are kept in a set, so asking twice changes nothing. A name that is both required and
// optional acts as required.
VulkanDeviceBuilder &VulkanDeviceBuilder::RequireExtension(const std::string &extensionName)
{
	requiredDeviceExtensions.insert(extensionName);
	return *this;
}

VulkanDeviceBuilder &VulkanDeviceBuilder::OptionalExtension(const std::string &extensionName)
{
	optionalDeviceExtensions.insert(extensionName);
	return *this;
}

// The ray query extension builds on acceleration structures, which in turn need buffer device
// addresses and deferred host operations, so the four are requested together. Each is still
// enabled on its own merits, so SupportsExtension has to be asked before any of them is used.
VulkanDeviceBuilder &VulkanDeviceBuilder::OptionalRayQuery()
{
	optionalDeviceExtensions.insert(VK_KHR_BUFFER_DEVICE_ADDRESS_EXTENSION_NAME);
	optionalDeviceExtensions.insert(VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME);
	optionalDeviceExtensions.insert(VK_KHR_DEFERRED_HOST_OPERATIONS_EXTENSION_NAME);
	optionalDeviceExtensions.insert(VK_KHR_RAY_QUERY_EXTENSION_NAME);
	return *this;
}

// Once enabled, this extension also makes CreateDevice chain the descriptor indexing features.
VulkanDeviceBuilder &VulkanDeviceBuilder::OptionalDescriptorIndexing()
{
	optionalDeviceExtensions.insert(VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME);
	return *this;
}

// A surface brings two demands: the swapchain extension, and in FindDevices a queue family that
// can present to it. A null surface adds neither.
VulkanDeviceBuilder &VulkanDeviceBuilder::Surface(std::shared_ptr<VulkanSurface> newSurface)
{
	// This test has to come before the move, which leaves newSurface empty.
	if (newSurface) requiredDeviceExtensions.insert(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
	surface = std::move(newSurface);
	return *this;
}

// The index counts in the ranked list that FindDevices returns, not in the driver's enumeration
// order. It is checked against the list's size only in Create.
VulkanDeviceBuilder &VulkanDeviceBuilder::SelectDevice(int index)
{
	deviceIndex = index;
	return *this;
}

// The returned entries point into the instance's PhysicalDevices, so the caller has to keep the
// instance alive while using them.
std::vector<VulkanCompatibleDevice>
VulkanDeviceBuilder::FindDevices(const std::shared_ptr<VulkanInstance> &instance)
{
	if (!surface)
		return RankVulkanDevices(instance->PhysicalDevices, requiredDeviceExtensions,
		                         optionalDeviceExtensions, nullptr);
	VkSurfaceKHR handle = surface->Surface;
	// A family whose query fails is treated as unable to present, so an error on one device rules
	// out that family instead of ending the search.
	VulkanPresentSupport present = [handle](const VulkanPhysicalDevice &dev, uint32_t family)
	{
		VkBool32 supported = VK_FALSE;
		VkResult result = vkGetPhysicalDeviceSurfaceSupportKHR(dev.Device, family, handle, &supported);
		return result == VK_SUCCESS && supported == VK_TRUE;
	};
	return RankVulkanDevices(instance->PhysicalDevices, requiredDeviceExtensions, optionalDeviceExtensions,
	                         &present);
}

std::shared_ptr<VulkanDevice> VulkanDeviceBuilder::Create(std::shared_ptr<VulkanInstance> instance)
{
	// Checked apart from the empty list below, so that the user can tell a missing driver from a
	// device that is too weak.
	if (instance->PhysicalDevices.empty())
		VulkanError("No Vulkan devices found. The graphics card may have no vulkan support or the driver may "
		            "be too old.");
	std::vector<VulkanCompatibleDevice> supported = FindDevices(instance);
	if (supported.empty())
		VulkanError("No Vulkan device found supports the minimum requirements of this application");
	// An index outside the list falls back to the best device: with three entries, both -1 and 5
	// select entry 0.
	size_t selected = (deviceIndex >= 0 && size_t(deviceIndex) < supported.size()) ? size_t(deviceIndex) : 0;
	return std::make_shared<VulkanDevice>(instance, surface, supported[selected]);
}

// The chosen record is copied into PhysicalDevice, so the device does not depend on the list of
// candidates once it is built.
VulkanDevice::VulkanDevice(std::shared_ptr<VulkanInstance> instance, std::shared_ptr<VulkanSurface> surface,
                           const VulkanCompatibleDevice &selectedDevice)
    : EnabledDeviceExtensions(selectedDevice.EnabledDeviceExtensions),
      EnabledFeatures(selectedDevice.EnabledFeatures), PhysicalDevice(*selectedDevice.Device),
      Instance(std::move(instance)), Surface(std::move(surface)),
      GraphicsFamily(selectedDevice.GraphicsFamily), PresentFamily(selectedDevice.PresentFamily),
      GraphicsTimeQueries(selectedDevice.GraphicsTimeQueries)
{
	// The destructor does not run for an object whose constructor throws, so a device made before
	// the allocator failed has to be released here.
	try
	{
		CreateDevice();
		CreateAllocator();
	}
	catch (...)
	{
		ReleaseResources();
		throw;
	}
}

// The logical device goes first, because a Vulkan instance may be destroyed only after everything
// created from it. The references to the surface and the instance are dropped after that.
VulkanDevice::~VulkanDevice()
{
	ReleaseResources();
	Surface.reset();
	Instance.reset();
}

// Answers for what was enabled, not for what the hardware lists: an extension nobody requested
// gives false even when the driver has it.
bool VulkanDevice::SupportsExtension(const char *ext) const
{
	return EnabledDeviceExtensions.count(ext) != 0 || Instance->EnabledExtensions.count(ext) != 0;
}

void VulkanDevice::CreateDevice()
{
	float queuePriority = 1.0f;
	// Vulkan wants one create info per family, and the set merges equal indices. Graphics and
	// present both on family 0 give one entry; families 0 and 2 give two.
	std::set<int> neededFamilies;
	if (GraphicsFamily != -1) neededFamilies.insert(GraphicsFamily);
	if (PresentFamily != -1) neededFamilies.insert(PresentFamily);

	std::vector<VkDeviceQueueCreateInfo> queueCreateInfos;
	for (int index : neededFamilies)
	{
		auto queueCreateInfo =
		    MakeVkStruct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
		queueCreateInfo.queueFamilyIndex = uint32_t(index);
		queueCreateInfo.queueCount = 1;
		queueCreateInfo.pQueuePriorities = &queuePriority;
		queueCreateInfos.push_back(queueCreateInfo);
	}

	// The pointers refer to the strings inside EnabledDeviceExtensions, which must stay unchanged
	// until vkCreateDevice returns.
	std::vector<const char *> extensionNames;
	for (const std::string &name : EnabledDeviceExtensions)
		extensionNames.push_back(name.c_str());

	auto deviceCreateInfo = MakeVkStruct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
	deviceCreateInfo.queueCreateInfoCount = uint32_t(queueCreateInfos.size());
	deviceCreateInfo.pQueueCreateInfos = queueCreateInfos.data();
	deviceCreateInfo.enabledExtensionCount = uint32_t(extensionNames.size());
	deviceCreateInfo.ppEnabledExtensionNames = extensionNames.data();

	auto deviceFeatures2 =
	    MakeVkStruct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
	deviceFeatures2.features = EnabledFeatures.Features;
	// `next` holds the address of the pNext field that the next structure is to be hung on, so
	// appending needs no search for the end of the chain.
	void **next = const_cast<void **>(&deviceCreateInfo.pNext);
	// Vulkan accepts the core features either through the chained structure or through
	// pEnabledFeatures, but not both, hence the two exclusive branches.
	if (SupportsExtension(VK_KHR_GET_PHYSICAL_DEVICE_PROPERTIES_2_EXTENSION_NAME))
	{
		*next = &deviceFeatures2;
		next = &deviceFeatures2.pNext;
	}
	else
	{
		deviceCreateInfo.pEnabledFeatures = &EnabledFeatures.Features;
	}
	// Takes the structure by reference, so the chain links the members themselves and not copies
	// that would be gone before the call. With device addresses and ray query enabled, the order
	// is create info, features2, BufferDeviceAddress, RayQuery, null.
	auto chain = [&](auto &structure)
	{
		structure.pNext = nullptr;
		*next = &structure;
		next = &structure.pNext;
	};
	// A feature structure may be chained only if its extension is enabled, so each one is tested
	// separately.
	if (SupportsExtension(VK_KHR_BUFFER_DEVICE_ADDRESS_EXTENSION_NAME))
		chain(EnabledFeatures.BufferDeviceAddress);
	if (SupportsExtension(VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME))
		chain(EnabledFeatures.AccelerationStructure);
	if (SupportsExtension(VK_KHR_RAY_QUERY_EXTENSION_NAME)) chain(EnabledFeatures.RayQuery);
	if (SupportsExtension(VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME))
		chain(EnabledFeatures.DescriptorIndexing);
	if (SupportsExtension(VK_EXT_LINE_RASTERIZATION_EXTENSION_NAME)) chain(EnabledFeatures.LineRasterization);

	VkResult result = vkCreateDevice(PhysicalDevice.Device, &deviceCreateInfo, nullptr, &Device);
	// The links pointed into this function's frame; the stored features keep no chain.
	EnabledFeatures.BufferDeviceAddress.pNext = nullptr;
	EnabledFeatures.AccelerationStructure.pNext = nullptr;
	EnabledFeatures.RayQuery.pNext = nullptr;
	EnabledFeatures.DescriptorIndexing.pNext = nullptr;
	EnabledFeatures.LineRasterization.pNext = nullptr;
	// The handle is cleared before the check throws, because ReleaseResources uses it to decide
	// whether there is a device to destroy.
	if (result < VK_SUCCESS) Device = VK_NULL_HANDLE;
	CheckVulkanError(result, "Could not create vulkan device");

	// Loads the global device functions straight from this device, past the loader's dispatch. The
	// hook runs afterwards, as loading would overwrite any pointer it had replaced.
	volkLoadDevice(Device);
	if (VulkanEntryHooks.AfterDevice) VulkanEntryHooks.AfterDevice(Device);

	// Only queue 0 of each family was created. If both families are the same, GraphicsQueue and
	// PresentQueue are the same handle and share its need for external locking.
	if (GraphicsFamily != -1) vkGetDeviceQueue(Device, uint32_t(GraphicsFamily), 0, &GraphicsQueue);
	if (PresentFamily != -1) vkGetDeviceQueue(Device, uint32_t(PresentFamily), 0, &PresentQueue);
}

// Runs after CreateDevice, since it needs the device handle. Each flag tells the allocator that it
// may use an extension, so it is set only when that extension was enabled.
void VulkanDevice::CreateAllocator()
{
	VmaAllocatorCreateInfo allocinfo = {};
	allocinfo.vulkanApiVersion = Instance->ApiVersion;
	// This one flag covers two extensions, and both have to be enabled.
	if (SupportsExtension(VK_KHR_DEDICATED_ALLOCATION_EXTENSION_NAME) &&
	    SupportsExtension(VK_KHR_GET_MEMORY_REQUIREMENTS_2_EXTENSION_NAME))
		allocinfo.flags |= VMA_ALLOCATOR_CREATE_KHR_DEDICATED_ALLOCATION_BIT;
	if (SupportsExtension(VK_KHR_BUFFER_DEVICE_ADDRESS_EXTENSION_NAME))
		allocinfo.flags |= VMA_ALLOCATOR_CREATE_BUFFER_DEVICE_ADDRESS_BIT;
	if (SupportsExtension(VK_KHR_BIND_MEMORY_2_EXTENSION_NAME))
		allocinfo.flags |= VMA_ALLOCATOR_CREATE_KHR_BIND_MEMORY2_BIT;
	if (SupportsExtension(VK_EXT_MEMORY_BUDGET_EXTENSION_NAME))
		allocinfo.flags |= VMA_ALLOCATOR_CREATE_EXT_MEMORY_BUDGET_BIT;
	if (SupportsExtension(VK_EXT_MEMORY_PRIORITY_EXTENSION_NAME))
		allocinfo.flags |= VMA_ALLOCATOR_CREATE_EXT_MEMORY_PRIORITY_BIT;
	if (SupportsExtension(VK_AMD_DEVICE_COHERENT_MEMORY_EXTENSION_NAME))
		allocinfo.flags |= VMA_ALLOCATOR_CREATE_AMD_DEVICE_COHERENT_MEMORY_BIT;
	// 64 MiB, or 67,108,864 bytes, is the preferred size of the memory blocks taken from large
	// heaps.
	allocinfo.preferredLargeHeapBlockSize = 64ull * 1024 * 1024;
	allocinfo.physicalDevice = PhysicalDevice.Device;
	allocinfo.device = Device;
	allocinfo.instance = Instance->Instance;
	if (vmaCreateAllocator(&allocinfo, &Allocator) != VK_SUCCESS)
	{
		// Cleared so that the cleanup after the throw does not try to destroy an allocator that
		// was never made.
		Allocator = nullptr;
		VulkanError("Unable to create allocator");
	}
}

// Serves both the failed constructor and the destructor, so it copes with a half-built device and
// with being called twice. The order matters: the GPU must be idle before anything goes, and the
// allocator frees its memory through the device, so it goes before the device.
void VulkanDevice::ReleaseResources()
{
	if (Device != VK_NULL_HANDLE) vkDeviceWaitIdle(Device);
	if (Allocator != nullptr) vmaDestroyAllocator(Allocator);
	Allocator = nullptr;
	if (Device != VK_NULL_HANDLE) vkDestroyDevice(Device, nullptr);
	Device = VK_NULL_HANDLE;
}

void VulkanDevice::SetObjectName(const char *name, uint64_t handle, VkObjectType type)
{
	// The naming function belongs to the debug utils extension, which may not be enabled without
	// the layer; its pointer could then be null.
	if (!Instance->DebugLayerActive) return;
	auto info =
	    MakeVkStruct<VkDebugUtilsObjectNameInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT);
	// The handle comes as a plain 64-bit number so that one method serves every object type. The
	// type passed with it must be that of the handle.
	info.objectHandle = handle;
	info.objectType = type;
	info.pObjectName = name;
	vkSetDebugUtilsObjectNameEXT(Device, &info);
}
