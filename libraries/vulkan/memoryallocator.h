// The device-memory allocator: the calls the wrapper makes (named as the widely known allocator
// names them, so code written against that interface reads the same) over our own
// sub-allocator. Memory comes in blocks of 64 MiB per memory type (an eighth of a small heap),
// carved with each resource's alignment and with bufferImageGranularity kept between linear and
// optimal resources; large or asking resources get memory of their own. The core works over
// VulkanDeviceMemory, so tests and the fuzzer run it without a driver.
#pragma once

#include <cstdint>
#include <vector>

#include "vulkan/vulkanloader.h"

typedef struct VmaAllocator_T *VmaAllocator;
typedef struct VmaAllocation_T *VmaAllocation;

enum VmaAllocatorCreateFlagBits : uint32_t
{
	VMA_ALLOCATOR_CREATE_EXTERNALLY_SYNCHRONIZED_BIT = 0x1,
	VMA_ALLOCATOR_CREATE_KHR_DEDICATED_ALLOCATION_BIT = 0x2,
	VMA_ALLOCATOR_CREATE_KHR_BIND_MEMORY2_BIT = 0x4,
	VMA_ALLOCATOR_CREATE_EXT_MEMORY_BUDGET_BIT = 0x8,
	VMA_ALLOCATOR_CREATE_AMD_DEVICE_COHERENT_MEMORY_BIT = 0x10,
	VMA_ALLOCATOR_CREATE_BUFFER_DEVICE_ADDRESS_BIT = 0x20,
	VMA_ALLOCATOR_CREATE_EXT_MEMORY_PRIORITY_BIT = 0x40,
};
typedef uint32_t VmaAllocatorCreateFlags;

enum VmaMemoryUsage
{
	VMA_MEMORY_USAGE_UNKNOWN = 0,
	VMA_MEMORY_USAGE_GPU_ONLY = 1,
	VMA_MEMORY_USAGE_CPU_ONLY = 2,
	VMA_MEMORY_USAGE_CPU_TO_GPU = 3,
	VMA_MEMORY_USAGE_GPU_TO_CPU = 4,
};

enum VmaAllocationCreateFlagBits : uint32_t
{
	VMA_ALLOCATION_CREATE_DEDICATED_MEMORY_BIT = 0x1,
	VMA_ALLOCATION_CREATE_MAPPED_BIT = 0x4,
};
typedef uint32_t VmaAllocationCreateFlags;

struct VmaAllocatorCreateInfo
{
	VmaAllocatorCreateFlags flags;
	VkPhysicalDevice physicalDevice;
	VkDevice device;
	VkDeviceSize preferredLargeHeapBlockSize; // 0: 64 MiB
	const VkAllocationCallbacks *pAllocationCallbacks;
	const void *pDeviceMemoryCallbacks;
	const VkDeviceSize *pHeapSizeLimit;
	const void *pVulkanFunctions;
	VkInstance instance;
	uint32_t vulkanApiVersion;
	const void *pTypeExternalMemoryHandleTypes;
};

struct VmaAllocationCreateInfo
{
	VmaAllocationCreateFlags flags;
	VmaMemoryUsage usage;
	VkMemoryPropertyFlags requiredFlags;
	VkMemoryPropertyFlags preferredFlags;
	uint32_t memoryTypeBits; // 0: every type
	void *pool;
	void *pUserData;
	float priority;
};

struct VmaAllocationInfo
{
	uint32_t memoryType;
	VkDeviceMemory deviceMemory;
	VkDeviceSize offset;
	VkDeviceSize size;
	void *pMappedData;
	void *pUserData;
	const char *pName;
};

struct VmaStatistics
{
	uint32_t blockCount;
	uint32_t allocationCount;
	VkDeviceSize blockBytes;
	VkDeviceSize allocationBytes;
};

struct VmaBudget
{
	VmaStatistics statistics;
	VkDeviceSize usage;
	VkDeviceSize budget;
};

VkResult vmaCreateAllocator(const VmaAllocatorCreateInfo *createInfo, VmaAllocator *allocator);
void vmaDestroyAllocator(VmaAllocator allocator);

VkResult vmaCreateBuffer(VmaAllocator allocator, const VkBufferCreateInfo *bufferInfo,
                         const VmaAllocationCreateInfo *allocationInfo, VkBuffer *buffer,
                         VmaAllocation *allocation, VmaAllocationInfo *resultInfo);
