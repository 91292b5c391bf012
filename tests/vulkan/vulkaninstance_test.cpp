// The instance on lavapipe: validation, the API version tried, the failure texts, and what the
// enumeration reads of the one CPU device. Entry points are wrapped through the hooks that run
// after volk loaded them.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "vulkan/vulkanerror.h"
#include "vulkan/vulkaninstance.h"
#include "vulkantest.h"

namespace
{
	class VulkanInstanceTest : public VulkanTest::DeviceTest
	{
	protected:
		void TearDown() override
		{
			// The hooks are global and outlive the test. Left set, they would wrap the entry
			// points of the next test's instance too.
			VulkanEntryHooks = {};
			DeviceTest::TearDown();
		}
	};

	// A Vulkan entry point is a plain function pointer and can't capture anything, so the wrappers
	// keep the real function and their findings at namespace scope.
	PFN_vkCreateInstance RealCreateInstance;
	std::vector<uint32_t> TriedVersions;

	VkResult VKAPI_PTR RefuseVersion12(const VkInstanceCreateInfo *info,
	                                   const VkAllocationCallbacks *callbacks, VkInstance *instance)
	{
		// Recorded before the decision, so that a refused version is listed as well.
		TriedVersions.push_back(info->pApplicationInfo->apiVersion);
		// Packed versions compare as plain numbers: 1.2 is 0x00402000 and is refused, 1.1 is
		// 0x00401000 and goes on to the real function.
		if (info->pApplicationInfo->apiVersion >= VK_API_VERSION_1_2) return VK_ERROR_INCOMPATIBLE_DRIVER;
		return RealCreateInstance(info, callbacks, instance);
	}

	PFN_vkEnumerateInstanceLayerProperties RealEnumerateLayers;

	// Callers ask twice, first with null for the count and then with an array. The filtered list
	// is built anew in both calls, so the count and the contents agree.
	VkResult VKAPI_PTR HideValidationLayer(uint32_t *count, VkLayerProperties *layers)
	{
		uint32_t all = 0;
		// The first call gets the number of layers, the second fills the vector sized from it.
		RealEnumerateLayers(&all, nullptr);
		std::vector<VkLayerProperties> found(all);
		RealEnumerateLayers(&all, found.data());
		std::vector<VkLayerProperties> kept;
		for (const VkLayerProperties &layer : found)
		{
			if (strcmp(layer.layerName, "VK_LAYER_KHRONOS_validation") != 0) kept.push_back(layer);
		}
		if (layers == nullptr)
		{
			*count = uint32_t(kept.size());
			return VK_SUCCESS;
		}
		*count = std::min(*count, uint32_t(kept.size()));
		// The count was cut to the room the caller gave, so the copy can't run past the array.
		std::copy(kept.begin(), kept.begin() + *count, layers);
		return VK_SUCCESS;
	}

	TEST_F(VulkanInstanceTest, ValidationWantedAndPresentMakesTheMessengerOnAPI12)
	{
		auto instance = CreateInstance();
		EXPECT_TRUE(instance->DebugLayerActive);
		EXPECT_NE(instance->DebugMessenger, VK_NULL_HANDLE);
		// The major number sits at bit 22 and the minor at bit 12: 1 << 22 is 0x00400000 and 2 <<
		// 12 is 0x2000, together version 1.2.
		EXPECT_EQ(instance->ApiVersion, 0x00402000u);
		EXPECT_EQ(instance->EnabledValidationLayers, std::set<std::string>{"VK_LAYER_KHRONOS_validation"});
		EXPECT_EQ(instance->EnabledExtensions.count("VK_EXT_debug_utils"), 1u);
		// The optional extensions lavapipe offers are enabled.
		EXPECT_EQ(instance->EnabledExtensions.count("VK_KHR_get_physical_device_properties2"), 1u);
		// CreateInstance() was called without true, so no surface support was asked for.
		EXPECT_EQ(instance->EnabledExtensions.count("VK_KHR_surface"), 0u);
		// Without the surface extension its extension would be invalid.
		EXPECT_EQ(instance->EnabledExtensions.count("VK_KHR_get_surface_capabilities2"), 0u);
	}

	TEST_F(VulkanInstanceTest, SurfaceExtensionsAreRequiredAndOptionalWhenAsked)
	{
		auto instance = CreateInstance(true);
		EXPECT_EQ(instance->EnabledExtensions.count("VK_KHR_surface"), 1u);
		EXPECT_EQ(instance->EnabledExtensions.count("VK_EXT_swapchain_colorspace"), 1u);
		EXPECT_EQ(instance->EnabledExtensions.count("VK_KHR_get_surface_capabilities2"), 1u);
	}

	TEST_F(VulkanInstanceTest, ValidationWantedButHiddenMakesNoMessenger)
	{
		VulkanEntryHooks.AfterLoader = []
		{
			// The real pointer has to be saved before it is replaced. The other way round the
			// wrapper would call itself without end.
			RealEnumerateLayers = vkEnumerateInstanceLayerProperties;
			vkEnumerateInstanceLayerProperties = HideValidationLayer;
		};
		// DebugLayer(true) is a wish and not a requirement: with the layer hidden, Create still
		// returns an instance, without messenger, layer or debug extension.
		auto instance = VulkanInstanceBuilder().DebugLayer(true).Create();
		EXPECT_FALSE(instance->DebugLayerActive);
		EXPECT_EQ(instance->DebugMessenger, VK_NULL_HANDLE);
		EXPECT_TRUE(instance->EnabledValidationLayers.empty());
		EXPECT_EQ(instance->EnabledExtensions.count("VK_EXT_debug_utils"), 0u);
	}

