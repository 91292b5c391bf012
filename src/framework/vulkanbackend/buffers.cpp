// GPU buffers of the device: uploads through staging copies on the transfer commands, mapped
// stream buffers and the render state's buffer set.
#include "framework/vulkanbackend/buffers.h"

#include <algorithm>
#include <cstring>

#include "framework/vulkanbackend/commandbuffer.h"
#include "framework/vulkanbackend/renderdevice.h"
#include "framework/vulkanbackend/renderstate.h"
#include "vulkan/vulkanbuilders.h"
#include "vulkan/vulkandevice.h"
#include "vulkan/vulkanerror.h"

namespace
{
	// Host-visible memory the CPU writes straight into, device-local when the device has such.
	std::unique_ptr<VulkanBuffer> CreateMappedBuffer(VulkanDevice *vk, VkBufferUsageFlags usage, size_t size,
	                                                 const char *name, VmaAllocationCreateFlags flags)
	{
		// VMA_MEMORY_USAGE_UNKNOWN leaves the choice of memory to the property flags given here.
		// Host-coherent memory lets the CPU write through the mapped pointer without flushing
		// afterwards.
		return BufferBuilder()
		    .Usage(usage, VMA_MEMORY_USAGE_UNKNOWN, flags)
		    .MemoryType(VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
		                VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT)
		    .Size(size)
		    .DebugName(name)
		    .Create(vk);
	}

	// For buffers mapped for their whole life: each gets a memory block of its own that VMA keeps
	// mapped.
	constexpr VmaAllocationCreateFlags DedicatedMapped =
	    VMA_ALLOCATION_CREATE_DEDICATED_MEMORY_BIT | VMA_ALLOCATION_CREATE_MAPPED_BIT;
} // namespace

// ---- VkHardwareBuffer ----

VkHardwareBuffer::VkHardwareBuffer(VulkanRenderDevice *device) : fb(device)
{
	// Being listed lets the manager release this buffer's GPU objects at Deinit even while
	// somebody else still owns the object.
	if (fb != nullptr && fb->GetBufferManager() != nullptr) fb->GetBufferManager()->AddBuffer(this);
}

VkHardwareBuffer::~VkHardwareBuffer()
{
	if (fb != nullptr)
	{
		// Moves both buffers to the delete lists, so the clean-up at the end of the destructor
		// finds work only when fb was already null.
		Reset();
		if (fb->GetBufferManager() != nullptr) fb->GetBufferManager()->RemoveBuffer(this);
		fb = nullptr;
	}
	if (mBuffer && map != nullptr) mBuffer->Unmap();
	map = nullptr;
	mStaging.reset();
	mBuffer.reset();
}

// Retires the buffers through the command manager's delete lists instead of destroying them here,
// because commands already recorded may still refer to them. The mapping has to go first, while
// mBuffer is still owned. buffersize keeps its old value, but SetSubData then finds no buffer and
// writes nothing.
void VkHardwareBuffer::Reset()
{
	if (fb == nullptr) return;
	VkCommandBufferManager *commands = fb->GetCommands();
	if (mBuffer)
	{
		if (map != nullptr)
		{
			mBuffer->Unmap();
			map = nullptr;
		}
		commands->mFrameDeleteList->Add(std::move(mBuffer));
	}
	if (mStaging) commands->mUploadDeleteList->Add(std::move(mStaging));
}

