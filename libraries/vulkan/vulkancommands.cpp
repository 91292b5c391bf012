// The barrier, submission, descriptor-write and transfer collectors (vulkancommands.h).
#include "vulkan/vulkancommands.h"

#include <cstring>

#include "vulkan/vulkanbuilders.h"
#include "vulkan/vulkanerror.h"

// Gathers Vulkan work in lists through chained Add calls and hands it over in one go with Execute.
// The barrier and transfer collectors record into a command buffer, the submission goes to the
// graphics queue, and descriptor writes take effect at once on the CPU. Vulkan takes its arrays by
// raw pointer, so much of the care here goes into keeping those pointers good while the vectors
// grow. Execute does not empty the lists, so a second call repeats the work. The transfer also
// returns its staging buffer, which the caller must keep until the GPU has finished copying.
PipelineBarrier &PipelineBarrier::AddMemory(VkAccessFlags srcAccessMask, VkAccessFlags dstAccessMask)
{
	auto barrier = MakeVkStruct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
	barrier.srcAccessMask = srcAccessMask;
	barrier.dstAccessMask = dstAccessMask;
	memoryBarriers.push_back(barrier);
	return *this;
}

// Covers the whole buffer by taking its size from the wrapper, so buffer must not be null.
PipelineBarrier &PipelineBarrier::AddBuffer(VulkanBuffer *buffer, VkAccessFlags srcAccessMask,
                                            VkAccessFlags dstAccessMask)
{
	return AddBuffer(buffer, 0, buffer->size, srcAccessMask, dstAccessMask);
}

PipelineBarrier &PipelineBarrier::AddBuffer(VulkanBuffer *buffer, VkDeviceSize offset, VkDeviceSize size,
                                            VkAccessFlags srcAccessMask, VkAccessFlags dstAccessMask)
{
	auto barrier = MakeVkStruct<VkBufferMemoryBarrier>(VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER);
	barrier.srcAccessMask = srcAccessMask;
	barrier.dstAccessMask = dstAccessMask;
	// Ignoring both families means that the barrier orders access only and leaves the buffer with
	// the queue family that owns it.
	barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
	barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
	barrier.buffer = buffer->buffer;
	barrier.offset = offset;
	barrier.size = size;
	bufferMemoryBarriers.push_back(barrier);
	return *this;
}

// Moves ownership of the whole buffer between queue families. Vulkan needs the same transfer
// recorded twice, first as a release on a queue of srcFamily and then as an acquire on one of
// dstFamily, with a semaphore to order the two submissions. A family of -1 turns into 0xFFFFFFFF,
// which is VK_QUEUE_FAMILY_IGNORED, so -1 on both sides means no transfer.
PipelineBarrier &PipelineBarrier::AddQueueTransfer(int srcFamily, int dstFamily, VulkanBuffer *buffer,
                                                   VkAccessFlags srcAccessMask, VkAccessFlags dstAccessMask)
{
	auto barrier = MakeVkStruct<VkBufferMemoryBarrier>(VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER);
	barrier.srcAccessMask = srcAccessMask;
	barrier.dstAccessMask = dstAccessMask;
	barrier.srcQueueFamilyIndex = uint32_t(srcFamily);
	barrier.dstQueueFamilyIndex = uint32_t(dstFamily);
	barrier.buffer = buffer->buffer;
	barrier.offset = 0;
	barrier.size = buffer->size;
	bufferMemoryBarriers.push_back(barrier);
	return *this;
}

PipelineBarrier &PipelineBarrier::AddImage(VulkanImage *image, VkImageLayout oldLayout,
                                           VkImageLayout newLayout, VkAccessFlags srcAccessMask,
                                           VkAccessFlags dstAccessMask, VkImageAspectFlags aspectMask,
                                           int baseMipLevel, int levelCount, int baseArrayLayer,
                                           int layerCount)
{
	return AddImage(image->image, oldLayout, newLayout, srcAccessMask, dstAccessMask, aspectMask,
	                baseMipLevel, levelCount, baseArrayLayer, layerCount);
}

