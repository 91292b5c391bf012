// The owning wrappers of the Vulkan objects: each holds its device and one handle (images and
// buffers also their memory) and destroys it in its destructor. Builders make them
// (vulkanbuilders.h, shaderbuilder.h); the command buffer records through forwarding calls.
#pragma once

#include <cstdint>
#include <memory>

#include "vulkan/vulkandevice.h"

// The command pool's CreateBuffer names this type before its definition further down; the function
// body sits in the .cpp, where the type is complete.
class VulkanCommandBuffer;
class VulkanDescriptorSet;
class VulkanDescriptorSetLayout;

// The common shape: a device pointer and one handle, destroyed through `Destroy`.
template <typename Handle, void(VKAPI_PTR **Destroy)(VkDevice, Handle, const VkAllocationCallbacks *)>
class VulkanHandleObject
{
public:
	// Takes over the handle: from here on the destructor destroys it, so the caller must not. A
	// null handle is accepted and simply skipped at destruction.
	VulkanHandleObject(VulkanDevice *device, Handle handle) : device(device), handle(handle) {}
	~VulkanHandleObject()
	{
		// Destroy is the address of volk's function pointer variable, not the function, because
		// the entry point is known only at run time while a template argument must be a constant.
		// The double indirection therefore reads the pointer at the moment of destruction. The GPU
		// must have finished with the object by then.
		if (handle != VK_NULL_HANDLE) (*Destroy)(device->Device, handle, nullptr);
	}
	// A copy would destroy the same handle twice. Deleting the copy also leaves no implicit move,
	// so ownership is handed over by moving a smart pointer to the wrapper.
	VulkanHandleObject(const VulkanHandleObject &) = delete;
	VulkanHandleObject &operator=(const VulkanHandleObject &) = delete;

	void SetDebugName(const char *name, VkObjectType type)
	{
		// Non-dispatchable handles are pointers on 64-bit targets and 64-bit integers elsewhere;
		// this cast form compiles for both.
		device->SetObjectName(name, uint64_t(handle), type);
	}

	// Not owned. The destructor goes through it, so the device must outlive every wrapper made
	// with it.
	VulkanDevice *device;
	Handle handle;
};

// This and the similar classes below add no state and only fix the handle type, the destroy
// function and the object type used for naming. The base destructor is not virtual, so delete them
// through their own type, not through the base.
class VulkanSemaphore : public VulkanHandleObject<VkSemaphore, &vkDestroySemaphore>
{
public:
	using VulkanHandleObject::VulkanHandleObject;
	// The base name must be spelled out: this one-argument overload hides the base's two-argument
	// one, and an unqualified call would not compile.
	void SetDebugName(const char *name) { VulkanHandleObject::SetDebugName(name, VK_OBJECT_TYPE_SEMAPHORE); }
};

// Destroy a fence only once no pending queue submission refers to it any more.
class VulkanFence : public VulkanHandleObject<VkFence, &vkDestroyFence>
{
public:
	using VulkanHandleObject::VulkanHandleObject;
	void SetDebugName(const char *name) { VulkanHandleObject::SetDebugName(name, VK_OBJECT_TYPE_FENCE); }
};

// Refers to an image without owning it; the view should be destroyed before the image it was
// created from.
class VulkanImageView : public VulkanHandleObject<VkImageView, &vkDestroyImageView>
{
public:
	using VulkanHandleObject::VulkanHandleObject;
	void SetDebugName(const char *name) { VulkanHandleObject::SetDebugName(name, VK_OBJECT_TYPE_IMAGE_VIEW); }
};

class VulkanSampler : public VulkanHandleObject<VkSampler, &vkDestroySampler>
{
public:
	using VulkanHandleObject::VulkanHandleObject;
	void SetDebugName(const char *name) { VulkanHandleObject::SetDebugName(name, VK_OBJECT_TYPE_SAMPLER); }
};

// Keeps neither its attachments' views nor its render pass alive; whoever holds the framebuffer
// must keep the views for as long as it is used.
class VulkanFramebuffer : public VulkanHandleObject<VkFramebuffer, &vkDestroyFramebuffer>
{
public:
	using VulkanHandleObject::VulkanHandleObject;
	void SetDebugName(const char *name)
	{
		VulkanHandleObject::SetDebugName(name, VK_OBJECT_TYPE_FRAMEBUFFER);
	}
};