// Replaces the storage on each call: the old buffers are retired and new ones made, so a pointer
// from an earlier Map or Lock is dead afterwards. The usage decides how later writes travel:
// static and stream data through a staging copy, persistent and mappable data straight into mapped
// memory.
void VkHardwareBuffer::SetData(size_t size, const void *data, int usage)
{
	if (fb == nullptr) return;
	VulkanDevice *vk = fb->GetDevice();
	Reset();
	// Vulkan forbids buffers of size zero, so at least 16 bytes are allocated.
	const size_t bufsize = std::max(size, size_t(16));
	if (usage == BufferUsage_Static || usage == BufferUsage_Stream)
	{
		const bool isStatic = usage == BufferUsage_Static;
		mPersistent = false;
		mBuffer = BufferBuilder()
		              .Usage(mBufferType | VK_BUFFER_USAGE_TRANSFER_DST_BIT, VMA_MEMORY_USAGE_GPU_ONLY)
		              .Size(bufsize)
		              .DebugName(isStatic ? "VkHardwareBuffer.Static" : "VkHardwareBuffer.Stream")
		              .Create(vk);
		// The staging buffer stays alive after the first copy, since SetSubData writes through it
		// and takes its presence as the sign that a transfer is needed.
		mStaging =
		    BufferBuilder()
		        .Usage(VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VMA_MEMORY_USAGE_CPU_ONLY)
		        .Size(bufsize)
		        .DebugName(isStatic ? "VkHardwareBuffer.Staging.Static" : "VkHardwareBuffer.Staging.Stream")
		        .Create(vk);
		// Without data the buffer is written later by ranges (SetSubData): a copy of the whole
		// staging buffer now would race those ranges' own copies for the same bytes.
		if (data != nullptr)
		{
			void *dst = mStaging->Map(0, bufsize);
			if (dst != nullptr)
			{
				memcpy(dst, data, size);
				mStaging->Unmap();
			}
			fb->GetCommands()->GetTransferCommands()->copyBuffer(mStaging.get(), mBuffer.get());
		}
	}
	else if (usage == BufferUsage_Persistent)
	{
		mPersistent = true;
		mBuffer =
		    CreateMappedBuffer(vk, mBufferType, bufsize, "VkHardwareBuffer.Persistent", DedicatedMapped);
		// This mapping lasts until Reset or the destructor; Map, Unmap and Unlock leave persistent
		// buffers alone.
		map = mBuffer->Map(0, bufsize);
		if (data != nullptr && map != nullptr) memcpy(map, data, size);
	}
	else if (usage == BufferUsage_Mappable)
	{
		mPersistent = false;
		mBuffer = CreateMappedBuffer(vk, mBufferType, bufsize, "VkHardwareBuffer.Mappable", 0);
		if (data != nullptr)
		{
			void *dst = mBuffer->Map(0, bufsize);
			if (dst != nullptr)
			{
				memcpy(dst, data, size);
				mBuffer->Unmap();
			}
		}
	}
	// Keeps the requested size, not the allocated one: after a call with size 0 there are 16 bytes
	// of memory, but SetSubData refuses any range.
	buffersize = size;
}

// Overwrites part of the existing storage and never grows it. The range test subtracts rather than
// adds, so a huge size cannot wrap around: with buffersize 100 and offset 90, a size of 20 is
// refused because only 10 bytes remain.
void VkHardwareBuffer::SetSubData(size_t offset, size_t size, const void *data)
{
	if (fb == nullptr || data == nullptr || size == 0) return;
	// A range past the end writes nothing rather than past the allocation.
	if (offset > buffersize || size > buffersize - offset) return;
	if (mStaging)
	{
		void *dst = mStaging->Map(offset, size);
		if (dst == nullptr) return;
		memcpy(dst, data, size);
		mStaging->Unmap();
		// Staging and GPU buffer share one layout, so the same offset serves as source and
		// destination.
		fb->GetCommands()->GetTransferCommands()->copyBuffer(mStaging.get(), mBuffer.get(), offset, offset,
		                                                     size);
	}
	else if (mBuffer)
	{
		if (mPersistent && map != nullptr)
		{
			memcpy(static_cast<uint8_t *>(map) + offset, data, size);
			return;
		}
		void *dst = mBuffer->Map(offset, size);
		if (dst == nullptr) return;
		memcpy(dst, data, size);
		mBuffer->Unmap();
	}
}

void VkHardwareBuffer::Map()
{
	if (mPersistent || !mBuffer || map != nullptr) return;
	map = mBuffer->Map(0, mBuffer->size);
}

void VkHardwareBuffer::Unmap()
{
	if (mPersistent || !mBuffer || map == nullptr) return;
	mBuffer->Unmap();
	map = nullptr;
}