// Takes the bare handle, so it also serves images that have no wrapper, such as those of a
// swapchain. An oldLayout of VK_IMAGE_LAYOUT_UNDEFINED lets the driver drop the present contents,
// so it fits only when they are about to be overwritten.
PipelineBarrier &PipelineBarrier::AddImage(VkImage image, VkImageLayout oldLayout, VkImageLayout newLayout,
                                           VkAccessFlags srcAccessMask, VkAccessFlags dstAccessMask,
                                           VkImageAspectFlags aspectMask, int baseMipLevel, int levelCount,
                                           int baseArrayLayer, int layerCount)
{
	auto barrier = MakeVkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
	barrier.srcAccessMask = srcAccessMask;
	barrier.dstAccessMask = dstAccessMask;
	barrier.oldLayout = oldLayout;
	barrier.newLayout = newLayout;
	barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
	barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
	barrier.image = image;
	barrier.subresourceRange.aspectMask = aspectMask;
	// The ranges are a start and a count: baseMipLevel 2 with levelCount 3 covers levels 2, 3 and
	// 4.
	barrier.subresourceRange.baseMipLevel = uint32_t(baseMipLevel);
	barrier.subresourceRange.levelCount = uint32_t(levelCount);
	barrier.subresourceRange.baseArrayLayer = uint32_t(baseArrayLayer);
	barrier.subresourceRange.layerCount = uint32_t(layerCount);
	imageMemoryBarriers.push_back(barrier);
	return *this;
}

PipelineBarrier &PipelineBarrier::AddQueueTransfer(int srcFamily, int dstFamily, VkImage image,
                                                   VkImageLayout layout, VkImageAspectFlags aspectMask,
                                                   int baseMipLevel, int levelCount)
{
	auto barrier = MakeVkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
	// The layout is the same on both sides, so only the ownership changes. It has to be the layout
	// the image is really in.
	barrier.oldLayout = layout;
	barrier.newLayout = layout;
	barrier.srcQueueFamilyIndex = uint32_t(srcFamily);
	barrier.dstQueueFamilyIndex = uint32_t(dstFamily);
	barrier.image = image;
	barrier.subresourceRange.aspectMask = aspectMask;
	barrier.subresourceRange.baseMipLevel = uint32_t(baseMipLevel);
	barrier.subresourceRange.levelCount = uint32_t(levelCount);
	// Just the first array layer is transferred; the other layers of an array image or cube map
	// stay with their old family.
	barrier.subresourceRange.baseArrayLayer = 0;
	barrier.subresourceRange.layerCount = 1;
	imageMemoryBarriers.push_back(barrier);
	return *this;
}

// The two stage masks apply to every barrier gathered, so they must include the stages of all the
// access masks added. With empty lists the call is still made, and it then orders the stages
// without making any memory visible.
void PipelineBarrier::Execute(VulkanCommandBuffer *commandBuffer, VkPipelineStageFlags srcStageMask,
                              VkPipelineStageFlags dstStageMask, VkDependencyFlags dependencyFlags)
{
	commandBuffer->pipelineBarrier(srcStageMask, dstStageMask, dependencyFlags,
	                               uint32_t(memoryBarriers.size()), memoryBarriers.data(),
	                               uint32_t(bufferMemoryBarriers.size()), bufferMemoryBarriers.data(),
	                               uint32_t(imageMemoryBarriers.size()), imageMemoryBarriers.data());
}

QueueSubmit::QueueSubmit()
{
	submitInfo = MakeVkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
}

QueueSubmit &QueueSubmit::AddCommandBuffer(VulkanCommandBuffer *buffer)
{
	// The push can move the vector's storage, so the pointer in submitInfo is taken again after
	// each one. A pointer kept from the first call could dangle after the second.
	commandBuffers.push_back(buffer->buffer);
	submitInfo.pCommandBuffers = commandBuffers.data();
	submitInfo.commandBufferCount = uint32_t(commandBuffers.size());
	return *this;
}

// Stages and semaphores are parallel arrays with a single count between them: entry i says which
// stages wait for semaphore i. Both must therefore grow together, as they do here.
QueueSubmit &QueueSubmit::AddWait(VkPipelineStageFlags waitStageMask, VulkanSemaphore *semaphore)
{
	waitStages.push_back(waitStageMask);
	waitSemaphores.push_back(semaphore->handle);
	submitInfo.pWaitDstStageMask = waitStages.data();
	submitInfo.pWaitSemaphores = waitSemaphores.data();
	submitInfo.waitSemaphoreCount = uint32_t(waitSemaphores.size());
	return *this;
}

QueueSubmit &QueueSubmit::AddSignal(VulkanSemaphore *semaphore)
{
	signalSemaphores.push_back(semaphore->handle);
	submitInfo.pSignalSemaphores = signalSemaphores.data();
	submitInfo.signalSemaphoreCount = uint32_t(signalSemaphores.size());
	return *this;
}