	TEST_F(VulkanInstanceTest, ADriverRefusing12GivesAnInstanceOf11)
	{
		// The list is global, so entries of an earlier run in the same process would break the
		// exact comparison below.
		TriedVersions.clear();
		VulkanEntryHooks.AfterLoader = []
		{
			RealCreateInstance = vkCreateInstance;
			vkCreateInstance = RefuseVersion12;
		};
		auto instance = CreateInstance();
		EXPECT_EQ(instance->ApiVersion, 0x00401000u);
		// Exactly two tries, the higher version first: 1.2 is refused, 1.1 succeeds and ends the
		// search.
		EXPECT_EQ(TriedVersions, (std::vector<uint32_t>{0x00402000u, 0x00401000u}));
		ASSERT_EQ(instance->PhysicalDevices.size(), 1u);
		// The 1.1 path asks for the extension structures.
		EXPECT_EQ(instance->PhysicalDevices[0].Features.DescriptorIndexing.runtimeDescriptorArray,
		          VkBool32(VK_TRUE));
	}

	TEST_F(VulkanInstanceTest, AnApi10InstanceLeavesTheExtensionStructuresZero)
	{
		// With 1.0 as the only version offered there is nothing higher to fall back from.
		auto instance = VulkanInstanceBuilder().DebugLayer(true).ApiVersions({VK_API_VERSION_1_0}).Create();
		EXPECT_EQ(instance->ApiVersion, 0x00400000u);
		ASSERT_EQ(instance->PhysicalDevices.size(), 1u);
		const VulkanPhysicalDevice &dev = instance->PhysicalDevices[0];
		// A core feature is still read, which shows that the device was queried and that the zeros
		// below are not just an enumeration that never ran.
		EXPECT_EQ(dev.Features.Features.samplerAnisotropy, VkBool32(VK_TRUE));
		// A default-constructed object is the reference. memcmp covers the whole structure, sType
		// and pNext included, so those must be untouched too.
		VulkanDeviceFeatures zero;
		EXPECT_EQ(memcmp(&dev.Features.DescriptorIndexing, &zero.DescriptorIndexing,
		                 sizeof(zero.DescriptorIndexing)),
		          0);
		EXPECT_EQ(memcmp(&dev.Features.RayQuery, &zero.RayQuery, sizeof(zero.RayQuery)), 0);
		EXPECT_EQ(memcmp(&dev.Features.BufferDeviceAddress, &zero.BufferDeviceAddress,
		                 sizeof(zero.BufferDeviceAddress)),
		          0);
		VulkanDeviceProperties zeroProperties;
		EXPECT_EQ(memcmp(&dev.Properties.DescriptorIndexing, &zeroProperties.DescriptorIndexing,
		                 sizeof(zeroProperties.DescriptorIndexing)),
		          0);
	}

	TEST_F(VulkanInstanceTest, TheFailuresCarryTheirTexts)
	{
		try
		{
			// An extension that was required but is not offered fails the creation, where a
			// missing optional one would just be left out.
			VulkanInstanceBuilder().RequireExtension("VK_TARVEX_not_an_extension").Create();
			FAIL() << "no exception";
		}
		catch (const CVulkanError &error)
		{
			EXPECT_STREQ(error.what(), "Could not create vulkan instance: extension not present");
		}
		try
		{
			// With an empty list there is no version to try and so no driver result to report; the
			// text is that of VK_ERROR_INITIALIZATION_FAILED.
			VulkanInstanceBuilder().ApiVersions({}).Create();
			FAIL() << "no exception";
		}
		catch (const CVulkanError &error)
		{
			EXPECT_STREQ(error.what(), "Could not create vulkan instance: initialization failed");
		}
	}

	TEST_F(VulkanInstanceTest, LavapipeIsOneCpuDeviceWithItsExtensionStructures)
	{
		auto instance = CreateInstance();
		// ASSERT ends the test here if the list is empty, before element 0 is read.
		ASSERT_EQ(instance->PhysicalDevices.size(), 1u);
		const VulkanPhysicalDevice &dev = instance->PhysicalDevices[0];
		EXPECT_EQ(dev.Properties.Properties.deviceType, VK_PHYSICAL_DEVICE_TYPE_CPU);
		EXPECT_FALSE(dev.QueueFamilies.empty());
		EXPECT_FALSE(dev.Extensions.empty());
		EXPECT_GE(dev.Properties.Memory.memoryTypeCount, 1u);
		// Vulkan fills extension structures through a pNext chain. The stored structure must not
		// keep a link of that query.
		EXPECT_EQ(dev.Features.DescriptorIndexing.pNext, nullptr);
		EXPECT_EQ(dev.Features.DescriptorIndexing.descriptorBindingPartiallyBound, VkBool32(VK_TRUE));
		EXPECT_GT(dev.Properties.DescriptorIndexing.maxDescriptorSetUpdateAfterBindSampledImages, 0u);
		EXPECT_EQ(dev.Features.RayQuery.rayQuery, VkBool32(VK_TRUE));
		// This enumerator is zero, so the check holds for a structure left at zero as well as for
		// one the driver filled with "none".
		EXPECT_EQ(dev.Properties.LayeredDriver.underlyingAPI, VK_LAYERED_DRIVER_UNDERLYING_API_NONE_MSFT);
	}
} // namespace