// Without a GPU buffer this hands out CPU memory that Unlock later uploads, so the two must be
// paired. Once a buffer exists, its mapping is returned and the size is ignored.
void *VkHardwareBuffer::Lock(unsigned int size)
{
	if (mBuffer)
	{
		if (!mPersistent && map == nullptr) map = mBuffer->Map(0, mBuffer->size);
		return map;
	}
	const size_t need = std::max(size_t(size), size_t(16));
	// Grows by at least half to spare repeated reallocations: with a capacity of 1000, a need of
	// 1001 reserves 1500.
	if (mStaticUpload.capacity() < need)
		mStaticUpload.reserve(std::max({need, size_t(16), mStaticUpload.capacity() * 3 / 2}));
	mStaticUpload.resize(need);
	map = mStaticUpload.data();
	return map;
}

void VkHardwareBuffer::Unlock()
{
	if (!mBuffer)
	{
		// The pointer refers to mStaticUpload here. Left in place, it would make Reset unmap a
		// buffer that was never mapped, and a later Lock would return it.
		map = nullptr;
		SetData(mStaticUpload.size(), mStaticUpload.data(), BufferUsage_Static);
		mStaticUpload.resize(0);
	}
	else if (!mPersistent && map != nullptr)
	{
		mBuffer->Unmap();
		map = nullptr;
	}
}

// ---- stream buffers ----

VkStreamBuffer::VkStreamBuffer(VulkanRenderDevice *device, size_t structSize, size_t count)
{
	// Offsets of uniform blocks must be multiples of the device's alignment, so the block size is
	// rounded up: 100 bytes at alignment 64 become 163 / 64 * 64 = 128.
	const size_t align = size_t(std::max(device->uniformOffsetAlign, 1));
	mBlockSize = (structSize + align - 1) / align * align;
	UniformBuffer = CreateMappedBuffer(device->GetDevice(), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
	                                   mBlockSize * count, "VkStreamBuffer", DedicatedMapped);
	mData = static_cast<uint8_t *>(UniformBuffer->Map(0, UniformBuffer->size));
}

VkStreamBuffer::~VkStreamBuffer()
{
	if (mData != nullptr) UniformBuffer->Unmap();
}

// Advances first, then returns the new offset. With four blocks of 128 bytes, starting at 0, the
// calls give 128, 256 and then 0xffffffff. That failure also rewinds to 0, so later calls hand out
// blocks used before; the caller must be done with their contents by then.
uint32_t VkStreamBuffer::NextStreamDataBlock()
{
	const size_t next = mStreamDataOffset + mBlockSize;
	if (next + mBlockSize < UniformBuffer->size)
	{
		mStreamDataOffset = uint32_t(next);
		return mStreamDataOffset;
	}
	mStreamDataOffset = 0;
	return 0xffffffff;
}

bool VkMatrixBufferWriter::Write(const void *matrices)
{
	const uint32_t offset = mBuffer->NextStreamDataBlock();
	if (offset == 0xffffffff || mBuffer->Data() == nullptr)
	{
		mOffset = 0xffffffff;
		return false;
	}
	memcpy(mBuffer->Data() + offset, matrices, BlockBytes);
	mOffset = offset;
	return true;
}

void VkMatrixBufferWriter::Reset()
{
	mOffset = 0;
	mBuffer->Reset();
}

// Packs EntriesPerBlock entries into each stream block and takes a new block only when the current
// one is full. When none is left, mIndex stays at the last entry, so the next call asks for a
// block again.
bool VkSurfaceUniformsBufferWriter::Write(const SurfaceUniforms &uniforms)
{
	if (mIndex == EntriesPerBlock - 1)
	{
		const uint32_t offset = mBuffer->NextStreamDataBlock();
		if (offset == 0xffffffff || mBuffer->Data() == nullptr)
		{
			mOffset = 0xffffffff;
			return false;
		}
		mOffset = offset;
		mIndex = 0;
	}
	else
	{
		mIndex++;
	}
	memcpy(mBuffer->Data() + mOffset + size_t(mIndex) * sizeof(SurfaceUniforms), &uniforms,
	       sizeof(SurfaceUniforms));
	return true;
}

void VkSurfaceUniformsBufferWriter::Reset()
{
	// Marks the current block as full, which forces the next Write to fetch a fresh one.
	mIndex = EntriesPerBlock - 1;
	mOffset = 0;
	mBuffer->Reset();
}