// Returns without waiting for the GPU. The command buffers and semaphores must stay alive until
// the work is done, which the optional fence can tell; it has to be unsignalled when passed in.
void QueueSubmit::Execute(VulkanDevice *device, VulkanFence *fence)
{
	VkResult result = vkQueueSubmit(device->GraphicsQueue, 1, &submitInfo,
	                                fence != nullptr ? fence->handle : VK_NULL_HANDLE);
	CheckVulkanError(result, "Could not submit command buffer");
}

WriteDescriptors &WriteDescriptors::AddBuffer(VulkanDescriptorSet *descriptorSet, int binding,
                                              VkDescriptorType type, VulkanBuffer *buffer)
{
	return AddBuffer(descriptorSet, binding, type, buffer, 0, buffer->size);
}

WriteDescriptors &WriteDescriptors::AddBuffer(VulkanDescriptorSet *descriptorSet, int binding,
                                              VkDescriptorType type, VulkanBuffer *buffer, size_t offset,
                                              size_t range)
{
	// The write keeps a pointer to the info, so the info gets a heap block of its own. Stored
	// directly in a vector, it would move when the vector grew and leave earlier writes pointing
	// at freed memory.
	auto extra = std::make_unique<WriteExtra>();
	*extra = {};
	extra->bufferInfo.buffer = buffer->buffer;
	extra->bufferInfo.offset = offset;
	extra->bufferInfo.range = range;

	auto write = MakeVkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
	write.dstSet = descriptorSet->set;
	write.dstBinding = uint32_t(binding);
	write.dstArrayElement = 0;
	write.descriptorType = type;
	write.descriptorCount = 1;
	write.pBufferInfo = &extra->bufferInfo;
	writes.push_back(write);
	// Moving the unique_ptr hands over ownership but leaves the object where it is, so the address
	// stored in the write remains good.
	writeExtras.push_back(std::move(extra));
	return *this;
}

WriteDescriptors &WriteDescriptors::AddStorageImage(VulkanDescriptorSet *descriptorSet, int binding,
                                                    VulkanImageView *view, VkImageLayout imageLayout)
{
	auto extra = std::make_unique<WriteExtra>();
	*extra = {};
	// A storage image is read and written without a sampler, so that field keeps the null from the
	// reset above.
	extra->imageInfo.imageView = view->handle;
	extra->imageInfo.imageLayout = imageLayout;

	auto write = MakeVkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
	write.dstSet = descriptorSet->set;
	write.dstBinding = uint32_t(binding);
	write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
	write.descriptorCount = 1;
	write.pImageInfo = &extra->imageInfo;
	writes.push_back(write);
	writeExtras.push_back(std::move(extra));
	return *this;
}

WriteDescriptors &WriteDescriptors::AddCombinedImageSampler(VulkanDescriptorSet *descriptorSet, int binding,
                                                            VulkanImageView *view, VulkanSampler *sampler,
                                                            VkImageLayout imageLayout)
{
	return AddCombinedImageSampler(descriptorSet, binding, 0, view, sampler, imageLayout);
}

// Writes one element of an array binding: with arrayIndex 5 only element 5 changes and its
// neighbours keep their descriptors. The index must be below the arrayCount given to the layout.
WriteDescriptors &WriteDescriptors::AddCombinedImageSampler(VulkanDescriptorSet *descriptorSet, int binding,
                                                            int arrayIndex, VulkanImageView *view,
                                                            VulkanSampler *sampler, VkImageLayout imageLayout)
{
	auto extra = std::make_unique<WriteExtra>();
	*extra = {};
	extra->imageInfo.imageView = view->handle;
	extra->imageInfo.sampler = sampler->handle;
	extra->imageInfo.imageLayout = imageLayout;

	auto write = MakeVkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
	write.dstSet = descriptorSet->set;
	write.dstBinding = uint32_t(binding);
	write.dstArrayElement = uint32_t(arrayIndex);
	write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
	write.descriptorCount = 1;
	write.pImageInfo = &extra->imageInfo;
	writes.push_back(write);
	writeExtras.push_back(std::move(extra));
	return *this;
}

WriteDescriptors &WriteDescriptors::AddAccelerationStructure(VulkanDescriptorSet *descriptorSet, int binding,
                                                             VulkanAccelerationStructure *accelStruct)
{
	auto extra = std::make_unique<WriteExtra>();
	*extra = {};
	extra->accelStruct = MakeVkStruct<VkWriteDescriptorSetAccelerationStructureKHR>(
	    VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR);
	// Has to equal the descriptorCount of the write, which is 1 as well.
	extra->accelStruct.accelerationStructureCount = 1;
	// Points at the handle inside the caller's wrapper and not at a copy, so accelStruct must
	// still exist when Execute runs.
	extra->accelStruct.pAccelerationStructures = &accelStruct->handle;

	auto write = MakeVkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
	write.dstSet = descriptorSet->set;
	write.dstBinding = uint32_t(binding);
	write.descriptorType = VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR;
	write.descriptorCount = 1;
	// Acceleration structures have no info pointer of their own in VkWriteDescriptorSet; Vulkan
	// looks for them in the pNext chain.
	write.pNext = &extra->accelStruct;
	writes.push_back(write);
	writeExtras.push_back(std::move(extra));
	return *this;
}