// Queries in a pool have to be reset, for example with resetQueryPool on the command buffer,
// before they are written again.
class VulkanQueryPool : public VulkanHandleObject<VkQueryPool, &vkDestroyQueryPool>
{
public:
	using VulkanHandleObject::VulkanHandleObject;
	void SetDebugName(const char *name) { VulkanHandleObject::SetDebugName(name, VK_OBJECT_TYPE_QUERY_POOL); }
};

// Owns the pipeline alone; the layout needed to bind sets and push constants is a separate object
// that the caller keeps.
class VulkanPipeline : public VulkanHandleObject<VkPipeline, &vkDestroyPipeline>
{
public:
	using VulkanHandleObject::VulkanHandleObject;
	void SetDebugName(const char *name) { VulkanHandleObject::SetDebugName(name, VK_OBJECT_TYPE_PIPELINE); }
};

class VulkanPipelineLayout : public VulkanHandleObject<VkPipelineLayout, &vkDestroyPipelineLayout>
{
public:
	using VulkanHandleObject::VulkanHandleObject;
	void SetDebugName(const char *name)
	{
		VulkanHandleObject::SetDebugName(name, VK_OBJECT_TYPE_PIPELINE_LAYOUT);
	}
};

class VulkanRenderPass : public VulkanHandleObject<VkRenderPass, &vkDestroyRenderPass>
{
public:
	using VulkanHandleObject::VulkanHandleObject;
	void SetDebugName(const char *name)
	{
		VulkanHandleObject::SetDebugName(name, VK_OBJECT_TYPE_RENDER_PASS);
	}
};

// Destruction discards the cached data, so anything to be kept between runs must be read out of
// the handle first.
class VulkanPipelineCache : public VulkanHandleObject<VkPipelineCache, &vkDestroyPipelineCache>
{
public:
	using VulkanHandleObject::VulkanHandleObject;
	void SetDebugName(const char *name)
	{
		VulkanHandleObject::SetDebugName(name, VK_OBJECT_TYPE_PIPELINE_CACHE);
	}
};

// The module is needed only while pipelines are being created from it; finished pipelines keep
// working after it is destroyed.
class VulkanShader : public VulkanHandleObject<VkShaderModule, &vkDestroyShaderModule>
{
public:
	using VulkanHandleObject::VulkanHandleObject;
	void SetDebugName(const char *name)
	{
		VulkanHandleObject::SetDebugName(name, VK_OBJECT_TYPE_SHADER_MODULE);
	}
};

// Describes the bindings of a set; VulkanDescriptorPool::Allocate reads its handle to shape the
// set it returns.
class VulkanDescriptorSetLayout
    : public VulkanHandleObject<VkDescriptorSetLayout, &vkDestroyDescriptorSetLayout>
{
public:
	using VulkanHandleObject::VulkanHandleObject;
	void SetDebugName(const char *name)
	{
		VulkanHandleObject::SetDebugName(name, VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT);
	}
};

// The structure lives inside a buffer that is not held here and has to stay alive alongside it.
// The destroy function belongs to an extension and is loaded only where the device has it; the
// null handle test in the base keeps it from being called without an object.
class VulkanAccelerationStructure
    : public VulkanHandleObject<VkAccelerationStructureKHR, &vkDestroyAccelerationStructureKHR>
{
public:
	using VulkanHandleObject::VulkanHandleObject;
	void SetDebugName(const char *name)
	{
		VulkanHandleObject::SetDebugName(name, VK_OBJECT_TYPE_ACCELERATION_STRUCTURE_KHR);
	}
};

// An image and, unless it belongs to a swap chain, its memory.
class VulkanImage
{
public:
	// A null allocation marks the image as belonging to someone else; that one value decides both
	// whether the destructor destroys it and whether Map can succeed.
	VulkanImage(VulkanDevice *device, VkImage image, VmaAllocation allocation, int width, int height,
	            int mipLevels, int layerCount)
	    : device(device), image(image), width(width), height(height), mipLevels(mipLevels),
	      layerCount(layerCount), allocation(allocation)
	{
	}
	~VulkanImage()
	{
		// Swap chain images are destroyed by their swap chain, so without an allocation the handle
		// is left alone. Otherwise the image and its memory go in one call.
		if (allocation != nullptr) vmaDestroyImage(device->Allocator, image, allocation);
	}
	VulkanImage(const VulkanImage &) = delete;
	VulkanImage &operator=(const VulkanImage &) = delete;

	void SetDebugName(const char *name)
	{
		device->SetObjectName(name, uint64_t(image), VK_OBJECT_TYPE_IMAGE);
	}