// ---- the render state's buffers ----

VkRSBuffers::VkRSBuffers(VulkanRenderDevice *device)
{
	VulkanDevice *vk = device->GetDevice();
	// Must match the layout of FlatVertex: four floats fill bytes 0 to 15, and the two pairs start
	// at 16 and 24, ending at 32.
	static const VertexAttributeDesc flatFormat[] = {
	    {0, 0, VFmt_Float4, 0}, {0, 1, VFmt_Float2, 16}, {0, 6, VFmt_Float2, 24}};
	Flatbuffer.VertexFormat = device->GetRenderPassManager()->RegisterVertexFormat(
	    {sizeof(FlatVertex), sizeof(FlatVertex)},
	    std::vector<VertexAttributeDesc>(std::begin(flatFormat), std::end(flatFormat)));

	Flatbuffer.VertexBuffer = CreateMappedBuffer(vk, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
	                                             size_t(Flatbuffer.BUFFER_SIZE) * sizeof(FlatVertex),
	                                             "Flatbuffer.VertexBuffer", DedicatedMapped);
	Flatbuffer.Vertices =
	    static_cast<FlatVertex *>(Flatbuffer.VertexBuffer->Map(0, Flatbuffer.VertexBuffer->size));
	Flatbuffer.IndexBuffer = BufferBuilder()
	                             .Usage(VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
	                                    VMA_MEMORY_USAGE_GPU_ONLY)
	                             .Size(16)
	                             .DebugName("Flatbuffer.IndexBuffer")
	                             .Create(vk);

	MatrixBuffer = std::make_unique<VkStreamBuffer>(device, VkMatrixBufferWriter::BlockBytes, 50000);
	MatrixWriter = std::make_unique<VkMatrixBufferWriter>(MatrixBuffer.get());
	SurfaceUniformsBuffer = std::make_unique<VkStreamBuffer>(
	    device, sizeof(SurfaceUniforms) * VkSurfaceUniformsBufferWriter::EntriesPerBlock, 300);
	SurfaceUniformsWriter = std::make_unique<VkSurfaceUniformsBufferWriter>(SurfaceUniformsBuffer.get());

	const uint32_t align = uint32_t(std::max(device->uniformOffsetAlign, 1));
	Viewpoint.BlockAlign = (uint32_t(sizeof(ViewpointUniforms)) + align - 1) / align * align;
	Viewpoint.UBO =
	    CreateMappedBuffer(vk, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
	                       size_t(Viewpoint.Max) * Viewpoint.BlockAlign, "Viewpoint.UBO", DedicatedMapped);
	Viewpoint.Data = static_cast<uint8_t *>(Viewpoint.UBO->Map(0, Viewpoint.UBO->size));
	Lightbuffer.UBO =
	    CreateMappedBuffer(vk, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, size_t(Lightbuffer.Count) * 4 * 16,
	                       "Lightbuffer.UBO", DedicatedMapped);
	Lightbuffer.Data = static_cast<float *>(Lightbuffer.UBO->Map(0, Lightbuffer.UBO->size));
	Bonebuffer.SSO = CreateMappedBuffer(vk, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, size_t(Bonebuffer.Count) * 64,
	                                    "Bonebuffer.SSO", DedicatedMapped);
	Bonebuffer.Data = static_cast<float *>(Bonebuffer.SSO->Map(0, Bonebuffer.SSO->size));
	Fogballbuffer.UBO =
	    CreateMappedBuffer(vk, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, size_t(Fogballbuffer.Count) * 32,
	                       "Fogballbuffer.UBO", DedicatedMapped);
	Fogballbuffer.Data = static_cast<float *>(Fogballbuffer.UBO->Map(0, Fogballbuffer.UBO->size));
	// Tests all the mappings together, including those of the two stream buffers, whose
	// constructor does not check its own.
	if (Flatbuffer.Vertices == nullptr || Viewpoint.Data == nullptr || Lightbuffer.Data == nullptr ||
	    Bonebuffer.Data == nullptr || Fogballbuffer.Data == nullptr || MatrixBuffer->Data() == nullptr ||
	    SurfaceUniformsBuffer->Data() == nullptr)
		VulkanError("Could not map the render state's buffers");

	OcclusionQuery.QueryPool = QueryPoolBuilder()
	                               .QueryType(VK_QUERY_TYPE_OCCLUSION, OcclusionQuery.MaxQueries)
	                               .DebugName("OcclusionQuery")
	                               .Create(vk);
}