// The sets change immediately, not when some command buffer runs. A set that pending GPU work
// still uses must not be written, unless its bindings were created to allow that.
void WriteDescriptors::Execute(VulkanDevice *device)
{
	if (!writes.empty())
		vkUpdateDescriptorSets(device->Device, uint32_t(writes.size()), writes.data(), 0, nullptr);
}

// Only the pointer is stored, so the data must stay valid and unchanged until Execute has copied
// it.
BufferTransfer &BufferTransfer::AddBuffer(VulkanBuffer *buffer, size_t offset, const void *data, size_t size)
{
	bufferCopies.push_back({buffer, offset, data, size, nullptr, 0});
	return *this;
}

// Joins two separate pieces of memory into one run in the buffer. With offset 64, size0 100 and
// size1 20, the first piece fills bytes 64 to 163 and the second 164 to 183.
BufferTransfer &BufferTransfer::AddBuffer(VulkanBuffer *buffer, size_t offset, const void *data0,
                                          size_t size0, const void *data1, size_t size1)
{
	bufferCopies.push_back({buffer, offset, data0, size0, data1, size1});
	return *this;
}

BufferTransfer &BufferTransfer::AddBuffer(VulkanBuffer *buffer, const void *data, size_t size)
{
	bufferCopies.push_back({buffer, 0, data, size, nullptr, 0});
	return *this;
}

// Works in two passes over the same list: the first packs all data into one staging buffer, the
// second records a copy for each piece. No barrier is recorded, so the caller must add one before
// later commands use the target buffers.
std::unique_ptr<VulkanBuffer> BufferTransfer::Execute(VulkanDevice *device, VulkanCommandBuffer *cmdbuffer)
{
	size_t transferbuffersize = 0;
	for (const BufferCopy &copy : bufferCopies)
		transferbuffersize += copy.size0 + copy.size1;
	// Null here means that there was nothing to upload and no command was recorded. It also avoids
	// creating and mapping a buffer for no data.
	if (transferbuffersize == 0) return nullptr;

	// CPU_ONLY memory can be mapped and is coherent, so the writes below reach the GPU without an
	// explicit flush.
	auto transferBuffer = BufferBuilder()
	                          .Size(transferbuffersize)
	                          .Usage(VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VMA_MEMORY_USAGE_CPU_ONLY)
	                          .DebugName("BufferTransfer.transferBuffer")
	                          .Create(device);

	uint8_t *data = static_cast<uint8_t *>(transferBuffer->Map(0, transferbuffersize));
	if (data == nullptr) VulkanError("Could not map staging buffer");
	size_t pos = 0;
	for (const BufferCopy &copy : bufferCopies)
	{
		// Empty pieces are skipped, which matters for the second one: its pointer is null when the
		// caller gave a single block.
		if (copy.size0 > 0) memcpy(data + pos, copy.data0, copy.size0);
		pos += copy.size0;
		if (copy.size1 > 0) memcpy(data + pos, copy.data1, copy.size1);
		pos += copy.size1;
	}
	transferBuffer->Unmap();

	// Starts over and advances exactly as in the packing loop, because the staging offsets are not
	// stored anywhere. Pieces of 100 and 20 bytes followed by a single one of 50 sit at 0, 100 and
	// 120 in both loops. A change to the order or the steps of one loop must be made in the other
	// too.
	pos = 0;
	for (const BufferCopy &copy : bufferCopies)
	{
		// Vulkan does not allow a copy region of size 0, so an empty piece records nothing.
		if (copy.size0 > 0)
			cmdbuffer->copyBuffer(transferBuffer.get(), copy.buffer, pos, copy.offset, copy.size0);
		pos += copy.size0;
		if (copy.size1 > 0)
			cmdbuffer->copyBuffer(transferBuffer.get(), copy.buffer, pos, copy.offset + copy.size0,
			                      copy.size1);
		pos += copy.size1;
	}
	// The copies are only recorded at this point and read the staging buffer when the command
	// buffer runs. Destroying it earlier would take the source away from under the GPU.
	return transferBuffer;
}