	// Maps the image's memory (a linear image read back or written by the CPU).
	void *Map(size_t offset, size_t size);
	// Pairs with a successful Map; an image without an allocation has nothing to unmap.
	void Unmap();

	VulkanDevice *device;
	VkImage image;
	// Recorded from the constructor's arguments for callers to read; changing them does not alter
	// the image.
	int width, height, mipLevels, layerCount;
	VmaAllocation allocation;
};

// Always owns both the buffer and its memory, unlike VulkanImage, whose allocation may be null.
class VulkanBuffer
{
public:
	VulkanBuffer(VulkanDevice *device, VkBuffer buffer, VmaAllocation allocation, size_t size)
	    : device(device), buffer(buffer), allocation(allocation), size(size)
	{
	}
	// Releases buffer and memory together through the allocator, so the allocator must still exist
	// and the GPU must be done with the contents.
	~VulkanBuffer() { vmaDestroyBuffer(device->Allocator, buffer, allocation); }
	VulkanBuffer(const VulkanBuffer &) = delete;
	VulkanBuffer &operator=(const VulkanBuffer &) = delete;

	void SetDebugName(const char *name)
	{
		device->SetObjectName(name, uint64_t(buffer), VK_OBJECT_TYPE_BUFFER);
	}

	// Null when the memory cannot be mapped.
	void *Map(size_t offset, size_t size);
	// Balances one successful Map; pointers obtained from that Map must not be used after the last
	// mapping is released.
	void Unmap();

	VulkanDevice *device;
	VkBuffer buffer;
	VmaAllocation allocation;
	// The size in bytes given at construction; copyBuffer uses it as the length when the caller
	// names none.
	size_t size;
};

// Returns its set to the pool on destruction, so the pool must outlive it.
class VulkanDescriptorSet
{
public:
	VulkanDescriptorSet(VulkanDevice *device, VkDescriptorPool pool, VkDescriptorSet set)
	    : device(device), pool(pool), set(set)
	{
	}
	// Freeing single sets is allowed only when the pool was created with the free-descriptor-set
	// flag. The set must no longer be in use by submitted work.
	~VulkanDescriptorSet() { vkFreeDescriptorSets(device->Device, pool, 1, &set); }
	VulkanDescriptorSet(const VulkanDescriptorSet &) = delete;
	VulkanDescriptorSet &operator=(const VulkanDescriptorSet &) = delete;

	void SetDebugName(const char *name)
	{
		device->SetObjectName(name, uint64_t(set), VK_OBJECT_TYPE_DESCRIPTOR_SET);
	}

	VulkanDevice *device;
	// A plain copy of the pool's handle, which does not keep the pool alive.
	VkDescriptorPool pool;
	VkDescriptorSet set;
};

// Destroying the pool frees all sets in it, so the VulkanDescriptorSet wrappers have to go first;
// otherwise their destructors would hand a set back to a dead pool.
class VulkanDescriptorPool : public VulkanHandleObject<VkDescriptorPool, &vkDestroyDescriptorPool>
{
public:
	using VulkanHandleObject::VulkanHandleObject;
	void SetDebugName(const char *name)
	{
		VulkanHandleObject::SetDebugName(name, VK_OBJECT_TYPE_DESCRIPTOR_POOL);
	}

	// One set of the layout; "Could not allocate descriptor sets" when the pool is out of room.
	std::unique_ptr<VulkanDescriptorSet> Allocate(VulkanDescriptorSetLayout *layout);
};

// Must outlive the command buffers it creates, since each keeps a raw pointer to this wrapper. A
// pool and its buffers may be used by one thread at a time.
class VulkanCommandPool : public VulkanHandleObject<VkCommandPool, &vkDestroyCommandPool>
{
public:
	using VulkanHandleObject::VulkanHandleObject;
	void SetDebugName(const char *name)
	{
		VulkanHandleObject::SetDebugName(name, VK_OBJECT_TYPE_COMMAND_POOL);
	}

	// One primary command buffer ("Could not create command buffer").
	std::unique_ptr<VulkanCommandBuffer> CreateBuffer();
};

// Expected use is Begin, the recording calls, End, then submission by the caller. The lower-case
// methods add the buffer handle to their arguments and return no result.
class VulkanCommandBuffer
{
public:
	VulkanCommandBuffer(VulkanCommandPool *pool, VkCommandBuffer buffer) : pool(pool), buffer(buffer) {}
	// Reads both the device and the pool handle through the pool wrapper. The buffer must not be
	// pending on a queue when it is freed.
	~VulkanCommandBuffer() { vkFreeCommandBuffers(pool->device->Device, pool->handle, 1, &buffer); }
	VulkanCommandBuffer(const VulkanCommandBuffer &) = delete;
	VulkanCommandBuffer &operator=(const VulkanCommandBuffer &) = delete;

