// Device selection as one table over made-up records and the real lavapipe one, and the logical
// device's creation on lavapipe, recorded by wrapping the entry points volk loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vulkan/vulkandevice.h"
#include "vulkan/vulkanerror.h"
#include "vulkantest.h"

namespace
{
	// Builds a record that passes selection as it stands, for the tests to spoil one property at a
	// time. The handle is only a number, so no Vulkan call may be given it. A discrete GPU (type
	// 2) with byte 0x10 gets 0x1000 + 0x10 + 0x200 = 0x1210; records of equal type and byte share
	// a handle.
	VulkanPhysicalDevice FakeDevice(VkPhysicalDeviceType type, uint8_t uuidByte = 0, int layered = 0)
	{
		VulkanPhysicalDevice dev;
		dev.Device = reinterpret_cast<VkPhysicalDevice>(uintptr_t(0x1000 + uuidByte + 256 * int(type)));
		dev.Properties.Properties.deviceType = type;
		dev.Properties.Properties.pipelineCacheUUID[0] = uuidByte;
		// Zero means a native driver; any other value marks one layered over another graphics API,
		// which ranks lower among equals.
		dev.Properties.LayeredDriver.underlyingAPI = VkLayeredDriverUnderlyingApiMSFT(layered);
		dev.Features.Features.samplerAnisotropy = VK_TRUE;
		dev.Features.Features.fragmentStoresAndAtomics = VK_TRUE;
		dev.Features.Features.multiDrawIndirect = VK_TRUE;
		dev.Features.Features.independentBlend = VK_TRUE;
		dev.Features.Features.geometryShader = VK_TRUE; // not among what is enabled
		// One family that can do graphics and compute, with one queue. The nonzero timestamp bits
		// are what lets a test expect GraphicsTimeQueries to be true.
		VkQueueFamilyProperties family = {};
		family.queueFlags = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
		family.queueCount = 1;
		family.timestampValidBits = 64;
		dev.QueueFamilies.push_back(family);
		VkExtensionProperties swapchain = {};
		strcpy(swapchain.extensionName, "VK_KHR_swapchain");
		dev.Extensions.push_back(swapchain);
		return dev;
	}

	// Turns ranked entries into indices into the input. Entries point into the vector that was
	// ranked, so the same vector must be passed here, not a copy, and it must not have grown in
	// between.
	std::vector<std::string> Order(const std::vector<VulkanCompatibleDevice> &entries,
	                               const std::vector<VulkanPhysicalDevice> &devices)
	{
		std::vector<std::string> names;
		for (const VulkanCompatibleDevice &entry : entries)
			names.push_back(std::to_string(entry.Device - devices.data()));
		return names;
	}

	class VulkanDeviceSelection : public VulkanTest::DeviceTest
	{
	};

