// The collectors of recorded and submitted work: PipelineBarrier, QueueSubmit, WriteDescriptors
// and BufferTransfer. Each owns the structures it builds, so the pointers inside them stay valid
// until the one Vulkan call that uses them.
#pragma once

#include <memory>
#include <vector>

#include "vulkan/vulkanobjects.h"

class PipelineBarrier
{
public:
	PipelineBarrier &AddMemory(VkAccessFlags srcAccessMask, VkAccessFlags dstAccessMask);
	PipelineBarrier &AddBuffer(VulkanBuffer *buffer, VkAccessFlags srcAccessMask,
	                           VkAccessFlags dstAccessMask);
	PipelineBarrier &AddBuffer(VulkanBuffer *buffer, VkDeviceSize offset, VkDeviceSize size,
	                           VkAccessFlags srcAccessMask, VkAccessFlags dstAccessMask);
	PipelineBarrier &AddQueueTransfer(int srcFamily, int dstFamily, VulkanBuffer *buffer,
	                                  VkAccessFlags srcAccessMask, VkAccessFlags dstAccessMask);
	PipelineBarrier &AddImage(VulkanImage *image, VkImageLayout oldLayout, VkImageLayout newLayout,
	                          VkAccessFlags srcAccessMask, VkAccessFlags dstAccessMask,
	                          VkImageAspectFlags aspectMask, int baseMipLevel = 0, int levelCount = 1,
	                          int baseArrayLayer = 0, int layerCount = 1);
	PipelineBarrier &AddImage(VkImage image, VkImageLayout oldLayout, VkImageLayout newLayout,
	                          VkAccessFlags srcAccessMask, VkAccessFlags dstAccessMask,
	                          VkImageAspectFlags aspectMask, int baseMipLevel = 0, int levelCount = 1,
	                          int baseArrayLayer = 0, int layerCount = 1);
	PipelineBarrier &AddQueueTransfer(int srcFamily, int dstFamily, VkImage image, VkImageLayout layout,
	                                  VkImageAspectFlags aspectMask, int baseMipLevel = 0,
	                                  int levelCount = 1);

	void Execute(VulkanCommandBuffer *commandBuffer, VkPipelineStageFlags srcStageMask,
	             VkPipelineStageFlags dstStageMask, VkDependencyFlags dependencyFlags = 0);

	std::vector<VkMemoryBarrier> memoryBarriers;
	std::vector<VkBufferMemoryBarrier> bufferMemoryBarriers;
	std::vector<VkImageMemoryBarrier> imageMemoryBarriers;
};

class QueueSubmit
{
public:
	QueueSubmit();

	QueueSubmit &AddCommandBuffer(VulkanCommandBuffer *buffer);
	QueueSubmit &AddWait(VkPipelineStageFlags waitStageMask, VulkanSemaphore *semaphore);
	QueueSubmit &AddSignal(VulkanSemaphore *semaphore);
	// On the device's graphics queue ("Could not submit command buffer").
	void Execute(VulkanDevice *device, VulkanFence *fence = nullptr);

	VkSubmitInfo submitInfo = {};
	std::vector<VkSemaphore> waitSemaphores;
	std::vector<VkPipelineStageFlags> waitStages;
	std::vector<VkSemaphore> signalSemaphores;
	std::vector<VkCommandBuffer> commandBuffers;
};

class WriteDescriptors
{
public:
	WriteDescriptors &AddBuffer(VulkanDescriptorSet *descriptorSet, int binding, VkDescriptorType type,
	                            VulkanBuffer *buffer);
	WriteDescriptors &AddBuffer(VulkanDescriptorSet *descriptorSet, int binding, VkDescriptorType type,
	                            VulkanBuffer *buffer, size_t offset, size_t range);
	WriteDescriptors &AddStorageImage(VulkanDescriptorSet *descriptorSet, int binding, VulkanImageView *view,
	                                  VkImageLayout imageLayout);
	WriteDescriptors &AddCombinedImageSampler(VulkanDescriptorSet *descriptorSet, int binding,
	                                          VulkanImageView *view, VulkanSampler *sampler,
	                                          VkImageLayout imageLayout);
	WriteDescriptors &AddCombinedImageSampler(VulkanDescriptorSet *descriptorSet, int binding, int arrayIndex,
	                                          VulkanImageView *view, VulkanSampler *sampler,
	                                          VkImageLayout imageLayout);
	WriteDescriptors &AddAccelerationStructure(VulkanDescriptorSet *descriptorSet, int binding,
	                                           VulkanAccelerationStructure *accelStruct);
	// One update with every write in the order added; no call when there is none.
	void Execute(VulkanDevice *device);

	struct WriteExtra
	{
		VkDescriptorImageInfo imageInfo;
		VkDescriptorBufferInfo bufferInfo;
		VkWriteDescriptorSetAccelerationStructureKHR accelStruct;
	};
	std::vector<VkWriteDescriptorSet> writes;
	std::vector<std::unique_ptr<WriteExtra>> writeExtras;
};

// Uploads blocks of bytes into buffers through one staging buffer.
class BufferTransfer
{
public:
	// Two blocks written one after the other at the offset; a count of 0 is no block.
	BufferTransfer &AddBuffer(VulkanBuffer *buffer, size_t offset, const void *data, size_t size);
	BufferTransfer &AddBuffer(VulkanBuffer *buffer, size_t offset, const void *data0, size_t size0,
	                          const void *data1, size_t size1);
	BufferTransfer &AddBuffer(VulkanBuffer *buffer, const void *data, size_t size);

	// Records the copies; returns the staging buffer the caller keeps until the commands ran,
	// none when there was nothing to copy. Unmappable staging memory raises "Could not map
	// staging buffer" before any copy is recorded.
	std::unique_ptr<VulkanBuffer> Execute(VulkanDevice *device, VulkanCommandBuffer *cmdbuffer);

	struct BufferCopy
	{
		VulkanBuffer *buffer;
		size_t offset;
		const void *data0;
		size_t size0;
		const void *data1;
		size_t size1;
	};
	std::vector<BufferCopy> bufferCopies;
};