	void SetDebugName(const char *name)
	{
		pool->device->SetObjectName(name, uint64_t(buffer), VK_OBJECT_TYPE_COMMAND_BUFFER);
	}

	// Recording with the one-time-submit flag ("Could not begin recording command buffer").
	void Begin();
	// "Could not end command buffer recording".
	void End();

	// Dynamic state such as viewport and scissor is set separately and must be in place before
	// drawing.
	void bindPipeline(VkPipelineBindPoint bindPoint, VkPipeline pipeline)
	{
		vkCmdBindPipeline(buffer, bindPoint, pipeline);
	}
	void setViewport(uint32_t first, uint32_t count, const VkViewport *viewports)
	{
		vkCmdSetViewport(buffer, first, count, viewports);
	}
	void setScissor(uint32_t first, uint32_t count, const VkRect2D *scissors)
	{
		vkCmdSetScissor(buffer, first, count, scissors);
	}
	// The dynamic offsets are consumed in order, one for each dynamic buffer binding in the sets;
	// the defaults suit sets that have none.
	void bindDescriptorSets(VkPipelineBindPoint bindPoint, VkPipelineLayout layout, uint32_t firstSet,
	                        uint32_t setCount, const VkDescriptorSet *sets, uint32_t dynamicOffsetCount = 0,
	                        const uint32_t *dynamicOffsets = nullptr)
	{
		vkCmdBindDescriptorSets(buffer, bindPoint, layout, firstSet, setCount, sets, dynamicOffsetCount,
		                        dynamicOffsets);
	}
	// Shorthand for one set without dynamic offsets: a setIndex of 1 binds it as set 1 of the
	// layout and leaves set 0 as it was.
	void bindDescriptorSet(VkPipelineBindPoint bindPoint, VkPipelineLayout layout, uint32_t setIndex,
	                       VulkanDescriptorSet *set)
	{
		vkCmdBindDescriptorSets(buffer, bindPoint, layout, setIndex, 1, &set->set, 0, nullptr);
	}
	// Offset and size are in bytes and must be multiples of 4. The values are copied into the
	// command buffer, so the memory can be reused straight after the call.
	void pushConstants(VkPipelineLayout layout, VkShaderStageFlags stages, uint32_t offset, uint32_t size,
	                   const void *values)
	{
		vkCmdPushConstants(buffer, layout, stages, offset, size, values);
	}
	void bindIndexBuffer(VkBuffer indexBuffer, VkDeviceSize offset, VkIndexType type)
	{
		vkCmdBindIndexBuffer(buffer, indexBuffer, offset, type);
	}
	void bindVertexBuffers(uint32_t first, uint32_t count, const VkBuffer *buffers,
	                       const VkDeviceSize *offsets)
	{
		vkCmdBindVertexBuffers(buffer, first, count, buffers, offsets);
	}
	void draw(uint32_t vertexCount, uint32_t instanceCount, uint32_t firstVertex, uint32_t firstInstance)
	{
		vkCmdDraw(buffer, vertexCount, instanceCount, firstVertex, firstInstance);
	}
	// The vertexOffset is signed and added to each index after it is read: index 5 with an offset
	// of 100 fetches vertex 105.
	void drawIndexed(uint32_t indexCount, uint32_t instanceCount, uint32_t firstIndex, int32_t vertexOffset,
	                 uint32_t firstInstance)
	{
		vkCmdDrawIndexed(buffer, indexCount, instanceCount, firstIndex, vertexOffset, firstInstance);
	}
	// Counts are workgroups, not invocations: 4, 4, 1 starts 16 groups of the size the shader
	// declares. Must be recorded outside a render pass.
	void dispatch(uint32_t x, uint32_t y, uint32_t z) { vkCmdDispatch(buffer, x, y, z); }
	void copyBuffer(VkBuffer src, VkBuffer dst, uint32_t regionCount, const VkBufferCopy *regions)
	{
		vkCmdCopyBuffer(buffer, src, dst, regionCount, regions);
	}
	void copyBuffer(VulkanBuffer *src, VulkanBuffer *dst, VkDeviceSize srcOffset = 0,
	                VkDeviceSize dstOffset = 0, VkDeviceSize size = VK_WHOLE_SIZE)
	{
		// A copy region does not accept VK_WHOLE_SIZE, so the source's recorded size replaces it.
		// With the defaults, a 256-byte source gives the region 0, 0, 256, and the destination
		// must have room for it.
		VkBufferCopy region = {srcOffset, dstOffset, size == VK_WHOLE_SIZE ? VkDeviceSize(src->size) : size};
		vkCmdCopyBuffer(buffer, src->buffer, dst->buffer, 1, &region);
	}
	// The layout is the one the image will be in when the copy executes; this call performs no
	// transition, so a barrier has to come before it.
	void copyBufferToImage(VkBuffer src, VkImage dst, VkImageLayout layout, uint32_t regionCount,
	                       const VkBufferImageCopy *regions)
	{
		vkCmdCopyBufferToImage(buffer, src, dst, layout, regionCount, regions);
	}
	void copyImageToBuffer(VkImage src, VkImageLayout layout, VkBuffer dst, uint32_t regionCount,
	                       const VkBufferImageCopy *regions)
	{
		vkCmdCopyImageToBuffer(buffer, src, layout, dst, regionCount, regions);
	}
	void copyImage(VkImage src, VkImageLayout srcLayout, VkImage dst, VkImageLayout dstLayout,
	               uint32_t regionCount, const VkImageCopy *regions)
	{
		vkCmdCopyImage(buffer, src, srcLayout, dst, dstLayout, regionCount, regions);
	}
	// Unlike copyImage this can scale and convert formats, with the filter deciding how scaled
	// texels are sampled. It needs a graphics queue.
	void blitImage(VkImage src, VkImageLayout srcLayout, VkImage dst, VkImageLayout dstLayout,
	               uint32_t regionCount, const VkImageBlit *regions, VkFilter filter)
	{
		vkCmdBlitImage(buffer, src, srcLayout, dst, dstLayout, regionCount, regions, filter);
	}
	void clearColorImage(VkImage image, VkImageLayout layout, const VkClearColorValue *color,
	                     uint32_t rangeCount, const VkImageSubresourceRange *ranges)
	{
		vkCmdClearColorImage(buffer, image, layout, color, rangeCount, ranges);
	}
	// Repeats one 32-bit value: a size of 64 writes it 16 times. The offset must be a multiple of
	// 4, and so must the size unless it is VK_WHOLE_SIZE.
	void fillBuffer(VkBuffer dst, VkDeviceSize offset, VkDeviceSize size, uint32_t data)
	{
		vkCmdFillBuffer(buffer, dst, offset, size, data);
	}
	// Each count goes with the pointer after it; a count of zero lets that pointer be null. Image
	// barriers are also what changes an image's layout.
	void pipelineBarrier(VkPipelineStageFlags srcStages, VkPipelineStageFlags dstStages,
	                     VkDependencyFlags flags, uint32_t memoryCount, const VkMemoryBarrier *memory,
	                     uint32_t bufferCount, const VkBufferMemoryBarrier *buffers, uint32_t imageCount,
	                     const VkImageMemoryBarrier *images)
	{
		vkCmdPipelineBarrier(buffer, srcStages, dstStages, flags, memoryCount, memory, bufferCount, buffers,
		                     imageCount, images);
	}
	// Must be matched by endRenderPass. Copies, dispatches and query resets belong before or after
	// the pair, not between them.
	void beginRenderPass(const VkRenderPassBeginInfo &info,
	                     VkSubpassContents contents = VK_SUBPASS_CONTENTS_INLINE)
	{
		vkCmdBeginRenderPass(buffer, &info, contents);
	}
	void endRenderPass() { vkCmdEndRenderPass(buffer); }
	// Has to be recorded outside a render pass, and before the timestamps that reuse these
	// queries.
	void resetQueryPool(VkQueryPool queryPool, uint32_t first, uint32_t count)
	{
		vkCmdResetQueryPool(buffer, queryPool, first, count);
	}
	// The time is taken once earlier commands have completed the given stage, so the difference of
	// two queries measures the work between them in device ticks.
	void writeTimestamp(VkPipelineStageFlagBits stage, VkQueryPool queryPool, uint32_t query)
	{
		vkCmdWriteTimestamp(buffer, stage, queryPool, query);
	}

	// Not owned; used to reach the device for naming and to free the buffer.
	VulkanCommandPool *pool;
	VkCommandBuffer buffer;
};