	TEST_F(VulkanDeviceSelection, RanksEveryTypeWhateverTheEnumerationOrder)
	{
		auto instance = CreateInstance();
		// The table below takes the one real device by index, and its expected order counts on
		// that device being the CPU type.
		ASSERT_EQ(instance->PhysicalDevices.size(), 1u);
		// Listed from worst to best: a type value outside the enumeration's named ones, other, the
		// real CPU device, virtual, integrated and discrete. The best therefore has index 5.
		std::vector<VulkanPhysicalDevice> devices = {FakeDevice(VkPhysicalDeviceType(7)),
		                                             FakeDevice(VK_PHYSICAL_DEVICE_TYPE_OTHER),
		                                             instance->PhysicalDevices[0],
		                                             FakeDevice(VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU),
		                                             FakeDevice(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU),
		                                             FakeDevice(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU)};
		auto ranked = RankVulkanDevices(devices, {}, {}, nullptr);
		EXPECT_EQ(Order(ranked, devices), (std::vector<std::string>{"5", "4", "3", "2", "1", "0"}));
		// Reversing swaps the records under the old entries' pointers, so the ranking has to be
		// made again before Order can be used.
		std::reverse(devices.begin(), devices.end());
		ranked = RankVulkanDevices(devices, {}, {}, nullptr);
		EXPECT_EQ(Order(ranked, devices), (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
	}

	TEST_F(VulkanDeviceSelection, TiesGoToTheNativeDriverThenTheLowerUuidThenTheEnumeration)
	{
		// The layered device has the lowest UUID byte, 0x10, and comes first in the list, yet must
		// end last: being native is weighed before the other two rules.
		std::vector<VulkanPhysicalDevice> devices = {
		    FakeDevice(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 0x10, 1),
		    FakeDevice(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 0x80),
		    FakeDevice(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 0x7f),
		    FakeDevice(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 0x7f)};
		// Records 2 and 3 are built alike and would share the handle 0x127F. A handle of its own
		// makes this a second device, equal only in what the ranking compares.
		devices[3].Device = reinterpret_cast<VkPhysicalDevice>(uintptr_t(0x9999));
		auto ranked = RankVulkanDevices(devices, {}, {}, nullptr);
		// 0x7F before 0x80 (unsigned bytes); the two equal ones in enumeration order; the layered last.
		EXPECT_EQ(Order(ranked, devices), (std::vector<std::string>{"2", "3", "1", "0"}));
	}

	TEST_F(VulkanDeviceSelection, DropsDevicesLackingAFeatureAnExtensionOrAFamily)
	{
		// Each of the first five copies loses one requirement and the sixth stays whole, so index
		// 5 alone must remain.
		std::vector<VulkanPhysicalDevice> devices(6, FakeDevice(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU));
		devices[0].Features.Features.samplerAnisotropy = VK_FALSE;
		devices[1].Features.Features.multiDrawIndirect = VK_FALSE;
		devices[2].Extensions.clear();
		// Compute alone is not enough: the device now has no graphics family.
		devices[3].QueueFamilies[0].queueFlags = VK_QUEUE_COMPUTE_BIT;
		// The family still has the graphics flag but offers no queue to create.
		devices[4].QueueFamilies[0].queueCount = 0;
		auto ranked = RankVulkanDevices(devices, {"VK_KHR_swapchain"}, {}, nullptr);
		EXPECT_EQ(Order(ranked, devices), (std::vector<std::string>{"5"}));
	}

	TEST_F(VulkanDeviceSelection, ASurfaceDropsDevicesThatCannotPresentOnlyWhenGiven)
	{
		std::vector<VulkanPhysicalDevice> devices(2, FakeDevice(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU));
		// A family with a queue but no graphics flag. On the second device it becomes family 1, so
		// graphics and presenting must come from different families.
		VkQueueFamilyProperties presentOnly = {};
		presentOnly.queueCount = 1;
		devices[1].QueueFamilies.push_back(presentOnly);
		// Recognises the device by its address, so it works only if the ranking hands over the
		// vector's own elements and not copies.
		VulkanPresentSupport present = [&](const VulkanPhysicalDevice &dev, uint32_t family)
		{ return &dev == &devices[1] && family == 1; };
		auto ranked = RankVulkanDevices(devices, {}, {}, &present);
		ASSERT_EQ(Order(ranked, devices), (std::vector<std::string>{"1"}));
		EXPECT_EQ(ranked[0].GraphicsFamily, 0);
		EXPECT_EQ(ranked[0].PresentFamily, 1);
		// Without a present check the first device is acceptable again, and no present family is
		// looked for, which the -1 records.
		ranked = RankVulkanDevices(devices, {}, {}, nullptr);
		ASSERT_EQ(ranked.size(), 2u);
		EXPECT_EQ(ranked[0].PresentFamily, -1);
		EXPECT_TRUE(ranked[0].GraphicsTimeQueries);
	}

	TEST_F(VulkanDeviceSelection, EnablesOnlyTheNamedFeaturesAndTheOfferedOptionalExtensions)
	{
		std::vector<VulkanPhysicalDevice> devices = {FakeDevice(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU)};
		// The device reports three features beyond the core ones. The first two must be enabled
		// and the third, which is supported but not asked for, must stay off.
		devices[0].Features.RayQuery.rayQuery = VK_TRUE;
		devices[0].Features.DescriptorIndexing.runtimeDescriptorArray = VK_TRUE;
		devices[0].Features.DescriptorIndexing.shaderStorageBufferArrayNonUniformIndexing = VK_TRUE;
		// The second list holds optional extensions: one that the device lacks is left out of the
		// result and does not rule the device out, as a missing required one would.
		auto ranked = RankVulkanDevices(devices, {}, {"VK_KHR_swapchain", "VK_KHR_not_offered"}, nullptr);
		ASSERT_EQ(ranked.size(), 1u);
		EXPECT_EQ(ranked[0].EnabledDeviceExtensions, std::set<std::string>{"VK_KHR_swapchain"});
		// A reference into the ranked list, valid only while that list is left alone.
		const VulkanDeviceFeatures &enabled = ranked[0].EnabledFeatures;
		EXPECT_EQ(enabled.Features.samplerAnisotropy, VkBool32(VK_TRUE));
		EXPECT_EQ(enabled.Features.geometryShader, VkBool32(VK_FALSE));
		// Ray query is on here although its extension was not enabled; this flag alone does not
		// put the structure into the device's creation chain.
		EXPECT_EQ(enabled.RayQuery.rayQuery, VkBool32(VK_TRUE));
		EXPECT_EQ(enabled.DescriptorIndexing.runtimeDescriptorArray, VkBool32(VK_TRUE));
		EXPECT_EQ(enabled.DescriptorIndexing.shaderStorageBufferArrayNonUniformIndexing, VkBool32(VK_FALSE));
		// Copying single features must not lose the structure's type, which Vulkan needs when the
		// structure is chained.
		EXPECT_EQ(enabled.RayQuery.sType, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_QUERY_FEATURES_KHR);
	}

	// The extensions vulkaninfo lists for the device, read from its output.
	std::set<std::string> VulkaninfoDeviceExtensions()
	{
		std::string command = "vulkaninfo 2>/dev/null";
		std::set<std::string> names;
		FILE *pipe = popen(command.c_str(), "r");
		// An empty set stands for any failure to get the list; the caller asserts that it is not
		// empty.
		if (pipe == nullptr) return names;
		char line[512];
		// Instance extensions start with VK_ as well, so names count only after the device heading
		// has been seen.
		bool inDevice = false;
		while (fgets(line, sizeof(line), pipe))
		{
			std::string text = line;
			if (text.find("Device Extensions:") != std::string::npos)
				inDevice = true;
			else if (inDevice && text.find("VK_") != std::string::npos)
			{
				// Only the first word of the line is the name. From a line such as
				// "VK_KHR_swapchain : extension revision 70" this keeps VK_KHR_swapchain.
				std::istringstream words(text);
				std::string name;
				words >> name;
				if (name.rfind("VK_", 0) == 0) names.insert(name);
			}
			else if (inDevice && text.find("VkQueueFamilyProperties") != std::string::npos)
				break;
		}
		pclose(pipe);
		return names;
	}

	TEST_F(VulkanDeviceSelection, LavapipeIsOneCpuEntryWithFamilyZeroAndTheOfferedOptionalSet)
	{
		auto instance = CreateInstance();
		VulkanDeviceBuilder builder;
		// Asks for both optional groups, so that the enabled set can be compared with everything
		// the builder may add.
		builder.OptionalRayQuery().OptionalDescriptorIndexing();
		auto ranked = builder.FindDevices(instance);
		ASSERT_EQ(ranked.size(), 1u);
		EXPECT_EQ(ranked[0].Device->Properties.Properties.deviceType, VK_PHYSICAL_DEVICE_TYPE_CPU);
		EXPECT_EQ(ranked[0].GraphicsFamily, 0);
		EXPECT_EQ(ranked[0].PresentFamily, -1);
		EXPECT_TRUE(ranked[0].GraphicsTimeQueries);

		// A std::set keeps the names sorted, which set_intersection needs of both its inputs.
		std::set<std::string> optional = {"VK_KHR_dedicated_allocation",
		                                  "VK_KHR_get_memory_requirements2",
		                                  "VK_KHR_bind_memory2",
		                                  "VK_EXT_memory_budget",
		                                  "VK_EXT_memory_priority",
		                                  "VK_AMD_device_coherent_memory",
		                                  "VK_KHR_buffer_device_address",
		                                  "VK_KHR_acceleration_structure",
		                                  "VK_KHR_deferred_host_operations",
		                                  "VK_KHR_ray_query",
		                                  "VK_EXT_descriptor_indexing"};
		std::set<std::string> listed = VulkaninfoDeviceExtensions();
		// With an empty list the expected set would be empty too, and the comparison below would
		// say nothing about the builder or blame it for a missing tool.
		ASSERT_FALSE(listed.empty()) << "vulkaninfo listed no device extension: run tools/install-deps.sh";
		std::set<std::string> expected;
		// The expected set is what the builder may ask for and the driver also lists, so the test
		// does not depend on which extensions the installed lavapipe offers.
		std::set_intersection(optional.begin(), optional.end(), listed.begin(), listed.end(),
		                      std::inserter(expected, expected.end()));
		EXPECT_EQ(ranked[0].EnabledDeviceExtensions, expected);
	}

	TEST_F(VulkanDeviceSelection, TheIndexPicksAnEntryAndOutOfRangeTakesTheFirst)
	{
		auto instance = CreateInstance();
		// With a single entry in the list, 0 is the only valid index; 5 lies past the end and -1
		// before the start, and both must fall back to the first entry without an error.
		for (int index : {0, 5, -1})
		{
			auto device = VulkanDeviceBuilder().SelectDevice(index).Create(instance);
			EXPECT_EQ(device->PhysicalDevice.Device, instance->PhysicalDevices[0].Device) << index;
		}
	}

	TEST_F(VulkanDeviceSelection, CreateNamesBothFailures)
	{
		auto instance = CreateInstance();
		try
		{
			// Here a device exists but fails the requirement, which must give a different message
			// from having no device at all.
			VulkanDeviceBuilder().RequireExtension("VK_TARVEX_missing").Create(instance);
			FAIL() << "no exception";
		}
		catch (const CVulkanError &error)
		{
			EXPECT_STREQ(error.what(),
			             "No Vulkan device found supports the minimum requirements of this application");
		}
		// Emptying the instance's list brings about the other failure. It comes second because the
		// first part needs the device to be there.
		instance->PhysicalDevices.clear();
		try
		{
			VulkanDeviceBuilder().Create(instance);
			FAIL() << "no exception";
		}
		catch (const CVulkanError &error)
		{
			EXPECT_STREQ(error.what(),
			             "No Vulkan devices found. The graphics card may have no vulkan support or the "
			             "driver may be too old.");
		}
	}

	// The logical device's creation, recorded.
	struct FRecord
	{
		// Shallow copies: the priorities pointer inside each may be stale once creation has
		// returned, so read only plain values such as the family index and the count.
		std::vector<VkDeviceQueueCreateInfo> Queues;
		// Only the types are kept, in chain order, since the structures themselves need not
		// outlive the call.
		std::vector<VkStructureType> Chain;
		bool CoreFeaturesThroughPointer = false;
		std::vector<std::string> Calls;
	};
	// Global because the wrappers are plain function pointers, which cannot carry state of their
	// own.
	FRecord Recorded;
	// The loaded entry points, saved before the wrappers replace them, so that each wrapper can
	// pass its call on.
	PFN_vkCreateDevice RealCreateDevice;
	PFN_vkDeviceWaitIdle RealWaitIdle;
	PFN_vkDestroyDevice RealDestroyDevice;
	PFN_vkFreeMemory RealFreeMemory;

	// Notes what the builder asked for and then makes the real device. Queues are replaced on each
	// call but Chain is appended to, so a test that creates a second device has to clear Chain
	// first.
	VkResult VKAPI_PTR RecordCreateDevice(VkPhysicalDevice physicalDevice, const VkDeviceCreateInfo *info,
	                                      const VkAllocationCallbacks *callbacks, VkDevice *device)
	{
		Recorded.Queues.assign(info->pQueueCreateInfos, info->pQueueCreateInfos + info->queueCreateInfoCount);
		// Vulkan wants this pointer null when the chain holds a VkPhysicalDeviceFeatures2, which
		// the chain test expects to find there.
		Recorded.CoreFeaturesThroughPointer = info->pEnabledFeatures != nullptr;
		// Each structure in a pNext chain begins with its type and the next pointer, so this base
		// type can walk them all without knowing them.
		for (auto *next = static_cast<const VkBaseInStructure *>(info->pNext); next != nullptr;
		     next = next->pNext)
			Recorded.Chain.push_back(next->sType);
		return RealCreateDevice(physicalDevice, info, callbacks, device);
	}

	class VulkanDeviceCreation : public VulkanTest::DeviceTest
	{
	protected:
		void SetUp() override
		{
			DeviceTest::SetUp();
			// Drops what an earlier test recorded. The hooks below must be in place before a test
			// calls CreateInstance, or the creation goes unrecorded.
			Recorded = {};
			VulkanEntryHooks.AfterInstance = [](VkInstance)
			{
				// Save first, then replace. Saving a pointer that is already the wrapper would
				// make the wrapper call itself without end.
				RealCreateDevice = vkCreateDevice;
				vkCreateDevice = RecordCreateDevice;
			};
			VulkanEntryHooks.AfterDevice = [](VkDevice)
			{
				RealWaitIdle = vkDeviceWaitIdle;
				RealDestroyDevice = vkDestroyDevice;
				RealFreeMemory = vkFreeMemory;
				// The lambda captures nothing, so it converts to the entry point's function
				// pointer type. It notes the call before passing it on, so Calls keeps the order
				// in which calls began.
				vkDeviceWaitIdle = [](VkDevice device)
				{
					Recorded.Calls.push_back("wait idle");
					return RealWaitIdle(device);
				};
				vkDestroyDevice = [](VkDevice device, const VkAllocationCallbacks *callbacks)
				{
					Recorded.Calls.push_back("destroy device");
					RealDestroyDevice(device, callbacks);
				};
				vkFreeMemory =
				    [](VkDevice device, VkDeviceMemory memory, const VkAllocationCallbacks *callbacks)
				{
					Recorded.Calls.push_back("free memory");
					RealFreeMemory(device, memory, callbacks);
				};
			};
		}
		void TearDown() override
		{
			// Removes the hooks so that instances made by later tests get the plain entry points.
			VulkanEntryHooks = {};
			DeviceTest::TearDown();
		}
	};

	TEST_F(VulkanDeviceCreation, TheChainHoldsExactlyTheEnabledExtensionsStructures)
	{
		auto instance = CreateInstance();
		auto device = VulkanDeviceBuilder().OptionalDescriptorIndexing().Create(instance);
		// The core features must travel in the chain's first structure, not through the separate
		// pointer.
		EXPECT_FALSE(Recorded.CoreFeaturesThroughPointer);
		EXPECT_EQ(Recorded.Chain, (std::vector<VkStructureType>{
		                              VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2,
		                              VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES}));
		// Ray query is reported but not enabled: its structure stays out of the chain.
		EXPECT_EQ(device->EnabledFeatures.RayQuery.rayQuery, VkBool32(VK_TRUE));
		EXPECT_FALSE(device->SupportsExtension("VK_KHR_ray_query"));
		// The device keeps its features with no link to a next structure, so no pointer into the
		// creation chain is left behind.
		EXPECT_EQ(device->EnabledFeatures.DescriptorIndexing.pNext, nullptr);

		// Without this the second device's types would follow the first one's and the comparison
		// would fail.
		Recorded.Chain.clear();
		auto rayDevice = VulkanDeviceBuilder().OptionalRayQuery().Create(instance);
		// Asking for ray query brings in buffer device address and acceleration structures, each
		// with its own structure in the chain; the order is compared as well.
		EXPECT_EQ(Recorded.Chain, (std::vector<VkStructureType>{
		                              VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2,
		                              VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_BUFFER_DEVICE_ADDRESS_FEATURES,
		                              VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR,
		                              VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_QUERY_FEATURES_KHR}));
	}

	TEST_F(VulkanDeviceCreation, WithoutASurfaceOnlyTheGraphicsQueueIsMade)
	{
		auto instance = CreateInstance();
		auto device = VulkanDeviceBuilder().Create(instance);
		// One request, for one queue of family 0. With no surface there is no present family, and
		// the present queue stays null while the graphics queue is fetched.
		ASSERT_EQ(Recorded.Queues.size(), 1u);
		EXPECT_EQ(Recorded.Queues[0].queueFamilyIndex, 0u);
		EXPECT_EQ(Recorded.Queues[0].queueCount, 1u);
		EXPECT_EQ(device->PresentFamily, -1);
		EXPECT_EQ(device->PresentQueue, VK_NULL_HANDLE);
		EXPECT_NE(device->GraphicsQueue, VK_NULL_HANDLE);
	}

	TEST_F(VulkanDeviceCreation, TheAllocatorFlagsFollowTheExtensions)
	{
		auto instance = CreateInstance();
		auto device = VulkanDeviceBuilder().Create(instance);
		// Lavapipe offers dedicated allocation, memory requirements 2, bind memory 2 and the budget.
		EXPECT_TRUE(device->SupportsExtension("VK_KHR_dedicated_allocation"));
		EXPECT_TRUE(device->SupportsExtension("VK_EXT_memory_budget"));
		// The allocator writes one budget for each memory heap, so the array takes the most heaps
		// Vulkan allows.
		VmaBudget budgets[VK_MAX_MEMORY_HEAPS];
		vmaGetHeapBudgets(device->Allocator, budgets);
		// With the budget extension the driver's usage counts, not just this allocator's blocks.
		EXPECT_GT(budgets[0].budget, 0u);
		EXPECT_NE(budgets[0].budget, device->PhysicalDevice.Properties.Memory.memoryHeaps[0].size / 10 * 8);
	}

	TEST_F(VulkanDeviceCreation, ReleaseWaitsIdleBeforeTheAllocatorAndTheDeviceGo)
	{
		auto instance = CreateInstance();
		auto device = VulkanDeviceBuilder().Create(instance);
		// A buffer is made and destroyed so that the allocator has taken device memory. It keeps
		// the emptied block for reuse, and that block is what must be freed when the device goes.
		VkBufferCreateInfo bufferInfo =
		    MakeVkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
		bufferInfo.size = 4096;
		bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
		VmaAllocationCreateInfo allocInfo = {};
		allocInfo.usage = VMA_MEMORY_USAGE_CPU_ONLY;
		VkBuffer buffer;
		VmaAllocation allocation;
		ASSERT_EQ(vmaCreateBuffer(device->Allocator, &bufferInfo, &allocInfo, &buffer, &allocation, nullptr),
		          VK_SUCCESS);
		vmaDestroyBuffer(device->Allocator, buffer, allocation);
		// Forgets the calls made so far, so that only those of the release are compared.
		Recorded.Calls.clear();
		device.reset();
		// The order matters: the GPU must be done before its memory goes, and memory can be freed
		// only while the device still exists.
		EXPECT_EQ(Recorded.Calls, (std::vector<std::string>{"wait idle", "free memory", "destroy device"}));
	}
} // namespace