// Unmaps while the buffers still exist; the members are destroyed after this body. The stream
// buffers unmap themselves.
VkRSBuffers::~VkRSBuffers()
{
	if (Flatbuffer.Vertices != nullptr) Flatbuffer.VertexBuffer->Unmap();
	if (Viewpoint.Data != nullptr) Viewpoint.UBO->Unmap();
	if (Lightbuffer.Data != nullptr) Lightbuffer.UBO->Unmap();
	if (Bonebuffer.Data != nullptr) Bonebuffer.SSO->Unmap();
	if (Fogballbuffer.Data != nullptr) Fogballbuffer.UBO->Unmap();
}

// ---- the manager ----

VkBufferManager::VkBufferManager(VulkanRenderDevice *device) : device(device) {}

VkBufferManager::~VkBufferManager()
{
	Deinit();
	FanToTrisIndexBuffer.reset();
}

// Needs a device that already returns this manager from GetBufferManager: the hardware buffers
// made here register through it and would otherwise stay unlisted.
void VkBufferManager::Init()
{
	RSBuffers = std::make_unique<VkRSBuffers>(device);
	ShadowmapNodes = std::make_unique<VkHardwareDataBuffer>(device);
	ShadowmapLines = std::make_unique<VkHardwareDataBuffer>(device);
	ShadowmapLights = std::make_unique<VkHardwareDataBuffer>(device);
	FanToTrisIndexBuffer = std::make_unique<VkHardwareIndexBuffer>(device);
	std::vector<uint32_t> data;
	data.reserve(2994);
	// Turns a triangle fan into a triangle list: i = 2 gives 0,1,2 and i = 3 gives 0,2,3, so a
	// quad uses the first six indices. The 998 triangles (2994 indices) cover fans of up to 1000
	// vertices.
	for (uint32_t i = 2; i < 1000; i++)
	{
		data.push_back(0);
		data.push_back(i - 1);
		data.push_back(i);
	}
	FanToTrisIndexBuffer->SetData(data.size() * sizeof(uint32_t), data.data(), BufferUsage_Static);
}

void VkBufferManager::Deinit()
{
	// The manager's own buffers go first and take themselves off the list in their destructors.
	RSBuffers.reset();
	ShadowmapNodes.reset();
	ShadowmapLines.reset();
	ShadowmapLights.reset();
	while (!Buffers.empty())
	{
		VkHardwareBuffer *buffer = Buffers.front();
		// Reset does nothing once fb is null, so it has to come before Detach.
		buffer->Reset();
		buffer->Detach();
		Buffers.pop_front();
	}
}

// All binding points get the same stride, and negative counts are treated as zero. The caller owns
// the returned buffer; the manager only lists it.
IBuffer *VkBufferManager::CreateVertexBuffer(int numBindingPoints, int numAttributes, size_t stride,
                                             const VertexAttributeDesc *attrs)
{
	std::vector<size_t> strides(size_t(std::max(numBindingPoints, 0)), stride);
	std::vector<VertexAttributeDesc> attributes(attrs, attrs + std::max(numAttributes, 0));
	const int format = device->GetRenderPassManager()->RegisterVertexFormat(strides, attributes);
	return new VkHardwareVertexBuffer(device, format);
}

IBuffer *VkBufferManager::CreateIndexBuffer()
{
	return new VkHardwareIndexBuffer(device);
}

IBuffer *VkBufferManager::CreateDataBuffer()
{
	return new VkHardwareDataBuffer(device);
}

void VkBufferManager::AddBuffer(VkHardwareBuffer *buffer)
{
	// The stored position lets RemoveBuffer erase without a search; it relies on a container whose
	// iterators survive changes to other elements.
	buffer->it = Buffers.insert(Buffers.end(), buffer);
}

void VkBufferManager::RemoveBuffer(VkHardwareBuffer *buffer)
{
	Buffers.erase(buffer->it);
}