VkResult vmaCreateBufferWithAlignment(VmaAllocator allocator, const VkBufferCreateInfo *bufferInfo,
                                      const VmaAllocationCreateInfo *allocationInfo,
                                      VkDeviceSize minAlignment, VkBuffer *buffer, VmaAllocation *allocation,
                                      VmaAllocationInfo *resultInfo);
void vmaDestroyBuffer(VmaAllocator allocator, VkBuffer buffer, VmaAllocation allocation);

VkResult vmaCreateImage(VmaAllocator allocator, const VkImageCreateInfo *imageInfo,
                        const VmaAllocationCreateInfo *allocationInfo, VkImage *image,
                        VmaAllocation *allocation, VmaAllocationInfo *resultInfo);
void vmaDestroyImage(VmaAllocator allocator, VkImage image, VmaAllocation allocation);

void vmaGetAllocationInfo(VmaAllocator allocator, VmaAllocation allocation, VmaAllocationInfo *info);
VkResult vmaMapMemory(VmaAllocator allocator, VmaAllocation allocation, void **data);
void vmaUnmapMemory(VmaAllocator allocator, VmaAllocation allocation);

// Budgets are fetched again (from VK_EXT_memory_budget) when the frame index changes.
void vmaSetCurrentFrameIndex(VmaAllocator allocator, uint32_t frameIndex);
// One entry per memory heap.
void vmaGetHeapBudgets(VmaAllocator allocator, VmaBudget *budgets);

// What the core asks of the device: whole VkDeviceMemory objects, their mapping and the heaps'
// budgets. VulkanDeviceMemory over a real device is made by vmaCreateAllocator.
class VulkanDeviceMemory
{
public:
	virtual ~VulkanDeviceMemory() = default;
	// A dedicated allocation names its one buffer or image (both null for a block).
	virtual VkResult Allocate(uint32_t memoryType, VkDeviceSize size, bool deviceAddress,
	                          VkBuffer dedicatedBuffer, VkImage dedicatedImage, VkDeviceMemory *memory) = 0;
	virtual void Free(VkDeviceMemory memory) = 0;
	virtual VkResult Map(VkDeviceMemory memory, void **data) = 0;
	virtual void Unmap(VkDeviceMemory memory) = 0;
	// Fills usage and budget of every heap; false when the device cannot tell.
	virtual bool FetchBudget(VkDeviceSize *usage, VkDeviceSize *budget) = 0;
};

// How a resource lays out its memory: linear and optimal resources keep bufferImageGranularity
// apart; an unknown one keeps it from both.
enum class EVulkanResourceKind : uint8_t
{
	Unknown,
	Linear,
	Optimal,
};

struct VulkanMemoryRequest
{
	VkMemoryRequirements Requirements;
	bool DedicatedRequired = false;
	bool DedicatedPreferred = false;
	EVulkanResourceKind Kind = EVulkanResourceKind::Unknown;
	VkBuffer DedicatedBuffer = VK_NULL_HANDLE;
	VkImage DedicatedImage = VK_NULL_HANDLE;
};

// The core without a driver: an allocator over a memory interface (not owned) with these memory
// types and heaps and this granularity.
VmaAllocator VulkanMemoryCreateAllocator(const VkPhysicalDeviceMemoryProperties &memory,
                                         VkDeviceSize granularity, VmaAllocatorCreateFlags flags,
                                         VkDeviceSize preferredBlockSize, VulkanDeviceMemory *deviceMemory);
// Allocates memory for one resource; on failure nothing has changed.
VkResult VulkanMemoryAllocate(VmaAllocator allocator, const VulkanMemoryRequest &request,
                              const VmaAllocationCreateInfo &createInfo, VmaAllocation *allocation);
// Freeing no allocation does nothing.
void VulkanMemoryFree(VmaAllocator allocator, VmaAllocation allocation);

// The allocator's layout, for tests and the fuzzer's model checks.
struct VulkanMemoryBlockDump
{
	struct Range
	{
		VkDeviceSize Offset, Size;
		VmaAllocation Allocation; // null: free
		EVulkanResourceKind Kind;
	};
	uint32_t MemoryType;
	VkDeviceMemory Memory;
	VkDeviceSize Size;
	bool Dedicated;
	void *MappedBase;
	uint32_t MapCount;
	std::vector<Range> Ranges; // in offset order, covering the block
};
std::vector<VulkanMemoryBlockDump> VulkanMemoryDump(VmaAllocator allocator);
// The block size the allocator uses for a memory type.
VkDeviceSize VulkanMemoryBlockSize(VmaAllocator allocator, uint32_t memoryType);
