// The few wrapper operations that are more than a forwarding call (vulkanobjects.h).
#include "vulkan/vulkanobjects.h"

#include "vulkan/vulkanerror.h"

void *VulkanImage::Map(size_t offset, size_t)
{
	void *data = nullptr;
	// An image without its own allocation, such as a swap chain's, cannot be mapped here and gives
	// null, as does a failed mapping.
	if (allocation == nullptr || vmaMapMemory(device->Allocator, allocation, &data) != VK_SUCCESS)
		return nullptr;
	// The mapping covers the whole allocation and the size argument is ignored; an offset of 256
	// yields the base address plus 256 bytes.
	return static_cast<uint8_t *>(data) + offset;
}

void VulkanImage::Unmap()
{
	// VMA counts mappings per allocation, so call this once for each Map that returned a pointer,
	// and not after one that returned null.
	vmaUnmapMemory(device->Allocator, allocation);
}

void *VulkanBuffer::Map(size_t offset, size_t)
{
	void *data = nullptr;
	if (vmaMapMemory(device->Allocator, allocation, &data) != VK_SUCCESS) return nullptr;
	return static_cast<uint8_t *>(data) + offset;
}

void VulkanBuffer::Unmap()
{
	vmaUnmapMemory(device->Allocator, allocation);
}

std::unique_ptr<VulkanDescriptorSet> VulkanDescriptorPool::Allocate(VulkanDescriptorSetLayout *layout)
{
	auto info = MakeVkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
	info.descriptorPool = handle;
	info.descriptorSetCount = 1;
	// Points at the wrapper's own handle, which is read during the call only.
	info.pSetLayouts = &layout->handle;
	VkDescriptorSet set = VK_NULL_HANDLE;
	CheckVulkanError(vkAllocateDescriptorSets(device->Device, &info, &set),
	                 "Could not allocate descriptor sets");
	// The set remembers the raw pool handle, because its destructor gives it back to that pool.
	return std::make_unique<VulkanDescriptorSet>(device, handle, set);
}

std::unique_ptr<VulkanCommandBuffer> VulkanCommandPool::CreateBuffer()
{
	auto info = MakeVkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
	info.commandPool = handle;
	info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
	info.commandBufferCount = 1;
	VkCommandBuffer buffer = VK_NULL_HANDLE;
	CheckVulkanError(vkAllocateCommandBuffers(device->Device, &info, &buffer),
	                 "Could not create command buffer");
	// Passes the pool wrapper itself, which the buffer dereferences again when it is freed.
	return std::make_unique<VulkanCommandBuffer>(this, buffer);
}

void VulkanCommandBuffer::Begin()
{
	auto info = MakeVkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
	// Each recording may be submitted once; Begin must run again before another submission.
	info.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
	CheckVulkanError(vkBeginCommandBuffer(buffer, &info), "Could not begin recording command buffer");
}

void VulkanCommandBuffer::End()
{
	// The vkCmd calls return nothing, so a failure while recording, such as running out of memory,
	// surfaces here.
	CheckVulkanError(vkEndCommandBuffer(buffer), "Could not end command buffer recording");
}
